/*
 * Tests HistoryStore, which keeps one JSON record and one manifest CSV per transfer id in its
 * folder. The store loads records newest first, names unreadable files without touching them, and
 * runs its writes off the caller's thread. Most tests make changes, call waitForWrites, and then
 * read the files or open a second store on the same folder. The later tests cover what the queued
 * writes leave behind: queued writes in order, deletes and closes, a full disk, crash leftovers,
 * and a child process that quits with a write still queued.
 */
#include "history/HistoryStore.h"

#include "HistoryFixtures.h"
#include "platform/Text.h"
#include "support/EventWait.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace historytest;

namespace {

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up
    // in the counts.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A backup run's record as it is opened and rewritten while the run goes on.
OffloadRecord unfinishedBackup(const QString &folderName)
{
    // Copies cardRecord but marks it a backup that has not succeeded, as a run's record looks
    // while it is still going.
    OffloadRecord record = cardRecord(folderName);
    record.kind = QStringLiteral("backup");
    record.success = false;
    return record;
}

// Makes `change` to the store and waits for its writes: the first failure reported for them,
// or none.
std::optional<HistoryError> firstFailure(HistoryStore &store, const std::function<void()> &change)
{
    // Connecting before change catches a failure emitted during the call itself as well.
    // Disconnecting afterwards stops later failures from writing into this local once it is gone.
    std::optional<HistoryError> failure;
    const QMetaObject::Connection reported =
        QObject::connect(&store, &HistoryStore::writeFailed, [&](const HistoryError &error) {
            if (!failure)
                failure = error;
        });
    change();
    store.waitForWrites();
    QObject::disconnect(reported);
    return failure;
}

std::optional<HistoryError> addAndWait(HistoryStore &store, const OffloadRecord &record,
                                       const QList<ManifestEntry> &manifest)
{
    return firstFailure(store, [&] { store.addRecord(record, manifest); });
}

std::optional<HistoryError> deleteAndWait(HistoryStore &store, const OffloadRecord &record)
{
    return firstFailure(store, [&] { store.deleteRecord(record); });
}

// A manifest large enough that its write is still queued when the next call comes.
QList<ManifestEntry> manyRows(int count)
{
    QList<ManifestEntry> rows;
    rows.reserve(count);
    // Row i goes in folder 100 + i/9999 under the name i%9999. For example, i = 10000 gives
    // "DCIM/101CANON/IMG_1.CR3". The hash text is i times a constant, written as 16 zero-padded
    // hex digits.
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("DCIM/%1CANON/IMG_%2.CR3").arg(100 + i / 9999).arg(i % 9999),
                     25'000'000 + i,
                     QStringLiteral("%1").arg(quint64(i) * 2654435761u, 16, 16, QLatin1Char('0'))});
    return rows;
}

QString messages(const QList<HistoryError> &errors)
{
    // Joins the messages for the gtest failure output.
    QStringList messages;
    for (const HistoryError &error : errors)
        messages.append(error.message());
    return messages.join('\n');
}

} // namespace

TEST(HistoryStore, SharedStoreLivesInTheDataFolder)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/NocthavenCopy/History");
    // The shared store lives under the test's XDG_DATA_HOME, so it never touches a real user's
    // history.
    EXPECT_TRUE(expected.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    EXPECT_EQ(HistoryStore::defaultDirectory(), expected);
    EXPECT_EQ(HistoryStore::shared().directory(), expected);
    // shared() hands back the same object each time.
    EXPECT_EQ(&HistoryStore::shared(), &HistoryStore::shared());
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_TRUE(HistoryStore::shared().records().isEmpty());
}

