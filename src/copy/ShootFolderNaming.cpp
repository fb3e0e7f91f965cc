/*
 * Names a task's shoot folder from the pictures' shifted dates, the calendar's bookings and the
 * naming service, and probes the destination for a folder that already holds this card. The flow
 * starts in suggestFolderName, continues through the calendar reply into matchAndSuggest, then
 * askForSuggestion, then applySuggestion. Each asynchronous reply builds a fresh ShootFolderNaming
 * on the task it still points to. chooseEvent re-enters the flow with a booking fixed. A name the
 * user typed (manualFolderName) stops the flow at each step. Suggested and fallback names pass
 * through existingFolderName, so a numbered sibling that already holds this card is reused. The
 * CopyTaskController methods at the end only forward here.
 */
#include "copy/ShootFolderNaming.h"

#include "copy/CopyTaskController.h"
#include "copy/FileCopier.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "naming/NamingService.h"
#include "platform/FolderPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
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
// A majority needs strictly more than half: of 10 dated files, 6 are enough and 5 are not.
constexpr double majorityShare = 0.5;
// The most bookings offered to the user when no booking wins on its own.
constexpr qsizetype mostChoices = 4;
// holdsAt checks only this many files per folder, which bounds the file-system lookups made for
// each candidate name.
constexpr qsizetype mostProbedFiles = 25;

// A booking whose end is before its start, or less than a minute after it, counts as 60 seconds
// long.
double durationSeconds(const ShootEvent &event)
{
    return std::max(shortestDuration, event.start.msecsTo(event.end) / 1000.0);
}

// The shortest strong booking, when every other strong booking lasts at least twice as long.
std::optional<ShootEvent> clearWinner(const QList<ScoredEvent> &scored, qsizetype datedCount)
{
    QList<const ShootEvent *> strong;
    for (const ScoredEvent &s : scored) {
        // With no dated files no booking is strong. For example, of 20 dated files a booking needs
        // 18 to be strong, since 0.9 × 20 = 18.
        if (datedCount > 0 && s.fileCount >= strongShare * double(datedCount))
            strong.append(&s.event);
    }
    if (strong.isEmpty())
        return std::nullopt;
    // A strictly shorter booking replaces the current best, so among equal durations the first in
    // score order stays best.
    const ShootEvent *best = strong.first();
    for (const ShootEvent *event : strong) {
        if (durationSeconds(*event) < durationSeconds(*best))
            best = event;
    }
    const double bestDuration = durationSeconds(*best);
    // Bookings can overlap, so several may be strong. A 1-hour booking inside a 4-hour one, both
    // holding all the files, wins because 4 h ≥ 2 h. A 90-minute booking against a 2-hour one does
    // not, because 2 h < 3 h. Two strong bookings of equal length are never clear.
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
    // Overlapping bookings can both pass the majority test; when two or more do, none is taken.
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
    // A name that cleans to nothing counts as absent.
    return path && QFileInfo::exists(*path);
}

bool holdsAt(const QString &folderPath, const FolderProbe &probe)
{
    const QDir folder(folderPath);
    // Each of the probed files is tried under every prefix, both by its bare file name and by its
    // relative path. The first hit returns true.
    const qsizetype probed = std::min(mostProbedFiles, probe.files.size());
    for (const SourceFile &file : probe.files.first(probed)) {
        for (const QString &prefix : probe.prefixes) {
            for (const QString &path : {prefix + file.url.fileName(), prefix + file.relativePath}) {
                const QFileInfo item(folder.filePath(path));
                // The source's own file is no copy of it: a folder that holds the originals
                // (the source itself, or one it lies in) never passes as their copy.
                if (item.exists() && item.size() == file.size &&
                    folderpaths::identityOf(item.filePath()) !=
                        folderpaths::identityOf(file.url.toLocalFile()))
                    return true;
            }
        }
    }
    return false;
}

QString numbered(const QString &name, int n)
{
    // For example, ("Wedding", 2) gives "Wedding 2".
    return name + QLatin1Char(' ') + QString::number(n);
}

