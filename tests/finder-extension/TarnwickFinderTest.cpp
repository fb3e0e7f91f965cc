// The built tarnwick-finder as the file managers run it: the menus it installs with and without
// the family's applications, its hand-offs opened through the desktop (`gio open` and the desktop
// entries in this test's home), the hand-off reaching a running Tarnwick Copy, and the
// application asking for the menus at start.

#include "app/AppState.h"
#include "app/FinderServicesProvider.h"
#include "app/ManualTimers.h"
#include "finder-extension/FinderMenu.h"
#include "finder-extension/HandOffUrls.h"
#include "model/AppSettings.h"
#include "platform/SingleInstance.h"
#include "platform/Updater.h"
#include "shell/NocthavenCopyApp.h"
#include "support/EventWait.h"
#include "support/TestEnvironment.h"
#include "ui/main/ContentView.h"
#include "ui/tools/CopyFilesView.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// Path of the built helper in the test build folder. The menus the helper writes are expected to
// quote this same path in their Exec lines, so the tests compare against its encoded form.
const QString finderProgram = QStringLiteral(TARNWICK_TEST_BINARY_DIR "/tarnwick-finder");

// Makes the parent folders, then replaces any earlier content. With executable set, the file ends
// up owner-only read, write and execute. The ASSERTs inside this void helper end only the helper,
// not the calling test.
void write(const QString &path, const QByteArray &content, bool executable = false)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (executable)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. So a missing log and an empty one look the
    // same, which the waitUntil loops below depend on.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TarnwickFinder : ::testing::Test {
    QTemporaryDir scratch;
    QString systemData; // stands for XDG_DATA_DIRS: where the family's applications are installed
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        systemData = scratch.filePath(QStringLiteral("system"));
        // The applications folder exists from the start, so a helper run before any recorder is
        // installed finds an empty one.
        ASSERT_TRUE(QDir().mkpath(systemData + QStringLiteral("/applications")));
    }

    // Runs tarnwick-finder to its end. The arguments go as bytes, unchanged (QProcess would pass
    // them through QString and repair a name that is not UTF-8).
    int run(const QList<QByteArray> &arguments, const QString &workingDirectory = QString())
    {
        // XDG_DATA_DIRS is swapped only around the spawn. posix_spawn hands the child the
        // environment as it is at the call, so the child sees systemData and the test process gets
        // its old value back straight after.
        const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData));
        QByteArray program = QFile::encodeName(finderProgram);
        // owned keeps the byte arrays alive while argv points into them. argv[0] is the program
        // path and a null pointer ends the list, as exec requires.
        QList<QByteArray> owned{program};
        owned << arguments;
        std::vector<char *> argv;
        for (QByteArray &argument : owned)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray folder = QFile::encodeName(workingDirectory);
        // The chdir action is added only when a folder is given. An empty one leaves the child in
        // the test's own working directory.
        if (!folder.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        qputenv("XDG_DATA_DIRS", savedDirs);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        // Returns -1 when the spawn fails, when waitpid does not return this child, or when the
        // child ended without exiting (for example by a signal). Otherwise it returns the exit
        // code. A failed spawn is also recorded by the EXPECT above.
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // A family application whose desktop entry records every URL it is opened with.
    QString installRecorder(const QString &desktopId, const QString &scheme)
    {
        // The log is not created until the first hand-off, so readAll of it stays empty until a
        // URL arrives.
        const QString log = scratch.filePath(desktopId + QStringLiteral(".log"));
        const QString recorder = scratch.filePath(desktopId + QStringLiteral(".sh"));
        // The script appends its first argument, one per line, so each hand-off adds exactly one
        // line to the log.
        write(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(log) + "\"\n",
              true);
        // The desktop entry quotes the script path, passes the URL through %u, and claims
        // x-scheme-handler/<scheme>. It is named <desktopId>.desktop under systemData, where the
        // helper looks for the family's applications.
        write(systemData + QStringLiteral("/applications/") + desktopId +
                  QStringLiteral(".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + desktopId.toUtf8() + "\nExec=\"" +
                  QFile::encodeName(recorder) + "\" %u\nMimeType=x-scheme-handler/" +
                  scheme.toUtf8() + ";\n");
        return log;
    }

    void registerApplications(const QString &folder)
    {
        // update-desktop-database builds the folder's MIME cache, so a URL's scheme can be matched
        // to a recorder's entry when it is opened through the desktop. The install test never
        // calls this; there the entries only have to exist.
        const testsupport::ProgramResult result =
            testsupport::runProgram(QStringLiteral("update-desktop-database"), {folder});
        ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    }

    QStringList scripts() const
    {
        // Sorting by name keeps the comparisons independent of directory order. A missing folder
        // gives an empty list.
        return QDir(dataHome + QStringLiteral("/nautilus/scripts/Tarnwick"))
            .entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(TarnwickFinder, InstallsTheMenusWithAndWithoutTheFamilysApplications)
{
    // With an empty applications folder, only the two copy items are installed.
    ASSERT_EQ(run({"install"}), 0);
    EXPECT_EQ(scripts(), (QStringList{"Copy from here", "Copy to here"}));
    const QByteArray serviceMenu =
        readAll(dataHome + QStringLiteral("/kio/servicemenus/tarnwick-finder.desktop"));
    // One action id per item: two items give item000 and item001.
    EXPECT_TRUE(serviceMenu.contains("Actions=item000;item001;\n"));
    // The helper's path is quoted, and the files come after "--", so a name that starts with '-'
    // is not read as an option.
    EXPECT_TRUE(
        serviceMenu.contains("Exec=\"" + QFile::encodeName(finderProgram) + "\" copy-from -- %F\n"))
        << serviceMenu.toStdString();
    // Nemo gets one action file per item, just as Nautilus gets one script per item.
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/nemo/actions")).entryList(QDir::Files).size(), 2);

    // The family arrives, with sections of its own (one of them hostile enough).
    installRecorder(QStringLiteral("tarnwick-view"), QStringLiteral("tarnwickview"));
    installRecorder(QStringLiteral("tarnwick-social"), QStringLiteral("tarnwicksocial"));
    // The family settings sit under XDG_CONFIG_HOME, which the spawned helper inherits. The second
    // section name mixes a slash, double quotes, a command substitution and a percent sign.
    write(qEnvironmentVariable("XDG_CONFIG_HOME") + "/TarnwickFamily/defaults.json",
          R"({"version": 1, "values": {"organiseSections": {"type": "stringList",
              "value": ["Weddings", "a/b \"$(id)\" 100%"]}}})");
    ASSERT_EQ(run({"install"}), 0);
    // Each organise section becomes its own item next to one item per installed application. The
    // slash in the section name shows up as a different character in the script's name, since a
    // file name cannot hold '/'. The quotes, $( ) and % stay as written.
    EXPECT_EQ(scripts(), (QStringList{"Add to Organise: Weddings",
                                      QString::fromUtf8("Add to Organise: a\xe2\x88\x95"
                                                        "b \"$(id)\" 100%"),
                                      "Add to Tarnwick View", "Copy from here", "Copy to here",
                                      "Edit in Tarnwick Social"}));
    // Six Nemo actions: two copy items, the two application items and the two sections.
    EXPECT_EQ(QDir(dataHome + QStringLiteral("/nemo/actions")).entryList(QDir::Files).size(), 6);

    // A hostile settings file gives the four default sections.
    write(qEnvironmentVariable("XDG_CONFIG_HOME") + "/TarnwickFamily/defaults.json",
          R"({"version": 1, "values": {"organiseSections": {"type": "stringList",
              "value": ["Blog\nExec=rm -rf ~"]}}})");
    ASSERT_EQ(run({"install"}), 0);
    // A section holding a line break does not install on its own. The four default sections
    // replace the whole list.
    EXPECT_EQ(scripts(), (QStringList{"Add to Organise: Blog", "Add to Organise: Competition",
                                      "Add to Organise: Misc", "Add to Organise: Social Media",
                                      "Add to Tarnwick View", "Copy from here", "Copy to here",
                                      "Edit in Tarnwick Social"}));

    // Tarnwick Social goes: its items go with it at the next run.
    QFile::remove(systemData + QStringLiteral("/applications/tarnwick-social.desktop"));
    ASSERT_EQ(run({"install"}), 0);
    // Removing tarnwick-social's desktop entry takes away its edit item and every organise
    // section. Only tarnwick-view's item and the two copy items are left.
    EXPECT_EQ(scripts(), (QStringList{"Add to Tarnwick View", "Copy from here", "Copy to here"}));
    EXPECT_TRUE(readAll(dataHome + QStringLiteral("/kio/servicemenus/tarnwick-finder.desktop"))
                    .contains("Actions=item000;item001;item002;\n"));
    struct stat status {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(dataHome + "/kio/servicemenus/tarnwick-finder.desktop"), &status),
        0);
    // The service menu file must carry the owner's execute bit.
    EXPECT_TRUE(status.st_mode & S_IXUSR);
}

