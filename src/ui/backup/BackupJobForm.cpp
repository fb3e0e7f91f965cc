/*
 * Holds the backup job editor's state and turns it into a BackupJob. fill() loads a stored job and
 * reset() starts a new one. Controls then call one operation each, and saveBlockReason() and
 * folderClash() decide whether Save is allowed. save() builds the job with makeJob() and either
 * replaces the edited entry or appends a new one. Adding or removing a folder also calls
 * suggestName(), which fills an empty name from the last parts of the source and first destination
 * paths.
 */
#include "ui/backup/BackupJobForm.h"

#include "platform/FolderPaths.h"
#include "platform/Text.h"
#include "ui/tools/CopyFilesView.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

bool isLetterOrDigitText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The folder as the file system resolves it, so a link or a trailing "/" cannot hide a clash.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? path : canonical);
}

// The prefix gets a trailing "/" so that "/a/bc" is not taken as inside "/a/b", while "/a/b/c" is.
bool isSameOrInside(const QString &inner, const QString &outer)
{
    if (inner == outer)
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix);
}

QString lastComponent(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

} // namespace

std::optional<QStringList> BackupJobForm::presetExtensions(const QString &preset, bool video)
{
    return CopyFilesView::presetExtensions(preset, video);
}

// Lists the presets that fill() tries, in order. The first one whose extensions equal the stored
// set picks the chip and video switch, so "rawjpg" wins over "raw" if both lists ever matched.
const QList<std::pair<QString, bool>> &BackupJobForm::presetMatchingOrder()
{
    static const QList<std::pair<QString, bool>> order{{"rawjpg", false}, {"rawjpg", true},
                                                       {"raw", false},    {"raw", true},
                                                       {"jpg", false},    {"jpg", true}};
    return order;
}

const QList<int> &BackupJobForm::concurrentChoices()
{
    static const QList<int> choices{0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16};
    return choices;
}

void BackupJobForm::reset()
{
    // cloudCountAtOpen is the only field that survives the reset. Because fill() starts with
    // reset(), it also keeps its value when a stored job is loaded.
    const int keptCount = cloudCountAtOpen;
    mode = QStringLiteral("backup");
    types = QStringLiteral("all");
    video = false;
    customList.reset();
    showTypeAdvanced = false;
    newExtension.clear();
    name.clear();
    source.reset();
    destinations.clear();
    cloudIDs.clear();
    start = QTime(1, 0);
    end = QTime(6, 0);
    manualOnly = false;
    runOnMount = false;
    verify = QStringLiteral("inherit");
    concurrent = 0;
    editingJobID.reset();
    showCloudForm = false;
    cloudCountAtOpen = keptCount;
}

void BackupJobForm::fill(const BackupJob &job)
{
    reset();
    editingJobID = job.id;
    name = job.name;
    source = job.sourcePath;
    destinations = job.destinationPaths;
    cloudIDs = QSet<QUuid>(job.cloudDestinationIDs.begin(), job.cloudDestinationIDs.end());
    mode = job.mode.value_or(QStringLiteral("backup"));
    manualOnly = job.manualOnly.value_or(false);
    runOnMount = job.runOnMount.value_or(false);
    verify = job.verifyMode.value_or(QStringLiteral("inherit"));
    concurrent = int(job.concurrentFiles.value_or(0));
    // An out-of-range stored time, such as hour 25, gives an invalid QTime, and the 1:00 / 6:00
    // defaults from reset() stay in place.
    const QTime startTime(int(job.startHour), int(job.startMinute));
    if (startTime.isValid())
        start = startTime;
    const QTime endTime(int(job.endHour), int(job.endMinute));
    if (endTime.isValid())
        end = endTime;

    // A missing or empty extension list leaves the "all" chip from reset().
    if (!job.fileExtensions || job.fileExtensions->isEmpty())
        return;
    // The lists are compared as sets, so order and repeated entries do not matter. For example,
    // {"jpg","raw"} matches a preset listing "raw","jpg".
    const QSet<QString> stored(job.fileExtensions->begin(), job.fileExtensions->end());
    for (const auto &[preset, withVideo] : presetMatchingOrder()) {
        types = preset;
        video = withVideo;
        const std::optional<QStringList> list = presetList();
        if (list && QSet<QString>(list->begin(), list->end()) == stored)
            return;
    }
    // When no preset matches, the "all" chip is shown and the stored list is kept as the custom
    // list.
    types = QStringLiteral("all");
    video = false;
    customList = job.fileExtensions;
}

std::optional<QStringList> BackupJobForm::presetList() const
{
    return presetExtensions(types, video);
}

std::optional<QStringList> BackupJobForm::shownList() const
{
    return customList ? customList : presetList();
}

void BackupJobForm::selectPreset(const QString &preset)
{
    types = preset;
    customList.reset();
}

void BackupJobForm::toggleVideo()
{
    video = !video;
    customList.reset();
}

void BackupJobForm::addExtension()
{
    // For example, " .JPG " becomes "jpg". Text that is empty, or has anything other than letters
    // and digits, returns before the field is cleared.
    QString extension = text::trimWhitespaceAndNewlines(newExtension).toLower();
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (extension.isEmpty() || !isLetterOrDigitText(extension))
        return;
    QStringList list = shownList().value_or(QStringList());
    // A duplicate leaves customList untouched, so a preset's own list stays a preset, but the
    // field is still cleared.
    if (!list.contains(extension)) {
        list.append(extension);
        customList = list;
    }
    newExtension.clear();
}