TEST(HistoryStore, MissingOrEmptyFolderHasNoRecords)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("deep/History"));
    // The first pass finds the folder missing and makes it; the second finds it empty. Neither
    // pass reports a problem.
    for (int pass = 0; pass < 2; ++pass) { // missing, then made by the first store and empty
        HistoryStore store(folder);
        EXPECT_TRUE(store.records().isEmpty());
        EXPECT_TRUE(store.loadProblems().isEmpty()) << messages(store.loadProblems()).toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

TEST(HistoryStore, AddedRecordsReloadWithTheirManifests)
{
    QTemporaryDir temp;
    OffloadRecord record = cardRecord();
    {
        HistoryStore store(temp.path());
        QSignalSpy changed(&store, &HistoryStore::recordsChanged);
        // nullopt means no write failed. The add emits recordsChanged exactly once.
        EXPECT_FALSE(addAndWait(store, record, twoEntries()));
        EXPECT_EQ(changed.count(), 1);
    }
    const QString stem = text::uuidText(record.id);
    // Both files are named after the id's uuid text, one with .json and one with .manifest.csv.
    EXPECT_EQ(filesIn(temp.path()), QStringList({stem + QStringLiteral(".json"),
                                                 stem + QStringLiteral(".manifest.csv")}));

    HistoryStore reopened(temp.path());
    ASSERT_EQ(reopened.records().size(), 1);
    EXPECT_EQ(reopened.records()[0], record);
    EXPECT_EQ(reopened.readManifest(record), twoEntries());
    EXPECT_TRUE(readAll(reopened.manifestPath(record.id)).startsWith("path,bytes,xxhash64\n"));
}

TEST(HistoryStore, LoadsNewestFirst)
{
    QTemporaryDir temp;
    const QDateTime monday = utc(2026, 3, 2), tuesday = utc(2026, 3, 3),
                    wednesday = utc(2026, 3, 4);
    {
        HistoryStore store(temp.path());
        // Added out of date order with no wait. A second store reads them back after the first one
        // has gone.
        for (const QDateTime &date : {monday, wednesday, tuesday}) {
            OffloadRecord record = cardRecord();
            record.date = date;
            store.addRecord(record, {});
        }
    }
    HistoryStore store(temp.path());
    ASSERT_EQ(store.records().size(), 3);
    EXPECT_EQ(store.records()[0].date, wednesday);
    EXPECT_EQ(store.records()[1].date, tuesday);
    EXPECT_EQ(store.records()[2].date, monday);
}

TEST(HistoryStore, UnreadableFilesAreSkippedNamedAndKept)
{
    QTemporaryDir temp;
    const OffloadRecord good = cardRecord();
    {
        HistoryStore store(temp.path());
        store.addRecord(good, twoEntries());
    }
    QByteArray noMode = good.toJson().value();
    // Renaming the key leaves the record without the field it needs, so it is skipped.
    noMode.replace("\"verifyMode\"", "\"verification\"");
    QByteArray latin1 = good.toJson().value();
    // The replacing byte is not valid UTF-8, so the record is skipped.
    latin1.replace("EOS_DIGITAL", "Caf\xe9");
    const std::pair<const char *, QByteArray> bad[] = {
        {"garbage.json", "this is no JSON"},
        {"AAAAAAAA-0000-0000-0000-000000000001.json", noMode},
        {"empty.json", QByteArray()},
        {"latin1.json", latin1},
        {"UPPER.JSON", "ignored: not the .json ending"},
        {"notes.txt", "ignored"},
    };
    for (const auto &[name, bytes] : bad)
        ASSERT_TRUE(writeAll(temp.filePath(QString::fromUtf8(name)), bytes));
    // A folder named like a record is ignored without a reported problem, as are UPPER.JSON and
    // notes.txt.
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("folder.json")));

    HistoryStore store(temp.path());
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records()[0], good);
    QStringList skipped;
    for (const HistoryError &problem : store.loadProblems()) {
        EXPECT_EQ(problem.kind(), HistoryError::Kind::recordSkipped);
        EXPECT_TRUE(problem.message().startsWith(QStringLiteral("Skipped the history record “")))
            << problem.message().toStdString();
        skipped.append(QFileInfo(problem.path()).fileName());
    }
    skipped.sort();
    // Only the four files with the exact .json ending are reported.
    EXPECT_EQ(skipped, QStringList({"AAAAAAAA-0000-0000-0000-000000000001.json", "empty.json",
                                    "garbage.json", "latin1.json"}));
    // Skipping never changes or removes a file.
    for (const auto &[name, bytes] : bad)
        EXPECT_EQ(readAll(temp.filePath(QString::fromUtf8(name))), bytes) << name;
}

