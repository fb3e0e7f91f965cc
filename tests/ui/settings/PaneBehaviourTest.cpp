// What the panes' add fields accept and refuse, what shows when, and the texts they build.
#include "SettingsFixture.h"

#include "naming/CalendarService.h"
#include "ui/settings/CalendarSettings.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/settings/FileKindMenu.h"
#include "ui/settings/FileTypeSettings.h"
#include "ui/settings/NamingSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QSpinBox>

#include "support/EventWait.h"

#include <gtest/gtest.h>

using namespace settingstest;
namespace sk = settingkeys;

namespace {

// Looks a child up by object name and reports whether it would be visible once the pane is shown.
// isVisibleTo is relative to the pane, so this works on panes that are never put on screen. A
// missing child counts as hidden.
bool shown(QWidget &pane, const char *name)
{
    QWidget *widget = child<QWidget>(pane, QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&pane);
}

} // namespace

// Every row must leave the add button enabled, so a refusal happens on Return and not by greying
// the button out. Accepted text is trimmed, loses its dots and is lower-cased: " .HEIF " becomes
// "heif" and "tar.gz" becomes "targz".
TEST(PaneBehaviour, ExtensionsAreNormalisedAndRefusedSilently)
{
    SettingsFile file;
    FileTypeSettings pane(*file.settings);
    auto *field = child<QLineEdit>(pane, QStringLiteral("newExtension"));
    auto *add = child<QAbstractButton>(pane, QStringLiteral("addExtension"));
    // added == nullptr marks a case the pane refuses.
    const struct {
        const char *typed;
        const char *added; // nullptr: nothing added, the field keeps its text
    } cases[] = {{" .HEIF ", "heif"}, {"tar.gz", "targz"}, {"jpg", nullptr}, {".", nullptr}};
    for (const auto &c : cases) {
        // The snapshot is retaken for each case, so every case is measured against the list the
        // previous case left. "tar.gz" is compared with a list that already ends in "heif".
        const QStringList before = file.settings->get(sk::allowedExtensions);
        typeInto(field, QString::fromUtf8(c.typed));
        EXPECT_TRUE(add->isEnabled()) << c.typed;
        QTest::keyClick(field, Qt::Key_Return);
        if (c.added) {
            // The accepted entry is appended at the end, exactly once, and the field is cleared.
            EXPECT_EQ(file.settings->get(sk::allowedExtensions), before + QStringList{c.added});
            EXPECT_TRUE(field->text().isEmpty()) << c.typed;
        } else {
            EXPECT_EQ(file.settings->get(sk::allowedExtensions), before) << c.typed;
            // A refused entry leaves the field's text untouched, spaces included, so it can be
            // corrected in place.
            EXPECT_EQ(field->text(), QString::fromUtf8(c.typed));
        }
    }
    // Text made only of blanks is the one input that disables the button before anything is
    // pressed.
    typeInto(field, QStringLiteral("  "));
    EXPECT_FALSE(add->isEnabled());

    // Video formats are appended once, in their order; the reset gives back the default list.
    pane.addVideoFormats();
    // The second call must leave the tail as it was.
    pane.addVideoFormats();
    const QStringList list = file.settings->get(sk::allowedExtensions);
    // The last ten entries must be videoExtensions() in its own order, so that list has ten
    // entries.
    EXPECT_EQ(list.mid(list.size() - 10), FileTypeSettings::videoExtensions());
    pane.resetExtensions();
    // The reset replaces the whole list, dropping "heif", "targz" and the video formats, and only
    // its length is checked here.
    EXPECT_EQ(file.settings->get(sk::allowedExtensions).size(), 23);
}

