/*
 * Checks that FileCopier::retime shifts the capture-date texts of rewritable images by a number of
 * seconds, and leaves raws, videos, undated or unreadable files byte for byte. Each case writes
 * fixture bytes into a fresh temporary folder, retimes the file in place, reads the dates back
 * through Exiv2 or through HeifDatePatch, and compares the bytes left outside the dates. Every
 * case also checks that no ".retime-*" temporary stays behind. The last two tests cover the checks
 * behind a rewrite: FileCopier::sameImageData, which must ignore metadata but see pixel changes,
 * and HeifDatePatch::onlyPatchedBytesDiffer, which must accept only the patched date bytes
 * changing.
 */
#include "ImageFixtures.h"
#include "copy/CaptureDates.h"
#include "copy/HeifDatePatch.h"

#include <QDir>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <memory>

using namespace imagefixtures;

namespace imagefixtures {
// Lets gtest print ExifDates in failure messages as "original / digitized / dateTime", with "none"
// for an absent text; it sits in the type's own namespace so argument-dependent lookup finds it.
void PrintTo(const ExifDates &dates, std::ostream *out)
{
    auto show = [](const std::optional<QByteArray> &text) {
        return text ? text->toStdString() : std::string("none");
    };
    *out << show(dates.dateTimeOriginal) << " / " << show(dates.dateTimeDigitized) << " / "
         << show(dates.dateTime);
}
} // namespace imagefixtures
using FileCopier::RetimeOutcome;

namespace {

// Fixture texts: digitized is one second after original, and saved is on another day, so each
// field's shift can be told apart.
const QByteArray original = "2024:05:06 07:08:09";
const QByteArray digitized = "2024:05:06 07:08:10";
const QByteArray saved = "2025:01:02 03:04:05";
const ExifDates allDates{original, digitized, saved};

// The three capture-time texts as Exiv2 reads them back.
ExifDates exifDatesOf(const QString &path)
{
    // The path is turned into the platform's file-name encoding before Exiv2 opens it.
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    image->readMetadata();
    // An absent key yields nullopt rather than an empty text, so a missing field never compares
    // equal to a written one.
    auto text = [&](const char *key) -> std::optional<QByteArray> {
        const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
        if (it == image->exifData().end())
            return std::nullopt;
        return QByteArray::fromStdString(it->toString());
    };
    return {text("Exif.Photo.DateTimeOriginal"), text("Exif.Photo.DateTimeDigitized"),
            text("Exif.Image.DateTime")};
}

// An unreadable HEIF patch gives ExifDates with all three fields absent.
ExifDates heifDatesOf(const QString &path)
{
    const auto patch = HeifDatePatch::read(path);
    if (!patch)
        return {};
    using Field = HeifDatePatch::Field;
    return {patch->text(Field::dateTimeOriginal), patch->text(Field::dateTimeDigitized),
            patch->text(Field::dateTime)};
}

// Names starting with '.' are hidden on Unix, so QDir::Hidden is needed for the temporaries to be
// listed at all.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".retime-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Each from→to pair replaces every occurrence, in list order, so a later pair also sees the text
// written by an earlier one.
QByteArray replaced(QByteArray bytes, const QList<std::pair<QByteArray, QByteArray>> &changes)
{
    for (const auto &[from, to] : changes)
        bytes.replace(from, to);
    return bytes;
}

// Chooses how much of the file outside the metadata a retimed case must keep unchanged.
enum class Check {
    jpegData,     // the scan data after the metadata must be unchanged
    pngData,      // the IHDR and IDAT chunks must be unchanged
    onlyTheDates, // every byte but the date texts must be unchanged
};

// One retime case: `seconds` is the shift passed to retime, `expected` the dates read back
// afterwards, and `heif` selects HeifDatePatch instead of Exiv2 for reading them.
struct RetimeCase {
    const char *name;
    QByteArray bytes;
    double seconds;
    ExifDates expected;
    Check check;
    bool heif = false;
};

TEST(Retime, MovesTheDatesOfEveryRewritableKindAndNothingElse)
{
    // Each text of allDates moved on by 3600 seconds.
    const ExifDates hourLater{"2024:05:06 08:08:09", "2024:05:06 08:08:10", "2025:01:02 04:04:05"};
    // 01:30 plus an hour is expected to read 02:30, so the shift is checked as arithmetic on the
    // text with no local time zone applied.
    const ExifDates springForward{"2024:03:31 01:30:00", std::nullopt, std::nullopt};
    // Moving 00:10 on 1 March back by 86400 seconds must land on 29 February, which exists in
    // 2024.
    const ExifDates leapDay{"2024:03:01 00:10:00", "2024:03:01 00:10:00", "2024:03:01 00:10:00"};
    const QByteArray leapDayShifted = "2024:02:29 00:10:00";
    const RetimeCase cases[] = {
        {"IMG_0001.JPG", jpeg(allDates), 3600, hourLater, Check::jpegData},
        {"dst.jpeg", jpeg(springForward), 3600, {"2024:03:31 02:30:00", {}, {}}, Check::jpegData},
        {"picture.png", png(allDates), 3600, hourLater, Check::pngData},
        {"scan.TIF", tiffImage(allDates, TiffFlavour::tiff), 3600, hourLater, Check::onlyTheDates},
        {"IMG_0002.HEIC", heif(allDates), 3600, hourLater, Check::onlyTheDates, true},
        {"IMG_0003.heif", heif(leapDay, ExifStorage::itemData), -86400,
         ExifDates{leapDayShifted, leapDayShifted, leapDayShifted}, Check::onlyTheDates, true},
    };
    // Each case gets its own temporary folder, so the leftovers check sees only that case's files.
    for (const RetimeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));

