/*
 * Runs the checks of the cloud destination form, each as blocking requests. authorizeB2 checks the
 * host, sends the native authorize call through exchange, and validates the reply's fields. It
 * then refuses master or restricted keys and takes the buckets either from the key's single-bucket
 * restriction or from a bucket list request. exchange builds a fresh manager and sends a prepared
 * request for every call. testConnection and bucketRegion go through S3Client, and bucketRegion
 * turns that client's errors into ConnectError values.
 */
#include "cloud/CloudConnect.h"

#include "cloud/BlockingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace CloudConnect {

namespace {

const QString testObjectName = QStringLiteral(".tarnwick-connection-test");
const QByteArray testObjectContent = QByteArrayLiteral("tarnwick connection test");

struct Reply {
    int status = 0;
    QByteArray body;
};

// Sends one request and waits for its end.
Result<Reply> exchange(const QNetworkRequest &base, const QByteArray &method,
                       const QByteArray &body, const Options &options)
{
    // A new manager for each request means no connection carries over between checks. Because the
    // reply is declared after the manager, it is destroyed first, while the manager still exists.
    const std::unique_ptr<QNetworkAccessManager> manager =
        BlockingRequest::makeManager(options.proxy);
    const QNetworkRequest request = BlockingRequest::prepared(base, options.timeout, options.tls);
    const std::unique_ptr<QNetworkReply> reply(method == "GET" ? manager->get(request)
                                                               : manager->post(request, body));
    // No stop token is passed, so the wait ends only when the request finishes or the transfer
    // time-out gives it up.
    BlockingRequest::Outcome outcome = BlockingRequest::wait(*reply);
    // Without an HTTP status, the network text is reported when there is one, and badResponse
    // otherwise.
    if (!outcome.status) {
        if (outcome.error)
            return ConnectError::transport(*outcome.error);
        return ConnectError::badResponse();
    }
    // A status that came with a body cut off mid-way is as good as no reply.
    if (outcome.error && *outcome.status == 200)
        return ConnectError::transport(*outcome.error);
    // An error that came with a status other than 200 (a 401, say) still returns its body, so the
    // caller can read the refusal.
    return Reply{*outcome.status, std::move(outcome.body)};
}

QJsonObject replyObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object(); // empty when not an object
}

QString rejectedKeyText(const QString &code)
{
    return QStringLiteral("Backblaze rejected the key (") + code +
           QStringLiteral("). Check that the keyID field has the keyID and the second field has "
                          "the applicationKey — the key itself is only shown once, when it's "
                          "created. If it wasn't saved, make a new App Key in Backblaze → App "
                          "Keys.");
}

// Known rejection codes come first, then the server's message, then the bare code, then the HTTP
// status. For example, {"code":"unauthorized"} gives the key hint, and an empty 503 reply gives
// "(HTTP 503)".
ConnectError refusal(int status, const QJsonObject &reply)
{
    const QJsonValue message = reply.value(QLatin1String("message"));
    const QJsonValue code = reply.value(QLatin1String("code"));
    if (code.isString() && (code.toString() == QLatin1String("bad_auth_token") ||
                            code.toString() == QLatin1String("unauthorized")))
        return ConnectError::badCredentials(rejectedKeyText(code.toString()));
    if (message.isString() && !message.toString().isEmpty())
        return ConnectError::badCredentials(message.toString());
    if (code.isString())
        return ConnectError::badCredentials(QStringLiteral("Backblaze said: ") + code.toString());
    return ConnectError::badCredentials(
        QStringLiteral("check the key ID and application key (HTTP %1)").arg(status));
}

