/*
 * Exercises the FileCopier routines on real files in a per-test temporary folder: copying one
 * source to several targets, copying groups, clearing leftover temporaries, naming temporaries,
 * hashing, and error descriptions. Helpers write seeded random content and read it back. An
 * independent XXH64 or SHA-256 digest lets each result's digest be checked without relying on the
 * copier. ProgressRecord builds the TaskLink through which the copier reports byte deltas and
 * receives cancellation. CopyHooks callbacks (afterWrite, afterFlush, beforeRename, sleep,
 * deferFolderSync) inject damage, cancels, kills in forked children, taken names or device changes
 * at chosen points of a copy.
 */
#include "copy/FileCopier.h"

#include "metadata/CaptureDates.h"
#include "platform/MountTable.h"
#include "platform/Text.h"
#include "support/ImageFixtures.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xxhash.h>

namespace FileCopier {
// Readable failures: the kind, the errno, the sizes and the text.
void PrintTo(const CopyError &error, std::ostream *out)
{
    *out << static_cast<int>(error.kind) << "/" << error.code << " "
         << error.description().toStdString();
}
} // namespace FileCopier

namespace {

using namespace std::chrono_literals;
using FileCopier::CopyError;
using FileCopier::CopyResult;

// Bytes in a mebibyte, 1048576; the size cases and the full-disk comment below treat 8 * MiB as
// one chunk of the copier.
constexpr qint64 MiB = 1024 * 1024;

// The same length and seed always give the same bytes, so every round's content can be rebuilt;
// each mt19937 draw is 32 bits and only its low 8 survive the cast.
QByteArray randomBytes(qint64 length, unsigned seed)
{
    std::mt19937 generator(seed);
    // Left uninitialised because the loop overwrites every byte.
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// Creates any missing parent folders first, so a target deep under a round's folder can be seeded;
// an ASSERT here returns from this helper only, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// Returns a marker rather than an empty array on failure, so a missing file never compares equal
// to empty content, as in the empty-source case.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sorted by name, hidden and system entries included, "." and ".." left out, so an exact list
// comparison catches any stray temporary or numbered copy.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// lstat, not stat: a link counts as existing even when what it points to is gone, so only a name
// with nothing under it reads as absent.
bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The stat result is not checked; a failed call leaves the zero-initialised struct, giving time
// zero.
timespec modificationTime(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

// A fixed date in the past, so a copy that kept its own write time cannot pass for one that
// took the source's.
void setModificationTime(const QString &path, time_t seconds)
{
    // The first entry, the access time, is UTIME_OMIT, so only the modification time changes; the
    // nanoseconds 123456789 let the checks see that sub-second precision survives the copy.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Reference digest computed straight from the content: size mode has none; xxhash is XXH64 with
// seed 0 formatted as 16 lowercase hex digits padded with zeros; checksum is SHA-256's 32 bytes
// through the same hex helper hexOf uses.
std::optional<QString> oracleDigest(const QByteArray &content, VerifyMode mode)
{
    switch (mode) {
    case VerifyMode::size:
        return std::nullopt;
    case VerifyMode::xxhash:
        return QStringLiteral("%1").arg(XXH64(content.constData(), content.size(), 0), 16, 16,
                                        QLatin1Char('0'));
    case VerifyMode::checksum: {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char *>(content.constData()),
               static_cast<size_t>(content.size()), digest);
        return text::hexByteString(
            QByteArray(reinterpret_cast<const char *>(digest), sizeof digest));
    }
    }
    // Reached only for a mode value outside the three enumerators.
    return std::nullopt;
}

// Turns the copier's raw digest bytes into hex so they compare with oracleDigest; an absent digest
// stays absent, which is what size mode and failed copies give.
std::optional<QString> hexOf(const std::optional<QByteArray> &digest)
{
    if (!digest)
        return std::nullopt;
    return text::hexByteString(*digest);
}

// The task's copiedBytes as the copier moves it, with what was taken back.
struct ProgressRecord {
    // Sum of every delta; the tests expect a copy that stays to count its size once and a failed
    // one to net zero.
    qint64 net = 0;
    // Total taken back: subtracting a negative delta adds its magnitude, so +8 MiB then -8 MiB
    // leaves net 0 and withdrawn 8 MiB.
    qint64 withdrawn = 0;

    // The callback captures this, so the record must outlive the returned link and every copy
    // reporting through it; the default stop_token never asks for a stop.
    FileCopier::TaskLink link(std::stop_token cancellation = {})
    {
        return {std::move(cancellation), [this](qint64 delta) {
                    net += delta;
                    if (delta < 0)
                        withdrawn -= delta;
                }};
    }
};

// Each test gets a fresh temporary folder, removed with the fixture; path() joins a relative name
// onto it.
class FileCopierTest : public ::testing::Test {
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
};

TEST_F(FileCopierTest, CopiesAndVerifiesEverySize)
{
    struct Case {
        const char *name;
        qint64 size;
        VerifyMode mode;
        // Seconds added to the source's modification time on every copy.
        double dateShift;
        int chunkReads; // chunks read, the empty read at the end included
    };
    // Sizes straddle the chunk boundary: 0 bytes gives only the empty read, exactly 8 MiB one full
    // chunk plus the empty read, and one byte more a second, one-byte chunk, so 3.
    const Case cases[] = {
        {"empty source", 0, VerifyMode::xxhash, 0, 1},
        {"exactly 8 MiB", 8 * MiB, VerifyMode::checksum, 0, 2},
        {"8 MiB and one byte", 8 * MiB + 1, VerifyMode::xxhash, 0, 3},
        {"by size only", 8 * MiB + 1, VerifyMode::size, 0, 3},
        {"shifted by an hour", 1000, VerifyMode::checksum, 3600, 2},
    };
    // The round number names each case's folder and seeds its content, so cases never share files.
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::number(++round));
        const QByteArray content = randomBytes(c.size, round);
        const QString source = folder + "/card/IMG_0001.CR3";
        writeFile(source, content);
        // A fixed source time, checked on each target with dateShift added.
        setModificationTime(source, 1'700'000'000);
        const QStringList targets = {folder + "/one/IMG_0001.CR3",
                                     folder + "/two/deeper/still/IMG_0001.CR3"};

        int pauseQueries = 0;
        ProgressRecord progress;
        // The pause callback only counts how often the copier asks; returning false never pauses.
        const CopyResult result = FileCopier::copyFile(
            source, targets, c.mode, c.dateShift,
            [&] {
                ++pauseQueries;
                return false;
            },
            progress.link());

        EXPECT_EQ(result.copied, targets);
        EXPECT_TRUE(result.failed.isEmpty());
        EXPECT_EQ(hexOf(result.digest), oracleDigest(content, c.mode));
        // One pause query per chunk read, empty final read included.
        EXPECT_EQ(pauseQueries, c.chunkReads);
        // Each chunk is counted once per target: two targets give twice the size, e.g. 2 * (8 MiB
        // + 1).
        EXPECT_EQ(progress.net, 2 * c.size);
        for (const QString &target : targets) {
            EXPECT_TRUE(readFile(target) == content) << target.toStdString();
            const timespec copied = modificationTime(target);
            // E.g. 1'700'000'000 + 3600 for the shifted case; the nanoseconds must survive
            // unchanged.
            EXPECT_EQ(copied.tv_sec, 1'700'000'000 + static_cast<time_t>(c.dateShift));
            EXPECT_EQ(copied.tv_nsec, 123456789);
        }
    }
}

// Copies are verified as written and re-timed afterwards: the digest stays the source's.
TEST_F(FileCopierTest, HandsEachRenamedCopysFolderToACallerThatFlushesLater)
{
    const QByteArray content = randomBytes(5000, 7);
    writeFile(path("card/A.CR3"), content);
    QStringList handed;
    FileCopier::CopyHooks hooks;
    // With deferFolderSync set, each target's parent folder is handed to the caller; the test
    // syncs them itself with syncFolder afterwards.
    hooks.deferFolderSync = [&](const QString &folder) { handed.append(folder); };
    const QStringList targets = {path("one/A.CR3"), path("two/sub/A.CR3")};
    const CopyResult result =
        FileCopier::copyFile(path("card/A.CR3"), targets, VerifyMode::xxhash, 0, {}, {}, hooks);
    EXPECT_EQ(result.copied, targets);
    // One folder per target, in target order, each the folder the copy was renamed into.
    EXPECT_EQ(handed, (QStringList{path("one"), path("two/sub")}));
    for (const QString &folder : handed)
        FileCopier::syncFolder(folder);
    for (const QString &target : targets)
        EXPECT_TRUE(readFile(target) == content) << target.toStdString();
}

TEST_F(FileCopierTest, ReTimesVerifiedImagesButNeverRaws)
{
    // Both fixtures carry the same capture date; only the JPEG copies are expected to move by the
    // shift.
    const QByteArray photo = imagefixtures::jpeg({QByteArray("2024:06:01 10:00:00"), {}, {}});
    const QByteArray raw = imagefixtures::cr3({QByteArray("2024:06:01 10:00:00"), {}, {}});
    writeFile(path("card/IMG_0001.JPG"), photo);
    writeFile(path("card/IMG_0001.CR3"), raw);
    // The source's own date is the baseline for the shifted copies.
    const auto taken = FileCopier::captureDate(path("card/IMG_0001.JPG"));
    ASSERT_TRUE(taken);

    const QStringList photos = {path("one/IMG_0001.JPG"), path("two/IMG_0001.JPG")};
    const CopyResult photoResult =
        FileCopier::copyFile(path("card/IMG_0001.JPG"), photos, VerifyMode::checksum, 3600, {}, {});
    EXPECT_EQ(photoResult.copied, photos);
    // The digest still matches the source's bytes, although the copies' dates are moved by an
    // hour.
    EXPECT_EQ(hexOf(photoResult.digest), oracleDigest(photo, VerifyMode::checksum));
    for (const QString &copy : photos)
        EXPECT_EQ(FileCopier::captureDate(copy), taken->addSecs(3600)) << copy.toStdString();

    // The raw copy stays byte for byte the source despite the 3600-second shift.
    const CopyResult rawResult = FileCopier::copyFile(
        path("card/IMG_0001.CR3"), {path("one/IMG_0001.CR3")}, VerifyMode::xxhash, 3600, {}, {});
    EXPECT_EQ(rawResult.copied, QStringList{path("one/IMG_0001.CR3")});
    EXPECT_TRUE(readFile(path("one/IMG_0001.CR3")) == raw);
}

// A backup replaces a file (never a folder, never what a link points to) once the new copy is
// verified; every other copy leaves what it finds and takes the next free name instead.
TEST_F(FileCopierTest, ReplacesOnlyWhereAskedAndThenOnlyFilesNeverFoldersOrWhatALinkPointsTo)
{
    const QByteArray content = randomBytes(5000, 1);
    // Both modes run in separate destination folders; the card source is rewritten with the same
    // bytes each round.
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing" : "never replacing");
        const QString dest = path(replace ? "replace" : "keep");
        writeFile(path("card/A.CR3"), content);
        // The old file differs in size (9000 against 5000) and bytes, so a replaced file cannot
        // pass for an untouched one.
        const QByteArray old = randomBytes(9000, 2);
        const QString existing = dest + "/existing.CR3";
        writeFile(existing, old);
        const QString folder = dest + "/folder.CR3";
        // A folder under a target's name, with a file inside that must survive either mode.
        writeFile(folder + "/keep.txt", "keep me");
        const QString outside = path("elsewhere/precious.txt");
        writeFile(outside, "precious");
        const QString link = dest + "/link.CR3";
        // A link under a target's name pointing outside the destination, whose target must never
        // be written.
        ASSERT_TRUE(QFile::link(outside, link));

        ProgressRecord progress;
        FileCopier::TaskLink task = progress.link();
        // replaceExisting is set on a link built by ProgressRecord, so progress still reaches the
        // record.
        task.replaceExisting = replace;
        const CopyResult result = FileCopier::copyFile(path("card/A.CR3"), {existing, folder, link},
                                                       VerifyMode::xxhash, 0, {}, task);

        EXPECT_EQ(readFile(outside), "precious");
        EXPECT_EQ(readFile(folder + "/keep.txt"), "keep me");
        if (replace) {
            // Replacing: the regular file and the link's name are replaced, the folder fails with
            // EISDIR, and nothing is renamed elsewhere, so placedAs is empty.
            EXPECT_EQ(result.copied, QStringList({existing, link}));
            EXPECT_EQ(result.failed.value(folder), CopyError::system(EISDIR, folder));
            EXPECT_TRUE(result.placedAs.isEmpty());
            EXPECT_TRUE(readFile(existing) == content);
            EXPECT_TRUE(readFile(link) == content);
            // The link itself is replaced by a regular file holding the copy.
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            // Two copies kept: 2 * 5000 bytes.
            EXPECT_EQ(progress.net, 2 * content.size());
        } else {
            // Not replacing: each occupied name gets "-2" before its extension, and placedAs maps
            // each requested name to the one used.
            EXPECT_EQ(result.copied, QStringList({existing, folder, link}));
            const QMap<QString, QString> placed = {{existing, dest + "/existing-2.CR3"},
                                                   {folder, dest + "/folder-2.CR3"},
                                                   {link, dest + "/link-2.CR3"}};
            EXPECT_EQ(result.placedAs, placed);
            for (const QString &copy : placed)
                EXPECT_TRUE(readFile(copy) == content) << copy.toStdString();
            EXPECT_TRUE(readFile(existing) == old);
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            // Three copies kept: 3 * 5000 bytes.
            EXPECT_EQ(progress.net, 3 * content.size());
        }
    }
}

// A backup's replacement of a changed file keeps the previous copy until the new one is verified
// and renamed over it: a copy that dies with the process, is cancelled, fails its check or fills
// the disk leaves the previous copy byte for byte.
TEST_F(FileCopierTest, AReplacementThatDoesNotFinishLeavesThePreviousCopyAsItWas)
{
    enum class Fault { killed, cancelled, damaged, diskFull };
    struct Case {
        const char *name;
        Fault fault;
    };
    const Case cases[] = {{"killed mid-copy", Fault::killed},
                          {"cancelled mid-copy", Fault::cancelled},
                          {"damaged before its check", Fault::damaged},
                          {"on a disk that fills", Fault::diskFull}};
    // The changed file is two chunks and 4096 bytes, so its replacement spans several writes
    // before it can be verified.
    const QByteArray previous = randomBytes(MiB, 1);
    const QByteArray changed = randomBytes(2 * FileCopier::chunkSize + 4096, 2);
    writeFile(path("source/Sub/Big.MOV"), changed);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testsupport::MountHelper> small;
        QString folder = path(QString::number(++round));
        // The disk-full case writes on a 3 MiB tmpfs that already holds the previous 1 MiB copy,
        // and is skipped where mounting is not allowed.
        if (c.fault == Fault::diskFull) {
            if (!testsupport::MountHelper::mayMount())
                continue;
            small = testsupport::MountHelper::tmpfs(3 * MiB);
            ASSERT_TRUE(small->isMounted()) << small->errorString().toStdString();
            folder = small->mountPoint();
        }
        const QString target = folder + "/Backup/Sub/Big.MOV";
        writeFile(target, previous);

        std::stop_source stop;
        FileCopier::TaskLink task;
        task.cancellation = stop.get_token();
        task.replaceExisting = true;
        FileCopier::CopyHooks hooks;
        // Killed ends the process at its first write; cancelled asks for a stop after the first
        // write.
        hooks.afterWrite = [&](const QString &, qint64) {
            if (c.fault == Fault::killed)
                ::kill(::getpid(), SIGKILL);
            if (c.fault == Fault::cancelled)
                stop.request_stop();
        };
        // Damaged overwrites the start of the flushed temporary, so its read-back differs from the
        // source.
        hooks.afterFlush = [&](const QString &written) {
            QFile file(written);
            if (c.fault == Fault::damaged && file.open(QIODevice::ReadWrite))
                file.write("damaged");
        };
        // The killed case runs in a forked child because SIGKILL would end the test process; the
        // parent only checks the child died by a signal.
        if (c.fault == Fault::killed) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                FileCopier::copyFile(path("source/Sub/Big.MOV"), {target}, VerifyMode::xxhash, 0,
                                     {}, task, hooks);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        } else {
            const CopyResult result = FileCopier::copyFile(path("source/Sub/Big.MOV"), {target},
                                                           VerifyMode::xxhash, 0, {}, task, hooks);
            EXPECT_TRUE(result.copied.isEmpty());
        }
        // In every case the target still holds the previous bytes.
        EXPECT_TRUE(readFile(target) == previous);
    }
}

