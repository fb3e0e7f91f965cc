/*
 * Checks how FileCopier reads capture dates, shifts EXIF date texts, names the extensions it can
 * retime and builds a capture window over a list of source files. Each test writes fixture bytes
 * into a QTemporaryDir and compares the FileCopier result with a table of expected values. The
 * window tests use files that hold no embedded date, so only their modification time can date
 * them.
 */
#include "metadata/CaptureDates.h"

#include "model/CopyTypes.h"
#include "support/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace imagefixtures;

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The original text is one second before the digitized one, so a read giving 07:08:09 shows
// DateTimeOriginal chosen over DateTimeDigitized; the modified text is months away, so a fall-back
// to it is easy to see.
const QByteArray original = "2024:05:06 07:08:09";
const QByteArray digitized = "2024:05:06 07:08:10";
const QByteArray modified = "2025:01:02 03:04:05";
const ExifDates allDates{original, digitized, modified};

// The name is also the file name, so its extension is part of each case; an empty expected value
// means no date may be found.
struct ReadCase {
    const char *name;
    QByteArray bytes;
    std::optional<QDateTime> expected;
};

TEST(CaptureDates, ReadsTheCaptureDateOfEveryKind)
{
    const QDateTime taken = local(2024, 5, 6, 7, 8, 9);
    const QDateTime saved = local(2025, 1, 2, 3, 4, 5);
    // Only the plain DateTime text is present, so these files must fall back to it and read as
    // saved.
    const ExifDates onlyDateTime{std::nullopt, std::nullopt, modified};
    const ReadCase cases[] = {
        {"IMG_0001.JPG", jpeg(allDates), taken},
        {"only-datetime.jpg", jpeg(onlyDateTime), saved},
        // London skips 01:00 to 02:00 that night: the time lands just after the change.
        {"skipped-hour.jpg", jpeg({QByteArray("2024:03:31 01:30:00"), {}, {}}),
         QDateTime(QDate(2024, 3, 31), QTime(1, 30), QTimeZone::utc())},
        {"no-dates.jpg", jpeg({}), std::nullopt},
        {"unparseable.jpg", jpeg({QByteArray("0000:00:00 00:00:00"), {}, {}}), std::nullopt},
        {"picture.png", png(allDates), taken},
        {"scan.tif", tiffImage(allDates, TiffFlavour::tiff), taken},
        {"IMG_0002.DNG", tiffImage(allDates, TiffFlavour::dng), taken},
        {"IMG_0003.CR2", tiffImage(allDates, TiffFlavour::cr2), taken},
        {"DSC_0004.NEF", tiffImage(onlyDateTime, TiffFlavour::nef), saved},
        {"DSC05.ARW", tiffImage(allDates, TiffFlavour::arw), taken},
        {"IMG_0006.HEIC", heif(allDates), taken},
        {"IMG_0008.CR3", cr3(allDates), taken},
        {"IMG_0009.CR3", cr3(onlyDateTime), saved},
        {"IMG_0007.HEIF", heif(allDates, ExifStorage::itemData), taken},
        {"notes.txt", "2024:05:06 07:08:09 is not an image", std::nullopt},
        {"empty.jpg", {}, std::nullopt},
    };
    QTemporaryDir dir;
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        // QDateTime equality compares moments, so the UTC value of the skipped-hour case can match
        // a date read in local time.
        EXPECT_EQ(FileCopier::captureDate(path), c.expected);
    }
    EXPECT_EQ(FileCopier::captureDate(dir.filePath(QStringLiteral("missing.jpg"))), std::nullopt);
}

// Eight threads each read three files ten times, so 8 × 10 × 3 = 240 matches are needed; no read
// happens before the threads start, so the reader's first use is itself concurrent.
TEST(CaptureDates, ReadsFromSeveralThreadsFromTheFirstCallOn)
{
    QTemporaryDir dir;
    const QStringList paths{dir.filePath(QStringLiteral("a.jpg")),
                            dir.filePath(QStringLiteral("b.heic")),
                            dir.filePath(QStringLiteral("c.png"))};
    ASSERT_TRUE(writeFile(paths[0], jpeg(allDates)));
    ASSERT_TRUE(writeFile(paths[1], heif(allDates)));
    ASSERT_TRUE(writeFile(paths[2], png(allDates)));
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                for (const QString &path : paths)
                    found += FileCopier::captureDate(path) == local(2024, 5, 6, 7, 8, 9);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(found, 8 * 10 * 3);
}

