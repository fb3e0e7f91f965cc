#pragma once

// The checks the cloud destination form runs while the user sets up a destination: the Backblaze
// B2 key check (which also finds the account's S3 endpoint, region and buckets), the connection
// test (a small object written, verified and deleted) and the region lookup of an Amazon S3
// bucket. None of them retries, stores anything or touches the settings.
//
// Like S3Client, every operation blocks the calling thread until it is done: run them on a worker
// thread (a QCoreApplication must exist).

#include "cloud/S3Client.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

namespace CloudConnect {

// What the B2 key check found.
struct B2Account {
    QString s3Endpoint;  // host of the account's S3-compatible endpoint
    QString region;      // the endpoint's second dot-separated label; empty when it has none
    QStringList buckets; // the buckets the key can use, in the service's order

    friend bool operator==(const B2Account &, const B2Account &) = default;
};

// Why a check failed, with the text the form shows.
struct ConnectError {
    enum class Kind {
        badCredentials, // the service refused the key or the key cannot upload: `text`
        badResponse,    // the reply was not what the service sends
        regionNotFound, // no region for that bucket
        transport,      // the connection failed, timed out or TLS was refused: `text`
    };

    Kind kind = Kind::badResponse;
    QString text;

    static ConnectError badCredentials(QString message)
    {
        return {Kind::badCredentials, std::move(message)};
    }
    static ConnectError badResponse() { return {Kind::badResponse, {}}; }
    static ConnectError regionNotFound() { return {Kind::regionNotFound, {}}; }
    static ConnectError transport(QString description)
    {
        return {Kind::transport, std::move(description)};
    }

    QString errorDescription() const;

    friend bool operator==(const ConnectError &, const ConnectError &) = default;
};

// A value or the ConnectError that stopped it.
template <typename T> class Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(ConnectError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<0>(m_state); }
    const ConnectError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, ConnectError> m_state;
};

// What a deployment or a test chooses; the defaults are the production values.
struct Options {
    QString b2ApiHost = QStringLiteral("api.backblazeb2.com"); // host[:port] of the native API
    QString awsGlobalHost = S3Client::awsGlobalHost;           // where bucket regions are asked
    std::chrono::seconds timeout{30};                          // each B2 request, region lookup
    std::optional<QSslConfiguration> tls; // the default configuration when absent
    std::optional<QNetworkProxy> proxy;   // the application's proxy when absent
};

// The key check through the B2 native API. The form trims white space from both arguments.
Result<B2Account> authorizeB2(const QString &keyID, const QString &applicationKey,
                              const Options &options = {});

// The key of the test object under a destination's prefix.
QString connectionTestKey(const QString &prefix);

// Writes the test object with these settings, checks its ETag and deletes it again. An ETag
// mismatch leaves the object in the bucket.
S3Client::Result<S3Client::Done> testConnection(const QString &endpoint, const QString &region,
                                                const QString &bucket, const QString &accessKeyID,
                                                const QString &secretKey, const QString &prefix,
                                                const S3Client::Options &options = {});

// The region of an Amazon S3 bucket, from one unsigned request that follows no redirect.
Result<QString> bucketRegion(const QString &bucket, const Options &options = {});

} // namespace CloudConnect
