/*
 * Tests the shootfolder functions that name a shoot folder, and the CopyTaskController steps that
 * use them. The pure helpers come first: keeping one booking per title, counting file dates near a
 * booking, picking a booking or a short list from the scanned files, dated default names, detail
 * values and the subfolder prefixes searched. A fixture with a real destination folder checks how
 * a card's files are recognised there and which numbered folder name is reused or proposed. The
 * last fixture resets the shared settings. It then drives a controller over real temporary card
 * and destination folders, with fake calendar and naming services.
 */
#include "copy/ShootFolderNaming.h"

#include "copy/CopyTaskController.h"
#include "copy/fakes/FakeTaskServices.h"
#include "model/AppSettings.h"
#include "model/CopyTypes.h"
#include "model/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>
#include <memory>

using namespace shootfolder;

namespace {

// Fixed in UTC, so booking and file times do not move with the machine's time zone.
const QDateTime noon(QDate(2024, 5, 18), QTime(12, 0), QTimeZone::utc());

// at(90) is 13:30 UTC on the same day, and negative minutes go before noon.
QDateTime at(int minutesFromNoon)
{
    return noon.addSecs(qint64(minutesFromNoon) * 60);
}

ShootEvent booking(const QString &title, int startMinute, int minutes)
{
    ShootEvent event;
    event.title = title;
    event.start = at(startMinute);
    event.end = at(startMinute + minutes);
    return event;
}

ShootEvent allDay(const QString &title)
{
    ShootEvent event;
    event.title = title;
    // Runs from midnight to midnight UTC of noon's date, so every at() within ±12 hours lies
    // inside it.
    event.start = QDateTime(noon.date(), QTime(0, 0), QTimeZone::utc());
    event.end = event.start.addDays(1);
    event.isAllDay = true;
    return event;
}

SourceFile sourceFile(const QString &relativePath, qint64 size,
                      std::optional<QDateTime> modified = std::nullopt)
{
    SourceFile file;
    file.id = QUuid::createUuid();
    // The URL's card path is never created on disk.
    file.url = QUrl::fromLocalFile(QStringLiteral("/media/user/EOS_DIGITAL/") + relativePath);
    file.relativePath = relativePath;
    file.size = size;
    file.modified = modified;
    return file;
}

// `count` files taken one a minute from `firstMinute` on.
QList<SourceFile> takenFrom(int firstMinute, int count)
{
    QList<SourceFile> files;
    for (int i = 0; i < count; ++i)
        files.append(sourceFile(QStringLiteral("DCIM/IMG_%1.JPG").arg(i), 1, at(firstMinute + i)));
    return files;
}

QStringList titles(const QList<ShootEvent> &events)
{
    QStringList result;
    for (const ShootEvent &event : events)
        result.append(event.title);
    return result;
}

// Titles that differ only in case count as one. The first booking is kept in its place in the
// list, and the later one is dropped.
TEST(ShootFolderNaming, KeepsTheFirstBookingOfEachTitleIgnoringCase)
{
    const QList<ShootEvent> events{booking(QStringLiteral("Smith wedding"), 0, 60),
                                   booking(QStringLiteral("Jones portraits"), 0, 60),
                                   booking(QStringLiteral("smith Wedding"), 120, 60)};
    const QList<ShootEvent> kept = firstOfEachTitle(events);
    EXPECT_EQ(titles(kept), (QStringList{"Smith wedding", "Jones portraits"}));
    EXPECT_EQ(kept[0].start, at(0));
}

// Booking 0–60 counts files from 30 minutes before its start to 30 after its end. Files at -30, 30
// and 90 count, and one second outside either edge does not, so the count is 3.
TEST(ShootFolderNaming, CountsFilesWithinHalfAnHourOfABookingBothEndsIncluded)
{
    const ShootEvent event = booking(QStringLiteral("Shoot"), 0, 60);
    const QList<QDateTime> dates{at(-30), at(-30).addSecs(-1), at(90), at(90).addSecs(1), at(30)};
    const QList<ScoredEvent> scored = scoreEvents({event}, dates);
    ASSERT_EQ(scored.size(), 1);
    EXPECT_EQ(scored[0].fileCount, 3);
}

TEST(ShootFolderNaming, DatesOnlyFilesWithAModificationDateMovedByTheShift)
{
    const QList<SourceFile> files{sourceFile(QStringLiteral("a.jpg"), 1, at(0)),
                                  sourceFile(QStringLiteral("b.jpg"), 1),
                                  sourceFile(QStringLiteral("c.jpg"), 1, at(10))};
    // Undated b.jpg is dropped. The shift is in seconds and may be fractional: 3600 moves 0 and 10
    // to 60 and 70 minutes, and -0.5 moves each back 500 ms.
    EXPECT_EQ(datedFiles(files, 3600), (QList<QDateTime>{at(60), at(70)}));
    EXPECT_EQ(datedFiles(files, -0.5),
              (QList<QDateTime>{at(0).addMSecs(-500), at(10).addMSecs(-500)}));
}

// Empty optionals mean matchEvents gave nothing of that kind: no pick, no list, no likely entry.
// The shift is in seconds.
struct MatchCase {
    const char *name;
    QList<ShootEvent> events;
    QList<SourceFile> files;
    double shift = 0;
    std::optional<QString> chosen;
    std::optional<QStringList> choices;
    std::optional<QString> likely;
};

TEST(ShootFolderNaming, MatchesBookingsToTheScannedFiles)
{
    const auto b = [](const char *title, int start, int minutes) {
        return booking(QString::fromUtf8(title), start, minutes);
    };
    // Bookings far apart so that each one's files fall in it alone.
    const auto slot = [](int i) { return i * 300; };
    const QList<SourceFile> undated{sourceFile(QStringLiteral("a.jpg"), 1),
                                    sourceFile(QStringLiteral("b.jpg"), 1)};
    // With 95 files in Smith and 5 in Jones, Smith is picked. 70 of 100 is a majority but 50 of
    // 100 is not. For 50, 30 and 20, the choices are ordered by count whatever the booking order,
    // and the first is likely; 40, 40 and 20 leave none likely. Six candidates are cut to the four
    // with most files. The all-day booking holds all 100 files and the wedding holds 95, yet the
    // shorter wedding is chosen.
    const MatchCase cases[] = {
        {"no bookings", {}, takenFrom(0, 10), 0, {}, {}, {}},
        {"one booking: the naming service decides alone",
         {b("Smith wedding", 0, 60)},
         takenFrom(0, 10),
         0,
         {},
         {},
         {}},
        {"two titles that differ only in case count as one",
         {b("Smith wedding", 0, 60), b("smith Wedding", 600, 60)},
         takenFrom(600, 10),
         0,
         {},
         {},
         {}},
        {"a short booking inside an all-day booking wins",
         {allDay(QStringLiteral("Studio day")), b("Smith wedding", 0, 120)},
         takenFrom(0, 95) + takenFrom(-300, 5),
         0,
         QStringLiteral("Smith wedding"),
         {},
         {}},
        {"two strong bookings of 60 and 90 minutes: the user picks",
         {b("Ceremony", 0, 60), b("Reception", 0, 90)},
         takenFrom(0, 50),
         0,
         {},
         QStringList{"Ceremony", "Reception"},
         {}},
        {"one strong booking among weak ones wins",
         {b("Smith", slot(0), 60), b("Jones", slot(1), 60)},
         takenFrom(slot(0), 95) + takenFrom(slot(1), 5),
         0,
         QStringLiteral("Smith"),
         {},
         {}},
        {"a single majority wins",
         {b("Smith", slot(0), 60), b("Jones", slot(1), 60)},
         takenFrom(slot(0), 30) + takenFrom(slot(1), 70),
         0,
         QStringLiteral("Jones"),
         {},
         {}},
        {"exactly half is no majority",
         {b("Smith", slot(0), 60), b("Jones", slot(1), 60)},
         takenFrom(slot(0), 50) + takenFrom(slot(1), 50),
         0,
         {},
         QStringList{"Smith", "Jones"},
         {}},
        {"40, 40 and 20: no likely choice",
         {b("A", slot(0), 60), b("B", slot(1), 60), b("C", slot(2), 60)},
         takenFrom(slot(2), 20) + takenFrom(slot(0), 40) + takenFrom(slot(1), 40),
         0,
         {},
         QStringList{"A", "B", "C"},
         {}},
        {"50, 30 and 20: the first is likely",
         {b("C", slot(2), 60), b("B", slot(1), 60), b("A", slot(0), 60)},
         takenFrom(slot(0), 50) + takenFrom(slot(1), 30) + takenFrom(slot(2), 20),
         0,
         {},
         QStringList{"A", "B", "C"},
         QStringLiteral("A")},
        {"six candidates: only the four best are offered",
         {b("F", slot(5), 60), b("E", slot(4), 60), b("D", slot(3), 60), b("C", slot(2), 60),
          b("B", slot(1), 60), b("A", slot(0), 60)},
         takenFrom(slot(0), 6) + takenFrom(slot(1), 5) + takenFrom(slot(2), 4) +
             takenFrom(slot(3), 3) + takenFrom(slot(4), 2) + takenFrom(slot(5), 1),
         0,
         {},
         QStringList{"A", "B", "C", "D"},
         QStringLiteral("A")},
        {"no dated files: every booking offered, none likely",
         {b("Smith", slot(0), 60), b("Jones", slot(1), 60)},
         undated,
         0,
         {},
         QStringList{"Smith", "Jones"},
         {}},
        {"the shift moves the files into the later booking",
         {b("Morning", 0, 60), b("Afternoon", 120, 60)},
         takenFrom(60, 30),
         3600,
         QStringLiteral("Afternoon"),
         {},
         {}},
    };
    // The two Smith titles become one booking, so nothing is offered even though the files lie in
    // the dropped one. A 3600-second shift moves files from minutes 60–89 to 120–149. That is
    // outside Morning's range, which ends at 90, and inside Afternoon's, which starts there.
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const EventMatch match = matchEvents(c.events, c.files, c.shift);
        // Results are compared by title only, with each optional turned into an optional title.
        EXPECT_EQ(match.chosen ? std::optional(match.chosen->title) : std::nullopt, c.chosen);
        EXPECT_EQ(match.choices ? std::optional(titles(*match.choices)) : std::nullopt, c.choices);
        EXPECT_EQ(match.likely ? std::optional(match.likely->title) : std::nullopt, c.likely);
    }
}

