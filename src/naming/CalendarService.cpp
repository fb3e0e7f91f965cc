/*
 * Gathers calendar events from the local Evolution store and from the subscribed ICS feeds.
 * eventsAround creates a self-deleting EventsSearch, which reads the local store through
 * runOffMainThread and then fetches each feed through IcsFeedFetcher one at a time. It appends
 * every result and drops repeats before calling the handler. forEachCalendar checks access and
 * visits each folder's calendar.ics; calendars and eventKitEvents are built on it. upcomingEvents
 * and excludingKeywords filter and order results afterwards.
 */
#include "naming/CalendarService.h"

#include "naming/IcsParser.h"
#include "naming/OffMainThread.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString calendarFileName = QStringLiteral("calendar.ics");

std::optional<QString> readCalendarFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file that cannot be opened gives none; otherwise the result is whatever decodeUtf8 yields.
    return IcsParser::decodeUtf8(file.readAll());
}

QList<ShootEvent> withoutRepeats(const QList<ShootEvent> &events)
{
    QSet<QString> seen;
    QList<ShootEvent> kept;
    for (const ShootEvent &event : events) {
        // The key is the lower-cased title plus the start second. "Smith Wedding" from the store
        // and "smith wedding" from a feed, both starting at the same second, collide, and the
        // first is kept. So store events win over feed events, and earlier feeds win over later
        // ones.
        const QString key =
            event.title.toLower() + u'|' + QString::number(event.start.toSecsSinceEpoch());
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(event);
    }
    return kept;
}

// One search: the local store first, then each feed in turn. Lives on the caller's thread and
// deletes itself once it has answered, or as soon as the caller's context has gone.
class EventsSearch : public QObject {
public:
    EventsSearch(const CalendarService &service, const FeedFetchOptions &feedOptions,
                 QDateTime start, QDateTime end, bool useEventKit, QList<ICSFeed> feeds,
                 QObject *context, CalendarService::EventsHandler done)
        : m_service(service), m_fetcher(new IcsFeedFetcher(feedOptions, this)),
          m_start(std::move(start)), m_end(std::move(end)), m_useEventKit(useEventKit),
          m_feeds(std::move(feeds)), m_context(context), m_done(std::move(done))
    {
    }

    void run()
    {
        if (!m_useEventKit) {
            // Answer later even when there is nothing to fetch: callers never see a reply
            // before the call returns.
            QMetaObject::invokeMethod(
                this, [this] { nextFeed(); }, Qt::QueuedConnection);
            return;
        }
        // A copy of the service is captured so the disk read uses no member of this search object.
        const CalendarService service = m_service;
        // The first function reads the store; the second continues on this object with the events
        // it returned.
        runOffMainThread(
            this,
            [service, start = m_start, end = m_end] { return service.eventKitEvents(start, end); },
            [this](QList<ShootEvent> events) {
                m_events += events;
                nextFeed();
            });
    }

private:
    void nextFeed()
    {
        // Checked before every step. If the caller's context has been destroyed, the QPointer is
        // null and the search ends without calling done.
        if (!m_context) {
            deleteLater();
            return;
        }
        // Reached once all feeds are done, or at once with no feeds. The handler runs exactly
        // once, with the repeats removed.
        if (m_nextFeed == m_feeds.size()) {
            m_done(withoutRepeats(m_events));
            deleteLater();
            return;
        }
        // The index is advanced before the fetch, so the callback's nextFeed call moves on to the
        // following feed.
        const ICSFeed &feed = m_feeds[m_nextFeed++];
        m_fetcher->fetchFeed(feed, m_start, m_end, [this](QList<ShootEvent> events) {
            m_events += events;
            nextFeed();
        });
    }

    CalendarService m_service;
    IcsFeedFetcher *m_fetcher;
    QDateTime m_start;
    QDateTime m_end;
    bool m_useEventKit;
    QList<ICSFeed> m_feeds;
    qsizetype m_nextFeed = 0;
    QPointer<QObject> m_context;
    CalendarService::EventsHandler m_done;
    QList<ShootEvent> m_events;
};

} // namespace

CalendarService &CalendarService::shared()
{
    // A function-local static, constructed with default options on the first call.
    static CalendarService service;
    return service;
}

CalendarService::CalendarService(Options options) : m_options(std::move(options)) {}

QString CalendarService::storeRoot() const
{
    // An empty option means the XDG data location plus "/evolution/calendar".
    if (!m_options.storeRoot.isEmpty())
        return m_options.storeRoot;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/evolution/calendar");
}

CalendarService::AuthorizationStatus CalendarService::authorizationStatus() const
{
    const QFileInfo root(storeRoot());
    // A missing root gives restricted. A root that is not a directory, cannot be read, or cannot
    // be entered (no execute permission) gives denied.
    if (!root.exists())
        return AuthorizationStatus::restricted;
    if (!root.isDir() || !root.isReadable() || !root.isExecutable())
        return AuthorizationStatus::denied;
    return AuthorizationStatus::fullAccess;
}

