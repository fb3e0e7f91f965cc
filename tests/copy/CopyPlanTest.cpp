/*
 * Tests how `CopyPlan::buildPlan` picks each file's destination path. Source files are made under
 * a fixed card root, the plan is built with a `PlanCall`'s arguments and a fixed `now`, and the
 * plan's `destRelPath` values are compared in order. A parameterised table covers type folders,
 * pattern tokens, name collisions and fallbacks. Separate tests cover growth of the sequence
 * number, the name fallback, date shifting, keeping the input order, numbering per call and
 * `numberedFileName` itself.
 */
#include "copy/CopyPlan.h"

#include <gtest/gtest.h>

// The cases name only the plan arguments they change.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A fixed `now`, so `{today}` and files without a date always give 2024-06-15.
const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));

// Each file gets a new id, so two files with equal paths are still distinct. The size is always 1
// byte.
SourceFile fileAt(const QString &relativePath, std::optional<QDateTime> modified = std::nullopt)
{
    SourceFile file;
    file.id = QUuid::createUuid();
    file.url = QUrl::fromLocalFile(QStringLiteral("/media/EOS_DIGITAL/") + relativePath);
    file.relativePath = relativePath;
    file.size = 1;
    file.modified = modified;
    return file;
}

QList<SourceFile> filesAt(const QStringList &relativePaths)
{
    QList<SourceFile> files;
    for (const QString &path : relativePaths)
        files.append(fileAt(path));
    return files;
}

TypeSubfolders defaultFolders()
{
    return {QStringLiteral("JPEG"),
            QStringLiteral("RAW"),
            QStringLiteral("VIDEO"),
            {QStringLiteral("mp4"), QStringLiteral("mov")}};
}

// Defaults for `buildPlan`'s arguments: flattened, no pattern, folder "2024-05-01 Wedding", no
// client, no type folders, no shift. Cases set only the fields they change with designated
// initialisers.
struct PlanCall {
    bool flatten = true;
    std::optional<QString> pattern;
    QString folderName = QStringLiteral("2024-05-01 Wedding");
    QString clientName;
    std::optional<TypeSubfolders> folders;
    double dateShift = 0;
};

// Forwards the `PlanCall` fields to `buildPlan` in its parameter order, with the fixed `now`.
QStringList pathsOf(const QList<SourceFile> &files, const PlanCall &call)
{
    const QList<PlanItem> plan =
        CopyPlan::buildPlan(files, call.flatten, call.pattern, call.folderName, call.clientName,
                            call.folders, call.dateShift, now);
    QStringList paths;
    for (const PlanItem &item : plan)
        paths.append(item.destRelPath);
    return paths;
}

struct PlanCase {
    const char *what;
    QStringList sources;
    PlanCall call;
    QStringList expected;
};

class PlanPaths : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanPaths, GivesEachFileItsPath)
{
    const PlanCase &c = GetParam();
    EXPECT_EQ(pathsOf(filesAt(c.sources), c.call), c.expected) << c.what;
}

// `{folder}` becomes the folder name and `{seq}` a number padded to four digits, such as
// "2024-05-01 Wedding_0001".
const QString seqPattern = QStringLiteral("{folder}_{seq}");