// Non-zero parts are joined with ", " and each keeps its own sign. A magnitude of 1 takes the
// singular, as in "-1 minute". All zeros give a null string, not an empty sentence.
TEST(PaneBehaviour, ShiftSummaryAndSignedSteppers)
{
    EXPECT_EQ(FileTypeSettings::timeShiftSummary(1, 0, 0), QStringLiteral("1 day"));
    EXPECT_EQ(FileTypeSettings::timeShiftSummary(0, 2, -30), QStringLiteral("2 hours, -30 minutes"));
    EXPECT_EQ(FileTypeSettings::timeShiftSummary(0, 0, -1), QStringLiteral("-1 minute"));
    EXPECT_EQ(FileTypeSettings::timeShiftSummary(0, 0, 0), QString());
    SettingsFile file;
    FileTypeSettings pane(*file.settings);
    auto *days = child<QSpinBox>(pane, QStringLiteral("timeShiftDays"));
    // The stepper shows an explicit sign even at zero.
    EXPECT_EQ(days->text(), QStringLiteral("+0"));
    EXPECT_FALSE(shown(pane, "shiftSummary"));
    // Stepping far past the range stores 365, so the value is clamped before it reaches the
    // setting.
    days->stepBy(1000);
    EXPECT_EQ(file.settings->get(sk::timeShiftDays), 365);
    EXPECT_TRUE(shown(pane, "shiftSummary"));
    // A non-zero shift reveals only its summary, not the rename pattern field.
    EXPECT_FALSE(shown(pane, "renamePattern"));
}

// The pane is sized, shown and given one event pass so that layouts give the combo box its real
// width before measuring.
TEST(PaneBehaviour, TheVerifyPickerShowsItsLongestChoiceWhole)
{
    SettingsFile file;
    CopyingSettings pane(*file.settings);
    pane.resize(560, 760);
    pane.show();
    QApplication::processEvents();
    auto *picker = child<QComboBox>(pane, QStringLiteral("verifyMode"));
    ASSERT_NE(picker, nullptr);
    const QFontMetrics metrics(picker->font());
    // Each item is measured with the combo box's own font.
    for (int i = 0; i < picker->count(); ++i) {
        // The text plus the frame and arrow, which take about 30 px.
        EXPECT_LE(metrics.horizontalAdvance(picker->itemText(i)) + 30, picker->width())
            << picker->itemText(i).toStdString();
    }
}

// The settings are changed directly, not through the controls. The pane therefore follows settings
// changes to decide what it shows.
TEST(PaneBehaviour, CopyingShowsWhatItsSwitchesAllow)
{
    SettingsFile file;
    CopyingSettings pane(*file.settings);
    EXPECT_FALSE(shown(pane, "concurrentFiles"));
    EXPECT_FALSE(shown(pane, "jpegSubfolderName"));
    file.settings->set(sk::concurrentFilesAutomatic, false);
    file.settings->set(sk::typeSubfoldersEnabled, true);
    EXPECT_TRUE(shown(pane, "concurrentFiles"));
    EXPECT_TRUE(shown(pane, "jpegSubfolderName"));
    // Turning auto-create off disables autoStartCopy instead of hiding it.
    file.settings->set(sk::autoCreateTaskOnInsert, false);
    EXPECT_FALSE(child<QWidget>(pane, QStringLiteral("autoStartCopy"))->isEnabled());
    // A blank JPG name reads as "the shoot folder" in the caption.
    EXPECT_EQ(CopyingSettings::subfolderCaption(QString(), QStringLiteral("RAW")),
              QStringLiteral("e.g. JPGs land in \"the shoot folder\", RAW files in \"RAW\". Leave a "
                             "name blank to keep that kind in the shoot folder itself."));
    // No kinds reads "All types". Toggling adds a missing kind and removes a present one. The
    // label joins upper-cased kinds with " + ".
    EXPECT_EQ(FileKindMenu::label({}), QStringLiteral("All types"));
    QStringList kinds = FileKindMenu::toggling({}, QStringLiteral("jpg"));
    kinds = FileKindMenu::toggling(kinds, QStringLiteral("raw"));
    EXPECT_EQ(FileKindMenu::label(kinds), QStringLiteral("JPG + RAW"));
    EXPECT_EQ(FileKindMenu::label(FileKindMenu::toggling(kinds, QStringLiteral("jpg"))),
              QStringLiteral("RAW"));
}