TEST(HistoryStore, AddingPutsFirstAndReplacesTheSameId)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    OffloadRecord newer = cardRecord(QStringLiteral("Newer"));
    OffloadRecord older = cardRecord(QStringLiteral("Older"));
    older.date = newer.date.addDays(-3);
    store.addRecord(newer, {});
    store.addRecord(older, twoEntries());
    ASSERT_EQ(store.records().size(), 2);
    // Adding puts a record first even when its date is older; only loading sorts by date.
    EXPECT_EQ(store.records()[0].folderName, QStringLiteral("Older"));

    // A backup run rewrites its one record after every folder.
    OffloadRecord again = newer;
    again.fileCount = 40;
    again.verifyMode = QStringLiteral("size");
    // The path holds a comma, double quotes and a line break, and the row has no hash, so this
    // checks the CSV quoting round trip.
    const QList<ManifestEntry> manifest = {{QStringLiteral("a,\"b\"\n.jpg"), 7, std::nullopt}};
    EXPECT_FALSE(addAndWait(store, again, manifest));
    ASSERT_EQ(store.records().size(), 2);
    EXPECT_EQ(store.records()[0], again);
    EXPECT_EQ(store.records()[1].folderName, QStringLiteral("Older"));
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(newer.id))), again);
    EXPECT_EQ(store.readManifest(again), manifest);
    // Two files per record: the replacing writes left no temporary file.
    EXPECT_EQ(filesIn(temp.path()).size(), 4); // no temporary files left behind
}

TEST(HistoryStore, DeletingRemovesFilesAndEveryRecordOfThatId)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    const OffloadRecord kept = cardRecord(QStringLiteral("Kept"));
    const OffloadRecord gone = cardRecord(QStringLiteral("Gone"));
    store.addRecord(kept, twoEntries());
    store.addRecord(gone, twoEntries());
    // A second in-memory copy of gone: deleting removes every record with that id.
    store.setRecords(store.records() + QList<OffloadRecord>{gone});

    EXPECT_FALSE(deleteAndWait(store, gone));
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records()[0], kept);
    EXPECT_FALSE(QFile::exists(store.recordPath(gone.id)));
    EXPECT_FALSE(QFile::exists(store.manifestPath(gone.id)));
    EXPECT_TRUE(QFile::exists(store.recordPath(kept.id)));

    // Files already gone: the record still leaves the list.
    store.setRecords({kept, gone});
    EXPECT_FALSE(deleteAndWait(store, gone));
    EXPECT_EQ(store.records(), QList<OffloadRecord>{kept});

    // A record path that cannot be removed (a folder with content) is reported.
    ASSERT_TRUE(QDir().mkpath(store.recordPath(gone.id) + QStringLiteral("/inside")));
    const std::optional<HistoryError> error = deleteAndWait(store, gone);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), HistoryError::Kind::deleteFailed);
}

TEST(HistoryStore, FolderThatCannotBeMadeIsReportedAndWritesFail)
{
    // Tests run as root, so the folder is blocked by a file where a parent folder must be.
    QTemporaryDir temp;
    ASSERT_TRUE(writeAll(temp.filePath(QStringLiteral("blocker")), "a file"));
    HistoryStore store(temp.filePath(QStringLiteral("blocker/History")));
    ASSERT_EQ(store.loadProblems().size(), 1);
    EXPECT_EQ(store.loadProblems()[0].kind(), HistoryError::Kind::folderNotCreated);
    EXPECT_TRUE(store.records().isEmpty());

    QSignalSpy failed(&store, &HistoryStore::writeFailed);
    std::optional<HistoryError> error;
    QObject::connect(&store, &HistoryStore::writeFailed, &store,
                     [&](const HistoryError &reported) { error = reported; });
    const OffloadRecord record = cardRecord();
    // Nothing is known at once: the write fails later, off this thread, and is told here.
    EXPECT_FALSE(store.addRecord(record, twoEntries()));
    store.waitForWrites();
    EXPECT_EQ(failed.count(), 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), HistoryError::Kind::writeFailed);
    // Exactly one failure is reported, and it names the manifest.
    EXPECT_EQ(error->path(), store.manifestPath(record.id));
    EXPECT_TRUE(error->message().startsWith(
        QStringLiteral("Could not save “%1.manifest.csv”").arg(text::uuidText(record.id))));
    // The transfer still shows until the next start.
    EXPECT_EQ(store.records(), QList<OffloadRecord>{record});
    EXPECT_TRUE(store.readManifest(record).isEmpty());
    // With no manifest on disk, the report's table body is empty.
    EXPECT_TRUE(store.transferReportHTML(record).contains("<tbody>\n\n</tbody>"));
}