// Another writer takes the planned name between the caller's look and the rename, and the next
// numbered name too, while the caller holds a third for another file of its own: the copy takes
// the next name that is free, and what the others put there stays.
TEST_F(FileCopierTest, ANameTakenWhileTheCopyIsMadeSendsItToTheNextFreeName)
{
    const QByteArray content = randomBytes(70000, 3);
    writeFile(path("card/A.CR3"), content);
    const QString target = path("dest/A.CR3");
    FileCopier::CopyHooks hooks;
    // Runs after verification, just before the rename: takes both A.CR3 and A-2.CR3 under the
    // copier.
    hooks.beforeRename = [&](const QString &) {
        writeFile(target, "theirs");
        writeFile(path("dest/A-2.CR3"), "theirs too");
    };
    FileCopier::TaskLink task;
    QStringList asked;
    // The caller's veto on numbered names; refusing A-3 stands for a name the caller holds for
    // another file.
    task.mayTakeName = [&](const QString &name) {
        asked.append(QFileInfo(name).fileName());
        return !name.endsWith("A-3.CR3");
    };
    const CopyResult result =
        FileCopier::copyFile(path("card/A.CR3"), {target}, VerifyMode::xxhash, 0, {}, task, hooks);

    EXPECT_EQ(result.copied, QStringList{target});
    EXPECT_EQ(result.placedAs.value(target), path("dest/A-4.CR3"));
    // Each candidate is put to mayTakeName in turn: A-2 (taken on disk) and A-3 (refused) are
    // passed over, and A-4 is used.
    EXPECT_EQ(asked, (QStringList{"A-2.CR3", "A-3.CR3", "A-4.CR3"}));
    EXPECT_TRUE(readFile(path("dest/A-4.CR3")) == content);
    EXPECT_EQ(readFile(target), "theirs");
    EXPECT_EQ(readFile(path("dest/A-2.CR3")), "theirs too");
    // Exactly the three files: no temporary remains.
    EXPECT_EQ(namesIn(path("dest")), (QStringList{"A-2.CR3", "A-4.CR3", "A.CR3"}));
}

