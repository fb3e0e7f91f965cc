/*
 * Drives afterCopy, openInLightroom and makeShootCatalog on a shoot folder holding two photos.
 * Settings are kept in memory, and the environment's callbacks count folder panels and collect
 * alerts and log lines. In shoot mode, a catalogue is copied from the template, named and placed
 * by the settings, filled directly or left to a queued job, and opened. Master mode instead queues
 * an import and starts the application. The tests also cover the off states, numbering of taken
 * names and its bound, preview jobs gated on the plug-in's version, and locations on drives that
 * are not mounted.
 */
#include "CatalogFixture.h"
#include "FakeLightroomApp.h"
#include "ShootFixture.h"
#include "copy/CopyTaskController.h"
#include "lightroom/LightroomCatalogWriter.h"
#include "model/AppSettings.h"
#include "naming/NamingService.h"
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Puts the capture window on a task, as its scan would.
struct CopyTaskControllerProbe {
    CopyTaskController &task;
    // Writes the task's capture window directly, so a test can set the shoot's date without
    // running a scan.
    void setCaptureWindow(const FileCopier::CaptureWindow &window)
    {
        task.m_captureWindow = window;
    }
};

namespace {

namespace sk = settingkeys;
using namespace catalogfixture;
using shootfixture::put;
using Writer = LightroomCatalogWriter;

class ShootCatalogs : public ::testing::Test {
protected:
    // The JPEG carries a capture time and the CR2 sits in a subfolder, giving two photos for a
    // filled catalogue. Shoot mode and the template are set for every test.
    void SetUp() override
    {
        ASSERT_TRUE(
            put(shoot, "IMG_0001.jpg", imagefixtures::jpeg({"2024:05:17 14:03:21", {}, {}})));
        ASSERT_TRUE(put(shoot, "Day 2/IMG_0002.CR2",
                        imagefixtures::tiffImage({}, imagefixtures::TiffFlavour::cr2)));
        ASSERT_TRUE(makeTemplate(templatePath));
        // The feature switch is kept directly in defaults, not through the settings.
        defaults.setBool(Writer::featureKey, true);
        settings.set(sk::lightroomMode, QStringLiteral("shoot"));
        settings.set(sk::lightroomTemplateCatalog, templatePath);
        environment.settings = &settings;
        environment.app = app;
        environment.queueFolder = dir.filePath(QStringLiteral("data/TarnwickCopy/LightroomQueue"));
        environment.modulesFolder = dir.filePath(QStringLiteral("data/Modules"));
        // Each call counts as one panel shown. chosen stays empty unless a test sets it, which
        // acts as a cancelled panel.
        environment.chooseFolder = [this]() -> std::optional<QUrl> {
            ++panels;
            return chosen;
        };
        // Text and informative text are joined with " | " so that one string holds both.
        environment.alert = [this](const QString &text, const QString &informative) {
            alerts.append(text + QStringLiteral(" | ") + informative);
        };
        environment.log = [this](const QString &line) { logLines.append(line); };
    }

    QStringList jobs() const
    {
        return QDir(environment.queueFolder).entryList(QDir::Files, QDir::Name);
    }
    QString jobText(const QString &name) const
    {
        return QString::fromUtf8(
            imagefixtures::readFile(QDir(environment.queueFolder).filePath(name)));
    }
    QStringList catalogsIn(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.lrcat")}, QDir::Files, QDir::Name);
    }
    // afterCopy is the step run once a copy ends; open is the user's "Open in Lightroom" action.
    void afterCopy() { Writer::afterCopy(task, QUrl::fromLocalFile(shoot), environment); }
    void open() { Writer::openInLightroom(task, QUrl::fromLocalFile(shoot), environment); }