TEST(ShootFolderNaming, CountsVeryShortBookingsAsOneMinuteLong)
{
    // Zero-length and one-minute bookings are equally short, so neither wins by length; both hold
    // every file, so the user picks.
    const QList<ShootEvent> events{booking(QStringLiteral("Instant"), 0, 0),
                                   booking(QStringLiteral("Minute"), 0, 1),
                                   booking(QStringLiteral("Long"), 0, 600)};
    const EventMatch match = matchEvents(events, takenFrom(0, 10), 0);
    EXPECT_EQ(match.chosen, std::nullopt);
    ASSERT_TRUE(match.choices);
    EXPECT_EQ(titles(*match.choices), (QStringList{"Instant", "Minute", "Long"}));

    // Against the long booking alone the zero-length one wins.
    const EventMatch two = matchEvents({events[0], events[2]}, takenFrom(0, 10), 0);
    // Against the 600-minute booking, length decides, unlike 60 against 90 minutes in the table
    // above.
    ASSERT_TRUE(two.chosen);
    EXPECT_EQ(two.chosen->title, QStringLiteral("Instant"));
}

// start is the capture start if there is one; source is the scanned URL.
struct DefaultNameCase {
    const char *name;
    std::optional<QDateTime> start;
    bool calendarInUse;
    std::optional<QUrl> source;
    QString expected;
};