// Every run the process may hold at once, each at its width with every copy thread holding a
// whole group, a source and a read-back, fits the limit of open files with room to spare; a
// roomy limit keeps the full group.
TEST(FileCopierGroups, GroupsShrinkToFitTheOpenFileLimit)
{
    for (const qint64 limit : {qint64(1024), qint64(4096), qint64(1) << 20})
        for (const int width : {1, 4, 16}) {
            const int copies = FileCopier::groupCopiesFor(limit, width);
            SCOPED_TRACE(limit);
            SCOPED_TRACE(width);
            EXPECT_GE(copies, 1);
            EXPECT_LE(copies, FileCopier::groupCopies);
            // The budget: 6 * width * (copies + 2) + 256 within the limit. For limit 1024 and
            // width 16, 96 * (copies + 2) + 256 <= 1024 gives copies <= 6.
            EXPECT_LE(6 * width * (copies + 2) + 256, limit);
        }
    EXPECT_EQ(FileCopier::groupCopiesFor(qint64(1) << 20, 16), FileCopier::groupCopies);
    // For 300 and width 16 even one copy needs 96 * 3 + 256 = 544, yet the result is floored at 1.
    EXPECT_EQ(FileCopier::groupCopiesFor(300, 16), 1) << "a file at a time, to all its targets";
}

