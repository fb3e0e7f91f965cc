#include "copy/ShootFolderNaming.h"

#include "naming/NamingService.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace shootfolder {

namespace {

// A booking counts files taken up to half an hour before it starts or after it ends.
constexpr qint64 eventMarginSeconds = 1800;
// A booking counts as lasting at least a minute when durations are compared.
constexpr double shortestDuration = 60;
// The share of dated files a booking needs to be strong, and to be a majority.
constexpr double strongShare = 0.9;
constexpr double majorityShare = 0.5;
constexpr qsizetype mostChoices = 4;
constexpr qsizetype mostProbedFiles = 25;

double durationSeconds(const ShootEvent &event)
{
    return std::max(shortestDuration, event.start.msecsTo(event.end) / 1000.0);
}

// The shortest strong booking, when every other strong booking lasts at least twice as long.
std::optional<ShootEvent> clearWinner(const QList<ScoredEvent> &scored, qsizetype datedCount)
{
    QList<const ShootEvent *> strong;
    for (const ScoredEvent &s : scored) {
        if (datedCount > 0 && s.fileCount >= strongShare * double(datedCount))
            strong.append(&s.event);
    }
    if (strong.isEmpty())
        return std::nullopt;
    const ShootEvent *best = strong.first();
    for (const ShootEvent *event : strong) {
        if (durationSeconds(*event) < durationSeconds(*best))
            best = event;
    }
    const double bestDuration = durationSeconds(*best);
    const bool clear = std::all_of(strong.begin(), strong.end(), [&](const ShootEvent *event) {
        return event == best || durationSeconds(*event) >= 2 * bestDuration;
    });
    return clear ? std::optional(*best) : std::nullopt;
}

std::optional<ShootEvent> singleMajority(const QList<ScoredEvent> &scored, qsizetype datedCount)
{
    std::optional<ShootEvent> majority;
    int count = 0;
    for (const ScoredEvent &s : scored) {
        if (datedCount > 0 && double(s.fileCount) / double(datedCount) > majorityShare) {
            majority = s.event;
            ++count;
        }
    }
    return count == 1 ? majority : std::nullopt;
}

// The path of a name below the base, cleaned as every shoot folder name is before it becomes a
// path; none when nothing usable is left.
std::optional<QString> pathBelow(const QString &basePath, const QString &name)
{
    const QString cleaned = NamingService::cleanFolderName(name);
    if (cleaned.isEmpty())
        return std::nullopt;
    return QDir(basePath).filePath(cleaned);
}

bool existsBelow(const QString &basePath, const QString &name)
{
    const std::optional<QString> path = pathBelow(basePath, name);
    return path && QFileInfo::exists(*path);
}

bool holdsBelow(const QString &basePath, const QString &name, const FolderProbe &probe)
{
    const std::optional<QString> path = pathBelow(basePath, name);
    return path && folderHolds(*path, probe);
}

QString numbered(const QString &name, int n)
{
    return name + QLatin1Char(' ') + QString::number(n);
}

QString lastPathComponent(const QUrl &url)
{
    return QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
}

} // namespace

QDateTime shifted(const QDateTime &moment, double shiftSeconds)
{
    return moment.addMSecs(std::llround(shiftSeconds * 1000));
}

FileCopier::CaptureWindow shifted(const FileCopier::CaptureWindow &window, double shiftSeconds)
{
    return {shifted(window.start, shiftSeconds), shifted(window.end, shiftSeconds)};
}

QList<ShootEvent> firstOfEachTitle(const QList<ShootEvent> &events)
{
    QList<ShootEvent> kept;
    QSet<QString> titles;
    for (const ShootEvent &event : events) {
        const QString title = event.title.toLower();
        if (titles.contains(title))
            continue;
        titles.insert(title);
        kept.append(event);
    }
    return kept;
}

QList<QDateTime> datedFiles(const QList<SourceFile> &files, double shiftSeconds)
{
    QList<QDateTime> dates;
    for (const SourceFile &file : files) {
        if (file.modified)
            dates.append(shifted(*file.modified, shiftSeconds));
    }
    return dates;
}

