#include "naming/IcsParser.h"

#include "platform/Text.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringView>
#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace {

bool isAsciiDigits(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// "yyyyMMdd" exactly, a real calendar day.
std::optional<QDate> readDay(QStringView value)
{
    if (value.size() != 8 || !isAsciiDigits(value))
        return std::nullopt;
    const QDate day(value.mid(0, 4).toInt(), value.mid(4, 2).toInt(), value.mid(6, 2).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

// "yyyyMMdd'T'HHmmss" exactly, a real day and a clock time within 00:00:00...23:59:59.
std::optional<std::pair<QDate, QTime>> readDayAndTime(QStringView value)
{
    if (value.size() != 15 || value[8] != u'T')
        return std::nullopt;
    const auto day = readDay(value.first(8));
    const QStringView clock = value.sliced(9);
    if (!day || !isAsciiDigits(clock))
        return std::nullopt;
    const QTime time(clock.mid(0, 2).toInt(), clock.mid(2, 2).toInt(), clock.mid(4, 2).toInt());
    if (!time.isValid())
        return std::nullopt;
    return std::make_pair(*day, time);
}

// "+HHMM", "-HHMM" or with seconds "+HHMMSS", as seconds east of UTC.
std::optional<int> readOffset(QStringView value)
{
    value = value.trimmed();
    if ((value.size() != 5 && value.size() != 7) || (value[0] != u'+' && value[0] != u'-') ||
        !isAsciiDigits(value.sliced(1)))
        return std::nullopt;
    const int seconds = value.mid(1, 2).toInt() * 3600 + value.mid(3, 2).toInt() * 60 +
                        (value.size() == 7 ? value.mid(5, 2).toInt() : 0);
    return value[0] == u'-' ? -seconds : seconds;
}

// A zone the calendar defines itself (VTIMEZONE): observances, each switching the clocks to its
// offset at its start and then yearly by its rule, as calendar exports write them. Wall-clock
// times are turned into instants by these rules alone.
class CustomZone {
public:
    struct Observance {
        int offsetFrom = 0;
        int offsetTo = 0;
        QDate firstDay; // DTSTART, in the wall clock of offsetFrom
        QTime time;
        // The yearly rule: month, weekday (1 Monday … 7 Sunday, 0 none), its ordinal (1…5,
        // −1…−5, 0 any) and allowed month days (empty: any); until, in UTC, when the rule ends.
        int month = 0;
        int weekday = 0;
        int ordinal = 0;
        QList<int> monthDays;
        std::optional<QDateTime> until;
        QList<QDateTime> extraStarts; // RDATE, wall clock of offsetFrom
    };

    QList<Observance> observances;

    // The instant of a wall-clock time; a time skipped by a change reads as the moment after it.
    std::optional<QDateTime> instant(QDate day, QTime time) const
    {
        const QDateTime wall(day, time, QTimeZone::utc()); // wall clock as if it were UTC
        const std::vector<Change> changes = changesAround(day.year());
        if (changes.empty())
            return std::nullopt;
        // Each offset in use nearby, tried in turn: the one in force at the result is right.
        for (const Change &change : changes)
            for (const int offset : {change.offset, change.before}) {
                const QDateTime utc = wall.addSecs(-offset);
                if (offsetAt(changes, utc) == offset)
                    return utc;
            }
        // In the gap of a change that moved the clocks forward: read with the offset before it.
        for (const Change &change : changes)
            if (wall >= change.at.addSecs(change.before) && wall < change.at.addSecs(change.offset))
                return wall.addSecs(-change.before);
        return std::nullopt;
    }

private:
    struct Change {
        QDateTime at; // UTC
        int offset;   // in force from `at`
        int before;   // in force until `at`
    };

    static std::optional<QDate> ruleDay(const Observance &rule, int year)
    {
        QList<QDate> days;
        const QDate first(year, rule.month, 1);
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            const QDate day(year, rule.month, d);
            if (rule.weekday && day.dayOfWeek() != rule.weekday)
                continue;
            if (!rule.monthDays.isEmpty() && !rule.monthDays.contains(d))
                continue;
            days.append(day);
        }
        if (days.isEmpty())
            return std::nullopt;
        if (rule.ordinal > 0)
            return rule.ordinal <= days.size() ? std::optional(days[rule.ordinal - 1])
                                               : std::nullopt;
        if (rule.ordinal < 0)
            return -rule.ordinal <= days.size() ? std::optional(days[days.size() + rule.ordinal])
                                                : std::nullopt;
        return days.first();
    }

    void addChange(std::vector<Change> &changes, const Observance &o, QDate day, QTime time) const
    {
        const QDateTime at = QDateTime(day, time, QTimeZone::utc()).addSecs(-o.offsetFrom);
        changes.push_back({at, o.offsetTo, o.offsetFrom});
    }

    std::vector<Change> changesAround(int year) const
    {
        std::vector<Change> changes;
        for (const Observance &o : observances) {
            addChange(changes, o, o.firstDay, o.time);
            for (const QDateTime &start : o.extraStarts)
                addChange(changes, o, start.date(), start.time());
            if (o.month < 1 || o.month > 12)
                continue;
            for (int y = std::max(year - 1, o.firstDay.year()); y <= year + 1; ++y) {
                const auto day = ruleDay(o, y);
                if (!day || *day < o.firstDay)
                    continue;
                addChange(changes, o, *day, o.time);
                if (o.until && changes.back().at > *o.until)
                    changes.pop_back();
            }
        }
        std::sort(changes.begin(), changes.end(),
                  [](const Change &a, const Change &b) { return a.at < b.at; });
        return changes;
    }

    // Before the first change the zone keeps that change's old offset.
    static int offsetAt(const std::vector<Change> &changes, const QDateTime &utc)
    {
        int offset = changes.front().before;
        for (const Change &change : changes) {
            if (change.at > utc)
                break;
            offset = change.offset;
        }
        return offset;
    }
};

// Reads one yearly RRULE ("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU") into the observance; other
// frequencies leave it without a rule.
void readRule(QStringView value, CustomZone::Observance &observance)
{
    static const QStringList weekdays = {QStringLiteral("MO"), QStringLiteral("TU"),
                                         QStringLiteral("WE"), QStringLiteral("TH"),
                                         QStringLiteral("FR"), QStringLiteral("SA"),
                                         QStringLiteral("SU")};
    bool yearly = false;
    CustomZone::Observance rule = observance;
    for (QStringView part : value.split(u';')) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView name = part.first(equals);
        const QStringView given = part.sliced(equals + 1);
        if (name == u"FREQ") {
            yearly = given == u"YEARLY";
        } else if (name == u"BYMONTH") {
            rule.month = given.toInt();
        } else if (name == u"BYDAY" && given.size() >= 2) {
            rule.weekday = int(weekdays.indexOf(given.right(2).toString())) + 1;
            rule.ordinal = given.chopped(2).toInt();
        } else if (name == u"BYMONTHDAY") {
            for (QStringView day : given.split(u','))
                rule.monthDays.append(day.toInt());
        } else if (name == u"UNTIL") {
            const QString until = given.toString();
            if (until.endsWith(u'Z')) {
                if (const auto parts = readDayAndTime(QStringView(until).chopped(1)))
                    rule.until = QDateTime(parts->first, parts->second, QTimeZone::utc());
            } else if (const auto parts = readDayAndTime(until)) {
                rule.until = QDateTime(parts->first, parts->second, QTimeZone::utc())
                                 .addSecs(-rule.offsetFrom);
            }
        }
    }
    if (yearly && rule.month >= 1 && rule.month <= 12)
        observance = rule;
}

// The zone a time is read in: one the calendar defines, one the system knows, or local time.
struct Zone {
    const CustomZone *custom = nullptr;
    const QTimeZone *system = nullptr;
};

// A clock time in a zone; a time skipped by a clock change reads as the moment just after it.
std::optional<QDateTime> instantAt(QDate day, QTime time, const Zone &in)
{
    if (in.custom) {
        if (const auto instant = in.custom->instant(day, time))
            return instant->toLocalTime();
    }
    const QTimeZone *zone = in.system;
    QDateTime instant = zone ? QDateTime(day, time, *zone) : QDateTime(day, time, Qt::LocalTime);
    if (!instant.isValid()) {
        const QDateTime dayStart = zone ? day.startOfDay(*zone) : day.startOfDay(Qt::LocalTime);
        instant = dayStart.addSecs(QTime(0, 0).secsTo(time));
    }
    if (!instant.isValid())
        return std::nullopt;
    return instant.toLocalTime();
}

std::optional<QDateTime> readDate(const QString &value, const Zone &zone)
{
    if (value.endsWith(u'Z')) {
        const auto parts = readDayAndTime(QStringView(value).chopped(1));
        if (!parts)
            return std::nullopt;
        return QDateTime(parts->first, parts->second, QTimeZone::utc()).toLocalTime();
    }
    if (value.contains(u'T')) {
        const auto parts = readDayAndTime(value);
        if (!parts)
            return std::nullopt;
        return instantAt(parts->first, parts->second, zone);
    }
    const auto day = readDay(value);
    if (!day)
        return std::nullopt;
    // A date stands for local midnight, whatever zone the property names.
    return instantAt(*day, QTime(0, 0), Zone{});
}

// The zone a TZID names: an IANA identifier, a Windows zone name, or an identifier behind a
// vendor prefix such as "/freeassociation.sourceforge.net/Europe/London". None when unknown.
std::optional<QTimeZone> zoneNamed(const QString &identifier)
{
    QByteArray id = identifier.toUtf8();
    while (!id.isEmpty()) {
        if (QTimeZone::isTimeZoneIdAvailable(id))
            return QTimeZone(id);
        const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
        if (!iana.isEmpty())
            return QTimeZone(iana);
        const qsizetype slash = id.indexOf('/');
        if (slash < 0)
            break;
        id = id.mid(slash + 1);
    }
    return std::nullopt;
}

// The TZID parameter among the parameters of a property key ("DTSTART;TZID=Europe/Paris").
QString timeZoneParameter(QStringView key)
{
    const auto parameters = key.split(u';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QStringView parameter = parameters[i];
        if (!parameter.startsWith(u"TZID=", Qt::CaseInsensitive))
            continue;
        QStringView id = parameter.sliced(5);
        if (id.size() >= 2 && id.startsWith(u'"') && id.endsWith(u'"'))
            id = id.sliced(1, id.size() - 2);
        return id.trimmed().toString();
    }
    return QString();
}

// One property line split at its first colon: the name (before the key's first semicolon), the
// whole key (parameters included) and the value.
struct Property {
    QStringView name;
    QStringView key;
    QString value;
};

// The colon that ends a property's key: the first one outside a double-quoted parameter value,
// since quoted values may hold colons (TZID="(UTC+01:00) Amsterdam"). Without such a colon, the
// first colon of the line.
qsizetype keyEnd(const QString &line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u':' && !quoted)
            return i;
    }
    return line.indexOf(u':');
}