TEST_F(TarnwickFinder, OpensItsHandOffsThroughTheDesktop)
{
    const QString viewLog =
        installRecorder(QStringLiteral("tarnwick-view"), QStringLiteral("tarnwickview"));
    const QString socialLog =
        installRecorder(QStringLiteral("tarnwick-social"), QStringLiteral("tarnwicksocial"));
    registerApplications(systemData + QStringLiteral("/applications"));
    // With no family settings, the social items fall back to the default sections used further
    // down.
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/TarnwickFamily/defaults.json");

    // The folder name holds a space, '&', '#' and a non-ASCII letter, all of which must survive
    // URL encoding.
    const QString folder = scratch.filePath(QString::fromUtf8("Job 12 & Caf\xc3\xa9 #1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    write(folder + QStringLiteral("/a.jpg"), "jpeg");
    // The last byte is not valid UTF-8, so this folder's name cannot be put into a URL as text.
    const QByteArray notUtf8 = QFile::encodeName(scratch.path()) + "/Caf\xe9";
    ASSERT_EQ(::mkdir(notUtf8.constData(), 0700), 0);

    // Nothing goes for a folder whose name is not UTF-8; then the good one arrives alone.
    ASSERT_EQ(run({"add-to-view", "--", notUtf8}), 0);
    // Given a file, add-to-view hands off the file's folder: the expected URL carries the folder
    // path, not a.jpg.
    ASSERT_EQ(run({"add-to-view", "--", QFile::encodeName(folder + "/a.jpg")}), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !readAll(viewLog).isEmpty(); }));
    // The expected path is built with the helper's own path encoding.
    const QByteArray expectedPath = finder::encodePath(folder).toUtf8();
    ::rmdir(notUtf8.constData()); // QTemporaryDir cannot name it
    EXPECT_EQ(readAll(viewLog).toStdString(),
              ("tarnwickview://new-folio?path=" + expectedPath + "\n").toStdString());

    // As Nautilus calls it: names relative to the folder it runs the script in.
    const QByteArray sections =
        "--sections=" +
        finder::FinderMenu::sectionsDigest(finder::FinderMenu::defaultSocialSections()).toLatin1();
    // The helper runs inside the folder with a relative name and --folder as a file URL. Index 0
    // of the default sections is expected to hand off "Social Media".
    ASSERT_EQ(run({"add-to-social", "0", sections,
                   "--folder=" + QUrl::fromLocalFile(folder).toEncoded(), "--", "a.jpg"},
                  folder),
              0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !readAll(socialLog).isEmpty(); }));
    // For a social hand-off the file itself is sent, percent-encoded except for '/'.
    EXPECT_EQ(readAll(socialLog),
              "tarnwicksocial://add?section=Social%20Media&path=" +
                  QFile::encodeName(folder + QStringLiteral("/a.jpg")).toPercentEncoding("/") +
                  "\n");
}

