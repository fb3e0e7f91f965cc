/*
 * Builds a throw-away certificate authority and server certificates by running the openssl command
 * line in a private temporary folder, then loads the PEM files it writes into Qt certificate and
 * key objects. The constructor writes the openssl configuration, makes the authority, then issues
 * the default server certificate; each step runs only if the one before succeeded, and the first
 * failure's message stays in m_error. issue() signs later certificates with the authority's key
 * file and numbers their files by a counter, so calls on one instance do not overwrite each
 * other's files. serverConfiguration() and clientConfiguration() turn the results into the two
 * sides of a TLS connection.
 */
#include "support/TestCertificates.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

namespace testsupport {

namespace {

// Our own configuration, so that the system's openssl.cnf adds no extensions of its own.
constexpr char kOpenSslConfig[] = R"([req]
distinguished_name = dn
[dn]
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

QString subjectAltName(const QStringList &names)
{
    QStringList entries;
    for (const QString &name : names)
        entries.append(
            (QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name);
    return entries.join(QLatin1Char(','));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which loads as a null certificate or key;
    // callers detect failure that way.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shared tail of both openssl req calls: a fresh P-256 elliptic-curve key written unencrypted
// (-nodes) to keyPath, and a validity of seven days.
QStringList newKeyArguments(const QString &keyPath)
{
    return {QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            keyPath,
            QStringLiteral("-days"),
            QStringLiteral("7")};
}

} // namespace

QSslConfiguration ServerCredentials::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(privateKey);
    // Verification is off on the server side because no client certificate is asked for; only the
    // client checks the peer.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QStringList TestCertificates::defaultNames()
{
    return {QStringLiteral("s3.test"),     QStringLiteral("*.s3.test"),
            QStringLiteral("api.b2.test"), QStringLiteral("api.anthropic.test"),
            QStringLiteral("localhost"),   QStringLiteral("127.0.0.1")};
}

TestCertificates::TestCertificates() : m_dir(std::make_unique<QTemporaryDir>())
{
    // Each early return leaves m_error set, so isValid() is false and server() stays null.
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString();
        return;
    }
    // Every openssl req call reads this file through -config, so it must exist before
    // makeAuthority() and issue() run.
    QFile config(m_dir->filePath(QStringLiteral("openssl.cnf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kOpenSslConfig) < 0) {
        m_error = QStringLiteral("cannot write ") + config.fileName();
        return;
    }
    config.close();
    // The server certificate is issued only once the authority exists.
    if (makeAuthority())
        m_server = issue(defaultNames());
}

TestCertificates::~TestCertificates() = default;

const TestCertificates &TestCertificates::shared()
{
    // A function-local static: built on the first call, initialized thread-safely by the language
    // rule, and shared by every later caller; its temporary folder lives until process exit.
    static const TestCertificates certificates;
    return certificates;
}

QString TestCertificates::authorityPath() const
{
    return m_dir->filePath(QStringLiteral("authority.pem"));
}

bool TestCertificates::makeAuthority()
{
    const QString keyPath = m_dir->filePath(QStringLiteral("authority.key"));
    // A self-signed root: req -x509 with the authority extensions of kOpenSslConfig (CA:TRUE, may
    // sign certificates). Its key goes to authority.key, which issue() later passes as -CAkey.
    const ProgramResult made = runProgram(
        QStringLiteral("openssl"),
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                    m_dir->filePath(QStringLiteral("openssl.cnf")), QStringLiteral("-extensions"),
                    QStringLiteral("authority"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Tarnwick Test Authority"), QStringLiteral("-out"),
                    authorityPath()} +
            newKeyArguments(keyPath));
    if (!made.ok) {
        m_error = made.errorText;
        return false;
    }
    // A zero exit status is not enough; the output file must also load as a PEM certificate.
    m_authority = QSslCertificate(readAll(authorityPath()), QSsl::Pem);
    if (m_authority.isNull())
        m_error = QStringLiteral("openssl made no readable authority certificate");
    return !m_authority.isNull();
}

ServerCredentials TestCertificates::issue(const QStringList &names) const
{
    // Without an authority there is nothing to sign with, and without names there is no common
    // name; both give null credentials, and the empty-names case sets no error.
    if (m_authority.isNull() || names.isEmpty())
        return ServerCredentials();
    // m_issued is mutable so this const method can number files: the constructor's call writes
    // server-1.pem and server-1.key, the next call server-2.*.
    const QString stem = m_dir->filePath(QStringLiteral("server-%1").arg(++m_issued));
    ServerCredentials credentials;
    credentials.certificatePath = stem + QStringLiteral(".pem");
    credentials.privateKeyPath = stem + QStringLiteral(".key");
    // With -CA and -CAkey, req -x509 signs with the authority instead of self-signing. The first
    // name becomes the common name and every name goes into subjectAltName.
    const ProgramResult made = runProgram(
        QStringLiteral("openssl"),
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                    m_dir->filePath(QStringLiteral("openssl.cnf")), QStringLiteral("-extensions"),
                    QStringLiteral("server"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=") + subjectAltName(names),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + names.first(),
                    QStringLiteral("-CA"), authorityPath(), QStringLiteral("-CAkey"),
                    m_dir->filePath(QStringLiteral("authority.key")), QStringLiteral("-out"),
                    credentials.certificatePath} +
            newKeyArguments(credentials.privateKeyPath));
    if (!made.ok) {
        m_error = made.errorText;
        return ServerCredentials();
    }
    credentials.certificate = QSslCertificate(readAll(credentials.certificatePath), QSsl::Pem);
    credentials.privateKey = QSslKey(readAll(credentials.privateKeyPath), QSsl::Ec, QSsl::Pem);
    // On a failed load the partly filled credentials are still returned; their isNull() is true
    // and m_error says why.
    if (credentials.isNull())
        m_error = QStringLiteral("openssl made no readable server certificate for ") +
                  names.join(QStringLiteral(", "));
    return credentials;
}

QSslConfiguration TestCertificates::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the default list, so only certificates signed by the test
    // authority pass verification.
    configuration.setCaCertificates({m_authority});
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

} // namespace testsupport