TEST(CaptureDates, ShiftsDateTextByClockArithmetic)
{
    struct Case {
        const char *text;
        double seconds;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        // 01:30 does not exist in London on this night; the text is moved all the same.
        {"2024:03:31 01:30:00", 3600, QStringLiteral("2024:03:31 02:30:00")},
        {"2024:03:01 00:10:00", -86400, QStringLiteral("2024:02:29 00:10:00")},
        {"2023:12:31 23:59:59", 1, QStringLiteral("2024:01:01 00:00:00")},
        {"2024:10:27 01:30:00", 0.4, QStringLiteral("2024:10:27 01:30:00")},
        {"2024:05:06 07:08:09", 0, QStringLiteral("2024:05:06 07:08:09")},
        {"9999:12:31 23:00:00", 7200, std::nullopt},
        {"2024-05-06 07:08:09", 60, std::nullopt},
        {"2024:02:30 07:08:09", 60, std::nullopt},
        {"2024:05:06 07:08", 60, std::nullopt},
        {"", 60, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FileCopier::shiftedDateText(QString::fromLatin1(c.text), c.seconds), c.expected);
    }
}

// The whole set is compared, so any extra extension, raw ones included, fails the test.
TEST(CaptureDates, RetimesOnlyTheImageKindsItCanRewrite)
{
    const auto &extensions = FileCopier::retimeExtensions();
    EXPECT_EQ(extensions,
              (QSet<QString>{"jpg", "jpeg", "jpe", "heic", "heif", "tif", "tiff", "png"}));
}

// fileDated writes plain text, so the file has no embedded date, then sets its modification time;
// sourceFile gives each entry a fresh id.
class CaptureWindowTest : public ::testing::Test {
protected:
    // A file whose only date is its modification time.
    SourceFile fileDated(const QString &name, const QDateTime &when)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        // Flushed before the time is set, so that bytes still buffered are not written on close,
        // stamping the file with the current time instead.
        file.flush();
        EXPECT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
        return sourceFile(path);
    }
    SourceFile sourceFile(const QString &path)
    {
        return SourceFile{QUuid::createUuid(), QUrl::fromLocalFile(path),
                          QFileInfo(path).fileName(), 0, std::nullopt};
    }
    QTemporaryDir m_dir;
};

// Traced from the table: 11 or 12 files are all sampled; of 24, positions 0, 2, ..., 22 and the
// last, 23; of 25, every second one, already ending on 24; of 100, 0, 8, ..., 96 and the last, 99.
// The end is base plus one minute per position of the last sampled file.
TEST_F(CaptureWindowTest, SamplesAtMostEighteenFilesAndAlwaysTheLast)
{
    // Sampled files carry dates one minute apart; a file outside the sample is dated years away,
    // so that sampling it would widen the window.
    const QDateTime base = local(2024, 6, 1, 10, 0, 0);
    struct Case {
        int count;
        QList<int> sampled;
    };
    auto range = [](int to, int step) {
        QList<int> positions;
        for (int i = 0; i < to; i += step)
            positions.append(i);
        return positions;
    };
    const Case cases[] = {
        {1, {0}},           {11, range(11, 1)},
        {12, range(12, 1)}, {24, range(24, 2) << 23},
        {25, range(25, 2)}, {100, range(100, 8) << 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        QList<SourceFile> files;
        for (int i = 0; i < c.count; ++i) {
            const bool sampled = c.sampled.contains(i);
            const QDateTime when =
                sampled ? base.addSecs(60 * i) : (i % 2 ? base.addYears(-5) : base.addYears(5));
            // The count is in the name because the fixture folder is shared by every case.
            files.append(fileDated(QStringLiteral("%1-%2.mov").arg(c.count).arg(i), when));
        }
        const auto window = FileCopier::captureWindow(files);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->start, base);
        EXPECT_EQ(window->end, base.addSecs(60 * c.sampled.last()));
    }
}

// The photo's file time is when it was written, later than clipTime, so an end equal to clipTime
// shows the photo was dated by its EXIF text; the clip falls back to its modification time and the
// missing file is skipped.
TEST_F(CaptureWindowTest, PrefersCaptureDatesAndFallsBackToModificationDates)
{
    const QString photo = m_dir.filePath(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(writeFile(photo, jpeg(allDates)));
    const QDateTime clipTime = local(2024, 5, 7, 12, 0, 0);
    const QList<SourceFile> files{
        sourceFile(photo),
        fileDated(QStringLiteral("CLIP.MOV"), clipTime),
        sourceFile(m_dir.filePath(QStringLiteral("gone.jpg"))),
    };
    const auto window = FileCopier::captureWindow(files);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, local(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(window->end, clipTime);
}

TEST_F(CaptureWindowTest, GivesNoWindowWithoutAnyDate)
{
    EXPECT_EQ(FileCopier::captureWindow({}), std::nullopt);
    const QList<SourceFile> missing{sourceFile(m_dir.filePath(QStringLiteral("a.jpg"))),
                                    sourceFile(m_dir.filePath(QStringLiteral("b.mov")))};
    EXPECT_EQ(FileCopier::captureWindow(missing), std::nullopt);
}

} // namespace
