// The Rename tool's engine: the name expansion, the folder listing and runs on real folders.
#include "copy/RenameRun.h"

#include "metadata/CaptureDates.h"
#include "support/ImageFixtures.h"
#include "support/MountHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace RenameRun;

const QDateTime kFileDate(QDate(2026, 7, 13), QTime(14, 5, 9));
const QDateTime kNow(QDate(2026, 12, 24), QTime(8, 30, 0));

// Wraps expandRenameName with a fixed "/shoot/" folder and the two fixed dates, so each case
// supplies only the pattern, a bare file name, the zero-based index and, when it wants one, an
// offset.
QString expand(const QString &pattern, const QString &file, int index, RenameOffset offset = {})
{
    return expandRenameName(pattern, offset, QStringLiteral("/shoot/") + file, index, kFileDate,
                            kNow);
}

// Creates the parent folders first so nested paths such as "sub/IMG_1.jpg" can be written.
// ASSERT_TRUE inside a void helper returns only from this helper, so the calling test carries on.
void placeFile(const QString &path, const QByteArray &bytes = "data")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Gives "<missing>" rather than empty bytes, so a file that is absent can never pass for an empty
// one in a comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Turns listFolderFiles output into paths relative to the folder, keeping its order. This keeps
// expectations independent of where the temporary folder lives.
QStringList namesIn(const QString &folder)
{
    QStringList names;
    for (const QString &path : listFolderFiles(folder))
        names.append(QDir(folder).relativeFilePath(path));
    return names;
}

// Lists the folder's files when the request is built, in listing order, so only files that exist
// now take part. Leaving copyFolder empty means renaming in place. Each expected number below is
// the file's position in this list plus one.
RenameRequest request(const QString &folder, const QString &pattern,
                      std::optional<QString> copyFolder = std::nullopt, RenameOffset offset = {})
{
    RenameRequest made;
    made.sourceFolder = folder;
    made.copyFolder = std::move(copyFolder);
    made.files = listFolderFiles(folder);
    made.pattern = pattern;
    made.offset = offset;
    made.started = QDateTime::currentDateTime();
    return made;
}

TEST(RenameExpansion, TokensAndNumbers)
{
    struct Case {
        const char *pattern;
        const char *file;
        int index;
        const char *expected;
    };
    // Index is zero-based and the number tokens show index plus one. The count of # gives a
    // minimum width and never cuts a wider number: index 99 in {##} gives "100". {seq} pads like
    // {####}. The old extension is kept and appended after the expanded stem, and a name without
    // one gets none. Surrounding whitespace is trimmed, and a blank pattern keeps the name. Slash
    // and colon become hyphens.
    const Case cases[] = {
        {"{orig}", "IMG_0001.JPG", 0, "IMG_0001.JPG"},
        {"Holiday {###}", "IMG_0001.JPG", 0, "Holiday 001.JPG"},
        {"{#}", "a.cr3", 8, "9.cr3"},
        {"{##}", "a.cr3", 99, "100.cr3"},
        {"{####}", "a.cr3", 6, "0007.cr3"},
        {"{#####}-{######}", "a.cr3", 0, "00001-000001.cr3"},
        {"{seq}", "a.cr3", 6, "0007.cr3"},
        {"{orig}.jpg", "photo.jpg", 0, "photo.jpg.jpg"},
        {"{orig}_x", "README", 0, "README_x"},
        {"   ", "a.jpg", 0, "a.jpg"},
        {"  {orig}  ", "a.jpg", 0, "a.jpg"},
        {"a/b:c", "x.nef", 0, "a-b-c.nef"},
        {"{orig}", "{#}.jpg", 4, "5.jpg"}, // an old name's tokens are expanded too
        {"{date:}", "a.jpg", 0, "{date-}.jpg"},
        {"\t{date}_{orig} ", "a.jpg", 0, "2026-07-13_a.jpg"},
    };
    // Streams pattern and file into the failure message so the failing row can be found.
    for (const Case &c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.pattern), QString::fromUtf8(c.file), c.index),
                  QString::fromUtf8(c.expected))
            << c.pattern << " on " << c.file;
}