TEST(ShootFolderNaming, MakesTheDatedDefaultName)
{
    const QDateTime today = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    const QDateTime captured = QDateTime(QDate(2024, 5, 18), QTime(23, 30));
    const QUrl card = QUrl::fromLocalFile(QStringLiteral("/media/user/EOS_DIGITAL/"));
    // The date comes from the capture start, or from today without one. The source's last folder
    // name follows only when the calendar is in use, with Card when there is no source. A trailing
    // slash does not hide the card's name.
    const DefaultNameCase cases[] = {
        {"captured, calendar in use", captured, true, card, "2024-05-18 EOS_DIGITAL"},
        {"captured, no calendar", captured, false, card, "2024-05-18"},
        {"no capture window: today", std::nullopt, true, card, "2026-12-14 EOS_DIGITAL"},
        {"no source", captured, true, std::nullopt, "2024-05-18 Card"},
        {"a folder source", captured, true,
         QUrl::fromLocalFile(QStringLiteral("/home/user/Shoots/Smith")), "2024-05-18 Smith"},
    };
    for (const DefaultNameCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(datedDefaultName(c.start, today, c.calendarInUse, c.source), c.expected);
    }
}

TEST(ShootFolderNaming, WritesTheDateInTheLocalTimeZoneWhateverTheLocale)
{
    const QLocale before;
    // A non-Latin default locale must not change the digits or the order of the date.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime late(QDate(2024, 5, 18), QTime(23, 59, 59));
    EXPECT_EQ(dateText(late), QStringLiteral("2024-05-18"));
    // The same instant given in UTC still reads as the local date, so the date is taken in the
    // local zone.
    EXPECT_EQ(dateText(late.toUTC()), QStringLiteral("2024-05-18"));
    // Restored by hand; a failed EXPECT above does not return, so this line always runs.
    QLocale::setDefault(before);
}

TEST(ShootFolderNaming, FillsEveryCustomDetailAndLetsTheSuggestionWin)
{
    NamingField venue;
    venue.label = QStringLiteral("Venue");
    NamingField second;
    second.label = QStringLiteral("Second Shooter");
    const QMap<QString, QString> extras{{QStringLiteral("venue"), QStringLiteral("Old Mill")},
                                        {QStringLiteral("package"), QStringLiteral("Gold")}};
    const QMap<QString, QString> expected{{QStringLiteral("venue"), QStringLiteral("Old Mill")},
                                          {QStringLiteral("second shooter"), QString()},
                                          {QStringLiteral("package"), QStringLiteral("Gold")}};
    // Each field's lower-cased label becomes a key, left empty when no extra gives it. Extras with
    // no matching field, such as package, are kept.
    EXPECT_EQ(detailValues({venue, second}, extras), expected);
}

TEST(ShootFolderNaming, LooksInTypeSubfoldersOnlyWhenTheyAreOn)
{
    // When off, only the folder itself is searched, as the empty prefix. When on, each non-empty
    // type name is added with a slash, so the empty raw name adds nothing.
    EXPECT_EQ(holdPrefixes(false, "JPG", "RAW", "VIDEO"), QStringList{QString()});
    EXPECT_EQ(holdPrefixes(true, "JPG", "", "VIDEO"), (QStringList{"", "JPG/", "VIDEO/"}));
    // Named as the copy names them: cleaned, and left out when nothing is left.
    EXPECT_EQ(holdPrefixes(true, "JPG/", "...", " .Raw"), (QStringList{"", "JPG-/", "Raw/"}));
}

// A destination folder with real files in it.
class ShootFolderDestination : public ::testing::Test {
protected:
    QString base() const { return dir.path(); }

