#include "history/ManifestCsv.h"

#include "model/VerifyMode.h"
#include "platform/Text.h"

#include <limits>
#include <utility>

namespace {

const QChar kQuote = QLatin1Char('"');
const QChar kComma = QLatin1Char(',');

bool needsQuotes(const QString &path)
{
    for (const QChar c : path) {
        if (c == kComma || c == kQuote || text::isLineBreak(c))
            return true;
    }
    return false;
}

QString pathField(const QString &path)
{
    if (!needsQuotes(path))
        return path;
    QString inner = path;
    inner.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + inner + kQuote;
}

// A decimal 64-bit integer with an optional sign; anything else (spaces, a lone sign, an
// overflow) is 0, as the manifest has always been read.
qint64 parseSize(QStringView field)
{
    qsizetype i = 0;
    const bool negative = !field.isEmpty() && field[0] == QLatin1Char('-');
    if (!field.isEmpty() && (negative || field[0] == QLatin1Char('+')))
        i = 1;
    if (i == field.size())
        return 0;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const quint64 digit = c - u'0';
        if (magnitude > (limit - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

ManifestEntry entryFrom(QString path, QStringView rest)
{
    const QList<QStringView> fields = rest.split(kComma);
    ManifestEntry entry{std::move(path), parseSize(fields.value(0)), std::nullopt};
    if (fields.size() >= 2 && !fields[1].isEmpty())
        entry.hash = fields[1].toString();
    return entry;
}

class RowReader {
public:
    explicit RowReader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }

    // Skips the header line; false when nothing follows it.
    bool skipHeader()
    {
        m_pos = lineEnd(0) + 1;
        return !atEnd();
    }

    bool skipEmptyLine()
    {
        if (!text::isLineBreak(m_text[m_pos]))
            return false;
        ++m_pos;
        return true;
    }

    // Reads the row at the current position and moves past the line break that ends it.
    std::optional<ManifestEntry> nextRow()
    {
        if (m_text[m_pos] == kQuote) {
            if (QuotedRow row = writtenQuotedRow(); row.recognised)
                return row.entry;
        }
        const qsizetype end = lineEnd(m_pos);
        const QStringView line = m_text.mid(m_pos, end - m_pos);
        m_pos = end + 1;
        return line.startsWith(kQuote) ? legacyQuotedLine(line) : plainLine(line);
    }

private:
    struct QuotedRow {
        bool recognised = false;
        std::optional<ManifestEntry> entry;
    };

    qsizetype lineEnd(qsizetype from) const
    {
        qsizetype i = from;
        while (i < m_text.size() && !text::isLineBreak(m_text[i]))
            ++i;
        return i;
    }

    // A quoted path in the form this writer gives it: inner quotes doubled, line breaks allowed,
    // the closing quote followed by the separator. Anything else is left to the line rules.
    QuotedRow writtenQuotedRow()
    {
        QString path;
        qsizetype i = m_pos + 1;
        for (; i < m_text.size(); ++i) {
            if (m_text[i] != kQuote) {
                path += m_text[i];
                continue;
            }
            if (i + 1 < m_text.size() && m_text[i + 1] == kQuote) {
                path += kQuote;
                ++i;
                continue;
            }
            break;
        }
        if (i >= m_text.size())
            return {}; // never closed
        const qsizetype after = i + 1;
        if (after < m_text.size() && m_text[after] == kComma) {
            const qsizetype end = lineEnd(after + 1);
            const QStringView rest = m_text.mid(after + 1, end - after - 1);
            m_pos = end + 1;
            return {true, entryFrom(std::move(path), rest)};
        }
        if (after == m_text.size() || text::isLineBreak(m_text[after])) {
            m_pos = after + 1; // a closing quote that ends the row leaves no size: no entry
            return {true, std::nullopt};
        }
        return {};
    }

    // Rows that older writers left with a bare quote inside: the path ends at the next quote on
    // the line and the row goes on two characters later.
    static std::optional<ManifestEntry> legacyQuotedLine(QStringView line)
    {
        const qsizetype close = line.indexOf(kQuote, 1);
        if (close < 0)
            return plainLine(line);
        if (close + 1 >= line.size())
            return std::nullopt;
        return entryFrom(line.mid(1, close - 1).toString(), line.mid(close + 2));
    }

    static std::optional<ManifestEntry> plainLine(QStringView line)
    {
        const qsizetype comma = line.indexOf(kComma);
        if (comma < 0)
            return std::nullopt;
        return entryFrom(line.left(comma).toString(), line.mid(comma + 1));
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

QString ManifestCsv::header(const QString &verifyMode)
{
    const std::optional<VerifyMode> mode = verifyModeFromRawValue(verifyMode);
    const QString column = mode && *mode != VerifyMode::size
                               ? displayName(*mode).toLower()
                               : QStringLiteral("hash (verification was by size)");
    return QStringLiteral("path,bytes,") + column;
}

QByteArray ManifestCsv::write(const QString &verifyMode, const QList<ManifestEntry> &entries)
{
    QString text = header(verifyMode) + QLatin1Char('\n');
    for (const ManifestEntry &entry : entries) {
        text += pathField(entry.path) + kComma + QString::number(entry.size) + kComma +
                entry.hash.value_or(QString()) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

ManifestCsv::Reading ManifestCsv::read(QStringView text)
{
    Reading reading;
    RowReader reader(text);
    if (!reader.skipHeader())
        return reading;
    while (!reader.atEnd()) {
        if (reader.skipEmptyLine())
            continue;
        if (std::optional<ManifestEntry> entry = reader.nextRow())
            reading.entries.append(std::move(*entry));
        else
            ++reading.skippedLines;
    }
    return reading;
}
