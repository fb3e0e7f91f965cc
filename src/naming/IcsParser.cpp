#include "naming/IcsParser.h"

#include "platform/Text.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringView>
#include <QTimeZone>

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

// A clock time in a zone; a time skipped by a clock change reads as the moment just after it.
std::optional<QDateTime> instantAt(QDate day, QTime time, const QTimeZone *zone)
{
    QDateTime instant = zone ? QDateTime(day, time, *zone) : QDateTime(day, time, Qt::LocalTime);
    if (!instant.isValid()) {
        const QDateTime dayStart = zone ? day.startOfDay(*zone) : day.startOfDay(Qt::LocalTime);
        instant = dayStart.addSecs(QTime(0, 0).secsTo(time));
    }
    if (!instant.isValid())
        return std::nullopt;
    return instant.toLocalTime();
}

std::optional<QDateTime> readDate(const QString &value, const QTimeZone *zone)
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
    return instantAt(*day, QTime(0, 0), nullptr);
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
    // The zone for a TZID, looked up once per parse: calendars repeat the same few zones.
    const QTimeZone *find(const QString &identifier)
    {
        if (identifier.isEmpty())
            return nullptr;
        auto it = m_zones.constFind(identifier);
        if (it == m_zones.cend())
            it = m_zones.insert(identifier, zoneNamed(identifier));
        return it->has_value() ? &**it : nullptr;
    }

private:
    QHash<QString, std::optional<QTimeZone>> m_zones;
};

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
    std::optional<WorkingEvent> current;
    for (const QString &line : unfoldedLines(text)) {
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
