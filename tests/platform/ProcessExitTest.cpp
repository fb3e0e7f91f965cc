#include "platform/ProcessExit.h"

#include <QCoreApplication>
#include <QProcess>

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::atomic<bool> letGo{false};
std::atomic<pid_t> endingThread{0};

// Holds its thread in the thread's own exit path (C++ thread-locals end before the thread's
// other thread-specific data, OpenSSL's among it) until the process is exiting.
struct EndsWhenLetGo {
    ~EndsWhenLetGo()
    {
        while (!letGo.load())
            ::usleep(1000);
    }
};
thread_local EndsWhenLetGo endsWhenLetGo;

// Runs after every exit handler registered later, OpenSSL's included: the detached thread ends
// now, and OpenSSL must still be there when it frees its state.
void letTheThreadEnd()
{
    letGo.store(true);
    const QByteArray task = "/proc/self/task/" + QByteArray::number(endingThread.load());
    for (int waited = 0; waited < 10000 && ::access(task.constData(), F_OK) == 0; ++waited)
        ::usleep(1000);
    const bool stillThere = OPENSSL_init_crypto(0, nullptr) == 1;
    std::fputs(stillThere ? "openssl: still there\n" : "openssl: stopped\n", stdout);
    std::fflush(stdout);
}

} // namespace

// The child half of the next test: a detached thread with OpenSSL state of its own, still ending
// as the process exits (as Qt's network thread can be).
TEST(ProcessExit, ChildExitsWhileAThreadEnds)
{
    if (qEnvironmentVariableIsEmpty("TARNWICK_PROCESS_EXIT_CHILD"))
        GTEST_SKIP() << "run by AThreadStillEndingFreesItsOwnOpenSslState only";
    std::atexit(letTheThreadEnd);
    std::atomic<bool> raised{false};
    std::thread([&raised] {
        (void)&endsWhenLetGo;
        endingThread.store(::gettid());
        ERR_raise_data(ERR_LIB_SYS, ENOENT, "a file that is not there");
        raised.store(true);
    }).detach();
    while (!raised.load())
        ::usleep(1000);
}

TEST(ProcessExit, AThreadStillEndingFreesItsOwnOpenSslState)
{
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("TARNWICK_PROCESS_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(variables);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProcessExit.ChildExitsWhileAThreadEnds")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    // Under the sanitizers a leak or a double free of that state ends the child with an error.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("openssl: still there")) << output.toStdString();
}