TEST(HistoryStore, RecordWithoutAStoredFormKeepsItsManifest)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    OffloadRecord record = cardRecord();
    // NaN has no JSON form, so the record cannot be encoded. That is returned at once as
    // recordNotEncoded.
    record.duration = std::numeric_limits<double>::quiet_NaN();
    const std::optional<HistoryError> error = store.addRecord(record, twoEntries());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), HistoryError::Kind::recordNotEncoded);
    EXPECT_FALSE(QFile::exists(store.recordPath(record.id)));
    // The manifest is still stored and the record stays in memory, though no record file is
    // written.
    EXPECT_EQ(store.readManifest(record), twoEntries());
    ASSERT_EQ(store.records().size(), 1);
    EXPECT_EQ(store.records()[0].id, record.id);
}

TEST(HistoryStore, ManifestThatCannotBeReadGivesNoRows)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    const OffloadRecord record = cardRecord();

    const ManifestCsv::Reading missing = store.readManifestReporting(record);
    EXPECT_TRUE(missing.entries.isEmpty());
    ASSERT_TRUE(missing.error);
    // A missing manifest gives no rows and a manifestUnreadable error.
    EXPECT_EQ(missing.error->kind(), HistoryError::Kind::manifestUnreadable);

    // One byte that is not valid UTF-8 makes the whole manifest unreadable, so its valid row is
    // dropped too.
    ASSERT_TRUE(writeAll(store.manifestPath(record.id), "path,bytes,xxhash64\nCaf\xe9.jpg,1,ff\n"));
    const ManifestCsv::Reading latin1 = store.readManifestReporting(record);
    EXPECT_TRUE(latin1.entries.isEmpty());
    ASSERT_TRUE(latin1.error);
    EXPECT_TRUE(latin1.error->message().contains(QStringLiteral("not UTF-8")));

    ASSERT_TRUE(writeAll(store.manifestPath(record.id),
                         "path,bytes,xxhash64\r\nbroken\r\nok.jpg,1,ff\r\n"));
    const ManifestCsv::Reading partly = store.readManifestReporting(record);
    EXPECT_FALSE(partly.error);
    EXPECT_EQ(partly.skippedLines, 1);
    EXPECT_EQ(partly.entries,
              (QList<ManifestEntry>{{QStringLiteral("ok.jpg"), 1, QStringLiteral("ff")}}));
}

TEST(HistoryStore, FullDiskLeavesTheOldFilesWhole)
{
    // Mounting a 64 KiB tmpfs needs root in the test's namespace.
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    auto disk = testsupport::MountHelper::tmpfs(64 * 1024);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    HistoryStore store(disk.mountPoint() + QStringLiteral("/History"));
    const OffloadRecord first = cardRecord();
    ASSERT_FALSE(addAndWait(store, first, twoEntries()));

    // A manifest too big for the disk: it fails and the old one stays; the small record fits.
    QList<ManifestEntry> huge;
    // 4000 rows make the manifest larger than the 64 KiB disk.
    for (int i = 0; i < 4000; ++i)
        huge.append({QStringLiteral("DCIM/100CANON/IMG_%1.CR3").arg(i), i, QStringLiteral("ff")});
    OffloadRecord second = first;
    second.fileCount = 4000;
    std::optional<HistoryError> error = addAndWait(store, second, huge);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path(), store.manifestPath(first.id));
    EXPECT_EQ(store.readManifest(first), twoEntries());
    // The manifest write failed, yet the record file was rewritten to second, and the old manifest
    // still reads whole.
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(first.id))), second);

    // A record too big for the disk: the old record file still reads whole.
    OffloadRecord third = first;
    third.failedFiles = QStringList();
    // 4000 failed-file names make the record itself too large for the disk.
    for (int i = 0; i < 4000; ++i)
        third.failedFiles->append(QStringLiteral("DCIM/100CANON/IMG_%1.CR3").arg(i));
    error = addAndWait(store, third, twoEntries());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path(), store.recordPath(first.id));
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(first.id))), second);
    // The in-memory list holds the newest record even though its file kept second.
    EXPECT_EQ(store.records(), QList<OffloadRecord>{third});
    // Two files remain: the failed writes left no temporary files.
    EXPECT_EQ(filesIn(store.directory()).size(), 2);
}

