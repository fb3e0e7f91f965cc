// The family as the menus see it: the organise sections of the shared settings file, refused
// whole when the file is hostile or oversized, and the applications found by desktop id.

#include "finder-extension/Family.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace finder;

// Wraps a JSON array text as the stringList value of organiseSections in a version-1 settings
// document, so each case below changes only the array and any refusal points at that array.
QByteArray settingsWith(const QByteArray &sectionsJson)
{
    // The raw string stops right after "value": and sectionsJson is spliced in as raw JSON text;
    // the three closing braces then close the value object, "values" and the root.
    return R"({"version": 1, "values": {"organiseSections": {"type": "stringList", "value": )" +
           sectionsJson + "}}}";
}

// Parent folders are created first so a path inside a fresh temporary folder can be written.
// WriteOnly truncates, so each case replaces the previous content at the same path.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // An ASSERT in a void helper returns only from the helper, so the test goes on and the read
    // below shows the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(OrganiseSections, AreReadOnlyFromAWellFormedBoundedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // The temporary folder exists but the file does not yet, so a missing file gives no value at
    // all rather than an empty list.
    EXPECT_FALSE(readOrganiseSections(path)) << "no file";

    // maxSectionBytes ASCII letters are also exactly maxSectionBytes bytes in UTF-8, so this
    // section sits at the limit and appending "y" below puts it one byte over.
    const QString longest(maxSectionBytes, QLatin1Char('x'));
    struct Case {
        const char *what;
        QByteArray content;
        std::optional<QStringList> sections;
    };
    // std::nullopt means the whole file is refused, so one bad entry such as the number 3 loses
    // "Blog" too. The escapes are inside raw strings, so they are JSON escapes: the reader sees a
    // real line break, carriage return, NUL or line separator in a decoded section. The last case
    // shows the limit counts UTF-8 bytes: for a limit of n, n/2 + 1 copies of a two-byte character
    // take 2(n/2 + 1) bytes, at least n + 1, while being only about half as many characters.
    const QList<Case> cases = {
        {"two sections", settingsWith(R"(["Weddings", "Caf\u00e9 & Bar; %F $HOME"])"),
         QStringList{"Weddings", QString::fromUtf8("Caf\xc3\xa9 & Bar; %F $HOME")}},
        {"at the limits", settingsWith("[\"" + longest.toUtf8() + "\"]"), QStringList{longest}},
        {"empty list", settingsWith("[]"), std::nullopt},
        {"not all strings", settingsWith(R"(["Blog", 3])"), std::nullopt},
        {"not a list", settingsWith(R"("Blog")"), std::nullopt},
        {"another type", R"({"version": 1, "values": {"organiseSections":
            {"type": "string", "value": ["Blog"]}}})",
         std::nullopt},
        {"another version", R"({"version": 2, "values": {"organiseSections":
            {"type": "stringList", "value": ["Blog"]}}})",
         std::nullopt},
        {"no such key", R"({"version": 1, "values": {}})", std::nullopt},
        {"not JSON", "organiseSections=Blog", std::nullopt},
        {"a line break", settingsWith(R"(["Blog\nExec=rm -rf ~"])"), std::nullopt},
        {"a carriage return", settingsWith(R"(["Blog\rX"])"), std::nullopt},
        {"a NUL", settingsWith(R"(["Blog\u0000X"])"), std::nullopt},
        {"a line separator", settingsWith(R"(["Blog\u2028X"])"), std::nullopt},
        {"a section too long", settingsWith("[\"" + longest.toUtf8() + "y\"]"), std::nullopt},
        {"a section too long in UTF-8",
         settingsWith("[\"" + QString(maxSectionBytes / 2 + 1, QChar(0xe9)).toUtf8() + "\"]"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        // All cases share one EXPECT line, so the trace names the case in any failure.
        SCOPED_TRACE(c.what);
        writeFile(path, c.content);
        EXPECT_EQ(readOrganiseSections(path), c.sections);
    }

    // Builds maxOrganiseSections + 1 sections "0", "1", and so on; the ternary puts a comma before
    // every entry but the first, so a limit of 2 gives ["0","1","2".
    QStringList many;
    QByteArray json = "[";
    for (int i = 0; i <= maxOrganiseSections; ++i) {
        many << QString::number(i);
        json += (i ? ",\"" : "\"") + QByteArray::number(i) + '"';
    }
    writeFile(path, settingsWith(json + "]"));
    // One section over the count refuses the whole list rather than cutting it to the limit.
    EXPECT_FALSE(readOrganiseSections(path)) << "one section too many";
    // Cutting at the last comma drops exactly the final entry, leaving maxOrganiseSections
    // entries, which must come back in order; many.mid gives the same list without its last item.
    writeFile(path, settingsWith(json.left(json.lastIndexOf(',')) + "]"));
    EXPECT_EQ(readOrganiseSections(path), many.mid(0, maxOrganiseSections));

    // A file past the size limit is not read at all, even when what it holds is fine.
    QByteArray padded = settingsWith(R"(["Blog"])");
    // Trailing spaces are ignored by JSON, so the content stays valid while the file becomes
    // exactly maxSharedSettingsBytes long; at that size it is read, and one more byte is refused.
    padded += QByteArray(maxSharedSettingsBytes - padded.size(), ' ');
    writeFile(path, padded);
    EXPECT_EQ(readOrganiseSections(path), QStringList{"Blog"});
    writeFile(path, padded + ' ');
    EXPECT_FALSE(readOrganiseSections(path));
}

TEST(OrganiseSections, LiveInTheFamilysSharedSettingsFile)
{
    // The expected path is built from the same XDG_CONFIG_HOME the run has, with a fixed folder
    // and file name under it.
    EXPECT_EQ(sharedSettingsPath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/TarnwickFamily/defaults.json");
}

TEST(FamilyApplications, AreFoundByDesktopIdUnlessHidden)
{
    QTemporaryDir system;
    // Saved so the variable can be put back once the test is done.
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    // The system data directories become one empty temporary folder, so only entries written there
    // count; the user's own folder comes from XDG_DATA_HOME.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    const QString user = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    const QString shared = system.path() + "/applications/";

    // Neither the user's nor the system's applications folder holds an entry yet.
    EXPECT_FALSE(isApplicationInstalled(viewDesktopId()));
    // A system entry in the file named after the view's desktop id makes it installed.
    writeFile(shared + "tarnwick-view.desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=v\n");
    EXPECT_TRUE(isApplicationInstalled(viewDesktopId()));
    // The user's own entry comes first: Hidden=true there removes the system's application.
    writeFile(user + "tarnwick-view.desktop", "[Desktop Entry]\nName=V\nHidden=true\n");
    EXPECT_FALSE(isApplicationInstalled(viewDesktopId()));
    // Hidden=true inside an action group does not hide the application; only the [Desktop Entry]
    // group's Hidden counts.
    writeFile(user + "tarnwick-view.desktop",
          "[Desktop Entry]\nName=V\nExec=v\n[Desktop Action a]\nHidden=true\n");
    EXPECT_TRUE(isApplicationInstalled(viewDesktopId()));

    // No entry for the social desktop id exists in either folder.
    EXPECT_FALSE(isApplicationInstalled(socialDesktopId()));
    // An id holding a path is not followed: "../applications/" leads from either applications
    // folder back to itself, yet nothing is found.
    EXPECT_FALSE(isApplicationInstalled(QStringLiteral("../applications/tarnwick-view")));
    // Puts back the saved XDG_DATA_DIRS value.
    qputenv("XDG_DATA_DIRS", savedDirs);
}

} // namespace
