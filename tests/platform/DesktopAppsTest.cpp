// Finding family applications by desktop id in the user's and the system's data folders, and
// launching one through a stand-in `gio` that records its arguments.

#include "platform/DesktopApps.h"

#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points XDG_DATA_HOME and XDG_DATA_DIRS at two fresh folders for one test.
class DataFolders {
public:
    // Saves the current XDG values before replacing them, so the destructor can put them back.
    // While the object lives, the lookup sees only the two empty temporary folders.
    DataFolders()
    {
        m_savedHome = qgetenv("XDG_DATA_HOME");
        m_savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system.path()));
    }
    ~DataFolders()
    {
        qputenv("XDG_DATA_HOME", m_savedHome);
        qputenv("XDG_DATA_DIRS", m_savedDirs);
    }

    QString home() const { return m_home.path(); }
    QString system() const { return m_system.path(); }

    // Writes <dataDir>/applications/<id>.desktop and returns its path.
    static QString writeEntry(const QString &dataDir, const QString &id, const QByteArray &body)
    {
        // mkpath also makes any missing parents. Because writeEntry is static, it can write below
        // folders other than the two XDG ones.
        QDir().mkpath(dataDir + QStringLiteral("/applications"));
        const QString path =
            dataDir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
        QFile file(path);
        // ADD_FAILURE is used because fatal assertions cannot be used in a function that returns a
        // value. The test goes on and finds the missing file through its own checks.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_system;
    QByteArray m_savedHome;
    QByteArray m_savedDirs;
};

const QByteArray plainEntry = "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n";

TEST(DesktopApps, FindsEntriesUserFolderFirstAndHonoursHidden)
{
    struct Case {
        const char *name;
        QByteArray home;   // the user's entry; empty: none
        QByteArray system; // the system's entry; empty: none
        bool found;
        bool fromHome;
    };
    // The user's Hidden=true entry hides the system's entry with the same id too. Spaces around
    // "=" still read as false, and Hidden inside an action group leaves the application visible.
    const QList<Case> cases{
        {"none anywhere", {}, {}, false, false},
        {"system only", {}, plainEntry, true, false},
        {"user only", plainEntry, {}, true, true},
        {"user entry shadows the system one", plainEntry, plainEntry, true, true},
        {"hidden user entry removes the system one",
         "[Desktop Entry]\nType=Application\nName=Viewer\nHidden=true\n", plainEntry, false, false},
        {"Hidden=false keeps it", "[Desktop Entry]\nName=Viewer\nHidden = false\n", {}, true, true},
        {"Hidden in an action group does not hide the application",
         "[Desktop Entry]\nName=Viewer\n[Desktop Action new]\nHidden=true\n",
         {},
         true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds fresh folders, so no file from an earlier case is found.
        DataFolders folders;
        const QString id = QStringLiteral("tarnwick-view");
        QString homePath;
        QString systemPath;
        // An empty body means no file is written there, and its path stays empty.
        if (!c.home.isEmpty())
            homePath = DataFolders::writeEntry(folders.home(), id, c.home);
        if (!c.system.isEmpty())
            systemPath = DataFolders::writeEntry(folders.system(), id, c.system);

        const std::optional<QString> found = desktopapps::findApplication(id);
        ASSERT_EQ(found.has_value(), c.found);
        if (found) {
            // Canonical paths resolve links, so the comparison does not depend on how the
            // temporary path is spelled.
            EXPECT_EQ(QFileInfo(*found).canonicalFilePath(),
                      QFileInfo(c.fromHome ? homePath : systemPath).canonicalFilePath());
        }
    }
}

TEST(DesktopApps, IdsThatAreNotPlainNamesFindNothing)
{
    DataFolders folders;
    // Each id below would reach an existing file if it were joined into
    // <dataDir>/applications/<id>.desktop as writeEntry does. Finding nothing shows the lookup
    // does not join ids as plain text.
    DataFolders::writeEntry(folders.home(), QStringLiteral("tarnwick-view"), plainEntry);
    QDir().mkpath(folders.home() + QStringLiteral("/elsewhere"));
    DataFolders::writeEntry(folders.home() + QStringLiteral("/elsewhere"), QStringLiteral("escape"),
                            plainEntry);
    for (const QString &id : {QString(), QStringLiteral("../applications/tarnwick-view"),
                              QStringLiteral("../elsewhere/applications/escape"),
                              QStringLiteral("tarnwick-view.desktop")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(desktopapps::findApplication(id).has_value());
    }
}

TEST(DesktopApps, LaunchHandsTheEntryToGioAndSkipsMissingApplications)
{
    DataFolders folders;
    const QString entry =
        DataFolders::writeEntry(folders.home(), QStringLiteral("tarnwick-view"), plainEntry);

    // A stand-in gio first on PATH records the arguments it was given, one a line.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record"));
    QFile gio(bin.filePath(QStringLiteral("gio")));
    ASSERT_TRUE(gio.open(QIODevice::WriteOnly));
    // The script appends, so calls from both launches would pile up in the same record.
    gio.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
              QFile::encodeName(record) + "'\n");
    gio.close();
    gio.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // Putting bin first on PATH makes it the gio that launchApplication runs.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);

    // No entry exists for this id, so this launch should add nothing to the record.
    desktopapps::launchApplication(QStringLiteral("tarnwick-social")); // not installed
    desktopapps::launchApplication(QStringLiteral("tarnwick-view"));
    // Launching does not wait for gio, so the record is polled until it holds the two expected
    // lines.
    const bool recorded = testsupport::waitUntil([&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= 2;
    });
    // PATH is restored before the assertion, because a failed ASSERT returns from the test at
    // once.
    qputenv("PATH", savedPath);
    ASSERT_TRUE(recorded);

    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Exact contents prove two things: the missing application called nothing, and gio got
    // "launch" followed by the entry's full path.
    EXPECT_EQ(file.readAll(), "launch\n" + QFile::encodeName(entry) + '\n');
}

} // namespace
