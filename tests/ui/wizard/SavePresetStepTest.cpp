// The save step: the summary of the live settings, the after-copy phrase, and "Save & Finish"
// (trimmed name, replacing a preset of that name in any case, the active preset, waiting tasks
// taking the default destination) including a settings file that cannot be written.
#include "WizardFixture.h"

#include "../ScriptedDialogs.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/wizard/SavePresetStep.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace wizardtest;
using wizard::SummaryRow;

namespace wizard {
// Defined in namespace wizard so that GoogleTest finds it through argument-dependent lookup and
// prints a failing row as "symbol | text".
void PrintTo(const SummaryRow &row, std::ostream *out)
{
    *out << row.symbol.toStdString() << " | " << row.text.toStdString();
}
} // namespace wizard

namespace {

// Every setting the summary reads, at a plain value.
void plainSettings(AppSettings &settings)
{
    // With no destination and no mirrors, the drive row reads "No destination" and no mirror row
    // appears.
    settings.set(sk::destinationPath, QString());
    settings.set(sk::extraDestinations, {});
    settings.set(sk::allowedExtensions, {"cr3", "jpg", "mov"});
    settings.set(sk::concurrentFiles, 4);
    settings.set(sk::verifyMode, VerifyMode::size);
    // Naming off with a template of {date} gives the fixed naming row below.
    settings.set(sk::namingEngine, NamingEngine::off);
    settings.set(sk::folderNameTemplate, QStringLiteral("{date}"));
    settings.set(sk::shootTypes, {});
    settings.set(sk::useEventKit, false);
    settings.set(sk::icsFeeds, {});
    settings.set(sk::renameEnabled, false);
    settings.set(sk::renamePattern, QStringLiteral("{folder}_{seq}"));
    settings.set(sk::afterCopyOpenFinder, false);
    settings.set(sk::afterCopyEject, false);
    settings.set(sk::afterCopyNotify, false);
    settings.set(sk::afterCopyDeleteOriginals, false);
    settings.set(sk::autoStartCopy, false);
    settings.set(sk::lightroomMode, QStringLiteral("off"));
}

ICSFeed feed(const QString &name)
{
    ICSFeed feed;
    feed.name = name;
    feed.urlString = QStringLiteral("https://calendar.test/") + name;
    return feed;
}

// The rows that plainSettings produces: three types, 4 at a time, size checks, naming off and no
// after-copy actions; the cases below change only the rows they affect.
const SummaryRow drive{"externaldrive.fill", "No destination"};
const SummaryRow files{"doc.on.doc", "3 file types · 4 at a time · verified by File size"};
const SummaryRow naming{"sparkles", "Naming: Off (no AI suggestions) · {date}"};
const SummaryRow noActions{"checkmark.seal", "no after-copy actions"};

} // namespace

// The phrase has a fixed order (file manager, eject, notify, delete originals, catalogue,
// auto-start) whatever order the switches were set in. The catalogue part appears only when the
// feature flag is true and the mode is exactly "shoot" or "master"; "Shoot" adds nothing.
TEST(SavePresetSummary, AfterCopyPhrase)
{
    struct Case {
        const char *what;
        std::function<void(AppSettings &)> set;
        std::optional<bool> lightroomFeature; // none: the key is absent
        QString phrase;
    };
    // Builds a setter that switches each listed bool on; on({}) changes nothing.
    const auto on = [](std::vector<Setting<bool>> switches) {
        return [switches](AppSettings &s) {
            for (Setting<bool> key : switches)
                s.set(key, true);
        };
    };
    // Turns auto-start on as well, so every catalogue case ends in "auto-start" and shows whether
    // the catalogue part was put in front of it.
    const auto lightroom = [](const char *mode) {
        return [mode](AppSettings &s) {
            s.set(sk::lightroomMode, QString::fromLatin1(mode));
            s.set(sk::autoStartCopy, true);
        };
    };
    const std::vector<Case> cases = {
        {"nothing", on({}), std::nullopt, "no after-copy actions"},
        {"auto-start only", on({sk::autoStartCopy}), std::nullopt, "auto-start"},
        {"file manager, eject, notify",
         on({sk::afterCopyNotify, sk::afterCopyEject, sk::afterCopyOpenFinder}), std::nullopt,
         "open file manager · eject · notify"},
        {"everything",
         on({sk::autoStartCopy, sk::afterCopyDeleteOriginals, sk::afterCopyNotify,
             sk::afterCopyEject, sk::afterCopyOpenFinder}),
         std::nullopt, "open file manager · eject · notify · delete originals · auto-start"},
        {"Lightroom without the feature", lightroom("shoot"), std::nullopt, "auto-start"},
        {"Lightroom with the feature off", lightroom("shoot"), false, "auto-start"},
        {"Lightroom per shoot", lightroom("shoot"), true,
         "Lightroom catalogue per shoot · auto-start"},
        {"Lightroom master", lightroom("master"), true, "Lightroom master catalogue · auto-start"},
        {"Lightroom mode in another case", lightroom("Shoot"), true, "auto-start"},
        {"Lightroom off", lightroom("off"), true, "auto-start"},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        plainSettings(world.settings);
        c.set(world.settings);
        // The flag is written to the raw store only when the case sets one, so the first case
        // checks behaviour when the key is absent.
        if (c.lightroomFeature)
            world.store.setBool(sk::lightroomFeatureEnabled, *c.lightroomFeature);
        EXPECT_EQ(wizard::afterCopySummary(world.settings), c.phrase) << c.what;
    }
}

