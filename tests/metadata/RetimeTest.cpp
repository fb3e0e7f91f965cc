/*
 * Checks FileCopier::retime, which moves the capture-date texts inside an image file by a number
 * of seconds, and the two checks that confirm such a rewrite left the image itself alone. Dates
 * are read back through Exiv2, or through HeifDatePatch for HEIF, and results are compared byte
 * for byte or by the image data that must survive. A rewrite works through a temporary entry named
 * .retime- plus the file name; each test asserts no such entry is left, and one blocks that name
 * to force a failure.
 */
#include "metadata/CaptureDates.h"
#include "metadata/HeifDatePatch.h"
#include "support/ImageFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace imagefixtures {
// How a failed comparison shows a set of dates.
void PrintTo(const ExifDates &dates, std::ostream *out)
{
    auto show = [](const std::optional<QByteArray> &text) {
        return text ? text->toStdString() : std::string("none");
    };
    *out << show(dates.dateTimeOriginal) << " / " << show(dates.dateTimeDigitized) << " / "
         << show(dates.dateTime);
}
} // namespace imagefixtures

namespace {

using namespace imagefixtures;
using FileCopier::RetimeOutcome;

const QByteArray shotOriginal = "2024:05:06 07:08:09";
const QByteArray shotDigitized = "2024:05:06 07:08:10";
const QByteArray saved = "2025:01:02 03:04:05";
const ExifDates shotDates{shotOriginal, shotDigitized, saved};

// The three capture-time texts as Exiv2 reads them back.
ExifDates exifDatesOf(const QString &path)
{
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    image->readMetadata();
    // A missing key gives no value, so an absent date and an empty one stay apart.
    auto text = [&](const char *key) -> std::optional<QByteArray> {
        const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
        if (it == image->exifData().end())
            return std::nullopt;
        return QByteArray::fromStdString(it->toString());
    };
    return {text("Exif.Photo.DateTimeOriginal"), text("Exif.Photo.DateTimeDigitized"),
            text("Exif.Image.DateTime")};
}

ExifDates heifDatesOf(const QString &path)
{
    // A file HeifDatePatch cannot read gives three empty dates, the same as a file with no dates.
    const auto patch = HeifDatePatch::read(path);
    if (!patch)
        return {};
    using Field = HeifDatePatch::Field;
    return {patch->text(Field::dateTimeOriginal), patch->text(Field::dateTimeDigitized),
            patch->text(Field::dateTime)};
}

QStringList leftovers(const QString &folder)
{
    // The names start with a dot, so Hidden is needed for QDir to list them on Unix.
    return QDir(folder).entryList({QStringLiteral(".retime-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A PNG whose Exif Exiv2 wrote itself, as a "Raw profile type exif" text chunk.
QByteArray pngWithExiv2Exif(const ExifDates &dates)
{
    // Starts from a dateless PNG and lets Exiv2 add the tags and save, so the metadata layout is
    // Exiv2's rather than the fixture builder's; the folder is removed on return, after the bytes
    // are read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exiv2.png"));
    writeFile(path, png({}));
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    image->readMetadata();
    if (dates.dateTimeOriginal)
        image->exifData()["Exif.Photo.DateTimeOriginal"] = dates.dateTimeOriginal->toStdString();
    if (dates.dateTimeDigitized)
        image->exifData()["Exif.Photo.DateTimeDigitized"] = dates.dateTimeDigitized->toStdString();
    if (dates.dateTime)
        image->exifData()["Exif.Image.DateTime"] = dates.dateTime->toStdString();
    image->writeMetadata();
    return readFile(path);
}

enum class Check {
    jpegData,     // the scan data after the metadata must be unchanged
    pngData,      // the IHDR and IDAT chunks must be unchanged
    onlyTheDates, // the file must be byte for byte the fixture built with the new dates
};

// build runs twice per case: on before to make the input, and on after to make the bytes an
// onlyTheDates case must match.
struct RetimeCase {
    const char *name;
    std::function<QByteArray(const ExifDates &)> build;
    ExifDates before;
    double seconds;
    ExifDates after;
    Check check;
    bool heif = false;
};

TEST(Retime, MovesTheDatesOfEveryRewritableKindAndNothingElse)
{
    const ExifDates hourLater{"2024:05:06 08:08:09", "2024:05:06 08:08:10", "2025:01:02 04:04:05"};
    const QByteArray leapDay = "2024:03:01 00:10:00";
    const QByteArray leapDayShifted = "2024:02:29 00:10:00";
    const auto tiff = [](const ExifDates &dates) { return tiffImage(dates, TiffFlavour::tiff); };
    const auto heifInIdat = [](const ExifDates &dates) {
        return heif(dates, ExifStorage::itemData);
    };
    // picture.png can be rebuilt by the fixture builder and is compared whole, while exiv2.PNG has
    // Exiv2's layout, so only its image chunks are checked. The item-data HEIF shifts back a day
    // across the leap day and has no DateTime, which must stay absent.
    const RetimeCase cases[] = {
        {"IMG_0001.JPG", jpeg, shotDates, 3600, hourLater, Check::jpegData},
        // 01:30 does not exist in London that night; the text moves all the same.
        {"dst.jpeg",
         jpeg,
         {"2024:03:31 01:30:00", {}, {}},
         3600,
         {"2024:03:31 02:30:00", {}, {}},
         Check::jpegData},
        {"picture.png", png, shotDates, 3600, hourLater, Check::onlyTheDates},
        {"exiv2.PNG", pngWithExiv2Exif, shotDates, 3600, hourLater, Check::pngData},
        {"scan.TIF", tiff, shotDates, 3600, hourLater, Check::onlyTheDates},
        {"IMG_0002.HEIC", [](const ExifDates &d) { return heif(d); }, shotDates, 3600, hourLater,
         Check::onlyTheDates, true},
        {"IMG_0003.heif",
         heifInIdat,
         {leapDay, leapDay, {}},
         -86400,
         {leapDayShifted, leapDayShifted, {}},
         Check::onlyTheDates,
         true},
    };
    for (const RetimeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.build(c.before)));

        const auto result = FileCopier::retime(path, c.seconds);

        // The detail text is printed when the outcome is not retimed.
        EXPECT_EQ(result.outcome, RetimeOutcome::retimed) << result.detail.toStdString();
        EXPECT_EQ(c.heif ? heifDatesOf(path) : exifDatesOf(path), c.after);
        const QByteArray after = readFile(path);
        switch (c.check) {
        case Check::jpegData:
            EXPECT_TRUE(after.endsWith(jpegImageData()));
            break;
        case Check::pngData:
            // The image chunks are sought as two runs, split after 25 bytes, so the check still
            // holds if the rewrite puts other bytes between them.
            EXPECT_TRUE(after.contains(pngImageChunks().left(25)));
            EXPECT_TRUE(after.contains(pngImageChunks().mid(25)));
            break;
        case Check::onlyTheDates:
            EXPECT_EQ(after, c.build(c.after));
            break;
        }
        EXPECT_EQ(leftovers(dir.path()), QStringList());
    }
}

// Each file must give unchanged and keep every byte. Raw kinds go by name: IMG_0010.CR3 holds a
// HEIF the patcher could handle and is still left alone. Files with no dates, an unparseable date,
// or text instead of image data leave nothing to shift.
TEST(Retime, LeavesRawsVideosAndUndatedImagesByteForByte)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"IMG_0001.CR2", tiffImage(shotDates, TiffFlavour::cr2)},
        {"DSC_0002.NEF", tiffImage(shotDates, TiffFlavour::nef)},
        {"DSC00003.ARW", tiffImage(shotDates, TiffFlavour::arw)},
        {"IMG_0004.dng", tiffImage(shotDates, TiffFlavour::dng)},
        {"IMG_0005.CR3", cr3(shotDates)},
        // A raw name wins even over a container the rewriter could handle.
        {"IMG_0010.CR3", heif(shotDates)},
        {"CLIP0006.MOV", QByteArray(64, 'm')},
        {"no-dates.jpg", jpeg({})},
        {"bad-date.jpg", jpeg({"2024:13:45 99:00:00", {}, {}})},
        {"not-an-image.png", "plain text"},
        {"no-dates.heic", heif({})},
        {"no-dates.png", png({})},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(writeFile(path, bytes));

        EXPECT_EQ(FileCopier::retime(path, 3600).outcome, RetimeOutcome::unchanged);
        EXPECT_EQ(readFile(path), bytes);
        EXPECT_EQ(leftovers(dir.path()), QStringList());
    }
}