// An https URL with a host, or nothing: the bucket list carries the account's token, which must
// never travel in the clear.
std::optional<QUrl> httpsUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Why the key cannot upload shoots, read from the reply's "allowed" restrictions; none when it
// can. A bucket-restricted key also names its one bucket.
std::optional<ConnectError> restriction(const QJsonObject &allowed)
{
    const QJsonValue capabilities = allowed.value(QLatin1String("capabilities"));
    // The capability list is judged only when every entry is a string. For example,
    // ["listBuckets","readFiles"] is refused because it lacks "writeFiles".
    if (capabilities.isArray()) {
        const QJsonArray list = capabilities.toArray();
        const bool allStrings =
            std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isString(); });
        if (allStrings && !list.contains(QLatin1String("writeFiles")))
            return ConnectError::badCredentials(QStringLiteral(
                "this key can't write files. Create a new App Key with read & write access on "
                "your bucket."));
    }
    const QJsonValue prefix = allowed.value(QLatin1String("namePrefix"));
    // An empty name prefix places no limit and passes.
    if (prefix.isString() && !prefix.toString().isEmpty())
        return ConnectError::badCredentials(
            QStringLiteral("this key only allows file names starting with \"") + prefix.toString() +
            QStringLiteral("\" — uploads of shoot folders would be refused. Create an App Key "
                           "without a file name prefix."));
    return std::nullopt;
}