QList<ScoredEvent> scoreEvents(const QList<ShootEvent> &events, const QList<QDateTime> &dates)
{
    QList<ScoredEvent> scored;
    for (const ShootEvent &event : events) {
        const QDateTime from = event.start.addSecs(-eventMarginSeconds);
        const QDateTime to = event.end.addSecs(eventMarginSeconds);
        const auto within = std::count_if(dates.begin(), dates.end(),
                                          [&](const QDateTime &d) { return from <= d && d <= to; });
        scored.append({event, int(within)});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const ScoredEvent &a, const ScoredEvent &b) {
        return a.fileCount > b.fileCount;
    });
    return scored;
}

EventMatch matchEvents(const QList<ShootEvent> &events, const QList<SourceFile> &files,
                       double shiftSeconds)
{
    const QList<ShootEvent> candidates = firstOfEachTitle(events);
    if (candidates.size() <= 1)
        return {};
    const QList<QDateTime> dates = datedFiles(files, shiftSeconds);
    const QList<ScoredEvent> scored = scoreEvents(candidates, dates);
    if (auto winner = clearWinner(scored, dates.size()))
        return {winner, std::nullopt, std::nullopt};
    if (auto majority = singleMajority(scored, dates.size()))
        return {majority, std::nullopt, std::nullopt};

    EventMatch choice;
    choice.choices.emplace();
    for (const ScoredEvent &s : scored.first(std::min(mostChoices, scored.size())))
        choice.choices->append(s.event);
    if (scored[0].fileCount > scored[1].fileCount)
        choice.likely = scored[0].event;
    return choice;
}

QString dateText(const QDateTime &moment)
{
    // QDate::toString with a format ignores the locale, as a fixed-format name must.
    return moment.toLocalTime().date().toString(u"yyyy-MM-dd");
}

QString datedDefaultName(const std::optional<QDateTime> &shiftedStart, const QDateTime &now,
                         bool calendarInUse, const std::optional<QUrl> &source)
{
    const QString date = dateText(shiftedStart.value_or(now));
    if (!calendarInUse)
        return date;
    const QString sourceName = source ? lastPathComponent(*source) : QStringLiteral("Card");
    return date + QLatin1Char(' ') + sourceName;
}

QMap<QString, QString> detailValues(const QList<NamingField> &fields,
                                    const QMap<QString, QString> &extras)
{
    QMap<QString, QString> values;
    for (const NamingField &field : fields)
        values.insert(field.label.toLower(), QString());
    values.insert(extras);
    return values;
}

QStringList holdPrefixes(bool typeSubfoldersEnabled, const QString &jpegSubfolder,
                         const QString &rawSubfolder, const QString &videoSubfolder)
{
    QStringList prefixes{QString()};
    if (!typeSubfoldersEnabled)
        return prefixes;
    for (const QString &subfolder : {jpegSubfolder, rawSubfolder, videoSubfolder}) {
        if (!subfolder.isEmpty())
            prefixes.append(subfolder + QLatin1Char('/'));
    }
    return prefixes;
}

bool folderHolds(const QString &folderPath, const FolderProbe &probe)
{
    const QDir folder(folderPath);
    for (const SourceFile &file :
         probe.files.first(std::min(mostProbedFiles, probe.files.size()))) {
        for (const QString &prefix : probe.prefixes) {
            for (const QString &path : {prefix + file.url.fileName(), prefix + file.relativePath}) {
                const QFileInfo item(folder.filePath(path));
                if (item.exists() && item.size() == file.size)
                    return true;
            }
        }
    }
    return false;
}

QString existingFolderName(const QString &name, const std::optional<QString> &basePath,
                           const FolderProbe &probe)
{
    if (!basePath || name.isEmpty())
        return name;
    if (holdsBelow(*basePath, name, probe))
        return name;
    for (int n = 2;; ++n) {
        const QString candidate = numbered(name, n);
        if (!existsBelow(*basePath, candidate))
            return name;
        if (holdsBelow(*basePath, candidate, probe))
            return candidate;
    }
}

QString nextFolderName(const QString &name, const QString &basePath, const FolderProbe &probe)
{
    for (int n = 2;; ++n) {
        const QString candidate = numbered(name, n);
        if (!existsBelow(basePath, candidate) || holdsBelow(basePath, candidate, probe))
            return candidate;
    }
}

} // namespace shootfolder
