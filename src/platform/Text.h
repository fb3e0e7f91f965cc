#pragma once

// Text helpers that the whole system shares, one per rule: UUID text, trimming, hex digests.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace text {

// A UUID as stored and shown everywhere: upper case, with hyphens, without braces.
QString uuidText(const QUuid &uuid);

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in either case; anything else is none.
std::optional<QUuid> parseUuid(const QString &text);

// Trims spaces, tabs and the other Unicode space separators from both ends; line breaks stay.
QString trimWhitespace(const QString &text);

// Trims white space and line breaks (LF, CR, VT, FF, NEL, LS, PS) from both ends.
QString trimWhitespaceAndNewlines(const QString &text);

// True for the characters trimWhitespace removes.
bool isHorizontalWhitespace(QChar c);
// True for line breaks: LF, VT, FF, CR, NEL (U+0085), LS (U+2028), PS (U+2029).
bool isLineBreak(QChar c);

// Each byte as two lower-case hexadecimal digits, in order, without separators.
QString hexByteString(const QByteArray &bytes);

} // namespace text
