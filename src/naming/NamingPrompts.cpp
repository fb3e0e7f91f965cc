/*
 * Builds the two prompts sent to a language model for a shoot-folder name, and reads the model's
 * answer back. userPrompt describes the capture window and the candidate events, one line each.
 * systemPrompt starts from a fixed instruction text and appends optional blocks for shoot types,
 * naming fields, studio rules, excluded words and recent corrections; each block is added only
 * when its input is non-empty. Those blocks ask the model to answer in parts joined by "||".
 * parseReply splits the answer on that separator into a name, an optional shoot type and
 * label=value details, and checkedReply rejects an answer whose name part cleans to nothing.
 */
#include "naming/NamingPrompts.h"

#include "model/AppSettings.h"
#include "naming/FolderNameFormatter.h"
#include "naming/NamingText.h"
#include "platform/DefaultsStore.h"
#include "platform/Text.h"

#include <QLocale>

namespace {

// Only the first 12 events, in the order given, reach the user prompt, so the caller's order
// decides which events the model sees.
constexpr qsizetype promptEventLimit = 12;
// Notes are cut to this many graphemes, not UTF-16 units, so an emoji or accented letter at the
// cut is never split.
constexpr qsizetype promptNotesLength = 200;
constexpr qsizetype promptExampleLength = 80;
// Only the last 12 corrections in the list are sent.
constexpr qsizetype promptCorrectionLimit = 12;

// The prompts spell the separator as " || " with spaces, but replies are split on the bare "||",
// so the split parts keep their surrounding spaces until they are cleaned or trimmed.
const QString replySeparator = QStringLiteral("||");

// Converts to local time and formats with the default locale: abbreviated weekday, day,
// abbreviated month and 24-hour time, with no year.
QString promptDate(const QDateTime &moment)
{
    return QLocale().toString(moment.toLocalTime(), QStringLiteral("ddd d MMM HH:mm"));
}

// Produces a line of the form - "Title" (Calendar, start–end); location and notes are appended
// only when they are present and non-empty.
QString eventLine(const ShootEvent &event)
{
    QString line =
        QStringLiteral("- \"%1\" (%2, %3\u2013%4)")
            .arg(event.title, event.calendarName, promptDate(event.start), promptDate(event.end));
    if (event.location && !event.location->isEmpty())
        line += QStringLiteral(" location: ") + *event.location;
    if (event.notes && !event.notes->isEmpty())
        line += QStringLiteral(" notes: ") +
                namingtext::firstCharacters(*event.notes, promptNotesLength);
    return line;
}

// Always the first part of the system prompt; each optional block appended after it begins with a
// newline.
const QString basePrompt = QStringLiteral(
    "You help a professional photographer name the folder for a card of photos they are "
    "importing.\n"
    "Given the shoot time and their calendar events, reply with ONLY the folder name \u2014 "
    "nothing else.\n"
    "The folder name should be the client's name or the event name, e.g. \"Sarah & James "
    "Wedding\" or \"Bloggs Family Portraits\". Prefer the event that best overlaps the shoot "
    "time. Keep it under 50 characters. Do not include dates, quotes, slashes or colons.");

QString shootTypesBlock(const QStringList &shootTypes)
{
    return QStringLiteral(
               "\nThe photographer's shoot types are: %1. If the booking clearly matches one of "
               "these types, append \" || \" followed by that exact type, e.g. \"Sarah & James "
               "|| Wedding\". If none match, append nothing.")
        .arg(shootTypes.join(QStringLiteral(", ")));
}

// Asks for details as " || Label=value" parts, which parseReply reads into its extras; each
// field's example is cut to 80 graphemes.
QString namingDetailsBlock(const QList<NamingField> &fields)
{
    QStringList lines;
    for (const NamingField &field : fields)
        lines.append(
            QStringLiteral("- %1: seen in entries like \"%2\"")
                .arg(field.label, namingtext::firstCharacters(field.example, promptExampleLength)));
    return QStringLiteral(
               "\nAlso pull out these details when the matching event contains them, appending "
               "each as \" || <Label>=<value>\" (e.g. \"Sarah & James || Wedding || "
               "Room=STUDIO\"). Skip any you can't find:\n") +
           lines.join(QLatin1Char('\n'));
}

QString correctionsBlock(const QList<NamingExample> &examples)
{
    QStringList lines;
    // With 20 corrections, mid(8) keeps the last 12; with 5, the start is clamped to 0 and all 5
    // are kept.
    for (const NamingExample &example :
         examples.mid(std::max<qsizetype>(0, examples.size() - promptCorrectionLimit)))
        lines.append(
            QStringLiteral("- \"%1\" \u2192 \"%2\"").arg(example.eventTitle, example.name));
    return QStringLiteral("\nThe photographer has corrected past suggestions. Learn the pattern "
                          "from how their calendar entries map to folder names:\n") +
           lines.join(QLatin1Char('\n'));
}

// The shoot type that a reply part names: equal first, then contained, ignoring case.
std::optional<QString> shootTypeNamedBy(const QString &part, const QStringList &shootTypes)
{
    // The exact-match pass runs first so that an earlier listed type contained in the part cannot
    // win. With types "Wedding" and "Pre-Wedding", the part "pre-wedding" returns "Pre-Wedding"
    // here; without this pass, the containment loop would return "Wedding".
    for (const QString &type : shootTypes)
        if (!type.isEmpty() && part.compare(type, Qt::CaseInsensitive) == 0)
            return type;
    // Empty types are skipped because an empty string is contained in every part.
    for (const QString &type : shootTypes)
        if (!type.isEmpty() && part.contains(type, Qt::CaseInsensitive))
            return type;
    return std::nullopt;
}

} // namespace

