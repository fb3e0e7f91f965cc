/*
 * Starts the loopback S3 gate as a node child process and gives tests the means to reach it. The
 * constructor checks in turn for node, the shared test certificates and the installed npm
 * packages, stopping at the first missing one with m_error set; only then does it start gate.js
 * with the server certificate, a fresh data folder and the fixed credentials, and read the
 * listening ports from its first output line. Clients from client() reach the gate through its
 * proxy port with TLS that trusts only the test authority, while control() sends plain HTTP to
 * that same port for faults, the gate's state and stored objects. The destructor ends the process
 * by closing its input.
 */
#include "support/s3/S3Gate.h"

#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

namespace testsupport {

namespace {

QString sourceDir()
{
    // Not __FILE__: a compiler cache may make it relative to the build folder.
    return QStringLiteral(TARNWICK_TEST_SOURCE_DIR "/support/s3/gate");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pinned packages, installed once per build folder with `npm ci` (or found where the test
// command put them, in TARNWICK_S3_GATE_DIR).
QString installedPackages(QString *error)
{
    // The folder outlives the test process and is shared by the binaries of one build, so the
    // install happens only when the lock file or packages there are out of date.
    QString dir = qEnvironmentVariable("TARNWICK_S3_GATE_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(TARNWICK_TEST_BINARY_DIR "/s3-gate");
    QDir().mkpath(dir);
    const QString lock = sourceDir() + QStringLiteral("/package-lock.json");
    // Ready means the copied lock file is byte-for-byte the source tree's and two key packages are
    // present; editing the source lock file therefore triggers a fresh install.
    const auto ready = [&] {
        return fileBytes(dir + QStringLiteral("/package-lock.json")) == fileBytes(lock) &&
               QFileInfo::exists(dir + QStringLiteral("/node_modules/s3rver/package.json")) &&
               QFileInfo::exists(dir +
                                 QStringLiteral("/node_modules/@smithy/signature-v4/package.json"));
    };
    QLockFile guard(dir + QStringLiteral("/.install.lock"));
    // The lock serializes test processes that start together. A stale time of 0 turns off
    // stale-lock detection, so a second process waits for a long npm ci instead of taking the lock
    // over.
    guard.setStaleLockTime(0);
    if (!guard.lock()) {
        *error = QStringLiteral("cannot lock ") + dir;
        return {};
    }
    // Checked under the lock: a process that waited may find that another one already installed
    // everything.
    if (ready())
        return dir;
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (npm.isEmpty()) {
        *error = QStringLiteral("npm is not installed");
        return {};
    }
    for (const char *name : {"package.json", "package-lock.json"}) {
        // npm ci installs from the two files in the prefix folder; old copies are removed first
        // because QFile::copy does not overwrite.
        QFile::remove(dir + u'/' + QLatin1String(name));
        QFile::copy(sourceDir() + u'/' + QLatin1String(name), dir + u'/' + QLatin1String(name));
    }
    // Ten minutes (600000 ms) allows for a cold download; ready() is checked again so an exit
    // status of 0 without the expected packages still fails.
    const auto installed =
        runProgram(npm,
                   {QStringLiteral("ci"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                    QStringLiteral("--prefix"), dir},
                   600000);
    if (!installed.ok || !ready()) {
        *error = QStringLiteral("npm ci failed: ") + installed.errorText;
        return {};
    }
    return dir;
}

} // namespace

S3Gate::S3Gate() : S3Gate(Options{}) {}

S3Gate::S3Gate(const Options &options)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        m_error = QStringLiteral("node is not installed");
        return;
    }
    // The gate presents the same server certificate that client() later tells clients to trust.
    const auto &certificates = TestCertificates::shared();
    if (!certificates.isValid()) {
        m_error = certificates.errorString();
        return;
    }
    const QString packages = installedPackages(&m_error);
    if (packages.isEmpty())
        return;

    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // NODE_PATH lets gate.js, which stays in the source tree, load its modules from the build-side
    // node_modules.
    environment.insert(QStringLiteral("NODE_PATH"), packages + QStringLiteral("/node_modules"));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{sourceDir() + QStringLiteral("/gate.js"),
                          QStringLiteral("--cert"),
                          certificates.server().certificatePath,
                          QStringLiteral("--key"),
                          certificates.server().privateKeyPath,
                          QStringLiteral("--data"),
                          m_data.path(),
                          QStringLiteral("--region"),
                          region,
                          QStringLiteral("--access-key"),
                          accessKeyID,
                          QStringLiteral("--secret-key"),
                          secretKey,
                          QStringLiteral("--bucket"),
                          bucket};
    if (options.acceptUnsignedPayload)
        arguments << QStringLiteral("--accept-unsigned-payload") << QStringLiteral("true");
    m_process->start(node, arguments);
    // The first line says where it listens; it comes once s3rver and both listeners are up.
    while (!m_process->canReadLine() && m_process->waitForReadyRead(30000)) {
    }
    // When the loop ends without a full line (no output for 30 seconds, or the process ended), the
    // line does not parse, the object is empty and both ports stay 0. A proxy port of 0 is the
    // failure signal, with the gate's standard error as the message.
    const auto ports = QJsonDocument::fromJson(m_process->readLine()).object();
    m_proxyPort = quint16(ports.value(QStringLiteral("proxyPort")).toInt());
    m_tlsPort = quint16(ports.value(QStringLiteral("tlsPort")).toInt());
    if (m_proxyPort == 0)
        m_error = QStringLiteral("gate.js did not start: ") +
                  QString::fromLocal8Bit(m_process->readAllStandardError());
}

S3Gate::~S3Gate()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel(); // the gate exits when its input ends
        // Five seconds for an orderly exit, then a kill; the second wait reaps the process before
        // QProcess is destroyed.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished();
        }
    }
}