TEST_F(FileCopierTest, CancellingWhilePausedDeletesEveryTarget)
{
    writeFile(path("card/A.CR3"), randomBytes(3 * MiB, 1));
    const QStringList targets = {path("one/A.CR3"), path("two/A.CR3")};
    std::stop_source stop;
    std::vector<std::chrono::milliseconds> sleeps;
    FileCopier::CopyHooks hooks;
    // Replaces the real wait and records each duration; the stop is asked for during the second
    // sleep.
    hooks.sleep = [&](std::chrono::milliseconds duration) {
        sleeps.push_back(duration);
        if (sleeps.size() == 2)
            stop.request_stop();
    };

    ProgressRecord progress;
    const CopyResult result = FileCopier::copyFile(
        path("card/A.CR3"), targets, VerifyMode::xxhash, 0, [] { return true; },
        progress.link(stop.get_token()), hooks);

    // Exactly two sleeps: once the stop is asked for, no further wait happens.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{200ms, 200ms}));
    EXPECT_TRUE(result.copied.isEmpty());
    EXPECT_FALSE(result.digest);
    for (const QString &target : targets) {
        EXPECT_EQ(result.failed.value(target), CopyError::cancelled());
        // Targets made before the pause are removed on cancel.
        EXPECT_FALSE(exists(target));
    }
    // Whatever was counted is withdrawn again.
    EXPECT_EQ(progress.net, 0);
}

TEST_F(FileCopierTest, CancelledBeforeTheStartCreatesThenDeletesEveryTarget)
{
    writeFile(path("card/A.CR3"), randomBytes(1000, 1));
    const QStringList targets = {path("one/A.CR3"), path("two/A.CR3")};
    std::stop_source stop;
    // The stop is asked for before copyFile starts.
    stop.request_stop();
    int pauseQueries = 0;

    const CopyResult result =
        FileCopier::copyFile(path("card/A.CR3"), targets, VerifyMode::checksum, 0,
                             [&] {
                                 ++pauseQueries;
                                 return false;
                             },
                             {stop.get_token(), {}});

    // No chunk is read, so pausing is never asked about.
    EXPECT_EQ(pauseQueries, 0);
    EXPECT_TRUE(result.copied.isEmpty());
    EXPECT_FALSE(result.digest);
    for (const QString &target : targets) {
        EXPECT_EQ(result.failed.value(target), CopyError::cancelled());
        EXPECT_FALSE(exists(target));
        // The parent folders stay although the files are gone.
        EXPECT_TRUE(QFileInfo(QFileInfo(target).path()).isDir());
    }
}

TEST_F(FileCopierTest, SourceFailuresAbortEveryOpenTarget)
{
    // A plain file where a folder must go, so blocker/A.CR3 can only fail with ENOTDIR.
    writeFile(path("blocker"), "a file where a folder would have to be");
    QDir().mkpath(path("card/DCIM"));
    struct Case {
        const char *name;
        QString source;
        QStringList targets;
        QMap<QString, CopyError> failed;
    };
    const QString missing = path("card/missing.CR3");
    const QString folder = path("card/DCIM");
    const QString unreachable = path("blocker/A.CR3");
    // Where the source fails, each created target reports the source's error naming the source,
    // while a target never created keeps its own error.
    const Case cases[] = {
        {"no targets", missing, {}, {}},
        // The source is not opened when no target is: its absence is never reported.
        {"no target can be created",
         missing,
         {unreachable},
         {{unreachable, CopyError::couldNotCreate(ENOTDIR, unreachable)}}},
        {"source missing",
         missing,
         {path("one/A.CR3"), unreachable},
         {{path("one/A.CR3"), CopyError::system(ENOENT, missing)},
          {unreachable, CopyError::couldNotCreate(ENOTDIR, unreachable)}}},
        {"source unreadable",
         folder,
         {path("two/A.CR3")},
         {{path("two/A.CR3"), CopyError::system(EISDIR, folder)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgressRecord progress;
        const CopyResult result =
            FileCopier::copyFile(c.source, c.targets, VerifyMode::xxhash, 0, {}, progress.link());
        EXPECT_TRUE(result.copied.isEmpty());
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_FALSE(result.digest);
        for (const QString &target : c.targets)
            EXPECT_FALSE(exists(target)) << target.toStdString();
        // Nothing counted survives any of these cases.
        EXPECT_EQ(progress.net, 0);
    }
}

// What verification catches when a copy changes on its medium after it was flushed.
TEST_F(FileCopierTest, CatchesACopyDamagedAfterTheFlush)
{
    // An odd size; the flipped byte lies 3 bytes before the end.
    const qint64 size = 10 * MiB + 7;
    struct Case {
        const char *name;
        VerifyMode mode;
        std::function<void(const QString &source, const QString &target)> damage;
        std::function<CopyError(const QString &target)> expected; // for the damaged copy
        bool sparesTheOther;
    };
    const auto flipByte = [&](const QString &, const QString &target) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // peek reads without moving the position, so the write replaces that same byte; XOR with
        // 0x20 always changes it.
        file.seek(size - 3);
        const char byte = file.peek(1).at(0);
        file.write(QByteArray(1, static_cast<char>(byte ^ 0x20)));
    };
    // One byte more, so size verification sees size + 1.
    const auto appendByte = [](const QString &, const QString &target) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
    };
    // With the source gone its size can no longer be read, which the expected mismatch shows as
    // -1.
    const auto removeSource = [](const QString &source, const QString &) { QFile::remove(source); };
    const Case cases[] = {
        {"a flipped byte, by XXH64", VerifyMode::xxhash, flipByte,
         [](const QString &) { return CopyError::checksumMismatch(); }, true},
        {"a flipped byte, by SHA-256", VerifyMode::checksum, flipByte,
         [](const QString &) { return CopyError::checksumMismatch(); }, true},
        {"a grown copy", VerifyMode::size, appendByte,
         [&](const QString &) { return CopyError::sizeMismatch(size, size + 1); }, true},
        {"a source whose size is gone", VerifyMode::size, removeSource,
         [&](const QString &) { return CopyError::sizeMismatch(-1, size); }, false},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::number(++round));
        const QByteArray content = randomBytes(size, round);
        const QString source = folder + "/card/A.CR3";
        writeFile(source, content);
        const QString intact = folder + "/one/A.CR3";
        const QString damaged = folder + "/two/A.CR3";

        FileCopier::CopyHooks hooks;
        // isTemporaryFor picks out the temporary written for the damaged target only.
        hooks.afterFlush = [&](const QString &target) {
            if (FileCopier::isTemporaryFor(target, damaged))
                c.damage(source, target);
        };
        ProgressRecord progress;
        const CopyResult result =
            FileCopier::copyFile(source, {intact, damaged}, c.mode, 0, {}, progress.link(), hooks);

        EXPECT_EQ(result.failed.value(damaged), c.expected(damaged));
        EXPECT_FALSE(exists(damaged));
        EXPECT_EQ(result.copied, c.sparesTheOther ? QStringList{intact} : QStringList{});
        EXPECT_EQ(exists(intact), c.sparesTheOther);
        // Only the spared copy's bytes stay counted.
        EXPECT_EQ(progress.net, c.sparesTheOther ? size : 0);
        // The source's digest is still reported, even when every copy fails.
        EXPECT_EQ(hexOf(result.digest), oracleDigest(content, c.mode));
    }
}