    void put(const QString &relativePath, qint64 size)
    {
        const QString path = dir.filePath(relativePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    void folder(const QString &relativePath) { ASSERT_TRUE(QDir(base()).mkpath(relativePath)); }

    QTemporaryDir dir;
    // A RAW and a JPEG from the same card folder, 300 and 100 bytes.
    const QList<SourceFile> card{sourceFile(QStringLiteral("DCIM/100CANON/IMG_0001.CR3"), 300),
                                 sourceFile(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), 100)};
    // The video name is empty, so the prefixes are "", "JPG/" and "RAW/".
    const FolderProbe probe{card, holdPrefixes(true, "JPG", "RAW", "")};
};

TEST_F(ShootFolderDestination, FindsTheCardsFilesByNameOrPathAndSize)
{
    struct Case {
        const char *where;
        qint64 size;
        bool holds;
    };
    // A card file counts when found by file name or by its whole relative path, directly or under
    // a type prefix, with the same size. A wrong size, a VIDEO or Other folder, or another name
    // does not count.
    const Case cases[] = {
        {"Shoot/IMG_0001.JPG", 100, true},
        {"Shoot/DCIM/100CANON/IMG_0001.CR3", 300, true},
        {"Shoot/RAW/IMG_0001.CR3", 300, true},
        {"Shoot/JPG/DCIM/100CANON/IMG_0001.JPG", 100, true},
        {"Shoot/IMG_0001.JPG", 101, false},
        {"Shoot/VIDEO/IMG_0001.JPG", 100, false},
        {"Shoot/Other/IMG_0001.JPG", 100, false},
        {"Shoot/IMG_0002.JPG", 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // Cleared each round, so only that case's one file is present.
        ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("Shoot"))).removeRecursively());
        put(QString::fromUtf8(c.where), c.size);
        EXPECT_EQ(folderHolds(QStringLiteral("Shoot"), base(), probe), c.holds);
    }
    // With no card files there is nothing to find, so no folder holds the card. A folder that does
    // not exist holds nothing either.
    EXPECT_FALSE(folderHolds(QStringLiteral("Shoot"), base(), {{}, probe.prefixes}));
    EXPECT_FALSE(folderHolds(QStringLiteral("Missing"), base(), probe));
}

// Only the first 25 card files are looked for: IMG_25 is the 26th and is not seen, while IMG_24,
// the 25th, is.
TEST_F(ShootFolderDestination, LooksAtNoMoreThanTheFirst25Files)
{
    QList<SourceFile> files;
    for (int i = 0; i < 26; ++i)
        files.append(sourceFile(QStringLiteral("IMG_%1.JPG").arg(i), 10));
    put(QStringLiteral("Shoot/IMG_25.JPG"), 10);
    EXPECT_FALSE(folderHolds(QStringLiteral("Shoot"), base(), {files, {QString()}}));
    put(QStringLiteral("Shoot/IMG_24.JPG"), 10);
    EXPECT_TRUE(folderHolds(QStringLiteral("Shoot"), base(), {files, {QString()}}));
}

// The name comes back unchanged with no destination, nothing there, or an empty name. Otherwise
// the plain folder wins when it holds the card, or else a numbered one that does.
TEST_F(ShootFolderDestination, ReusesTheFolderThatAlreadyHoldsThisCard)
{
    const QString name = QStringLiteral("2024-05-18 Smith");
    EXPECT_EQ(existingFolderName(name, base(), probe), name) << "nothing there yet";
    EXPECT_EQ(existingFolderName(name, std::nullopt, probe), name) << "no destination";
    EXPECT_EQ(existingFolderName(QString(), base(), probe), QString());

    put(name + "/other.jpg", 5);
    put(name + " 2/IMG_0001.JPG", 100);
    EXPECT_EQ(existingFolderName(name, base(), probe), name + " 2");

    put(name + "/IMG_0001.JPG", 100);
    EXPECT_EQ(existingFolderName(name, base(), probe), name) << "the plain folder holds it too";
}

// The numbered run is followed only while each number exists, so once Shoot 3 is missing, Shoot 4
// is never looked at.
TEST_F(ShootFolderDestination, LeavesANameAloneWhenTheNumberedRunBreaksBeforeAMatch)
{
    const QString name = QStringLiteral("Shoot");
    put("Shoot/other.jpg", 5);
    put("Shoot 2/other.jpg", 5);
    put("Shoot 4/IMG_0001.JPG", 100); // beyond the gap at " 3"
    EXPECT_EQ(existingFolderName(name, base(), probe), name);
}

// nextFolderName starts at " 2" and returns the first number that is free as both file and folder,
// or that already holds the card. A missing destination leaves every number free.
TEST_F(ShootFolderDestination, ProposesTheNextFreeOrMatchingNumberedName)
{
    const QString name = QStringLiteral("Shoot");
    EXPECT_EQ(nextFolderName(name, base(), probe), "Shoot 2");
    EXPECT_EQ(nextFolderName(name, dir.filePath(QStringLiteral("missing")), probe), "Shoot 2");

    put("Shoot 2/other.jpg", 5);
    put("Shoot 3/other.jpg", 5);
    EXPECT_EQ(nextFolderName(name, base(), probe), "Shoot 4");

    // Shoot 3 now holds the card's RAW file at its size under the RAW prefix, so it is reused
    // ahead of Shoot 4.
    put("Shoot 3/RAW/IMG_0001.CR3", 300);
    EXPECT_EQ(nextFolderName(name, base(), probe), "Shoot 3");

    folder(QStringLiteral("Plain 2"));
    put("Plain 3", 1); // a file, not a folder, still takes the name
    EXPECT_EQ(nextFolderName(QStringLiteral("Plain"), base(), probe), "Plain 4");
}

