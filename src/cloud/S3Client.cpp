/*
 * Signs, sends and checks requests to an S3-compatible store on the calling thread. Every
 * operation goes through sendWith, which validates bucket and endpoint, hashes the payload, signs
 * with SigV4 and hands the request to exchange. exchange waits on BlockingRequest and maps
 * transport outcomes to S3Error; sendWith then turns non-2xx statuses and error documents into
 * http errors. putObject and uploadMultipart build on it: DualHasher computes MD5 and SHA-256 in
 * one read of each body, and BodyDevice streams file ranges to the network layer. uploadMultipart
 * keeps one network access manager for all its requests and aborts the upload with DELETE on any
 * failure after initiation.
 */
#include "cloud/S3Client.h"

#include "cloud/BlockingRequest.h"
#include "cloud/SigV4.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <memory>
#include <openssl/evp.h>
#include <thread>

namespace {

using Response = S3Client::Response;
template <typename T> using Result = S3Client::Result<T>;

// Read size for hashing a file range: a 10 MiB range is read as 4, 4 and 2 MiB chunks, so memory
// stays bounded whatever the part size.
constexpr qint64 digestChunk = 4 * 1024 * 1024;

// A request body as a device that the network layer reads as it sends, so that a part (or a
// whole single-PUT file) is streamed from disk rather than held in memory. Every request but a
// HEAD, which changes nothing, carries one, an empty one when it has no body: the network layer
// goes back in a body only to send the request again after a lost connection, and this device
// refuses, so that no request goes out twice unnoticed (a multipart start the server acted on
// would leave an upload nobody can abort). The failure reaches the caller, who decides what is
// tried again.
class BodyDevice : public QIODevice {
public:
    // m_length is Body::size(), so a memory body's length is its byte count and a file body's is
    // the range length, never the file's whole size.
    explicit BodyDevice(const S3Client::Body &body)
        : m_bytes(body.bytes), m_file(body.filePath), m_offset(body.offset), m_length(body.size())
    {
    }

    // Must succeed before the device is read. A memory body has no file name and only opens the
    // device; a file body also opens the file and seeks to the range start, and fails if either
    // step fails, leaving the reason for fileError.
    bool openBody()
    {
        if (!m_file.fileName().isEmpty() &&
            !(m_file.open(QIODevice::ReadOnly) && m_file.seek(m_offset)))
            return false;
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    QString fileError() const
    {
        return m_file.fileName() + QStringLiteral(": ") + m_file.errorString();
    }

    // Sequential with a fixed size: readers only go forward, and size() is the range length that
    // sendWith also puts in Content-Length.
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_length; }
    qint64 bytesAvailable() const override
    {
        // Bytes left in the range plus whatever the base class still holds.
        return m_length - m_position + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return m_position >= m_length && QIODevice::atEnd(); }
    bool reset() override { return false; }

protected:
    // Hands out at most the bytes left in the range: with m_length 10 and m_position 8, a read of
    // 4096 returns 2, then 0 once the range is done. A memory body is copied from m_bytes at
    // m_position; a file body reads from the file, which openBody already placed at the offset.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 wanted = qMin(maxSize, m_length - m_position);
        if (wanted <= 0)
            return 0;
        qint64 got = wanted;
        if (m_file.fileName().isEmpty())
            memcpy(data, m_bytes.constData() + m_position, size_t(wanted));
        else
            got = m_file.read(data, wanted);
        // A file that shrank under us must fail the request, not leave it waiting for bytes.
        if (got <= 0)
            return -1;
        m_position += got;
        return got;
    }
    // Read-only: any write fails.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
    // Bytes handed out so far, counted from the range start, not from the file start.
    qint64 m_position = 0;
};