TEST_F(FileCopierTest, AFullDiskFailsOnlyItsOwnCopy)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // Room for the first 8 MiB chunk but not the second, so the failing copy has progress to
    // withdraw.
    auto disk = testsupport::MountHelper::tmpfs(12 * MiB);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();

    // 20 MiB against a 12 MiB tmpfs: the first 8 MiB chunk fits there, the second does not.
    const QByteArray content = randomBytes(20 * MiB, 7);
    writeFile(path("card/A.MOV"), content);
    const QString full = disk.mountPoint() + "/Shoot/A.MOV";
    const QStringList targets = {path("one/A.MOV"), full, path("two/A.MOV")};

    ProgressRecord progress;
    const CopyResult result = FileCopier::copyFile(path("card/A.MOV"), targets, VerifyMode::xxhash,
                                                   0, {}, progress.link());

    EXPECT_EQ(result.copied, QStringList({targets[0], targets[2]}));
    ASSERT_TRUE(result.failed.contains(full));
    // ENOSPC is reported against the target on the full disk.
    EXPECT_EQ(result.failed[full], CopyError::system(ENOSPC, full));
    EXPECT_EQ(result.failed[full].description(), "No space left on device");
    EXPECT_FALSE(exists(full));
    // Exactly the first chunk, 8 MiB, is taken back when that copy fails.
    EXPECT_EQ(progress.withdrawn, 8 * MiB);
    // 2 * 20 MiB for the two copies that finish.
    EXPECT_EQ(progress.net, 2 * content.size());
    EXPECT_EQ(hexOf(result.digest), oracleDigest(content, VerifyMode::xxhash));
    EXPECT_TRUE(readFile(targets[0]) == content);
    EXPECT_TRUE(readFile(targets[2]) == content);
}

// What is in a folder, hidden names included.
// Three small files to two folders each, as the copy stage hands a group to the copier.
struct Group {
    // contents[i] is the byte content of files[i].source.
    std::vector<QByteArray> contents;
    std::vector<FileCopier::GroupFile> files;
};

// The path builder is passed in so a caller can root the group in its own subfolder.
Group smallGroup(const std::function<QString(const QString &)> &path,
                 const FileCopier::TaskLink &link)
{
    Group group;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i);
        // 40001 to 40003 bytes, each seeded by i, so the three files differ.
        group.contents.push_back(randomBytes(40'000 + i, unsigned(i)));
        writeFile(path("card/" + name), group.contents.back());
        // Every file shares the one link, so all report to one ProgressRecord and one stop token.
        group.files.push_back(
            {path("card/" + name), {path("one/" + name), path("two/" + name)}, link});
    }
    return group;
}

TEST_F(FileCopierTest, AGroupIsWrittenWholeBeforeItsFlushAndACopyFailingThereFailsAlone)
{
    ProgressRecord progress;
    const Group group = smallGroup([this](const QString &p) { return path(p); }, progress.link());
    const QString damaged = path("two/IMG_2.JPG");
    QStringList events;
    FileCopier::CopyHooks hooks;
    hooks.afterWrite = [&](const QString &target, qint64) { events << "write " + target; };
    hooks.afterFlush = [&](const QString &written) {
        events << "flush " + written;
        // Damages only IMG_2's copy in "two", after its flush.
        if (FileCopier::isTemporaryFor(written, damaged)) {
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.write("damaged");
        }
    };
    hooks.beforeRename = [&](const QString &target) { events << "rename " + target; };

    const std::vector<CopyResult> results =
        FileCopier::copyFiles(group.files, VerifyMode::xxhash, 0, {}, hooks);

    ASSERT_EQ(results.size(), 3u);
    qint64 expectedBytes = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const FileCopier::GroupFile &file = group.files[i];
        SCOPED_TRACE(file.source.toStdString());
        EXPECT_EQ(hexOf(results[i].digest), oracleDigest(group.contents[i], VerifyMode::xxhash));
        for (const QString &target : file.targets) {
            if (target == damaged) {
                EXPECT_FALSE(results[i].copied.contains(target));
                EXPECT_EQ(results[i].failed.value(target), CopyError::checksumMismatch());
                EXPECT_FALSE(exists(target));
                continue;
            }
            EXPECT_TRUE(results[i].copied.contains(target));
            EXPECT_TRUE(readFile(target) == group.contents[i]) << target.toStdString();
            // Sums every copy that stays: five of the six.
            expectedBytes += group.contents[i].size();
        }
    }
    EXPECT_EQ(progress.net, expectedBytes);
    for (const QString &folder : {path("one"), path("two")})
        for (const QString &name : namesIn(folder))
            EXPECT_FALSE(name.startsWith(FileCopier::temporaryPrefix)) << name.toStdString();

    // Every copy is written before the first flush, and flushed before the first read-back.
    const auto firstOf = [&](const QString &kind) {
        // Forward index of the first event of a kind.
        return std::find_if(events.cbegin(), events.cend(),
                            [&](const QString &event) { return event.startsWith(kind); }) -
               events.cbegin();
    };
    const auto lastOf = [&](const QString &kind) {
        // The reverse iterator's base minus one is the forward index of the last matching event.
        return std::find_if(events.crbegin(), events.crend(),
                            [&](const QString &event) { return event.startsWith(kind); })
                   .base() -
               events.cbegin() - 1;
    };
    EXPECT_EQ(events.filter("write ").size(), 6);
    EXPECT_EQ(events.filter("flush ").size(), 6);
    // Five renames: the damaged copy fails its check and is never renamed.
    EXPECT_EQ(events.filter("rename ").size(), 5);
    EXPECT_LT(lastOf("write "), firstOf("flush "));
    // Every flush comes before the first rename.
    EXPECT_LT(lastOf("flush "), firstOf("rename "));
}