        const auto result = FileCopier::retime(path, c.seconds);

        EXPECT_EQ(result.outcome, RetimeOutcome::retimed) << result.detail.toStdString();
        // HEIF files are read back through the same patch reader retime uses; every other kind
        // goes through Exiv2.
        EXPECT_EQ(c.heif ? heifDatesOf(path) : exifDatesOf(path), c.expected);
        const QByteArray after = readFile(path);
        switch (c.check) {
        case Check::jpegData:
            EXPECT_TRUE(after.endsWith(jpegImageData()));
            break;
        case Check::pngData:
            // The fixture chunks are searched as two separate pieces, so other chunks may sit
            // between them after the rewrite.
            EXPECT_TRUE(after.contains(pngImageChunks().left(25)));
            EXPECT_TRUE(after.contains(pngImageChunks().mid(25)));
            break;
        case Check::onlyTheDates:
            // Worked example for the leap-day case: the first three pairs find nothing in its
            // bytes, and the last turns each "2024:03:01 00:10:00" into "2024:02:29 00:10:00"; in
            // the other cases the last pair finds nothing.
            EXPECT_EQ(after, replaced(c.bytes, {{original, *c.expected.dateTimeOriginal},
                                                {digitized, *c.expected.dateTimeDigitized},
                                                {saved, *c.expected.dateTime},
                                                {"2024:03:01 00:10:00", leapDayShifted}}));
            break;
        }
        // A successful rewrite must also remove its temporary.
        EXPECT_EQ(leftovers(dir.path()), QStringList());
    }
}

TEST(Retime, LeavesRawsVideosAndUndatedImagesByteForByte)
{
    const RetimeCase cases[] = {
        {"IMG_0001.CR2", tiffImage(allDates, TiffFlavour::cr2), 3600, {}, Check::onlyTheDates},
        {"DSC_0002.NEF", tiffImage(allDates, TiffFlavour::nef), 3600, {}, Check::onlyTheDates},
        {"DSC00003.ARW", tiffImage(allDates, TiffFlavour::arw), 3600, {}, Check::onlyTheDates},
        {"IMG_0004.dng", tiffImage(allDates, TiffFlavour::dng), 3600, {}, Check::onlyTheDates},
        // A raw name wins even over a container the rewriter could handle.
        {"IMG_0005.CR3", heif(allDates), 3600, {}, Check::onlyTheDates},
        {"CLIP0006.MOV", QByteArray(64, 'm'), 3600, {}, Check::onlyTheDates},
        {"no-dates.jpg", jpeg({}), 3600, {}, Check::onlyTheDates},
        {"bad-date.jpg", jpeg({"2024:13:45 99:00:00", {}, {}}), 3600, {}, Check::onlyTheDates},
        {"not-an-image.png", "plain text", 3600, {}, Check::onlyTheDates},
        {"no-dates.heic", heif({}), 3600, {}, Check::onlyTheDates},
    };
    for (const RetimeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));

        // Every case here must report unchanged and leave the exact bytes that were written.
        EXPECT_EQ(FileCopier::retime(path, c.seconds).outcome, RetimeOutcome::unchanged);
        EXPECT_EQ(readFile(path), c.bytes);
        EXPECT_EQ(leftovers(dir.path()), QStringList());
    }
}

