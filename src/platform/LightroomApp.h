#pragma once

// The photo-catalogue application as the desktop sees it: finding it by its identifier or at its
// fixed install path, reading its version, starting it and handing it a catalogue file. It does
// not run on Linux, so the system layer finds nothing and starts nothing; tests use a fake that
// answers each question as a case needs.

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class LightroomApp {
public:
    virtual ~LightroomApp() = default;

    // The installed application's path for a bundle identifier, or none.
    virtual std::optional<QString> applicationWithIdentifier(const QString &identifier) const = 0;
    // Whether an application exists at the path.
    virtual bool applicationExists(const QString &path) const = 0;
    // The short version text the application at the path declares, or none.
    virtual std::optional<QString> shortVersion(const QString &applicationPath) const = 0;

    // Starts the application at the path without a document.
    virtual void openApplication(const QString &applicationPath) = 0;
    // Starts the application known by this name, wherever it is.
    virtual void launchApplicationNamed(const QString &name) = 0;
    // Hands a catalogue file to the application.
    virtual void openFile(const QUrl &file) = 0;

    // This system's layer: nothing is found and nothing is started.
    static std::shared_ptr<LightroomApp> system();
};
