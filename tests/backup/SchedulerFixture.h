/*
 * Gives scheduler tests a clock and a delay queue that move only when the test says so, and lets
 * them hold a chosen copy mid-file. FakeTimers is both the scheduler's timer source and, through
 * SharedClock, the copy tasks' clock, so both see the same time. CopyGate's wrapped copy function
 * goes into the run hooks and blocks matching sources until release() or cancellation.
 * SchedulerFixture fills the settings and environment in its constructor and builds the scheduler
 * only on the first scheduler() call, so a test can change either first. Members initialise in
 * declaration order, so dir exists before the paths read from it.
 */
#pragma once

// A scheduler over real folders with a clock that moves only when told: delayed jobs fire when
// the test advances time past them. The copy tasks it makes talk to recording neighbours and
// keep the same clock; their copies are real.

#include "backup/BackupScheduler.h"
#include "copy/fakes/FakeTaskServices.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DefaultsStore.h"
#include "support/EventWait.h"
#include "support/FileFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace backuptest {

// Timers whose time moves only through set() and advance(); queued jobs never run on their own.
// Every member takes the one mutex, so the scheduler's threads and the test thread can share it.
class FakeTimers final : public BackupTimers {
public:
    explicit FakeTimers(QDateTime start) : m_now(std::move(start)) {}

    QDateTime now() const override
    {
        std::lock_guard held(m_lock);
        return m_now;
    }
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> job) override
    {
        std::lock_guard held(m_lock);
        // The due time is the clock at queuing plus the delay. The context is kept as a QPointer,
        // so a job whose context is destroyed is dropped when it falls due.
        m_jobs.push_back({m_now.addMSecs(delay.count()), QPointer<QObject>(context), std::move(job)});
    }
    // Jumps the clock forward or back without running anything; jobs already past due stay queued
    // until the next advance().
    void set(const QDateTime &now)
    {
        std::lock_guard held(m_lock);
        m_now = now;
    }
    // Moves the clock forward, firing every job that falls due on the way, in order.
    void advance(std::chrono::milliseconds by)
    {
        // The end is fixed once, so jobs queued by a fired job still run in this call if they fall
        // before it. For example, advance(60s) from 12:00 fires a job due at 12:00:30, and a 10 s
        // job it queues, due 12:00:40, also fires.
        const QDateTime end = now().addMSecs(by.count());
        for (;;) {
            Job job;
            {
                std::lock_guard held(m_lock);
                // The earliest job is searched for on every pass because fired jobs may add new
                // ones. On equal due times min_element returns the first, so ties run in queue
                // order.
                auto next = std::min_element(m_jobs.begin(), m_jobs.end(),
                                             [](const Job &a, const Job &b) { return a.due < b.due; });
                // A job due exactly at the end still fires, because only a later one stops the
                // loop.
                if (next == m_jobs.end() || next->due > end) {
                    m_now = end;
                    return;
                }
                job = std::move(*next);
                m_jobs.erase(next);
                // The clock never moves back: a job that came due before an earlier set() runs at
                // the current time.
                if (job.due > m_now)
                    m_now = job.due;
            }
            // The job runs outside the lock, so it may call now(), after() or set() itself. A job
            // whose context is gone is skipped, but the time it advanced the clock to stays.
            if (job.context)
                job.job();
        }
    }

private:
    struct Job {
        QDateTime due;
        QPointer<QObject> context;
        std::function<void()> job;
    };
    mutable std::mutex m_lock;
    QDateTime m_now;
    std::vector<Job> m_jobs;
};

// The copy tasks' clock: the scheduler's time, sleeps that pass at once.
class SharedClock final : public TaskClock {
public:
    explicit SharedClock(std::shared_ptr<FakeTimers> timers) : m_timers(std::move(timers)) {}
    QDateTime now() const override { return m_timers->now(); }
    // No time passes during a sleep, so a task waiting between attempts sees the same now()
    // afterwards. The result is false only when a stop has been requested.
    bool sleep(std::chrono::milliseconds, std::stop_token stop) const override
    {
        return !stop.stop_requested();
    }

private:
    std::shared_ptr<FakeTimers> m_timers;
};

