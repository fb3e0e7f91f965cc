#pragma once

// A Lightroom layer that knows what each case says is installed and records every start and
// every file it is handed.

#include "platform/LightroomApp.h"

#include <QMap>
#include <QStringList>

class FakeLightroomApp final : public LightroomApp {
public:
    QMap<QString, QString> byIdentifier; // bundle identifier -> application path
    QStringList existing;                // application paths that exist
    QMap<QString, QString> versions;     // application path -> short version

    QStringList openedApplications;
    QStringList launchedNames;
    QList<QUrl> openedFiles;

    std::optional<QString> applicationWithIdentifier(const QString &identifier) const override
    {
        return byIdentifier.contains(identifier) ? std::optional(byIdentifier.value(identifier))
                                                 : std::nullopt;
    }
    bool applicationExists(const QString &path) const override { return existing.contains(path); }
    std::optional<QString> shortVersion(const QString &path) const override
    {
        return versions.contains(path) ? std::optional(versions.value(path)) : std::nullopt;
    }
    void openApplication(const QString &path) override { openedApplications.append(path); }
    void launchApplicationNamed(const QString &name) override { launchedNames.append(name); }
    void openFile(const QUrl &file) override { openedFiles.append(file); }
};
