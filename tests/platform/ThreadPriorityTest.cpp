// Marking threads as bulk work or as the interface's: what each mark may change and what it keeps.

#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    onThread([built] {
        setNice(2);
        const int had = currentScheduling().nice;
        platform::markThreadAsBulkWork();
        struct Case {
            platform::BulkWorkScheduling scheduling;
            int policy;
            int nice;
        };
        // The nice value never goes below the thread's own from before its first mark.
        for (const Case &c : {Case{{SCHED_BATCH, 7}, SCHED_BATCH, std::max(had, 7)},
                              Case{{SCHED_OTHER, 0}, SCHED_OTHER, had},
                              Case{built, built.policy, std::max(had, built.nice)}}) {
            platform::setBulkWorkScheduling(c.scheduling);
            platform::markThreadAsBulkWork();
            const Scheduling now = currentScheduling();
            EXPECT_EQ(now.policy, c.policy);
            EXPECT_EQ(now.nice, c.nice);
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