TEST(Retime, AFailedRewriteLeavesTheImageAsItWas)
{
    // Something else already holds the temporary name, so the rewrite cannot be prepared. The
    // content picks the rewriter: Exiv2 for the JPEG, the in-place patch for the HEIF.
    for (const QByteArray &bytes : {jpeg(shotDates), heif(shotDates)}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
        ASSERT_TRUE(writeFile(path, bytes));
        // A folder holds the temporary name, so preparing the rewrite fails before the image is
        // touched.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".retime-IMG_0001.HEIC")));

        const auto result = FileCopier::retime(path, 3600);

        EXPECT_EQ(result.outcome, RetimeOutcome::failed);
        // A failure must carry a reason in its detail.
        EXPECT_FALSE(result.detail.isEmpty());
        EXPECT_EQ(readFile(path), bytes);
    }
}

// sameImageData must give true when only metadata differs and false when pixel data differs. The
// unknown format gives false even for two identical files, so false means the image data could not
// be shown equal, not only that it differs.
TEST(Retime, ImageDataCheckSeesChangesOutsideTheMetadata)
{
    // Flips the lowest bit of the byte at the middle of the first occurrence of inside.
    auto flipped = [](QByteArray bytes, const QByteArray &inside) {
        const qsizetype at = bytes.indexOf(inside) + inside.size() / 2;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    const QByteArray tiff = tiffImage(shotDates, TiffFlavour::tiff);
    struct Case {
        const char *name;
        QByteArray first;
        QByteArray second;
        bool same;
    };
    const Case cases[] = {
        {"jpeg metadata", jpeg(shotDates), jpeg({}), true},
        {"jpeg scan", jpeg(shotDates), flipped(jpeg(shotDates), jpegImageData()), false},
        {"png metadata", png(shotDates), png({}), true},
        {"png pixels", png(shotDates), flipped(png(shotDates), pngImageChunks().mid(25)), false},
        {"tiff metadata", tiff, tiffImage({saved, saved, saved}, TiffFlavour::tiff), true},
        {"tiff pixels", tiff, flipped(tiff, tiffPixels()), false},
        {"unknown format", "plain text", "plain text", false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = dir.filePath(QStringLiteral("first"));
        const QString second = dir.filePath(QStringLiteral("second"));
        ASSERT_TRUE(writeFile(first, c.first));
        ASSERT_TRUE(writeFile(second, c.second));
        EXPECT_EQ(FileCopier::sameImageData(first, second), c.same);
    }
}

// The accepted candidate is built by hand: each of the three date offsets is overwritten with a
// 19-byte text, the length of the date it replaces. The check must then refuse a changed last
// byte, a date left at its old bytes, and one extra byte at the end.
TEST(Retime, HeifPatchCheckAcceptsOnlyThePatchedBytesChanging)
{
    QTemporaryDir dir;
    const QString originalPath = dir.filePath(QStringLiteral("a.heic"));
    const QByteArray bytes = heif(shotDates);
    ASSERT_TRUE(writeFile(originalPath, bytes));
    const auto patch = HeifDatePatch::read(originalPath);
    ASSERT_TRUE(patch);
    // shotDates holds all three dates, so the patch must find three.
    ASSERT_EQ(patch->dates().size(), 3);
    QList<HeifDatePatch::Replacement> replacements;
    for (const auto &date : patch->dates())
        replacements.append({date.offset, "2030:01:01 00:00:00"});
    QByteArray patched = bytes;
    for (const auto &replacement : replacements)
        patched.replace(replacement.offset, replacement.bytes.size(), replacement.bytes);

    QByteArray outside = patched;
    outside[outside.size() - 1] = 'x';
    QByteArray missed = patched;
    // Puts back the original 19 bytes at the second date's offset, as if that replacement had not
    // been written.
    missed.replace(replacements[1].offset, 19, bytes.mid(replacements[1].offset, 19));
    struct Case {
        const char *name;
        QByteArray candidate;
        bool accepted;
    };
    const Case cases[] = {
        {"exact patch", patched, true},
        {"a byte outside changed", outside, false},
        {"a date not written", missed, false},
        {"longer file", patched + 'x', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString candidate = dir.filePath(QStringLiteral("b.heic"));
        ASSERT_TRUE(writeFile(candidate, c.candidate));
        EXPECT_EQ(HeifDatePatch::onlyPatchedBytesDiffer(originalPath, candidate, replacements),
                  c.accepted);
    }
}

} // namespace
