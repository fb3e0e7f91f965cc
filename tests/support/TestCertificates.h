#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace testsupport {

// A server certificate and its private key, signed by the test authority. The PEM files are there
// for peers outside this process (a local S3 gate, a command-line client).
struct ServerCredentials {
    QSslCertificate certificate;
    QSslKey privateKey;
    QString certificatePath;
    QString privateKeyPath;

    bool isNull() const { return certificate.isNull() || privateKey.isNull(); }
    // What a QSslServer presents: this certificate and key; no client certificate asked for.
    QSslConfiguration serverConfiguration() const;
};

// A throw-away certificate authority made at test time, and the server certificates it signs.
// Only tests trust it, through clientConfiguration(); production code keeps verification on and
// is simply handed that configuration.
class TestCertificates {
public:
    // s3.test, *.s3.test, api.b2.test, api.anthropic.test, localhost and 127.0.0.1.
    static QStringList defaultNames();

    // Makes the authority and a server certificate for defaultNames().
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

    // One set per test process: making keys costs a few child processes.
    static const TestCertificates &shared();

    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    const QSslCertificate &authority() const { return m_authority; }
    QString authorityPath() const;
    // The certificate for defaultNames().
    const ServerCredentials &server() const { return m_server; }

    // Signs another server certificate. Each name is a DNS name (a leading "*." makes a wildcard)
    // or an IP address. Null credentials, and errorString() set, on failure.
    ServerCredentials issue(const QStringList &names) const;

    // A client configuration that trusts this authority and nothing else, peer checks on.
    QSslConfiguration clientConfiguration() const;

private:
    bool makeAuthority();

    std::unique_ptr<QTemporaryDir> m_dir;
    QSslCertificate m_authority;
    ServerCredentials m_server;
    mutable int m_issued = 0;
    mutable QString m_error;
};

} // namespace testsupport