// Date formats use Qt's format letters. Quoted text stays literal and a doubled quote gives a
// quote mark. A slash or colon in the result becomes a hyphen, so "{date:yyyy}/{date:MM}" yields
// "2026-07". Day 194 is 13 July counted from 1 January in a non-leap year.
TEST(RenameExpansion, DatePatterns)
{
    struct Case {
        const char *pattern;
        const char *expected;
    };
    const Case cases[] = {
        {"{date:yyyyMMdd}", "20260713.jpg"},
        {"{date:dd.MM.yy}", "13.07.26.jpg"},
        {"{date:HH:mm}", "14-05.jpg"}, // the colon becomes a hyphen
        {"{date:yyyy-MM-dd HH.mm.ss}", "2026-07-13 14.05.09.jpg"},
        {"{date:EEE d MMM}", "Mon 13 Jul.jpg"},
        {"{date:EEEE, MMMM d}", "Monday, July 13.jpg"},
        {"{date:h.mm a}", "2.05 PM.jpg"},
        {"{date:D}", "194.jpg"},
        {"{date:'Day' d}", "Day 13.jpg"},
        {"{date:''yy''}", "'26'.jpg"},
        {"{date:yyyy}/{date:MM}", "2026-07.jpg"},
        {"{today}", "2026-12-24.jpg"},
        {"{today:yyMMdd}_{date:yyMMdd}", "261224_260713.jpg"},
    };
    // Every case uses "a.jpg" at index 0, so only the date part varies and ".jpg" is always
    // appended.
    for (const Case &c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.pattern), QStringLiteral("a.jpg"), 0),
                  QString::fromUtf8(c.expected))
            << c.pattern;
}

TEST(RenameExpansion, OffsetMovesTheFileDateNotToday)
{
    // Days, hours and minutes may differ in sign. Here 1d −3h 15m gives 86400 − 10800 + 900 =
    // 76500 seconds.
    const RenameOffset offset{1, -3, 15};
    EXPECT_EQ(offset.seconds(), 24 * 3600 - 3 * 3600 + 15 * 60);
    EXPECT_EQ(offset.shortText(), QStringLiteral("1d -3h 15m"));
    // Zero parts are left out of the short text, so only "-30m" remains.
    EXPECT_EQ((RenameOffset{0, 0, -30}).shortText(), QStringLiteral("-30m"));
    // Adding 76500 s to 2026-07-13 14:05 gives 2026-07-14 11:20, while {today} stays at the
    // unshifted 08:30.
    EXPECT_EQ(expand(QStringLiteral("{date:yyyyMMdd HHmm} {today:HHmm}"), QStringLiteral("a.jpg"),
                     0, offset),
              QStringLiteral("20260714 1120 0830.jpg"));
}

// These expectations treat leading and trailing spaces, tabs and a no-break space around "{orig}"
// as no rename, and a blank pattern too. A trailing newline still counts as renaming.
TEST(RenameExpansion, WhichPatternsRename)
{
    EXPECT_FALSE(renamingIsActive(QStringLiteral("{orig}")));
    EXPECT_FALSE(renamingIsActive(QStringLiteral(" \t{orig}\u00A0")));
    EXPECT_FALSE(renamingIsActive(QStringLiteral("   ")));
    EXPECT_TRUE(renamingIsActive(QStringLiteral("{orig}_x")));
    EXPECT_TRUE(renamingIsActive(QStringLiteral("{orig}\n")));
}

TEST(RenameExpansion, Summaries)
{
    // Per these cases, the count shows as "copied" when the first flag is set. It shows as
    // "renamed" when only the third is set, even at zero, and otherwise it is dropped. "re-timed"
    // appears only with a nonzero last argument and "failed" only with a nonzero failure count.
    // Parts are joined with a middle dot.
    EXPECT_EQ(renameResultSummary(true, 12, false, 12, 0, 60),
              QStringLiteral("12 copied · 12 re-timed"));
    EXPECT_EQ(renameResultSummary(false, 40, true, 0, 1, 0),
              QStringLiteral("40 renamed · 1 failed"));
    EXPECT_EQ(renameResultSummary(false, 0, false, 8, 0, -60), QStringLiteral("8 re-timed"));
    EXPECT_EQ(renameResultSummary(false, 0, true, 0, 0, 0), QStringLiteral("0 renamed"));
}

