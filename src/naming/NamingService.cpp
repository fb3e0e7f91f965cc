/*
 * Produces a folder-name suggestion for a capture window, asynchronously. suggest copies the
 * settings into a Run and gathers candidate bookings: either the chosen booking, or the calendar's
 * bookings minus those excluded by keyword. suggestFromCandidates then picks the best-overlapping
 * booking and tries corrections, the confirmed pattern and contact details, none of which need a
 * model request. Failing those, askModels queries the on-device model and/or Claude according to
 * the engine, and falls back to the booking title. The Run and a copy of the service are captured
 * by shared_ptr and by value in every continuation, so both live until the chain ends; a cancelled
 * chain yields an empty suggestion.
 */
#include "naming/NamingService.h"

#include "model/AppSettings.h"
#include "naming/CalendarService.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QPromise>
#include <QtGlobal>

#include <algorithm>

namespace {

// Labels stored in Suggestion::origin, one for each source of a name.
const QString originTraining = QStringLiteral("Your training");
const QString originPattern = QStringLiteral("your pattern");
const QString originContact = QStringLiteral("the booking's contact details");
const QString originOnDevice = QStringLiteral("Apple AI");
const QString originClaude = QStringLiteral("Claude");
const QString originCalendar = QStringLiteral("Calendar");

// Seconds of overlap with the window, plus 60 for a timed booking.
double overlapScore(const ShootEvent &event, const FileCopier::CaptureWindow &window)
{
    // The overlap is clamped to the window. For a window 10:00–12:00 and a timed booking
    // 11:30–13:00, the overlap runs 11:30–12:00, which is 1800 s, plus 60 gives 1860. A disjoint
    // booking gives a negative span, clamped to 0, so it scores 60 if timed and 0 if all-day.
    const QDateTime &end = std::min(window.end, event.end);
    const QDateTime &start = std::max(window.start, event.start);
    const double overlap = std::max<qint64>(0, start.msecsTo(end)) / 1000.0;
    return overlap + (event.isAllDay ? 0 : 60);
}

// The shared calendar service's events around the window, as a future.
QFuture<QList<ShootEvent>> calendarEvents(const FileCopier::CaptureWindow &window, bool useEventKit,
                                          const QList<ICSFeed> &feeds)
{
    // The promise is shared because the callback holding it is kept by the calendar service after
    // this function returns; start() is called before the future is handed out.
    auto promise = std::make_shared<QPromise<QList<ShootEvent>>>();
    promise->start();
    // The application object outlives every run; an answer that never comes cancels the run.
    CalendarService::shared().eventsAround(window.start, window.end, useEventKit, feeds,
                                           QCoreApplication::instance(),
                                           [promise](const QList<ShootEvent> &events) {
                                               promise->addResult(events);
                                               promise->finish();
                                           });
    return promise->future();
}

// Wraps an already-known result so every branch returns the same future type.
QFuture<std::optional<NamingService::Suggestion>> ready(std::optional<NamingService::Suggestion> s)
{
    return QtFuture::makeReadyFuture(std::move(s));
}

} // namespace

// One suggestion run: the settings as they were when it started, and the bookings it works on.
struct NamingService::Run {
    NamingEngine engine = NamingEngine::automatic;
    bool useEventKit = false;
    QList<ICSFeed> icsFeeds;
    QStringList shootTypes;
    QString namingRules;
    QList<NamingExample> namingExamples;
    QList<NamingField> namingFields;
    QString namePatternSource;
    // -1 means no pattern is stored; fromPattern then gives nothing.
    qint64 namePatternIndex = -1;
    bool namePatternConfirmed = false;
    QStringList excludeKeywords;
    QString excludedNameWords;

    FileCopier::CaptureWindow window;
    QList<ShootEvent> candidates;
    // The best-overlapping candidate, set by takeBestEvent; every from… source reads this booking.
    ShootEvent event;
    // Keyed by lower-cased field label, the same form parseReply uses, so the two can be merged
    // key for key.
    QMap<QString, QString> fieldExtras;

