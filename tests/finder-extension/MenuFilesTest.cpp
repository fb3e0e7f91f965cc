// The menu files as the three file managers read them: golden texts with a hostile section title
// (which stays a title: no command, key or line of its own), the service menu checked by
// desktop-file-validate, a Nautilus script run as Nautilus runs it, and rewriting in place.

#include "finder-extension/MenuFiles.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace finder;
using Action = FinderMenu::Action;

// The space in the program path forces every menu format to quote it.
const QString program = QStringLiteral("/opt/Tarnwick Copy/tarnwick-finder");
// A section title holding shell substitutions, a percent sign, a field code, underscores, a
// backslash, a fake group header and a real line break followed by an Exec key, with spaces at
// both ends.
const QString hostile =
    QString::fromUtf8(" \"$(rm -rf ~)\" `id` 100% %F _x_ ;a=b\\ [Desktop Action evil]\n"
                      "Exec=evil/.. ");

// Every application counts as installed and the given list is the shared one, so both groups
// appear; open does nothing, as only the items are used.
QList<FinderMenu::MenuItem> fullMenu(const QStringList &sections)
{
    FinderMenu::Environment environment;
    environment.isInstalled = [](const QString &) { return true; };
    environment.readOrganiseSections = [sections] { return sections; };
    environment.open = [](const QString &) {};
    return FinderMenu(environment).menu();
}

// A golden text whose section items carry the digest of `sections` where it reads DIGEST.
std::string golden(std::string text, const QStringList &sections)
{
    // Replaces each DIGEST marker with the digest of sections, resuming the search just after the
    // inserted text.
    const std::string digest = FinderMenu::sectionsDigest(sections).toStdString();
    for (std::size_t at = text.find("DIGEST"); at != std::string::npos;
         at = text.find("DIGEST", at + digest.size()))
        text.replace(at, 6, digest);
    return text;
}

// A missing file is reported as a failure and gives empty content, so the comparison that follows
// fails instead of crashing.
QByteArray contentOf(const QList<MenuFile> &files, const QString &path)
{
    for (const MenuFile &file : files)
        if (file.path == path)
            return file.content;
    ADD_FAILURE() << "no file " << path.toStdString();
    return {};
}

TEST(MenuFiles, DolphinServiceMenu)
{
    // One desktop file with an action group per item, numbered from item000; the separators get no
    // action, so six items make six actions.
    const MenuFile file = dolphinServiceMenu(fullMenu({"Blog", hostile}), program);
    EXPECT_EQ(file.path, QStringLiteral("kio/servicemenus/tarnwick-finder.desktop"));
    EXPECT_TRUE(file.executable) << "Dolphin ignores a user's service menu that is not";
    // The hostile title stays on its Name line: its line break is written as the two characters
    // \n, its backslash doubled and its trailing space as \s. Exec carries only the tag and the
    // digest, never the title, and %F in a Name is left alone since field codes belong to Exec.
    EXPECT_EQ(file.content.toStdString(),
              golden(R"g(# Written by tarnwick-finder at every run; edits here are lost.
[Desktop Entry]
Type=Application
Name=Tarnwick
NoDisplay=true
Exec="/opt/Tarnwick Copy/tarnwick-finder" install
MimeType=inode/directory;application/octet-stream;
Actions=item000;item001;item002;item003;item004;item005;
X-KDE-Submenu=Tarnwick
X-KDE-Protocols=file

[Desktop Action item000]
Name=Copy from here
Exec="/opt/Tarnwick Copy/tarnwick-finder" copy-from -- %F

[Desktop Action item001]
Name=Copy to here
Exec="/opt/Tarnwick Copy/tarnwick-finder" copy-to -- %F

[Desktop Action item002]
Name=Add to Tarnwick View
Exec="/opt/Tarnwick Copy/tarnwick-finder" add-to-view -- %F

[Desktop Action item003]
Name=Add to Organise: Blog
Exec="/opt/Tarnwick Copy/tarnwick-finder" add-to-social 0 --sections=DIGEST -- %F

[Desktop Action item004]
Name=Add to Organise:  "$(rm -rf ~)" `id` 100% %F _x_ ;a=b\\ [Desktop Action evil]\nExec=evil/..\s
Exec="/opt/Tarnwick Copy/tarnwick-finder" add-to-social 1 --sections=DIGEST -- %F

[Desktop Action item005]
Name=Edit in Tarnwick Social
Exec="/opt/Tarnwick Copy/tarnwick-finder" edit-in-social -- %F
)g",
                     {"Blog", hostile}));
}

