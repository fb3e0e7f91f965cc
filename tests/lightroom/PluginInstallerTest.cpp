/*
 * Checks how the plug-in bundle is put into a modules folder given by a Writer::Environment. The
 * tests use settings kept in memory and an app object whose maps answer application lookups. They
 * cover the installed file set and its bytes, that every file compiles with luac, and the fields
 * of the manifest. They also cover replacing an older bundle and failures that must never count as
 * installed, including a nearly full tmpfs. Finally, they cover which settings make the plug-in
 * needed, and where the Lightroom version is read from and compared with the template's recorded
 * one.
 */
#include "FakeLightroomApp.h"
#include "LuaRunner.h"
#include "lightroom/LightroomCatalogWriter.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "support/ImageFixtures.h"
#include "support/MountHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace sk = settingkeys;
using Writer = LightroomCatalogWriter;
using Version = Writer::PluginVersion;

class PluginInstaller : public ::testing::Test {
protected:
    // The environment points at the fixture's own settings and shares its app, so both live as
    // long as the test. The modules folder lies inside the temporary folder and is not created
    // here.
    void SetUp() override
    {
        environment.settings = &settings;
        environment.app = app;
        environment.modulesFolder = dir.filePath("Adobe/Lightroom/Modules");
    }

    QString bundle() const { return Writer::pluginFolder(environment); }
    // Hidden entries and folders are included, so anything left beside the bundle, such as a
    // partial file, makes a comparison fail.
    QStringList modulesEntries() const
    {
        return QDir(environment.modulesFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    MemoryDefaultsStore defaults;
    // Built on defaults, which is declared first and so is already constructed.
    AppSettings settings{defaults};
    std::shared_ptr<FakeLightroomApp> app = std::make_shared<FakeLightroomApp>();
    Writer::Environment environment;
};

TEST_F(PluginInstaller, InstallsTheFiveFilesAndReadsBackVersionOneTen)
{
    EXPECT_FALSE(Writer::isPluginInstalled(environment));
    EXPECT_EQ(Writer::installedPluginVersion(environment), std::nullopt);
    Writer::installPlugin(environment);

    EXPECT_EQ(modulesEntries(), QStringList{"TarnwickCopy.lrplugin"});
    EXPECT_EQ(QDir(bundle()).entryList(QDir::Files, QDir::Name),
              (QStringList{"Info.lua", "TarnwickCore.lua", "TarnwickInit.lua", "TarnwickMenu.lua",
                           "TarnwickPreviewMenu.lua"}));
    // Each installed file must equal its text in pluginFiles() byte for byte.
    for (const Writer::PluginFile &file : Writer::pluginFiles())
        EXPECT_EQ(imagefixtures::readFile(QDir(bundle()).filePath(file.name)), file.text);
    EXPECT_TRUE(Writer::isPluginInstalled(environment));
    // Read back from the VERSION table in Info.lua: major 1, minor 10.
    EXPECT_EQ(Writer::installedPluginVersion(environment), (Version{1, 10}));
}

TEST_F(PluginInstaller, EveryPluginFileCompilesAndTheManifestSaysWhatLightroomReads)
{
    Writer::installPlugin(environment);
    for (const Writer::PluginFile &file : Writer::pluginFiles()) {
        // -p only parses, so a syntax error fails here without running the file.
        const auto checked =
            testsupport::runProgram("luac5.1", {"-p", QDir(bundle()).filePath(file.name)});
        EXPECT_TRUE(checked.ok) << file.name.toStdString() << ": "
                                << checked.errorText.toStdString();
    }
    // Loads Info.lua with no globals, so the manifest must be plain data. print separates values
    // with tabs, which the expected text matches.
    const auto manifest = luarunner::run(R"lua(
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local info = chunk()
print(info.LrSdkVersion, info.LrSdkMinimumVersion, info.LrPluginName, info.LrInitPlugin,
      info.LrForceInitPlugin, type(info.LrToolkitIdentifier))
for _, item in ipairs(info.LrLibraryMenuItems) do print(item.title, item.file) end
print(info.VERSION.major, info.VERSION.minor, info.VERSION.revision)
)lua",
                                         {QDir(bundle()).filePath("Info.lua")});
    ASSERT_TRUE(manifest.ok) << manifest.errorText.toStdString();
    EXPECT_EQ(QString::fromUtf8(manifest.standardOutput),
              "6\t6\tTarnwick Copy\tTarnwickInit.lua\ttrue\tstring\n"
              "Tarnwick: Import pending shoots\tTarnwickMenu.lua\n"
              "Tarnwick: Build previews for this catalogue\tTarnwickPreviewMenu.lua\n"
              "1\t10\t1\n");
}

TEST_F(PluginInstaller, ReinstallingReplacesTheWholeOlderPlugin)
{
    ASSERT_TRUE(QDir().mkpath(bundle()));
    // This older manifest has no revision field, yet its version still reads back as 1.8.
    ASSERT_TRUE(imagefixtures::writeFile(QDir(bundle()).filePath("Info.lua"),
                                         "return { VERSION = { major = 1, minor = 8 } }"));
    ASSERT_TRUE(imagefixtures::writeFile(QDir(bundle()).filePath("Old.lua"), "-- gone"));
    EXPECT_EQ(Writer::installedPluginVersion(environment), (Version{1, 8}));

    Writer::installPlugin(environment);
    EXPECT_EQ(Writer::installedPluginVersion(environment), (Version{1, 10}));
    // A file the new plug-in does not have is gone, so the whole bundle is replaced rather than
    // written over.
    EXPECT_FALSE(QFileInfo::exists(QDir(bundle()).filePath("Old.lua")));
    EXPECT_EQ(modulesEntries(), QStringList{"TarnwickCopy.lrplugin"});
}

TEST_F(PluginInstaller, AFailedInstallIsNeverReportedAsInstalled)
{
    // A file where the modules folder belongs.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Adobe/Lightroom")));
    // A file at the modules folder's path means the folder cannot be made, so installPlugin throws
    // InstallError.
    ASSERT_TRUE(imagefixtures::writeFile(environment.modulesFolder, "in the way"));
    EXPECT_THROW(Writer::installPlugin(environment), Writer::InstallError);
    EXPECT_FALSE(Writer::isPluginInstalled(environment));
}

TEST_F(PluginInstaller, AFullDiskLeavesNoHalfPlugin)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // 64 × 1024 = 65536 bytes with 56 × 1024 = 57344 of filler leaves at most 8192 bytes, less
    // what the filesystem uses for itself.
    auto disk = testsupport::MountHelper::tmpfs(64 * 1024, {{}, [](const QString &root) {
                                                                // Leave room for the folders but
                                                                // not for the plug-in's text.
                                                                imagefixtures::writeFile(
                                                                    QDir(root).filePath("filler"),
                                                                    QByteArray(56 * 1024, 'x'));
                                                            }});
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    environment.modulesFolder = disk.mountPoint();
    try {
        Writer::installPlugin(environment);
        // Reached only if no exception was thrown.
        FAIL() << "the install reported success on a full disk";
    } catch (const Writer::InstallError &error) {
        EXPECT_FALSE(error.description().isEmpty());
    }
    EXPECT_FALSE(Writer::isPluginInstalled(environment));
    // Only the filler remains, so whatever the failed install made has been removed.
    EXPECT_EQ(modulesEntries(), QStringList{"filler"});
}