TEST_F(FileCopierTest, ACancelInAGroupDropsEveryCopyNotYetFlushed)
{
    struct Case {
        const char *name;
        QString cancelAfter; // the target whose write asks for the cancel
        QString old;         // a target already there whose copy starts after the cancel
    };
    const Case cases[] = {
        {"in the middle of the group", "one/IMG_2.JPG", "one/IMG_3.JPG"},
        {"after the group's last write", "two/IMG_3.JPG", {}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own subfolder.
        const QString folder = QString::number(++round) + "/";
        const auto at = [&](const QString &p) { return path(folder + p); };
        std::stop_source stop;
        ProgressRecord progress;
        // The cancellation token reaches all three files through the shared link.
        const Group group = smallGroup(at, progress.link(stop.get_token()));
        // A copy the cancel comes before never starts, so it never replaces what is there.
        if (!c.old.isEmpty())
            writeFile(at(c.old), "the backup's older copy");
        FileCopier::CopyHooks hooks;
        int flushes = 0;
        // The stop is asked for right after the write to the named target.
        hooks.afterWrite = [&](const QString &target, qint64) {
            if (target == at(c.cancelAfter))
                stop.request_stop();
        };
        hooks.afterFlush = [&](const QString &) { ++flushes; };

        const std::vector<CopyResult> results =
            FileCopier::copyFiles(group.files, VerifyMode::xxhash, 0, {}, hooks);

        ASSERT_EQ(results.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(results[i].copied.isEmpty());
            for (const QString &target : group.files[i].targets)
                EXPECT_EQ(results[i].failed.value(target), CopyError::cancelled())
                    << target.toStdString();
        }
        // No flush happens in either case, so every copy is dropped.
        EXPECT_EQ(flushes, 0);
        EXPECT_EQ(progress.net, 0);
        // What a folder should still hold: only the older copy, under its own name. E.g.
        // "one/IMG_3.JPG" in "one" gives {"IMG_3.JPG"}.
        const auto left = [&](const QString &in) {
            return c.old.startsWith(in + "/") ? QStringList{c.old.section('/', 1)} : QStringList();
        };
        EXPECT_EQ(namesIn(at("one")), left("one"));
        EXPECT_EQ(namesIn(at("two")), left("two"));
        if (!c.old.isEmpty()) {
            // The older copy keeps its bytes.
            EXPECT_EQ(readFile(at(c.old)), QByteArray("the backup's older copy"));
        }
    }
}

TEST_F(FileCopierTest, AKilledCopyLeavesNoPartialFileUnderARealNameAndResumesWhole)
{
    enum class At { write, flush, rename };
    struct Case {
        const char *name;
        At at;
        int target;            // which of the two copies the point belongs to
        qint64 written = 0;    // for At::write: bytes that copy has received
        bool byParent = false; // the parent kills at once when told: anywhere in the next chunk
    };
    // Two full chunks and 4096 bytes: written == chunkSize marks the first chunk, == size the last
    // write.
    const qint64 size = 2 * FileCopier::chunkSize + 4096;
    const Case cases[] = {
        {"the first chunk in one copy of two", At::write, 0, FileCopier::chunkSize},
        {"the first chunk in both copies", At::write, 1, FileCopier::chunkSize},
        {"mid-chunk, somewhere in the second chunk", At::write, 1, FileCopier::chunkSize, true},
        {"the last bytes written, before the flush ends", At::write, 1, size},
        {"flushed, before the read-back", At::flush, 0},
        {"verified, before its rename", At::rename, 0},
        {"between the two renames", At::rename, 1},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::number(++round));
        const QByteArray content = randomBytes(size, round);
        const QString source = folder + "/card/A001.MOV";
        writeFile(source, content);
        const QStringList targets = {folder + "/one/A001.MOV", folder + "/two/clips/A001.MOV"};
        const QString point = targets[c.target];

        // The child writes one byte to the pipe when it wants the parent to kill it, in the
        // byParent case.
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child copies and dies at the point: no destructor, no flush of its own.
            ::close(told[0]);
            // Either the child kills itself at once, or it tells the parent and returns, so the
            // copy runs on until the kill lands.
            const auto die = [&] {
                if (c.byParent) {
                    (void)::write(told[1], "k", 1);
                    return;
                }
                ::kill(::getpid(), SIGKILL);
            };
            FileCopier::CopyHooks hooks;
            hooks.afterWrite = [&](const QString &target, qint64 written) {
                if (c.at == At::write && target == point && written == c.written)
                    die();
            };
            hooks.afterFlush = [&](const QString &written) {
                if (c.at == At::flush && FileCopier::isTemporaryFor(written, point))
                    die();
            };
            hooks.beforeRename = [&](const QString &target) {
                if (c.at == At::rename && target == point)
                    die();
            };
            // No replace flag and no progress callback.
            FileCopier::copyFile(source, targets, VerifyMode::xxhash, 0, {}, {}, hooks);
            // Told the parent and finished first: wait for its kill all the same.
            while (c.byParent)
                ::pause();
            ::_exit(0);
        }
        ::close(told[1]);
        if (c.byParent) {
            char byte = 0;
            // The kill is sent only after the byte arrives.
            if (::read(told[0], &byte, 1) == 1)
                ::kill(child, SIGKILL);
        }
        ::close(told[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Must be SIGKILL, not an exit or another signal.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        // Under its real name a copy is whole or absent.
        for (const QString &target : targets) {
            if (exists(target)) {
                EXPECT_TRUE(readFile(target) == content) << target.toStdString();
            }
        }

        // The next run into these folders clears what was left, then copies anew.
        for (const QString &target : targets)
            FileCopier::removeLeftovers(QFileInfo(target).path());
        // A copy renamed into place before the kill is replaced, as a backup would.
        FileCopier::TaskLink replacing;
        // Set because a copy may already sit under its real name from before the kill.
        replacing.replaceExisting = true;
        const CopyResult resumed =
            FileCopier::copyFile(source, targets, VerifyMode::xxhash, 0, {}, replacing);
        EXPECT_EQ(resumed.copied, targets);
        for (const QString &target : targets) {
            EXPECT_TRUE(readFile(target) == content) << target.toStdString();
            // The folder holds only the target: no temporary and no numbered copy.
            EXPECT_EQ(namesIn(QFileInfo(target).path()), QStringList{QFileInfo(target).fileName()});
        }
    }
}

// A killed copy's temporary of the same file, or a link under such a name, is never written
// through: each copy writes a temporary of its own, and the killed one waits for the next run's
// clearing.
TEST_F(FileCopierTest, ATemporaryLeftByAKilledCopyOfTheSameFileIsNeitherReusedNorWrittenThrough)
{
    const QByteArray content = randomBytes(70000, 4);
    writeFile(path("card/A.CR3"), content);
    const QString outside = path("elsewhere/precious.txt");
    writeFile(outside, "precious");
    const QString half = path("one/A.CR3"), linked = path("two/A.CR3");
    // The name a killed copy with token 1 could have left.
    const QString halfLeft = FileCopier::temporaryPath(half, 1);
    writeFile(halfLeft, randomBytes(30000, 5));
    QDir().mkpath(path("two"));
    const QString linkLeft = FileCopier::temporaryPath(linked, 1);
    // A link under such a name, pointing outside.
    ASSERT_TRUE(QFile::link(outside, linkLeft));

    const CopyResult result =
        FileCopier::copyFile(path("card/A.CR3"), {half, linked}, VerifyMode::xxhash, 0, {}, {});

    // Both copies succeed despite what was left under temporary names.
    EXPECT_EQ(result.copied, QStringList({half, linked}));
    for (const QString &target : {half, linked})
        EXPECT_TRUE(readFile(target) == content) << target.toStdString();
    EXPECT_EQ(readFile(outside), "precious");
    // The half-written temporary is the one leftover removed.
    EXPECT_EQ(FileCopier::removeLeftovers(path("one")), 1);
    EXPECT_EQ(namesIn(path("one")), QStringList{"A.CR3"});
    EXPECT_EQ(FileCopier::removeLeftovers(path("two")), 0) << "a link is not ours to remove";
}

// Where the file system can make a nameless file the copy is made so and named at once; where
// it cannot (an exFAT card), it is created under its name. Either way it is written under its
// temporary name, held as in use while it is.
TEST_F(FileCopierTest, EveryFileSystemGetsTheCopyUnderItsTemporaryNameWhileItIsWritten)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // An exFAT card mounted alongside a local folder; both roots run the same checks.
    auto card = testsupport::MountHelper::exfatCard(QStringLiteral("BACKUP"), 16);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    const QByteArray content = randomBytes(70000, 6);
    writeFile(path("card/A.CR3"), content);
    for (const QString &root : {path("local"), card.mountPoint()}) {
        SCOPED_TRACE(root.toStdString());
        const QString target = root + "/Shoot/A.CR3";
        QStringList seen;
        int clearedWhileWritten = -1;
        FileCopier::CopyHooks hooks;
        // At each write, the folder is listed and cleared of leftovers while the copy is still
        // being written.
        hooks.afterWrite = [&](const QString &, qint64) {
            seen = namesIn(root + "/Shoot");
            clearedWhileWritten = FileCopier::removeLeftovers(root + "/Shoot");
        };

        const CopyResult result = FileCopier::copyFile(path("card/A.CR3"), {target},
                                                       VerifyMode::xxhash, 0, {}, {}, hooks);

        EXPECT_EQ(result.copied, QStringList{target});
        // Exactly one entry: the temporary, before any real name exists.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(FileCopier::isTemporaryFor(root + "/Shoot/" + seen[0], target))
            << seen[0].toStdString();
        // A temporary held open by its writer is not removed.
        EXPECT_EQ(clearedWhileWritten, 0) << "a copy being written is no leftover";
        EXPECT_TRUE(readFile(target) == content);
        EXPECT_EQ(namesIn(root + "/Shoot"), QStringList{"A.CR3"});
    }
}

