#include "history/ManifestCsv.h"

#include "model/VerifyMode.h"
#include "platform/Text.h"

#include <algorithm>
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

const QString kSavedAsColumn = QStringLiteral("saved as");

ManifestEntry entryFrom(QString path, QStringView rest)
{
    const QList<QStringView> fields = rest.split(kComma);
    ManifestEntry entry{std::move(path), parseSize(fields.value(0)), std::nullopt};
    if (fields.size() >= 2 && !fields[1].isEmpty())
        entry.hash = fields[1].toString();
    return entry;
}

// The "saved as" column exists only in manifests that named a renamed copy: its header says so.
bool hasSavedAsColumn(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && !text::isLineBreak(text[end]))
        ++end;
    const QList<QStringView> columns = text.left(end).split(kComma);
    return columns.size() == 4 && columns[3] == kSavedAsColumn;
}

class RowReader {
public:
    RowReader(QStringView text, bool savedAsColumn) : m_text(text), m_savedAsColumn(savedAsColumn)
    {
    }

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
        if (line.startsWith(kQuote)) {
            // Rows that older writers left with a bare quote inside: the path ends at the next
            // quote on the line and the row goes on two characters later.
            const qsizetype close = line.indexOf(kQuote, 1);
            if (close >= 0) {
                if (close + 1 >= line.size()) {
                    m_pos = end + 1;
                    return std::nullopt;
                }
                return restOfRow(line.mid(1, close - 1).toString(), m_pos + close + 2);
            }
        }
        const qsizetype comma = line.indexOf(kComma);
        if (comma < 0) {
            m_pos = end + 1;
            return std::nullopt;
        }
        return restOfRow(line.left(comma).toString(), m_pos + comma + 1);
    }

private:
    struct QuotedRow {
        bool recognised = false;
        std::optional<ManifestEntry> entry;
    };

    struct QuotedField {
        QString value;
        qsizetype after = 0; // just past the closing quote
    };

    qsizetype lineEnd(qsizetype from) const
    {
        qsizetype i = from;
        while (i < m_text.size() && !text::isLineBreak(m_text[i]))
            ++i;
        return i;
    }

    // A field in quotes as this writer gives it: inner quotes doubled, line breaks allowed.
    // None when the quote is never closed.
    std::optional<QuotedField> quotedField(qsizetype open) const
    {
        QString value;
        qsizetype i = open + 1;
        for (; i < m_text.size(); ++i) {
            if (m_text[i] != kQuote) {
                value += m_text[i];
                continue;
            }
            if (i + 1 < m_text.size() && m_text[i + 1] == kQuote) {
                value += kQuote;
                ++i;
                continue;
            }
            return QuotedField{std::move(value), i + 1};
        }
        return std::nullopt;
    }

    bool endsRow(qsizetype i) const { return i == m_text.size() || text::isLineBreak(m_text[i]); }

    // A quoted path in the form this writer gives it, the closing quote followed by the
    // separator. Anything else is left to the line rules.
    QuotedRow writtenQuotedRow()
    {
        std::optional<QuotedField> path = quotedField(m_pos);
        if (!path)
            return {};
        if (path->after < m_text.size() && m_text[path->after] == kComma)
            return {true, restOfRow(std::move(path->value), path->after + 1)};
        if (endsRow(path->after)) {
            m_pos = path->after + 1; // a closing quote that ends the row leaves no size: no entry
            return {true, std::nullopt};
        }
        return {};
    }

    // The fields after the path, from `from` on; moves past the row's line break.
    ManifestEntry restOfRow(QString path, qsizetype from)
    {
        qsizetype end = lineEnd(from);
        ManifestEntry entry = entryFrom(std::move(path), m_text.mid(from, end - from));
        if (m_savedAsColumn) {
            // The fourth field follows the size's and the hash's separators.
            const QStringView rest = m_text.mid(from, end - from);
            const qsizetype first = rest.indexOf(kComma);
            const qsizetype second = first < 0 ? -1 : rest.indexOf(kComma, first + 1);
            if (second >= 0) {
                const qsizetype start = from + second + 1;
                QString savedAs = m_text.mid(start, end - start).toString();
                if (start < m_text.size() && m_text[start] == kQuote) {
                    if (std::optional<QuotedField> quoted = quotedField(start);
                        quoted && endsRow(quoted->after)) {
                        savedAs = std::move(quoted->value);
                        end = quoted->after;
                    }
                }
                if (!savedAs.isEmpty())
                    entry.savedAs = std::move(savedAs);
            }
        }
        m_pos = end + 1;
        return entry;
    }

    QStringView m_text;
    bool m_savedAsColumn = false;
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
    // Only a manifest that names a renamed copy has the fourth column, in every row, so every
    // other manifest stays in the three-column form that every reader knows.
    const bool savedAsColumn =
        std::any_of(entries.begin(), entries.end(),
                    [](const ManifestEntry &e) { return e.savedAs.has_value(); });
    QString text = header(verifyMode);
    if (savedAsColumn)
        text += kComma + kSavedAsColumn;
    text += QLatin1Char('\n');
    for (const ManifestEntry &entry : entries) {
        text += pathField(entry.path) + kComma + QString::number(entry.size) + kComma +
                entry.hash.value_or(QString());
        if (savedAsColumn)
            text += kComma + pathField(entry.savedAs.value_or(QString()));
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

ManifestCsv::Reading ManifestCsv::read(QStringView text)
{
    Reading reading;
    reading.skippedLines = forEachEntry(
        text, [&](ManifestEntry &&entry) { reading.entries.append(std::move(entry)); });
    return reading;
}

int ManifestCsv::forEachEntry(QStringView text, const std::function<void(ManifestEntry &&)> &take)
{
    int skipped = 0;
    RowReader reader(text, hasSavedAsColumn(text));
    if (!reader.skipHeader())
        return skipped;
    while (!reader.atEnd()) {
        if (reader.skipEmptyLine())
            continue;
        if (std::optional<ManifestEntry> entry = reader.nextRow())
            take(std::move(*entry));
        else
            ++skipped;
    }
    return skipped;
}
