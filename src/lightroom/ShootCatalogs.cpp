// Shoot catalogues made from the user's empty template, the after-copy Lightroom step and
// "Open in Lightroom".

#include "copy/CopyTaskController.h"
#include "lightroom/LightroomCatalogWriter.h"
#include "lightroom/ResolvedEnvironment.h"
#include "model/AppSettings.h"
#include "naming/NamingService.h"
#include "platform/LightroomApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sk = settingkeys;

namespace {

using Writer = LightroomCatalogWriter;

QString lastComponent(const QUrl &folder)
{
    return QFileInfo(QDir::cleanPath(folder.toLocalFile())).fileName();
}

void showNoTemplateAlert(const ResolvedEnvironment &env)
{
    env.alert(QStringLiteral("No template catalogue set"),
              QStringLiteral("Tarnwick needs an empty catalogue made by your own Lightroom to copy "
                             "for each shoot. In Lightroom Classic: File → New Catalog…, name it "
                             "\"Tarnwick Template\", quit Lightroom, then choose the .lrcat in "
                             "Settings → After Copy."));
}

// The first free catalogue path for the name; the search stops after a bounded number of tries.
std::optional<QString> freeCatalogPath(const QDir &location, const QString &name)
{
    // For the name "Smith", this tries "Smith.lrcat", then "Smith 2.lrcat", "Smith 3.lrcat" and so
    // on up to maxCatalogNameNumber; past that there is no path.
    const QString first = location.filePath(name + QStringLiteral(".lrcat"));
    if (!QFileInfo::exists(first))
        return first;
    for (int n = 2; n <= Writer::maxCatalogNameNumber; ++n) {
        const QString numbered = location.filePath(name + QLatin1Char(' ') + QString::number(n) +
                                                   QStringLiteral(".lrcat"));
        if (!QFileInfo::exists(numbered))
            return numbered;
    }
    return std::nullopt;
}

// A new shoot catalogue for the folder, remembered on the task and filled with the folder's
// photos; none when it has no place (`allowPrompt`: the user may be asked for one) or was not made.
std::optional<QUrl> newFilledShootCatalog(CopyTaskController &task, const QUrl &folder,
                                          bool allowPrompt, const Writer::Environment &environment)
{
    // With no place for the catalogue and no prompt allowed, nothing is made or remembered.
    const auto location = Writer::catalogLocation(folder, allowPrompt, environment);
    if (!location)
        return std::nullopt;
    const auto catalog = Writer::makeShootCatalog(task, folder, *location, environment);
    if (!catalog)
        return std::nullopt;
    // The catalogue is remembered before it is filled, so a later openInLightroom opens it instead
    // of making another, even when the filling only queues a job.
    task.setLightroomCatalog(catalog);
    Writer::fillCatalog(*catalog, task, folder, environment);
    return catalog;
}

} // namespace

std::optional<QUrl> LightroomCatalogWriter::chooseCatalogueFolder(const Environment &environment)
{
    return ResolvedEnvironment(environment).chooseFolder();
}

std::optional<QUrl> LightroomCatalogWriter::catalogLocation(const QUrl &folder, bool allowPrompt,
                                                            const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    // "withfiles" puts the catalogue in the copied folder itself. "folder" uses the configured
    // location only when one is set. Any other value, or an empty location, falls through to the
    // prompt.
    const QString placement = env.settings.get(sk::lightroomCatalogPlacement);
    if (placement == QLatin1String("withfiles"))
        return folder;
    const QString location = env.settings.get(sk::lightroomCatalogLocation);
    if (placement == QLatin1String("folder") && !location.isEmpty())
        return QUrl::fromLocalFile(location);
    if (allowPrompt)
        return env.chooseFolder();
    return std::nullopt;
}

