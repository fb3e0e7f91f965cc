#pragma once

// The one client for S3-compatible object storage (Amazon S3, Backblaze B2's S3 endpoint and the
// like): signs each request with AWS Signature V4, sends it once over verified TLS and hands back
// the reply or the reason it failed. Nothing is retried here; callers decide.
//
// Every operation blocks the calling thread until it is done and sends over a network access
// manager of that thread, so run them on a worker thread (a QCoreApplication must exist). The
// manager is made for the operation, or with Options::reuseConnections the one the thread keeps
// for these network options, so that consecutive uploads skip the new connection and TLS
// handshake. Cancellation is a std::stop_token: a request in flight is aborted when stop is
// requested.

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

class QNetworkAccessManager;

struct S3Client {
    // Why a request or an upload failed, with the text the user sees.
    struct S3Error {
        enum class Kind {
            http,           // a status outside 200–299, or an error document: `status`, `text`
            etagMismatch,   // a stored object's MD5-shaped ETag is not the MD5 of the bytes sent
            badResponse,    // no valid address, not an HTTP reply, or an expected element missing
            transport,      // the connection failed or TLS was refused: `text`
            file,           // the file to upload could not be opened or read: `text`
            cancelled,      // the caller asked to stop
            connectionLost, // the connection closed before the answer was whole
            timedOut,       // nothing moved for the request's time-out: `text` names it
            unconfirmed,    // a PUT answered without an ETag, and a HEAD found no such object
        };

        Kind kind = Kind::badResponse;
        int status = 0;
        QString text;

        static S3Error http(int status, QString body)
        {
            return {Kind::http, status, std::move(body)};
        }
        static S3Error etagMismatch() { return {Kind::etagMismatch, 0, {}}; }
        static S3Error badResponse() { return {Kind::badResponse, 0, {}}; }
        static S3Error transport(QString description)
        {
            return {Kind::transport, 0, std::move(description)};
        }
        static S3Error file(QString description) { return {Kind::file, 0, std::move(description)}; }
        static S3Error cancelled() { return {Kind::cancelled, 0, {}}; }
        static S3Error connectionLost() { return {Kind::connectionLost, 0, {}}; }
        static S3Error timedOut(std::chrono::seconds after);
        static S3Error unconfirmed() { return {Kind::unconfirmed, 0, {}}; }

        QString errorDescription() const;

        friend bool operator==(const S3Error &, const S3Error &) = default;
    };

    // A value or the S3Error that stopped it.
    template <typename T> class Result {
    public:
        Result(T value) : m_state(std::move(value)) {}
        Result(S3Error error) : m_state(std::move(error)) {}

        bool ok() const { return m_state.index() == 0; }
        explicit operator bool() const { return ok(); }
        const T &value() const { return std::get<0>(m_state); }
        T &value() { return std::get<0>(m_state); }
        const S3Error &error() const { return std::get<1>(m_state); }

    private:
        std::variant<T, S3Error> m_state;
    };
    struct Done {};

    // What the server answered.
    struct Response {
        int status = 0;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;

        // The first header of that name, compared without case.
        std::optional<QByteArray> header(QByteArrayView name) const;
    };

    // A request body: bytes in memory, or a range of a file that is streamed from disk and never
    // read whole into memory.
    struct Body {
        QByteArray bytes;
        QString filePath; // empty for bytes in memory
        qint64 offset = 0;
        qint64 length = 0;
        QByteArray sha256Hex; // the payload hash when the caller already has it

        static Body fromBytes(QByteArray bytes);
        static Body fromFile(const QString &path, qint64 offset, qint64 length);
        bool isFile() const { return !filePath.isEmpty(); }
        qint64 size() const { return isFile() ? length : bytes.size(); }
    };

    // The MD5 and SHA-256 of a body, read in one pass.
    struct Digests {
        QByteArray md5;       // 16 raw bytes
        QByteArray sha256Hex; // 64 lower-case hexadecimal digits
        QString md5Base64() const { return QString::fromLatin1(md5.toBase64()); }
    };

