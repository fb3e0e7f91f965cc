#pragma once

// A real application state on hand-driven timers and real folders, its own settings in memory,
// cards the test lists, and the sheet over them. The naming service is replaced only where a test
// says what the calendar suggests.

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "ui/newtask/NewTaskSheet.h"
#include "ui/newtask/NewTaskState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

namespace newtasktest {

namespace sk = settingkeys;

struct NewTaskFixture : ::testing::Test {
    QTemporaryDir folder;
    MemoryDefaultsStore store;
    AppSettings settings{store};
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    QList<QUrl> mounted;
    QSet<QString> cardRoots;
    std::unique_ptr<AppState> state;
    // What the calendar suggests; none means no booking was found.
    std::optional<NamingService::Suggestion> calendarSuggestion;
    QList<FileCopier::CaptureWindow> askedWindows;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings.set(sk::autoCreateTaskOnInsert, false);
        AppState::Environment environment = quietAppEnvironment(folder.path(), timers);
        environment.mountedCards = [this] { return mounted; };
        environment.isCardRoot = [this](const QUrl &url) {
            return cardRoots.contains(QDir::cleanPath(url.toLocalFile()));
        };
        state = std::make_unique<AppState>(settings, std::move(environment),
                                           QStringList{QStringLiteral("tarnwick-copy")});
    }

    // A folder below the test's folder, with one photo in it.
    QUrl photoFolder(const QString &relative)
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(path);
        QFile photo(path + QStringLiteral("/IMG_0001.JPG"));
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(QByteArray(4096, 'j'));
        return QUrl::fromLocalFile(path);
    }

    QUrl emptyFolder(const QString &relative)
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    }

    // A mounted card as the engine's card test sees it.
    QUrl mountCard(const QString &name)
    {
        const QUrl card = photoFolder(QStringLiteral("media/") + name + QStringLiteral("/DCIM"));
        const QUrl root = QUrl::fromLocalFile(folder.filePath(QStringLiteral("media/") + name));
        mounted.append(root);
        cardRoots.insert(root.toLocalFile());
        return root;
    }

    SettingsPreset preset(const QString &name, const QString &destination = {},
                          const QStringList &mirrors = {})
    {
        SettingsPreset made = settings.makePreset(name);
        made.destinationPath = destination;
        made.extraDestinations = mirrors;
        return made;
    }

    void addPresets(const QList<SettingsPreset> &presets) { settings.set(sk::presets, presets); }

    // A sheet made and shown, as the main window opens it.
    std::unique_ptr<NewTaskSheet> openSheet()
    {
        auto sheet = std::make_unique<NewTaskSheet>(*state, settings);
        sheet->model().setSuggest([this](const FileCopier::CaptureWindow &window) {
            askedWindows.append(window);
            return QtFuture::makeReadyFuture(calendarSuggestion);
        });
        sheet->show();
        settle();
        return sheet;
    }

    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            // Rows the sheet replaced go now, as they would when the event loop returns.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename T> static T *find(const QWidget &root, const char *name)
    {
        T *found = root.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static bool shows(const QWidget &root, const char *name)
    {
        const auto *widget = root.findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&root);
    }
};

} // namespace newtasktest
