// The memory-card road end to end with real parts: an exFAT card image mounted under the test's
// own mount root, the volume watcher, the application state with auto-start, the real copier and
// the history store. Only time and the desktop's neighbours (naming, calendar, notifications)
// are stand-ins.

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "copy/RunHooks.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "history/HistoryStore.h"
#include "model/AppSettings.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <map>

namespace sk = settingkeys;
using namespace std::chrono_literals;

namespace {


const QString photoFolder = QStringLiteral("DCIM/100CANON");

QByteArray photoBytes(int number)
{
    // Distinct content and sizes, so a swapped or truncated copy shows.
    QByteArray bytes("\xFF\xD8\xFF\xE0");
    bytes.append(QByteArray(1000 + number * 517, char('a' + number % 26)));
    bytes.append(QByteArray::number(number));
    return bytes;
}

QString photoName(int number)
{
    return QStringLiteral("IMG_%1.JPG").arg(number, 4, 10, QLatin1Char('0'));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct CardRoadFixture : ::testing::Test {
    QTemporaryDir folder;
    QString media;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    FakeTaskServices fakes;
    AppSettings &settings = AppSettings::shared();
    QList<QUrl> inserted;
    QList<QUrl> unmounted;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        media = folder.filePath(QStringLiteral("media"));
        ASSERT_TRUE(QDir().mkpath(media));
        settings.set(sk::autoCreateTaskOnInsert, true);
        settings.set(sk::autoStartCopy, true);
        settings.set(sk::copyOneCardAtATime, true);
        // The photographer's destination folder exists; a run makes only its shoot folder.
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Photos"))));
        settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
        // One file at a time, so the card can go between two files.
        settings.set(sk::concurrentFilesAutomatic, false);
        settings.set(sk::concurrentFiles, qint64(1));
        settings.set(sk::afterCopyDeleteOriginals, false);
        settings.set(sk::afterCopyEject, false);
    }

    std::unique_ptr<AppState> makeState()
    {
        AppState::Environment environment;
        environment.timers = timers;
        VolumeWatcher::Environment volumes;
        volumes.mountRoots = {media};
        // The loop device behind the image counts as a card reader slot.
        volumes.facts = [](const MountEntry &, const std::optional<MountEntry> &) {
            return std::optional(
                VolumeFacts{false, false, VolumeFacts::Removability{true, true, false}});
        };
        volumes.udisks = nullptr;
        environment.volumes = volumes;
        TaskServices services = fakes.services();
        services.history = TaskServices::defaults().history; // the real store
        environment.taskServices = services;
        auto state = std::make_unique<AppState>(settings, std::move(environment),
                                                QStringList{"tarnwick-copy"});
        QObject::connect(&state->volumeWatcher(), &VolumeWatcher::cardInserted,
                         [this](const QUrl &url) { inserted.append(url); });
        QObject::connect(&state->volumeWatcher(), &VolumeWatcher::volumeUnmounted,
                         [this](const QUrl &url) { unmounted.append(url); });
        return state;
    }

    testsupport::MountHelper card(const QString &label, int photos)
    {
        testsupport::MountHelper::Options options;
        options.mountPoint = media + QLatin1Char('/') + label;
        options.fill = [photos](const QString &root) {
            QDir(root).mkpath(photoFolder);
            for (int n = 1; n <= photos; ++n) {
                QFile file(root + QLatin1Char('/') + photoFolder + QLatin1Char('/') + photoName(n));
                if (file.open(QIODevice::WriteOnly))
                    file.write(photoBytes(n));
            }
        };
        return testsupport::MountHelper::exfatCard(label, 16, options);
    }

    // The task the card's arrival made, once it is listed.
    CopyTaskController *arrivedTask(AppState &state, const QUrl &volume)
    {
        if (!CopyTaskControllerProbe::waitFor([&] { return !state.tasks().isEmpty(); }))
            return nullptr;
        EXPECT_EQ(inserted, QList<QUrl>{volume});
        EXPECT_EQ(state.tasks().size(), 1);
        CopyTaskController *task = state.tasks().first().get();
        EXPECT_EQ(task->sourceURL(), volume);
        EXPECT_TRUE(task->isCardSource());
        return task;
    }

    // Moves time on until the task has finished one way or the other.
    bool runToEnd(CopyTaskController *task)
    {
        return CopyTaskControllerProbe::waitFor([&] {
            timers->advance(500ms);
            const TaskPhase::Kind kind = task->phase().kind();
            return kind == TaskPhase::Kind::done || kind == TaskPhase::Kind::failed ||
                   kind == TaskPhase::Kind::cancelled;
        });
    }

    // The record as a fresh store reads it from disk.
    static std::optional<OffloadRecord> storedRecord(const QUuid &id)
    {
        HistoryStore::shared().waitForWrites(); // the run's record is written off this thread
        HistoryStore store(HistoryStore::defaultDirectory());
        for (const OffloadRecord &record : store.records())
            if (record.id == id)
                return record;
        return std::nullopt;
    }
};

TEST_F(CardRoadFixture, InsertedCardIsCopiedVerifiedAndRecorded)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    constexpr int photos = 4;
    auto state = makeState();
    ASSERT_TRUE(state->volumeWatcher().isWatching())
        << state->volumeWatcher().errorString().toStdString();
    auto mounted = card(QStringLiteral("EOS_DIGITAL"), photos);
    ASSERT_TRUE(mounted.isMounted()) << mounted.errorString().toStdString();
    const QUrl volume = QUrl::fromLocalFile(mounted.mountPoint());