std::optional<QUrl> LightroomCatalogWriter::makeShootCatalog(const CopyTaskController &task,
                                                             const QUrl &folder,
                                                             const QUrl &location,
                                                             const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    const QString templatePath = env.settings.get(sk::lightroomTemplateCatalog);
    // The template must be an existing regular file; the shoot catalogue is a byte copy of it.
    if (templatePath.isEmpty() || !QFileInfo(templatePath).isFile())
        return std::nullopt;
    const QString folderName = lastComponent(folder);
    QString nameTemplate = env.settings.get(sk::lightroomCatalogNameTemplate);
    // The folder name is put in before the naming service formats the rest of the template. The
    // client name, or else the folder name, is passed as the name, dated by the start of the
    // capture window or else by now.
    nameTemplate.replace(QStringLiteral("{folder}"), folderName);
    const QString name = task.suggestedClientName.isEmpty() ? folderName : task.suggestedClientName;
    const QDateTime date =
        task.captureWindow() ? task.captureWindow()->start : QDateTime::currentDateTime();
    const QString catalogName =
        NamingService::formatFolderName(nameTemplate, name, date, std::nullopt, {});

    const QString locationPath = QDir::cleanPath(location.toLocalFile());
    // On a drive that is not mounted, the folder is not created, so it cannot appear on the system
    // disk; the copy into it then fails.
    if (!env.onUnmountedDrive(locationPath))
        QDir().mkpath(locationPath); // a failure shows in the copy below
    const std::optional<QString> path = freeCatalogPath(QDir(locationPath), catalogName);
    // The free path was checked just before, so the copy does not meet an existing file except in
    // a race.
    if (!path || !QFile::copy(templatePath, *path))
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

void LightroomCatalogWriter::fillCatalog(const QUrl &catalog, const CopyTaskController &task,
                                         const QUrl &folder, const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    // With direct writing off, the plug-in does the import from a queued job instead.
    if (!env.settings.get(sk::lightroomDirectWrite))
        return queueImport(task, folder, catalog, environment);
    int written = 0;
    try {
        written = directWrite(catalog, folder);
    } catch (const WriterError &error) {
        env.log(QStringLiteral("Tarnwick: direct catalogue write failed (%1) — queuing for the "
                               "plug-in")
                    .arg(error.description()));
        // A failed direct write still leaves the photos imported later, through the plug-in's
        // queue.
        return queueImport(task, folder, catalog, environment);
    }
    env.log(QStringLiteral("Tarnwick: wrote %1 photos into %2")
                .arg(written)
                .arg(QFileInfo(catalog.toLocalFile()).fileName()));

    if (!env.settings.get(sk::lightroomBuildPreviews) || !isPluginInstalled(environment))
        return;
    const std::optional<PluginVersion> version = installedPluginVersion(environment);
    // Preview jobs need plug-in 1.9 or later: 1.8 is skipped, 1.9 and 2.0 pass, and an unknown
    // version is skipped.
    if (!version || version->major < 1 || (version->major == 1 && version->minor < 9)) {
        env.log(QStringLiteral("Tarnwick: preview warming skipped — installed plug-in is older "
                               "than v1.9 (reinstall it in Settings)"));
        return;
    }
    queuePreviews(catalog, folder, environment);
}

void LightroomCatalogWriter::afterCopy(CopyTaskController &task, const QUrl &folder,
                                       const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    if (!env.featureEnabled())
        return;
    const QString mode = env.settings.get(sk::lightroomMode);
    // Master mode queues an import job with no catalogue, which the job text marks as "master".
    if (mode == QLatin1String("master")) {
        queueImport(task, folder, std::nullopt, environment);
    } else if (mode == QLatin1String("shoot")) {
        // After a copy the user is never asked for a folder, and with no template nothing happens
        // here.
        if (!env.settings.get(sk::lightroomTemplateCatalog).isEmpty())
            newFilledShootCatalog(task, folder, false, environment);
    } else {
        return;
    }
    // In shoot mode this also runs when no catalogue was made. openInLightroom then tries again,
    // this time allowing a prompt, or shows the no-template alert.
    if (env.settings.get(sk::lightroomAutoOpen))
        openInLightroom(task, folder, environment);
}

void LightroomCatalogWriter::openInLightroom(CopyTaskController &task, const QUrl &folder,
                                             const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    if (!env.featureEnabled())
        return;
    const QString mode = env.settings.get(sk::lightroomMode);
    if (mode == QLatin1String("master")) {
        const QString master = env.settings.get(sk::lightroomMasterCatalog);
        // Without a master catalogue set, Lightroom is only started.
        if (master.isEmpty())
            return launchLightroom(environment);
        return env.app.openFile(QUrl::fromLocalFile(master));
    }
    if (mode != QLatin1String("shoot"))
        return;
    // A catalogue already made for this task is reopened rather than copied again.
    if (task.lightroomCatalog())
        return env.app.openFile(*task.lightroomCatalog());
    if (env.settings.get(sk::lightroomTemplateCatalog).isEmpty())
        return showNoTemplateAlert(env);
    if (const auto catalog = newFilledShootCatalog(task, folder, true, environment))
        env.app.openFile(*catalog);
}

void LightroomCatalogWriter::launchLightroom(const Environment &environment)
{
    const ResolvedEnvironment env(environment);
    // The app is found by its bundle identifier first; only when that fails is it launched by
    // name.
    if (const auto path = env.app.applicationWithIdentifier(bundleIdentifier))
        env.app.openApplication(*path);
    else
        env.app.launchApplicationNamed(applicationName);
}