TEST(MenuFiles, NemoActions)
{
    // One action file per item, with separators dropped, named by a three-digit index from 000;
    // none needs to be executable.
    const QList<MenuFile> files = nemoActions(fullMenu({"Blog", hostile}), program);
    ASSERT_EQ(files.size(), 6);
    for (int i = 0; i < files.size(); ++i) {
        // The fixed "00" before the index holds only while there are fewer than ten files, true
        // for these six.
        EXPECT_EQ(files.at(i).path,
                  QStringLiteral("nemo/actions/tarnwick-finder-00%1.nemo_action").arg(i));
        EXPECT_FALSE(files.at(i).executable);
    }
    // The program is single-quoted, and the current folder goes as %P before the "--" that ends
    // the options, so a selected name starting with "-" is not read as one.
    EXPECT_EQ(files.at(0).content.toStdString(),
              R"g(# Written by tarnwick-finder at every run; edits here are lost.
[Nemo Action]
Name=Copy from here
Exec='/opt/Tarnwick Copy/tarnwick-finder' copy-from --folder=%P -- %F
Selection=any
Extensions=any;
UriScheme=file
)g");
    // Here "%" and "_" in the title are doubled as well, while the line break and backslash are
    // escaped as in the service menu.
    EXPECT_EQ(files.at(4).content.toStdString(),
              golden(R"g(# Written by tarnwick-finder at every run; edits here are lost.
[Nemo Action]
Name=Add to Organise:  "$(rm -rf ~)" `id` 100%% %%F __x__ ;a=b\\ [Desktop Action evil]\nExec=evil/..\s
Exec='/opt/Tarnwick Copy/tarnwick-finder' add-to-social 1 --sections=DIGEST --folder=%P -- %F
Selection=any
Extensions=any;
UriScheme=file
)g",
                     {"Blog", hostile}));
    EXPECT_TRUE(files.at(5).content.contains(
        "Name=Edit in Tarnwick Social\n"
        "Exec='/opt/Tarnwick Copy/tarnwick-finder' edit-in-social --folder=%P -- %F\n"));
}

TEST(MenuFiles, NautilusScripts)
{
    // One executable script per item in the Tarnwick folder, named by title; "/" in a title
    // becomes U+2215 so the title stays a single file name. Three sections give seven scripts.
    const QList<MenuFile> files = nautilusScripts(fullMenu({"Blog", hostile, "a/b"}), program);
    QStringList names;
    for (const MenuFile &file : files) {
        names << file.path;
        EXPECT_TRUE(file.executable);
    }
    const QString folder = QStringLiteral("nautilus/scripts/Tarnwick/");
    EXPECT_EQ(
        names,
        (QStringList{folder + "Copy from here", folder + "Copy to here",
                     folder + "Add to Tarnwick View", folder + "Add to Organise: Blog",
                     folder + "Add to Organise: " + QString(hostile).replace('/', QChar(0x2215)),
                     folder + QString::fromUtf8("Add to Organise: a\xe2\x88\x95"
                                                "b"),
                     folder + "Edit in Tarnwick Social"}));
    // The folder comes from NAUTILUS_SCRIPT_CURRENT_URI in double quotes and the selection as
    // "$@", so the shell passes each name on as one unchanged argument.
    EXPECT_EQ(contentOf(files, folder + "Copy from here").toStdString(),
              R"g(#!/bin/sh
# Written by tarnwick-finder at every run; edits here are lost.
exec '/opt/Tarnwick Copy/tarnwick-finder' copy-from --folder="$NAUTILUS_SCRIPT_CURRENT_URI" -- "$@"
)g");
    // The hostile section's script holds tag 1 and the digest, never its title.
    EXPECT_EQ(contentOf(files, names.at(4)).toStdString(),
              golden(R"g(#!/bin/sh
# Written by tarnwick-finder at every run; edits here are lost.
exec '/opt/Tarnwick Copy/tarnwick-finder' add-to-social 1 --sections=DIGEST --folder="$NAUTILUS_SCRIPT_CURRENT_URI" -- "$@"
)g",
                     {"Blog", hostile, "a/b"}));

    // Two sections of one title make one script: the first one's.
    const QList<MenuFile> twice = nautilusScripts(fullMenu({"Blog", "Blog"}), program);
    // Two items titled the same would need one file name, so six items make five scripts, and the
    // one left is tag 0's.
    EXPECT_EQ(twice.size(), 5);
    EXPECT_TRUE(contentOf(twice, folder + "Add to Organise: Blog").contains("add-to-social 0 "));
}

