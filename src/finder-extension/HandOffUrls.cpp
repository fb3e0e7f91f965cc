/*
 * Turns file-system byte paths into hand-off URLs. Each path is first decoded strictly as UTF-8,
 * and any error means no URL. Path-only URLs escape everything but letters, marks and digits.
 * Query values keep unreserved characters and "/". The assembled text is returned as built, unless
 * QUrl rejects it.
 */
#include "finder-extension/HandOffUrls.h"

#include <QStringDecoder>
#include <QUrl>

namespace finder {

namespace {

// These are Qt's letter, mark and number categories. Anything else, such as spaces, punctuation,
// symbols or "/", is escaped by encodePath.
bool isLetterMarkOrDigit(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The parser only guards against a text that is no URL at all; it never changes what is sent.
std::optional<QString> checked(const QString &text)
{
    // Only the validity verdict of QUrl is used. The returned text is the caller's, not QUrl's
    // re-encoded form.
    if (!QUrl(text).isValid())
        return std::nullopt;
    return text;
}

// Query values keep the unreserved characters and "/", so a path reads as a path; everything
// else, "+" and "&" included, is escaped and reads back unchanged after decoding.
QString encodeQueryValue(const QString &value)
{
    // Besides "/", QByteArray::toPercentEncoding keeps letters, digits and "-._~". For example,
    // "Blog & Misc" becomes "Blog%20%26%20Misc".
    return QString::fromLatin1(value.toUtf8().toPercentEncoding("/"));
}

} // namespace

std::optional<QString> decodePath(const QByteArray &path)
{
    // Any invalid sequence, such as a lone 0xFF byte, sets hasError. In that case no text is
    // returned rather than one with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(path);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString encodePath(const QString &path)
{
    QString encoded;
    // The loop steps by code point, so a character outside the BMP is encoded from all four of its
    // UTF-8 bytes, not per surrogate.
    for (const char32_t codePoint : path.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (isLetterMarkOrDigit(codePoint)) {
            encoded += character;
            continue;
        }
        for (const char byte : character.toUtf8())
            encoded += QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                           .toUpper();
    }
    return encoded;
}

std::optional<QString> mainAppUrl(const QString &host, const QByteArray &path)
{
    const std::optional<QString> text = decodePath(path);
    if (!text)
        return std::nullopt;
    return checked(QStringLiteral("tarnwick://") + host + QStringLiteral("?path=") +
                   encodePath(*text));
}

std::optional<QString> viewerUrl(const QByteArray &path)
{
    const std::optional<QString> text = decodePath(path);
    if (!text)
        return std::nullopt;
    return checked(QStringLiteral("tarnwickview://new-folio?path=") + encodePath(*text));
}

std::optional<QString> socialUrl(const QString &host, const std::optional<QString> &section,
                                 const QList<QByteArray> &paths)
{
    // With no paths there is nothing to hand off, so no URL is built.
    if (paths.isEmpty())
        return std::nullopt;
    QStringList items;
    // The section comes first, and the paths follow in their given order.
    if (section)
        items << QStringLiteral("section=") + encodeQueryValue(*section);
    for (const QByteArray &path : paths) {
        const std::optional<QString> text = decodePath(path);
        // One undecodable path voids the whole URL rather than being dropped.
        if (!text)
            return std::nullopt;
        items << QStringLiteral("path=") + encodeQueryValue(*text);
    }
    return checked(QStringLiteral("tarnwicksocial://") + host + QLatin1Char('?') +
                   items.join(QLatin1Char('&')));
}

} // namespace finder