// Expects every folder level, in natural name order (IMG_2 before IMG_10). Hidden files, the
// contents of hidden folders, links to files and empty folders are left out.
TEST(RenameListing, AllLevelsInNameOrderWithoutHiddenFilesOrLinks)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char *name : {"IMG_10.jpg", "IMG_2.jpg", "sub/IMG_1.jpg", ".hidden.jpg",
                             ".cache/inside.jpg", "outside/far.jpg"})
        placeFile(root + u'/' + QString::fromUtf8(name));
    QDir(root).mkdir(QStringLiteral("empty"));
    QFile::link(root + QStringLiteral("/IMG_2.jpg"), root + QStringLiteral("/link.jpg"));
    // A link to a folder is not walked (it could lead back up the tree).
    QFile::link(root + QStringLiteral("/outside"), root + QStringLiteral("/sub/loop"));
    // "outside/far.jpg" appears once under its real path, because sub/loop is a link to a folder
    // and is not followed.
    EXPECT_EQ(namesIn(root),
              (QStringList{QStringLiteral("IMG_2.jpg"), QStringLiteral("IMG_10.jpg"),
                           QStringLiteral("outside/far.jpg"), QStringLiteral("sub/IMG_1.jpg")}));
    // A folder that does not exist lists as empty instead of failing.
    EXPECT_TRUE(listFolderFiles(root + QStringLiteral("/missing")).isEmpty());
}

TEST(RenameRun, CollisionsInPlaceGetNumberedNames)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    placeFile(root + QStringLiteral("/a.jpg"), "A");
    placeFile(root + QStringLiteral("/b.jpg"), "B");
    placeFile(root + QStringLiteral("/c.jpg"), "C");
    // The listing order is a, b, c, Shot, so suffixes are handed out in that order starting at -2.
    placeFile(root + QStringLiteral("/Shot.jpg"), "taken");
    // Every file wants the name "Shot.jpg": one file is already called that.
    const RenameOutcome outcome = runRename(request(root, QStringLiteral("Shot")));
    // Collisions are resolved by numbering, so none of them counts as a failure.
    EXPECT_EQ(outcome.failureCount, 0);
    EXPECT_EQ(readFile(root + QStringLiteral("/Shot.jpg")), "taken");
    EXPECT_EQ(readFile(root + QStringLiteral("/Shot-2.jpg")), "A");
    EXPECT_EQ(readFile(root + QStringLiteral("/Shot-3.jpg")), "B");
    EXPECT_EQ(readFile(root + QStringLiteral("/Shot-4.jpg")), "C");
    // A file whose new name equals its current name stays in place. It is left out of movedCount
    // but still gets a manifest row and still counts toward totalBytes.
    EXPECT_EQ(outcome.movedCount, 3); // the file already named Shot.jpg did not move
    EXPECT_EQ(outcome.summary, QStringLiteral("3 renamed"));
    ASSERT_EQ(outcome.manifestRows.size(), 4);
    // A renamed file's row reads "old → new", while an unmoved file's row holds just its name.
    EXPECT_EQ(outcome.manifestRows[0].path, QStringLiteral("a.jpg → Shot-2.jpg"));
    EXPECT_EQ(outcome.manifestRows[3].path, QStringLiteral("Shot.jpg"));
    // The byte total is "A", "B", "C" plus the five bytes of "taken".
    EXPECT_EQ(outcome.totalBytes, 1 + 1 + 1 + 5);
}