class RecordingRemounter final : public RunRemounter {
public:
    void remount(const QUrl &shareURL, const QString &folderPath) override
    {
        // The hook is copied under the lock and called after it is released, so a hook may call
        // calls() or remount() without deadlock.
        std::function<void()> hook;
        {
            std::lock_guard held(m_lock);
            m_calls.append({shareURL, folderPath});
            hook = onRemount;
        }
        if (hook)
            hook();
    }
    // Counts every remount call since construction, whatever its arguments.
    int calls() const
    {
        std::lock_guard held(m_lock);
        return int(m_calls.size());
    }
    // Runs after each recorded call, on the thread that called remount().
    std::function<void()> onRemount;

private:
    mutable std::mutex m_lock;
    QList<std::pair<QUrl, QString>> m_calls;
};

// Holds copies of chosen files until released (or the copy is cancelled), so a test can act
// while a folder is mid-copy.
class CopyGate {
public:
    // The function captures this, so the gate must outlive every task that copies through it. The
    // fixture declares its scheduler after the gate, so the scheduler is destroyed first.
    RunHooks::CopyFunction wrap()
    {
        return [this](const QString &source, const QStringList &targets, VerifyMode mode,
                      double shift, const FileCopier::PauseQuery &paused,
                      const FileCopier::TaskLink &task, const FileCopier::CopyHooks &hooks) {
            // A held copy sets m_waiting and notifies before it waits, so a test polling waiting()
            // knows the folder is now mid-copy.
            if (holds(source)) {
                std::unique_lock held(m_lock);
                m_waiting = true;
                m_changed.notify_all();
                // Wakes on release() or on the task's stop request, whichever comes first.
                m_changed.wait(held, task.cancellation, [&] { return m_released; });
                m_waiting = false;
                // Cancellation wins even if release() came at the same time. Every target is
                // reported as cancelled and no file is touched.
                if (task.cancellation.stop_requested()) {
                    FileCopier::CopyResult cancelled;
                    for (const QString &target : targets)
                        cancelled.failed.insert(target, FileCopier::CopyError::cancelled());
                    return cancelled;
                }
            }
            // Sources that are not held, or held and then released without cancellation, get the
            // real copy.
            return FileCopier::copyFile(source, targets, mode, shift, paused, task, hooks);
        };
    }
    bool holds(const QString &source)
    {
        std::lock_guard held(m_lock);
        // An empty pattern holds nothing. Once released, the gate never holds again, because
        // m_released is never reset.
        return !m_released && !holdMatching.isEmpty() && source.contains(holdMatching);
    }
    bool waiting()
    {
        std::lock_guard held(m_lock);
        return m_waiting;
    }
    void release()
    {
        std::lock_guard held(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    // Matched as a substring of the source path. For example, "/B/" holds ".../Photos/B/IMG.CR3"
    // but not ".../Photos/A/IMG.CR3".
    QString holdMatching;

private:
    std::mutex m_lock;
    std::condition_variable_any m_changed;
    bool m_waiting = false;
    bool m_released = false;
};

using testsupport::content;
using testsupport::readFile;
using testsupport::writeFile;

inline QDateTime local(int y, int mo, int d, int h, int mi)
{
    // Builds a wall-clock time in the process's zone with seconds set to zero, so cases read as a
    // user would set them.
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

class SchedulerFixture : public testing::Test {
protected:
    SchedulerFixture()
    {
        // Both folders exist before any job is built, so a run never starts against a missing
        // source.
        QDir().mkpath(source);
        QDir().mkpath(destination);
        TaskServices services = fakes.services();
        // Starts from the fakes' services but replaces the clock, so tasks and scheduler share one
        // time.
        services.clock = std::make_shared<SharedClock>(timers);
        services.history = history;
        hooks->remounter = remounter;
        hooks->settings = &settings;
        // These lookups answer with empty optionals: no path has a share URL, nothing remounts to
        // a URL, and no keychain secret is found unless a test swaps the lookup in first.
        hooks->shareURL = [](const QString &) { return std::optional<QUrl>(); };
        hooks->copyFile = gate.wrap();
        environment.timers = timers;
        environment.taskServices = services;
        environment.runHooks = hooks;
        environment.history = history;
        environment.remounter = remounter;
        environment.remountURL = [](const QUrl &) { return std::optional<QUrl>(); };
        environment.keychainString = [](const QString &) { return std::optional<QString>(); };
        environment.lockFolder = dir.path() + QStringLiteral("/locks");
        // Defaults for every test: xxhash verification and a fixed four files at a time, with
        // automatic concurrency off.
        settings.set(settingkeys::verifyMode, VerifyMode::xxhash);
        settings.set(settingkeys::concurrentFilesAutomatic, false);
        settings.set(settingkeys::concurrentFiles, 4);
    }

    BackupScheduler &scheduler()
    {
        // Lazy, so the cloud test can replace keychainString and taskServices before the scheduler
        // reads the environment.
        if (!m_scheduler)
            m_scheduler = std::make_unique<BackupScheduler>(settings, environment);
        return *m_scheduler;
    }

    // A plain backup of `source` into `destination`, open all day.
    BackupJob plainJob() const
    {
        BackupJob job;
        job.name = QStringLiteral("Archive");
        job.sourcePath = source;
        job.destinationPaths = {destination};
        job.enabled = true;
        return job;
    }
    // Replaces the whole stored job list; an empty list deletes every job.
    void setJobs(const QList<BackupJob> &jobs) { settings.set(settingkeys::backupJobs, jobs); }
    BackupJob storedJob(const QUuid &id) const
    {
        // An id that is not stored gives a default-constructed job.
        for (const BackupJob &job : settings.get(settingkeys::backupJobs))
            if (job.id == id)
                return job;
        return {};
    }

    // Runs the event loop until the condition holds.
    static bool until(const std::function<bool()> &done)
    {
        // Gives up after 60000 ms and returns false, so ASSERT_TRUE fails a run that never ends
        // instead of hanging.
        return testsupport::waitUntil(done, 60000);
    }
    bool runEnds(const QUuid &id)
    {
        // Also true at once for an id that was never started.
        return until([&] { return !scheduler().isRunning(id); });
    }
    // The records as the history holds them: the last write of each id, in first-write order.
    QList<FakeHistory::Call> records() const
    {
        QList<FakeHistory::Call> latest;
        for (const FakeHistory::Call &call : history->calls) {
            auto found = std::find_if(latest.begin(), latest.end(), [&](const auto &c) {
                return c.record.id == call.record.id;
            });
            if (found == latest.end())
                latest.append(call);
            else
                *found = call;
        }
        return latest;
    }
    static QStringList manifestPaths(const FakeHistory::Call &call)
    {
        QStringList paths;
        // Paths in manifest order.
        for (const ManifestEntry &entry : call.manifest)
            paths.append(entry.path);
        return paths;
    }

    // Declared before source and destination, whose initialisers call dir.path().
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/Photos");
    const QString destination = dir.path() + QStringLiteral("/Drive");
    QString backupFolder() const { return destination + QStringLiteral("/Photos"); }
    MemoryDefaultsStore store;
    // Built on store, so tests can look for raw keys, such as a checkpoint, in store directly.
    AppSettings settings{store};
    // Starts at noon on 1 May 2024, local time.
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>(local(2024, 5, 1, 12, 0));
    FakeTaskServices fakes;
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::shared_ptr<RecordingRemounter> remounter = std::make_shared<RecordingRemounter>();
    std::shared_ptr<RunHooks> hooks = std::make_shared<RunHooks>();
    CopyGate gate;
    BackupScheduler::Environment environment;

private:
    // Declared last, so it is destroyed before the gate, hooks, timers and history it uses.
    std::unique_ptr<BackupScheduler> m_scheduler;
};

} // namespace backuptest
