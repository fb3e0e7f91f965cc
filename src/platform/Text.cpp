/*
 * Shared text rules: UUID formatting and strict parsing, trimming with two sets of characters, and
 * lower-case hex. Both trims go through one scanner that moves inward from each end while a
 * predicate holds.
 */
#include "platform/Text.h"

namespace text {

QString uuidText(const QUuid &uuid)
{
    // For example, {1b4e28ba-2fa1-11d2-883f-0016d3cca427} becomes
    // 1B4E28BA-2FA1-11D2-883F-0016D3CCA427.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    // Exactly 36 characters, so the braced form (38) and the form without hyphens (32) are
    // refused.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // fromString returns the nil UUID on failure, so a nil result is accepted only when the text
    // itself is all zeros.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

bool isHorizontalWhitespace(QChar c)
{
    // A tab is a control character rather than a space separator, so it is tested on its own.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

namespace {

template <typename Predicate>
QString trimmedBy(const QString &text, Predicate strip)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    // Stopping at begin means text made entirely of stripped characters gives an empty string.
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString trimWhitespace(const QString &text)
{
    return trimmedBy(text, isHorizontalWhitespace);
}

QString trimWhitespaceAndNewlines(const QString &text)
{
    return trimmedBy(text, [](QChar c) { return isHorizontalWhitespace(c) || isLineBreak(c); });
}

QString hexByteString(const QByteArray &bytes)
{
    // toHex gives lower-case digits; an empty array gives an empty string.
    return QString::fromLatin1(bytes.toHex());
}

} // namespace text
