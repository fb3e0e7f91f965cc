#pragma once

// The calendar events that can name a shoot: from the desktop's local calendar store (the
// calendar.ics files that Evolution Data Server keeps under $XDG_DATA_HOME/evolution/calendar/*/)
// and from the ICS feeds the user subscribed to. Callers pass the settings values; the service
// reads no settings itself and caches nothing: every call reads its sources afresh. Reads fail
// soft: a source that cannot be read contributes no events.

#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"
#include "naming/IcsFeedFetcher.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CalendarService {
public:
    // Access to the local calendar store, numbered as the settings pane and wizard know it. There
    // is nothing to prompt for on this platform: a store that exists and can be read is open.
    enum class AuthorizationStatus {
        notDetermined = 0, // never given here: there is no prompt
        restricted = 1,    // this computer has no local calendar store
        denied = 2,        // the store exists but this user cannot read it
        fullAccess = 3,
        writeOnly = 4, // never given here
    };

    // One calendar of the local store.
    struct Calendar {
        QString name; // its X-WR-CALNAME, else its folder's name
        QString filePath;
    };

    struct Options {
        QString storeRoot; // empty: $XDG_DATA_HOME/evolution/calendar
        FeedFetchOptions feeds;
        std::function<QDateTime()> now; // empty: the system clock
    };

    using EventsHandler = std::function<void(QList<ShootEvent>)>;

    // How far the search reaches before the start and past the end of the span asked for.
    static constexpr qint64 searchMarginSeconds = 21600;

    // The one service of the application, created on first use.
    static CalendarService &shared();

    explicit CalendarService(Options options = {});

    AuthorizationStatus authorizationStatus() const;

    // Answers on the main thread, through `done`, whether the local store can be read.
    void requestEventKitAccess(QObject *context, std::function<void(bool)> done) const;

    // The calendars of the local store in folder-name order. Reads the disk.
    QList<Calendar> calendars() const;

    // The events that lie between `start` minus the margin and `end` plus the margin: first the
    // local store's (when `useEventKit`), then each feed's in list order, fetched one after the
    // other; repeats (same lower-cased title, same start second) are dropped, the first copy
    // kept. `done` runs on the main thread unless `context` was destroyed first. Call on the main
    // thread.
    void eventsAround(const QDateTime &start, const QDateTime &end, bool useEventKit,
                      const QList<ICSFeed> &feeds, QObject *context, EventsHandler done) const;

    // The events of eventsAround(now, now + days) that end after now, ordered by start (equal
    // starts keep their order).
    void upcomingEvents(int days, bool useEventKit, const QList<ICSFeed> &feeds, QObject *context,
                        EventsHandler done) const;

    // The events, in order, whose title contains none of the keywords (each trimmed of spaces and
    // tabs, empty ones ignored), compared without case in the user's locale.
    static QList<ShootEvent> excludingKeywords(const QList<ShootEvent> &events,
                                               const QStringList &keywords);

    // The local store's events that overlap the interval, calendar by calendar. Synchronous:
    // reads the disk; empty without access.
    QList<ShootEvent> eventKitEvents(const QDateTime &start, const QDateTime &end) const;

private:
    QString storeRoot() const;
    // Each calendar of the local store with its text (none when it cannot be read as UTF-8).
    void forEachCalendar(
        const std::function<void(const Calendar &, const std::optional<QString> &)> &visit) const;

    Options m_options;
};
