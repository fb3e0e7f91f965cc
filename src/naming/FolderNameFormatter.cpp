#include "naming/FolderNameFormatter.h"

#include "model/AppSettings.h"
#include "naming/NamingText.h"
#include "platform/DefaultsStore.h"
#include "platform/Text.h"

#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

bool isControl(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Control (Cc) and format (Cf) characters, including those outside the basic plane.
QString withoutControlCharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (!isControl(code))
                result.append(text.mid(i, 2));
            ++i;
        } else if (!isControl(c.unicode())) {
            result.append(c);
        }
    }
    return result;
}

// Offsets where each user-perceived character ends.
QList<qsizetype> graphemeEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ends.append(finder.position());
    return ends;
}

QString withoutLeadingDots(QString text)
{
    // A full stop that carries a combining mark is another character and stays.
    while (!text.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        if (text.at(0) != QLatin1Char('.') || finder.toNextBoundary() != 1)
            break;
        text.remove(0, 1);
    }
    return text;
}

constexpr qsizetype longestFolderName = 80;
// File systems refuse longer names; 80 emoji joined by ZWJ sequences can exceed it.
constexpr qsizetype longestFolderNameBytes = 255;

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return bytes;
}

// The first 80 characters, fewer when they would not fit in 255 bytes; never half a character.
QString cutToLongest(const QString &text)
{
    const QList<qsizetype> ends = graphemeEnds(text);
    qsizetype keep = 0;
    for (qsizetype i = 0; i < ends.size() && i < longestFolderName; ++i) {
        if (utf8Length(QStringView(text).left(ends.at(i))) > longestFolderNameBytes)
            break;
        keep = ends.at(i);
    }
    return text.left(keep);
}

const QString edgeTrimSet = QStringLiteral(" -\u2013\u2014:\u00B7|");

const QRegularExpression &whitespaceRun()
{
    static const QRegularExpression pattern(QStringLiteral("\\s{2,}"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &separatorRun()
{
    static const QRegularExpression pattern(QStringLiteral("(\\s*[-\u2013\u2014\u00B7|]){2,}\\s*"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// One inserted value: without excluded words and characters, white space closed and trimmed.
QString cleanedValue(const QString &value, const NameExclusions &exclusions)
{
    QString cleaned = FolderNameFormatter::removeExcludedWords(value, exclusions.words);
    for (const QChar c : exclusions.characters)
        cleaned.remove(c, Qt::CaseSensitive);
    cleaned.replace(whitespaceRun(), QStringLiteral(" "));
    return text::trimWhitespace(cleaned);
}

} // namespace

NameExclusions NameExclusions::fromDefaults(const DefaultsStore &defaults)
{
    NameExclusions exclusions;
    const QString words =
        defaults.stringValue(QStringLiteral("excludedNameWords")).value_or(QString());
    static const QRegularExpression splitter(QStringLiteral("[ ,]"));
    exclusions.words = words.split(splitter, Qt::SkipEmptyParts);
    if (const auto characters = defaults.stringValue(QStringLiteral("excludedNameCharacters")))
        exclusions.characters = *characters;
    return exclusions;
}

NameExclusions NameExclusions::current()
{
    return fromDefaults(AppSettings::shared().defaults());
}

QString FolderNameFormatter::cleanFolderName(const QString &text)
{
    QString name = text::trimWhitespaceAndNewlines(text);
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    name.remove(QLatin1Char('"'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name = withoutControlCharacters(name);
    name = withoutLeadingDots(name);
    name = cutToLongest(name);
    return text::trimWhitespace(name);
}

QString FolderNameFormatter::removeExcludedWords(const QString &text)
{
    return removeExcludedWords(text, NameExclusions::current().words);
}

QString FolderNameFormatter::removeExcludedWords(const QString &text, const QStringList &words)
{
    QString result = text;
    for (const QString &word : words) {
        const QRegularExpression fenced(QStringLiteral("(?<![A-Za-z0-9])%1(?![A-Za-z0-9])")
                                            .arg(QRegularExpression::escape(word)),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
        result.remove(fenced);
    }
    return result;
}

QString FolderNameFormatter::formatFolderName(const QString &folderTemplate, const QString &name,
                                              const QDateTime &date,
                                              const std::optional<QString> &type,
                                              const QMap<QString, QString> &extras)
{
    return formatFolderName(folderTemplate, name, date, type, extras, NameExclusions::current());
}

QString FolderNameFormatter::formatFolderName(const QString &folderTemplate, const QString &name,
                                              const QDateTime &date,
                                              const std::optional<QString> &type,
                                              const QMap<QString, QString> &extras,
                                              const NameExclusions &exclusions)
{
    const QString dateText =
        QLocale().toString(date.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    QString text = folderTemplate;
    text.replace(QStringLiteral("{name}"), cleanedValue(name, exclusions), Qt::CaseSensitive);
    text.replace(QStringLiteral("{date}"), dateText, Qt::CaseSensitive);
    text.replace(QStringLiteral("{type}"), cleanedValue(type.value_or(QString()), exclusions),
                 Qt::CaseSensitive);
    for (auto extra = extras.cbegin(); extra != extras.cend(); ++extra)
        text.replace(QLatin1Char('{') + extra.key() + QLatin1Char('}'),
                     cleanedValue(extra.value(), exclusions), Qt::CaseInsensitive);
    text.replace(separatorRun(), QStringLiteral(" - "));
    text.replace(whitespaceRun(), QStringLiteral(" "));
    text = namingtext::trimmedOf(text, edgeTrimSet);
    if (text.isEmpty())
        text = dateText;
    return cleanFolderName(text);
}
