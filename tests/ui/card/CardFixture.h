/*
 * Sets up a card test: a shared app state, one copy task over temporary media and destination
 * folders, and a shown TaskCardView over that task. Every file copy first passes a CopyGate, then
 * the real copier, so closing the gate holds the task in its copying phase until a test opens it
 * again. Helpers prepare the source, scan it and set the target, then read the card through its
 * visible widgets and texts. settle must follow each change so queued updates and the card's
 * refresh land. The destructor opens the gate before cancelling, so no held copy blocks the wait
 * for runs to end.
 */
#pragma once

// A real application state with one real copy task on real folders, shown by a task card. The
// task's neighbours are the copy tests' recording fakes; its copier can be held at a gate so a
// test catches the copying phase, and released again.

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "copy/CopyTaskController.h"
#include "copy/RunHooks.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "model/AppSettings.h"
#include "support/EventWait.h"
#include "support/FileFixtures.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/card/TaskCardParts.h"
#include "ui/card/TaskCardView.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace cardtest {

// Catches the report the card opens with the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // Registers this object as the handler for file URLs, so open records them instead of
    // launching anything. The destructor unregisters it so later tests never reach a destroyed
    // handler.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    // The slot's name matches the string given to setUrlHandler.
    void open(const QUrl &url) { urls.append(url); }
};