QString lastPathComponent(const QUrl &url)
{
    // cleanPath drops a trailing slash, so a source URL for /media/CARD/ gives "CARD" instead of
    // an empty name.
    return QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName();
}

} // namespace

QDateTime shifted(const QDateTime &moment, double shiftSeconds)
{
    // The shift is rounded to whole milliseconds: 1.5 s adds 1500 ms, and 0.0004 s adds nothing.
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
        // "Smith" and "smith" count as one title, and the booking met first is the one kept.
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
        // Files without a modification date are left out, so they don't count toward the dated
        // total that the strong and majority shares divide by.
        if (file.modified)
            dates.append(shifted(*file.modified, shiftSeconds));
    }
    return dates;
}

QList<ScoredEvent> scoreEvents(const QList<ShootEvent> &events, const QList<QDateTime> &dates)
{
    QList<ScoredEvent> scored;
    for (const ShootEvent &event : events) {
        // The margin widens both ends by 1800 s. A file taken 29 minutes before the start counts;
        // one taken 31 minutes before does not.
        const QDateTime from = event.start.addSecs(-eventMarginSeconds);
        const QDateTime to = event.end.addSecs(eventMarginSeconds);
        const auto within = std::count_if(dates.begin(), dates.end(),
                                          [&](const QDateTime &d) { return from <= d && d <= to; });
        scored.append({event, int(within)});
    }
    // The sort is stable and descending, so the best-scored booking comes first and ties keep
    // calendar order. clearWinner and the choice list depend on that order.
    std::stable_sort(scored.begin(), scored.end(), [](const ScoredEvent &a, const ScoredEvent &b) {
        return a.fileCount > b.fileCount;
    });
    return scored;
}

EventMatch matchEvents(const QList<ShootEvent> &events, const QList<SourceFile> &files,
                       double shiftSeconds)
{
    const QList<ShootEvent> candidates = firstOfEachTitle(events);
    // With no booking, or one distinct title, the match is empty: a single booking is neither
    // chosen nor offered.
    if (candidates.size() <= 1)
        return {};
    const QList<QDateTime> dates = datedFiles(files, shiftSeconds);
    const QList<ScoredEvent> scored = scoreEvents(candidates, dates);
    if (auto winner = clearWinner(scored, dates.size()))
        return {winner, std::nullopt, std::nullopt};
    if (auto majority = singleMajority(scored, dates.size()))
        return {majority, std::nullopt, std::nullopt};

    // Neither test decided, so up to four bookings in score order are offered. With no dated files
    // every score is 0 and no booking is marked likely.
    EventMatch choice;
    choice.choices.emplace();
    for (const ScoredEvent &s : scored.first(std::min(mostChoices, scored.size())))
        choice.choices->append(s.event);
    // Here scored holds at least two entries, one per candidate, so scored[1] exists. For example,
    // scores 7 and 3 mark the first as likely, while 5 and 5 mark none.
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
    // With a calendar in use, a source ending in CARD gives the date text followed by " CARD".
    const QString sourceName = source ? lastPathComponent(*source) : QStringLiteral("Card");
    return date + QLatin1Char(' ') + sourceName;
}

QMap<QString, QString> detailValues(const QList<NamingField> &fields,
                                    const QMap<QString, QString> &extras)
{
    QMap<QString, QString> values;
    for (const NamingField &field : fields)
        values.insert(field.label.toLower(), QString());
    // Inserting the whole map replaces the value of any equal key, so an extra whose key equals a
    // lower-cased label fills that field. Keys are compared exactly, and extras with other keys
    // are added.
    values.insert(extras);
    return values;
}

QStringList holdPrefixes(bool typeSubfoldersEnabled, const QString &jpegSubfolder,
                         const QString &rawSubfolder, const QString &videoSubfolder)
{
    // The empty prefix is always first, so files sitting directly in the shoot folder are looked
    // for even when type subfolders are on.
    QStringList prefixes{QString()};
    if (!typeSubfoldersEnabled)
        return prefixes;
    for (const QString &subfolder : {jpegSubfolder, rawSubfolder, videoSubfolder}) {
        // The names are cleaned the way the copy cleans them, so the probe looks where the copy
        // writes.
        const QString cleaned = NamingService::cleanFolderName(subfolder);
        if (!cleaned.isEmpty())
            prefixes.append(cleaned + QLatin1Char('/'));
    }
    return prefixes;
}

