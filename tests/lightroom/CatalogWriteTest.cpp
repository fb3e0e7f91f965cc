/*
 * Drives LightroomCatalogWriter::directWrite against template catalogues and shoot folders built
 * in a temporary directory, then reads the result back with Sql to check rows, ids, the entity
 * counter and integrity. CatalogWrite owns the directory and the two paths. The parameterised
 * CatalogVariants reuses them for each template variant and expects either an adapted write or the
 * given error with the catalogue's dump unchanged. Error cases go through writeError, which turns
 * a WriterError into its description. The last test checks the writer's static format and
 * orientation tables directly.
 */
#include "CatalogFixture.h"
#include "ShootFixture.h"
#include "lightroom/LightroomCatalogWriter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace catalogfixture;
using namespace imagefixtures;
using shootfixture::put;
using Writer = LightroomCatalogWriter;

namespace {

// Seconds subtracted from Unix time to get the catalogue's time values; the before and after
// bounds and the PNG's modTime are all computed on that scale.
constexpr double referenceDateOffset = 978307200.0;

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// Capture times are stored as local-time text without zone or fractions, so the expected values
// are built with this same format.
QString captureText(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// Only WriterError is caught and any other exception leaves the test; an empty optional means the
// write went through.
std::optional<QString> writeError(const QString &catalog, const QString &folder)
{
    try {
        Writer::directWrite(url(catalog), url(folder));
    } catch (const Writer::WriterError &error) {
        return error.description();
    }
    return std::nullopt;
}

// dir is declared before shoot and catalog, so it already exists when their initialisers call
// filePath. The directory and everything in it go away after each test.
class CatalogWrite : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString shoot = dir.filePath(QStringLiteral("Wedding Smith"));
    QString catalog = dir.filePath(QStringLiteral("Wedding Smith.lrcat"));
};

TEST_F(CatalogWrite, RegistersEveryTakenFileWithItsFactsAndFreshIds)
{
    ASSERT_TRUE(makeTemplate(catalog));
    const QDateTime pngModified(QDate(2024, 3, 2), QTime(9, 30, 15));
    // Seven taken files in the root and three subfolders: JPEG, DNG, PSD, PNG, a raw extension and
    // a video. The PSD, ORF and MTS contents are no real images, so they get no dimensions.
    ASSERT_TRUE(put(shoot, "IMG_0002.jpg", jpeg({"2024:05:17 14:03:21", {}, {}})));
    ASSERT_TRUE(shootfixture::setOrientation(shoot + "/IMG_0002.jpg", 6));
    ASSERT_TRUE(put(shoot, "Day 1/IMG_0001.JPG", jpeg({{}, "2024:05:16 10:00:00", {}})));
    ASSERT_TRUE(
        put(shoot, "Day 2/b.dng", tiffImage({"2023:12:31 23:59:59", {}, {}}, TiffFlavour::dng)));
    ASSERT_TRUE(put(shoot, "Day 2/layers.psd", "8BPS not really"));
    ASSERT_TRUE(put(shoot, "Day 2/p.png", png({})));
    // A known modification time lets both the PNG's modTime and its capture time be checked
    // exactly.
    ASSERT_TRUE(shootfixture::setModified(shoot + "/Day 2/p.png", pngModified));
    ASSERT_TRUE(put(shoot, "Day 10/c.ORF", "not an image"));
    ASSERT_TRUE(put(shoot, "Day 10/clip.mts", "not a video"));
    // Never taken: other extensions, hidden files and folders, links.
    ASSERT_TRUE(put(shoot, "notes.txt", "x"));
    ASSERT_TRUE(put(shoot, ".hidden.jpg", jpeg({})));
    ASSERT_TRUE(put(shoot, ".cache/x.jpg", jpeg({})));
    // A link to a taken file must not be registered a second time.
    ASSERT_TRUE(QFile::link(shoot + "/IMG_0002.jpg", shoot + "/link.jpg"));

    // One second of slack on each side, since currentSecsSinceEpoch truncates and the write may
    // cross a second boundary.
    const double before = double(QDateTime::currentSecsSinceEpoch()) - referenceDateOffset - 1;
    // directWrite returns how many files it registered, here the seven taken ones.
    ASSERT_EQ(Writer::directWrite(url(catalog), url(shoot)), 7);
    const double after = double(QDateTime::currentSecsSinceEpoch()) - referenceDateOffset + 1;

    Sql sql(catalog);
    EXPECT_EQ(sql.integrity(), "ok");
    // The root takes id 100, the template's counter. Its path ends in a slash and its name is the
    // folder's last component.
    EXPECT_EQ(sql.rows("SELECT id_local, absolutePath, name FROM AgLibraryRootFolder"),
              (QList<QVariantList>{{qint64(100), shoot + "/", "Wedding Smith"}}));
    // The root also gets a folder row, with an empty pathFromRoot. Subfolders follow in plain
    // string order, so Day 10 (103) comes before Day 2 (104).
    EXPECT_EQ(sql.rows("SELECT id_local, pathFromRoot, rootFolder FROM AgLibraryFolder "
                       "ORDER BY id_local"),
              (QList<QVariantList>{{qint64(101), "", qint64(100)},
                                   {qint64(102), "Day 1/", qint64(100)},
                                   {qint64(103), "Day 10/", qint64(100)},
                                   {qint64(104), "Day 2/", qint64(100)}}));

    // Files in the file manager's order; each file row is followed by its image row.
    const QList<QVariantList> files =
        sql.rows("SELECT f.id_local, f.idx_filename, f.baseName, f.extension, f.lc_idx_filename, "
                 "f.originalFilename, d.pathFromRoot, f.modTime = f.externalModTime "
                 "FROM AgLibraryFile f JOIN AgLibraryFolder d ON f.folder = d.id_local "
                 "ORDER BY f.id_local");
    // File ids run 105, 107, … 117 because each image takes the next id. Unlike the folder ids,
    // Day 2 comes before Day 10 here and files directly in the root come last. lc_idx_filename is
    // the lowercased name, and the last column is 1 because modTime equals externalModTime.
    const QList<QVariantList> expectedFiles{
        {qint64(105), "IMG_0001.JPG", "IMG_0001", "JPG", "img_0001.jpg", "IMG_0001.JPG", "Day 1/",
         qint64(1)},
        {qint64(107), "b.dng", "b", "dng", "b.dng", "b.dng", "Day 2/", qint64(1)},
        {qint64(109), "layers.psd", "layers", "psd", "layers.psd", "layers.psd", "Day 2/",
         qint64(1)},
        {qint64(111), "p.png", "p", "png", "p.png", "p.png", "Day 2/", qint64(1)},
        {qint64(113), "c.ORF", "c", "ORF", "c.orf", "c.ORF", "Day 10/", qint64(1)},
        {qint64(115), "clip.mts", "clip", "mts", "clip.mts", "clip.mts", "Day 10/", qint64(1)},
        {qint64(117), "IMG_0002.jpg", "IMG_0002", "jpg", "img_0002.jpg", "IMG_0002.jpg", "",
         qint64(1)}};
    EXPECT_EQ(files, expectedFiles);
    // modTime is the file's modification time in seconds minus referenceDateOffset.
    EXPECT_DOUBLE_EQ(
        sql.value("SELECT modTime FROM AgLibraryFile WHERE idx_filename = 'p.png'").toDouble(),
        double(pngModified.toSecsSinceEpoch()) - referenceDateOffset);

    const auto modifiedText = [&](const char *relative) {
        return captureText(QFileInfo(QDir(shoot).filePath(relative)).lastModified());
    };
    const QVariant none;
    // originalCaptureTime = captureTime is compared in SQL and comes back as the integer 1 when
    // they match.
    const QList<QVariantList> images = sql.rows(
        "SELECT i.id_local, i.rootFile, f.idx_filename, i.fileFormat, i.captureTime, "
        "i.originalCaptureTime = i.captureTime, i.fileWidth, i.fileHeight, i.orientation "
        "FROM Adobe_images i JOIN AgLibraryFile f ON i.rootFile = f.id_local ORDER BY i.id_local");
    // Each image id is its file's id plus one. The PSD, ORF and MTS, which have no date of their
    // own, take their modification time as capture time. Orientation stays null except for the
    // file given orientation 6, stored as BC.
    const QList<QVariantList> expectedImages{
        {qint64(106), qint64(105), "IMG_0001.JPG", "JPG", "2024-05-16T10:00:00", qint64(1),
         qint64(16), qint64(8), none},
        {qint64(108), qint64(107), "b.dng", "DNG", "2023-12-31T23:59:59", qint64(1), qint64(4),
         qint64(2), none},
        {qint64(110), qint64(109), "layers.psd", "PSD", modifiedText("Day 2/layers.psd"), qint64(1),
         none, none, none},
        {qint64(112), qint64(111), "p.png", "PNG", captureText(pngModified), qint64(1), qint64(4),
         qint64(2), none},
        {qint64(114), qint64(113), "c.ORF", "RAW", modifiedText("Day 10/c.ORF"), qint64(1), none,
         none, none},
        {qint64(116), qint64(115), "clip.mts", "VIDEO", modifiedText("Day 10/clip.mts"), qint64(1),
         none, none, none},
        {qint64(118), qint64(117), "IMG_0002.jpg", "JPG", "2024-05-17T14:03:21", qint64(1),
         qint64(16), qint64(8), "BC"}};
    EXPECT_EQ(images, expectedImages);
    // Every touchTime must fall within the write, on the same scale as before and after.
    for (const QVariantList &touch : sql.rows("SELECT touchTime FROM Adobe_images")) {
        EXPECT_GE(touch.first().toDouble(), before);
        EXPECT_LE(touch.first().toDouble(), after);
    }

    // The counter moved on by F + 2N + 1 and is kept as a real number.
    EXPECT_EQ(sql.rows("SELECT value, typeof(value) FROM Adobe_variablesTable "
                       "WHERE name = 'Adobe_entityIDCounter'"),
              (QList<QVariantList>{{119.0, "real"}}));
    // With F = 4 folders and N = 7 files the counter went from 100 to 100 + 4 + 14 + 1 = 119.
    // Every global id must be 32 uppercase hex digits, and 1 root + 4 folders + 7 files + 7 images
    // must give 19 distinct values.
    const QRegularExpression globalId(QStringLiteral("^[0-9A-F]{32}$"));
    const QList<QVariantList> globals = sql.rows(
        "SELECT id_global FROM AgLibraryRootFolder UNION ALL SELECT id_global FROM AgLibraryFolder "
        "UNION ALL SELECT id_global FROM AgLibraryFile UNION ALL SELECT id_global FROM "
        "Adobe_images");
    QSet<QString> distinct;
    for (const QVariantList &row : globals) {
        EXPECT_TRUE(globalId.match(row.first().toString()).hasMatch())
            << row.first().toString().toStdString();
        distinct.insert(row.first().toString());
    }
    EXPECT_EQ(distinct.size(), 1 + 4 + 7 + 7);
}

TEST_F(CatalogWrite, TwoWritesOfOneFolderGiveTwoRootsWithUniqueIds)
{
    ASSERT_TRUE(makeTemplate(catalog));
    ASSERT_TRUE(put(shoot, "a.jpg", jpeg({})));
    ASSERT_TRUE(put(shoot, "b.cr2", tiffImage({}, TiffFlavour::cr2)));
    ASSERT_EQ(Writer::directWrite(url(catalog), url(shoot)), 2);
    // The second write of the same folder adds a second root rather than reusing the first.
    ASSERT_EQ(Writer::directWrite(url(catalog), url(shoot)), 2);

    Sql sql(catalog);
    // Each write uses six ids (root, its folder row, two files, two images), so the second root
    // starts at 106 and the counter ends at 112.
    EXPECT_EQ(sql.rows("SELECT id_local, absolutePath FROM AgLibraryRootFolder ORDER BY 1"),
              (QList<QVariantList>{{qint64(100), shoot + "/"}, {qint64(106), shoot + "/"}}));
    EXPECT_EQ(sql.value("SELECT value FROM Adobe_variablesTable "
                        "WHERE name = 'Adobe_entityIDCounter'"),
              QVariant(112.0));
    // UNION drops duplicates, so 12 means no id_local is shared across the four tables.
    EXPECT_EQ(sql.value("SELECT count(*) FROM (SELECT id_local FROM AgLibraryRootFolder UNION "
                        "SELECT id_local FROM AgLibraryFolder UNION SELECT id_local FROM "
                        "AgLibraryFile UNION SELECT id_local FROM Adobe_images)"),
              QVariant(qint64(12)));
    EXPECT_EQ(sql.integrity(), "ok");
}

TEST_F(CatalogWrite, AFolderWithoutTakenFilesLeavesTheCatalogueUntouched)
{
    // Not even a database: it is never opened.
    ASSERT_TRUE(put(dir.path(), "Wedding Smith.lrcat", "plain text"));
    ASSERT_TRUE(put(shoot, "notes.txt", "x"));
    ASSERT_TRUE(put(shoot, ".hidden.jpg", jpeg({})));
    // Opening this text file as a database would fail, so getting 0 with its bytes unchanged shows
    // the write stopped before touching the catalogue.
    EXPECT_EQ(Writer::directWrite(url(catalog), url(shoot)), 0);
    EXPECT_EQ(readFile(catalog), QByteArray("plain text"));
}

struct VariantCase {
    const char *name;
    Variant variant;
    // Empty when the variant must be written successfully.
    std::optional<QString> error; // the description, or its start when it ends in "…"
};

// Inherits CatalogWrite's temporary directory and paths; each parameter is one template variant
// with its expected outcome.
class CatalogVariants : public CatalogWrite, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(CatalogVariants, AdaptsToTheTemplateOrLeavesItAsItWas)
{
    const VariantCase &given = GetParam();
    ASSERT_TRUE(makeTemplate(catalog, given.variant));
    // The JPEG carries a date and orientation 8. The PNG gives failsMidWrite's CHECK a row to
    // refuse.
    ASSERT_TRUE(put(shoot, "a.jpg", jpeg({"2024:05:17 14:03:21", {}, {}})));
    ASSERT_TRUE(shootfixture::setOrientation(shoot + "/a.jpg", 8));
    ASSERT_TRUE(put(shoot, "b.png", png({})));
    // The temporary connection is destroyed at the end of this statement, so it is closed before
    // the writer opens the catalogue.
    const QString before = Sql(catalog).dump();

