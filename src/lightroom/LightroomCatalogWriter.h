#pragma once

// Everything the application does with Lightroom Classic, as operations without state: the
// direct write of a shoot into a catalogue's SQLite database, shoot catalogues made from the
// user's empty template, the after-copy step and "Open in Lightroom", the job files that the
// plug-in carries out inside Lightroom, the plug-in's installer and the version checks.
// Main thread only: the catalogue write and the job-file writes block their caller.

#include "model/SettingsKeys.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class CopyTaskController;
class LightroomApp;

// What the operations reach beyond their arguments. Empty members take the application's
// own: the shared settings, this system's Lightroom layer, the folders under the user's data
// folder, the system log, the mount table; without a panel or an alert, the prompt is
// answered as cancelled and the alert goes to the log.
struct LightroomEnvironment {
    AppSettings *settings = nullptr;
    std::shared_ptr<LightroomApp> app;
    QString queueFolder;
    QString modulesFolder;
    // The folder panel for a new shoot catalogue; none when the user cancels.
    std::function<std::optional<QUrl>()> chooseFolder;
    // A modal alert: message text and informative text.
    std::function<void(const QString &text, const QString &informative)> alert;
    std::function<void(const QString &line)> log;
    // Folders under which removable drives are mounted, each ending in "/".
    QStringList mountRoots;
    std::function<bool(const QString &path)> isMountPoint;
};

class LightroomCatalogWriter {
public:
    LightroomCatalogWriter() = delete;

    // Every failure of the direct write.
    struct WriterError {
        QString message;
        QString description() const;
    };

    // Why the plug-in could not be installed, as the file system said it.
    struct InstallError {
        QString message;
        QString description() const { return message; }
    };

    struct ImageInfo {
        std::optional<QDateTime> captureDate;
        std::optional<int> width;
        std::optional<int> height;
        std::optional<QString> orientation;
    };

    struct PluginVersion {
        int major = 0;
        int minor = 0;
        friend bool operator==(const PluginVersion &, const PluginVersion &) = default;
    };

    // One plug-in file: its name in the bundle and its text.
    struct PluginFile {
        QString name;
        QByteArray text;
    };

    using Environment = LightroomEnvironment;

    // --- Direct write ---------------------------------------------------------------------------

    // Registers every photo and video of `folder` in the catalogue in one transaction and returns
    // how many files were written (0, without opening the catalogue, when none is taken). On a
    // failure the catalogue holds what it held before.
    static int directWrite(const QUrl &catalog, const QUrl &folder);

    static const QSet<QString> &catalogExtensions();
    static const QSet<QString> &rawExtensions();
    // The file-format word for an extension, in any case.
    static QString fileFormat(const QString &extension);
    // The orientation letters for an EXIF orientation number, or none.
    static std::optional<QString> orientationLetters(int orientation);
    static ImageInfo imageInfo(const QUrl &file);

    // --- Shoot catalogues and the after-copy step -----------------------------------------------

    // The Lightroom step after a card copy in which every file was copied and verified.
    static void afterCopy(CopyTaskController &task, const QUrl &folder,
                          const Environment &environment = {});
    // The task summary's "Open in Lightroom".
    static void openInLightroom(CopyTaskController &task, const QUrl &folder,
                                const Environment &environment = {});
    static std::optional<QUrl> catalogLocation(const QUrl &folder, bool allowPrompt,
                                               const Environment &environment = {});
    static std::optional<QUrl> chooseCatalogueFolder(const Environment &environment = {});
    static std::optional<QUrl> makeShootCatalog(const CopyTaskController &task, const QUrl &folder,
                                                const QUrl &location,
                                                const Environment &environment = {});
    static void fillCatalog(const QUrl &catalog, const CopyTaskController &task, const QUrl &folder,
                            const Environment &environment = {});
    static void launchLightroom(const Environment &environment = {});

    static constexpr int maxCatalogNameNumber = 999;
    // What the folder panel for a new shoot catalogue says: folders only, new ones allowed.
    static inline const QString cataloguePanelMessage = QStringLiteral(
        "Choose where this shoot's Lightroom catalogue should be saved (a local disk — Lightroom "
        "can't open catalogues on network drives)");
    static inline const QString cataloguePanelButton = QStringLiteral("Save Catalogue Here");

    // --- Plug-in job files ----------------------------------------------------------------------

    static void queueImport(const CopyTaskController &task, const QUrl &folder,
                            const std::optional<QUrl> &catalog,
                            const Environment &environment = {});
    static void queuePreviews(const QUrl &catalog, const QUrl &folder,
                              const Environment &environment = {});
    // The texts of the two kinds of job.
    static QByteArray importJobText(const QString &folderPath, const QString &collection,
                                    const QString &keyword, const std::optional<QString> &catalog);
    static QByteArray previewJobText(const QString &folderPath, const QString &catalogPath);
    // A Lua string literal that gives back exactly `text`.
    static QByteArray luaString(const QString &text);
    static QString queueFolder(const Environment &environment = {});

    // --- Plug-in installer and detection --------------------------------------------------------

    static void installPlugin(const Environment &environment = {}); // throws InstallError
    static bool isPluginInstalled(const Environment &environment = {});
    static std::optional<PluginVersion> installedPluginVersion(const Environment &environment = {});
    static bool needsPlugin(const Environment &environment = {});
    static std::optional<QString> installedLightroomVersion(const Environment &environment = {});
    static bool templateVersionMismatch(const Environment &environment = {});
    static QString pluginFolder(const Environment &environment = {});
    // The plug-in's files, in the order they are written.
    static const QList<PluginFile> &pluginFiles();

    static inline const QString bundleIdentifier = QStringLiteral("com.adobe.LightroomClassicCC7");
    static inline const QString fixedApplicationPath =
        QStringLiteral("/Applications/Adobe Lightroom Classic/Adobe Lightroom Classic.app");
    static inline const QString applicationName = QStringLiteral("Adobe Lightroom Classic");
    static inline const QString featureKey = settingkeys::lightroomFeatureEnabled;
};