bool folderHolds(const QString &name, const QString &basePath, const FolderProbe &probe)
{
    const std::optional<QString> path = pathBelow(basePath, name);
    return path && holdsAt(*path, probe);
}

bool clearKilledRunLeftovers(const QString &name, const QString &basePath, const FolderProbe &probe)
{
    const std::optional<QString> path = pathBelow(basePath, name);
    if (!path)
        return false;
    // The folders a run of this source writes to, below the shoot folder, and those on the way.
    QSet<QString> written{QString()};
    // Adds the folder and each of its ancestors. It stops at one already present, because that
    // folder's ancestors were added with it. For example, "RAW/DCIM/100" adds "RAW/DCIM/100",
    // "RAW/DCIM" and "RAW".
    const auto addWithParents = [&written](QString folder) {
        while (!folder.isEmpty() && !written.contains(folder)) {
            written.insert(folder);
            const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
            folder = slash < 0 ? QString() : folder.left(slash);
        }
    };
    for (const QString &prefix : probe.prefixes) {
        // "RAW/" becomes "RAW", and the empty prefix stays empty, which is the shoot folder
        // itself.
        const QString base = prefix.chopped(prefix.endsWith(QLatin1Char('/')) ? 1 : 0);
        addWithParents(base);
        for (const SourceFile &file : probe.files) {
            const qsizetype slash = file.relativePath.lastIndexOf(QLatin1Char('/'));
            // A file in the source's root has no folder of its own beyond the prefix.
            if (slash > 0)
                addWithParents(prefix + file.relativePath.left(slash));
        }
    }

    const QDir root(*path);
    const QString prefix = QLatin1String(FileCopier::temporaryPrefix);
    QSet<QString> leftoverFolders;
    // Hidden and system entries are listed too, so nothing unexpected escapes the check.
    QDirIterator it(*path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        const QString relative = root.relativeFilePath(entry.filePath());
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        // Any disqualifying entry returns before the removal loop, so a folder that fails late in
        // the walk is left untouched.
        if (entry.isSymLink())
            return false;
        if (entry.isDir()) {
            if (!written.contains(relative))
                return false;
        } else if (entry.fileName() == QLatin1String(".DS_Store")) {
            continue;
        } else if (entry.isFile() && entry.fileName().startsWith(prefix) &&
                   written.contains(folder)) {
            // A copy another run is making now: the folder is that run's, not a killed one's.
            if (FileCopier::isTemporaryInUse(entry.filePath()))
                return false;
            // The file's absolute folder is collected, and each such folder is cleared once.
            leftoverFolders.insert(entry.path());
        } else {
            return false;
        }
    }
    // An empty folder, or one holding only .DS_Store files and expected subfolders, has nothing to
    // clear.
    if (leftoverFolders.isEmpty())
        return false;
    for (const QString &folder : std::as_const(leftoverFolders))
        FileCopier::removeLeftovers(folder);
    return true;
}

QString existingFolderName(const QString &name, const std::optional<QString> &basePath,
                           const FolderProbe &probe)
{
    // Without a destination base or a name there is nothing to probe, so the name is kept.
    if (!basePath || name.isEmpty())
        return name;
    if (folderHolds(name, *basePath, probe))
        return name;
    // The walk ends at the first missing sibling, which keeps the plain name. For example, if
    // "Wedding" lacks this card and "Wedding 2" holds it, the result is "Wedding 2". If "Wedding
    // 2" doesn't exist, the result is "Wedding".
    for (int n = 2;; ++n) {
        const QString candidate = numbered(name, n);
        if (!existsBelow(*basePath, candidate))
            return name;
        if (folderHolds(candidate, *basePath, probe))
            return candidate;
    }
}