TEST_F(PluginInstaller, ABundleWithoutItsManifestIsNotInstalled)
{
    Writer::installPlugin(environment);
    // With the manifest gone, the bundle counts as not installed and has no version.
    ASSERT_TRUE(QFile::remove(QDir(bundle()).filePath("Info.lua")));
    EXPECT_FALSE(Writer::isPluginInstalled(environment));
    EXPECT_EQ(Writer::installedPluginVersion(environment), std::nullopt);
}

TEST_F(PluginInstaller, TheSettingsSayWhetherThePluginIsNeeded)
{
    struct Case {
        const char *mode;
        bool directWrite;
        bool previews;
        bool needed;
    };
    // Each row gives mode, direct writing, previews and the expected need. All three settings are
    // set on every pass, so no row depends on the one before. Shoot mode with direct writing and
    // no previews needs no plug-in; turning direct writing off or previews on makes it needed.
    for (const Case &c : {Case{"master", true, false, true}, Case{"shoot", true, false, false},
                          Case{"shoot", false, false, true}, Case{"shoot", true, true, true},
                          Case{"off", true, true, false}, Case{"off", false, false, true}}) {
        settings.set(sk::lightroomMode, QString::fromLatin1(c.mode));
        settings.set(sk::lightroomDirectWrite, c.directWrite);
        settings.set(sk::lightroomBuildPreviews, c.previews);
        EXPECT_EQ(Writer::needsPlugin(environment), c.needed)
            << c.mode << " " << c.directWrite << " " << c.previews;
    }
}

TEST_F(PluginInstaller, FindsLightroomsVersionByIdentifierOrAtItsFixedPath)
{
    EXPECT_EQ(Writer::installedLightroomVersion(environment), std::nullopt);
    settings.set(sk::lightroomTemplateLRVersion, QStringLiteral("13.2"));
    EXPECT_FALSE(Writer::templateVersionMismatch(environment));

    // The application at the fixed path reports 14.0.
    app->existing = {Writer::fixedApplicationPath};
    app->versions.insert(Writer::fixedApplicationPath, "14.0");
    EXPECT_EQ(Writer::installedLightroomVersion(environment), "14.0");
    // Once the identifier also resolves, that application's 13.5 is used instead of the fixed
    // path's 14.0.
    app->byIdentifier.insert(Writer::bundleIdentifier, "/Apps/LR.app");
    app->versions.insert("/Apps/LR.app", "13.5");
    EXPECT_EQ(Writer::installedLightroomVersion(environment), "13.5");

    struct Case {
        const char *recorded;
        const char *installed;
        bool mismatch;
    };
    // Against a recorded 13.2, an installed 14.0 is a mismatch but 13.5 is not. An empty record
    // never mismatches. 13 against 13.0.1 and .13 against 13.1 both match, while an installed "."
    // against 13.2 mismatches.
    for (const Case &c :
         {Case{"13.2", "14.0", true}, Case{"13.2", "13.5", false}, Case{"", "14.0", false},
          Case{"13", "13.0.1", false}, Case{".13", "13.1", false}, Case{"13.2", ".", true}}) {
        settings.set(sk::lightroomTemplateLRVersion, QString::fromLatin1(c.recorded));
        app->versions.insert("/Apps/LR.app", QString::fromLatin1(c.installed));
        EXPECT_EQ(Writer::templateVersionMismatch(environment), c.mismatch)
            << c.recorded << " / " << c.installed;
    }
}

// An environment with settings but no app finds no version, so a recorded template version alone
// never counts as a mismatch.
TEST(LightroomOnLinux, TheSystemLayerFindsNothing)
{
    MemoryDefaultsStore defaults;
    AppSettings settings{defaults};
    settings.set(sk::lightroomTemplateLRVersion, QStringLiteral("13.2"));
    Writer::Environment environment;
    environment.settings = &settings;
    EXPECT_EQ(Writer::installedLightroomVersion(environment), std::nullopt);
    EXPECT_FALSE(Writer::templateVersionMismatch(environment));
}

} // namespace