QString NamingPrompts::userPrompt(const QList<ShootEvent> &events,
                                  const FileCopier::CaptureWindow &window)
{
    QStringList lines;
    for (const ShootEvent &event : events.mid(0, promptEventLimit))
        lines.append(eventLine(event));
    return QStringLiteral("The photos on this memory card were taken between ") +
           promptDate(window.start) + QStringLiteral(" and ") + promptDate(window.end) +
           QStringLiteral(".\nCalendar events around that time:\n") + lines.join(QLatin1Char('\n'));
}

QString NamingPrompts::systemPrompt(const QStringList &shootTypes, const QString &namingRules,
                                    const QList<NamingExample> &namingExamples,
                                    const QList<NamingField> &namingFields)
{
    // A missing stored value becomes an empty string, which adds no excluded-words block.
    const QString excludedWords = AppSettings::shared()
                                      .defaults()
                                      .stringValue(QStringLiteral("excludedNameWords"))
                                      .value_or(QString());
    return systemPrompt(shootTypes, namingRules, namingExamples, namingFields, excludedWords);
}

QString NamingPrompts::systemPrompt(const QStringList &shootTypes, const QString &namingRules,
                                    const QList<NamingExample> &namingExamples,
                                    const QList<NamingField> &namingFields,
                                    const QString &excludedNameWords)
{
    // Blocks are appended in a fixed order: types, details, conventions, excluded words, then
    // corrections last.
    QString prompt = basePrompt;
    if (!shootTypes.isEmpty())
        prompt += shootTypesBlock(shootTypes);
    if (!namingFields.isEmpty())
        prompt += namingDetailsBlock(namingFields);
    // Rules that are only whitespace add nothing.
    if (const QString rules = text::trimWhitespaceAndNewlines(namingRules); !rules.isEmpty())
        prompt += QStringLiteral("\nThis studio's conventions (follow them exactly): ") + rules;
    if (!excludedNameWords.isEmpty())
        prompt += QStringLiteral("\nNever include these in the folder name \u2014 they are "
                                 "photographer/staff initials, not part of the client's name: ") +
                  excludedNameWords + QLatin1Char('.');
    if (!namingExamples.isEmpty())
        prompt += correctionsBlock(namingExamples);
    return prompt;
}

NamingPrompts::ParsedReply NamingPrompts::parseReply(const QString &reply,
                                                     const QStringList &shootTypes)
{
    // A reply with no separator gives a single part, so it has a name but no type or details.
    const QStringList parts = reply.split(replySeparator);
    ParsedReply parsed;
    parsed.name = FolderNameFormatter::cleanFolderName(parts.first());
    for (const QString &part : parts.mid(1)) {
        // The part is split at its first "=", so the value may itself contain "=". The label is
        // lower-cased so it matches the keys NamingService uses for field values.
        if (const qsizetype equals = part.indexOf(QLatin1Char('=')); equals >= 0) {
            const QString label = text::trimWhitespace(part.left(equals)).toLower();
            const QString value = FolderNameFormatter::cleanFolderName(part.mid(equals + 1));
            // Details with an empty label or an empty cleaned value are dropped.
            if (!label.isEmpty() && !value.isEmpty())
                parsed.extras.insert(label, value);
        } else if (!parsed.type) {
            parsed.type = shootTypeNamedBy(FolderNameFormatter::cleanFolderName(part), shootTypes);
        }
    }
    return parsed;
}

std::optional<QString> NamingPrompts::checkedReply(const QString &reply)
{
    // indexOf gives -1 when there is no separator, and left(-1) returns the whole string, so a
    // reply without a separator is checked as a whole.
    const QString namePart = reply.left(reply.indexOf(replySeparator));
    if (FolderNameFormatter::cleanFolderName(namePart).isEmpty())
        return std::nullopt;
    return reply;
}
