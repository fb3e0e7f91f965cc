#pragma once

// The writer's environment with every empty member replaced by the application's own.

#include "lightroom/LightroomCatalogWriter.h"

class ResolvedEnvironment {
public:
    explicit ResolvedEnvironment(const LightroomCatalogWriter::Environment &given);

    AppSettings &settings;
    LightroomApp &app;
    QString queueFolder;
    QString modulesFolder;

    bool featureEnabled() const;
    std::optional<QUrl> chooseFolder() const;
    void alert(const QString &text, const QString &informative) const;
    void log(const QString &line) const;
    // Whether the folder lies on a drive under a mount root that is not mounted now.
    bool onUnmountedDrive(const QString &folder) const;

private:
    const LightroomCatalogWriter::Environment &m_given;
    std::shared_ptr<LightroomApp> m_app;
};
