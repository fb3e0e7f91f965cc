// Marking threads as bulk work or as the interface's: what each mark may change and what it keeps.

#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Scheduling {
    int policy = -1;
    int nice = 0;
    std::uint64_t slice = 0; // the fair slice, where the kernel reports one
};

Scheduling currentScheduling()
{
    platform::SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return {};
    return {int(attributes.policy), attributes.nice, attributes.runtime};
}

// Runs `body` on a thread of its own, so no mark outlives the test.
template <typename Body> void onThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

void setNice(int nice)
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

// Whether this process may lower a thread's nice value itself (as root, or with CAP_SYS_NICE).
bool mayRaiseThreads()
{
    bool may = false;
    onThread(
        [&] { may = setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -1) == 0; });
    return may;
}

TEST(ThreadPriority, BulkWorkOnlyEverLowersTheThread)
{
    const platform::BulkWorkScheduling bulk = platform::bulkWorkScheduling();
    for (const int niceBefore : {0, 12}) {
        SCOPED_TRACE(niceBefore);
        onThread([niceBefore, bulk] {
            // Without privileges a thread cannot go below its process's nice value; compare
            // with what it really had.
            setNice(niceBefore);
            const int had = currentScheduling().nice;
            platform::markThreadAsBulkWork();
            const Scheduling now = currentScheduling();
            EXPECT_EQ(now.policy, bulk.policy);
            EXPECT_EQ(now.nice, std::max(had, bulk.nice));
        });
    }
}

TEST(ThreadPriority, AMarkedThreadTakesAChangedBulkSchedulingAtItsNextMark)
{
    const platform::BulkWorkScheduling built = platform::bulkWorkScheduling();
    const bool mayRaise = mayRaiseThreads();
    onThread([built, mayRaise] {
        setNice(2);
        const int had = currentScheduling().nice;
        platform::markThreadAsBulkWork();
        struct Case {
            platform::BulkWorkScheduling scheduling;
            int policy;
            int nice;
        };
        // The nice value never goes below the thread's own from before its first mark. Without
        // the right to raise threads, the system refuses to lower it again once it went up.
        int reached = had;
        for (const Case &c : {Case{{SCHED_BATCH, 7}, SCHED_BATCH, std::max(had, 7)},
                              Case{{SCHED_OTHER, 0}, SCHED_OTHER, had},
                              Case{built, built.policy, std::max(had, built.nice)}}) {
            platform::setBulkWorkScheduling(c.scheduling);
            platform::markThreadAsBulkWork();
            const Scheduling now = currentScheduling();
            EXPECT_EQ(now.policy, c.policy);
            EXPECT_EQ(now.nice, mayRaise ? c.nice : std::max(c.nice, reached));
            reached = now.nice;
        }
    });
    platform::setBulkWorkScheduling(built);
}

constexpr std::uint64_t interactiveSlice = 300'000;

// Whether this kernel keeps a slice per thread (Linux 6.12 and later); older ones ignore the
// request, and then only the policy and priority can be checked.
bool kernelKeepsSlices()
{
    std::uint64_t slice = 0;
    onThread([&] {
        platform::markThreadAsInteractive();
        slice = currentScheduling().slice;
    });
    return slice == interactiveSlice;
}

TEST(ThreadPriority, AnInteractiveThreadKeepsItsPolicyAndPriority)
{
    const bool keepsSlices = kernelKeepsSlices();
    onThread([keepsSlices] {
        // A user who started the application niced keeps it niced.
        setNice(7);
        const int had = currentScheduling().nice;
        platform::markThreadAsInteractive();
        const Scheduling now = currentScheduling();
        EXPECT_EQ(now.policy, SCHED_OTHER);
        EXPECT_EQ(now.nice, had);
        if (keepsSlices) {
            EXPECT_EQ(now.slice, interactiveSlice);
        }
    });
    for (const platform::BulkWorkScheduling bulk :
         {platform::BulkWorkScheduling{SCHED_BATCH, 5}, platform::bulkWorkScheduling()}) {
        const platform::BulkWorkScheduling built = platform::bulkWorkScheduling();
        platform::setBulkWorkScheduling(bulk);
        onThread([bulk] {
            platform::markThreadAsBulkWork();
            const int had = currentScheduling().nice;
            platform::markThreadAsInteractive();
            const Scheduling now = currentScheduling();
            EXPECT_EQ(now.policy, bulk.policy);
            EXPECT_EQ(now.nice, had);
        });
        platform::setBulkWorkScheduling(built);
    }
}

TEST(ThreadPriority, EveryThreadOfTheSharedPoolIsMarkedAndKept)
{
    if (!kernelKeepsSlices())
        GTEST_SKIP() << "this kernel keeps no slice per thread";
    onThread([] { platform::markInterfaceThreads(); });
    QThreadPool *pool = QThreadPool::globalInstance();
    EXPECT_EQ(pool->expiryTimeout(), -1);

    // Tasks held until all have started run on every thread the pool has.
    const int count = pool->maxThreadCount();
    QSemaphore arrived, leave;
    std::vector<std::uint64_t> slices(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        pool->start([&, i] {
            slices[std::size_t(i)] = currentScheduling().slice;
            arrived.release();
            leave.acquire();
        });
    }
    ASSERT_TRUE(arrived.tryAcquire(count, 5000));
    leave.release(count);
    pool->waitForDone();
    for (const std::uint64_t slice : slices)
        EXPECT_EQ(slice, interactiveSlice);
}