TEST(HistoryStore, CrashBetweenTheWritesNeverShowsAHalfTransfer)
{
    QTemporaryDir temp;
    const OffloadRecord whole = cardRecord(QStringLiteral("Whole"));
    OffloadRecord replaced = cardRecord(QStringLiteral("Replaced"));
    const OffloadRecord recordless = cardRecord(QStringLiteral("Recordless"));
    const OffloadRecord unrenamed = cardRecord(QStringLiteral("Unrenamed"));
    {
        HistoryStore store(temp.path());
        ASSERT_FALSE(addAndWait(store, whole, twoEntries()));
        ASSERT_FALSE(addAndWait(store, replaced, twoEntries()));
        ASSERT_FALSE(addAndWait(store, recordless, twoEntries()));
        // Removing the record file leaves a manifest with no record, as a crash between the two
        // writes would.
        ASSERT_TRUE(QFile::remove(store.recordPath(recordless.id)));
    }
    // What a crash leaves: the temporary files of writes that were never renamed into place (a
    // truncated record, a half manifest of a backup run rewriting its record), and above a
    // manifest whose record was never written.
    const QString stem = temp.path() + QLatin1Char('/');
    const std::pair<QString, QByteArray> leftovers[] = {
        {stem + text::uuidText(unrenamed.id) + QStringLiteral(".json.Xq3fZ1"),
         unrenamed.toJson().value().left(80)},
        {stem + text::uuidText(unrenamed.id) + QStringLiteral(".manifest.csv.aB9kLm"),
         "path,bytes,xxhash64\nDCIM/100CANON/IMG_0001.CR3,2000"},
        {stem + text::uuidText(replaced.id) + QStringLiteral(".manifest.csv.Rt5yUi"),
         "path,bytes,xxhash64\nDCIM/100CANON/IMG_0009.CR3,"},
    };
    for (const auto &[path, bytes] : leftovers)
        ASSERT_TRUE(writeAll(path, bytes));

    HistoryStore store(temp.path());
    // Neither unrenamed nor recordless shows up, and the leftovers are not reported as problems.
    EXPECT_EQ(QSet<OffloadRecord>(store.records().cbegin(), store.records().cend()),
              (QSet<OffloadRecord>{whole, replaced}));
    EXPECT_TRUE(store.loadProblems().isEmpty()) << messages(store.loadProblems()).toStdString();
    EXPECT_EQ(store.readManifest(replaced), twoEntries());
    for (const auto &[path, bytes] : leftovers)
        EXPECT_EQ(readAll(path), bytes) << path.toStdString();

    // The store goes on writing beside the leftovers.
    replaced.fileCount = 1;
    const QList<ManifestEntry> one = twoEntries().mid(1);
    EXPECT_FALSE(addAndWait(store, replaced, one));
    EXPECT_FALSE(addAndWait(store, recordless, twoEntries()));
    HistoryStore reopened(temp.path());
    EXPECT_EQ(reopened.records().size(), 3);
    EXPECT_EQ(reopened.readManifest(replaced), one);
    // Three records with two files each, plus the three leftovers.
    EXPECT_EQ(filesIn(temp.path()).size(), 6 + 3);
}

TEST(HistoryStore, LoadsAHistoryOfTwoThousandTransfers)
{
    QTemporaryDir temp;
    QSet<OffloadRecord> written;
    for (int i = 0; i < 2000; ++i) {
        OffloadRecord record = cardRecord(QStringLiteral("Shoot %1 — Müller").arg(i));
        // Dates out of order, some shared, as several cards finish in the same second.
        record.date = utc(2020, 1, 1).addSecs(qint64((i * 7919) % 2000) / 2 * 3600);
        // Every seventh transfer failed. Every third is a backup with cloudNames unset and one
        // failed file.
        record.success = i % 7 != 0;
        if (i % 3 == 0) {
            record.kind = QStringLiteral("backup");
            record.cloudNames.reset();
            record.failedFiles = QStringList{QStringLiteral("DCIM/IMG_%1.CR3").arg(i)};
        }
        ASSERT_TRUE(writeAll(temp.filePath(text::uuidText(record.id) + QStringLiteral(".json")),
                             record.toJson().value()));
        ASSERT_TRUE(
            writeAll(temp.filePath(text::uuidText(record.id) + QStringLiteral(".manifest.csv")),
                     ManifestCsv::write(record.verifyMode, twoEntries())));
        written.insert(record);
    }

    HistoryStore store(temp.path());
    EXPECT_TRUE(store.loadProblems().isEmpty()) << messages(store.loadProblems()).toStdString();
    ASSERT_EQ(store.records().size(), 2000);
    EXPECT_EQ(QSet<OffloadRecord>(store.records().cbegin(), store.records().cend()), written);
    for (qsizetype i = 1; i < store.records().size(); ++i)
        ASSERT_GE(store.records()[i - 1].date, store.records()[i].date) << i;
    EXPECT_EQ(store.readManifest(store.records().last()), twoEntries());
}

