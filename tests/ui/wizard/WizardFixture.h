#pragma once

// A real settings object over a store in memory, a real application state, a calendar service
// over an empty local store in a temporary folder and a fixed clock, and the wizard built on
// them. Pages are reached by setting the wizard's step directly (onStep) or by pressing Next.

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "platform/DefaultsStore.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/wizard/ProgressCapsules.h"
#include "ui/wizard/SetupWizardView.h"
#include "ui/wizard/WizardFlow.h"
#include "ui/wizard/WizardState.h"

#include "../Screenshot.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace wizardtest {

namespace sk = settingkeys;
using wizard::Step;

struct WizardWorld {
    // Over a store in memory; or, for a copy that runs with what the wizard set up, the
    // application's shared settings, which copy tasks read.
    explicit WizardWorld(bool sharedSettings = false)
        : settings(sharedSettings ? AppSettings::shared()
                                  : *(own = std::make_unique<AppSettings>(store)))
    {
    }

    QTemporaryDir folder;
    MemoryDefaultsStore store;
    std::unique_ptr<AppSettings> own;
    AppSettings &settings;
    AppState state{settings, quietAppEnvironment(folder.path()), {QStringLiteral("tarnwick-copy")}};
    // Monday 2025-03-03 09:00 local time.
    QDateTime now{QDate(2025, 3, 3), QTime(9, 0)};
    CalendarService calendar{CalendarService::Options{
        folder.filePath(QStringLiteral("calendars")), {}, [this] { return now; }}};

    wizard::SetupWizardServices services()
    {
        wizard::SetupWizardServices services;
        services.calendar = &calendar;
        services.naming.settings = &settings;
        services.now = [this] { return now; };
        return services;
    }

    std::unique_ptr<SetupWizardView> open(wizard::SetupWizardServices withServices)
    {
        auto view = std::make_unique<SetupWizardView>(state, settings, std::move(withServices));
        view->show();
        QApplication::processEvents();
        return view;
    }
    std::unique_ptr<SetupWizardView> open() { return open(services()); }

    // Puts the wizard on `step` as if the user had arrived there (the history is left alone).
    static void onStep(SetupWizardView &view, Step step)
    {
        view.wizardState().step = step;
        view.wizardState().notify();
        QApplication::processEvents();
    }

    // Like a user, waits for the booking preview to finish reading the calendar and for the
    // naming demonstration to answer before pressing, so that no page's work is still under way
    // when a test moves on or ends.
    static void settle(SetupWizardView &view)
    {
        testsupport::waitUntil([&view] {
            return !view.wizardState().loadingEvents && !view.wizardState().demoRunning;
        });
    }

    static void pressNext(SetupWizardView &view)
    {
        settle(view);
        ASSERT_TRUE(view.nextButton()->isEnabled()) << view.titleText().toStdString();
        view.nextButton()->click();
        QApplication::processEvents();
        // A test may hold the calendar back to look at the loading page; the demonstration it
        // never holds.
        testsupport::waitUntil([&view] { return !view.wizardState().demoRunning; });
    }

    SettingsPreset addPreset(const QString &name, const QString &destination = {})
    {
        SettingsPreset preset = settings.makePreset(name);
        preset.destinationPath = destination;
        QList<SettingsPreset> list = settings.get(sk::presets);
        list.append(preset);
        settings.set(sk::presets, list);
        return preset;
    }
};

// Writes <name>@1x.png and @2x.png of the whole sheet when screenshots are wanted.
inline void shoot(SetupWizardView &view, const QString &name)
{
    QApplication::processEvents();
    if (auto *progress = view.findChild<wizard::ProgressCapsules *>())
        progress->settle();
    uitest::saveScreenshot(view, QStringLiteral("wizard-") + name);
}

// The sheet again with its page scrolled to the end (<name>-end), for what lies below the fold.
inline void shootEnd(SetupWizardView &view, const QString &name)
{
    auto *scroll = view.findChild<QScrollArea *>(QStringLiteral("stepScroll"));
    QApplication::processEvents();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot(view, name + QStringLiteral("-end"));
    scroll->verticalScrollBar()->setValue(0);
}

} // namespace wizardtest
