// The owner of the Rename tool's runs: one at a time, each ending in a history record.
#include "app/RenameRunner.h"

#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(RenameRunner, OneRunAtATimeEachRecorded)
{
    QTemporaryDir dir;
    const QString shoot = dir.path() + QStringLiteral("/Shoot");
    QDir().mkpath(shoot);
    for (int i = 1; i <= 3; ++i) {
        QFile file(shoot + QStringLiteral("/IMG_%1.jpg").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    HistoryStore history(dir.path() + QStringLiteral("/History"));
    RenameRunner runner(history);
    QSignalSpy finished(&runner, &RenameRunner::finished);

    RenameRequest request;
    request.sourceFolder = shoot;
    request.files = RenameRun::listFolderFiles(shoot);
    request.pattern = QStringLiteral("Day {#}");
    request.started = QDateTime::currentDateTime();
    const std::optional<quint64> run = runner.start(request);
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(runner.isWorking());
    EXPECT_FALSE(runner.start(request).has_value()); // a second run waits its turn
    runner.waitForRun();

    EXPECT_FALSE(runner.isWorking());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<quint64>(), *run);
    ASSERT_EQ(history.records().size(), 1);
    const OffloadRecord &record = history.records().first();
    EXPECT_EQ(record.kind, QStringLiteral("rename"));
    EXPECT_EQ(record.folderName, QStringLiteral("Renamed Shoot"));
    EXPECT_EQ(record.fileCount, 3);
    EXPECT_EQ(record.verifyMode, QStringLiteral("size"));
    const QList<ManifestEntry> rows = history.readManifest(record);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].path, QStringLiteral("IMG_1.jpg → Day 1.jpg"));
    // Written to disk, off this thread: a fresh store finds it once the writes are done.
    history.waitForWrites();
    EXPECT_EQ(HistoryStore(history.directory()).records().size(), 1);

    // The next run may start now.
    request.files = RenameRun::listFolderFiles(shoot);
    request.pattern = QStringLiteral("{orig}");
    request.offset = {0, 0, 5};
    EXPECT_TRUE(runner.start(request).has_value());
    runner.waitForRun();
    EXPECT_EQ(history.records().size(), 2);
    EXPECT_EQ(runner.lastOutcome()->summary, QStringLiteral("3 re-timed"));
}

} // namespace
