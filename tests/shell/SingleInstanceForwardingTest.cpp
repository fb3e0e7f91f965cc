// The built application as a second launch: it finds the instance this test runs (listening in a
// runtime folder of its own), hands over its URL or "show the window" byte for byte and ends.
// Launches with test arguments do their own work and never hand over.

#include "platform/SingleInstance.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs the built binary as a second launch against a listener in this test process. The
// environment gives it a home and XDG folders under the temporary root, so it reads no real
// settings and looks for the instance in this test's runtime folder.
struct SecondLaunch : ::testing::Test {
    QTemporaryDir root;
    QString runtime;
    QString socketPath;
    QProcess process;
    QString standardError;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        runtime = root.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        // The runtime folder is readable, writable and searchable by its owner only, as XDG
        // runtime folders are expected to be.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        // The socket file the launch looks for; tests listen there, or leave a stale file there.
        socketPath = runtime + QStringLiteral("/tarnwick-copy.instance");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = root.filePath(QStringLiteral("home"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The offscreen platform lets the launch make windows without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        // Standard error is gathered as it arrives, for the program's messages and for failure
        // output.
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { standardError += process.readAllStandardError(); });
    }

    // Kills any launch still running so none outlives its test.
    void TearDown() override
    {
        process.kill();
        process.waitForFinished(10'000);
    }

    void launch(const QStringList &arguments)
    {
        // TARNWICK_TEST_BINARY_DIR is a build-time definition naming the folder of the built
        // program.
        process.start(QStringLiteral(TARNWICK_TEST_BINARY_DIR "/tarnwick-copy"), arguments);
        ASSERT_TRUE(process.waitForStarted(10'000));
    }

    // Runs this test's event loop (the listener answers through it) until the launch ends.
    bool waitForExit()
    {
        return testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; });
    }
};

TEST_F(SecondLaunch, HandsItsURLOrAPlainShowOverAndEnds)
{
    // This test process plays the running instance.
    SingleInstance running(socketPath);
    ASSERT_EQ(running.listen(), SingleInstance::Start::listening);
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    // Percent-encoded characters and raw UTF-8 bytes show the message arrives unchanged.
    const QByteArray url =
        "tarnwick://copy-from?path=%2FVolumes%2FNO%20NAME%2Fa%26b%3Dc%2FCaf\xc3\xa9";
    for (const QByteArray &message : {url, QByteArray()}) {
        SCOPED_TRACE(message.toStdString());
        received.clear();
        // The empty message stands for a launch with no argument.
        launch(message.isEmpty() ? QStringList() : QStringList{QString::fromUtf8(message)});
        ASSERT_TRUE(waitForExit());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << standardError.toStdString();
        // Each launch delivers exactly one message, since the received list is cleared before it.
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.at(0).at(0).toByteArray(), message);
    }
}

TEST_F(SecondLaunch, ALinkTooLongToHandOverIsRefusedAsTooLong)
{
    SingleInstance running(socketPath);
    ASSERT_EQ(running.listen(), SingleInstance::Start::listening);
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    // The prefix plus maxMessageBytes letters makes the message longer than the limit.
    const QString url = QStringLiteral("tarnwick://copy-from?path=%2F") +
                        QString(int(SingleInstance::maxMessageBytes), QLatin1Char('a'));
    launch({url});
    ASSERT_TRUE(waitForExit());
    // Standard error is read once more after exit, taking any output the signal had not yet
    // delivered.
    standardError += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(standardError.contains(QStringLiteral("the link was refused as too long")))
        << standardError.toStdString();
    // The refusal must be reported as too long, not as the instance failing to answer.
    EXPECT_FALSE(standardError.contains(QStringLiteral("did not answer")));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(SecondLaunch, FirstLaunchTakesOverASocketFileLeftBehind)
{
    // What a crashed instance leaves: a bound socket file with nobody listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The zero-initialised address keeps a terminating NUL only if the path is shorter than
    // sun_path.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    // Forwarding to the stale file fails, as no one accepts.
    ASSERT_FALSE(SingleInstance::forward(socketPath, QByteArray()));

    launch({});
    // Once it listens there, a plain hand-off reaches it and it stays up.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return process.state() != QProcess::Running ||
               SingleInstance::forward(socketPath, QByteArray(), 200);
    }));
    EXPECT_EQ(process.state(), QProcess::Running) << standardError.toStdString();
}

TEST_F(SecondLaunch, TestArgumentsRunOnTheirOwn)
{
    const QString source = root.filePath(QStringLiteral("Job 12"));
    const QString destination = root.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_TRUE(QDir().mkpath(destination));
    QFile photo(source + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close();

    SingleInstance running(socketPath);
    ASSERT_EQ(running.listen(), SingleInstance::Start::listening);
    QSignalSpy received(&running, &SingleInstance::messageReceived);
    // Launched with -testTransfer while an instance listens, the program still copies on its own.
    launch({QStringLiteral("-testTransfer"), source, destination});
    // It says how its own copy ended, which it would never reach had it handed over.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return standardError.contains(QStringLiteral("tarnwick-copy: ")) ||
               process.state() == QProcess::NotRunning;
    }));
    EXPECT_EQ(process.state(), QProcess::Running) << standardError.toStdString();
    EXPECT_TRUE(standardError.contains(source)) << standardError.toStdString();
    // Nothing reached the listener.
    EXPECT_TRUE(received.isEmpty());
}

} // namespace