// The rows come in a fixed order: destination, mirrors if any, files, naming, then types, calendar
// and rename only when they apply, and the after-copy row last.
TEST(SavePresetSummary, RowsFollowTheSettings)
{
    struct Case {
        const char *what;
        std::function<void(AppSettings &)> set;
        QList<SummaryRow> rows;
    };
    // Read at run time so that the "~" case holds on any machine.
    const QString home = QDir::homePath();
    const std::vector<Case> cases = {
        {"plain", [](AppSettings &) {}, {drive, files, naming, noActions}},
        {"destination in the home folder",
         [&home](AppSettings &s) { s.set(sk::destinationPath, home + "/Pictures/Shoots"); },
         {{"externaldrive.fill", "~/Pictures/Shoots"}, files, naming, noActions}},
        {"destination elsewhere, two mirrors",
         [](AppSettings &s) {
             s.set(sk::destinationPath, QStringLiteral("/media/RAID/Shoots"));
             s.set(sk::extraDestinations, {"/media/A", "/media/B"});
         },
         {{"externaldrive.fill", "/media/RAID/Shoots"},
          {"externaldrive.fill.badge.plus", "2 mirror destination(s)"},
          files,
          naming,
          noActions}},
        {"stored concurrency and checksums",
         [](AppSettings &s) {
             // The automatic flag does not change the row: it still shows the stored count of 12.
             s.set(sk::concurrentFilesAutomatic, true);
             s.set(sk::concurrentFiles, 12);
             s.set(sk::verifyMode, VerifyMode::checksum);
             s.set(sk::allowedExtensions, {});
         },
         {drive, {"doc.on.doc", "0 file types · 12 at a time · verified by SHA-256"}, naming,
          noActions}},
        {"xxHash and the automatic engine",
         [](AppSettings &s) {
             s.set(sk::verifyMode, VerifyMode::xxhash);
             s.set(sk::namingEngine, NamingEngine::automatic);
             s.set(sk::folderNameTemplate, QStringLiteral("{date} - {name}"));
         },
         {drive, {"doc.on.doc", "3 file types · 4 at a time · verified by xxHash64"},
          {"sparkles", "Naming: Automatic (best available) · {date} - {name}"}, noActions}},
        {"Claude, types, feeds without the calendar app, renaming",
         [](AppSettings &s) {
             s.set(sk::namingEngine, NamingEngine::claude);
             s.set(sk::shootTypes, {"Wedding", "Portrait"});
             // Feed names are listed in order, joined by ", ".
             s.set(sk::icsFeeds, {feed("Studio"), feed("Bookings")});
             s.set(sk::renameEnabled, true);
             s.set(sk::renamePattern, QStringLiteral("{name}_{seq}"));
         },
         {drive, files, {"sparkles", "Naming: Claude API · {date}"},
          {"tag", "Types: Wedding, Portrait"}, {"calendar", "Studio, Bookings"},
          {"pencil", "Rename: {name}_{seq}"}, noActions}},
        {"calendar app with feeds",
         [](AppSettings &s) {
             // When the useEventKit switch is on, the row reads "Desktop calendar" and the feed
             // names are not listed.
             s.set(sk::useEventKit, true);
             s.set(sk::icsFeeds, {feed("Studio"), feed("Bookings")});
         },
         {drive, files, naming, {"calendar", "Desktop calendar"}, noActions}},
        {"calendar app alone, on-device engine",
         [](AppSettings &s) {
             s.set(sk::useEventKit, true);
             s.set(sk::namingEngine, NamingEngine::onDevice);
             s.set(sk::autoStartCopy, true);
         },
         {drive, files, {"sparkles", "Naming: Apple on-device AI · {date}"},
          {"calendar", "Desktop calendar"}, {"checkmark.seal", "auto-start"}}},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        plainSettings(world.settings);
        c.set(world.settings);
        EXPECT_EQ(wizard::summaryRows(world.settings), c.rows) << c.what;
    }
}