// "  wedding " matches the stored "Wedding" after trimming and ignoring case, so it is refused and
// stays in the field as typed.
TEST(PaneBehaviour, ShootTypesKeepTheirCaseAndRefusedOnesStayInTheField)
{
    SettingsFile file;
    file.settings->set(sk::shootTypes, {QStringLiteral("Wedding")});
    NamingSettings pane(*file.settings);
    auto *field = child<QLineEdit>(pane, QStringLiteral("newShootType"));
    typeInto(field, QStringLiteral("  wedding "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("  wedding "));
    typeInto(field, QStringLiteral("Babyface"));
    QTest::keyClick(field, Qt::Key_Return);
    // The new type is appended with its case kept.
    EXPECT_EQ(file.settings->get(sk::shootTypes),
              (QStringList{QStringLiteral("Wedding"), QStringLiteral("Babyface")}));
    // The confirmation toggle stays hidden until a name pattern index is set.
    EXPECT_FALSE(shown(pane, "namePatternConfirmed"));
    file.settings->set(sk::namePatternIndex, 0);
    EXPECT_TRUE(shown(pane, "namePatternConfirmed"));

    NamingField venue;
    venue.label = QStringLiteral("Venue");
    NamingField second;
    second.label = QStringLiteral("Second Name");
    // Each label becomes a lower-cased token in braces, joined with " / " after a leading ", ".
    EXPECT_EQ(NamingSettings::namingFieldTokenHelp({venue, second}),
              QStringLiteral(", {venue} / {second name} = your custom details"));
    // Without naming fields the help has no custom-details part.
    EXPECT_EQ(NamingSettings::tokenHelp({}),
              QStringLiteral("Tokens: {name} = client name from your calendar, {date} = shoot "
                             "date, {type} = matched shoot type. Example: \"{date} {name} {type}\" "
                             "→ 2026-07-12 Sarah & James Wedding"));
}

// The panes' add actions the wizard stores through too: each says whether it changed anything,
// so a refused entry stays in its field.
TEST(PaneBehaviour, SharedAddActionsSayWhetherTheyStoredAnything)
{
    SettingsFile file;
    AppSettings &settings = *file.settings;
    settings.set(sk::shootTypes, {QStringLiteral("Wedding")});
    // This call refuses a duplicate of "Wedding" once spaces and case are set aside.
    EXPECT_FALSE(NamingSettings::addTypedShootType(settings, QStringLiteral(" wedding ")));
    // Blank input is refused.
    EXPECT_FALSE(NamingSettings::addTypedShootType(settings, QStringLiteral("  ")));
    // The stored value is trimmed to "Babyface".
    EXPECT_TRUE(NamingSettings::addTypedShootType(settings, QStringLiteral(" Babyface ")));
    EXPECT_EQ(settings.get(sk::shootTypes),
              (QStringList{QStringLiteral("Wedding"), QStringLiteral("Babyface")}));

    settings.set(sk::allowedExtensions, {QStringLiteral("jpg")});
    // ".JPG" normalises to "jpg", which is already present.
    EXPECT_FALSE(FileTypeSettings::addTypedExtension(settings, QStringLiteral(".JPG")));
    // "." normalises to nothing and is refused.
    EXPECT_FALSE(FileTypeSettings::addTypedExtension(settings, QStringLiteral(".")));
    EXPECT_TRUE(FileTypeSettings::addTypedExtension(settings, QStringLiteral(" .HEIF ")));
    EXPECT_EQ(settings.get(sk::allowedExtensions),
              (QStringList{QStringLiteral("jpg"), QStringLiteral("heif")}));

    // A mirror is one folder however it is written, and never the main destination; an empty
    // list of kinds removes the entry (every kind).
    settings.set(sk::destinationPath, QStringLiteral("/mnt/Shoots"));
    EXPECT_TRUE(CopyingSettings::addMirror(settings, QStringLiteral("/mnt/Backup")));
    EXPECT_FALSE(CopyingSettings::addMirror(settings, QStringLiteral("/mnt/Backup")));
    // A trailing "/" names the same folder as the mirror already stored.
    EXPECT_FALSE(CopyingSettings::addMirror(settings, QStringLiteral("/mnt/Backup/")));
    // The main destination can never be its own mirror.
    EXPECT_FALSE(CopyingSettings::addMirror(settings, QStringLiteral("/mnt/Shoots")));
    EXPECT_FALSE(CopyingSettings::addMirror(settings, QString()));
    EXPECT_EQ(settings.get(sk::extraDestinations), QStringList{QStringLiteral("/mnt/Backup")});
    CopyingSettings::setMirrorKinds(settings, QStringLiteral("/mnt/Backup"), {QStringLiteral("raw")});
    EXPECT_EQ(settings.get(sk::mirrorKinds).value(QStringLiteral("/mnt/Backup")),
              QStringList{QStringLiteral("raw")});
    CopyingSettings::setMirrorKinds(settings, QStringLiteral("/mnt/Backup"), {});
    EXPECT_FALSE(settings.get(sk::mirrorKinds).contains(QStringLiteral("/mnt/Backup")));
}

// The first service points at a store root that does not exist, so access is refused.
TEST(PaneBehaviour, CalendarAccessFeedsAndWords)
{
    SettingsFile file;
    // With the store switch off, neither the grant button nor the granted label shows.
    file.settings->set(sk::useEventKit, false);
    CalendarService::Options none;
    none.storeRoot = file.folder.filePath(QStringLiteral("no-store"));
    CalendarService missing(none);
    CalendarSettings pane(*file.settings, &missing);
    EXPECT_FALSE(shown(pane, "grantAccess"));
    EXPECT_FALSE(shown(pane, "accessGranted"));
    file.settings->set(sk::useEventKit, true);
    EXPECT_TRUE(shown(pane, "grantAccess"));
    // Refused: the button stays and nothing is said.
    QSignalSpy answered(&pane, &CalendarSettings::accessGrantedChanged);
    // The answer arrives asynchronously. The test waits for exactly one accessGrantedChanged
    // before reading the result.
    pane.grantAccess();
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.count() == 1; }));
    EXPECT_FALSE(pane.accessGranted());
    EXPECT_TRUE(shown(pane, "grantAccess"));

    const QString store = file.folder.filePath(QStringLiteral("store"));
    // With a "system" folder under its root, the second service counts as granted. The pane then
    // shows accessGranted even with useEventKit off.
    ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/system")));
    CalendarService::Options present;
    present.storeRoot = store;
    CalendarService calendar(present);
    file.settings->set(sk::useEventKit, false);
    CalendarSettings granted(*file.settings, &calendar);
    EXPECT_TRUE(shown(granted, "accessGranted"));

    // A feed needs a non-empty URL, and the URL's form is not checked, so "abc" passes. A name of
    // one space passes while a null name does not, so the name is not trimmed here.
    EXPECT_FALSE(CalendarSettings::canAddFeed(QStringLiteral("Studio"), QString()));
    EXPECT_TRUE(CalendarSettings::canAddFeed(QStringLiteral("Studio"), QStringLiteral("abc")));
    EXPECT_TRUE(CalendarSettings::canAddFeed(QStringLiteral(" "), QStringLiteral("https://x.test/a.ics")));
    EXPECT_FALSE(CalendarSettings::canAddFeed(QString(), QStringLiteral("https://x.test/a.ics")));

    // The first pane, built on the refused service, is still alive and takes the word. The word is
    // trimmed, lower-cased and stored once.
    auto *word = child<QLineEdit>(pane, QStringLiteral("newExcludeWord"));
    typeInto(word, QStringLiteral("Viewing "));
    QTest::keyClick(word, Qt::Key_Return);
    EXPECT_TRUE(word->text().isEmpty());
    EXPECT_EQ(file.settings->get(sk::excludeKeywords).count(QStringLiteral("viewing")), 1);
}