// Both digests at once, fed chunk by chunk.
class DualHasher {
public:
    // Both contexts are freed by the unique_ptr deleter on every path that destroys the hasher.
    DualHasher() : m_md5(EVP_MD_CTX_new()), m_sha(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_md5.get(), EVP_md5(), nullptr);
        EVP_DigestInit_ex(m_sha.get(), EVP_sha256(), nullptr);
    }
    void add(const char *data, qint64 size)
    {
        EVP_DigestUpdate(m_md5.get(), data, size_t(size));
        EVP_DigestUpdate(m_sha.get(), data, size_t(size));
    }
    // MD5 stays raw (16 bytes, as Digests::md5 and md5Base64 expect) while SHA-256 is hex-encoded
    // for the signature's payload hash. Each context is finalised here, so finish is called once
    // per hasher.
    S3Client::Digests finish() { return {final(m_md5.get()), final(m_sha.get()).toHex()}; }

private:
    // Writes into a buffer large enough for any digest and keeps only the length the algorithm
    // reports.
    static QByteArray final(EVP_MD_CTX *context)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        return QByteArray(reinterpret_cast<const char *>(digest), length);
    }
    struct Free {
        void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_md5;
    std::unique_ptr<EVP_MD_CTX, Free> m_sha;
};

// "https://" + host + path (+ "?" + query), parsed strictly; invalid when anything is off.
QUrl requestUrl(const QString &host, const QByteArray &path, const QByteArray &query)
{
    // Path and query arrive already encoded by SigV4, so the bytes are taken as they are, and
    // StrictMode makes the URL invalid rather than repairing it when a stray character appears.
    QByteArray text = "https://" + host.toUtf8() + path;
    if (!query.isEmpty())
        text += '?' + query;
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// The Host header the network layer will send for this URL, which is the one to sign.
QString hostHeader(const QUrl &url)
{
    // port() is -1 when the URL names none; 443, the https default, is left out, so
    // b.example.com:443 signs as b.example.com while b.example.com:9000 keeps its port.
    const int port = url.port();
    QString host = url.host(QUrl::FullyEncoded);
    if (port != -1 && port != 443)
        host += u':' + QString::number(port);
    return host;
}

QNetworkRequest baseRequest(const QUrl &url, const S3Client::Options &options)
{
    // Applies the operation's time-out and TLS configuration through BlockingRequest to a request
    // for this URL.
    return BlockingRequest::prepared(QNetworkRequest(url), options.timeout, options.tls);
}

std::shared_ptr<QNetworkAccessManager> makeManager(const S3Client::Options &options)
{
    // With reuseConnections, the thread's kept manager for this proxy and TLS setting is shared;
    // otherwise the operation gets its own manager, released when the last shared_ptr to it goes.
    if (options.reuseConnections)
        return BlockingRequest::threadManager(options.proxy, options.tls);
    return BlockingRequest::makeManager(options.proxy);
}

// Why an exchange that brought no whole answer failed, in words the user can act on.
S3Error transportFailure(const BlockingRequest::Outcome &outcome, std::chrono::seconds timeout)
{
    // Lost connections and time-outs get their own kinds; anything else becomes a transport error
    // carrying the network layer's text, or empty text when it gave none.
    switch (outcome.failure) {
    case BlockingRequest::Failure::connectionLost:
        return S3Error::connectionLost();
    case BlockingRequest::Failure::timedOut:
        return S3Error::timedOut(timeout);
    case BlockingRequest::Failure::none:
    case BlockingRequest::Failure::other:
        break;
    }
    return S3Error::transport(outcome.error.value_or(QString()));
}

// Sends one request and waits for its end; a stop request aborts it in flight.
Result<Response> exchange(QNetworkAccessManager &manager, const QNetworkRequest &request,
                          const QByteArray &method, QIODevice *body, std::chrono::seconds timeout,
                          std::stop_token stop)
{
    // Checked before sending, so a stop already requested sends nothing.
    if (stop.stop_requested())
        return S3Error::cancelled();
    // HEAD goes out without a body; every other method sends the given device, which must stay
    // open until the wait ends. The unique_ptr deletes the reply on every return.
    std::unique_ptr<QNetworkReply> reply(method == "HEAD"
                                             ? manager.head(request)
                                             : manager.sendCustomRequest(request, method, body));
    BlockingRequest::Outcome outcome = BlockingRequest::wait(*reply, stop);
    // A reply that came in full before the stop is still reported: the caller may need it (an
    // upload ID to abort with).
    if (outcome.aborted)
        return S3Error::cancelled();
    // No status means no HTTP answer at all. With an error, that is a transport failure; without
    // one, the reply could not be read as a response.
    if (!outcome.status) {
        if (outcome.error)
            return transportFailure(outcome, timeout);
        return S3Error::badResponse();
    }
    Response response;
    response.status = *outcome.status;
    response.body = std::move(outcome.body);
    response.headers = std::move(outcome.headers);
    // The status came, but the body was cut off: what arrived cannot be trusted.
    if (outcome.error && response.status >= 200 && response.status <= 299)
        return transportFailure(outcome, timeout);
    // A non-2xx reply, even one with a cut-off body, goes back as a Response, so that sendWith can
    // report its status.
    return response;
}

// A text cut to its first `count` user-perceived characters.
QString firstCharacters(const QString &text, int count)
{
    // Counts grapheme boundaries, not QChars, so a cut never splits a surrogate pair or a
    // combining sequence. A text with fewer than count characters comes back whole: for "abc" and
    // 180, the finder runs out at 3 and the text is returned unchanged.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    return seen < count ? text : text.left(finder.position());
}

// The text between <tag> and the first </tag>, unless that closing tag begins too early.
std::optional<QString> between(const QString &text, const QString &tag)
{
    const QString open = u'<' + tag + u'>';
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    // The closing tag is searched for from the start of the text, so one that comes before or
    // inside the opening tag makes end smaller than contentStart and yields none; "<Code></Code>"
    // yields an empty string.
    const qsizetype end = text.indexOf(QStringLiteral("</") + tag + u'>');
    const qsizetype contentStart = start + open.size();
    if (end < contentStart)
        return std::nullopt;
    return text.mid(contentStart, end - contentStart);
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless decodes the whole array at once; any invalid sequence sets hasError, and then the
    // text is dropped rather than returned with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void pauseSleep(const S3Client::Options &options)
{
    // An injected sleep replaces the real wait, so pauses can be driven without waiting pausePoll
    // each time.
    if (options.sleep)
        options.sleep(S3Client::pausePoll);
    else
        std::this_thread::sleep_for(S3Client::pausePoll);
}

QByteArray completionDocument(const QList<QPair<int, QString>> &parts)
{
    QByteArray document = "<CompleteMultipartUpload>";
    // Parts are written in the order given, which uploadMultipart builds in ascending part number.
    // etag() stripped the quotes, so they are put back: part 1 with ETag abc becomes
    // <Part><PartNumber>1</PartNumber><ETag>"abc"</ETag></Part>.
    for (const auto &[number, etag] : parts)
        document += "<Part><PartNumber>" + QByteArray::number(number) + "</PartNumber><ETag>\"" +
                    etag.toUtf8() + "\"</ETag></Part>";
    return document + "</CompleteMultipartUpload>";
}

// Some stores (and proxies before them) answer a 2xx with an S3 error document and store
// nothing. An element of that name cannot stand in a reply otherwise: a key or text that holds
// the characters comes escaped.
bool isErrorDocument(const QByteArray &body)
{
    return body.contains("<Error>");
}

// A time-out in words: "15 minutes", "1 minute", "90 seconds".
QString durationText(std::chrono::seconds duration)
{
    // Whole minutes are shown as minutes and anything else as seconds: 900 gives "15 minutes", 60
    // "1 minute", 90 "90 seconds", 1 "1 second" and 0 "0 seconds".
    const auto count = duration.count();
    if (count >= 60 && count % 60 == 0)
        return count == 60 ? QStringLiteral("1 minute")
                           : QStringLiteral("%1 minutes").arg(count / 60);
    return count == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(count);
}

} // namespace

QString S3Client::S3Error::errorDescription() const
{
    switch (kind) {
    case Kind::etagMismatch:
        return QStringLiteral("Cloud upload verification failed (ETag mismatch)");
    case Kind::badResponse:
        return QStringLiteral("Cloud upload failed (unexpected response)");
    case Kind::http: {
        // By default, the first 180 characters of the body. An S3 error document's Code replaces
        // them, followed by its Message when there is one, as in "AccessDenied — Access Denied".
        QString detail = firstCharacters(text, 180);
        if (const auto code = between(text, QStringLiteral("Code"))) {
            detail = *code;
            if (const auto message = between(text, QStringLiteral("Message")))
                detail += QStringLiteral(" — ") + *message;
        }
        return QStringLiteral("Cloud upload failed (HTTP %1) ").arg(status) + detail;
    }
    case Kind::connectionLost:
        return QStringLiteral(
            "Cloud upload failed: the connection to the server was lost during the upload");
    case Kind::timedOut:
        return QStringLiteral("Cloud upload failed: the server did not answer within ") + text;
    case Kind::unconfirmed:
        return QStringLiteral(
            "Cloud upload verification failed: the server did not confirm the upload");
    case Kind::transport:
    case Kind::file:
        return text;
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only for a kind value outside the enumeration.
    return {};
}

S3Client::S3Error S3Client::S3Error::timedOut(std::chrono::seconds after)
{
    // The text holds the time-out in words, which errorDescription appends for this kind.
    return {Kind::timedOut, 0, durationText(after)};
}

std::optional<QByteArray> S3Client::Response::header(QByteArrayView name) const
{
    // A linear search in arrival order, so among repeated headers the first one wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

S3Client::Body S3Client::Body::fromBytes(QByteArray bytes)
{
    Body body;
    body.bytes = std::move(bytes);
    return body;
}

// The range is an offset and a length within the file; nothing is opened or checked until the body
// is read.
S3Client::Body S3Client::Body::fromFile(const QString &path, qint64 offset, qint64 length)
{
    Body body;
    body.filePath = path;
    body.offset = offset;
    body.length = length;
    return body;
}

S3Client::Result<S3Client::Digests> S3Client::digest(const Body &body, std::stop_token stop)
{
    DualHasher hasher;
    // A memory body is hashed in one call; a file body is read through BodyDevice in digestChunk
    // pieces, with stop checked before each one.
    if (!body.isFile()) {
        hasher.add(body.bytes.constData(), body.bytes.size());
        return hasher.finish();
    }
    BodyDevice device(body);
    if (!device.openBody())
        return S3Error::file(device.fileError());
    // At least one byte, so a zero-length range still gets a usable buffer; the loop then never
    // runs and the digests are those of empty input.
    QByteArray buffer(qMin(digestChunk, qMax<qint64>(body.length, 1)), Qt::Uninitialized);
    for (qint64 done = 0; done < body.length;) {
        if (stop.stop_requested())
            return S3Error::cancelled();
        const qint64 got =
            device.read(buffer.data(), qMin<qint64>(buffer.size(), body.length - done));
        // A range that runs past the file's end makes the read fail here instead of hashing fewer
        // bytes.
        if (got <= 0)
            return S3Error::file(device.fileError());
        hasher.add(buffer.constData(), got);
        done += got;
    }
    return hasher.finish();
}

bool S3Client::isValidBucket(const QString &bucket)
{
    // 3 to 63 letters, digits, dots and hyphens, anchored at both ends, so nothing else can enter
    // the host name bucket.endpoint.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9.-]{3,63}\\z"));
    return pattern.match(bucket).hasMatch();
}

bool S3Client::isValidEndpoint(const QString &endpoint)
{
    // Dot-separated DNS labels, then an optional port: no scheme, user, path, query or fragment.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*(?::[0-9]{1,5})?\\z"));
    // 253 is the longest DNS name, and 6 covers a colon with five port digits; the pattern itself
    // rejects a slash, an @ or anything else outside host and port.
    return endpoint.size() <= 253 + 6 && pattern.match(endpoint).hasMatch();
}

S3Client::Result<S3Client::Response> S3Client::send(const QString &method, const QString &key,
                                                    const QueryItems &query,
                                                    const std::optional<Body> &body,
                                                    const std::optional<QString> &contentMD5,
                                                    std::stop_token stop) const
{
    // A manager for this call alone, or the thread's kept one; the requests of one upload call
    // sendWith with a shared manager instead.
    auto manager = makeManager(options);
    return sendWith(*manager, method, key, query, body, contentMD5, stop);
}

S3Client::Result<S3Client::Response>
S3Client::sendWith(QNetworkAccessManager &manager, const QString &method, const QString &key,
                   const QueryItems &query, const std::optional<Body> &body,
                   const std::optional<QString> &contentMD5, std::stop_token stop) const
{
    // Checked on every request, before anything is hashed, signed or sent; a bad setting is
    // reported as badResponse.
    if (!isValidBucket(bucket) || !isValidEndpoint(endpoint))
        return S3Error::badResponse();
    const QByteArray path = SigV4::encodedPath(key);
    const QUrl url = requestUrl(bucket + u'.' + endpoint, path, SigV4::urlQuery(query));
    if (!url.isValid() || url.host().isEmpty())
        return S3Error::badResponse();

    // Payload hash, in order of preference: the hash of an empty body when there is none, the
    // caller's precomputed hash, a hash of the memory bytes, or a streamed digest of the file
    // range, which can fail or be cancelled.
    QByteArray payloadHash;
    if (!body)
        payloadHash = SigV4::sha256Hex({});
    else if (!body->sha256Hex.isEmpty())
        payloadHash = body->sha256Hex;
    else if (!body->isFile())
        payloadHash = SigV4::sha256Hex(body->bytes);
    else if (auto digests = digest(*body, stop))
        payloadHash = digests.value().sha256Hex;
    else
        return digests.error();

    // The same timestamp goes into x-amz-date and into the signature, so both are taken from this
    // one value.
    const QString date = SigV4::amzDate(QDateTime::currentDateTimeUtc());
    SigV4::Headers headers{
        {QStringLiteral("x-amz-date"), date},
        {QStringLiteral("x-amz-content-sha256"), QString::fromLatin1(payloadHash)}};
    // Content-MD5 joins the signed headers only when given, so that it is both sent and covered by
    // the signature.
    if (contentMD5)
        headers.append({QStringLiteral("content-md5"), *contentMD5});
    const QString authorization =
        SigV4::sigV4Authorization(method, hostHeader(url), path, query, headers, payloadHash, date,
                                  region, QStringLiteral("s3"), accessKeyID, secretKey);

    // Each signed header is set exactly as it was signed; Authorization is added last, outside the
    // signed set.
    QNetworkRequest request = baseRequest(url, options);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name.toLatin1(), value.toUtf8());
    request.setRawHeader("Authorization", authorization.toUtf8());

    std::unique_ptr<BodyDevice> device;
    // Every method but HEAD gets a device, an empty Body when none was given, so Content-Length is
    // 0 rather than missing. DoNotBufferUploadDataAttribute keeps Qt from copying the whole body
    // into memory before sending it.
    if (method != QLatin1String("HEAD")) {
        device = std::make_unique<BodyDevice>(body.value_or(Body()));
        if (!device->openBody())
            return S3Error::file(device->fileError());
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    // device stays alive until exchange returns, because the reply reads from it while sending.
    auto result = exchange(manager, request, method.toUtf8(), device.get(), options.timeout, stop);
    if (result) {
        const Response &response = result.value();
        // A transport success is not yet a success: any status outside 200–299, or an error
        // document inside a 2xx, becomes an http error carrying the body as text, or empty text
        // when the body is not UTF-8.
        if (response.status < 200 || response.status > 299 || isErrorDocument(response.body))
            return S3Error::http(response.status, decodeUtf8(response.body).value_or(QString()));
    }
    return result;
}

S3Client::Result<S3Client::Response> S3Client::putObject(const QString &key, const Body &body,
                                                         std::stop_token stop) const
{
    // Both digests come from one read. The SHA-256 goes into the copy's sha256Hex, so sendWith
    // does not read the file again; the MD5 serves Content-MD5 and the ETag test.
    auto digests = digest(body, stop);
    if (!digests)
        return digests.error();
    Body hashed = body;
    hashed.sha256Hex = digests.value().sha256Hex;
    auto result = send(QStringLiteral("PUT"), key, {}, hashed, digests.value().md5Base64(), stop);
    if (!result)
        return result;
    std::optional<QString> storedETag = etag(result.value());
    if (!storedETag) {
        // An answer without an ETag says nothing of what was stored: the object must be there,
        // as long as the file, before the file counts as uploaded.
        auto stored = send(QStringLiteral("HEAD"), key, {}, std::nullopt, std::nullopt, stop);
        // Only a cancelled HEAD is reported as such; any other HEAD failure leaves length empty
        // and ends as unconfirmed.
        if (!stored && stored.error().kind == S3Error::Kind::cancelled)
            return stored.error();
        const auto length = stored ? stored.value().header("Content-Length") : std::nullopt;
        bool numeric = false;
        // A missing or non-numeric Content-Length leaves numeric false; a length that differs from
        // the body's, such as 0 for a 5-byte body, also fails.
        const qint64 storedLength = length ? length->toLongLong(&numeric) : -1;
        if (!numeric || storedLength != body.size())
            return S3Error::unconfirmed();
        // The HEAD's ETag, which may be absent, goes through the same test, and etagMatches
        // accepts an absent one.
        storedETag = etag(stored.value());
    }
    if (!etagMatches(storedETag, digests.value().md5))
        return S3Error::etagMismatch();
    return result;
}

S3Client::Result<S3Client::Done> S3Client::uploadMultipart(const QString &filePath,
                                                           const QString &key,
                                                           const PauseQuery &shouldPause,
                                                           const PartProgress &progress,
                                                           std::stop_token stop) const
{
    // One manager serves initiation, every part, completion and any abort, so that they can share
    // connections.
    auto manager = makeManager(options);
    auto initiated =
        sendWith(*manager, QStringLiteral("POST"), key, {{QStringLiteral("uploads"), QString()}},
                 std::nullopt, std::nullopt, stop);
    if (!initiated)
        return initiated.error();
    // The upload ID comes from the initiation body by plain text search. A missing or empty ID
    // leaves nothing to upload against or abort, so this failure sends no DELETE.
    const auto uploadId = xmlValue(QStringLiteral("UploadId"), initiated.value().body);
    if (!uploadId || uploadId->isEmpty())
        return S3Error::badResponse();

    // Captures by reference, so it uses this call's manager and uploadId; the DELETE's own result
    // is dropped, and the error passed in is what gets returned.
    const auto abortWith = [&](S3Error error) -> Result<Done> {
        // Sent even after a stop request, so that no half-assembled upload stays behind.
        (void)sendWith(*manager, QStringLiteral("DELETE"), key,
                       {{QStringLiteral("uploadId"), *uploadId}}, std::nullopt, std::nullopt, {});
        return error;
    };

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return abortWith(S3Error::file(filePath + QStringLiteral(": ") + file.errorString()));
    // The size is read once, and each part later reopens the file by path through BodyDevice, so
    // this size fixes how many parts there are.
    const qint64 fileSize = file.size();
    file.close();

    QList<QPair<int, QString>> parts;
    // Parts cover the file in order: a 300 MiB file with 128 MiB parts gives parts 1 and 2 of 128
    // MiB and part 3 of 44 MiB. A zero-size file sends no part.
    for (qint64 offset = 0; offset < fileSize; offset += options.partSize) {
        if (stop.stop_requested())
            return abortWith(S3Error::cancelled());
        // While paused, stop is checked before each pausePoll wait, so a cancel takes effect
        // within one poll.
        while (shouldPause && shouldPause()) {
            if (stop.stop_requested())
                return abortWith(S3Error::cancelled());
            pauseSleep(options);
        }
        // Catches a stop that came during the last wait before the part is hashed.
        if (stop.stop_requested())
            return abortWith(S3Error::cancelled());

        Body part = Body::fromFile(filePath, offset, qMin(options.partSize, fileSize - offset));
        auto digests = digest(part, stop);
        if (!digests)
            return abortWith(digests.error());
        part.sha256Hex = digests.value().sha256Hex;
        // Numbers follow parts.size(), which grows only after a part is stored, so they run 1, 2,
        // 3 without gaps.
        const int number = int(parts.size()) + 1;
        auto stored = sendWith(*manager, QStringLiteral("PUT"), key,
                               {{QStringLiteral("partNumber"), QString::number(number)},
                                {QStringLiteral("uploadId"), *uploadId}},
                               part, digests.value().md5Base64(), stop);
        if (!stored)
            return abortWith(stored.error());
        const auto partETag = etag(stored.value());
        // Without an ETag, the part cannot be listed in the completion document.
        if (!partETag)
            return abortWith(S3Error::badResponse());
        parts.append({number, *partETag});
        // Reported only after the server has stored the part, with that part's length.
        if (progress)
            progress(part.length);
    }
    if (stop.stop_requested())
        return abortWith(S3Error::cancelled());

    auto completed =
        sendWith(*manager, QStringLiteral("POST"), key, {{QStringLiteral("uploadId"), *uploadId}},
                 Body::fromBytes(completionDocument(parts)), std::nullopt, stop);
    if (!completed)
        return abortWith(completed.error());
    // A completion answered 2xx may still fail; only a result counts (an error document was
    // refused as it came).
    if (!completed.value().body.contains("<CompleteMultipartUploadResult"))
        return abortWith(S3Error::badResponse());
    return Done{};
}

S3Client::Result<std::optional<QString>> S3Client::lookupBucketRegion(const QString &bucket,
                                                                      const QString &globalHost,
                                                                      const Options &options)
{
    // Invalid names give no region rather than an error, the same result as a reply without the
    // header.
    if (!isValidBucket(bucket) || !isValidEndpoint(globalHost))
        return std::optional<QString>();
    // Path "/" and no query: only the bucket's host matters for the region header.
    const QUrl url = requestUrl(bucket + u'.' + globalHost, "/", {});
    if (!url.isValid())
        return std::optional<QString>();
    auto manager = makeManager(options);
    // Unsigned and sent straight to exchange rather than sendWith, so any status, 301 or 403
    // included, still yields its headers; only a transport failure is an error. The empty stop
    // token means it cannot be cancelled.
    auto reply =
        exchange(*manager, baseRequest(url, options), "HEAD", nullptr, options.timeout, {});
    if (!reply)
        return reply.error();
    const auto region = reply.value().header("x-amz-bucket-region");
    if (!region)
        return std::optional<QString>();
    return std::optional<QString>(QString::fromUtf8(*region));
}

std::optional<QString> S3Client::etag(const Response &response)
{
    const auto value = response.header("ETag");
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(*value);
    qsizetype start = 0;
    qsizetype end = text.size();
    // Strips every leading and trailing double quote, then lower-cases, so a quoted "ABC" and a
    // bare ABC both become abc.
    while (start < end && text[start] == u'"')
        ++start;
    while (end > start && text[end - 1] == u'"')
        --end;
    return text.mid(start, end - start).toLower();
}

bool S3Client::etagMatches(const std::optional<QString> &etag, const QByteArray &md5)
{
    static const QRegularExpression md5Shaped(QStringLiteral("\\A[0-9A-Fa-f]{32}\\z"));
    if (!etag || !md5Shaped.match(*etag).hasMatch())
        return true; // a multipart-style or opaque ETag says nothing about the bytes
    // Case does not matter: md5.toHex() is lower-case and the ETag is lowered, so an ETag of 32
    // upper-case digits still matches.
    return etag->toLower() == QString::fromLatin1(md5.toHex());
}

std::optional<QString> S3Client::xmlValue(const QString &tag, const QByteArray &body)
{
    // A body that is not valid UTF-8 yields none rather than a search of partly decoded text.
    const auto text = decodeUtf8(body);
    if (!text)
        return std::nullopt;
    return between(*text, tag);
}
