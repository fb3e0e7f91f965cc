/*
 * Reads naming details out of a calendar booking by fixed text rules. The title and the notes are
 * cut into segments by separator characters, trimmed, and then lose their short pieces. fieldValue
 * picks one of those segments by the shape of a naming field's example (address, phone number,
 * short code, labelled text), by the location source, or else by stored position. contactName
 * scans the notes lines for a name that stands before a bracket holding an address or a phone
 * number. bracketedShootType takes the bracketed text at the end of a title.
 */
#include "naming/BookingNameRules.h"

#include "naming/FolderNameFormatter.h"
#include "naming/NamingText.h"
#include "platform/Text.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namingtext::characterCount;
using namingtext::trimmedOf;

// The title set cuts at colons, semicolons and dashes, so "Smith - Wedding" gives two segments.
// The notes set leaves these out, so "Client: Jane Doe" stays one piece.
const QString titleSeparators = QStringLiteral(",:;()[]{}/\\|-\u2013\u2014");
const QString notesSeparators = QStringLiteral(",()[]{}/\\");
// The notes set trims tabs as well as spaces; the name-part set trims spaces but not tabs.
const QString notesTrimSet = QStringLiteral(" \t-\u2013\u2014:\u00B7|");
const QString namePartTrimSet = QStringLiteral(" -\u2013\u2014:\u00B7|");

QString spacesAndTabsTrimmed(const QString &text)
{
    return trimmedOf(text, QStringLiteral(" \t"));
}

QStringList cutAt(const QString &text, const QString &separators)
{
    // Starts with one empty piece, so a leading or trailing separator, or two separators in a row,
    // each yield an empty piece. For example, "a,,b" gives "a", "" and "b".
    QStringList pieces{QString()};
    for (const QChar c : text) {
        if (separators.contains(c))
            pieces.append(QString());
        else
            pieces.last().append(c);
    }
    return pieces;
}

QStringList longerThanOneCharacter(const QStringList &pieces)
{
    // Pieces of zero or one character are dropped here, so segment positions count only the pieces
    // that are kept.
    QStringList kept;
    for (const QString &piece : pieces)
        if (characterCount(piece) > 1)
            kept.append(piece);
    return kept;
}

QStringList lines(const QString &text)
{
    // "\r\n" is tried first as a single break, so Windows line endings do not leave an empty line
    // between two lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    return text.split(lineBreak);
}

// Unicode numeric characters, counted per code point.
int numericCount(const QString &text)
{
    int count = 0;
    for (const char32_t c : text.toUcs4())
        if (QChar::isNumber(c))
            ++count;
    return count;
}

bool isShortUppercaseCode(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    // Both the character count and the code-point count must be at most 3. "NY" passes, while "Ny"
    // and "N1" fail the letter-and-uppercase test below.
    if (codes.isEmpty() || characterCount(text) > 3 || codes.size() > 3)
        return false;
    for (const char32_t c : codes)
        if (!QChar::isLetter(c) || !QChar::isUpper(c))
            return false;
    return true;
}

std::optional<QString> firstWhere(const QStringList &segments,
                                  const std::function<bool(const QString &)> &test)
{
    for (const QString &segment : segments)
        if (test(segment))
            return segment;
    return std::nullopt;
}

// Uses isDigit, which accepts decimal digits only, unlike the broader isNumber test in
// numericCount.
bool hasDecimalDigit(const QString &text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::isDigit(c))
            return true;
    return false;
}

} // namespace

QStringList BookingNameRules::titleParts(const QString &title)
{
    QStringList pieces = cutAt(title, titleSeparators);
    for (QString &piece : pieces)
        piece = text::trimWhitespace(piece);
    return longerThanOneCharacter(pieces);
}

QStringList BookingNameRules::notesParts(const std::optional<QString> &notes)
{
    QStringList pieces;
    for (const QString &line : lines(notes.value_or(QString())))
        for (const QString &piece : cutAt(line, notesSeparators))
            pieces.append(trimmedOf(piece, notesTrimSet));
    return longerThanOneCharacter(pieces);
}

std::optional<QString> BookingNameRules::fieldValue(const NamingField &field,
                                                    const ShootEvent &event)
{
    const QStringList titleSegments = titleParts(event.title);
    const QStringList notesSegments = notesParts(event.notes);
    // Title segments come first, so a title segment wins over a notes segment that also matches.
    const QStringList segments = titleSegments + notesSegments;
    const QString &example = field.example;

    // The example's shape picks the test, tried in this order: an address, a phone number, a short
    // code, the location source, a label, and then the stored position. The first segment that
    // passes is returned.
    if (example.contains(QLatin1Char('@')))
        return firstWhere(segments, [](const QString &s) { return s.contains(QLatin1Char('@')); });
    if (looksLikePhoneNumber(example))
        return firstWhere(segments, looksLikePhoneNumber);
    if (isShortUppercaseCode(example))
        return firstWhere(segments, isShortUppercaseCode);
    // Returns the event's own location directly, without looking at any segment.
    if (field.source == QStringLiteral("location"))
        return event.location;
    // An example "Ref: 123" gives the label "ref", which matches a segment such as "REF: 998". An
    // empty label, from an example that starts with ':', matches the first segment. If nothing
    // matches, the search falls through to the stored position.
    if (const qsizetype colon = example.indexOf(QLatin1Char(':')); colon >= 0) {
        const QString label = example.left(colon).toLower();
        if (auto labelled = firstWhere(
                segments, [&](const QString &s) { return s.toLower().startsWith(label); }))
            return labelled;
    }
    if (field.segmentIndex) {
        // The index counts into the title segments alone or the notes segments alone, never into
        // the combined list. Any source other than "title" uses the notes.
        const QStringList &list =
            field.source == QStringLiteral("title") ? titleSegments : notesSegments;
        // A negative or out-of-range index gives none.
        if (*field.segmentIndex >= 0 && *field.segmentIndex < list.size())
            return list.at(*field.segmentIndex);
    }
    return std::nullopt;
}