    // Everything is copied up front, so a settings change during the asynchronous run does not
    // affect it.
    static Run fromSettings(const AppSettings &settings)
    {
        namespace k = settingkeys;
        Run run;
        run.engine = settings.get(k::namingEngine);
        run.useEventKit = settings.get(k::useEventKit);
        run.icsFeeds = settings.get(k::icsFeeds);
        run.shootTypes = settings.get(k::shootTypes);
        run.namingRules = settings.get(k::namingRules);
        run.namingExamples = settings.get(k::namingExamples);
        run.namingFields = settings.get(k::namingFields);
        run.namePatternSource = settings.get(k::namePatternSource);
        run.namePatternIndex = settings.get(k::namePatternIndex);
        run.namePatternConfirmed = settings.get(k::namePatternConfirmed);
        run.excludeKeywords = settings.get(k::excludeKeywords);
        // The prompt reads the stored text, as the formatter does, not the settings' copy.
        run.excludedNameWords = settings.defaults()
                                    .stringValue(QStringLiteral("excludedNameWords"))
                                    .value_or(QString());
        return run;
    }

    // When no type is given, the type is detected from the best booking's texts; the field values
    // are attached to every suggestion.
    Suggestion named(const QString &name, const QString &origin,
                     std::optional<QString> type = std::nullopt) const
    {
        if (!type)
            type = detectShootType(candidates, window, shootTypes);
        return Suggestion{name, origin, std::move(type), fieldExtras};
    }

    void takeBestEvent()
    {
        // The optional is dereferenced without a check, so candidates must not be empty;
        // suggestFromCandidates checks this before calling.
        event = *bestEvent(candidates, window);
        for (const NamingField &field : namingFields)
            if (const auto value = fieldValue(field, event))
                fieldExtras.insert(field.label.toLower(), cleanFolderName(*value));
    }

    std::optional<Suggestion> fromTraining() const
    {
        // Matching is by whole title, ignoring case; when several corrections match, the earliest
        // in the list wins.
        for (const NamingExample &example : namingExamples)
            if (event.title.compare(example.eventTitle, Qt::CaseInsensitive) == 0)
                return named(cleanFolderName(example.name), originTraining);
        return std::nullopt;
    }

    std::optional<Suggestion> fromPattern() const
    {
        if (!namePatternConfirmed || namePatternIndex < 0)
            return std::nullopt;
        // Any source other than "notes" splits the title. An index of 2 on a title with two
        // segments gives no name.
        const QStringList segments = namePatternSource == QStringLiteral("notes")
                                         ? notesParts(event.notes)
                                         : titleParts(event.title);
        if (namePatternIndex >= segments.size())
            return std::nullopt;
        const QString name = cleanNamePart(segments.at(namePatternIndex), shootTypes);
        if (name.isEmpty())
            return std::nullopt;
        return named(name, originPattern);
    }

    std::optional<Suggestion> fromContactDetails() const
    {
        const auto name = contactName(event.notes);
        if (!name)
            return std::nullopt;
        // The type is passed to named explicitly, so the bracketed-title fallback applies only to
        // this source.
        auto type = detectShootType(candidates, window, shootTypes);
        if (!type)
            type = bracketedShootType(event.title);
        return named(*name, originContact, type);
    }

    // Used only as the last resort, after every model route fails.
    std::optional<Suggestion> fromCalendar() const
    {
        if (const auto name = nameFromEvent(candidates, window))
            return named(*name, originCalendar);
        return std::nullopt;
    }

    // An absent reply gives no suggestion, which lets the caller fall back to the next source.
    std::optional<Suggestion> fromReply(const std::optional<QString> &reply,
                                        const QString &origin) const
    {
        if (!reply)
            return std::nullopt;
        return suggestionFromReply(*reply, origin, shootTypes, candidates, window, fieldExtras);
    }
};