std::optional<Property> readProperty(const QString &line)
{
    const qsizetype colon = keyEnd(line);
    if (colon < 0)
        return std::nullopt;
    const QStringView key = QStringView(line).first(colon);
    const qsizetype semicolon = key.indexOf(u';');
    return Property{semicolon < 0 ? key : key.first(semicolon), key, line.mid(colon + 1)};
}

// The event being read, with the fields of a VEVENT that naming uses.
struct WorkingEvent {
    QString title;
    std::optional<QString> description;
    std::optional<QString> location;
    bool isAllDay = false;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

class ZoneCache {
public:
    // The zone for a TZID, looked up once per parse: calendars repeat the same few zones. A
    // name the system knows keeps the system's rules; the calendar's own definition comes next.
    Zone find(const QString &identifier)
    {
        if (identifier.isEmpty())
            return {};
        auto it = m_zones.constFind(identifier);
        if (it == m_zones.cend())
            it = m_zones.insert(identifier, zoneNamed(identifier));
        if (it->has_value())
            return {nullptr, &**it};
        const auto custom = m_custom.constFind(identifier);
        return {custom == m_custom.cend() ? nullptr : &*custom, nullptr};
    }

    void define(const QString &identifier, const CustomZone &zone)
    {
        if (!identifier.isEmpty() && !zone.observances.isEmpty())
            m_custom.insert(identifier, zone);
    }

private:
    QHash<QString, std::optional<QTimeZone>> m_zones;
    QHash<QString, CustomZone> m_custom;
};

// Reads every VTIMEZONE of the calendar into the cache, wherever it stands in the file.
void defineZones(const QStringList &lines, ZoneCache &zones)
{
    QString identifier;
    std::optional<CustomZone> zone;
    std::optional<CustomZone::Observance> observance;
    bool observanceHasStart = false;
    for (const QString &line : lines) {
        if (line == u"BEGIN:VTIMEZONE") {
            zone.emplace();
            identifier.clear();
        } else if (line == u"END:VTIMEZONE") {
            if (zone)
                zones.define(identifier, *zone);
            zone.reset();
        } else if (zone && (line == u"BEGIN:STANDARD" || line == u"BEGIN:DAYLIGHT")) {
            observance.emplace();
            observanceHasStart = false;
        } else if (zone && (line == u"END:STANDARD" || line == u"END:DAYLIGHT")) {
            if (observance && observanceHasStart)
                zone->observances.append(*observance);
            observance.reset();
        } else if (zone) {
            const auto property = readProperty(line);
            if (!property)
                continue;
            if (!observance) {
                if (property->name == u"TZID")
                    identifier = property->value.trimmed();
                continue;
            }
            if (property->name == u"TZOFFSETFROM") {
                observance->offsetFrom = readOffset(property->value).value_or(0);
            } else if (property->name == u"TZOFFSETTO") {
                observance->offsetTo = readOffset(property->value).value_or(0);
            } else if (property->name == u"DTSTART") {
                if (const auto parts = readDayAndTime(property->value)) {
                    observance->firstDay = parts->first;
                    observance->time = parts->second;
                    observanceHasStart = true;
                }
            } else if (property->name == u"RRULE") {
                readRule(property->value, *observance);
            } else if (property->name == u"RDATE") {
                for (QStringView date : QStringView(property->value).split(u','))
                    if (const auto parts = readDayAndTime(date))
                        observance->extraStarts.append(
                            QDateTime(parts->first, parts->second, QTimeZone::utc()));
            }
        }
    }
}

void applyProperty(WorkingEvent &event, const Property &property, ZoneCache &zones)
{
    if (property.name == u"SUMMARY") {
        event.title = IcsParser::unescapedText(property.value);
    } else if (property.name == u"DESCRIPTION") {
        event.description = IcsParser::unescapedText(property.value);
    } else if (property.name == u"LOCATION") {
        const QString location = text::trimWhitespace(IcsParser::unescapedText(property.value));
        event.location = location.isEmpty() ? std::nullopt : std::optional<QString>(location);
    } else if (property.name == u"DTSTART") {
        if (property.key.contains(u"VALUE=DATE") && !property.value.contains(u'T'))
            event.isAllDay = true;
        event.start = readDate(property.value, zones.find(timeZoneParameter(property.key)));
    } else if (property.name == u"DTEND") {
        event.end = readDate(property.value, zones.find(timeZoneParameter(property.key)));
    }
}

ShootEvent finished(const WorkingEvent &event, const QString &calendarName)
{
    ShootEvent result;
    result.title = event.title;
    result.notes = event.description;
    result.start = *event.start;
    result.end = event.end ? *event.end : event.start->addSecs(IcsParser::defaultEventSeconds);
    result.calendarName = calendarName;
    result.isAllDay = event.isAllDay;
    result.location = event.location;
    return result;
}

} // namespace