QString BookingNameRules::cleanNamePart(const QString &part, const QStringList &shootTypes)
{
    static const QStringList bookingWords{
        QStringLiteral("photo shoot"), QStringLiteral("photoshoot"), QStringLiteral("shoot"),
        QStringLiteral("session"),     QStringLiteral("booking"),    QStringLiteral("appointment")};
    QString name = part;
    // Each word is removed wherever it occurs, ignoring case, even inside other words. "photo
    // shoot" comes before "shoot", so the whole phrase goes at once. Empty shoot types are
    // skipped.
    for (const QString &word : bookingWords + shootTypes)
        if (!word.isEmpty())
            name.remove(word, Qt::CaseInsensitive);
    name = trimmedOf(name, namePartTrimSet);
    // Loops, so repeated endings all go: "Jones's" becomes "Jones". Both the straight and the
    // curly apostrophe count.
    while (name.endsWith(QStringLiteral("'s")) || name.endsWith(QStringLiteral("\u2019s"))) {
        name.chop(2);
        name = spacesAndTabsTrimmed(name);
    }
    return FolderNameFormatter::cleanFolderName(name);
}

std::optional<QString> BookingNameRules::contactName(const std::optional<QString> &notes)
{
    if (!notes)
        return std::nullopt;
    for (const QString &rawLine : lines(*notes)) {
        const QString line = spacesAndTabsTrimmed(rawLine);
        // Only the first opening bracket of each line is examined.
        const qsizetype open = line.indexOf(QLatin1Char('('));
        if (open < 0)
            continue;
        const QString tail = line.mid(open + 1);
        // When there is no ')', indexOf gives -1 and left(-1) keeps the whole tail.
        const QString inside = tail.left(tail.indexOf(QLatin1Char(')')));
        // The '@' test looks at all the text after the bracket, but the numeral count looks only
        // inside it. "(555 123 4567)" has 10 numerals and passes, while "(Family)" is skipped.
        if (!tail.contains(QLatin1Char('@')) && numericCount(inside) < 5)
            continue;
        QString name = spacesAndTabsTrimmed(line.left(open));
        // Drops a label before the last colon: "Client: Jane Doe" becomes "Jane Doe".
        if (const qsizetype colon = name.lastIndexOf(QLatin1Char(':')); colon >= 0)
            name = spacesAndTabsTrimmed(name.mid(colon + 1));
        const qsizetype length = characterCount(name);
        // A name of 3 to 40 characters without digits is accepted, so "jane doe" becomes "Jane
        // Doe". Otherwise the next line is tried.
        if (length >= 3 && length <= 40 && !hasDecimalDigit(name))
            return titleCaseName(name);
    }
    return std::nullopt;
}

std::optional<QString> BookingNameRules::bracketedShootType(const QString &title)
{
    // Matches 2 to 24 non-bracket characters in brackets at the very end, with trailing whitespace
    // allowed.
    static const QRegularExpression trailingBracket(QStringLiteral("\\(([^()]{2,24})\\)\\s*$"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = trailingBracket.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    // captured(0) holds the whole match, so the trailing whitespace is trimmed first and then mid
    // drops the two brackets.
    QString type = text::trimWhitespaceAndNewlines(match.captured(0));
    type = spacesAndTabsTrimmed(type.mid(1, type.size() - 2));
    // Bracketed text that is blank, or that contains a slash, gives none.
    if (type.isEmpty() || type.contains(QLatin1Char('/')))
        return std::nullopt;
    return type;
}

bool looksLikePhoneNumber(const QString &text)
{
    const int numbers = numericCount(text);
    // "+1 555 123 4567" has 11 numerals in 15 characters, a ratio of 0.73, so it counts as a phone
    // number. Empty text fails the first test before any division.
    return numbers >= 7 && double(numbers) / double(characterCount(text)) > 0.5;
}

QString titleCaseName(const QString &name)
{
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words) {
        // "JANE" becomes "Jane" and "o'neil" becomes "O'neil", while "McDonald" is kept as it is.
        // SkipEmptyParts guarantees each word is non-empty, so at(0) is valid. A leading surrogate
        // pair is uppercased whole.
        if (word == word.toLower() || word == word.toUpper()) {
            const qsizetype first = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
            word = word.left(first).toUpper() + word.mid(first).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}