    CopyTaskController *task = arrivedTask(*state, volume);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(runToEnd(task));
    ASSERT_EQ(task->phase(), TaskPhase::done())
        << task->phase().label().toStdString() << ": " << task->statusDetail().toStdString();
    EXPECT_EQ(task->completedCount(), photos);
    EXPECT_TRUE(task->failedFiles().isEmpty());

    ASSERT_TRUE(task->folderURL());
    const QString shoot = task->folderURL()->toLocalFile();
    EXPECT_TRUE(shoot.startsWith(folder.filePath(QStringLiteral("Photos")) + QLatin1Char('/')));
    for (int n = 1; n <= photos; ++n)
        EXPECT_EQ(readAll(shoot + QLatin1Char('/') + photoName(n)), photoBytes(n)) << n;
    EXPECT_EQ(QDir(shoot).entryList(QDir::Files).size(), photos);

    ASSERT_TRUE(task->historyRecordID());
    const auto record = storedRecord(*task->historyRecordID());
    ASSERT_TRUE(record) << "record written to " << HistoryStore::defaultDirectory().toStdString();
    EXPECT_TRUE(record->success);
    EXPECT_EQ(record->fileCount, photos);
    EXPECT_EQ(record->sourceName, QStringLiteral("EOS_DIGITAL"));
    EXPECT_EQ(record->destinationPath, shoot);
    HistoryStore reader(HistoryStore::defaultDirectory());
    EXPECT_EQ(reader.readManifest(*record).size(), photos);
}

TEST_F(CardRoadFixture, CardUnmountedMidRunFailsTheFilesItStillHeld)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    constexpr int photos = 6;
    constexpr int copiedBeforeUnmount = 2;
    auto state = makeState();
    ASSERT_TRUE(state->volumeWatcher().isWatching());
    auto mounted = card(QStringLiteral("EOS_DIGITAL"), photos);
    ASSERT_TRUE(mounted.isMounted()) << mounted.errorString().toStdString();
    const QUrl volume = QUrl::fromLocalFile(mounted.mountPoint());

    CopyTaskController *task = arrivedTask(*state, volume);
    ASSERT_NE(task, nullptr);
    // The real copier, but once the second file is done (its source closed, one file at a
    // time) the card is unmounted on the main thread before the run goes on.
    auto hooks = std::make_shared<RunHooks>();
    auto copies = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> unmountedOk{false};
    hooks->copyFile = [&mounted, copies, &unmountedOk](
                          const QString &source, const QStringList &targets, VerifyMode mode,
                          double dateShift, const FileCopier::PauseQuery &paused,
                          const FileCopier::TaskLink &link,
                          const FileCopier::CopyHooks &copyHooks) {
        FileCopier::CopyResult result =
            FileCopier::copyFile(source, targets, mode, dateShift, paused, link, copyHooks);
        if (++*copies == copiedBeforeUnmount) {
            std::promise<void> gone;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    unmountedOk = mounted.unmount();
                    gone.set_value();
                },
                Qt::QueuedConnection);
            gone.get_future().wait();
        }
        return result;
    };
    task->runHooks = hooks;

    ASSERT_TRUE(runToEnd(task));
    ASSERT_TRUE(unmountedOk) << mounted.errorString().toStdString();
    ASSERT_TRUE(CopyTaskControllerProbe::waitFor([&] { return unmounted.contains(volume); }));
    EXPECT_EQ(state->tasks().size(), 1) << "a copying task stays listed when its card goes";

    // Every file the card no longer held fails after the retry passes; the run is a failure.
    const int lost = photos - copiedBeforeUnmount;
    EXPECT_EQ(task->phase(),
              TaskPhase::failed(QString::number(lost) +
                                QLatin1String(lost == 1 ? " file" : " files") +
                                QStringLiteral(" could not be copied")))
        << task->phase().label().toStdString();
    EXPECT_EQ(task->completedCount(), copiedBeforeUnmount);
    EXPECT_EQ(task->failedFiles().size(), lost);

    // The copies made before stay whole; no partial copy of a lost file is left behind.
    ASSERT_TRUE(task->folderURL());
    const QString shoot = task->folderURL()->toLocalFile();
    const QStringList present = QDir(shoot).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(present.size(), copiedBeforeUnmount) << present.join(", ").toStdString();
    for (const QString &name : present) {
        const int n = name.mid(4, 4).toInt();
        EXPECT_EQ(readAll(shoot + QLatin1Char('/') + name), photoBytes(n)) << name.toStdString();
    }
    QStringList all;
    for (int n = 1; n <= photos; ++n)
        all.append(photoName(n));
    QStringList accounted = present + task->failedFiles();
    accounted.sort();
    EXPECT_EQ(accounted, all) << "each file either copied or listed as failed";

    ASSERT_TRUE(task->historyRecordID());
    const auto record = storedRecord(*task->historyRecordID());
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->success);
    EXPECT_EQ(record->fileCount, copiedBeforeUnmount);
    EXPECT_EQ(record->failedCount, lost);
}

} // namespace