QString nextFolderName(const QString &name, const QString &basePath, const FolderProbe &probe)
{
    for (int n = 2;; ++n) {
        const QString candidate = numbered(name, n);
        // For example, if "Wedding 2" holds other files and "Wedding 3" is absent, the result is
        // "Wedding 3".
        if (!existsBelow(basePath, candidate) || folderHolds(candidate, basePath, probe))
            return candidate;
    }
}

} // namespace shootfolder

namespace sk = settingkeys;

namespace {

AppSettings &settings()
{
    return AppSettings::shared();
}

// The empty value published to clear the collision prompt.
const std::optional<CopyTaskController::CollisionPrompt> noPrompt;

} // namespace

ShootFolderNaming::ShootFolderNaming(CopyTaskController &task) : m_task(task) {}

shootfolder::FolderProbe ShootFolderNaming::probe(const CopyTaskController &task)
{
    const AppSettings &s = settings();
    // The prefixes are read from the settings at each call, so a change to the subfolder names
    // applies to the next probe.
    return {task.m_files, shootfolder::holdPrefixes(
                              s.get(sk::typeSubfoldersEnabled), s.get(sk::jpegSubfolderName),
                              s.get(sk::rawSubfolderName), s.get(sk::videoSubfolderName))};
}

void ShootFolderNaming::suggestFolderName()
{
    // A name the user typed is never replaced.
    if (m_task.manualFolderName)
        return;
    if (!m_task.m_captureWindow) {
        // Without a capture window there are no dates to match, so only an empty name gets the
        // dated fallback, and neither service is asked.
        if (m_task.m_folderName.isEmpty())
            m_task.setFolderName(datedDefaultName(m_task));
        return;
    }
    const double shift = settings().timeShiftSeconds();
    const FileCopier::CaptureWindow window = shootfolder::shifted(*m_task.m_captureWindow, shift);
    // Each path from here ends by publishing false, in matchAndSuggest or in applySuggestion.
    m_task.publish(m_task.m_isSuggesting, true);

    const std::shared_ptr<CalendarProvider> calendar = m_task.services.calendar;
    // A booking already fixed (as chooseEvent does), naming turned off, or no calendar service
    // skips the calendar and goes straight to the naming service.
    if (m_task.m_chosenEvent || settings().get(sk::namingEngine) == NamingEngine::off ||
        !calendar) {
        askForSuggestion(window);
        return;
    }
    // The reply holds the task weakly and builds a new ShootFolderNaming, since this one lives
    // only for the call. The captured calendar pointer keeps the provider alive for the keyword
    // filter.
    QPointer<CopyTaskController> task(&m_task);
    calendar->events(window, settings().get(sk::useEventKit), settings().get(sk::icsFeeds),
                     [task, calendar, window, shift](const QList<ShootEvent> &events) {
                         if (!task)
                             return;
                         // The excluded keywords are read when the reply arrives, not when the
                         // question was asked.
                         const QList<ShootEvent> kept = calendar->excludingKeywords(
                             events, settings().get(sk::excludeKeywords));
                         ShootFolderNaming(*task).matchAndSuggest(kept, window, shift);
                     });
}

void ShootFolderNaming::matchAndSuggest(const QList<ShootEvent> &kept,
                                        const FileCopier::CaptureWindow &window,
                                        double shiftSeconds)
{
    // A name typed while the calendar was asked stays: no question about a booking follows.
    if (m_task.manualFolderName) {
        m_task.publish(m_task.m_isSuggesting, false);
        return;
    }
    const shootfolder::EventMatch match =
        shootfolder::matchEvents(kept, m_task.m_files, shiftSeconds);
    // The flow pauses here until chooseEvent or skipEventChoice. likely is published before the
    // list, so a view reacting to the list finds it already set.
    if (match.choices) {
        m_task.publish(m_task.m_isSuggesting, false);
        m_task.publish(m_task.m_likelyChoice, match.likely);
        m_task.publish(m_task.m_eventChoices, match.choices);
        return;
    }
    // When nothing was decided, any earlier chosen event stays as it was.
    if (match.chosen)
        m_task.m_chosenEvent = match.chosen;
    askForSuggestion(window);
}