    const std::optional<QString> error = writeError(catalog, shoot);
    Sql sql(catalog);
    // The database must stay sound whether the write succeeded or failed.
    EXPECT_EQ(sql.integrity(), "ok");
    if (given.error) {
        ASSERT_TRUE(error.has_value());
        // SQLite messages that go on with details are given only by their start, ending in an
        // ellipsis; chopped(1) drops that character before the prefix match.
        if (given.error->endsWith(u'…'))
            EXPECT_TRUE(error->startsWith(given.error->chopped(1))) << error->toStdString();
        else
            EXPECT_EQ(*error, *given.error);
        // On any error every row must match the earlier dump, so whatever the write had already
        // inserted is gone.
        EXPECT_EQ(sql.dump(), before) << "the catalogue changed";
        return;
    }
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    // Six ids from 100 (root, folder row, two files, two images) leave the counter at 106.
    EXPECT_EQ(sql.count("Adobe_images"), 2);
    EXPECT_EQ(sql.value("SELECT value FROM Adobe_variablesTable "
                        "WHERE name = 'Adobe_entityIDCounter'"),
              QVariant(106.0));
    // Unknown NOT NULL columns without default get a zero value of their declared type: 0 as
    // integer, empty text, 0.0 as real.
    if (given.variant == Variant::extraNotNull) {
        EXPECT_EQ(sql.rows("SELECT DISTINCT copyReason, typeof(copyReason), pyramidId, "
                           "sidecarStatus, typeof(sidecarStatus) FROM Adobe_images"),
                  (QList<QVariantList>{{qint64(0), "integer", "", 0.0, "real"}}));
    }
    // Unknown nullable columns stay null and columns with a default take it.
    if (given.variant == Variant::extraColumns) {
        EXPECT_EQ(sql.rows("SELECT DISTINCT copyName, positionInFolder FROM Adobe_images"),
                  (QList<QVariantList>{{QVariant(), "z"}}));
    }
    // Orientation 8 is stored as DA, the eighth entry of the letter table checked at the end of
    // this file.
    if (given.variant == Variant::standard) {
        EXPECT_EQ(sql.value("SELECT orientation FROM Adobe_images WHERE fileFormat = 'JPG'"),
                  QVariant("DA"));
    }
}

// missingColumn is expected to succeed without an orientation column; the name lambda turns each
// case's name into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Templates, CatalogVariants,
    ::testing::Values(
        VariantCase{"standard", Variant::standard, std::nullopt},
        VariantCase{"extraColumns", Variant::extraColumns, std::nullopt},
        VariantCase{"extraNotNull", Variant::extraNotNull, std::nullopt},
        VariantCase{"missingColumn", Variant::missingColumn, std::nullopt},
        VariantCase{"noCounter", Variant::noCounter,
                    "Lightroom catalogue: the template has no entity counter — is it a real "
                    ".lrcat?"},
        VariantCase{"missingTable", Variant::missingTable,
                    "Lightroom catalogue: table Adobe_images is missing — the template may be "
                    "from an unsupported Lightroom version"},
        VariantCase{"oddColumnName", Variant::oddColumnName,
                    "Lightroom catalogue: insert into Adobe_images failed: NOT NULL constraint "
                    "failed…"},
        VariantCase{"failsMidWrite", Variant::failsMidWrite,
                    "Lightroom catalogue: insert into Adobe_images failed: CHECK constraint "
                    "failed…"}),
    [](const ::testing::TestParamInfo<VariantCase> &info) { return std::string(info.param.name); });