TEST_F(TarnwickFinder, ASectionItemHandsOffTheSectionItsTitleNamesOrNothing)
{
    const QString socialLog =
        installRecorder(QStringLiteral("tarnwick-social"), QStringLiteral("tarnwicksocial"));
    registerApplications(systemData + QStringLiteral("/applications"));
    const QString settings =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/TarnwickFamily/defaults.json");
    // Wraps a JSON list into the family settings file as the organiseSections value.
    const auto writeSections = [&](const QByteArray &list) {
        write(settings, R"({"version": 1, "values": {"organiseSections": {"type": "stringList",
              "value": )" + list + "}}}");
    };
    const QString folder = scratch.filePath(QStringLiteral("Shoot"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The words the installed "Add to Organise: Blog" script gives tarnwick-finder.
    const auto blogItem = [&]() -> QList<QByteArray> {
        const QByteArray script =
            readAll(dataHome + QStringLiteral("/nautilus/scripts/Tarnwick/Add to Organise: Blog"));
        QList<QByteArray> words;
        for (const QByteArray &word : script.split(' '))
            if (word == "add-to-social" || word.startsWith("--sections=") ||
                (!word.isEmpty() && std::isdigit(static_cast<unsigned char>(word.at(0)))))
                words << word;
        words << "--" << QFile::encodeName(folder);
        return words;
    };

    writeSections(R"(["Portfolio", "Blog", "Prints"])");
    ASSERT_EQ(run({"install"}), 0);
    const QList<QByteArray> built = blogItem();
    // In Portfolio, Blog, Prints, Blog sits at index 1.
    ASSERT_EQ(built.mid(0, 2), (QList<QByteArray>{"add-to-social", "1"}));
    ASSERT_TRUE(built.at(2).startsWith("--sections=")) << built.join(' ').toStdString();

    // The family's settings drop "Portfolio": the item built before names "Prints" by position.
    writeSections(R"(["Blog", "Prints"])");
    // Index 1 now names Prints, but the digest in the old item no longer matches the list. The run
    // hands off nothing and writes the menus again.
    ASSERT_EQ(run(built), 0);
    const QList<QByteArray> rewritten = blogItem();
    EXPECT_EQ(rewritten.mid(0, 2), (QList<QByteArray>{"add-to-social", "0"}))
        << "the run wrote the menus again";
    // The rewritten item carries the new list's digest.
    EXPECT_NE(rewritten.at(2), built.at(2));
    // A menu written before items carried their list also hands off nothing.
    ASSERT_EQ(run({"add-to-social", "0", "--", QFile::encodeName(folder)}), 0);

    // The log holds only this Blog line, so neither the stale item nor the one without a digest
    // handed anything off.
    ASSERT_EQ(run(rewritten), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !readAll(socialLog).isEmpty(); }));
    EXPECT_EQ(readAll(socialLog),
              "tarnwicksocial://add?section=Blog&path=" +
                  QFile::encodeName(folder).toPercentEncoding("/") + "\n");
}

