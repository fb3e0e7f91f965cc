/*
 * Computes AWS Signature Version 4 values from plain inputs. The percent-encoding helper feeds
 * both the request path and the two query forms. `sign` builds the canonical request from the
 * method, path, sorted query, normalised headers and payload hash, and hashes it into the string
 * to sign. It then derives a signing key by chaining HMACs over the date stamp, region, service
 * and "aws4_request". That key signs the string, giving the Authorization header;
 * `sigV4Authorization` returns only that header.
 */
#include "cloud/SigV4.h"

#include "platform/Text.h"

#include <QMap>
#include <QTimeZone>

#include <algorithm>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace SigV4 {

namespace {

constexpr char unreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

bool isUnreserved(char c, QByteArrayView keep)
{
    // The search length leaves out the array's terminating NUL, so a zero byte is never unreserved
    // and is encoded as %00 unless `keep` holds it.
    return std::char_traits<char>::find(unreserved, sizeof unreserved - 1, c) != nullptr ||
           keep.contains(c);
}

} // namespace

QByteArray sha256Hex(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest buffer fits any algorithm; SHA-256 fills 32 bytes, which become 64 lower-case hex
    // characters.
    EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(digest), length).toHex();
}

QByteArray hmacSHA256(const QByteArray &key, const QString &message)
{
    const QByteArray data = message.toUtf8();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The raw MAC is returned, not hex, because each derived key in `sign` is the key of the next
    // HMAC.
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), mac,
         &length);
    return QByteArray(reinterpret_cast<const char *>(mac), length);
}

QByteArray percentEncode(const QString &text, QByteArrayView keep)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Three bytes per input byte is the worst case, when every byte becomes %XX.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c, keep)) {
            out.append(c);
        } else {
            // The unsigned cast keeps bytes of 0x80 and above in range for the table; a UTF-8 byte
            // 0xC3 becomes "%C3" and a space becomes "%20".
            const auto byte = static_cast<unsigned char>(c);
            out.append('%').append(hex[byte >> 4]).append(hex[byte & 0xF]);
        }
    }
    return out;
}

QByteArray encodedPath(const QString &key)
{
    // With "/" kept, the key "a/b c.jpg" becomes "/a/b%20c.jpg".
    return '/' + percentEncode(key, "/");
}

QByteArray urlQuery(const QueryItems &query)
{
    QByteArrayList pairs;
    for (const auto &[name, value] : query)
        pairs.append(percentEncode(name) + '=' + percentEncode(value));
    return pairs.join('&');
}

QByteArray canonicalQuery(const QueryItems &query)
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &[name, value] : query)
        encoded.append({percentEncode(name), percentEncode(value)});
    // Sorting runs on the encoded bytes, comparing names first and then values for equal names.
    std::sort(encoded.begin(), encoded.end());
    QByteArrayList pairs;
    for (const auto &[name, value] : encoded)
        pairs.append(name + '=' + value);
    return pairs.join('&');
}

QString amzDate(const QDateTime &time)
{
    return time.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

Signed sign(const QString &method, const QString &host, const QByteArray &path,
            const QueryItems &query, const Headers &headers, const QByteArray &payloadHash,
            const QString &amzDate, const QString &region, const QString &service,
            const QString &accessKeyID, const QString &secretKey)
{
    // QMap keeps the names in ascending order, as the signature wants them.
    QMap<QString, QString> canonical{{QStringLiteral("host"), host}};
    // A later header with the same lower-cased name replaces an earlier one, and a "Host" header
    // replaces the `host` argument.
    for (const auto &[name, value] : headers)
        canonical.insert(name.toLower(), text::trimWhitespace(value));

    QByteArray headerText;
    for (auto it = canonical.cbegin(); it != canonical.cend(); ++it)
        headerText += it.key().toUtf8() + ':' + it.value().toUtf8() + '\n';
    // The keys are already lower-case and ascending, e.g. "host;x-amz-date".
    const QString signedHeaders = canonical.keys().join(u';');

    Signed result;
    // `headerText` ends in a newline, so the extra '\n' leaves the blank line between headers and
    // signed names.
    result.canonicalRequest = method.toUtf8() + '\n' + path + '\n' + canonicalQuery(query) + '\n' +
                              headerText + '\n' + signedHeaders.toUtf8() + '\n' + payloadHash;

    // The first eight characters of "20250314T093005Z" give the date stamp "20250314".
    const QString dateStamp = amzDate.left(8);
    const QString scope =
        dateStamp + u'/' + region + u'/' + service + QStringLiteral("/aws4_request");
    result.stringToSign = "AWS4-HMAC-SHA256\n" + amzDate.toUtf8() + '\n' + scope.toUtf8() + '\n' +
                          sha256Hex(result.canonicalRequest);

    // Each step keys the next HMAC with the previous result: secret, then date, region, service,
    // then the fixed terminator.
    QByteArray key = hmacSHA256(QStringLiteral("AWS4").toUtf8() + secretKey.toUtf8(), dateStamp);
    key = hmacSHA256(key, region);
    key = hmacSHA256(key, service);
    key = hmacSHA256(key, QStringLiteral("aws4_request"));
    const QByteArray signature = hmacSHA256(key, QString::fromUtf8(result.stringToSign)).toHex();

    result.authorization = QStringLiteral("AWS4-HMAC-SHA256 Credential=") + accessKeyID + u'/' +
                           scope + QStringLiteral(", SignedHeaders=") + signedHeaders +
                           QStringLiteral(", Signature=") + QString::fromLatin1(signature);
    return result;
}

QString sigV4Authorization(const QString &method, const QString &host, const QByteArray &path,
                           const QueryItems &query, const Headers &headers,
                           const QByteArray &payloadHash, const QString &amzDate,
                           const QString &region, const QString &service,
                           const QString &accessKeyID, const QString &secretKey)
{
    return sign(method, host, path, query, headers, payloadHash, amzDate, region, service,
                accessKeyID, secretKey)
        .authorization;
}

} // namespace SigV4
