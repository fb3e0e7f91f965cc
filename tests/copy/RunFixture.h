#pragma once

// A card folder, a destination and a task wired to recording neighbours, driven the whole road:
// scan, start, run, finish. The run's copier and remounter can be wrapped per test.

#include "copy/CopyRun.h"
#include "copy/CopyTaskController.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace runtest {

// Records every remount request and runs `onRemount` for it.
class FakeRemounter final : public RunRemounter {
public:
    void remount(const QUrl &shareURL, const QString &folderPath) override
    {
        std::function<void()> hook;
        {
            std::lock_guard held(m_lock);
            m_calls.append({shareURL, folderPath});
            hook = onRemount;
        }
        if (hook)
            hook();
    }
    QList<std::pair<QUrl, QString>> calls() const
    {
        std::lock_guard held(m_lock);
        return m_calls;
    }

    std::function<void()> onRemount;

private:
    mutable std::mutex m_lock;
    QList<std::pair<QUrl, QString>> m_calls;
};

using testsupport::content;
using testsupport::readFile;
using testsupport::writeFile;

class RunFixture : public testing::Test {
protected:
    RunFixture()
    {
        task.services = fakes.services();
        hooks->remounter = remounter;
        hooks->settings = &settings;
        hooks->shareURL = [](const QString &) { return std::optional<QUrl>(); };
        task.runHooks = hooks;
        task.manualFolderName = true;
        task.preserveStructureOverride = true;
        task.allowedExtensionsOverride = QSet<QString>(); // every file
        snapshot.verifyMode = QStringLiteral("xxhash");
        snapshot.concurrentFilesAutomatic = false;
        snapshot.concurrentFiles = 4;
        settings.set(settingkeys::afterCopyOpenFinder, true);
        settings.set(settingkeys::afterCopyEject, true);
        settings.set(settingkeys::afterCopyNotify, true);
        QDir().mkpath(card);
        QDir().mkpath(dest);
    }

    QString shoot() const { return dest + QStringLiteral("/Shoot"); }

    // Scans the card and starts the task into dest/Shoot; false when it never got going.
    bool scanAndStart(bool isCard = true)
    {
        task.setSource(QUrl::fromLocalFile(card), isCard);
        if (!CopyTaskControllerProbe::waitFor(
                [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }))
            return false;
        task.setDestinationBase(QUrl::fromLocalFile(dest));
        task.setFolderName(QStringLiteral("Shoot"));
        task.snapshotOverride = snapshot;
        task.start();
        return task.isRunInFlight();
    }

    // Waits until the run has returned and its last change has landed.
    bool waitForRun()
    {
        return CopyTaskControllerProbe::waitFor([&] { return !task.isRunInFlight(); });
    }

    bool runWhole(bool isCard = true) { return scanAndStart(isCard) && waitForRun(); }

    QTemporaryDir dir;
    QString card = dir.path() + QStringLiteral("/EOS_DIGITAL");
    const QString dest = dir.path() + QStringLiteral("/Backup");
    MemoryDefaultsStore store;
    AppSettings settings{store};
    FakeTaskServices fakes;
    std::shared_ptr<FakeRemounter> remounter = std::make_shared<FakeRemounter>();
    std::shared_ptr<RunHooks> hooks = std::make_shared<RunHooks>();
    CopySettingsSnapshot snapshot;
    CopyTaskController task;
    CopyTaskControllerProbe probe{task};
};

// A task with neighbours of its own, for tests that run several at once: point it at a source
// with scan(), then at a destination with prepare(), then start it.
struct LoneTask {
    LoneTask()
    {
        hooks->settings = &settings;
        hooks->shareURL = [](const QString &) { return std::optional<QUrl>(); };
        task.services = fakes.services();
        task.runHooks = hooks;
        task.manualFolderName = true;
        task.preserveStructureOverride = true;
        task.allowedExtensionsOverride = QSet<QString>(); // every file
    }
    void scan(const QString &source) { task.setSource(QUrl::fromLocalFile(source), false); }
    // Waits for the scan, then sets the task's shoot folder `base`/`name` and its settings.
    bool prepare(const QString &base, const QString &name, const CopySettingsSnapshot &snapshot)
    {
        if (!CopyTaskControllerProbe::waitFor(
                [&] { return task.phase().kind() == TaskPhase::Kind::ready; }))
            return false;
        task.setDestinationBase(QUrl::fromLocalFile(base));
        task.setFolderName(name);
        task.snapshotOverride = snapshot;
        return true;
    }
    bool waitForRun()
    {
        return CopyTaskControllerProbe::waitFor([&] { return !task.isRunInFlight(); });
    }

    MemoryDefaultsStore store;
    AppSettings settings{store};
    FakeTaskServices fakes;
    std::shared_ptr<RunHooks> hooks = std::make_shared<RunHooks>();
    CopyTaskController task;
};

} // namespace runtest