TEST_F(TarnwickFinder, HandsAFolderToTheRunningApplication)
{
    // Tarnwick Copy takes tarnwick:// URLs through its desktop entry, as scripts/run-app sets up.
    const QString applications = dataHome + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_TEST_BINARY_DIR "/tarnwick-copy.desktop"),
                            applications + QStringLiteral("/tarnwick-copy.desktop")));
    registerApplications(applications);

    // The running instance: the shell, taking what later launches hand over.
    int menuRefreshes = 0;
    NocthavenCopyApp::Environment environment;
    // The shell gets a real finder-services provider, a real updater and an AppState built with
    // quietAppEnvironment in the scratch folder. The login item, status item, external opening and
    // update result are no-ops, so nothing leaves the test.
    environment.makeFinderServices = [](std::function<void()> activate) {
        return std::make_unique<FinderServicesProvider>(std::move(activate));
    };
    environment.makeAppState = [this](AppSettings &settings, const QStringList &arguments) {
        return std::make_unique<AppState>(settings, quietAppEnvironment(scratch.path()), arguments);
    };
    environment.settings = []() -> AppSettings & { return AppSettings::shared(); };
    environment.makeUpdater = [](const QUrl &feed, const QString &version) {
        return std::make_unique<Updater>(feed, version);
    };
    environment.setLoginItemEnabled = [](bool) {};
    environment.installStatusItem = [](std::function<void()>, std::function<void()>) {};
    environment.openExternal = [](const QUrl &) {};
    environment.showUpdateResult = [](QWidget *, const UpdateCheckResult &) {};
    // Counts each request to rewrite the file-manager menus.
    environment.refreshFileManagerMenus = [&menuRefreshes] { ++menuRefreshes; };
    NocthavenCopyApp shell({QStringLiteral("1.0"), QUrl(), {QStringLiteral("tarnwick-copy")}},
                           std::move(environment));
    EXPECT_EQ(menuRefreshes, 1) << "the application asks for the menus at start";
    // This process listens as the single instance. A tarnwick-copy started by a hand-off then
    // forwards its message, which arrives through messageReceived in the shell's receive. The
    // ASSERT also shows that no other instance was already answering.
    SingleInstance instance(SingleInstance::defaultServerPath());
    ASSERT_EQ(instance.listen(), SingleInstance::Start::listening)
        << instance.errorText().toStdString();
    QObject::connect(&instance, &SingleInstance::messageReceived, &shell,
                     &NocthavenCopyApp::receive);
    AppState &state = shell.appState();

    // The card path holds a space, '%', '+', '~' and a non-ASCII character, all of which must
    // arrive unchanged.
    const QString card = scratch.filePath(QString::fromUtf8("NO NAME/DCIM 100% + ~ \xe6\x9d\xb1"));
    const QString shoot = scratch.filePath(QStringLiteral("Shoot #5 & more"));
    ASSERT_TRUE(QDir().mkpath(card));
    ASSERT_TRUE(QDir().mkpath(shoot));
    write(card + QStringLiteral("/IMG_0001.CR3"), "raw");

    // "Copy from here" on a photo of the card: its folder becomes the source of the window's
    // Copy Files tool.
    const auto tool = [&] { return shell.contentView().findChild<CopyFilesView *>(); };
    // copy-from on a photo hands off the photo's folder, not the file.
    ASSERT_EQ(run({"copy-from", "--", QFile::encodeName(card + "/IMG_0001.CR3")}), 0);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return tool() && tool()->setupSource().has_value(); }));
    EXPECT_EQ(tool()->setupSource(), QUrl::fromLocalFile(card));
    EXPECT_FALSE(tool()->setupDestination());
    EXPECT_FALSE(state.openCopyFiles()) << "the tool took the request";
    EXPECT_FALSE(state.pendingTaskSource()) << "the tool took the folder";

    // "Copy to here" on the shoot folder fills the destination and keeps the source.
    ASSERT_EQ(run({"copy-to", "--", QFile::encodeName(shoot)}), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tool()->setupDestination().has_value(); }));
    EXPECT_EQ(tool()->setupDestination(), QUrl::fromLocalFile(shoot));
    EXPECT_EQ(tool()->setupSource(), QUrl::fromLocalFile(card));
    // The tool took the destination too, so the state no longer holds it as pending.
    EXPECT_FALSE(state.pendingTaskDestination());
}