    QTemporaryDir dir;
    QString shoot = dir.filePath(QStringLiteral("2024-05-17 Smith"));
    QString templatePath = dir.filePath(QStringLiteral("Tarnwick Template.lrcat"));
    MemoryDefaultsStore defaults;
    AppSettings settings{defaults};
    std::shared_ptr<FakeLightroomApp> app = std::make_shared<FakeLightroomApp>();
    Writer::Environment environment;
    CopyTaskController task;
    std::optional<QUrl> chosen;
    int panels = 0;
    QStringList alerts;
    QStringList logLines;
};

TEST_F(ShootCatalogs, NothingHappensWhileTheFeatureIsOffOrTheModeIsNeither)
{
    settings.set(sk::lightroomAutoOpen, true);
    // Off is tried three ways: key missing, key false, then key true with modes "off", "Shoot" and
    // empty. Case matters, so "Shoot" is not shoot mode.
    defaults.remove(Writer::featureKey);
    afterCopy();
    open();
    defaults.setBool(Writer::featureKey, false);
    afterCopy();
    defaults.setBool(Writer::featureKey, true);
    for (const char *mode : {"off", "Shoot", ""}) {
        settings.set(sk::lightroomMode, QString::fromLatin1(mode));
        afterCopy();
        open();
    }
    EXPECT_TRUE(catalogsIn(shoot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(environment.queueFolder));
    EXPECT_EQ(task.lightroomCatalog(), std::nullopt);
    EXPECT_TRUE(app->openedFiles.isEmpty());
    EXPECT_TRUE(app->launchedNames.isEmpty());
    EXPECT_EQ(panels, 0);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ShootCatalogs, MakesAFilledCatalogueBesideTheFilesAndNumbersTheNextOne)
{
    afterCopy();
    const QString first = QDir(shoot).filePath(QStringLiteral("2024-05-17 Smith.lrcat"));
    EXPECT_EQ(task.lightroomCatalog(), QUrl::fromLocalFile(first));
    // The two photos are written into the copy while the template still has none, so the template
    // is copied, not filled.
    EXPECT_EQ(Sql(first).count(QStringLiteral("AgLibraryFile")), 2);
    EXPECT_EQ(Sql(templatePath).count(QStringLiteral("AgLibraryFile")), 0);
    EXPECT_EQ(logLines, QStringList{"Tarnwick: wrote 2 photos into 2024-05-17 Smith.lrcat"});
    EXPECT_TRUE(jobs().isEmpty());
    EXPECT_TRUE(app->openedFiles.isEmpty()); // auto-open is off

    afterCopy();
    // The " 2" name sorts first because a space comes before a dot.
    EXPECT_EQ(catalogsIn(shoot),
              (QStringList{"2024-05-17 Smith 2.lrcat", "2024-05-17 Smith.lrcat"}));
    EXPECT_EQ(task.lightroomCatalog(),
              QUrl::fromLocalFile(QDir(shoot).filePath("2024-05-17 Smith 2.lrcat")));
}

TEST_F(ShootCatalogs, NamesTheCatalogueFromItsTemplateTheClientAndTheShootDate)
{
    settings.set(sk::lightroomCatalogNameTemplate, QStringLiteral("{date} {name} ({folder})"));
    settings.set(sk::lightroomCatalogPlacement, QStringLiteral("folder"));
    const QString location = dir.filePath(QStringLiteral("Catalogues/2024"));
    settings.set(sk::lightroomCatalogLocation, location);
    task.suggestedClientName = QStringLiteral("Ada Smith");
    const QDateTime start(QDate(2024, 5, 17), QTime(14, 0));
    // The capture window starts at the shoot's time, which the name's {date} is built from.
    CopyTaskControllerProbe{task}.setCaptureWindow({start, start.addSecs(3600)});
    afterCopy();

    // Worked name: the catalogue template with {folder} already replaced by the shoot folder's
    // name, then formatted with the client and start time.
    const QString expected = NamingService::formatFolderName("{date} {name} (2024-05-17 Smith)",
                                                             "Ada Smith", start, std::nullopt, {});
    EXPECT_EQ(catalogsIn(location), QStringList{expected + ".lrcat"});
}

TEST_F(ShootCatalogs, AskingForAPlaceWaitsForTheOpenStep)
{
    settings.set(sk::lightroomCatalogPlacement, QStringLiteral("ask"));
    // With "ask", the copy step makes nothing and shows no panel; choosing is left to the open
    // step.
    afterCopy();
    EXPECT_EQ(panels, 0);
    EXPECT_EQ(task.lightroomCatalog(), std::nullopt);

    // "folder" without a location asks too; with auto-open the open step prompts right away.
    settings.set(sk::lightroomCatalogPlacement, QStringLiteral("folder"));
    settings.set(sk::lightroomAutoOpen, true);
    const QString place = dir.filePath(QStringLiteral("Chosen"));
    chosen = QUrl::fromLocalFile(place);
    // Auto-open runs the open step within afterCopy. One panel appears, and the catalogue is made
    // in the chosen folder, filled and opened.
    afterCopy();
    EXPECT_EQ(panels, 1);
    const QUrl made = QUrl::fromLocalFile(QDir(place).filePath("2024-05-17 Smith.lrcat"));
    EXPECT_EQ(task.lightroomCatalog(), made);
    EXPECT_EQ(Sql(made.toLocalFile()).count(QStringLiteral("Adobe_images")), 2);
    EXPECT_EQ(app->openedFiles, QList<QUrl>{made});

    // Once made, "Open in Lightroom" opens it again and neither prompts nor fills it twice.
    open();
    // The catalogue stored on the task is reused: no second panel, it is opened again, and its row
    // count is unchanged.
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(app->openedFiles, (QList<QUrl>{made, made}));
    EXPECT_EQ(Sql(made.toLocalFile()).count(QStringLiteral("Adobe_images")), 2);
}

TEST_F(ShootCatalogs, ACancelledPanelOrAMissingTemplateEndsQuietly)
{
    settings.set(sk::lightroomCatalogPlacement, QStringLiteral("ask"));
    // chosen is empty, so the panel acts as cancelled and nothing more happens.
    open(); // the panel is cancelled
    EXPECT_EQ(panels, 1);

    settings.set(sk::lightroomCatalogPlacement, QStringLiteral("withfiles"));
    // A template path that names no file ends quietly, unlike an empty path, which raises an alert
    // as the next test shows.
    QFile::remove(templatePath);
    settings.set(sk::lightroomAutoOpen, true);
    afterCopy();
    open();
    EXPECT_TRUE(catalogsIn(shoot).isEmpty());
    EXPECT_EQ(task.lightroomCatalog(), std::nullopt);
    EXPECT_TRUE(app->openedFiles.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ShootCatalogs, WithoutATemplatePathTheOpenStepExplains)
{
    settings.set(sk::lightroomTemplateCatalog, QString());
    settings.set(sk::lightroomAutoOpen, true);
    afterCopy();
    EXPECT_EQ(alerts,
              QStringList{"No template catalogue set | Tarnwick needs an empty catalogue made by "
                          "your own Lightroom to copy for each shoot. In Lightroom Classic: File → "
                          "New Catalog…, name it \"Tarnwick Template\", quit Lightroom, then "
                          "choose the .lrcat in Settings → After Copy."});
    EXPECT_TRUE(catalogsIn(shoot).isEmpty());
}

TEST_F(ShootCatalogs, MasterModeQueuesAnImportAndStartsLightroom)
{
    settings.set(sk::lightroomMode, QStringLiteral("master"));
    settings.set(sk::lightroomAutoOpen, true);
    afterCopy();
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_TRUE(jobs().first().startsWith("shoot-"));
    EXPECT_FALSE(jobText(jobs().first()).contains("catalog ="));
    // Master mode starts the application by name, because no identifier resolves yet.
    EXPECT_EQ(app->launchedNames, QStringList{"Adobe Lightroom Classic"});
    EXPECT_TRUE(catalogsIn(shoot).isEmpty());

    // Once the identifier resolves, opening starts the application at that path.
    app->byIdentifier.insert(Writer::bundleIdentifier, "/opt/lr/Lightroom.app");
    open();
    EXPECT_EQ(app->openedApplications, QStringList{"/opt/lr/Lightroom.app"});
    EXPECT_EQ(jobs().size(), 1); // opening queues nothing

    settings.set(sk::lightroomMasterCatalog, dir.filePath("Master.lrcat"));
    open();
    // With a master catalogue set, opening opens that file.
    EXPECT_EQ(app->openedFiles, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("Master.lrcat"))});
}

TEST_F(ShootCatalogs, AFailedDirectWriteKeepsTheCopyAndQueuesItForThePlugin)
{
    // The template is replaced by plain text. The copy is still made byte for byte, the direct
    // write fails, one log line gives the reason, and a shoot job aimed at the copy is queued.
    ASSERT_TRUE(put(dir.path(), "Tarnwick Template.lrcat", "not a catalogue"));
    afterCopy();
    const QString made = QDir(shoot).filePath("2024-05-17 Smith.lrcat");
    EXPECT_EQ(imagefixtures::readFile(made), QByteArray("not a catalogue"));
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_EQ(logLines.first(),
              "Tarnwick: direct catalogue write failed (Lightroom catalogue: the catalogue file is "
              "not a database (file is not a database)) — queuing for the plug-in");
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_TRUE(jobText(jobs().first()).contains("  catalog = \"" + made + "\",\n"));
    EXPECT_TRUE(jobText(jobs().first()).contains("  mode = \"shoot\",\n"));
}

TEST_F(ShootCatalogs, WithDirectWritingOffTheCatalogueIsFilledByAJob)
{
    settings.set(sk::lightroomDirectWrite, false);
    afterCopy();
    const QString made = QDir(shoot).filePath("2024-05-17 Smith.lrcat");
    // The catalogue is made but left empty for the job to fill; no log line is written because
    // nothing failed.
    EXPECT_EQ(Sql(made).count(QStringLiteral("AgLibraryFile")), 0);
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_TRUE(jobText(jobs().first()).contains("  catalog = \"" + made + "\",\n"));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(ShootCatalogs, PreviewsAreQueuedOnlyForAPluginOfVersionOneNineOrLater)
{
    settings.set(sk::lightroomBuildPreviews, true);
    afterCopy(); // no plug-in: nothing more, nothing logged
    EXPECT_TRUE(jobs().isEmpty());
    // The one log line is the "wrote 2 photos" message; without a plug-in, nothing about previews
    // is logged.
    EXPECT_EQ(logLines.size(), 1);

    Writer::installPlugin(environment);
    afterCopy();
    // Direct writing succeeded, so the only job is the previews job.
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_TRUE(jobs().first().startsWith("previews-"));

    const QString skipped = "Tarnwick: preview warming skipped — installed plug-in is older than "
                            "v1.9 (reinstall it in Settings)";
    const QString manifest = QDir(Writer::pluginFolder(environment)).filePath("Info.lua");
    // A manifest with an older version and one with no numbers are both treated as older than 1.9.
    // Each afterCopy makes another catalogue, logs the skip as its second line, and adds no job.
    for (const char *text : {"VERSION = { major = 1, minor = 8, revision = 0 }", "VERSION = {}"}) {
        ASSERT_TRUE(put(QFileInfo(manifest).path(), "Info.lua", text));
        logLines.clear();
        afterCopy();
        EXPECT_EQ(logLines.value(1), skipped) << text;
        EXPECT_EQ(jobs().size(), 1) << text;
    }
}

TEST_F(ShootCatalogs, TheFreeNameSearchIsBounded)
{
    ASSERT_TRUE(put(shoot, "2024-05-17 Smith.lrcat", "taken"));
    // Taken names run from the plain one up to maxCatalogNameNumber, so every candidate is in use
    // and no catalogue is made.
    for (int n = 2; n <= Writer::maxCatalogNameNumber; ++n)
        ASSERT_TRUE(put(shoot, QStringLiteral("2024-05-17 Smith %1.lrcat").arg(n), "taken"));
    EXPECT_EQ(Writer::makeShootCatalog(task, QUrl::fromLocalFile(shoot), QUrl::fromLocalFile(shoot),
                                       environment),
              std::nullopt);
    // Freeing number 500 lets the search return it; this expects the bound to be at least 500.
    QFile::remove(QDir(shoot).filePath("2024-05-17 Smith 500.lrcat"));
    EXPECT_EQ(Writer::makeShootCatalog(task, QUrl::fromLocalFile(shoot), QUrl::fromLocalFile(shoot),
                                       environment),
              QUrl::fromLocalFile(QDir(shoot).filePath("2024-05-17 Smith 500.lrcat")));
}

TEST_F(ShootCatalogs, NeverMakesTheLocationOnADriveThatIsNotMounted)
{
    // Paths under media/ count as mount roots, and isMountPoint answers from the list, which
    // starts empty.
    const QString media = dir.filePath(QStringLiteral("media")) + u'/';
    QStringList mounted;
    environment.mountRoots = {media};
    environment.isMountPoint = [&mounted](const QString &path) { return mounted.contains(path); };
    settings.set(sk::lightroomCatalogPlacement, QStringLiteral("folder"));
    const QString drive = media + QStringLiteral("ada/Catalogue SSD");
    settings.set(sk::lightroomCatalogLocation, drive + QStringLiteral("/Shoots"));
    // The user folder exists, but the drive folder under it does not.
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("ada")));

    afterCopy();
    // While the drive is not reported as mounted, the location is not created and no catalogue is
    // made.
    EXPECT_FALSE(QFileInfo::exists(drive));
    EXPECT_EQ(task.lightroomCatalog(), std::nullopt);

    ASSERT_TRUE(QDir().mkpath(drive));
    // Once the drive exists and counts as mounted, the Shoots folder below it is made and the
    // catalogue goes there.
    mounted = {drive};
    afterCopy();
    EXPECT_EQ(task.lightroomCatalog(),
              QUrl::fromLocalFile(drive + QStringLiteral("/Shoots/2024-05-17 Smith.lrcat")));
}

} // namespace
