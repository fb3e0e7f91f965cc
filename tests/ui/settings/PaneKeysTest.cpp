// Each pane writes exactly the keys its controls stand for, and nothing else, into a real
// settings file.
#include "SettingsFixture.h"
#include "naming/CalendarService.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/Toggle.h"
#include "ui/settings/AfterCopySettings.h"
#include "ui/settings/CalendarSettings.h"
#include "ui/settings/CopyingSettings.h"
#include "ui/settings/FileKindMenu.h"
#include "ui/settings/FileTypeSettings.h"
#include "ui/settings/NamingSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace settingstest;
namespace sk = settingkeys;

namespace {

// A named action paired with the key names it must write. keys() builds the expected list sorted.
struct KeyStep {
    const char *name;
    std::function<void(QWidget &)> act;
    QStringList keys;
};

// Each toggle is named after its setting key. ASSERT_NE returns only from this helper, so a
// missing toggle fails the test while later steps still run.
void clickToggle(QWidget &pane, const char *key)
{
    auto *toggle = child<Toggle>(pane, QString::fromLatin1(key));
    ASSERT_NE(toggle, nullptr) << key;
    toggle->click();
}

// QComboBox::setCurrentIndex does not emit activated, which Qt emits only for user choices, so it
// is emitted by hand to reach the pane as a real pick would.
void pick(QWidget &pane, const char *name, int index)
{
    auto *picker = child<QComboBox>(pane, QString::fromLatin1(name));
    ASSERT_NE(picker, nullptr) << name;
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

// stepBy applies the spin box's range clamp just as stepping by hand does.
void step(QWidget &pane, const char *name, int by)
{
    auto *stepper = child<QSpinBox>(pane, QString::fromLatin1(name));
    ASSERT_NE(stepper, nullptr) << name;
    stepper->stepBy(by);
}

// A disabled button ignores click(). Asserting enabled first turns that case into a clear failure
// instead of an empty key list.
void press(QWidget &pane, const char *name)
{
    auto *button = child<QAbstractButton>(pane, QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
}

void type(QWidget &pane, const char *name, const QString &text)
{
    auto *field = child<QLineEdit>(pane, QString::fromLatin1(name));
    ASSERT_NE(field, nullptr) << name;
    typeInto(field, text);
}

// The names are sorted so the expected list has one fixed order.
QStringList keys(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QString::fromLatin1(name));
    list.sort();
    return list;
}

// The menus of the rows now shown (rebuilt rows linger until the event loop deletes them).
QList<FileKindMenu *> shownMenus(QWidget &pane)
{
    QList<FileKindMenu *> shown;
    for (FileKindMenu *menu : pane.findChildren<FileKindMenu *>())
        if (menu->isVisibleTo(&pane))
            shown.append(menu);
    return shown;
}

// Steps run in order on one pane and one file, so each step sees what the earlier ones stored.
// Each step fails under its own name.
void runSteps(SettingsFile &file, QWidget &pane, const QList<KeyStep> &steps)
{
    for (const KeyStep &s : steps)
        EXPECT_EQ(file.keysWrittenBy([&] { s.act(pane); }), s.keys) << s.name;
}

} // namespace

TEST(PaneKeys, Copying)
{
    SettingsFile file;
    AppSettings &settings = *file.settings;
    uitest::ScriptedDialogs dialogs;
    CopyingSettings pane(settings);
    const QString drive = file.folder.filePath(QStringLiteral("drive"));
    runSteps(file, pane, {
        {"automatic speed", [](QWidget &p) { clickToggle(p, "concurrentFilesAutomatic"); },
         keys({"concurrentFilesAutomatic"})},
        {"stepper", [](QWidget &p) { step(p, "concurrentFiles", 1); }, keys({"concurrentFiles"})},
        {"verify", [](QWidget &p) { pick(p, "verifyMode", 2); }, keys({"verifyMode"})},
        {"structure", [](QWidget &p) { clickToggle(p, "preserveFolderStructure"); },
         keys({"preserveFolderStructure"})},
        {"subfolders", [](QWidget &p) { clickToggle(p, "typeSubfoldersEnabled"); },
         keys({"typeSubfoldersEnabled"})},
        {"jpeg name", [](QWidget &p) { type(p, "jpegSubfolderName", QStringLiteral("J")); },
         keys({"jpegSubfolderName"})},
        {"raw name", [](QWidget &p) { type(p, "rawSubfolderName", QStringLiteral("R")); },
         keys({"rawSubfolderName"})},
        {"video name", [](QWidget &p) { type(p, "videoSubfolderName", QStringLiteral("V")); },
         keys({"videoSubfolderName"})},
        {"auto create", [](QWidget &p) { clickToggle(p, "autoCreateTaskOnInsert"); },
         keys({"autoCreateTaskOnInsert"})},
        {"one card", [](QWidget &p) { clickToggle(p, "copyOneCardAtATime"); },
         keys({"copyOneCardAtATime"})},
        {"add destination",
         [&](QWidget &p) {
             // The scripted dialog answers with the drive. settle() lets that answer reach the
             // pane before keysWrittenBy stops recording.
             dialogs.chooseNext(drive);
             press(p, "addDestination");
             uitest::ScriptedDialogs::settle();
         },
         keys({"extraDestinations"})},
    });
    // Only the stepper's single step and the verify pick touched these two keys. The values show
    // what the pane stored for them.
    EXPECT_EQ(settings.get(sk::concurrentFiles), 6);
    EXPECT_EQ(settings.get(sk::verifyMode), VerifyMode::checksum);
    EXPECT_EQ(settings.get(sk::extraDestinations), QStringList{drive});
    // This reads the file itself, proving the value reached disk and not only memory.
    EXPECT_EQ(file.onDisk().value(QStringLiteral("jpegSubfolderName")).toString(),
              QStringLiteral("J"));

    // Choosing a kind rebuilds the rows, so the menus are always fetched again and filtered to the
    // visible ones.
    auto menus = shownMenus(pane);
    ASSERT_EQ(menus.size(), 2); // main destination and the added one
    FileKindMenu *primary = menus[0];
    FileKindMenu *mirror = menus[1];
    ASSERT_EQ(primary->objectName(), QStringLiteral("primaryKinds"));
    // A kind chosen for the main destination writes only primaryKinds.
    EXPECT_EQ(file.keysWrittenBy([&] { primary->chooseKind(QStringLiteral("raw")); }),
              keys({"primaryKinds"}));
    EXPECT_EQ(file.keysWrittenBy([&] { mirror->chooseKind(QStringLiteral("jpg")); }),
              keys({"mirrorKinds"}));
    EXPECT_EQ(settings.get(sk::mirrorKinds).value(drive), QStringList{QStringLiteral("jpg")});
    // The mirror's menu from before the choice is now a stale row, so the fresh one is taken.
    menus = shownMenus(pane);
    ASSERT_EQ(menus.size(), 2);
    mirror = menus[1];
    EXPECT_EQ(mirror->text(), QStringLiteral("JPG"));
    // "All types" removes the key rather than storing an empty list.
    mirror->chooseAllTypes();
    EXPECT_FALSE(settings.get(sk::mirrorKinds).contains(drive));
    // Removing the only mirror writes both its folder list and the kinds map.
    EXPECT_EQ(file.keysWrittenBy([&] { pane.removeDestination(0); }),
              keys({"extraDestinations", "mirrorKinds"}));
    // The main destination's kinds stay when the last additional destination goes.
    EXPECT_EQ(settings.get(sk::primaryKinds), QStringList{QStringLiteral("raw")});
}

// Real folders and symbolic links are made so the pane can resolve each choice to the folder it
// names.
TEST(PaneKeys, CopyingAddsEachFolderOnceUnderAnyNameAndIgnoresACancel)
{
    SettingsFile file;
    uitest::ScriptedDialogs dialogs;
    const auto folder = [&file](const char *name) {
        const QString path = file.folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    };
    const QString main = folder("Shoots");
    const QString a = folder("a");
    const QString b = folder("b");
    ASSERT_TRUE(QFile::link(main, file.folder.filePath(QStringLiteral("to-main"))));
    ASSERT_TRUE(QFile::link(a, file.folder.filePath(QStringLiteral("to-a"))));
    file.settings->set(sk::destinationPath, main);
    CopyingSettings pane(*file.settings);
    // The main destination, a link to it, a mirror again (as it is, through a link, with a "/")
    // are each a folder of the copy already: a run would write every file twice to one place.
    for (const std::optional<QString> &choice :
         {std::optional(a), std::optional<QString>(), std::optional(b), std::optional(a),
          std::optional(main), std::optional(file.folder.filePath(QStringLiteral("to-main"))),
          std::optional(file.folder.filePath(QStringLiteral("to-a"))),
          std::optional(a + QLatin1Char('/'))}) {
        // An empty optional scripts a cancelled dialog, which must store nothing. Of the eight
        // choices, only the first "a" and "b" are kept.
        dialogs.chooseNext(choice);
        pane.addDestination();
        uitest::ScriptedDialogs::settle();
    }
    EXPECT_EQ(file.settings->get(sk::extraDestinations), (QStringList{a, b}));
}

TEST(PaneKeys, Files)
{
    SettingsFile file;
    AppSettings &settings = *file.settings;
    FileTypeSettings pane(settings);
    runSteps(file, pane, {
        {"add", [](QWidget &p) { type(p, "newExtension", QStringLiteral(" .HEIF ")); press(p, "addExtension"); },
         keys({"allowedExtensions"})},
        {"video", [](QWidget &p) { press(p, "addVideoFormats"); }, keys({"allowedExtensions"})},
        {"reset", [](QWidget &p) { press(p, "resetExtensions"); }, keys({"allowedExtensions"})},
        {"rename", [](QWidget &p) { clickToggle(p, "renameEnabled"); }, keys({"renameEnabled"})},
        {"pattern", [](QWidget &p) { type(p, "renamePattern", QStringLiteral("{seq}")); },
         keys({"renamePattern"})},
        {"days", [](QWidget &p) { step(p, "timeShiftDays", 1); }, keys({"timeShiftDays"})},
        {"hours", [](QWidget &p) { step(p, "timeShiftHours", -2); }, keys({"timeShiftHours"})},
        {"minutes", [](QWidget &p) { step(p, "timeShiftMinutes", 3); }, keys({"timeShiftMinutes"})},
        {"reset shift", [](QWidget &p) { press(p, "resetShift"); },
         keys({"timeShiftDays", "timeShiftHours", "timeShiftMinutes"})},
    });
    // After the reset the list equals the default, despite "heif" and the video formats being
    // added earlier.
    EXPECT_EQ(settings.get(sk::allowedExtensions),
              std::get<QStringList>(AppSettings::defaultValue(SettingKey::allowedExtensions)));
    // Resetting the shift brings hours back to 0 from the -2 stepped before.
    EXPECT_EQ(settings.get(sk::timeShiftHours), 0);
}

TEST(PaneKeys, Naming)
{
    SettingsFile file;
    AppSettings &settings = *file.settings;
    // One naming field gives the pane a row with a trash button for the last step. Index 0 makes
    // the confirmation toggle visible.
    NamingField venue;
    venue.label = QStringLiteral("Venue");
    settings.set(sk::namingFields, {venue});
    settings.set(sk::namePatternIndex, 0);
    NamingSettings pane(settings);
    runSteps(file, pane, {
        {"character", [](QWidget &p) { type(p, "newCharacter", QStringLiteral("#")); },
         keys({"excludedNameCharacters"})},
        {"engine", [](QWidget &p) { pick(p, "namingEngine", 2); }, keys({"namingEngine"})},
        {"template", [](QWidget &p) { type(p, "folderNameTemplate", QStringLiteral("{name}")); },
         keys({"folderNameTemplate"})},
        {"confirmed", [](QWidget &p) { clickToggle(p, "namePatternConfirmed"); },
         keys({"namePatternConfirmed"})},
        {"type", [](QWidget &p) { type(p, "newShootType", QStringLiteral("Wedding")); press(p, "addShootType"); },
         keys({"shootTypes"})},
        {"field", [](QWidget &p) { p.findChild<QToolButton *>(QStringLiteral("trash"))->click(); },
         keys({"namingFields"})},
    });
    // The engine picker's third entry stores claude.
    EXPECT_EQ(settings.get(sk::namingEngine), NamingEngine::claude);
    // No step touched the pattern index, so it keeps the value set before the pane was built.
    EXPECT_EQ(settings.get(sk::namePatternIndex), 0);
}

// The store root does not exist, so the pane runs without calendar access.
TEST(PaneKeys, Calendars)
{
    SettingsFile file;
    AppSettings &settings = *file.settings;
    CalendarService::Options options;
    options.storeRoot = file.folder.filePath(QStringLiteral("no-store"));
    CalendarService calendar(options);
    CalendarSettings pane(settings, &calendar);
    runSteps(file, pane, {
        {"store", [](QWidget &p) { clickToggle(p, "useEventKit"); }, keys({"useEventKit"})},
        {"feed",
         [](QWidget &p) {
             type(p, "newFeedName", QStringLiteral("Studio"));
             type(p, "newFeedURL", QStringLiteral("https://cal.test/basic.ics"));
             press(p, "addFeed");
         },
         keys({"icsFeeds"})},
        {"word", [](QWidget &p) { type(p, "newExcludeWord", QStringLiteral("Consultation")); press(p, "addExcludeWord"); },
         keys({"excludeKeywords"})},
    });
    // The added word is stored lower-cased at the end of the list.
    EXPECT_EQ(settings.get(sk::excludeKeywords).last(), QStringLiteral("consultation"));
}

TEST(PaneKeys, AfterCopy)
{
    SettingsFile file;
    AppSettings &settings = *file.settings;
    // The feature switch goes straight into the store, bypassing AppSettings, and the pane reads
    // it there.
    file.store->setBool(AfterCopySettings::featureKey(), true);
    settings.set(sk::lightroomTemplateCatalog, QStringLiteral("/t/Template.lrcat"));
    settings.set(sk::lightroomMode, QStringLiteral("shoot"));
    uitest::ScriptedDialogs dialogs;
    AfterCopySettings pane(settings, nullptr);
    // With these settings the pane must show its full controls, not the checklist, or the named
    // controls would be missing.
    ASSERT_FALSE(pane.showsChecklist());
    runSteps(file, pane, {
        {"reveal", [](QWidget &p) { clickToggle(p, "afterCopyOpenFinder"); }, keys({"afterCopyOpenFinder"})},
        {"eject", [](QWidget &p) { clickToggle(p, "afterCopyEject"); }, keys({"afterCopyEject"})},
        {"notify", [](QWidget &p) { clickToggle(p, "afterCopyNotify"); }, keys({"afterCopyNotify"})},
        {"delete", [](QWidget &p) { clickToggle(p, "afterCopyDeleteOriginals"); },
         keys({"afterCopyDeleteOriginals"})},
        {"name", [](QWidget &p) { type(p, "lightroomCatalogNameTemplate", QStringLiteral("{name}")); },
         keys({"lightroomCatalogNameTemplate"})},
        {"placement", [](QWidget &p) { pick(p, "lightroomCatalogPlacement", 1); },
         keys({"lightroomCatalogPlacement"})},
        {"folder",
         [&](QWidget &p) {
             dialogs.chooseNext(QStringLiteral("/srv/catalogues"));
             press(p, "chooseCatalogFolder");
             uitest::ScriptedDialogs::settle();
         },
         keys({"lightroomCatalogLocation"})},
        {"direct", [](QWidget &p) { clickToggle(p, "lightroomDirectWrite"); }, keys({"lightroomDirectWrite"})},
        {"previews", [](QWidget &p) { clickToggle(p, "lightroomBuildPreviews"); },
         keys({"lightroomBuildPreviews"})},
        {"auto open", [](QWidget &p) { clickToggle(p, "lightroomAutoOpen"); }, keys({"lightroomAutoOpen"})},
        {"template",
         [&](QWidget &p) {
             // Choosing a template writes the catalog path and its version together.
             dialogs.chooseNext(QStringLiteral("/t/New.lrcat"));
             press(p, "chooseTemplate");
             uitest::ScriptedDialogs::settle();
         },
         keys({"lightroomTemplateCatalog", "lightroomTemplateLRVersion"})},
        {"mode", [](QWidget &p) { pick(p, "lightroomMode", 1); }, keys({"lightroomMode"})},
        {"master",
         [&](QWidget &p) {
             dialogs.chooseNext(QStringLiteral("/t/Master.lrcat"));
             press(p, "chooseMasterCatalog");
             uitest::ScriptedDialogs::settle();
         },
         keys({"lightroomMasterCatalog"})},
    });
    // Without Lightroom the template's version is unknown and stored empty.
    EXPECT_EQ(settings.get(sk::lightroomTemplateLRVersion), QString());
    // The mode picker's second entry stores "master".
    EXPECT_EQ(settings.get(sk::lightroomMode), QStringLiteral("master"));
    // The feature switch is read, never written.
    EXPECT_EQ(file.onDisk().value(AfterCopySettings::featureKey()).toBool(), true);
}