NamingService::NamingService() : NamingService(Services{}) {}

// The Claude client is held by shared_ptr, so copies of the service made for continuations share
// one client.
NamingService::NamingService(Services services)
    : m_services(std::move(services)),
      m_claude(std::make_shared<ClaudeNamingClient>(m_services.claude))
{
    // Empty hooks are filled with the application's own calendar query and keyword filter.
    if (!m_services.events)
        m_services.events = &calendarEvents;
    if (!m_services.excludingKeywords)
        m_services.excludingKeywords = &CalendarService::excludingKeywords;
}

QFuture<std::optional<NamingService::Suggestion>>
NamingService::suggest(const FileCopier::CaptureWindow &window,
                       const std::optional<ShootEvent> &chosenEvent) const
{
    AppSettings &settings = m_services.settings ? *m_services.settings : AppSettings::shared();
    auto run = std::make_shared<Run>(Run::fromSettings(settings));
    run->window = window;
    // Returns before any calendar query is made.
    if (run->engine == NamingEngine::off)
        return ready(std::nullopt);

    QFuture<QList<ShootEvent>> candidates;
    // A chosen booking skips both the calendar query and the keyword filter.
    if (chosenEvent) {
        candidates = QtFuture::makeReadyFuture(QList<ShootEvent>{*chosenEvent});
    } else {
        // The filter is copied into the continuation so that it does not refer to this service.
        const KeywordFilter filter = m_services.excludingKeywords;
        candidates = m_services.events(window, run->useEventKit, run->icsFeeds)
                         .then([filter, run](const QList<ShootEvent> &events) {
                             return filter(events, run->excludeKeywords);
                         });
    }

    const NamingService self = *this; // the run outlives a caller's short-lived service
    // The inner step returns a future itself, so unwrap flattens the nested future; onCanceled
    // turns a cancellation, such as a calendar answer that never arrives, into an empty
    // suggestion.
    return candidates
        .then([self, run](const QList<ShootEvent> &events) {
            run->candidates = events;
            return self.suggestFromCandidates(run);
        })
        .unwrap()
        .onCanceled([] { return std::optional<Suggestion>(); });
}

QFuture<std::optional<NamingService::Suggestion>>
NamingService::suggestFromCandidates(std::shared_ptr<Run> run) const
{
    // Checked here because takeBestEvent requires at least one candidate.
    if (run->candidates.isEmpty())
        return ready(std::nullopt);
    run->takeBestEvent();
    // Sources that cost no model request come first.
    if (auto suggestion = run->fromTraining())
        return ready(suggestion);
    if (auto suggestion = run->fromPattern())
        return ready(suggestion);
    if (auto suggestion = run->fromContactDetails())
        return ready(suggestion);
    return askModels(run);
}

QFuture<std::optional<NamingService::Suggestion>>
NamingService::askModels(std::shared_ptr<Run> run) const
{
    // Both prompts are built once and shared by both model routes.
    const QString user = userPrompt(run->candidates, run->window);
    const QString system = systemPrompt(run->shootTypes, run->namingRules, run->namingExamples,
                                        run->namingFields, run->excludedNameWords);
    const NamingService self = *this;
    // When Claude gives no usable reply, this route ends with the title-based name, so it finishes
    // the chain whatever happens.
    const auto askClaude = [self, run, user, system] {
        return self.claudeReply(user, system).then([run](const std::optional<QString> &reply) {
            if (auto suggestion = run->fromReply(reply, originClaude))
                return suggestion;
            return run->fromCalendar();
        });
    };
    // Takes the next route as a callable returning a future and calls it only when the on-device
    // reply gives no suggestion. Since onDeviceReply never answers here, automatic goes straight
    // to Claude and onDevice straight to the title.
    const auto askOnDevice = [self, run, user, system](auto otherwise) {
        return self.onDeviceReply(user, system)
            .then([run, otherwise](const std::optional<QString> &reply) {
                if (auto suggestion = run->fromReply(reply, originOnDevice))
                    return ready(suggestion);
                return otherwise();
            })
            .unwrap();
    };
    const auto calendarOnly = [run] { return ready(run->fromCalendar()); };

    // automatic tries on-device, then Claude, then the title; onDevice tries on-device, then the
    // title; claude tries Claude, then the title.
    switch (run->engine) {
    case NamingEngine::automatic:
        return askOnDevice(askClaude);
    case NamingEngine::onDevice:
        return askOnDevice(calendarOnly);
    case NamingEngine::claude:
        return askClaude();
    // Naming that is off has already returned in suggest; this case and the final return only
    // complete the switch.
    case NamingEngine::off:
        break;
    }
    return ready(std::nullopt);
}