// Collisions are checked per extension and ignore case. With the fixed name "shot", the files
// 1.jpg, 2.cr3, 3.jpg and 4.JPG become shot.jpg, shot.cr3, shot-2.jpg and shot-3.JPG. A name
// already taken by a suffixed source is suffixed again, giving A-2-2.jpg.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanPaths,
    testing::Values(
        PlanCase{"no pattern keeps names; type folders by kind",
                 {"DCIM/IMG_0001.CR3", "DCIM/IMG_0002.JPG", "DCIM/a.HEIC", "DCIM/c.MP4", "DCIM/n"},
                 {.folders = defaultFolders()},
                 {"RAW/IMG_0001.CR3", "JPEG/IMG_0002.JPG", "JPEG/a.HEIC", "VIDEO/c.MP4", "RAW/n"}},
        PlanCase{"sequence numbers each file, the extension stays",
                 {"A.CR3", "B.JPG", "C.cr3"},
                 {.pattern = seqPattern},
                 {"2024-05-01 Wedding_0001.CR3", "2024-05-01 Wedding_0002.JPG",
                  "2024-05-01 Wedding_0003.cr3"}},
        PlanCase{"a fixed name is numbered -2, -3 per extension",
                 {"1.jpg", "2.cr3", "3.jpg", "4.JPG"},
                 {.pattern = QStringLiteral("shot")},
                 {"shot.jpg", "shot.cr3", "shot-2.jpg", "shot-3.JPG"}},
        PlanCase{"flattened names collide without regard to case",
                 {"A/DSC_0001.JPG", "B/dsc_0001.jpg"},
                 {},
                 {"DSC_0001.JPG", "dsc_0001-2.jpg"}},
        PlanCase{"a suffixed name is taken too",
                 {"X/A.jpg", "Y/A.jpg", "Z/A-2.jpg"},
                 {},
                 {"A.jpg", "A-2.jpg", "A-2-2.jpg"}},
        PlanCase{"sub-folders kept, below the type folder",
                 {"DCIM/100CANON/IMG_1.CR3"},
                 {.flatten = false, .folders = defaultFolders()},
                 {"RAW/DCIM/100CANON/IMG_1.CR3"}},
        PlanCase{"sub-folders kept without type folders",
                 {"DCIM/100CANON/IMG_1.CR3", "DCIM/101CANON/IMG_1.CR3", "top.jpg"},
                 {.flatten = false},
                 {"DCIM/100CANON/IMG_1.CR3", "DCIM/101CANON/IMG_1.CR3", "top.jpg"}},
        PlanCase{"an empty type folder name puts files at the top",
                 {"a.jpg", "b.cr3"},
                 {.folders = TypeSubfolders{QString(), QStringLiteral("RAW"), QString(), {}}},
                 {"a.jpg", "RAW/b.cr3"}},
        PlanCase{"a pattern that comes to nothing keeps the source name",
                 {"IMG_1.JPG"},
                 {.pattern = QStringLiteral(" \t{orig}\t "), .folderName = QString()},
                 {"IMG_1.JPG"}},
        PlanCase{"spaces only keep the source name",
                 {"IMG_1.JPG"},
                 {.pattern = QStringLiteral("   ")},
                 {"IMG_1.JPG"}},
        PlanCase{"tokens replaced in order, unknown braces kept, slashes and colons dashed",
                 {"IMG_7.JPG"},
                 {.pattern = QStringLiteral("{name}/{orig}:{Seq}{foo}"),
                  .folderName = QStringLiteral("F"),
                  .clientName = QStringLiteral("{folder}")},
                 {"F-IMG_7-{Seq}{foo}.JPG"}},
        PlanCase{"a name of . or .. falls back to the source name",
                 {"README", "NOTES", "x.jpg"},
                 {.pattern = QStringLiteral(".")},
                 {"README", "NOTES", "..jpg"}},
        PlanCase{"a name of .. falls back too",
                 {"README"},
                 {.pattern = QStringLiteral("..")},
                 {"README"}},
        PlanCase{"a trailing dot is part of the name", {"odd."}, {}, {"odd."}},
        PlanCase{"an empty list gives an empty plan", {}, {}, {}}));

// Past 9999 the number simply grows wider: the 10000th file is numbered 10000, not cut to four
// digits.
TEST(CopyPlan, SequenceGrowsPastFourDigits)
{
    QStringList sources;
    for (int i = 0; i < 10000; ++i)
        sources.append(QStringLiteral("D/%1.jpg").arg(i));
    const QStringList paths = pathsOf(filesAt(sources), {.pattern = seqPattern});
    EXPECT_EQ(paths.first(), QStringLiteral("2024-05-01 Wedding_0001.jpg"));
    EXPECT_EQ(paths.last(), QStringLiteral("2024-05-01 Wedding_10000.jpg"));
}