TEST(MenuFiles, TheServiceMenuIsAValidDesktopEntry)
{
    QTemporaryDir dir;
    // A program path holding each character that quoting in Exec must treat: single and double
    // quotes, $, a backtick, % and a backslash.
    const QString odd = QStringLiteral("/tmp/a'b \"c\" $d `e` 50%\\f/tarnwick-finder");
    // Both paths are written in turn to the same file; the validator must succeed and print
    // nothing, warnings included.
    for (const QString &path : {program, odd}) {
        SCOPED_TRACE(path.toStdString());
        const MenuFile file = dolphinServiceMenu(fullMenu({"Blog", hostile}), path);
        const QString written = dir.filePath(QStringLiteral("tarnwick-finder.desktop"));
        QFile out(written);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file.content);
        out.close();
        const testsupport::ProgramResult result =
            testsupport::runProgram(QStringLiteral("desktop-file-validate"), {written});
        EXPECT_TRUE(result.ok) << result.errorText.toStdString()
                               << result.standardOutput.toStdString();
        EXPECT_TRUE(result.standardOutput.isEmpty()) << result.standardOutput.toStdString();
    }
    // Inside the double quotes of Exec, " ` $ \ take a backslash, "%" is doubled, and the key
    // file's own escaping doubles every backslash.
    EXPECT_TRUE(dolphinServiceMenu(fullMenu({}), odd)
                    .content.contains(R"(Exec="/tmp/a'b \\"c\\" \\$d \\`e\\` 50%%\\\\f/)"
                                      R"(tarnwick-finder" copy-from -- %F)"));
    // Single quotes keep ", $ and backticks literal; a single quote is closed, escaped and
    // reopened as '\'', whose backslash the key file doubles, as it does the one before f.
    EXPECT_TRUE(nemoActions(fullMenu({}), odd)
                    .first()
                    .content.contains(R"(Exec='/tmp/a'\\''b "c" $d `e` 50%%\\f/tarnwick-finder')"));
}