// Copies from every subfolder land flat in one copy folder, so names from different subfolders
// meet there.
TEST(RenameRun, CopiesFromSubfoldersCollideCaseInsensitively)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/Shoot");
    const QString copies = dir.path() + QStringLiteral("/Out/Deep");
    placeFile(source + QStringLiteral("/one/IMG.jpg"), "1");
    placeFile(source + QStringLiteral("/two/img.JPG"), "2");
    placeFile(source + QStringLiteral("/three/other.jpg"), "3");
    placeFile(copies + QStringLiteral("/other.jpg"), "already");
    // The pattern "{orig}" with a copy folder copies under the old names, so only collisions
    // change a name.
    const RenameOutcome outcome = runRename(request(source, QStringLiteral("{orig}"), copies));
    EXPECT_EQ(outcome.failureCount, 0);
    EXPECT_EQ(outcome.movedCount, 3);
    EXPECT_EQ(readFile(copies + QStringLiteral("/IMG.jpg")), "1");
    // IMG.jpg and img.JPG clash when case is ignored. The later one becomes img-2.JPG and keeps
    // its own case and extension.
    EXPECT_EQ(readFile(copies + QStringLiteral("/img-2.JPG")), "2");
    EXPECT_EQ(readFile(copies + QStringLiteral("/other.jpg")), "already"); // never replaced
    EXPECT_EQ(readFile(copies + QStringLiteral("/other-2.jpg")), "3");
    EXPECT_EQ(readFile(source + QStringLiteral("/two/img.JPG")), "2"); // originals untouched
    EXPECT_EQ(outcome.summary, QStringLiteral("3 copied"));
    // No temporary copy is left behind.
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST(RenameRun, RetimeOnlyKeepsNamesAndShiftsDates)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/a.cr3");
    placeFile(file);
    // The time is set in UTC and compared after toUTC, so the local time zone cannot change the
    // result.
    const QDateTime before(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
    QFile handle(file);
    ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handle.setFileTime(before, QFileDevice::FileModificationTime));
    handle.close();
    // "{orig}" means no rename, so the +2 h offset alone makes this a re-time-only run of 7200 s.
    const RenameRequest made =
        request(dir.path(), QStringLiteral("{orig}"), std::nullopt, {0, 2, 0});
    const RenameOutcome outcome = runRename(made);
    EXPECT_EQ(outcome.summary, QStringLiteral("1 re-timed"));
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC(), before.addSecs(7200));
    // The record's folder name starts with "Re-timed " for this kind of run, and failedFiles stays
    // empty when nothing failed.
    const OffloadRecord record = renameRecord(made, outcome);
    EXPECT_TRUE(record.folderName.startsWith(QStringLiteral("Re-timed ")));
    EXPECT_EQ(record.kind, QStringLiteral("rename"));
    EXPECT_EQ(record.fileCount, 1);
    EXPECT_TRUE(record.success);
    EXPECT_FALSE(record.failedFiles.has_value());
}

// Copies with an offset: the copy's capture time and file date move, the original keeps both.
TEST(RenameRun, CopiesAreRetimedOriginalsAreNot)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/Shoot/IMG_1.jpg");
    // The fixture's first field is an embedded capture date in the colon-separated camera form,
    // which captureDate reads back below.
    placeFile(source,
              imagefixtures::jpeg({QByteArray("2026:07:13 14:05:09"), std::nullopt, std::nullopt}));
    const QDateTime dated(QDate(2026, 7, 13), QTime(14, 5, 9), QTimeZone::utc());
    {
        QFile handle(source);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(dated, QFileDevice::FileModificationTime));
    }
    const QString out = dir.path() + QStringLiteral("/Out");
    const RenameOutcome outcome =
        runRename(request(dir.path() + QStringLiteral("/Shoot"),
                          QStringLiteral("{date:yyyyMMdd-HHmm}"), out, {0, -1, 0}));
    EXPECT_EQ(outcome.summary, QStringLiteral("1 copied · 1 re-timed"));
    const QString copy = out + QStringLiteral("/20260713-1405.jpg");
    ASSERT_TRUE(QFileInfo::exists(copy)) << QDir(out).entryList().join(u' ').toStdString();
    // The capture date read from the copy is one hour earlier. left(19) drops any zone suffix from
    // the ISO text.
    EXPECT_EQ(FileCopier::captureDate(copy)->toString(Qt::ISODate).left(19),
              QStringLiteral("2026-07-13T13:05:09"));
    EXPECT_EQ(QFileInfo(copy).lastModified().toUTC(), dated.addSecs(-3600));
    // The source keeps both its embedded capture date and its modification time.
    EXPECT_EQ(FileCopier::captureDate(source)->toString(Qt::ISODate).left(19),
              QStringLiteral("2026-07-13T14:05:09"));
    EXPECT_EQ(QFileInfo(source).lastModified().toUTC(), dated);
}