void BackupJobForm::removeExtension(const QString &extension)
{
    // This always stores a custom list, even when the extension was not present, so the preset
    // stops driving the list from here on.
    QStringList list = shownList().value_or(QStringList());
    list.removeAll(extension);
    customList = list;
}

void BackupJobForm::setSource(const QString &path)
{
    source = path;
    suggestName();
}

void BackupJobForm::addDestination(const QString &path)
{
    // One folder twice, under whatever names, would take every file twice to one place.
    if (std::any_of(destinations.cbegin(), destinations.cend(), [&path](const QString &listed) {
            return folderpaths::sameFolder(path, listed);
        }))
        return;
    destinations.append(path);
    suggestName();
}

void BackupJobForm::removeDestination(int index)
{
    if (index < 0 || index >= destinations.size())
        return;
    destinations.removeAt(index);
    suggestName();
}

void BackupJobForm::setSyncFolder(const QString &path)
{
    // Replaces every destination with this one folder.
    destinations = {path};
    suggestName();
}

void BackupJobForm::suggestName()
{
    // Only an empty name is filled in, so a name the user typed is never overwritten. For example,
    // source "/Photos" and first destination "/Disk/Backup" give "Photos → Backup".
    if (!nameIsEmpty() || !source || destinations.isEmpty())
        return;
    const QString arrow =
        mode == QStringLiteral("twoway") ? QStringLiteral(" ⇄ ") : QStringLiteral(" → ");
    name = lastComponent(*source) + arrow + lastComponent(destinations.first());
}

bool BackupJobForm::nameIsEmpty() const
{
    return text::trimWhitespace(name).isEmpty();
}

QString BackupJobForm::folderClash() const
{
    if (!source)
        return {};
    const QString from = resolved(*source);
    // A sync job only ever uses its first folder.
    const QStringList used =
        mode == QStringLiteral("backup") ? destinations : destinations.mid(0, 1);
    // For source "/a/b", destination "/a/b" is the same folder, "/a" holds the source and "/a/b/c"
    // lies inside it. The first destination that clashes decides the message.
    for (const QString &destination : used) {
        const QString to = resolved(destination);
        if (to == from)
            return QObject::tr(
                "A destination is the source folder itself — choose another folder.");
        if (isSameOrInside(from, to))
            return QObject::tr("A destination holds the source folder — the copy would land inside "
                               "what it copies.");
        if (isSameOrInside(to, from))
            return QObject::tr(
                "A destination lies inside the source folder — the copy would copy itself.");
    }
    return {};
}

QString BackupJobForm::saveBlockReason() const
{
    // The checks run in this order, so a missing name is reported before missing folders or a
    // clash.
    if (nameIsEmpty())
        return QObject::tr("Give the job a name.");
    if (!source)
        return QObject::tr("Choose the folder to copy.");
    if (destinations.isEmpty())
        return QObject::tr("Choose where it goes.");
    return folderClash();
}

BackupJob BackupJobForm::makeJob() const
{
    const bool plain = mode == QStringLiteral("backup");
    BackupJob job;
    job.id = QUuid::createUuid();
    job.name = text::trimWhitespace(name);
    job.sourcePath = source.value_or(QString());
    // Sync modes keep only the first destination and drop the cloud destinations.
    job.destinationPaths = plain ? destinations : destinations.mid(0, 1);
    job.cloudDestinationIDs =
        plain ? QList<QUuid>(cloudIDs.begin(), cloudIDs.end()) : QList<QUuid>();
    job.startHour = start.isValid() ? start.hour() : 1;
    job.startMinute = start.isValid() ? start.minute() : 0;
    job.endHour = end.isValid() ? end.hour() : 6;
    job.endMinute = end.isValid() ? end.minute() : 0;
    job.enabled = true;
    // Optional fields are set only when they differ from their defaults, so a plain job stores no
    // mode, verify or concurrency values.
    if (!plain)
        job.mode = mode;
    job.fileExtensions = customList ? customList : presetList();
    if (manualOnly)
        job.manualOnly = true;
    if (runOnMount)
        job.runOnMount = true;
    if (verify != QStringLiteral("inherit"))
        job.verifyMode = verify;
    if (concurrent != 0)
        job.concurrentFiles = concurrent;
    return job;
}

QList<BackupJob> BackupJobForm::save(QList<BackupJob> jobs)
{
    if (!source)
        return jobs;
    BackupJob job = makeJob();
    bool replaced = false;
    // Editing keeps the stored job's id, enabled state and last completion. If that id is no
    // longer in the list, the job is appended with its fresh id.
    if (editingJobID) {
        auto stored = std::find_if(jobs.begin(), jobs.end(),
                                   [&](const BackupJob &j) { return j.id == *editingJobID; });
        if (stored != jobs.end()) {
            job.id = stored->id;
            job.enabled = stored->enabled;
            job.lastCompleted = stored->lastCompleted;
            *stored = job;
            replaced = true;
        }
    }
    if (!replaced)
        jobs.append(job);
    editingJobID.reset();
    return jobs;
}