void CalendarService::requestEventKitAccess(QObject *context, std::function<void(bool)> done) const
{
    // With a null context, done never runs.
    if (!context)
        return;
    const bool granted = authorizationStatus() == AuthorizationStatus::fullAccess;
    // Queued, so done never runs before this call returns, and it runs on the context's thread.
    QMetaObject::invokeMethod(
        context, [granted, done = std::move(done)] { done(granted); }, Qt::QueuedConnection);
}

QList<CalendarService::Calendar> CalendarService::calendars() const
{
    QList<Calendar> result;
    forEachCalendar([&result](const Calendar &calendar, const std::optional<QString> &) {
        result.append(calendar);
    });
    return result;
}

QList<ShootEvent> CalendarService::eventKitEvents(const QDateTime &start,
                                                  const QDateTime &end) const
{
    QList<ShootEvent> events;
    forEachCalendar([&](const Calendar &calendar, const std::optional<QString> &text) {
        // An unreadable calendar contributes nothing; the others are still read.
        if (text)
            events +=
                IcsFeedFetcher::overlapping(IcsParser::parseICS(*text, calendar.name), start, end);
    });
    return events;
}

void CalendarService::forEachCalendar(
    const std::function<void(const Calendar &, const std::optional<QString> &)> &visit) const
{
    if (authorizationStatus() != AuthorizationStatus::fullAccess)
        return;
    const QDir root(storeRoot());
    // Only subfolders are visited, in name order. A subfolder without a calendar.ics file is
    // skipped.
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = root.filePath(folder) + u'/' + calendarFileName;
        if (!QFileInfo(path).isFile())
            continue;
        const auto text = readCalendarFile(path);
        // The calendar's own name comes from its text. An unreadable file falls back to the folder
        // name and passes no text.
        const auto ownName = text ? IcsParser::calendarName(*text) : std::nullopt;
        visit({ownName.value_or(folder), path}, text);
    }
}

void CalendarService::eventsAround(const QDateTime &start, const QDateTime &end, bool useEventKit,
                                   const QList<ICSFeed> &feeds, QObject *context,
                                   EventsHandler done) const
{
    // The span is widened by 21600 seconds on each side: 14:00–16:00 is searched as 08:00–22:00.
    // The search object owns itself and deletes itself.
    auto *search = new EventsSearch(*this, m_options.feeds, start.addSecs(-searchMarginSeconds),
                                    end.addSecs(searchMarginSeconds), useEventKit, feeds, context,
                                    std::move(done));
    search->run();
}

void CalendarService::upcomingEvents(int days, bool useEventKit, const QList<ICSFeed> &feeds,
                                     QObject *context, EventsHandler done) const
{
    // The now option lets tests fix the clock; without it the system time is used.
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTime();
    // Computed in 64 bits: 7 days gives 604800 seconds. The margin added by eventsAround reaches
    // back 6 hours, which the filter below trims.
    eventsAround(now, now.addSecs(qint64(days) * 86400), useEventKit, feeds, context,
                 [now, done = std::move(done)](QList<ShootEvent> events) {
                     QList<ShootEvent> ahead;
                     // Keeps events that end after now, including ones that started earlier and
                     // are still running.
                     for (ShootEvent &event : events)
                         if (event.end > now)
                             ahead.append(std::move(event));
                     // A stable sort, so events with equal starts keep their search order.
                     std::stable_sort(ahead.begin(), ahead.end(),
                                      [](const ShootEvent &a, const ShootEvent &b) {
                                          return a.start < b.start;
                                      });
                     done(std::move(ahead));
                 });
}

QList<ShootEvent> CalendarService::excludingKeywords(const QList<ShootEvent> &events,
                                                     const QStringList &keywords)
{
    // A default QLocale follows the user's locale for lower-casing.
    const QLocale locale;
    QStringList needles;
    for (const QString &keyword : keywords) {
        const QString trimmed = text::trimWhitespace(keyword);
        if (!trimmed.isEmpty())
            needles.append(locale.toLower(trimmed));
    }
    // With no usable keyword, the events come back unchanged.
    if (needles.isEmpty())
        return events;

    QList<ShootEvent> kept;
    for (const ShootEvent &event : events) {
        const QString title = locale.toLower(event.title);
        const bool excluded =
            std::any_of(needles.cbegin(), needles.cend(), [&title](const QString &needle) {
                // Both sides are already lower-cased by the locale, and the comparison also
                // ignores case.
                return title.contains(needle, Qt::CaseInsensitive);
            });
        if (!excluded)
            kept.append(event);
    }
    return kept;
}