// `{name}` takes the client name when one is given, otherwise the folder name.
TEST(CopyPlan, NamesAndClientNameFallBackToFolder)
{
    const auto files = filesAt({"a.jpg"});
    EXPECT_EQ(pathsOf(files, {.pattern = QStringLiteral("{name}"), .folderName = "Shoot"}),
              QStringList{"Shoot.jpg"});
    EXPECT_EQ(
        pathsOf(files,
                {.pattern = QStringLiteral("{name}"), .folderName = "Shoot", .clientName = "Ana"}),
        QStringList{"Ana.jpg"});
}

TEST(CopyPlan, DatesComeFromModificationPlusShiftAndTodayIgnoresShift)
{
    // 23:30 local plus an hour is the next day; a missing date reads as now.
    QList<SourceFile> files{fileAt("a.jpg", QDateTime(QDate(2024, 5, 1), QTime(23, 30))),
                            fileAt("b.jpg")};
    const QStringList paths =
        pathsOf(files, {.pattern = QStringLiteral("{date} {today} {seq}"), .dateShift = 3600});
    EXPECT_EQ(paths,
              (QStringList{"2024-05-02 2024-06-15 0001.jpg", "2024-06-15 2024-06-15 0002.jpg"}));

    // A date kept in UTC is named by the local day: 23:30 UTC is 00:30 in London's summer.
    const QList<SourceFile> utc{
        fileAt("c.jpg", QDateTime(QDate(2024, 5, 1), QTime(23, 30), Qt::UTC))};
    // No shift here, so the day changes only by converting to local time.
    EXPECT_EQ(pathsOf(utc, {.pattern = QStringLiteral("{date}")}), QStringList{"2024-05-02.jpg"});
}

TEST(CopyPlan, KeepsTheSourceFileUnchangedAndInOrder)
{
    // Given in the order b, a: the plan keeps that order rather than sorting.
    const auto files = filesAt({"b.jpg", "a.jpg"});
    const QList<PlanItem> plan =
        CopyPlan::buildPlan(files, true, std::nullopt, "F", "", std::nullopt, 0, now);
    ASSERT_EQ(plan.size(), 2);
    // Each plan item carries the source file it was given, compared field by field.
    EXPECT_EQ(plan[0].file, files[0]);
    EXPECT_EQ(plan[1].file, files[1]);
}

TEST(CopyPlan, EachCallNumbersOnItsOwn)
{
    // A mirror that takes only some files numbers them among themselves.
    const auto all = filesAt({"1.cr3", "2.jpg", "3.jpg"});
    EXPECT_EQ(pathsOf(all, {.pattern = QStringLiteral("{seq}")}),
              (QStringList{"0001.cr3", "0002.jpg", "0003.jpg"}));
    // Without the first file, numbering starts again at 0001 for the rest.
    EXPECT_EQ(pathsOf(all.mid(1), {.pattern = QStringLiteral("{seq}")}),
              (QStringList{"0001.jpg", "0002.jpg"}));
}

// The number goes before the last dot. A name with no dot, or whose only dot comes first as in
// ".hidden", gets the number at the end.
TEST(CopyPlan, NumberedFileNamesPutTheNumberBeforeTheExtension)
{
    EXPECT_EQ(CopyPlan::numberedFileName(QStringLiteral("IMG_1.JPG"), 2),
              QStringLiteral("IMG_1-2.JPG"));
    EXPECT_EQ(CopyPlan::numberedFileName(QStringLiteral("a.b.cr3"), 3),
              QStringLiteral("a.b-3.cr3"));
    EXPECT_EQ(CopyPlan::numberedFileName(QStringLiteral("README"), 2), QStringLiteral("README-2"));
    EXPECT_EQ(CopyPlan::numberedFileName(QStringLiteral(".hidden"), 2),
              QStringLiteral(".hidden-2"));
}

} // namespace