// The copy folder path is an existing regular file, so every copy hits the system error.
TEST(RenameRun, CopyFolderThatIsAFileFailsEveryCopyAndSaysWhich)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/Shoot");
    placeFile(source + QStringLiteral("/a.jpg"));
    placeFile(source + QStringLiteral("/b.jpg"));
    const QString notAFolder = dir.path() + QStringLiteral("/file");
    placeFile(notAFolder, "x");
    const RenameRequest made = request(source, QStringLiteral("{orig}"), notAFolder);
    const RenameOutcome outcome = runRename(made);
    EXPECT_EQ(outcome.failureCount, 2);
    EXPECT_EQ(outcome.movedCount, 0);
    EXPECT_TRUE(outcome.manifestRows.isEmpty());
    // Each failure is the file's name relative to the source, a colon and the system's error text.
    EXPECT_EQ(outcome.failures, (QStringList{QStringLiteral("a.jpg: Not a directory"),
                                             QStringLiteral("b.jpg: Not a directory")}));
    const OffloadRecord record = renameRecord(made, outcome);
    EXPECT_FALSE(record.success);
    EXPECT_EQ(record.failedCount, 2);
    // The record's folder name is "Copied " plus the source folder's name when a run copies.
    EXPECT_EQ(record.folderName, QStringLiteral("Copied Shoot"));
    EXPECT_EQ(record.failedFiles, outcome.failures);
}