// Holds every file copy until opened; opening is for good.
class CopyGate {
public:
    // Closing affects only later pass calls; copies already let through are not held again.
    void close()
    {
        std::lock_guard held(m_lock);
        m_open = false;
    }
    // The flag is set under the lock and every waiter is woken, so each held pass rechecks m_open
    // and returns.
    void open()
    {
        {
            std::lock_guard held(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Runs on copier threads. m_waiting counts held copies for waiting(), and the predicate wait
    // guards against spurious wakeups.
    void pass()
    {
        std::unique_lock held(m_lock);
        ++m_waiting;
        m_changed.wait(held, [&] { return m_open; });
        --m_waiting;
    }
    int waiting() const
    {
        std::lock_guard held(m_lock);
        return m_waiting;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    // Starts open, so copies run freely unless a test closes the gate.
    bool m_open = true;
    int m_waiting = 0;
};

using testsupport::writeFile;

inline bool waitFor(const std::function<bool()> &done)
{
    return testsupport::waitUntil(done);
}

class CardFixture : public testing::Test {
protected:
    // The settings are the shared singleton, so the options a run reads are reset here to keep
    // each test independent of earlier ones.
    CardFixture()
    {
        QDir().mkpath(media);
        QDir().mkpath(dest);
        AppSettings &s = AppSettings::shared();
        s.set(settingkeys::afterCopyOpenFinder, false);
        s.set(settingkeys::afterCopyEject, false);
        s.set(settingkeys::afterCopyNotify, false);
        s.set(settingkeys::timeShiftDays, 0);
        s.set(settingkeys::timeShiftHours, 0);
        s.set(settingkeys::timeShiftMinutes, 0);
        s.set(settingkeys::presets, {});
        s.set(settingkeys::activePresetName, std::nullopt);
        s.set(settingkeys::destinationPath, QString());
        AppState::Environment environment = quietAppEnvironment(dir.path());
        environment.taskServices = fakes.services();
        state = std::make_unique<AppState>(s, environment, QStringList{QStringLiteral("tarnwick-copy")});
        hooks->settings = &s;
        hooks->shareURL = [](const QString &) { return std::optional<QUrl>(); };
        // The lambda holds its own pointer to the gate, so the gate lives as long as the hooks do,
        // even past the fixture.
        hooks->copyFile = [gate = gate](const QString &source, const QStringList &targets, VerifyMode mode,
                                        double shift, const FileCopier::PauseQuery &paused,
                                        const FileCopier::TaskLink &link, const FileCopier::CopyHooks &copyHooks) {
            gate->pass();
            return FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
        };
        task = state->makeTask(std::nullopt, false);
        prepare(*task);
        card = std::make_unique<TaskCardView>(*task, *state, s);
        // The card's height follows its size hint at a fixed width of 820.
        card->resize(820, card->sizeHint().height());
        card->show();
    }

    // Order matters here. Opening the gate frees held copies, then the card goes, then every task
    // is cancelled, and the wait lasts until no run is in flight.
    ~CardFixture() override
    {
        gate->open();
        card.reset();
        for (const auto &listed : state->tasks())
            listed->cancel();
        waitFor([&] {
            for (const auto &listed : state->tasks())
                if (listed->isRunInFlight())
                    return false;
            return true;
        });
        // A run remembers its destination as the default; the tests after this one start clean.
        AppSettings::shared().set(settingkeys::destinationPath, QString());
    }

    // Fixes the task's run options rather than reading them from settings: kept folder structure,
    // xxhash verification and exactly two files at a time.
    void prepare(CopyTaskController &t)
    {
        t.runHooks = hooks;
        t.preserveStructureOverride = true;
        t.allowedExtensionsOverride = QSet<QString>();
        CopySettingsSnapshot snapshot;
        snapshot.verifyMode = QStringLiteral("xxhash");
        snapshot.concurrentFilesAutomatic = false;
        snapshot.concurrentFiles = 2;
        t.snapshotOverride = snapshot;
    }

    // A card folder with `count` small files.
    QString makeSource(int count, const QString &name = QStringLiteral("EOS_DIGITAL"))
    {
        const QString root = media + QLatin1Char('/') + name;
        // Files are named IMG_0001.JPG upward, padded to four digits. File i holds 1000+i copies
        // of one letter; for example, i=1 gives 1001 bytes of 'b'.
        for (int i = 1; i <= count; ++i)
            writeFile(root + QStringLiteral("/DCIM/100EOS/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                      QByteArray(1000 + i, char('a' + i % 26)));
        return root;
    }

    // Points the task at the source and waits for its scan.
    void scan(const QString &source, bool isCard = false)
    {
        task->setSource(QUrl::fromLocalFile(source), isCard);
        // An ASSERT inside this void helper returns only from the helper, so the calling test
        // keeps running after a failure.
        ASSERT_TRUE(waitFor([&] { return !task->phase().isActive(); }));
        settle();
    }

    void setTarget(const QString &name = QStringLiteral("Shoot"))
    {
        task->setDestinationBase(QUrl::fromLocalFile(dest));
        task->manualFolderName = true;
        task->setFolderName(name);
        settle();
    }

    // Lets queued changes land and the card redraw.
    void settle()
    {
        QCoreApplication::processEvents();
        card->refresh();
        // Widgets added to a shown parent appear from the event loop.
        QCoreApplication::processEvents();
    }

    // Returns the first child with this name that is visible within the card, skipping hidden
    // copies; null when none is found.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        const auto found = card->findChildren<T *>(name);
        for (T *widget : found)
            if (widget->isVisibleTo(card.get()))
                return widget;
        return nullptr;
    }

    // A button matches on its text or on its accessible name.
    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *b : card->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(card.get()) && (b->text() == text || b->accessibleName() == text))
                return b;
        return nullptr;
    }

    // Every text the card shows now, in no particular order.
    QStringList texts() const
    {
        QStringList all;
        for (QLabel *label : card->findChildren<QLabel *>())
            if (label->isVisibleTo(card.get()))
                all << (label->textFormat() == Qt::RichText ? label->accessibleName() : label->text());
        // Other visible widgets add their accessible names, but only non-empty ones.
        for (QWidget *widget : card->findChildren<QWidget *>())
            if (widget->isVisibleTo(card.get()) && !qobject_cast<QLabel *>(widget) &&
                !widget->accessibleName().isEmpty())
                all << widget->accessibleName();
        return all;
    }

    bool shows(const QString &text) const { return texts().contains(text); }

    void click(const QString &text)
    {
        QAbstractButton *b = button(text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        // The button must be present and enabled. An ASSERT failure returns from click without
        // pressing it or settling.
        ASSERT_TRUE(b->isEnabled()) << text.toStdString();
        b->click();
        settle();
    }

    void screenshot(const QString &name)
    {
        card->refresh();
        QCoreApplication::processEvents();
        // The layout is activated so the size hint used for the screenshot reflects the card's
        // current content.
        card->layout()->activate();
        uitest::saveScreenshot(*card, QStringLiteral("taskcard-") + name,
                               QSize(820, card->sizeHint().height()));
    }

    QTemporaryDir dir;
    const QString media = dir.path() + QStringLiteral("/media");
    const QString dest = dir.path() + QStringLiteral("/Backup");
    FakeTaskServices fakes;
    std::shared_ptr<CopyGate> gate = std::make_shared<CopyGate>();
    std::shared_ptr<RunHooks> hooks = std::make_shared<RunHooks>();
    uitest::ScriptedDialogs dialogs;
    std::unique_ptr<AppState> state;
    CopyTaskController *task = nullptr;
    std::unique_ptr<TaskCardView> card;
};

} // namespace cardtest