std::optional<ShootEvent> NamingService::bestEvent(const QList<ShootEvent> &events,
                                                   const FileCopier::CaptureWindow &window)
{
    if (events.isEmpty())
        return std::nullopt;
    qsizetype best = 0;
    // The comparison is strict, so a tie keeps the earlier booking, and equal scores resolve to
    // list order.
    for (qsizetype i = 1; i < events.size(); ++i)
        if (overlapScore(events.at(best), window) < overlapScore(events.at(i), window))
            best = i;
    return events.at(best);
}

std::optional<QString> NamingService::detectShootType(const QList<ShootEvent> &events,
                                                      const FileCopier::CaptureWindow &window,
                                                      const QStringList &shootTypes)
{
    if (shootTypes.isEmpty())
        return std::nullopt;
    const auto event = bestEvent(events, window);
    if (!event)
        return std::nullopt;
    // Title, calendar name, location and notes are joined with spaces and searched once; types are
    // tried in list order, so the first listed type found wins.
    const QString searched =
        QStringList{event->title, event->calendarName, event->location.value_or(QString()),
                    event->notes.value_or(QString())}
            .join(QLatin1Char(' '));
    for (const QString &type : shootTypes)
        if (!type.isEmpty() && searched.contains(type, Qt::CaseInsensitive))
            return type;
    return std::nullopt;
}

NamingService::Suggestion
NamingService::suggestionFromReply(const QString &reply, const QString &origin,
                                   const QStringList &shootTypes, const QList<ShootEvent> &events,
                                   const FileCopier::CaptureWindow &window,
                                   const QMap<QString, QString> &fieldExtras)
{
    ParsedReply parsed = parseReply(reply, shootTypes);
    if (!parsed.type)
        parsed.type = detectShootType(events, window, shootTypes);
    // QMap::insert of a map overwrites keys that are already present, so a field's value replaces
    // the reply's detail for the same lower-cased label.
    parsed.extras.insert(fieldExtras);
    return Suggestion{parsed.name, origin, parsed.type, parsed.extras};
}

std::optional<QString> NamingService::nameFromEvent(const QList<ShootEvent> &events,
                                                    const FileCopier::CaptureWindow &window)
{
    const auto event = bestEvent(events, window);
    if (!event || event->title.isEmpty())
        return std::nullopt;
    // Cleaned with no shoot types to strip; if that leaves nothing, the whole title is cleaned
    // instead.
    const QString name = cleanNamePart(event->title, {});
    return name.isEmpty() ? cleanFolderName(event->title) : name;
}

QFuture<std::optional<QString>> NamingService::onDeviceReply(const QString &, const QString &) const
{
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

QFuture<std::optional<QString>> NamingService::claudeReply(const QString &userPrompt,
                                                           const QString &systemPrompt) const
{
    return m_claude->reply(userPrompt, systemPrompt);
}

std::optional<QString> NamingService::claudeAPIKey()
{
    return ClaudeNamingClient::storedAPIKey();
}