// A backup run's one record, opened, rewritten after every folder and finished, with another
// transfer between: the files hold the last version of each, whole, and a read while the writes
// are queued sees what the last call gave. Nothing here turns the event loop.
TEST(HistoryStore, QueuedWritesLandWholeAndInOrder)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    OffloadRecord backup = unfinishedBackup(QStringLiteral("Photos"));
    const OffloadRecord other = cardRecord(QStringLiteral("Other"));
    // 20,000 rows keep each manifest write queued when the next call comes.
    QList<ManifestEntry> rows = manyRows(20'000);
    for (int folder = 1; folder <= 12; ++folder) {
        backup.folderName = QStringLiteral("Photos — folder %1 of 12").arg(folder);
        backup.fileCount = int(rows.size());
        store.addRecord(backup, rows);
        // A read made while writes are still queued gives the rows of the last call.
        ASSERT_TRUE(store.readManifest(backup) == rows) << folder; // too long to print
        if (folder == 6)
            store.addRecord(other, twoEntries());
        rows.append({QStringLiteral("%1/IMG.CR3").arg(folder), folder, QStringLiteral("ff")});
    }
    backup.success = true;
    store.addRecord(backup, rows);
    // The last re-add moved backup back in front of other.
    EXPECT_EQ(store.records(), (QList<OffloadRecord>{backup, other}));
    EXPECT_TRUE(store.readManifest(backup) == rows);
    EXPECT_TRUE(store.transferReportHTML(backup).contains(QStringLiteral("12/IMG.CR3")));

    store.waitForWrites();
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(backup.id))), backup);
    EXPECT_TRUE(readAll(store.manifestPath(backup.id)) ==
                ManifestCsv::write(backup.verifyMode, rows));
    EXPECT_EQ(readAll(store.manifestPath(other.id)),
              ManifestCsv::write(other.verifyMode, twoEntries()));
    // No temporary files are left once the writes are done.
    EXPECT_EQ(filesIn(temp.path()).size(), 4); // no temporary files left behind
    const HistoryStore reopened(temp.path());
    EXPECT_EQ(QSet<OffloadRecord>(reopened.records().cbegin(), reopened.records().cend()),
              (QSet<OffloadRecord>{backup, other}));
}

// A close asked for while the record's opening write is queued closes what that write left; a
// close asked for before a newer write of the record leaves the newer one standing.
TEST(HistoryStore, ClosesComeAfterTheWritesBeforeThem)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    const OffloadRecord opened = unfinishedBackup(QStringLiteral("Photos — folder 2 of 8"));
    // The 20,000 rows keep this opening write queued while the close is asked for.
    store.addRecord(opened, manyRows(20'000));
    store.closeUnfinished(opened.id, QStringLiteral("Ended during this run."));
    store.waitForWrites();
    // The reason is the record's failure text; its counts stay as the run left them.
    OffloadRecord closed = opened;
    closed.failureText = QStringLiteral("Ended during this run.");
    // The close adds only the failure text to the record the write left; success and the counts
    // are unchanged.
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(opened.id))), closed);
    EXPECT_EQ(store.records(), QList<OffloadRecord>{closed});

    OffloadRecord resumed = opened;
    resumed.folderName = QStringLiteral("Photos — folder 3 of 8");
    store.closeUnfinished(opened.id, QStringLiteral("Ended again."));
    store.addRecord(resumed, twoEntries());
    store.waitForWrites();
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(opened.id))), resumed);
    EXPECT_EQ(store.records(), QList<OffloadRecord>{resumed});
}