void ShootFolderNaming::askForSuggestion(const FileCopier::CaptureWindow &window)
{
    const std::shared_ptr<NamingProvider> naming = m_task.services.naming;
    if (!naming) {
        // Without a naming service, the absent answer leads to the dated fallback name.
        applySuggestion(std::nullopt, window);
        return;
    }
    QPointer<CopyTaskController> task(&m_task);
    naming->suggest(window, m_task.m_chosenEvent,
                    [task, window](const std::optional<NamingProvider::Suggestion> &suggestion) {
                        if (task)
                            ShootFolderNaming(*task).applySuggestion(suggestion, window);
                    });
}

void ShootFolderNaming::applySuggestion(const std::optional<NamingProvider::Suggestion> &suggestion,
                                        const FileCopier::CaptureWindow &window)
{
    // The busy flag is cleared first, so it clears even when the answer is dropped.
    m_task.publish(m_task.m_isSuggesting, false);
    // A name typed while the suggestion was under way is the user's; the late answer is dropped.
    if (m_task.manualFolderName)
        return;
    if (!suggestion) {
        if (m_task.m_folderName.isEmpty()) {
            // With no answer, only an empty name is filled, and the origin is cleared to show that
            // no service named the folder.
            m_task.setFolderName(existingFolderName(m_task, datedDefaultName(m_task)));
            m_task.publish(m_task.m_suggestionOrigin, std::optional<QString>());
        }
        return;
    }
    const QMap<QString, QString> details =
        shootfolder::detailValues(settings().get(sk::namingFields), suggestion->extras);
    // Without a naming service there is no template to fill; the bare name stands alone.
    const std::shared_ptr<NamingProvider> naming = m_task.services.naming;
    const QString formatted =
        naming ? naming->formatFolderName(settings().get(sk::folderNameTemplate), suggestion->name,
                                          window.start, suggestion->type, details)
               : NamingService::cleanFolderName(suggestion->name);
    m_task.setFolderName(existingFolderName(m_task, formatted));
    m_task.publish(m_task.m_suggestionOrigin, std::optional(suggestion->origin));
    // The raw name is kept apart from the formatted folder name.
    m_task.suggestedClientName = suggestion->name;
}

QString ShootFolderNaming::datedDefaultName(const CopyTaskController &task)
{
    const AppSettings &s = settings();
    std::optional<QDateTime> start;
    if (task.m_captureWindow)
        start = shootfolder::shifted(task.m_captureWindow->start, s.timeShiftSeconds());
    // A calendar counts as in use when EventKit is on or at least one ICS feed is listed.
    const bool calendarInUse = s.get(sk::useEventKit) || !s.get(sk::icsFeeds).isEmpty();
    // A clock service, when present, supplies the current time instead of the system clock.
    const QDateTime now =
        task.services.clock ? task.services.clock->now() : QDateTime::currentDateTime();
    return shootfolder::datedDefaultName(start, now, calendarInUse, task.m_sourceURL);
}

QString ShootFolderNaming::existingFolderName(const CopyTaskController &task, const QString &name)
{
    std::optional<QString> basePath;
    // Without a destination base, existingFolderName returns the name unchanged.
    if (task.m_destinationBase)
        basePath = task.m_destinationBase->toLocalFile();
    return shootfolder::existingFolderName(name, basePath, probe(task));
}

bool ShootFolderNaming::folderHolds(const CopyTaskController &task, const QString &name,
                                    const QUrl &base)
{
    return shootfolder::folderHolds(name, base.toLocalFile(), probe(task));
}

QString ShootFolderNaming::nextFolderName(const CopyTaskController &task, const QString &name,
                                          const QUrl &base)
{
    return shootfolder::nextFolderName(name, base.toLocalFile(), probe(task));
}

void ShootFolderNaming::chooseEvent(const ShootEvent &event)
{
    // The choice list is cleared before the flow restarts. With m_chosenEvent now set,
    // suggestFolderName skips the calendar and asks the naming service with this booking.
    m_task.publish(m_task.m_eventChoices, std::optional<QList<ShootEvent>>());
    m_task.m_chosenEvent = event;
    suggestFolderName();
}