TEST_F(CatalogWrite, ACatalogueThatCannotBeWrittenIsAClearError)
{
    ASSERT_TRUE(put(shoot, "a.jpg", jpeg({})));
    // A path with no file is an error rather than a newly created catalogue.
    EXPECT_EQ(writeError(dir.filePath("gone.lrcat"), shoot),
              "Lightroom catalogue: couldn't open the catalogue file");

    // 4096 bytes of x carry no SQLite header, so SQLite's own reason appears in parentheses and
    // the file must keep its bytes.
    ASSERT_TRUE(put(dir.path(), "text.lrcat", QByteArray(4096, 'x')));
    EXPECT_EQ(writeError(dir.filePath("text.lrcat"), shoot),
              "Lightroom catalogue: the catalogue file is not a database (file is not a "
              "database)");
    EXPECT_EQ(readFile(dir.filePath("text.lrcat")), QByteArray(4096, 'x'));

    ASSERT_TRUE(makeTemplate(catalog));
    const QString before = Sql(catalog).dump();
    {
        Sql holder(catalog); // another program holds the write lock
        // BEGIN IMMEDIATE takes the write lock at once, so the writer cannot start its own write
        // and reports the lock.
        ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
        EXPECT_EQ(writeError(catalog, shoot),
                  "Lightroom catalogue: the catalogue is locked by another program — is it open "
                  "in Lightroom? (database is locked)");
        // The lock is released and the holder's connection closed at the end of the block, before
        // the dump is compared.
        ASSERT_TRUE(holder.exec("ROLLBACK"));
    }
    EXPECT_EQ(Sql(catalog).dump(), before);
}