TEST_F(FileCopierTest, RemovingLeftoversTakesOnlyOurTemporaryFilesThatNoCopyHolds)
{
    const QString folder = path("dest");
    writeFile(folder + "/" + FileCopier::temporaryPrefix + "A.CR3", "half");
    writeFile(folder + "/A.CR3", "whole");
    writeFile(folder + "/.hidden", "theirs");
    // A folder under the prefix is not removed.
    writeFile(folder + "/" + FileCopier::temporaryPrefix + "folder/keep", "theirs");
    // Only the given folder is scanned, not the folders below it.
    writeFile(folder + "/below/" + FileCopier::temporaryPrefix + "B.CR3", "not planned here");
    // One that another run is writing now holds its lock.
    const QString live = folder + "/" + FileCopier::temporaryPrefix + "C.CR3";
    writeFile(live, "being written");
    // LOCK_EX on a separate descriptor marks the file as held, which isTemporaryInUse detects.
    const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(FileCopier::isTemporaryInUse(live));

    // Only the unheld "half" file goes.
    EXPECT_EQ(FileCopier::removeLeftovers(folder), 1);
    EXPECT_EQ(namesIn(folder),
              (QStringList{".hidden", QString(FileCopier::temporaryPrefix) + "C.CR3",
                           QString(FileCopier::temporaryPrefix) + "folder", "A.CR3", "below"}));
    EXPECT_TRUE(exists(folder + "/below/" + FileCopier::temporaryPrefix + "B.CR3"));
    // A missing folder gives 0.
    EXPECT_EQ(FileCopier::removeLeftovers(path("missing")), 0);

    ::close(held); // the writer is gone
    EXPECT_FALSE(FileCopier::isTemporaryInUse(live));
    // With the descriptor closed the lock is released, and the once-live temporary is removed.
    EXPECT_EQ(FileCopier::removeLeftovers(folder), 1);
}

TEST_F(FileCopierTest, ATemporaryNameKeepsTheExtensionAndFitsTheFileSystem)
{
    // The token as 16 zero-padded hex digits, a dash, then the original name.
    EXPECT_EQ(FileCopier::temporaryPath("/d/IMG_1.CR3", 0xabc),
              QString("/d/") + FileCopier::temporaryPrefix + "0000000000000abc-IMG_1.CR3");
    EXPECT_TRUE(
        FileCopier::isTemporaryFor(FileCopier::temporaryPath("/d/IMG_1.CR3", 7), "/d/IMG_1.CR3"));
    EXPECT_FALSE(
        FileCopier::isTemporaryFor(FileCopier::temporaryPath("/d/IMG_1.CR3", 7), "/d/IMG_2.CR3"));
    const QString longName = QString(250, QLatin1Char('x')) + ".CR3";
    // The largest token gives the longest hex; the 254-byte name plus prefix and token must still
    // fit.
    const QString temporary = FileCopier::temporaryPath("/d/" + longName, ~quint64{0});
    EXPECT_TRUE(FileCopier::isTemporaryFor(temporary, "/d/" + longName));
    EXPECT_TRUE(temporary.endsWith(".CR3"));
    // 255 bytes is the usual limit for one name on Linux file systems.
    EXPECT_LE(QFile::encodeName(QFileInfo(temporary).fileName()).size(), 255);
    // Long enough to be copied for real under its temporary name.
    writeFile(path("card/" + longName), "bytes");
    // The copy is really made under that shortened temporary name.
    const CopyResult result = FileCopier::copyFile(
        path("card/" + longName), {path("dest/" + longName)}, VerifyMode::xxhash, 0, {}, {});
    EXPECT_EQ(result.copied.size(), 1);
}