TEST(MenuFiles, ANautilusScriptHandsOverExactlyWhatNautilusGivesIt)
{
    // The program sits in a folder whose name a shell would take apart.
    QTemporaryDir dir;
    // A folder name a shell would split or run: a quote, a command substitution, backticks, % and
    // a backslash.
    const QString folder = dir.filePath(QStringLiteral("it's \"$(id)\" `x` 100% \\ here"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString recorder = folder + QStringLiteral("/tarnwick-finder");
    {
        QFile file(recorder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\n");
    }
    ASSERT_TRUE(QFile::setPermissions(recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    // Index 3, as the two copy items and the view item come first.
    const MenuFile script =
        nautilusScripts(fullMenu({hostile}), recorder).at(3); // the hostile section's
    const QString scriptPath = dir.filePath(QStringLiteral("script"));
    {
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.content);
    }
    ASSERT_TRUE(QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RECORD"), dir.filePath(QStringLiteral("record")));
    // Set as the file manager would set it; the %27 must come through undecoded.
    environment.insert(QStringLiteral("NAUTILUS_SCRIPT_CURRENT_URI"),
                       QStringLiteral("file:///home/anna/it%27s"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    // The script is run directly with two selected names, one starting with "-" and one full of
    // shell syntax; both must arrive as single, unchanged arguments after "--".
    process.start(scriptPath, {QStringLiteral("-n"), QStringLiteral("$(id) `x` 'y' \"z\"")});
    ASSERT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile record(dir.filePath(QStringLiteral("record")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // Tag 0 since the hostile title is the only section, then the digest, the folder, "--" and the
    // two names exactly as given.
    EXPECT_EQ(record.readAll().toStdString(),
              golden("add-to-social\n0\n--sections=DIGEST\n--folder=file:///home/anna/it%27s\n--\n-n\n"
                     "$(id) `x` 'y' \"z\"\n",
                     {hostile}));
}

TEST(MenuFiles, InstallingRewritesOnlyWhatChangedAndRemovesOnlyOurOwn)
{
    QTemporaryDir home;
    const QDir data(home.path());
    // The files for every format, at paths relative to the home folder passed to the installer.
    const QList<MenuFile> three = menuFiles(fullMenu({"A", "B", "C"}), program);
    ASSERT_TRUE(installMenuFiles(home.path(), three));
    for (const MenuFile &file : three) {
        SCOPED_TRACE(file.path.toStdString());
        QFile written(data.filePath(file.path));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), file.content);
        EXPECT_EQ(QFileInfo(written).isExecutable(), file.executable);
    }

    // What others keep beside ours stays: a script without our mark, another action.
    const QString foreignScript = data.filePath(QStringLiteral("nautilus/scripts/Tarnwick/Mine"));
    const QString foreignAction =
        data.filePath(QStringLiteral("nemo/actions/tarnwick-finder-999.nemo_action"));
    for (const QString &path : {foreignScript, foreignAction}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho mine\n");
    }
    struct stat before {};
    const QString unchanged =
        data.filePath(QStringLiteral("nemo/actions/tarnwick-finder-000.nemo_action"));
    // Action 000 is "Copy from here" in both the three-section and one-section menus, so its
    // content will not change; its inode is kept to compare.
    ASSERT_EQ(::stat(QFile::encodeName(unchanged).constData(), &before), 0);

    // One section leaves five items: scripts B and C and actions 005 and 006 must go.
    const QList<MenuFile> one = menuFiles(fullMenu({"A"}), program);
    ASSERT_TRUE(installMenuFiles(home.path(), one));
    QStringList scripts = QDir(data.filePath(QStringLiteral("nautilus/scripts/Tarnwick")))
                              .entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(scripts, (QStringList{"Add to Organise: A", "Add to Tarnwick View", "Copy from here",
                                    "Copy to here", "Edit in Tarnwick Social", "Mine"}));
    EXPECT_EQ(
        QDir(data.filePath(QStringLiteral("nemo/actions"))).entryList(QDir::Files, QDir::Name),
        (QStringList{"tarnwick-finder-000.nemo_action", "tarnwick-finder-001.nemo_action",
                     "tarnwick-finder-002.nemo_action", "tarnwick-finder-003.nemo_action",
                     "tarnwick-finder-004.nemo_action", "tarnwick-finder-999.nemo_action"}));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(unchanged).constData(), &after), 0);
    // The inode stays the same while the content is the same.
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged file is not written again";

    // A place that cannot take a file says so.
    QTemporaryDir blocked;
    // A plain file named kio stands where a folder is needed, so the service menu cannot be
    // written and the install returns false.
    QFile plug(blocked.filePath(QStringLiteral("kio")));
    ASSERT_TRUE(plug.open(QIODevice::WriteOnly));
    plug.close();
    EXPECT_FALSE(installMenuFiles(blocked.path(), one));
}

} // namespace
