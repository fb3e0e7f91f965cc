#pragma once

// AWS Signature Version 4 for S3, as pure functions: the canonical request, the string to sign and
// the Authorization header. Kept apart from the transport so that published examples can check it.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace SigV4 {

using QueryItems = QList<QPair<QString, QString>>;
using Headers = QList<QPair<QString, QString>>; // in insertion order

// Lower-case hexadecimal SHA-256 of the bytes.
QByteArray sha256Hex(QByteArrayView bytes);
// HMAC-SHA-256 of the message's UTF-8 bytes under the key.
QByteArray hmacSHA256(const QByteArray &key, const QString &message);

// Percent-encodes every UTF-8 byte outside the unreserved set (plus `keep`) as %XX, upper case.
QByteArray percentEncode(const QString &text, QByteArrayView keep = {});
// The object key as the request path and canonical URI: "/" + the key, slashes kept.
QByteArray encodedPath(const QString &key);
// The pairs in the caller's order, encoded, joined with "&" (the URL's query).
QByteArray urlQuery(const QueryItems &query);
// The pairs encoded and sorted by name, then value (the signed query).
QByteArray canonicalQuery(const QueryItems &query);

// 20250314T093005Z for the UTC time given.
QString amzDate(const QDateTime &time);

struct Signed {
    QByteArray canonicalRequest;
    QByteArray stringToSign;
    QString authorization;
};

// Signs with algorithm AWS4-HMAC-SHA256; "host" is added to `headers`, and each header name is
// lower-cased and its value trimmed of white space (not line breaks) at both ends.
Signed sign(const QString &method, const QString &host, const QByteArray &path,
            const QueryItems &query, const Headers &headers, const QByteArray &payloadHash,
            const QString &amzDate, const QString &region, const QString &service,
            const QString &accessKeyID, const QString &secretKey);

// The Authorization header alone.
QString sigV4Authorization(const QString &method, const QString &host, const QByteArray &path,
                           const QueryItems &query, const Headers &headers,
                           const QByteArray &payloadHash, const QString &amzDate,
                           const QString &region, const QString &service,
                           const QString &accessKeyID, const QString &secretKey);

} // namespace SigV4
