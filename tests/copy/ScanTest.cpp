/*
 * Checks SourceScanner, which walks a source folder and returns, in code-point order, the regular
 * files whose lower-cased extension is in an allowed set, along with text lines for folders and
 * names it could not take. Each fixture test builds a tree in a QTemporaryDir with raw POSIX
 * calls, so names, modes, symlinks and pipes are exactly as wanted. It then compares the result's
 * files, failedFiles and skippedFolders. Tests that need another user or a mounted file system run
 * the scan inside an AsNobody scope and require root. The helpers that turn a result into counts,
 * outcomes and allowed sets, and the progress pacer, are checked by table.
 */
#include "copy/AsNobody.h"
#include "copy/SourceScanner.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lower-case entries, since the scanner compares allowed entries with lower-cased extensions, as
// AllowedSetDecidesByLowerCasedExtension shows.
const QSet<QString> photos{QStringLiteral("cr3"), QStringLiteral("jpg")};

// Writes `size` bytes at `relative` below `root` (path bytes taken as they are, so a test can
// make names that are not valid UTF-8) and sets its modification time.
void writeFile(const QByteArray &root, const QByteArray &relative, qint64 size = 3,
               qint64 mtimeSeconds = 1714550400)
{
    // A byte path rather than a QString keeps invalid UTF-8 intact. lastIndexOf below always finds
    // a slash, because one is put after root.
    const QByteArray path = root + '/' + relative;
    const qsizetype slash = path.lastIndexOf('/');
    QDir().mkpath(QFile::decodeName(path.left(slash)));
    ::mkdir(path.left(slash).constData(), 0755); // for a folder name Qt cannot spell
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT returns from this helper only; the test goes on and its later expectations
    // fail instead.
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // futimens takes access time first, then modification time. Only the second gets 250,000,000
    // ns, so a scan reading mtime in milliseconds sees 1714550400 * 1000 + 250 = 1714550400250, as
    // the first test expects.
    const timespec times[2] = {{mtimeSeconds, 0}, {mtimeSeconds, 250000000}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Paths are kept in the scan's order, so comparisons check order as well as membership.
QStringList relativePathsOf(const QList<SourceFile> &files)
{
    QStringList paths;
    for (const SourceFile &file : files)
        paths.append(file.relativePath);
    return paths;
}

// A SourceFile with only its path set, enough for outcome tables that need a non-empty file list.
SourceFile withPath(const QString &relativePath)
{
    SourceFile file;
    file.relativePath = relativePath;
    return file;
}

class ScanTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // Byte form of the temporary folder, for the POSIX calls in writeFile and in the tests.
    QByteArray root() const { return QFile::encodeName(dir.path()); }
};

// Each excluded entry stands for one rule: a hidden file, anything below a hidden folder, an
// extension not allowed or absent, a symlink to a file or to a folder, and a pipe even though its
// name ends in .jpg.
TEST_F(ScanTest, TakesAllowedRegularFilesBelowTheSourceAndNothingElse)
{
    writeFile(root(), "DCIM/100CANON/IMG_0001.CR3", 1000);
    writeFile(root(), "DCIM/100CANON/IMG_0002.JPG", 20);
    writeFile(root(), "DCIM/100CANON/.IMG_0003.JPG"); // hidden file
    writeFile(root(), ".Trashes/501/IMG_0004.JPG");   // inside a hidden folder
    writeFile(root(), "MISC/notes.txt");              // extension not allowed
    writeFile(root(), "MISC/jpg");                    // no extension
    writeFile(root(), "top.jpg", 5);
    ASSERT_EQ(::symlink("DCIM/100CANON/IMG_0002.JPG", (root() + "/link.jpg").constData()), 0);
    ASSERT_EQ(::symlink("DCIM", (root() + "/LINKED").constData()), 0);
    ASSERT_EQ(::mkfifo((root() + "/pipe.jpg").constData(), 0644), 0);

    // The trailing-slash form must give the same relative paths and URLs, so the prefix cut from
    // each path does not depend on how the source was written.
    for (const QString &source : {dir.path(), dir.path() + QStringLiteral("/")}) {
        const SourceScanResult result = SourceScanner::enumerateSource(source, photos);
        EXPECT_EQ(
            relativePathsOf(result.files),
            (QStringList{"DCIM/100CANON/IMG_0001.CR3", "DCIM/100CANON/IMG_0002.JPG", "top.jpg"}));
        EXPECT_TRUE(result.failedFiles.isEmpty());
        ASSERT_EQ(result.files.size(), 3);
        const SourceFile &raw = result.files[0];
        EXPECT_EQ(raw.url, QUrl::fromLocalFile(dir.path() + "/DCIM/100CANON/IMG_0001.CR3"));
        EXPECT_EQ(raw.size, 1000);
        EXPECT_EQ(raw.modified, QDateTime::fromMSecsSinceEpoch(1714550400250LL));
        // Each file gets a non-null id that differs from its neighbour's.
        EXPECT_FALSE(raw.id.isNull());
        EXPECT_NE(raw.id, result.files[1].id);
    }
}

// The cases also fix the order by code points: upper case before lower case, and Ü after all
// ASCII. "odd." has an empty extension and README has none, so only the empty allowed set takes
// them.
TEST_F(ScanTest, AllowedSetDecidesByLowerCasedExtension)
{
    writeFile(root(), "IMG.JPG");
    writeFile(root(), "IMG.jpeg");
    writeFile(root(), "README");
    writeFile(root(), "odd.");
    writeFile(root(), "Ü.MTS");
    // A long extension is neither cut short nor refused.
    writeFile(root(), "long.ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH");

    struct Case {
        QSet<QString> allowed;
        QStringList expected;
    };
    const Case cases[] = {
        {{"jpg"}, {"IMG.JPG"}},
        {{"jpg", "jpeg"}, {"IMG.JPG", "IMG.jpeg"}},
        {{"mts"}, {"Ü.MTS"}},
        {{"abcdefghijklmnopqrstuvwxyzabcdefgh"}, {"long.ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH"}},
        {{}, // empty: every regular file
         {"IMG.JPG", "IMG.jpeg", "README", "long.ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH", "odd.",
          "Ü.MTS"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativePathsOf(SourceScanner::enumerateSource(dir.path(), c.allowed).files),
                  c.expected)
            << c.expected.join(',').toStdString();
}

TEST_F(ScanTest, AFolderThatCannotBeReadFailsWithItsReason)
{
    // Skipped unless run as root, since switching to another user needs it.
    TARNWICK_REQUIRE(::testsupport::isRoot(), "root, to read as another user");
    writeFile(root(), "DCIM/100CANON/IMG_0001.CR3");
    writeFile(root(), "DCIM/101CANON/IMG_0101.CR3");
    // Not at the root of a file system: an ordinary folder that happens to bear the name.
    writeFile(root(), "lost+found/IMG_0009.CR3");
    // 0755 on the root lets nobody enter the source, while 0700 shuts nobody out of just those two
    // folders.
    ASSERT_EQ(::chmod(root().constData(), 0755), 0);
    ASSERT_EQ(::chmod((root() + "/DCIM/101CANON").constData(), 0700), 0);
    ASSERT_EQ(::chmod((root() + "/lost+found").constData(), 0700), 0);

    // Each scan runs in its own scope, so the user is switched back before the next chmod, which
    // needs the owner of these folders.
    SourceScanResult result;
    {
        AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        result = SourceScanner::enumerateSource(dir.path(), photos);
    }
    EXPECT_EQ(relativePathsOf(result.files), QStringList{"DCIM/100CANON/IMG_0001.CR3"});
    // Failures come in path order, each built by unreadableFolderText with the errno. An ordinary
    // lost+found is a failure, not a skip.
    EXPECT_EQ(result.failedFiles,
              (QStringList{SourceScanner::unreadableFolderText("DCIM/101CANON/", EACCES),
                           SourceScanner::unreadableFolderText("lost+found/", EACCES)}));
    EXPECT_EQ(result.failedFiles[0], "DCIM/101CANON/ — folder not read: Permission denied");
    EXPECT_TRUE(result.skippedFolders.isEmpty());
    // A task whose scan found only an unreadable folder still goes on to fail it.
    const SourceScanResult onlyFailure{{}, result.failedFiles, {}};
    EXPECT_EQ(SourceScanner::outcome(onlyFailure, false, false).phase, TaskPhase::ready());

    // The source itself unreadable.
    ASSERT_EQ(::chmod(root().constData(), 0700), 0);
    {
        AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        result = SourceScanner::enumerateSource(dir.path(), photos);
    }
    // The source's own entry reads as "./", with the same wording as any other folder.
    EXPECT_EQ(result.failedFiles,
              QStringList{SourceScanner::unreadableFolderText("./", EACCES)});
}

// failureCountText sorts its lines into folder lines, as unreadableFolderText makes them, and file
// lines. It names each kind in the singular or plural; an empty list still reads as zero files.
TEST(ScanFailureCount, NamesWhatFailedInTheSingularOrThePlural)
{
    const QString folder = SourceScanner::unreadableFolderText(QStringLiteral("DCIM/PRIVATE/"), EACCES);
    const QString root = SourceScanner::unreadableFolderText(QStringLiteral("./"), EACCES);
    const QString file = QStringLiteral("DCIM/IMG_0001.JPG — Permission denied");
    const struct {
        QStringList failed;
        const char *text;
    } cases[] = {
        {{file}, "1 file could not be copied"},
        {{file, file}, "2 files could not be copied"},
        {{folder}, "1 folder could not be copied"},
        {{folder, root}, "2 folders could not be copied"},
        {{folder, file}, "1 folder and 1 file could not be copied"},
        {{file, folder, root, file, file}, "2 folders and 3 files could not be copied"},
        {{}, "0 files could not be copied"},
        // A file whose own name reads like a folder line is still a file.
        {{QStringLiteral("DCIM/x — folder not read: y.JPG — Permission denied")},
         "1 file could not be copied"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SourceScanner::failureCountText(c.failed), QString::fromUtf8(c.text))
            << c.failed.join(u'|').toStdString();
}

TEST_F(ScanTest, TheLostAndFoundOfAFileSystemIsSkippedAndSaid)
{
    // Mounting needs root in its own namespace, so the test is skipped otherwise.
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QTemporaryDir open;
    // nobody must be able to pass through this parent to reach the mount point.
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0755), 0);
    testsupport::MountHelper::Options options;
    options.mountPoint = open.filePath(QStringLiteral("Data"));
    options.fill = [](const QString &disk) {
        writeFile(QFile::encodeName(disk), "Shoots/IMG_0001.CR3");
    };
    // A fresh ext4 file system brings its own lost+found at its root. The assertion just below
    // confirms it exists, and the EACCES expected later shows nobody cannot read it.
    auto disk = testsupport::MountHelper::ext4(8, options);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    ASSERT_TRUE(QFileInfo(disk.mountPoint() + "/lost+found").isDir());

    SourceScanResult result;
    {
        AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        result = SourceScanner::enumerateSource(disk.mountPoint(), photos);
    }
    EXPECT_EQ(relativePathsOf(result.files), QStringList{"Shoots/IMG_0001.CR3"});
    EXPECT_TRUE(result.failedFiles.isEmpty()) << result.failedFiles.join('\n').toStdString();
    // A file system's own lost+found goes to skippedFolders with skippedFolderText, and
    // failedFiles stays empty.
    EXPECT_EQ(result.skippedFolders,
              QStringList{SourceScanner::skippedFolderText("lost+found/", EACCES)});

    // Below a folder of the source that is the file system's root, it is the same.
    {
        AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        // Scanning from the mount point's parent still recognises the folder, now under the Data/
        // prefix.
        result = SourceScanner::enumerateSource(open.path(), photos);
    }
    EXPECT_TRUE(result.failedFiles.isEmpty());
    EXPECT_EQ(result.skippedFolders,
              QStringList{SourceScanner::skippedFolderText("Data/lost+found/", EACCES)});
}

// A name that fails UTF-8 decoding, in the file or in a folder above it, becomes a failed line
// from undecodableNameText with one U+FFFD per bad byte. This happens only when the extension is
// allowed, so the .txt name is neither taken nor listed.
TEST_F(ScanTest, NamesThatAreNotUtf8AreListedAsFailedNeverTaken)
{
    writeFile(root(), "caf\xe9.jpg");        // Latin-1 byte
    writeFile(root(), "\xff\xfe/IMG_1.JPG"); // inside an undecodable folder
    writeFile(root(), "\xed\xa0\x80.jpg");   // an encoded surrogate
    writeFile(root(), "caf\xe9.txt");        // not allowed anyway
    writeFile(root(), "caf\xc3\xa9.jpg");    // valid UTF-8 is taken as it is

    const SourceScanResult result = SourceScanner::enumerateSource(dir.path(), photos);
    ASSERT_EQ(result.files.size(), 1);
    EXPECT_EQ(result.files[0].relativePath, QStringLiteral("café.jpg"));
    // The taken file's URL still points at the file on disk.
    EXPECT_TRUE(QFileInfo::exists(result.files[0].url.toLocalFile()));

    const QString replaced(QChar::ReplacementCharacter);
    QStringList expected{
        SourceScanner::undecodableNameText(QStringLiteral("caf") + replaced + ".jpg"),
        SourceScanner::undecodableNameText(replaced + replaced + "/IMG_1.JPG"),
        SourceScanner::undecodableNameText(replaced + replaced + replaced + ".jpg"),
    };
    // failedFiles arrives sorted, so the expectation is sorted the same way before comparing.
    expected.sort();
    EXPECT_EQ(result.failedFiles, expected);
    EXPECT_TRUE(result.failedFiles[0].contains(QStringLiteral("not valid UTF-8")));

    // QTemporaryDir cannot remove names Qt cannot spell.
    for (const char *name :
         {"caf\xe9.jpg", "\xff\xfe/IMG_1.JPG", "\xed\xa0\x80.jpg", "caf\xe9.txt"})
        ::unlink((root() + '/' + name).constData());
    ::rmdir((root() + "/\xff\xfe").constData());
}

// The callback gets the running count and total bytes after each accepted file: five 10-byte files
// give (1,10) up to (5,50).
TEST_F(ScanTest, ReportsEveryAcceptedFileAndStopsOnRequest)
{
    for (int i = 0; i < 5; ++i)
        writeFile(root(), QByteArray("D/") + QByteArray::number(i) + ".jpg", 10);

    QList<std::pair<int, qint64>> reports;
    SourceScanner::enumerateSource(dir.path(), photos, [&](int count, qint64 bytes) {
        reports.append({count, bytes});
    });
    EXPECT_EQ(reports,
              (QList<std::pair<int, qint64>>{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}));

    // Enough files for the sizes to be read on several threads: reports still come one by one.
    for (int i = 5; i < 700; ++i)
        writeFile(root(), QByteArray("E/") + QByteArray::number(i) + ".jpg", 10);
    reports.clear();
    const SourceScanResult many =
        SourceScanner::enumerateSource(dir.path(), photos, [&](int count, qint64 bytes) {
            reports.append({count, bytes});
        });
    ASSERT_EQ(many.files.size(), 700);
    ASSERT_EQ(reports.size(), 700);
    for (int i = 0; i < 700; ++i)
        EXPECT_EQ(reports[i], std::make_pair(i + 1, qint64(i + 1) * 10));
    // In code-point order D/0 to D/4 come first, then E/10.jpg. '.' sorts below '0' and '1' below
    // '5', so E/10.jpg precedes both E/100.jpg and E/5.jpg.
    EXPECT_EQ(many.files[5].relativePath, QStringLiteral("E/10.jpg"));

    std::stop_source stop;
    const SourceScanResult stopped = SourceScanner::enumerateSource(
        dir.path(), photos,
        [&](int count, qint64) {
            // Stop is asked at the second report; the test demands only fewer than all 700 files,
            // not an exact count.
            if (count == 2)
                stop.request_stop();
        },
        stop.get_token());
    EXPECT_LT(stopped.files.size(), 700);
}

// A source that does not exist yields no files and no failure line, unlike an unreadable one.
TEST_F(ScanTest, MissingSourceGivesNothing)
{
    const SourceScanResult result =
        SourceScanner::enumerateSource(dir.path() + QStringLiteral("/gone"), {});
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_TRUE(result.failedFiles.isEmpty());
}

TEST_F(ScanTest, ScansACardImageWithItsFolders)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // MISC/autprint.mrk is left out by its extension, and sorting puts IMG_0001.JPG before
    // IMG_0002.CR3 whatever order they were written in.
    auto card = testsupport::MountHelper::exfatCard(
        QStringLiteral("EOS_DIGITAL"), 32, {.mountPoint = {}, .fill = [](const QString &path) {
                                                const QByteArray root = QFile::encodeName(path);
                                                writeFile(root, "DCIM/100CANON/IMG_0002.CR3", 4096);
                                                writeFile(root, "DCIM/100CANON/IMG_0001.JPG", 100);
                                                writeFile(root, "DCIM/101CANON/IMG_0100.MP4", 7);
                                                writeFile(root, "MISC/autprint.mrk", 1);
                                            }});
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();

    const SourceScanResult result = SourceScanner::enumerateSource(
        card.mountPoint(), {QStringLiteral("cr3"), QStringLiteral("jpg"), QStringLiteral("mp4")});
    EXPECT_EQ(relativePathsOf(result.files),
              (QStringList{"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.CR3",
                           "DCIM/101CANON/IMG_0100.MP4"}));
    ASSERT_EQ(result.files.size(), 3);
    EXPECT_EQ(result.files[1].size, 4096);
    // modified is optional, and only whole seconds are compared here.
    EXPECT_EQ(result.files[1].modified->toSecsSinceEpoch(), 1714550400);
}

TEST_F(ScanTest, SortsByCodePointsOfTheNormalisedPath)
{
    const QString decomposedE = QStringLiteral("e\u0301.jpg"); // é as e + combining acute
    const QString emoji = QString::fromUcs4(U"\U0001F600.jpg");
    const QString ligature = QStringLiteral("\uFB01.jpg"); // above every surrogate in UTF-16
    const QStringList written{"B/1.jpg",      "A/2.jpg",       "a.jpg",    emoji,    "A/10.jpg",
                              "A.jpg",        decomposedE,     "f.jpg",    ligature, "B.JPG",
                              "DCIM/9/x.jpg", "DCIM/10/x.jpg", "A-B/c.jpg"};
    for (const QString &path : written)
        writeFile(root(), path.toUtf8());
    // '-' < '.' < '/' gives A-B/c.jpg, A.jpg, A/10.jpg, and A/10 precedes A/2 because no number is
    // read. The decomposed é sorts as a composed é after f.jpg yet is listed as written. The emoji
    // sorts last even though its UTF-16 surrogates lie below the ligature.
    EXPECT_EQ(relativePathsOf(SourceScanner::enumerateSource(dir.path(), photos).files),
              (QStringList{"A-B/c.jpg", "A.jpg", "A/10.jpg", "A/2.jpg", "B.JPG", "B/1.jpg",
                           "DCIM/10/x.jpg", "DCIM/9/x.jpg", "a.jpg", "f.jpg", decomposedE, ligature,
                           emoji}));
}

TEST(SourceScanner, AllowedExtensionsComeFromOverrideElseLowerCasedSetting)
{
    // With no override, the setting is lower-cased. An override is taken as it is, even an empty
    // one, which lets every regular file through.
    EXPECT_EQ(SourceScanner::allowedExtensions(std::nullopt, {"CR3", "Jpg"}),
              (QSet<QString>{"cr3", "jpg"}));
    EXPECT_EQ(SourceScanner::allowedExtensions(QSet<QString>{"tif"}, {"CR3"}),
              QSet<QString>{"tif"});
    EXPECT_EQ(SourceScanner::allowedExtensions(QSet<QString>{}, {"CR3"}), QSet<QString>{});
}

// An empty scan fails with wording that depends on the source kind, unless it is a background file
// transfer, which finishes as done with a status line. A scan with a file or only a failure line
// gives ready and a name suggestion.
TEST(SourceScanner, OutcomeOfAScan)
{
    const SourceScanResult found{{withPath("a.jpg")}, {}};
    const SourceScanResult undecodable{{}, {SourceScanner::undecodableNameText("x")}};
    const SourceScanResult nothing;
    struct Case {
        // A reference is enough, because the three results outlive the loop.
        const SourceScanResult &result;
        bool backgroundJob;
        bool fileTransfer;
        TaskPhase phase;
        std::optional<QString> status;
        bool finished;
        bool suggest;
    };
    const Case cases[] = {
        {found, false, false, TaskPhase::ready(), std::nullopt, false, true},
        {found, true, false, TaskPhase::ready(), std::nullopt, false, true},
        {undecodable, true, false, TaskPhase::ready(), std::nullopt, false, true},
        {nothing, false, false, TaskPhase::failed("No matching files on this card"), std::nullopt,
         false, false},
        {nothing, false, true, TaskPhase::failed("No matching files in this folder"), std::nullopt,
         false, false},
        {nothing, true, true, TaskPhase::done(), "Backup completed — nothing new to copy", true,
         false},
    };
    for (const Case &c : cases) {
        const ScanOutcome outcome =
            SourceScanner::outcome(c.result, c.backgroundJob, c.fileTransfer);
        EXPECT_EQ(outcome.phase, c.phase) << outcome.phase.label().toStdString();
        EXPECT_EQ(outcome.statusDetail, c.status);
        EXPECT_EQ(outcome.finished, c.finished);
        EXPECT_EQ(outcome.suggestName, c.suggest);
    }
}

// The first call is due at once; after that a call is due only when more than 400 ms have passed
// since the last due one. 1400 is exactly 400 after 1000, so it waits; 1401 is due; 1801 waits;
// 1802 is due.
TEST(ScanProgressPacer, ReportsTheFirstAtOnceThenAfterMoreThanFourTenths)
{
    ScanProgressPacer pacer;
    const std::pair<qint64, bool> steps[] = {{1000, true}, {1100, false}, {1400, false},
                                             {1401, true}, {1801, false}, {1802, true}};
    for (const auto &[now, due] : steps)
        EXPECT_EQ(pacer.due(now), due) << now;
}

} // namespace
