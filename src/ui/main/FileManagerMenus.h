#pragma once

// The file-manager menus ("Copy from here", "Copy to here") as the main window sees them. They
// belong to tarnwick-finder, which is built beside the application and asked, never linked: it
// writes the menus of Files (Nautilus scripts), Dolphin (a service menu) and Nemo (actions) under
// the user's data folder. The menus count as on when all three are in place.

#include <QString>

#include <functional>

class QObject;

class FileManagerMenus {
public:
    // How an install went, in words for the user.
    struct InstallResult {
        bool ok = false;
        QString detail; // empty when ok; else what tarnwick-finder said, or why it did not run
    };

    // `program` is tarnwick-finder's path; `dataHome` the folder the menus go into.
    FileManagerMenus(QString program, QString dataHome);
    // tarnwick-finder beside this program, and the user's data folder.
    static FileManagerMenus live();

    const QString &program() const { return m_program; }
    // Whether tarnwick-finder is there to install the menus.
    bool available() const;
    // Whether every file manager's menu is installed.
    bool installed() const;

    // Runs "tarnwick-finder install" without blocking; `done` runs on the main thread when it has
    // ended, unless `context` is gone by then.
    void install(QObject *context, std::function<void(InstallResult)> done) const;

private:
    QString m_program;
    QString m_dataHome;
};