TEST(CatalogWords, FileFormatsAndOrientationLetters)
{
    // Case does not matter. JPEG and JPE map to JPG and HEIF to HEIC, and an unknown extension
    // such as xyz counts as RAW.
    const QList<std::pair<const char *, const char *>> formats{
        {"jpg", "JPG"},   {"JPEG", "JPG"},  {"jpe", "JPG"},   {"heic", "HEIC"},
        {"HEIF", "HEIC"}, {"png", "PNG"},   {"tif", "TIFF"},  {"TIFF", "TIFF"},
        {"dng", "DNG"},   {"ORF", "RAW"},   {"cr3", "RAW"},   {"3fr", "RAW"},
        {"psd", "PSD"},   {"mts", "VIDEO"}, {"MOV", "VIDEO"}, {"xyz", "RAW"}};
    for (const auto &[extension, word] : formats)
        EXPECT_EQ(Writer::fileFormat(extension), word) << extension;

    EXPECT_EQ(Writer::catalogExtensions().size(), 29);
    EXPECT_EQ(Writer::rawExtensions().size(), 15);
    // DNG has its own word, DNG, so it is not among the raw extensions.
    EXPECT_FALSE(Writer::rawExtensions().contains("dng"));

    // Letters for orientations 1 to 8 in order; 0 and 9, outside that range, give none.
    const QStringList letters{"AB", "BA", "CD", "DC", "AD", "BC", "CB", "DA"};
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(Writer::orientationLetters(n), letters.at(n - 1));
    EXPECT_EQ(Writer::orientationLetters(0), std::nullopt);
    EXPECT_EQ(Writer::orientationLetters(9), std::nullopt);
}

} // namespace