TEST(Retime, AFailedRewriteLeavesTheImageAsItWas)
{
    // Something else already holds the temporary name, so the rewrite cannot be prepared.
    for (const QByteArray &bytes : {jpeg(allDates), heif(allDates)}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
        ASSERT_TRUE(writeFile(path, bytes));
        // A folder taking the temporary name retime would use, ".retime-" followed by the file
        // name, blocks the rewrite before it starts.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".retime-IMG_0001.HEIC")));

        const auto result = FileCopier::retime(path, 3600);

        EXPECT_EQ(result.outcome, RetimeOutcome::failed);
        // A failure must carry a reason.
        EXPECT_FALSE(result.detail.isEmpty());
        EXPECT_EQ(readFile(path), bytes);
    }
}

TEST(Retime, ImageDataCheckSeesChangesOutsideTheMetadata)
{
    // Toggles the lowest bit of the middle byte of the first occurrence of `inside`; an 8-byte
    // piece found at offset 100 has byte 104 flipped.
    auto flipped = [](QByteArray bytes, const QByteArray &inside) {
        const qsizetype at = bytes.indexOf(inside) + inside.size() / 2;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    const QByteArray tiff = tiffImage(allDates, TiffFlavour::tiff);
    struct Case {
        const char *name;
        QByteArray first;
        QByteArray second;
        bool same;
    };
    // Differing metadata must still count as the same image, one flipped bit in the image data
    // must not, and a format the check cannot read counts as different even when the bytes are
    // identical.
    const Case cases[] = {
        {"jpeg metadata", jpeg(allDates), jpeg({}), true},
        {"jpeg scan", jpeg(allDates), flipped(jpeg(allDates), jpegImageData()), false},
        {"png metadata", png(allDates), png({}), true},
        {"png pixels", png(allDates), flipped(png(allDates), pngImageChunks().mid(25)), false},
        {"tiff metadata", tiff, tiffImage({saved, saved, saved}, TiffFlavour::tiff), true},
        {"tiff pixels", tiff, flipped(tiff, tiffPixels()), false},
        {"unknown format", "plain text", "plain text", false},
    };
    // One folder serves every case; "first" and "second" are written anew each time.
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

TEST(Retime, HeifPatchCheckAcceptsOnlyThePatchedBytesChanging)
{
    QTemporaryDir dir;
    const QString originalPath = dir.filePath(QStringLiteral("a.heic"));
    const QByteArray bytes = heif(allDates);
    ASSERT_TRUE(writeFile(originalPath, bytes));
    const auto patch = HeifDatePatch::read(originalPath);
    ASSERT_TRUE(patch);
    // The fixture is expected to yield exactly three date texts with their offsets.
    ASSERT_EQ(patch->dates().size(), 3);
    QList<HeifDatePatch::DateText> replacements = patch->dates();
    // The new text has the same 19 characters as the old ones, so overwriting in place keeps every
    // offset valid.
    for (auto &date : replacements)
        date.text = "2030:01:01 00:00:00";
    QByteArray patched = bytes;
    for (const auto &date : replacements)
        patched.replace(date.offset, date.text.size(), date.text);

    QByteArray outside = patched;
    // A change in the last byte, well outside any date text.
    outside[outside.size() - 1] = 'x';
    QByteArray missed = patched;
    // Restores the second date's original 19 bytes, as if that one date had never been written.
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
        // Each candidate is compared against the original file and the intended replacements.
        EXPECT_EQ(HeifDatePatch::onlyPatchedBytesDiffer(originalPath, candidate, replacements),
                  c.accepted);
    }
}

} // namespace
