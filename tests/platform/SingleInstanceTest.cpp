// The single-instance socket: where it lives, taking over a socket file left behind, and one
// message handed over byte for byte (the sender on its own thread, as a second launch would be).

#include "platform/SingleInstance.h"

#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Records whether the variable was set before changing it. A variable that was set but empty
    // is therefore restored as empty rather than unset. A null value unsets the variable for the
    // scope.
    ScopedEnv(const char *name, const std::optional<QString> &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // literal.
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// Creates the folder and its parents, then sets the mode explicitly, since mkpath's result depends
// on the umask. The chmod applies only to the last folder in the path.
QString makeFolder(const QString &path, int mode)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return path;
}

// Forwards on a thread of its own, since forward() blocks and the listener needs this thread's
// event loop to answer.
bool forwardFromAnotherThread(const QString &path, const QByteArray &message)
{
    // done is atomic because the sender writes it while this thread polls it. delivered is plain
    // and is read only after wait() has joined the thread.
    std::atomic<bool> done = false;
    bool delivered = false;
    std::unique_ptr<QThread> sender(QThread::create([&] {
        delivered = SingleInstance::forward(path, message);
        done = true;
    }));
    sender->start();
    testsupport::waitUntil([&] { return done.load(); });
    // Joining before returning also keeps the lambda's references to these locals from outliving
    // them.
    sender->wait();
    return delivered;
}

// Only a 0700 runtime folder is used directly. A 0755 folder, a link to the private folder, an
// unset variable and a missing folder all fall back to TMPDIR/tarnwick-copy-<uid>. That fallback
// must be created owner-only. When the fallback itself is open to others, there is no path at all
// and listen() reports unavailable.
TEST(SingleInstance, ServerPathIsInAPrivateRuntimeFolderOrAPrivateTempFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // TMPDIR points into scratch, so the fallback folder is created there and not in the real
    // temporary folder.
    const ScopedEnv tmp("TMPDIR", scratch.filePath(QStringLiteral("tmp")));
    makeFolder(scratch.filePath(QStringLiteral("tmp")), 0755);
    const QString fallback =
        scratch.filePath(QStringLiteral("tmp/tarnwick-copy-%1").arg(::getuid()));
    // The name starts with a slash because it is appended directly to the folder path.
    const QString name = QStringLiteral("/tarnwick-copy.instance");

    const QString privateRuntime = makeFolder(scratch.filePath(QStringLiteral("run")), 0700);
    const QString openRuntime = makeFolder(scratch.filePath(QStringLiteral("open")), 0755);
    const QString link = scratch.filePath(QStringLiteral("link"));
    // The link points at the private folder, yet the cases expect it not to be followed.
    ASSERT_TRUE(QFile::link(privateRuntime, link));

    struct Case {
        const char *name;
        std::optional<QString> runtime;
        QString expected;
    };
    const QList<Case> cases = {
        {"private runtime folder", privateRuntime, privateRuntime + name},
        {"runtime folder others can enter", openRuntime, fallback + name},
        {"runtime folder behind a link", link, fallback + name},
        {"no runtime folder named", std::nullopt, fallback + name},
        {"runtime folder missing", scratch.filePath(QStringLiteral("gone")), fallback + name},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SingleInstance::defaultServerPath(), c.expected);
    }
    // Qt's permission flags use one hex digit per class (owner 0x7000, user 0x0700, group 0x0070,
    // other 0x0007). Masking with 0x7777 keeps all of them, so the check demands owner-only
    // access.
    EXPECT_EQ(QFileInfo(fallback).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // A fallback folder someone else could enter is not used at all.
    ::chmod(QFile::encodeName(fallback).constData(), 0777);
    // With no runtime folder named, only the now-open fallback remains to be tried.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(SingleInstance::defaultServerPath(), QString());
    SingleInstance nowhere(SingleInstance::defaultServerPath());
    EXPECT_EQ(nowhere.listen(), SingleInstance::Start::unavailable);
}

// A 0700 folder that is private but owned by a uid other than the caller's must still be passed
// over.
TEST(SingleInstance, RuntimeFolderOfAnotherUserIsNotUsed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const ScopedEnv tmp("TMPDIR", makeFolder(scratch.filePath(QStringLiteral("tmp")), 0755));
    const QString theirs = makeFolder(scratch.filePath(QStringLiteral("theirs")), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", theirs);
    EXPECT_FALSE(SingleInstance::defaultServerPath().startsWith(theirs));
}

// Each test gets its own temporary folder, which QTemporaryDir removes afterwards, along with the
// socket path inside it.
struct SingleInstanceSocket : ::testing::Test {
    QTemporaryDir folder;
    QString path;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("tarnwick-copy.instance"));
    }
};

// The listening socket file must grant no read or write to group or others, and a second instance
// must see that another one runs. The three messages cover percent escapes with raw UTF-8 bytes,
// an empty message and exactly maxMessageBytes.
TEST_F(SingleInstanceSocket, HandsOneMessageOverByteForByte)
{
    SingleInstance running(path);
    ASSERT_EQ(running.listen(), SingleInstance::Start::listening);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                               QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    SingleInstance later(path);
    EXPECT_EQ(later.listen(), SingleInstance::Start::anotherRuns);

    const QByteArray url = "tarnwick://copy-from?path=%2FVolumes%2FNO%20NAME%2FCaf\xc3\xa9";
    const QByteArray longest(SingleInstance::maxMessageBytes, 'x');
    for (const QByteArray &message : {url, QByteArray(), longest}) {
        // Clearing the spy makes each round wait for exactly one new signal.
        received.clear();
        EXPECT_TRUE(forwardFromAnotherThread(path, message));
        ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() == 1; }));
        EXPECT_EQ(received.at(0).at(0).toByteArray(), message);
    }
}

// One byte over the limit is refused by forward() itself. A raw client that sends a length over
// the limit is also dropped before anything is delivered.
TEST_F(SingleInstanceSocket, RefusesAnOverlongMessage)
{
    SingleInstance running(path);
    ASSERT_EQ(running.listen(), SingleInstance::Start::listening);
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    EXPECT_FALSE(
        forwardFromAnotherThread(path, QByteArray(SingleInstance::maxMessageBytes + 1, 'x')));

    // A sender that announces more than the limit is cut off without an answer.
    QLocalSocket raw;
    raw.connectToServer(path);
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write(QByteArray::fromHex("7fffffff") + "tarnwick://");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    // No bytes were waiting when the socket closed, so the listener sent no answer.
    EXPECT_EQ(raw.bytesAvailable(), 0);
    EXPECT_TRUE(received.isEmpty());
}

// A bound socket file with no listener makes forward() fail. listen() must then take the file over
// and report listening rather than anotherRuns.
TEST_F(SingleInstanceSocket, TakesOverASocketFileNobodyAnswersOn)
{
    // What an instance that crashed leaves behind: a bound socket file with no listener.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // Strictly less leaves room for the terminating zero, which the zero-initialised address
    // already supplies.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Binding creates the socket file, and closing the descriptor without unlinking leaves the
    // file in place.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(SingleInstance::forward(path, QByteArray()));

    SingleInstance running(path);
    ASSERT_EQ(running.listen(), SingleInstance::Start::listening);
    QSignalSpy received(&running, &SingleInstance::messageReceived);
    EXPECT_TRUE(forwardFromAnotherThread(path, "tarnwick://copy-to?path=%2F"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() == 1; }));
}

} // namespace