qint64 S3Gate::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QNetworkProxy S3Gate::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_proxyPort);
}

S3Client S3Gate::client() const
{
    // The same fixed credentials gate.js was started with, so its signature checks pass.
    S3Client client{endpoint, region, bucket, accessKeyID, secretKey};
    client.options.tls = TestCertificates::shared().clientConfiguration();
    client.options.proxy = proxy();
    return client;
}

CloudUploadTarget S3Gate::uploadTarget()
{
    CloudUploadTarget target;
    target.endpoint = endpoint;
    target.region = region;
    target.bucket = bucket;
    target.accessKeyID = accessKeyID;
    target.secretKey = secretKey;
    // Uses only the static values, so it works without a running gate.
    return target;
}

QByteArray S3Gate::control(const QByteArray &method, const QString &pathAndQuery,
                           const QByteArray &body, int *status) const
{
    QNetworkAccessManager manager;
    // Control requests go straight to the proxy port as plain HTTP, not through any
    // application-wide proxy.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl::fromEncoded(
        (QStringLiteral("http://127.0.0.1:%1").arg(m_proxyPort) + pathAndQuery).toLatin1()));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The check avoids waiting forever when the finished signal was already emitted before the
    // connection.
    if (!reply->isFinished())
        loop.exec();
    // With no HTTP response at all, for example a refused connection, the attribute is invalid and
    // *status becomes 0.
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->readAll();
}

void S3Gate::addFault(const QJsonObject &fault) const
{
    // The reply and its status are ignored.
    control("POST", QStringLiteral("/_fault"), QJsonDocument(fault).toJson(), nullptr);
}

QJsonObject S3Gate::state() const
{
    // An empty or unparsable reply gives an empty object.
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/_state"), {}, nullptr)).object();
}

std::optional<QByteArray> S3Gate::object(const QString &key) const
{
    // Bucket and key are percent-encoded so slashes, spaces and ampersands stay inside their query
    // values; key "a b/c" is sent as key=a%20b%2Fc.
    const QString query =
        QStringLiteral("/_object?bucket=") + QString::fromLatin1(QUrl::toPercentEncoding(bucket)) +
        QStringLiteral("&key=") + QString::fromLatin1(QUrl::toPercentEncoding(key));
    int status = 0;
    QByteArray bytes = control("GET", query, {}, &status);
    // Any status but 200, including 0 for no response, reads as absent.
    if (status != 200)
        return std::nullopt;
    return bytes;
}

} // namespace testsupport