void ShootFolderNaming::skipEventChoice()
{
    m_task.publish(m_task.m_eventChoices, std::optional<QList<ShootEvent>>());
    m_task.m_chosenEvent.reset();
    // Marking the name as manual stops any later suggestion from replacing it. The fallback fills
    // only an empty name.
    m_task.manualFolderName = true;
    m_task.publish(m_task.m_suggestionOrigin, std::optional<QString>());
    if (m_task.m_folderName.isEmpty())
        m_task.setFolderName(existingFolderName(m_task, datedDefaultName(m_task)));
}

void ShootFolderNaming::mergeIntoExistingFolder()
{
    // Nothing happens without an open prompt. Otherwise the prompt is cleared and the collision
    // marked resolved before the task starts again.
    if (!m_task.m_collisionPrompt)
        return;
    m_task.publish(m_task.m_collisionPrompt, noPrompt);
    m_task.m_collisionResolved = true;
    m_task.start();
}

void ShootFolderNaming::keepFolderSeparate()
{
    if (!m_task.m_collisionPrompt)
        return;
    // The next name is copied out first, because publishing noPrompt empties the optional that
    // holds it.
    const QString next = m_task.m_collisionPrompt->next;
    m_task.publish(m_task.m_collisionPrompt, noPrompt);
    m_task.setFolderName(next);
    m_task.m_collisionResolved = true;
    m_task.start();
}

void ShootFolderNaming::dismissCollisionPrompt()
{
    m_task.publish(m_task.m_collisionPrompt, noPrompt);
    // Dismissing starts nothing and also stops the task from starting by itself.
    m_task.setAutoStarting(false);
    m_task.publish(m_task.m_statusDetail, QString());
}

// The controller's naming operations are this flow's.

void CopyTaskController::suggestFolderName()
{
    ShootFolderNaming(*this).suggestFolderName();
}

void CopyTaskController::applySuggestion(
    const std::optional<NamingProvider::Suggestion> &suggestion,
    const FileCopier::CaptureWindow &window)
{
    ShootFolderNaming(*this).applySuggestion(suggestion, window);
}

QString CopyTaskController::datedDefaultName() const
{
    return ShootFolderNaming::datedDefaultName(*this);
}

bool ShootFolderNaming::clearKilledRunLeftovers(const CopyTaskController &task, const QString &name,
                                                const QUrl &base)
{
    return shootfolder::clearKilledRunLeftovers(name, base.toLocalFile(), probe(task));
}

bool CopyTaskController::clearKilledRunLeftovers(const QString &name, const QUrl &base) const
{
    return ShootFolderNaming::clearKilledRunLeftovers(*this, name, base);
}

QString CopyTaskController::existingFolderName(const QString &name) const
{
    return ShootFolderNaming::existingFolderName(*this, name);
}

bool CopyTaskController::folderHolds(const QString &name, const QUrl &base) const
{
    return ShootFolderNaming::folderHolds(*this, name, base);
}

QString CopyTaskController::nextFolderName(const QString &name, const QUrl &base) const
{
    return ShootFolderNaming::nextFolderName(*this, name, base);
}

void CopyTaskController::chooseEvent(const ShootEvent &event)
{
    ShootFolderNaming(*this).chooseEvent(event);
}

void CopyTaskController::skipEventChoice()
{
    ShootFolderNaming(*this).skipEventChoice();
}

void CopyTaskController::mergeIntoExistingFolder()
{
    ShootFolderNaming(*this).mergeIntoExistingFolder();
}

void CopyTaskController::keepFolderSeparate()
{
    ShootFolderNaming(*this).keepFolderSeparate();
}

void CopyTaskController::dismissCollisionPrompt()
{
    ShootFolderNaming(*this).dismissCollisionPrompt();
}

bool CopyTaskController::isFailedOrCancelled() const
{
    const TaskPhase::Kind kind = m_phase.kind();
    // Only these two phases count; every other phase gives false.
    return kind == TaskPhase::Kind::failed || kind == TaskPhase::Kind::cancelled;
}