// Takes CAP_SYS_NICE from the calling thread's effective capabilities (they are each thread's
// own), so that it may raise itself no more than a user's program may.
void dropTheRightToRaise()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// Stands in for RealtimeKit on the test session bus, under its own connection's unique name. It
// raises a thread as the service does (the ordinary policy set afresh, then the nice value),
// which needs the rights of the service: this process's other threads keep theirs.
class FakeRealtimeKit final : public QDBusVirtualObject {
public:
    explicit FakeRealtimeKit(bool grants)
        : m_grants(grants),
          m_name(QStringLiteral("fake-rtkit-") + QUuid::createUuid().toString(QUuid::Id128)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), this);
    }
    ~FakeRealtimeKit() override
    {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/RealtimeKit1"));
        QDBusConnection::disconnectFromBus(m_name);
    }

    QString service() const { return m_bus.baseService(); }
    // Each call's thread and nice value.
    QList<std::pair<quint64, int>> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.RealtimeKit1") ||
            message.member() != QLatin1String("MakeThreadHighPriority") ||
            message.arguments().size() != 2)
            return false;
        const quint64 thread = message.arguments().at(0).toULongLong();
        const int nice = message.arguments().at(1).toInt();
        {
            std::lock_guard lock(m_mutex);
            m_calls.append({thread, nice});
        }
        sched_param parameters{};
        const bool raised = m_grants &&
                            sched_setscheduler(pid_t(thread), SCHED_OTHER | SCHED_RESET_ON_FORK,
                                               &parameters) == 0 &&
                            setpriority(PRIO_PROCESS, id_t(thread), nice) == 0;
        m_bus.send(raised ? message.createReply()
                          : message.createErrorReply(
                                QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                QStringLiteral("Operation not permitted")));
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    bool m_grants;
    QString m_name;
    QDBusConnection m_bus;
    mutable std::mutex m_mutex;
    QList<std::pair<quint64, int>> m_calls;
};

TEST(ThreadPriority, TheWindowsThreadIsRaisedWhereAllowedAndWhatItStartsIsNot)
{
    const bool mayRaise = mayRaiseThreads();
    const bool keepsSlices = kernelKeepsSlices();
    struct Case {
        const char *name;
        int niceBefore;
        bool dropRight;
        bool kitGrants;
        bool needsRight; // to raise the thread, directly or as the stand-in service
        int niceAfter;
        bool asksKit;
    };
    const int raised = platform::interfaceNice;
    for (const Case &c : {Case{"raises itself", 0, false, true, true, raised, false},
                          Case{"RealtimeKit raises it", 0, true, true, true, raised, true},
                          Case{"RealtimeKit refuses", 0, true, false, false, 0, true},
                          Case{"started niced", 7, false, true, false, 7, false}}) {
        SCOPED_TRACE(c.name);
        if (c.needsRight && !mayRaise)
            continue;
        FakeRealtimeKit kit(c.kitGrants);
        pid_t thread = 0;
        bool asked = false;
        Scheduling after, child;
        QThread *raisedThread = QThread::create([&] {
            setNice(c.niceBefore);
            if (c.dropRight)
                dropTheRightToRaise();
            thread = pid_t(syscall(SYS_gettid));
            const QDBusConnection bus = QDBusConnection::connectToBus(
                QDBusConnection::SessionBus, QStringLiteral("raised-thread"));
            QPointer<QDBusPendingCallWatcher> call =
                platform::raiseInterfaceThread(bus, kit.service());
            asked = call != nullptr;
            if (call)
                call->waitForFinished();
            after = currentScheduling();
            onThread([&] { child = currentScheduling(); });
        });
        raisedThread->start();
        while (!raisedThread->wait(10))
            QCoreApplication::processEvents();
        delete raisedThread;
        QDBusConnection::disconnectFromBus(QStringLiteral("raised-thread"));

        EXPECT_EQ(after.policy, SCHED_OTHER);
        EXPECT_EQ(after.nice, c.niceAfter);
        EXPECT_EQ(asked, c.asksKit);
        QList<std::pair<quint64, int>> expectedCalls;
        if (c.asksKit)
            expectedCalls.append({quint64(thread), raised});
        EXPECT_EQ(kit.calls(), expectedCalls);
        if (keepsSlices) {
            EXPECT_EQ(after.slice, interactiveSlice);
        }
        if (c.niceBefore == 0) {
            // Copies, helpers and the programs the window opens start at the defaults.
            EXPECT_EQ(child.nice, 0);
            EXPECT_NE(child.slice, interactiveSlice);
        }
    }
}

// The child half of the next test: work that outlasts the test's body, in a process that then ends.
TEST(WorkPool, ChildLeavesWorkRunning)
{
    const QString marker = qEnvironmentVariable("TARNWICK_WORK_POOL_CHILD");
    if (marker.isEmpty())
        GTEST_SKIP() << "run by TheApplicationWaitsForItsWorkAsItEnds only";
    platform::workPool().start([marker] {
        QThread::msleep(300);
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
    });
}

TEST(WorkPool, TheApplicationWaitsForItsWorkAsItEnds)
{
    // Work still running when the application ends must finish while the application object,
    // to which it hands its results, is still there, not race the process's exit.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("done"));
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("TARNWICK_WORK_POOL_CHILD"), marker);
    child.setProcessEnvironment(variables);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WorkPool.ChildLeavesWorkRunning")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

} // namespace