TEST(RenameRun, NamesNoFileCanHaveAreRefusedAndNothingIsRenamedToThem)
{
    // Built from a QChar because a C string literal would end at the NUL.
    const QString nul(QChar(u'\0'));
    struct Case {
        QString pattern;
        const char *file;
        QString name;
        const char *reason;
    };
    const QList<Case> cases{
        {QStringLiteral("."), "README", QStringLiteral("."), "A file name cannot be “.”"},
        {QStringLiteral(".."), "README", QStringLiteral(".."), "A file name cannot be “..”"},
        {nul, "IMG_1.JPG", nul + QStringLiteral(".JPG"), "A file name cannot hold a NUL character"},
        {QStringLiteral("{orig}") + nul + QStringLiteral("x"), "README",
         QStringLiteral("README") + nul + QStringLiteral("x"),
         "A file name cannot hold a NUL character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        const QString file = QString::fromUtf8(c.file);
        // Expansion itself still produces the bad name. Refusal is a separate check, so "." on
        // README (no extension) gives "." and a NUL pattern on IMG_1.JPG gives NUL + ".JPG".
        const QString name =
            expandRenameName(c.pattern, {}, QStringLiteral("/shoot/") + file, 0, kFileDate, kNow);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(refusedNameReason(name), QString::fromUtf8(c.reason));

        // Each refused name is tried both in place and as a copy. Either way, exactly one failure
        // must result and nothing may move.
        for (const bool copying : {false, true}) {
            QTemporaryDir dir;
            const QString shoot = dir.filePath(QStringLiteral("shoot"));
            const QString out = dir.filePath(QStringLiteral("out"));
            placeFile(shoot + QLatin1Char('/') + file, "photo");
            const RenameRequest made =
                request(shoot, c.pattern, copying ? std::optional(out) : std::nullopt);
            const RenameOutcome outcome = runRename(made);

            EXPECT_EQ(outcome.movedCount, 0);
            EXPECT_EQ(outcome.failureCount, 1);
            EXPECT_EQ(outcome.failures,
                      QStringList{file + QStringLiteral(": ") + QString::fromUtf8(c.reason)});
            EXPECT_EQ(readFile(shoot + QLatin1Char('/') + file), "photo");
            // Only "shoot", plus "out" when copying, may exist at the top, so no temporary or
            // half-named file was left beside them.
            EXPECT_EQ(
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                copying ? (QStringList{QStringLiteral("out"), QStringLiteral("shoot")})
                        : QStringList{QStringLiteral("shoot")});
            EXPECT_EQ(QDir(shoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{file});
            EXPECT_TRUE(QDir(out).isEmpty());
            EXPECT_FALSE(renameRecord(made, outcome).success);
        }
    }
    // Only the exact names "." and ".." are refused. Other all-dot names and names that start with
    // a dot are allowed.
    EXPECT_EQ(refusedNameReason(QStringLiteral("...")), std::nullopt);
    EXPECT_EQ(refusedNameReason(QStringLiteral(".JPG")), std::nullopt);
}

TEST(RenameRun, MovesNeverReplace)
{
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/a");
    const QString b = dir.path() + QStringLiteral("/b");
    placeFile(a, "A");
    placeFile(b, "B");
    // Both calls return an errno value, EEXIST, when the target exists, and leave the target's
    // bytes intact.
    EXPECT_EQ(FileCopier::moveWithoutReplacing(a, b), EEXIST);
    EXPECT_EQ(readFile(b), "B");
    EXPECT_EQ(copyWithoutReplacing(a, b), EEXIST);
    EXPECT_EQ(readFile(b), "B");
    // On success the move returns 0 and the source path no longer exists.
    EXPECT_EQ(FileCopier::moveWithoutReplacing(a, dir.path() + QStringLiteral("/c")), 0);
    EXPECT_FALSE(QFileInfo::exists(a));
}

// A file the system will not let anyone rename (immutable, as on a locked card) fails alone: the
// others are renamed, and the outcome names the one that was not.
TEST(RenameRun, ReadOnlyFileFailsAloneHalfWay)
{
    // Making and mounting a throwaway ext4 filesystem needs root, so the test is skipped without
    // it.
    if (!testsupport::MountHelper::mayMount())
        GTEST_SKIP() << "needs root in a private mount namespace";
    auto disk = testsupport::MountHelper::ext4(
        8, {.mountPoint = {}, .fill = [](const QString &root) {
                // Seeds IMG_01 to IMG_10 with two-digit padding, so the name order matches the
                // numeric order.
                for (int i = 1; i <= 10; ++i)
                    placeFile(root +
                              QStringLiteral("/shoot/IMG_%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            }});
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    const QString folder = disk.mountPoint() + QStringLiteral("/shoot");
    const QString locked = folder + QStringLiteral("/IMG_04.jpg");
    const int fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // Reads the flags first so the immutable bit is added without clearing any flag already set.
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags |= FS_IMMUTABLE_FL;
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);

    const RenameRequest made = request(folder, QStringLiteral("Trip {##}"));
    const RenameOutcome outcome = runRename(made);
    // Clears the bit right after the run, before any check, so the filesystem can be unmounted and
    // removed whatever the results.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);

    // IMG_04 is the fourth file, at index 3. Its "Trip 04" is never made, and the others keep
    // their own index-based numbers rather than closing the gap.
    EXPECT_EQ(outcome.summary, QStringLiteral("9 renamed · 1 failed"));
    EXPECT_EQ(outcome.failures, QStringList{QStringLiteral("IMG_04.jpg: Operation not permitted")});
    EXPECT_EQ(outcome.manifestRows.size(), 9);
    EXPECT_TRUE(QFileInfo::exists(locked));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Trip 03.jpg")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Trip 04.jpg")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Trip 10.jpg")));
    EXPECT_FALSE(renameRecord(made, outcome).success);
}

// exFAT through FUSE has neither the no-replace rename nor hard links: the last way in still
// never replaces.
TEST(RenameRun, NoReplaceOnACard)
{
    // Needs the same root mount namespace, here to mount a FUSE exFAT image.
    if (!testsupport::MountHelper::mayMount())
        GTEST_SKIP() << "needs root in a private mount namespace";
    auto card = testsupport::MountHelper::exfatCard(
        QStringLiteral("EOS_DIGITAL"), 16, {.mountPoint = {}, .fill = [](const QString &root) {
                                                placeFile(root + QStringLiteral("/a.jpg"), "A");
                                                placeFile(root + QStringLiteral("/b.jpg"), "B");
                                            }});
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    const QString root = card.mountPoint();
    // Even where no atomic no-replace rename exists, the move still reports EEXIST and leaves
    // b.jpg intact.
    EXPECT_EQ(FileCopier::moveWithoutReplacing(root + QStringLiteral("/a.jpg"),
                                               root + QStringLiteral("/b.jpg")),
              EEXIST);
    EXPECT_EQ(readFile(root + QStringLiteral("/b.jpg")), "B");
    // Both files want "b.jpg". b.jpg already has that name and stays, while a.jpg takes the next
    // free name, b-2.jpg.
    const RenameOutcome outcome = runRename(request(root, QStringLiteral("b")));
    EXPECT_EQ(outcome.failureCount, 0);
    EXPECT_EQ(readFile(root + QStringLiteral("/b.jpg")), "B");
    EXPECT_EQ(readFile(root + QStringLiteral("/b-2.jpg")), "A");
}

} // namespace