QStringList IcsParser::unfoldedLines(const QString &text)
{
    QStringList lines;
    const auto addLine = [&lines](QStringView line) {
        if (!lines.isEmpty() && !line.isEmpty() && (line[0] == u' ' || line[0] == u'\t'))
            lines.last().append(line.sliced(1));
        else
            lines.append(text::trimWhitespace(line.toString()));
    };

    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text::isLineBreak(text[i]))
            continue;
        addLine(QStringView(text).sliced(lineStart, i - lineStart));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    addLine(QStringView(text).sliced(lineStart));
    return lines;
}

QList<ShootEvent> IcsParser::parseICS(const QString &text, const QString &calendarName)
{
    QList<ShootEvent> events;
    ZoneCache zones;
    const QStringList lines = unfoldedLines(text);
    defineZones(lines, zones);
    std::optional<WorkingEvent> current;
    for (const QString &line : lines) {
        if (line == u"BEGIN:VEVENT") {
            current.emplace();
        } else if (line == u"END:VEVENT") {
            if (current && current->start)
                events.append(finished(*current, calendarName));
            current.reset();
        } else if (current) {
            if (const auto property = readProperty(line))
                applyProperty(*current, *property, zones);
        }
    }
    return events;
}

std::optional<QDateTime> IcsParser::parseICSDate(const QString &value, const QString &timeZoneId)
{
    ZoneCache zones;
    return readDate(value, zones.find(timeZoneId));
}

std::optional<QString> IcsParser::calendarName(const QString &text)
{
    int depth = 0; // components open around the line; the calendar's own properties sit at 1
    for (const QString &line : unfoldedLines(text)) {
        if (line.startsWith(u"BEGIN:")) {
            ++depth;
            continue;
        }
        if (line.startsWith(u"END:")) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        const auto property = readProperty(line);
        if (!property || property->name != u"X-WR-CALNAME")
            continue;
        const QString name = text::trimWhitespace(unescapedText(property->value));
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

QString IcsParser::unescapedText(const QString &value)
{
    QString result = value;
    result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    result.replace(QStringLiteral("\\,"), QStringLiteral(","));
    result.replace(QStringLiteral("\\;"), QStringLiteral(";"));
    result.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return result;
}

std::optional<QString> IcsParser::decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}