TEST(SavePresetStep, PageShowsTheSummaryLiveAndBindsTheName)
{
    WizardWorld world;
    plainSettings(world.settings);
    auto view = world.open();
    WizardWorld::onStep(*view, Step::savePreset);
    // fullText gives each label's whole text rather than its shortened display, so long values
    // compare in full.
    auto texts = [&view] {
        QStringList shown;
        for (auto *label : view->page()->findChildren<ElidedLabel *>("summaryText"))
            shown << label->fullText();
        return shown;
    };
    EXPECT_EQ(texts(), (QStringList{drive.text, files.text, naming.text, noActions.text}));
    // Settings changed while the step is on screen update the last row once pending events have
    // run.
    world.settings.set(sk::autoStartCopy, true);
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    world.settings.set(sk::lightroomMode, QStringLiteral("master"));
    QApplication::processEvents();
    EXPECT_EQ(texts().last(), QStringLiteral("Lightroom master catalogue · auto-start"));

    auto *field = view->page()->findChild<QLineEdit *>("presetName");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Everyday"));
    EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Save & Finish"));
    field->selectAll();
    // selectAll and then typing replaces the name; the state keeps "   " untrimmed, and a blank
    // name disables Next.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_EQ(view->wizardState().presetName, QStringLiteral("   "));
    EXPECT_FALSE(view->nextButton()->isEnabled());
    // The field now holds "   Wedding", which is not blank once trimmed, so Next is enabled.
    QTest::keyClicks(field, QStringLiteral("Wedding"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    // Return in the field does not save.
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    // Return in the field stores no preset and leaves the wizard open.
    EXPECT_TRUE(world.settings.get(sk::presets).isEmpty());
    EXPECT_TRUE(view->isVisible());
}

TEST(SavePresetStep, SavesUnderTheTrimmedNameReplacingItInAnyCase)
{
    struct Case {
        const char *what;
        QString typed;
        QStringList namesAfter;
        QString active;
    };
    const std::vector<Case> cases = {
        {"same name in another case", "  EveryDay \t", {"EveryDay", "Wedding"}, "EveryDay"},
        {"a new name", "\u00a0Portrait ", {"everyday", "Portrait", "Wedding"}, "Portrait"},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        const SettingsPreset old = world.addPreset(QStringLiteral("everyday"), "/media/Old");
        world.addPreset(QStringLiteral("Wedding"), "/media/Weddings");
        world.settings.set(sk::destinationPath, QStringLiteral("/media/New"));
        auto view = world.open();
        // The state is set directly, as if the user had chosen a new preset and walked a two-step
        // history to the save step.
        view->wizardState().presetChoiceSelection = wizard::PresetChoice::newPreset();
        view->wizardState().history = {Step::presetChoice, Step::afterCopy};
        WizardWorld::onStep(*view, Step::savePreset);
        view->wizardState().presetName = c.typed;
        // notify is called after the direct edit so that the page and its buttons see the new
        // name.
        view->wizardState().notify();
        WizardWorld::pressNext(*view);

        QStringList names;
        for (const SettingsPreset &preset : world.settings.get(sk::presets)) {
            names << preset.name;
            if (preset.name == c.active) {
                EXPECT_EQ(preset.destinationPath, QStringLiteral("/media/New")) << c.what;
                // The saved preset takes the live destination and a new id, not the id of the
                // preset it replaces.
                EXPECT_NE(preset.id, old.id) << c.what;
            }
        }
        EXPECT_EQ(names, c.namesAfter) << c.what;
        EXPECT_EQ(world.settings.get(sk::activePresetName), c.active) << c.what;
        EXPECT_FALSE(view->isVisible()) << c.what;
        // A successful save hides the wizard but leaves its step and its history as they were.
        EXPECT_EQ(view->wizardState().step, Step::savePreset) << c.what;
        EXPECT_EQ(view->wizardState().history.size(), 2) << c.what;
        // The live settings are left as the wizard made them.
        EXPECT_EQ(world.settings.get(sk::destinationPath), QStringLiteral("/media/New")) << c.what;
    }
}

// A task without a destination is given the saved default, but a task already copying keeps the
// destination it has.
TEST(SavePresetStep, WaitingTasksTakeTheDefaultDestinationAndACopyingOneKeepsItsOwn)
{
    WizardWorld world;
    CopyTaskController *waiting = world.state.makeTask(std::nullopt, true);
    CopyTaskController *copying = world.state.makeTask(std::nullopt, true);
    const QUrl own = QUrl::fromLocalFile(world.folder.filePath(QStringLiteral("Own")));
    copying->setDestinationBase(own);
    // The probe forces the copying phase without any copy actually running.
    CopyTaskControllerProbe{*copying}.setPhase(TaskPhase::copying());
    const QString shoots = world.folder.filePath(QStringLiteral("Shoots"));
    world.settings.set(sk::destinationPath, shoots);

    auto view = world.open();
    WizardWorld::onStep(*view, Step::savePreset);
    // Opening the save step assigns nothing; destinations are handed out only on a successful
    // save.
    EXPECT_FALSE(waiting->destinationBase());
    WizardWorld::pressNext(*view);
    EXPECT_EQ(waiting->destinationBase(), QUrl::fromLocalFile(shoots));
    EXPECT_EQ(copying->destinationBase(), own);
    // The task is put back to idle before the world is torn down.
    CopyTaskControllerProbe{*copying}.setPhase(TaskPhase::idle());
}

namespace {

// The wizard over the application's kind of store: a settings file in a folder of its own.
struct StoredWorld {
    // Members are initialised in declaration order, so the store exists before settings uses it
    // and settings before state; the file path is passed in through the constructor.
    QTemporaryDir folder;
    QString settingsFile;
    JsonDefaultsStore store;
    AppSettings settings{store};
    AppState state{settings, quietAppEnvironment(folder.path()), {QStringLiteral("tarnwick-copy")}};
    // One fixed clock, shared by the calendar service and the wizard, so both see the same time.
    QDateTime now{QDate(2025, 3, 3), QTime(9, 0)};
    CalendarService calendar{CalendarService::Options{
        folder.filePath(QStringLiteral("calendars")), {}, [this] { return now; }}};

    explicit StoredWorld(const QString &file) : settingsFile(file), store(file) {}

    // Builds the view on this world's own state, settings and calendar, rather than the shared
    // fixture, and moves it straight to the save step.
    std::unique_ptr<SetupWizardView> openOnSave()
    {
        wizard::SetupWizardServices services;
        services.calendar = &calendar;
        services.naming.settings = &settings;
        services.now = [this] { return now; };
        auto view = std::make_unique<SetupWizardView>(state, settings, std::move(services));
        view->show();
        QApplication::processEvents();
        WizardWorld::onStep(*view, Step::savePreset);
        return view;
    }

    QStringList storedPresetNames() const
    {
        // Reads the file back through a new store, so it shows what reached the disk and not what
        // is held in memory.
        JsonDefaultsStore reread(settingsFile);
        AppSettings fresh(reread);
        QStringList names;
        for (const SettingsPreset &preset : fresh.get(sk::presets))
            names << preset.name;
        return names;
    }
};

// Presses "Save & Finish" while the settings file cannot be written, then again once it can.
void saveThroughAFailure(StoredWorld &world, const std::function<void()> &breakIt,
                         const std::function<void()> &mendIt)
{
    // The scripted dialogs record each alert instead of showing it and let the test press one of
    // its buttons.
    uitest::ScriptedDialogs dialogs;
    CopyTaskController *waiting = world.state.makeTask(std::nullopt, true);
    const QString shoots = world.folder.filePath(QStringLiteral("Shoots"));
    world.settings.set(sk::destinationPath, shoots);
    auto view = world.openOnSave();
    breakIt();

    WizardWorld::pressNext(*view);
    // A failed save raises exactly one warning, naming the preset and including the settings file
    // path.
    ASSERT_EQ(dialogs.requests().size(), 1);
    const Dialogs::Alert &alert = dialogs.requests().first().alert;
    EXPECT_EQ(alert.text, QStringLiteral("“Everyday” could not be saved"));
    EXPECT_TRUE(alert.informativeText.contains(world.settingsFile))
        << alert.informativeText.toStdString();
    EXPECT_EQ(alert.style, Dialogs::AlertStyle::Warning);
    // After the failure the wizard stays open on the save step, and the waiting task is still
    // given no destination.
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->wizardState().step, Step::savePreset);
    EXPECT_FALSE(waiting->destinationBase());
    // Pressing OK closes only the alert, not the wizard.
    dialogs.press(QStringLiteral("OK"));
    uitest::ScriptedDialogs::settle();
    EXPECT_TRUE(view->isVisible());

    mendIt();
    WizardWorld::pressNext(*view);
    // The retry succeeds without another alert: the count is still one, the wizard hides, and the
    // preset can be read back from the file.
    EXPECT_EQ(dialogs.requests().size(), 1);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(world.storedPresetNames(), QStringList{"Everyday"});
    EXPECT_EQ(waiting->destinationBase(), QUrl::fromLocalFile(shoots));
}

} // namespace

// A plain file takes the place of the settings folder, so the settings file cannot be created
// inside it; once the file is removed, the retry succeeds and the file is written again.
TEST(SavePresetStep, AnUnwritableSettingsFolderIsSaidAndKeepsTheWizardOpen)
{
    QTemporaryDir home;
    const QString configFolder = home.filePath(QStringLiteral("TarnwickCopy"));
    StoredWorld world(configFolder + QStringLiteral("/defaults.json"));
    saveThroughAFailure(
        world,
        [&] {
            // The settings folder is replaced by a plain file: the file cannot be written.
            ASSERT_TRUE(QDir(configFolder).removeRecursively());
            QFile blocker(configFolder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        },
        [&] { ASSERT_TRUE(QFile::remove(configFolder)); });
}

TEST(SavePresetStep, AFullDiskIsSaidAndKeepsTheWizardOpen)
{
    // Mounting a tmpfs needs a root namespace, so this test runs only where one is available.
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    auto disk = testsupport::MountHelper::tmpfs(256 * 1024);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    StoredWorld world(disk.mountPoint() + QStringLiteral("/defaults.json"));
    // A preset that needs many pages more than the file held, well past the file system's slack.
    world.settings.set(sk::allowedExtensions, QStringList(2000, QStringLiteral("extension")));
    // The filler fills the small tmpfs, so the large preset has no room to be written until the
    // filler is removed.
    const QString fillerPath = disk.mountPoint() + QStringLiteral("/filler");
    saveThroughAFailure(
        world,
        [&] {
            QFile filler(fillerPath);
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            // Writes 4096-byte blocks until a write or a flush fails, that is, until the disk is
            // full.
            while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
            }
        },
        [&] { ASSERT_TRUE(QFile::remove(fillerPath)); });
}

// Screenshots show plain settings, a blank name with Save disabled, and every summary row filled
// in, with a long destination under the home folder.
TEST(SavePresetScreens, EveryState)
{
    if (!uitest::screenshotsWanted())
        GTEST_SKIP() << "screenshots not wanted";
    {
        WizardWorld world;
        plainSettings(world.settings);
        auto view = world.open();
        WizardWorld::onStep(*view, Step::savePreset);
        shoot(*view, QStringLiteral("save-plain"));
        view->wizardState().presetName = QStringLiteral("   ");
        view->wizardState().notify();
        shoot(*view, QStringLiteral("save-blank-name"));
    }
    WizardWorld world;
    plainSettings(world.settings);
    world.settings.set(sk::destinationPath,
                       QDir::homePath() + "/Pictures/Client work/2025/A folder with a long name "
                                          "for every wedding of the summer season");
    world.settings.set(sk::extraDestinations, {"/media/A", "/media/B"});
    world.settings.set(sk::namingEngine, NamingEngine::automatic);
    world.settings.set(sk::folderNameTemplate, QStringLiteral("{date} - {name} - {type}"));
    world.settings.set(sk::shootTypes, {"Wedding", "Portrait", "Family", "Newborn"});
    world.settings.set(sk::useEventKit, true);
    world.settings.set(sk::renameEnabled, true);
    world.settings.set(sk::afterCopyOpenFinder, true);
    world.settings.set(sk::afterCopyEject, true);
    world.settings.set(sk::afterCopyNotify, true);
    world.settings.set(sk::afterCopyDeleteOriginals, true);
    world.settings.set(sk::autoStartCopy, true);
    world.store.setBool(sk::lightroomFeatureEnabled, true);
    world.settings.set(sk::lightroomMode, QStringLiteral("shoot"));
    auto view = world.open();
    WizardWorld::onStep(*view, Step::savePreset);
    view->wizardState().presetName = QStringLiteral("Weddings");
    view->wizardState().notify();
    shoot(*view, QStringLiteral("save-full"));
}