TEST_F(ShootFolderDestination, LooksOnlyBelowTheDestinationForNamesThatWouldLeaveIt)
{
    // Names are cleaned before they become paths, so ".." never reaches the parent folder.
    put("IMG_0001.JPG", 100);
    const QString inside = dir.filePath(QStringLiteral("inner"));
    folder(QStringLiteral("inner"));
    EXPECT_EQ(existingFolderName(QStringLiteral(".."), inside, probe), "..");
    EXPECT_EQ(existingFolderName(QStringLiteral("../inner/.."), inside, probe), "../inner/..");
}

// A task over a real card folder and a real destination, with recording neighbours.
class ShootFolderTask : public ::testing::Test {
protected:
    // AppSettings::shared is process-wide, so each key read here is reset before every test.
    void SetUp() override
    {
        task->services = fakes.services();
        // The same settings whether the cases run one per process or all in one.
        AppSettings &settings = AppSettings::shared();
        settings.set(settingkeys::useEventKit, true);
        settings.set(settingkeys::icsFeeds, QList<ICSFeed>());
        settings.set(settingkeys::excludeKeywords, QStringList());
        settings.set(settingkeys::namingFields, QList<NamingField>());
        settings.set(settingkeys::namingEngine, NamingEngine::automatic);
        settings.set(settingkeys::folderNameTemplate, QStringLiteral("{name} - {type}"));
        settings.set(settingkeys::timeShiftHours, qint64(0));
        settings.set(settingkeys::typeSubfoldersEnabled, false);
        // Default naming reply: client Smith, type Wedding and a venue extra. formatted is the
        // folder name the tests then expect.
        fakes.naming->suggestion =
            NamingProvider::Suggestion{QStringLiteral("Smith"),
                                       QStringLiteral("From your calendar"),
                                       QStringLiteral("Wedding"),
                                       {{QStringLiteral("venue"), QStringLiteral("Old Mill")}}};
        fakes.naming->formatted = QStringLiteral("Smith - Wedding");
    }

    // No zone is given, so these are local times, like the photos' file times.
    static QDateTime local(int hour, int minute = 0)
    {
        return QDateTime(QDate(2024, 5, 18), QTime(hour, minute));
    }
    static ShootEvent event(const QString &title, const QDateTime &start, int minutes)
    {
        ShootEvent made;
        made.title = title;
        made.start = start;
        made.end = start.addSecs(qint64(minutes) * 60);
        return made;
    }