    // What a deployment or a test chooses; the defaults are the production values.
    struct Options {
        std::chrono::seconds timeout{900};           // idle time-out of one request
        qint64 multipartThreshold = qint64(1) << 30; // files this size or larger go multipart
        qint64 partSize = qint64(128) << 20;
        std::optional<QSslConfiguration> tls; // the default configuration when absent
        std::optional<QNetworkProxy> proxy;   // the application's proxy when absent
        std::function<void(std::chrono::milliseconds)> sleep; // the pause wait; real when empty
        // Send over the calling thread's kept manager and its open connections (see
        // BlockingRequest::threadManager) instead of a manager of this operation's own.
        bool reuseConnections = false;
    };

    // Answers true while the transfer is paused; asked from the uploading thread.
    using PauseQuery = std::function<bool()>;
    // Receives the byte count of each part once the server has stored it.
    using PartProgress = std::function<void(qint64 bytes)>;
    using QueryItems = QList<QPair<QString, QString>>;

    static constexpr std::chrono::milliseconds pausePoll{200};
    static constexpr std::chrono::seconds regionLookupTimeout{30};
    static inline const QString awsGlobalHost = QStringLiteral("s3.amazonaws.com");

    QString endpoint; // host[:port] of the provider's S3 endpoint, no scheme
    QString region;
    QString bucket;
    QString accessKeyID;
    QString secretKey;
    Options options{};

    // Signs and sends one request to bucket.endpoint. `key` is the unencoded object key;
    // `contentMD5` the base64 MD5 of the body when it is to be sent and signed.
    Result<Response> send(const QString &method, const QString &key, const QueryItems &query = {},
                          const std::optional<Body> &body = std::nullopt,
                          const std::optional<QString> &contentMD5 = std::nullopt,
                          std::stop_token stop = {}) const;

    // A single PUT of the body with its Content-MD5, then the ETag test. An answer without an
    // ETag counts only once a HEAD of the key finds an object of the body's length (and its ETag,
    // if it has one, passes the test).
    Result<Response> putObject(const QString &key, const Body &body,
                               std::stop_token stop = {}) const;

    // Whether a file of this size goes by uploadMultipart rather than putObject.
    bool usesMultipart(qint64 size) const { return size >= options.multipartThreshold; }

    // The file as a multipart upload of options.partSize parts, one after another. Any failure
    // after initiation aborts the upload (DELETE) before it is reported; a completion that the
    // server answers without a CompleteMultipartUploadResult counts as a failure too.
    Result<Done> uploadMultipart(const QString &filePath, const QString &key,
                                 const PauseQuery &shouldPause, const PartProgress &progress,
                                 std::stop_token stop = {}) const;

    // The region header of an unsigned HEAD to bucket.globalHost, whatever the status; none when
    // the reply carries no region or no address can be formed.
    static Result<std::optional<QString>>
    lookupBucketRegion(const QString &bucket, const QString &globalHost, const Options &options);

    // The reply's ETag without surrounding double quotes, lower-cased; none when absent.
    static std::optional<QString> etag(const Response &response);
    // The ETag test after a single PUT: only a 32-digit hexadecimal ETag is compared.
    static bool etagMatches(const std::optional<QString> &etag, const QByteArray &md5);
    // Text between the first <tag> and </tag>, by plain search; none when absent or not UTF-8.
    static std::optional<QString> xmlValue(const QString &tag, const QByteArray &body);

    // MD5 and SHA-256 of a body; a file range is streamed.
    static Result<Digests> digest(const Body &body, std::stop_token stop = {});

    // Typed settings must not be able to point signed requests at another host.
    static bool isValidBucket(const QString &bucket);
    static bool isValidEndpoint(const QString &endpoint);

private:
    // send() over a given manager, so that the requests of one upload share its connections.
    Result<Response> sendWith(QNetworkAccessManager &manager, const QString &method,
                              const QString &key, const QueryItems &query,
                              const std::optional<Body> &body,
                              const std::optional<QString> &contentMD5, std::stop_token stop) const;
};

using S3Error = S3Client::S3Error;