// The bucket names of a list reply; an unreadable reply gives none.
QStringList bucketNames(const QByteArray &body)
{
    QStringList names;
    // A reply without a "buckets" array yields an empty list, not an error.
    for (const QJsonValue &bucket : replyObject(body).value(QLatin1String("buckets")).toArray()) {
        const QJsonValue name = bucket.toObject().value(QLatin1String("bucketName"));
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

Result<QStringList> listBuckets(const QString &apiUrl, const QString &accountId,
                                const QString &token, const Options &options)
{
    const auto url = httpsUrl(apiUrl + QStringLiteral("/b2api/v2/b2_list_buckets"));
    // When the URL is not https, no request is sent and the check succeeds with no buckets.
    if (!url)
        return QStringList();
    QNetworkRequest request(*url);
    // The token is sent as it is, with no scheme word before it.
    request.setRawHeader("Authorization", token.toUtf8());
    // Qt would otherwise label the body as a form, with a warning.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("accountId"), accountId}})
                                .toJson(QJsonDocument::Compact);
    auto reply = exchange(request, "POST", body, options);
    if (!reply)
        return reply.error();
    // The status is not looked at: a refused list still leaves a usable key.
    return bucketNames(reply.value().body);
}

} // namespace

// Transport text is shown alone, while refused-key text gets the "Couldn't connect: " prefix.
QString ConnectError::errorDescription() const
{
    switch (kind) {
    case Kind::badCredentials:
        return QStringLiteral("Couldn't connect: ") + text;
    case Kind::badResponse:
        return QStringLiteral("Couldn't connect: unexpected response");
    case Kind::regionNotFound:
        return QStringLiteral("Couldn't find that bucket — check the name (and that it exists)");
    case Kind::transport:
        return text;
    }
    // This is reached only for a kind value outside the enumeration.
    return {};
}

Result<B2Account> authorizeB2(const QString &keyID, const QString &applicationKey,
                              const Options &options)
{
    // The host is checked before any request, so a bad host never reaches the network.
    if (!S3Client::isValidEndpoint(options.b2ApiHost))
        return ConnectError::badResponse();
    const QUrl url(QStringLiteral("https://") + options.b2ApiHost +
                       QStringLiteral("/b2api/v2/b2_authorize_account"),
                   QUrl::StrictMode);
    QNetworkRequest request(url);
    // The value is "Basic " followed by the base64 of "keyID:applicationKey" in UTF-8.
    request.setRawHeader("Authorization",
                         "Basic " + (keyID + u':' + applicationKey).toUtf8().toBase64());
    auto sent = exchange(request, "GET", {}, options);
    if (!sent)
        return sent.error();
    const Reply &reply = sent.value();
    const QJsonObject object = replyObject(reply.body);
    // Every status other than 200 is treated as a refusal of the key, whatever the body holds.
    if (reply.status != 200)
        return refusal(reply.status, object);
    if (object.isEmpty())
        return ConnectError::badResponse();

    const QJsonValue s3ApiUrl = object.value(QLatin1String("s3ApiUrl"));
    const QJsonValue apiUrlText = object.value(QLatin1String("apiUrl"));
    const QJsonValue accountId = object.value(QLatin1String("accountId"));
    const QJsonValue token = object.value(QLatin1String("authorizationToken"));
    // A non-string value converts to an empty text, which leaves the host empty and the reply
    // rejected.
    const QString s3Host = QUrl(s3ApiUrl.toString(), QUrl::StrictMode).host();
    if (!s3ApiUrl.isString() || s3Host.isEmpty() || !apiUrlText.isString() ||
        !accountId.isString() || !token.isString())
        return ConnectError::badResponse();
    if (!httpsUrl(apiUrlText.toString()))
        return ConnectError::badResponse();

    const QStringList labels = s3Host.split(u'.');
    // For example, the host "s3.region-a.example.com" gives the region "region-a". A host with a
    // single label gives an empty region.
    B2Account account{s3Host, labels.size() >= 2 ? labels[1] : QString(), {}};

    // An account ID equal to the key ID is taken as the master key and refused. This happens only
    // after the reply itself checked out.
    if (accountId.toString() == keyID)
        return ConnectError::badCredentials(QStringLiteral(
            "that's the master application key — Backblaze doesn't allow it for uploads. Create "
            "a standard key under App Keys → Add a New Application Key (read & write on your "
            "bucket) and connect with that instead."));
    // A missing "allowed" entry reads as an empty object, so no restriction applies.
    const QJsonObject allowed = object.value(QLatin1String("allowed")).toObject();
    if (auto refused = restriction(allowed))
        return *refused;
    const QJsonValue onlyBucket = allowed.value(QLatin1String("bucketName"));
    // A key restricted to one bucket lists just that bucket, and the list request is skipped.
    if (onlyBucket.isString() && !onlyBucket.toString().isEmpty()) {
        account.buckets = {onlyBucket.toString()};
        return account;
    }

    auto buckets =
        listBuckets(apiUrlText.toString(), accountId.toString(), token.toString(), options);
    // A failed bucket list fails the whole check, even though the key itself was accepted.
    if (!buckets)
        return buckets.error();
    account.buckets = buckets.value();
    return account;
}

QString connectionTestKey(const QString &prefix)
{
    // For example, "" gives the bare test name, and both "shoots/" and "shoots" give "shoots/"
    // followed by the test name.
    if (prefix.isEmpty() || prefix.endsWith(u'/'))
        return prefix + testObjectName;
    return prefix + u'/' + testObjectName;
}

S3Client::Result<S3Client::Done> testConnection(const QString &endpoint, const QString &region,
                                                const QString &bucket, const QString &accessKeyID,
                                                const QString &secretKey, const QString &prefix,
                                                const S3Client::Options &options)
{
    const S3Client client{endpoint, region, bucket, accessKeyID, secretKey, options};
    const QString key = connectionTestKey(prefix);
    auto stored = client.putObject(key, S3Client::Body::fromBytes(testObjectContent));
    if (!stored)
        return stored.error();
    // The delete is sent only after the put succeeded. When the delete fails, its error is
    // returned and the object may stay in the bucket.
    auto deleted = client.send(QStringLiteral("DELETE"), key);
    if (!deleted)
        return deleted.error();
    return S3Client::Done{};
}

Result<QString> bucketRegion(const QString &bucket, const Options &options)
{
    // Only the time-out, the TLS configuration and the proxy are carried over; every other
    // S3Client option keeps its default.
    S3Client::Options lookup;
    lookup.timeout = options.timeout;
    lookup.tls = options.tls;
    lookup.proxy = options.proxy;
    const auto found = S3Client::lookupBucketRegion(bucket, options.awsGlobalHost, lookup);
    if (!found)
        return ConnectError::transport(found.error().errorDescription());
    // A successful lookup that found no region is reported as regionNotFound, not as a failure.
    if (!found.value())
        return ConnectError::regionNotFound();
    return *found.value();
}

} // namespace CloudConnect