    // `count` photos of `size` bytes taken a minute apart from `first` on.
    void photos(const QDateTime &first, int count, qint64 size = 100)
    {
        for (int i = 0; i < count; ++i) {
            // Names run IMG_0001.jpg upward, zero-padded to four digits.
            QFile file(
                cardDir.filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 4, 10, QChar('0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(size));
            // The scan reads these modification times, so ten photos give a window from the first
            // to the ninth minute after it.
            ASSERT_TRUE(file.setFileTime(first.addSecs(60 * i), QFileDevice::FileModificationTime));
        }
    }
    void scan()
    {
        task->setSource(QUrl::fromLocalFile(cardDir.path()), false);
        // Waits until the phase is no longer active; a scan ending in anything but ready stops the
        // test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !task->phase().isActive(); }));
        ASSERT_EQ(task->phase(), TaskPhase::ready());
    }
    void put(const QString &relativePath, qint64 size)
    {
        const QString path = destDir.filePath(relativePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    // Two photos started into a "Shoot" folder that already holds another file: the start asks.
    void startIntoATakenShootFolder()
    {
        // A name set by hand is never replaced by a suggestion, so the collision is with Shoot
        // itself.
        task->manualFolderName = true;
        task->setFolderName(QStringLiteral("Shoot"));
        task->setDestinationBase(QUrl::fromLocalFile(destDir.path()));
        put(QStringLiteral("Shoot/other.jpg"), 1);
        photos(local(12), 2);
        scan();
        task->start();
        ASSERT_TRUE(task->collisionPrompt());
    }
    // The card folder's last name, which the dated default name appends while a calendar is in
    // use.
    QString cardName() const { return QFileInfo(cardDir.path()).fileName(); }

    FakeTaskServices fakes;
    QTemporaryDir cardDir;
    QTemporaryDir destDir;
    // Held by pointer so a test can destroy the controller while a naming reply is still pending.
    std::unique_ptr<CopyTaskController> task = std::make_unique<CopyTaskController>();
};

// The keyword " dentist " is trimmed and matched regardless of case, which leaves one booking.
// With a single booking, the naming service is asked with no chosen event.
TEST_F(ShootFolderTask, NamesTheShootFromTheOnlyBookingTheKeywordsLeave)
{
    AppSettings &settings = AppSettings::shared();
    settings.set(settingkeys::excludeKeywords, QStringList{QStringLiteral(" dentist ")});
    NamingField venue;
    venue.label = QStringLiteral("Venue");
    NamingField second;
    second.label = QStringLiteral("Second Shooter");
    settings.set(settingkeys::namingFields, QList<NamingField>{venue, second});
    ICSFeed feed;
    feed.name = QStringLiteral("Bookings");
    settings.set(settingkeys::icsFeeds, QList<ICSFeed>{feed});
    fakes.calendar->eventsToGive = {event(QStringLiteral("Smith wedding"), local(12), 120),
                                    event(QStringLiteral("Dentist"), local(12), 60)};
    photos(local(12), 10);
    scan();

    ASSERT_EQ(fakes.calendar->calls.size(), 1);
    // Ten photos a minute apart give a window from the first at 12:00 to the last at 12:09.
    const FileCopier::CaptureWindow window{local(12), local(12, 9)};
    EXPECT_EQ(fakes.calendar->calls[0].window, window);
    EXPECT_TRUE(fakes.calendar->calls[0].useSystemCalendar);
    EXPECT_EQ(fakes.calendar->calls[0].feeds, QList<ICSFeed>{feed});
    ASSERT_EQ(fakes.naming->suggestCalls.size(), 1);
    EXPECT_EQ(fakes.naming->suggestCalls[0].chosen, std::nullopt) << "no choice with one booking";
    ASSERT_EQ(fakes.naming->formatCalls.size(), 1);
    const FakeNaming::FormatCall &format = fakes.naming->formatCalls[0];
    EXPECT_EQ(format.folderNameTemplate, QStringLiteral("{name} - {type}"));
    EXPECT_EQ(format.name, QStringLiteral("Smith"));
    EXPECT_EQ(format.date, window.start);
    EXPECT_EQ(format.type, QStringLiteral("Wedding"));
    // Details merge the configured fields with the reply's extras: venue from the reply, second
    // shooter empty.
    EXPECT_EQ(format.details,
              (QMap<QString, QString>{{"venue", "Old Mill"}, {"second shooter", ""}}));

    EXPECT_EQ(task->folderName(), QStringLiteral("Smith - Wedding"));
    EXPECT_EQ(task->suggestionOrigin(), QStringLiteral("From your calendar"));
    EXPECT_EQ(task->suggestedClientName, QStringLiteral("Smith"));
    EXPECT_FALSE(task->isSuggesting());
    EXPECT_EQ(task->eventChoices(), std::nullopt);
}

// A one-hour shift moves photos taken 11:00–11:09 to 12:00–12:09. Both the window sent to the
// calendar and the file dates then fall in Late, not Early, and Late reaches the naming service as
// the chosen event.
TEST_F(ShootFolderTask, MovesTheWindowAndTheFileDatesByTheCaptureTimeShift)
{
    AppSettings::shared().set(settingkeys::timeShiftHours, qint64(1));
    const ShootEvent early = event(QStringLiteral("Early"), local(11), 30);
    const ShootEvent late = event(QStringLiteral("Late"), local(12), 30);
    fakes.calendar->eventsToGive = {early, late};
    photos(local(11), 10); // taken 11:00 to 11:09 by a camera an hour behind
    scan();

    ASSERT_EQ(fakes.calendar->calls.size(), 1);
    const FileCopier::CaptureWindow shiftedWindow{local(12), local(12, 9)};
    EXPECT_EQ(fakes.calendar->calls[0].window, shiftedWindow);
    ASSERT_EQ(fakes.naming->suggestCalls.size(), 1);
    EXPECT_EQ(fakes.naming->suggestCalls[0].window, shiftedWindow);
    EXPECT_EQ(fakes.naming->suggestCalls[0].chosen, late);
    EXPECT_EQ(task->chosenEvent(), late);
    ASSERT_EQ(fakes.naming->formatCalls.size(), 1);
    EXPECT_EQ(fakes.naming->formatCalls[0].date, local(12));
}

TEST_F(ShootFolderTask, OffersAChoiceAndNamesTheShootFromThePick)
{
    const ShootEvent ceremony = event(QStringLiteral("Ceremony"), local(12), 60);
    const ShootEvent reception = event(QStringLiteral("Reception"), local(12), 90);
    fakes.calendar->eventsToGive = {ceremony, reception};
    photos(local(12), 10);
    scan();

    // Both bookings hold all ten files and differ only as 60 against 90 minutes, so the user must
    // pick. Naming waits, and the name stays empty.
    EXPECT_EQ(task->eventChoices(), (QList<ShootEvent>{ceremony, reception}));
    EXPECT_EQ(task->likelyChoice(), std::nullopt);
    EXPECT_FALSE(task->isSuggesting());
    EXPECT_TRUE(fakes.naming->suggestCalls.isEmpty());
    EXPECT_EQ(task->folderName(), QString());

    // Choosing reuses the bookings already fetched and asks the naming service once, with the
    // pick.
    task->chooseEvent(reception);
    EXPECT_EQ(task->eventChoices(), std::nullopt);
    EXPECT_EQ(fakes.calendar->calls.size(), 1) << "the calendar is not asked again";
    ASSERT_EQ(fakes.naming->suggestCalls.size(), 1);
    EXPECT_EQ(fakes.naming->suggestCalls[0].chosen, reception);
    EXPECT_EQ(task->folderName(), QStringLiteral("Smith - Wedding"));
}

TEST_F(ShootFolderTask, SkippingTheChoiceGivesTheDatedNameAndEndsSuggestions)
{
    fakes.calendar->eventsToGive = {event(QStringLiteral("Ceremony"), local(12), 60),
                                    event(QStringLiteral("Reception"), local(12), 90)};
    photos(local(12), 10);
    scan();
    ASSERT_TRUE(task->eventChoices());

    // Skipping marks the name as set by hand, so a later suggestFolderName asks neither service
    // and the dated name with the card's folder name stays.
    task->skipEventChoice();
    EXPECT_EQ(task->eventChoices(), std::nullopt);
    EXPECT_EQ(task->chosenEvent(), std::nullopt);
    EXPECT_TRUE(task->manualFolderName);
    EXPECT_EQ(task->suggestionOrigin(), std::nullopt);
    EXPECT_EQ(task->folderName(), QStringLiteral("2024-05-18 ") + cardName());

    task->suggestFolderName();
    EXPECT_EQ(fakes.calendar->calls.size(), 1);
    EXPECT_TRUE(fakes.naming->suggestCalls.isEmpty());
    EXPECT_EQ(task->folderName(), QStringLiteral("2024-05-18 ") + cardName());
}

// manualFolderName set before the scan prevents every service call.
TEST_F(ShootFolderTask, NeverReplacesANameFixedByHand)
{
    task->manualFolderName = true;
    task->setFolderName(QStringLiteral("Typed"));
    fakes.calendar->eventsToGive = {event(QStringLiteral("Smith wedding"), local(12), 120)};
    photos(local(12), 3);
    scan();
    EXPECT_TRUE(fakes.calendar->calls.isEmpty());
    EXPECT_TRUE(fakes.naming->suggestCalls.isEmpty());
    EXPECT_EQ(task->folderName(), QStringLiteral("Typed"));
}

TEST_F(ShootFolderTask, WithNamingOffAsksOnlyTheNamingServiceAndFallsBackToTheDate)
{
    AppSettings &settings = AppSettings::shared();
    // With the naming engine off and the system calendar off, the calendar is not asked but the
    // naming service still is. Its empty reply leaves the dated name without the card part.
    settings.set(settingkeys::namingEngine, NamingEngine::off);
    settings.set(settingkeys::useEventKit, false);
    fakes.naming->suggestion.reset();
    photos(local(12), 3);
    scan();
    EXPECT_TRUE(fakes.calendar->calls.isEmpty());
    EXPECT_EQ(fakes.naming->suggestCalls.size(), 1);
    EXPECT_EQ(task->folderName(), QStringLiteral("2024-05-18"));
    EXPECT_EQ(task->suggestionOrigin(), std::nullopt);
    EXPECT_FALSE(task->isSuggesting());
}

// An empty reply keeps a name already set rather than putting the dated one in its place.
TEST_F(ShootFolderTask, KeepsANameItHasWhenNoSuggestionComes)
{
    fakes.naming->suggestion.reset();
    task->setFolderName(QStringLiteral("From the sheet"));
    photos(local(12), 3);
    scan();
    EXPECT_EQ(fakes.naming->suggestCalls.size(), 1);
    EXPECT_EQ(task->folderName(), QStringLiteral("From the sheet"));
}

TEST_F(ShootFolderTask, WithoutACaptureWindowTakesTodaysDatedNameAtOnce)
{
    // With no scan there is no capture window. The dated name is made at once, with Card since
    // there is no source, and the calendar is not asked.
    task->suggestFolderName();
    EXPECT_EQ(task->folderName(), QStringLiteral("2024-05-01 Card"));
    EXPECT_FALSE(task->isSuggesting());
    EXPECT_TRUE(fakes.calendar->calls.isEmpty());

    // Turning the system calendar off drops the card part from the dated name.
    AppSettings::shared().set(settingkeys::useEventKit, false);
    EXPECT_EQ(task->datedDefaultName(), QStringLiteral("2024-05-01"));
}

TEST_F(ShootFolderTask, ReusesTheNumberedFolderThatHoldsThisCard)
{
    task->setDestinationBase(QUrl::fromLocalFile(destDir.path()));
    fakes.calendar->eventsToGive = {event(QStringLiteral("Smith wedding"), local(12), 120)};
    photos(local(12), 3, 250);
    // The plain folder holds only a foreign file, while the " 2" folder holds the second photo at
    // its 250 bytes, so the suggestion becomes the numbered folder.
    put(QStringLiteral("Smith - Wedding/other.jpg"), 250);
    put(QStringLiteral("Smith - Wedding 2/IMG_0002.jpg"), 250);
    scan();
    EXPECT_EQ(task->folderName(), QStringLiteral("Smith - Wedding 2"));
}

TEST_F(ShootFolderTask, AppliesNothingToATaskClosedWhileItsNamingWaits)
{
    // holdReplies keeps the naming reply back. Calling it after the controller is destroyed must
    // not format a name.
    fakes.naming->holdReplies = true;
    photos(local(12), 3);
    scan();
    ASSERT_EQ(fakes.naming->suggestCalls.size(), 1);
    EXPECT_TRUE(task->isSuggesting());
    // Copied out before reset, so the reply can still be called afterwards.
    const NamingProvider::SuggestionReply reply = fakes.naming->suggestCalls[0].reply;
    task.reset();
    reply(fakes.naming->suggestion);
    EXPECT_TRUE(fakes.naming->formatCalls.isEmpty());
}

TEST_F(ShootFolderTask, CancelOnTheCollisionPromptStopsTheAutomaticStart)
{
    task->manualFolderName = true;
    task->setFolderName(QStringLiteral("Shoot"));
    task->setDestinationBase(QUrl::fromLocalFile(destDir.path()));
    put(QStringLiteral("Shoot/other.jpg"), 1);
    put(QStringLiteral("Shoot 2/other.jpg"), 1);
    put(QStringLiteral("Shoot 3/other.jpg"), 1);
    photos(local(12), 3);
    scan();

    // Shoot, Shoot 2 and Shoot 3 are taken by other files, so the prompt offers Shoot 4 and the
    // task stays ready instead of copying.
    task->setAutoStarting(true);
    task->start();
    const CopyTaskController::CollisionPrompt prompt{QStringLiteral("Shoot"),
                                                     QStringLiteral("Shoot 4")};
    EXPECT_EQ(task->collisionPrompt(), prompt);
    EXPECT_EQ(task->phase(), TaskPhase::ready());

    // Dismissing also ends the automatic start and clears the status. Nothing is recorded as
    // resolved, so the next start asks again.
    task->dismissCollisionPrompt();
    EXPECT_EQ(task->collisionPrompt(), std::nullopt);
    EXPECT_FALSE(task->autoStarting());
    EXPECT_EQ(task->statusDetail(), QString());
    EXPECT_FALSE(task->collisionResolved());

    task->start();
    EXPECT_EQ(task->collisionPrompt(), prompt) << "the next start asks again";
}

TEST_F(ShootFolderTask, AnAnswerWithNoPromptPendingDoesNothing)
{
    photos(local(12), 1);
    scan();
    task->setFolderName(QStringLiteral("Shoot"));
    // With no prompt pending, both answers leave the name, the phase and the resolved flag
    // untouched.
    task->keepFolderSeparate();
    task->mergeIntoExistingFolder();
    EXPECT_EQ(task->folderName(), QStringLiteral("Shoot"));
    EXPECT_FALSE(task->collisionResolved());
    EXPECT_EQ(task->phase(), TaskPhase::ready());
}

TEST_F(ShootFolderTask, KeepingTheFolderSeparateStartsIntoTheNextName)
{
    ASSERT_NO_FATAL_FAILURE(startIntoATakenShootFolder());

    // This answer renames to Shoot 2 and starts copying at once, and that single start uses up
    // collisionResolved.
    task->keepFolderSeparate();
    EXPECT_EQ(task->collisionPrompt(), std::nullopt);
    EXPECT_EQ(task->folderName(), QStringLiteral("Shoot 2"));
    EXPECT_EQ(task->phase(), TaskPhase::copying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunInFlight(); }));
    EXPECT_EQ(task->phase(), TaskPhase::done());
    EXPECT_TRUE(QFileInfo::exists(destDir.filePath(QStringLiteral("Shoot 2/IMG_0001.jpg"))));
    EXPECT_FALSE(task->collisionResolved()) << "the answer let exactly one start through";
}

TEST_F(ShootFolderTask, MergingStartsIntoTheExistingFolder)
{
    ASSERT_NO_FATAL_FAILURE(startIntoATakenShootFolder());

    // Merging keeps the name and copies beside the file already there.
    task->mergeIntoExistingFolder();
    EXPECT_EQ(task->collisionPrompt(), std::nullopt);
    EXPECT_EQ(task->folderName(), QStringLiteral("Shoot"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->isRunInFlight(); }));
    EXPECT_EQ(task->phase(), TaskPhase::done());
    EXPECT_TRUE(QFileInfo::exists(destDir.filePath(QStringLiteral("Shoot/IMG_0001.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(destDir.filePath(QStringLiteral("Shoot/other.jpg"))));
}

TEST_F(ShootFolderTask, TellsAFailedOrCancelledTaskFromOthers)
{
    EXPECT_FALSE(task->isFailedOrCancelled()) << "idle";
    // An empty card folder scans to a failed phase because no file matches. A later scan with a
    // photo returns to ready.
    task->setSource(QUrl::fromLocalFile(cardDir.path()), false); // an empty folder
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task->phase().isActive(); }));
    ASSERT_EQ(task->phase().kind(), TaskPhase::Kind::failed);
    EXPECT_TRUE(task->isFailedOrCancelled());

    photos(local(12), 1);
    scan();
    EXPECT_FALSE(task->isFailedOrCancelled()) << "ready";
}

} // namespace