TEST_F(FileCopierTest, ASourceThatChangesWhileReadIsNeverVerified)
{
    struct Case {
        const char *name;
        std::function<void(const QString &source)> change;
    };
    const auto overwrite = [](const QString &source) {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)); // in place: same file, same size
        file.write(QByteArray(4096, 'x'));
    };
    const auto append = [](const QString &source) {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    };
    // Cuts the source to 100 bytes.
    const auto shrink = [](const QString &source) { QFile::resize(source, 100); };
    const Case cases[] = {
        {"overwritten in place", overwrite},
        {"grown", append},
        {"cut short", shrink},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::number(++round));
        const QString source = folder + "/card/A001.MOV";
        // A little over one chunk, so a change after the first write lands before the rest is
        // read.
        writeFile(source, randomBytes(FileCopier::chunkSize + 5000, round));
        // A date in the past: an overwrite within the file system's clock tick still shows.
        setModificationTime(source, 1'700'000'000);
        const QStringList targets = {folder + "/one/A001.MOV", folder + "/two/A001.MOV"};
        FileCopier::CopyHooks hooks;
        bool changed = false;
        // The copy is held after its first chunk while the camera (or a user) writes.
        hooks.afterWrite = [&](const QString &target, qint64) {
            // std::exchange makes the change happen once, at the first write to the second target.
            if (target == targets[1] && !std::exchange(changed, true))
                c.change(source);
        };
        ProgressRecord progress;
        const CopyResult result = FileCopier::copyFile(source, targets, VerifyMode::xxhash, 0, {},
                                                       progress.link(), hooks);
        EXPECT_TRUE(changed);
        EXPECT_TRUE(result.copied.isEmpty());
        EXPECT_FALSE(result.digest);
        for (const QString &target : targets) {
            // Every target fails as sourceChanged, and its folder is left empty.
            EXPECT_EQ(result.failed.value(target), CopyError::sourceChanged());
            EXPECT_TRUE(namesIn(QFileInfo(target).path()).isEmpty());
        }
        EXPECT_EQ(progress.net, 0);
    }
    EXPECT_EQ(CopyError::sourceChanged().description(),
              "The file changed while it was being copied");
}

TEST_F(FileCopierTest, MakesFoldersOnlyBelowTheRootItWasGiven)
{
    writeFile(path("card/A.CR3"), "bytes");
    const QString root = path("share/Shoot");
    QDir().mkpath(root);
    const QString gone = path("unmounted/Shoot");
    QDir().mkpath(path("unmounted"));
    FileCopier::TaskLink link;
    // Folders may be made only below these roots; gone's parent exists but gone does not.
    link.roots = {root, gone};
    const CopyResult result =
        FileCopier::copyFile(path("card/A.CR3"), {root + "/DCIM/100/A.CR3", gone + "/DCIM/A.CR3"},
                             VerifyMode::xxhash, 0, {}, link);

    // DCIM/100 is made below the existing root.
    EXPECT_EQ(result.copied, QStringList{root + "/DCIM/100/A.CR3"});
    EXPECT_EQ(result.failed.value(gone + "/DCIM/A.CR3"),
              CopyError::couldNotCreate(ENOENT, gone + "/DCIM/A.CR3"));
    // The missing root is not made, so its target fails with ENOENT.
    EXPECT_TRUE(namesIn(path("unmounted")).isEmpty()) << "the root itself is never made";
}

// A root that another file system shows under the same path now (a drive gone, the disk
// beneath left): nothing is made there and no copy is renamed into place, before the copy or
// after it was written.
TEST_F(FileCopierTest, WritesNothingUnderARootThatIsNoLongerOnItsDevice)
{
    writeFile(path("card/A.CR3"), "bytes");
    const QString root = path("drive/Shoot");
    QDir().mkpath(root);
    // The root's device, compared with the link's rootDevices.
    const std::optional<quint64> device = deviceOfPath(root);
    ASSERT_TRUE(device);
    const QString target = root + "/DCIM/A.CR3";
    struct Case {
        const char *name;
        std::optional<quint64> deviceBefore; // what the link names when the copy starts
        bool goesBeforeRename;               // the device moves just before the rename
    };
    // The first case gives a device differing by one from the start; the second matches at the
    // start and changes just before the rename.
    const QList<Case> cases = {
        {"another device from the start", *device + 1, false},
        {"the drive goes before the rename", device, true},
    };
    for (const Case &c : cases) {
        FileCopier::TaskLink link;
        link.roots = {root};
        link.rootDevices = {c.deviceBefore};
        FileCopier::CopyHooks hooks;
        if (c.goesBeforeRename)
            hooks.beforeRename = [&](const QString &) { link.rootDevices = {*device + 1}; };
        const CopyResult result = FileCopier::copyFile(path("card/A.CR3"), {target},
                                                       VerifyMode::xxhash, 0, {}, link, hooks);
        EXPECT_TRUE(result.copied.isEmpty()) << c.name;
        // ENODEV, named by the target.
        EXPECT_EQ(result.failed.value(target), CopyError::system(ENODEV, target)) << c.name;
        // Nothing is left in DCIM.
        EXPECT_TRUE(namesIn(root + "/DCIM").isEmpty()) << c.name;
    }
    FileCopier::TaskLink same;
    same.roots = {root};
    same.rootDevices = {device};
    // With the matching device the copy goes through.
    EXPECT_EQ(
        FileCopier::copyFile(path("card/A.CR3"), {target}, VerifyMode::xxhash, 0, {}, same).copied,
        QStringList{target});
}

TEST_F(FileCopierTest, ErrorDescriptions)
{
    EXPECT_EQ(CopyError::sizeMismatch(100, 99).description(),
              "Size mismatch (expected 100, got 99)");
    // Negative sizes are printed as given.
    EXPECT_EQ(CopyError::sizeMismatch(-1, -2).description(), "Size mismatch (expected -1, got -2)");
    EXPECT_EQ(CopyError::checksumMismatch().description(), "Checksum mismatch");
    // The path in curly quotes, then the system's text for the errno.
    EXPECT_EQ(CopyError::couldNotCreate(ENOTDIR, "/media/x/A.CR3").description(),
              "Couldn't create the file “/media/x/A.CR3”: Not a directory");
}

TEST_F(FileCopierTest, HashFileReadsTheWholeFileInChunks)
{
    // One byte past 8 MiB, so a last one-byte chunk is hashed as well.
    const QByteArray content = randomBytes(8 * MiB + 1, 3);
    writeFile(path("A.CR3"), content);
    for (VerifyMode mode : {VerifyMode::xxhash, VerifyMode::checksum}) {
        const auto hashed = FileCopier::hashFile(path("A.CR3"), mode);
        EXPECT_FALSE(hashed.error);
        EXPECT_EQ(hexOf(hashed.digest), oracleDigest(content, mode));
    }

    const auto bySize = FileCopier::hashFile(path("missing"), VerifyMode::size);
    EXPECT_FALSE(bySize.digest); // mode size does not even open the file
    EXPECT_FALSE(bySize.error);

    const auto missing = FileCopier::hashFile(path("missing"), VerifyMode::xxhash);
    EXPECT_FALSE(missing.digest);
    // Hashing a missing file reports ENOENT with its path.
    EXPECT_EQ(missing.error, CopyError::system(ENOENT, path("missing")));
}

} // namespace
