/*
 * Builds folder names from a template by filling {name}, {date}, {type} and custom placeholders.
 * Each value is stripped of the user's excluded words and characters first. Separator runs and
 * spaces are then tidied, and the result is passed to the shared folder-name cleaner. Exclusions
 * come from the defaults store, and the overloads without them read the current settings on every
 * call.
 */
#include "naming/FolderNameFormatter.h"

#include "model/AppSettings.h"
#include "model/FolderNameCleaner.h"
#include "naming/NamingText.h"
#include "platform/DefaultsStore.h"
#include "platform/Text.h"

#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

const QString edgeTrimSet = QStringLiteral(" -\u2013\u2014:\u00B7|");

const QRegularExpression &whitespaceRun()
{
    static const QRegularExpression pattern(QStringLiteral("\\s{2,}"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &separatorRun()
{
    // Collapses two or more separator marks, with their surrounding whitespace, into " - ". "Smith
    // -  - Portrait" becomes "Smith - Portrait", while a single dash such as "Mary-Jane" stays.
    static const QRegularExpression pattern(QStringLiteral("(\\s*[-\u2013\u2014\u00B7|]){2,}\\s*"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

NameExclusions NameExclusions::fromDefaults(const DefaultsStore &defaults)
{
    NameExclusions exclusions;
    const QString words =
        defaults.stringValue(QStringLiteral("excludedNameWords")).value_or(QString());
    // Words are split on spaces and commas, and empty ones are dropped. A missing key gives no
    // words. The characters are set only when their key exists.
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
    // The global qualifier calls the free function rather than this static member of the same
    // name.
    return ::cleanFolderName(text);
}

QString FolderNameFormatter::removeExcludedWords(const QString &text)
{
    return removeExcludedWords(text, NameExclusions::current().words);
}

QString FolderNameFormatter::removeExcludedWords(const QString &text, const QStringList &words)
{
    QString result = text;
    for (const QString &word : words) {
        // The word is escaped so that it matches literally. Only ASCII letters and digits count as
        // word characters for the fence, so "art" goes from "art show" but not from "party".
        const QRegularExpression fenced(QStringLiteral("(?<![A-Za-z0-9])%1(?![A-Za-z0-9])")
                                            .arg(QRegularExpression::escape(word)),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
        result.remove(fenced);
    }
    return result;
}

QString FolderNameFormatter::withoutExclusions(const QString &value,
                                               const NameExclusions &exclusions)
{
    QString cleaned = removeExcludedWords(value, exclusions.words);
    // Each excluded character is removed everywhere it appears, with case respected.
    for (const QChar c : exclusions.characters)
        cleaned.remove(c, Qt::CaseSensitive);
    // Closes the double spaces that the removals leave behind.
    cleaned.replace(whitespaceRun(), QStringLiteral(" "));
    return text::trimWhitespace(cleaned);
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
    // The date is converted to local time before formatting, so a late-evening UTC time keeps the
    // local day.
    const QString dateText =
        QLocale().toString(date.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
    QString text = folderTemplate;
    // {name}, {date} and {type} must match exactly. Extra placeholders match their keys ignoring
    // case.
    text.replace(QStringLiteral("{name}"), withoutExclusions(name, exclusions), Qt::CaseSensitive);
    text.replace(QStringLiteral("{date}"), dateText, Qt::CaseSensitive);
    // No type fills an empty string. The separator and space passes below tidy what is left.
    text.replace(QStringLiteral("{type}"), withoutExclusions(type.value_or(QString()), exclusions),
                 Qt::CaseSensitive);
    for (auto extra = extras.cbegin(); extra != extras.cend(); ++extra)
        text.replace(QLatin1Char('{') + extra.key() + QLatin1Char('}'),
                     withoutExclusions(extra.value(), exclusions), Qt::CaseInsensitive);
    text.replace(separatorRun(), QStringLiteral(" - "));
    text.replace(whitespaceRun(), QStringLiteral(" "));
    text = namingtext::trimmedOf(text, edgeTrimSet);
    // If the trim leaves nothing, the date alone becomes the name.
    if (text.isEmpty())
        text = dateText;
    return cleanFolderName(text);
}
