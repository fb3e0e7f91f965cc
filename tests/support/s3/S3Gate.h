#pragma once

// The loopback S3 endpoint of the cloud tests: gate/gate.js (s3rver behind a gate that checks
// every Signature V4, payload hash and Content-MD5) started for this test process, speaking TLS
// with the test authority's certificate for s3.test and *.s3.test, reached through its CONNECT
// proxy so that the client's https://bucket.s3.test/... requests go out unchanged.

#include "cloud/S3Client.h"
#include "model/CopyTypes.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace testsupport {

class S3Gate {
public:
    static inline const QString bucket = QStringLiteral("tarnwick-test");
    static inline const QString region = QStringLiteral("us-east-1");
    static inline const QString accessKeyID = QStringLiteral("AKIDTARNWICKTEST");
    static inline const QString secretKey = QStringLiteral("tarnwick/test/secret/key");
    static inline const QString endpoint = QStringLiteral("s3.test");

    // How this gate departs from its strict default.
    struct Options {
        // A correctly signed request whose x-amz-content-sha256 is "UNSIGNED-PAYLOAD" is let
        // through, as real S3 does, for peer clients (rclone signs single PUTs that way). The
        // signature and any Content-MD5 are still checked; the tests keep this off.
        bool acceptUnsignedPayload = false;
        // The region requests must be signed for; empty is `region`. A Backblaze account's
        // endpoint "s3.test" names the region "test", its second label.
        QString region = QString();
    };

    S3Gate();
    explicit S3Gate(const Options &options);
    ~S3Gate();
    S3Gate(const S3Gate &) = delete;
    S3Gate &operator=(const S3Gate &) = delete;

    // Empty when running; else why the gate could not start (node missing, npm ci failed, ...).
    QString errorString() const { return m_error; }
    bool isRunning() const { return m_error.isEmpty(); }

    QNetworkProxy proxy() const;
    // The TLS listener itself, for a client that resolves s3.test names to loopback on its own.
    quint16 tlsPort() const { return m_tlsPort; }
    // A client for the gate's bucket with the right keys, trusting only the test authority.
    S3Client client() const;
    // A task's cloud destination on this gate's bucket.
    static CloudUploadTarget uploadTarget();

    // Control requests: a fault for the next matching request (see gate.js), the gate's record,
    // and an object as the storage holds it (none when absent).
    void addFault(const QJsonObject &fault) const;
    QJsonObject state() const;
    std::optional<QByteArray> object(const QString &key) const;

    // The gate's node process, for a benchmark that accounts for its CPU time; 0 when not running.
    qint64 processId() const;

private:
    QByteArray control(const QByteArray &method, const QString &pathAndQuery,
                       const QByteArray &body, int *status) const;

    QString m_error;
    QTemporaryDir m_data;
    std::unique_ptr<QProcess> m_process;
    quint16 m_proxyPort = 0;
    quint16 m_tlsPort = 0;
};

} // namespace testsupport

// Skips a test that needs the gate when node or its packages are missing, unless the test command
// promised every service.
#define TARNWICK_REQUIRE_S3_GATE(gate)                                                             \
    TARNWICK_REQUIRE((gate).isRunning(), ("the S3 gate: " + (gate).errorString()).toStdString())