TEST_F(TarnwickFinder, TheApplicationRewritesTheMenusAtStart)
{
    // A first launch of its own: a home and runtime folder no other instance answers in.
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The runtime folder is owner-only, as XDG_RUNTIME_DIR is expected to be.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The system data folder has an empty applications folder, so only the copy items apply.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), systemData);
    // The offscreen platform lets the application start with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(TARNWICK_TEST_BINARY_DIR "/tarnwick-copy"), {});
    ASSERT_TRUE(application.waitForStarted(10'000));

    const QString serviceMenu =
        home + QStringLiteral("/data/kio/servicemenus/tarnwick-finder.desktop");
    // The service menu must hold a line that runs the helper with install.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return readAll(serviceMenu)
            .contains("Exec=\"" + QFile::encodeName(finderProgram) + "\" install\n");
    }));
    EXPECT_TRUE(
        QFileInfo::exists(home + QStringLiteral("/data/nautilus/scripts/Tarnwick/Copy to here")));
    // The Nemo actions come last; the test's folder goes only once they are there.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return QFileInfo::exists(
            home + QStringLiteral("/data/nemo/actions/tarnwick-finder-001.nemo_action"));
    }));
    // Nothing here asks the application to quit, so it is killed. The wait reaps it before
    // QTemporaryDir removes its home.
    application.kill();
    application.waitForFinished(10'000);
}

} // namespace
