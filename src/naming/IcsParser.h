#pragma once

// Reads the events of iCalendar text (RFC 5545) as far as shoot naming needs them: title,
// description, location, start, end and the all-day flag. Recurrence rules are not expanded.

#include "model/CopyTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class IcsParser {
public:
    // How long an event without a readable end lasts.
    static constexpr qint64 defaultEventSeconds = 3600;

    // The events of the text in the order their END:VEVENT lines stand, each carrying the given
    // calendar name. Events without a readable start, and events that never end, are left out.
    static QList<ShootEvent> parseICS(const QString &text, const QString &calendarName);

    // One date or date-time value: "yyyyMMdd'T'HHmmss'Z'" in UTC, "yyyyMMdd'T'HHmmss" in the named
    // zone (the local zone when no zone is named or the zone is unknown), "yyyyMMdd" as local
    // midnight. None when the value does not fit its form.
    static std::optional<QDateTime> parseICSDate(const QString &value,
                                                 const QString &timeZoneId = QString());

    // The calendar's own name (X-WR-CALNAME), escapes undone and trimmed; none when it has none.
    static std::optional<QString> calendarName(const QString &text);

    // The lines of the text with folded continuation lines joined to the line they continue.
    static QStringList unfoldedLines(const QString &text);

    // Undoes the text escapes of SUMMARY, DESCRIPTION and LOCATION values, in this order: "\n",
    // "\,", "\;", "\\".
    static QString unescapedText(const QString &value);

    // The bytes as UTF-8 text; none when they are not valid UTF-8.
    static std::optional<QString> decodeUtf8(const QByteArray &bytes);
};