// A record that says why it failed was finished by its own run: a close leaves it as it is.
TEST(HistoryStore, ACloseLeavesARecordThatSaysWhyItFailed)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    OffloadRecord finished = unfinishedBackup(QStringLiteral("Photos"));
    finished.failureText = QStringLiteral("The destination is full — backup stopped");
    // failedCount set together with failureText marks the record as finished by its own run.
    finished.failedCount = 3;
    store.addRecord(finished, twoEntries());
    store.closeUnfinished(finished.id, QStringLiteral("Ended during this run."));
    store.waitForWrites();
    EXPECT_EQ(OffloadRecord::fromJson(readAll(store.recordPath(finished.id))), finished);
    EXPECT_EQ(store.records(), QList<OffloadRecord>{finished});
}

// The call after the writes comes on the caller's thread once what was queued before it is on
// disk, and never for a caller that has gone.
TEST(HistoryStore, TheCallAfterTheWritesComesOnceTheyAreOnDisk)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    const OffloadRecord record = unfinishedBackup(QStringLiteral("Photos"));
    // The large manifest makes sure the writes are still queued when whenWritten is called.
    store.addRecord(record, manyRows(20'000));
    store.closeUnfinished(record.id, QStringLiteral("Ended during this run."));
    QObject caller;
    auto gone = std::make_unique<QObject>();
    std::optional<OffloadRecord> seen;
    bool goneCalled = false;
    store.whenWritten(
        &caller, [&] { seen = OffloadRecord::fromJson(readAll(store.recordPath(record.id))); });
    store.whenWritten(gone.get(), [&] { goneCalled = true; });
    // The second caller is destroyed before its call is due, so it must never run.
    gone.reset();
    // waitUntil turns the event loop, which delivers the call on this thread.
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->failureText, QStringLiteral("Ended during this run."));
    store.waitForWrites();
    // Delivers anything still posted for the destroyed caller before checking it never ran.
    QCoreApplication::processEvents();
    EXPECT_FALSE(goneCalled);
}

// A deletion asked for while the record's write is queued leaves no file behind, and its
// manifest reads as gone at once.
TEST(HistoryStore, DeletingAQueuedRecordLeavesNothing)
{
    QTemporaryDir temp;
    HistoryStore store(temp.path());
    const OffloadRecord record = cardRecord();
    // This write is queued when the delete comes, so the delete must also cover what the write
    // would leave.
    store.addRecord(record, manyRows(20'000));
    store.deleteRecord(record);
    EXPECT_TRUE(store.records().isEmpty());
    EXPECT_TRUE(store.readManifest(record).isEmpty());
    store.waitForWrites();
    // Once the queue drains, the folder holds no record, manifest or temporary file.
    EXPECT_TRUE(filesIn(temp.path()).isEmpty());
}

// The child half of the next test: adds a record and quits at once, as a user quitting just as
// a copy ends, then leaves without any destructor or exit handler running.
TEST(HistoryStore, ChildQuitsWithARecordQueued)
{
    const QString folder = qEnvironmentVariable("TARNWICK_QUIT_HISTORY_CHILD");
    // Runs only when started by the parent test with this variable set.
    if (folder.isEmpty())
        GTEST_SKIP() << "run by QuittingKeepsAQueuedRecord only";
    auto *store = new HistoryStore(folder); // as the application's: never destroyed
    OffloadRecord record = cardRecord();
    record.id = QUuid(qEnvironmentVariable("TARNWICK_QUIT_HISTORY_ID"));
    // 200,000 rows make sure the write is still queued when the event loop quits.
    store->addRecord(record, manyRows(200'000));
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // _Exit runs no destructors or exit handlers. The parent finds the record only if the queued
    // write finishes before the process ends.
    std::_Exit(0);
}

TEST(HistoryStore, QuittingKeepsAQueuedRecord)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("History"));
    OffloadRecord record = cardRecord();
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("TARNWICK_QUIT_HISTORY_CHILD"), folder);
    // The id goes to the child, so the parent's cardRecord equals the one the child wrote.
    variables.insert(QStringLiteral("TARNWICK_QUIT_HISTORY_ID"), record.id.toString());
    child.setProcessEnvironment(variables);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same test binary filtered to the child test, with the two variables set and its
    // output forwarded.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HistoryStore.ChildQuitsWithARecordQueued")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    const HistoryStore reopened(folder);
    EXPECT_EQ(reopened.records(), QList<OffloadRecord>{record});
    EXPECT_TRUE(reopened.readManifest(record) == manyRows(200'000)); // too long to print
    // Exactly the record and its manifest: no temporary file survived the quit.
    EXPECT_EQ(filesIn(folder).size(), 2);
}
