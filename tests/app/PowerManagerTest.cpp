/*
 * Tests for the power manager, all sharing one in-memory defaults store that both the settings and
 * the manager read and write. Sleep inhibition goes through a private session-bus connection to a
 * fake logind service. Wake requests go to a recording scheduler that holds each completion until
 * the test answers it, oldest first. Time moves only through hand-driven timers. Changing a
 * setting makes the manager react at once, so the order of `settings.set` and `answer` calls is
 * what each test checks.
 */
#include "app/PowerManager.h"

#include "ManualTimers.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DefaultsStore.h"
#include "platform/FakeLogind.h"
#include "platform/LoginItem.h"
#include "platform/SleepInhibitor.h"
#include "platform/WakeSchedule.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>
#include <map>

using namespace std::chrono_literals;
using testsupport::waitUntil;
namespace sk = settingkeys;

namespace {

// Records each request as text and answers only when the test says so.
class RecordingWakeScheduler final : public WakeScheduler {
public:
    // Formats both numbers as two digits, so set(1, 5) records "set 01:05". The completion is
    // queued and not run until `answer`.
    void set(int hour, int minute, Completion completion) override
    {
        commands << QStringLiteral("set %1:%2")
                        .arg(hour, 2, 10, QLatin1Char('0'))
                        .arg(minute, 2, 10, QLatin1Char('0'));
        m_waiting << std::move(completion);
    }
    // A cancel is recorded and queued like a set, so both kinds of request are answered in one
    // first-in, first-out order.
    void cancel(Completion completion) override
    {
        commands << QStringLiteral("cancel");
        m_waiting << std::move(completion);
    }

    // Answers the oldest request still waiting.
    void answer(bool succeeded, bool rearmDaily = false)
    {
        // A fatal assertion here ends only this helper, but it still marks the test as failed when
        // no request is waiting.
        ASSERT_FALSE(m_waiting.isEmpty());
        m_waiting.takeFirst()(WakeResult{succeeded, rearmDaily});
    }
    qsizetype waiting() const { return m_waiting.size(); }

    QStringList commands;

private:
    QList<Completion> m_waiting;
};

// Timers of an event loop on a computer that can be suspended: they count only the time it is
// awake, while the wall clock also moves on during a suspend.
class SuspendableTimers final : public AppTimers {
public:
    // The wall clock is the start plus awake and asleep time together, while due times count only
    // awake milliseconds. For example, after(1h) followed by suspend(2h) shows 14:00 UTC, yet the
    // job is still one awake hour away.
    QDateTime now() const override { return m_start.addMSecs(m_awake + m_asleep); }
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> job) override
    {
        // The sequence number breaks ties, so jobs due at the same awake time run in the order
        // they were posted.
        m_jobs.emplace(std::pair(m_awake + delay.count(), m_sequence++),
                       Job{QPointer<QObject>(context), std::move(job)});
    }

    // Awake: due jobs run in order of their time.
    void advance(std::chrono::milliseconds by)
    {
        const qint64 until = m_awake + by.count();
        // The clock is moved to each job's own due time before it runs, so a job sees the right
        // `now` and schedules follow-ups relative to it. Follow-ups that fall inside the window
        // run in the same call.
        while (!m_jobs.empty() && m_jobs.begin()->first.first <= until) {
            auto first = m_jobs.begin();
            m_awake = first->first.first;
            Job job = std::move(first->second);
            m_jobs.erase(first);
            // A job whose context was destroyed is dropped. A job posted with a null context is
            // dropped too, because its QPointer starts out null.
            if (job.context)
                job.run();
        }
        // The clock reaches the end of the window even when no job was due.
        m_awake = until;
    }
    // Suspended: no job runs and none comes closer.
    void suspend(std::chrono::milliseconds by) { m_asleep += by.count(); }

private:
    struct Job {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    QDateTime m_start = QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    qint64 m_awake = 0;
    qint64 m_asleep = 0;
    qint64 m_sequence = 0;
    std::map<std::pair<qint64, qint64>, Job> m_jobs;
};

// The end of the window wraps at midnight, so job(23, 0) ends at hour 1. An unset `manualOnly` is
// left as the empty optional.
BackupJob job(int hour, int minute, bool enabled = true, std::optional<bool> manualOnly = {})
{
    BackupJob made;
    made.name = QStringLiteral("Job %1:%2").arg(hour).arg(minute);
    made.startHour = hour;
    made.startMinute = minute;
    made.endHour = (hour + 2) % 24;
    made.enabled = enabled;
    made.manualOnly = manualOnly;
    return made;
}

// `manager` is declared last, so the store, settings, fake logind, scheduler and timers it is
// given are constructed before it and destroyed after it.
class PowerManagerTest : public testing::Test {
protected:
    QDBusConnection inhibitorBus()
    {
        // A connection with its own name, so the inhibitor's traffic is kept apart from any other
        // session-bus connection in the process.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("power-manager-under-test"));
    }
    std::optional<QString> applied() const
    {
        // The wake time the manager records after a successful set, read straight from the shared
        // store.
        return store.stringValue(QStringLiteral("appliedWakeTime"));
    }

    MemoryDefaultsStore store;
    AppSettings settings{store};
    FakeLogind logind;
    std::shared_ptr<RecordingWakeScheduler> wake = std::make_shared<RecordingWakeScheduler>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    PowerManager manager{settings, new SleepInhibitor(inhibitorBus(), logind.service()), wake,
                         timers};
};

} // namespace

// Two active copies share one inhibitor: logind sees a single call, and the lock is released only
// once both copies are removed. `waitUntil` is needed because taking and releasing go over D-Bus
// asynchronously.
TEST_F(PowerManagerTest, TwoCopiesHoldOneInhibitorUntilBothHaveEnded)
{
    QObject first, second;
    manager.addActiveCopy(&first);
    manager.updateSleepAssertion();
    manager.addActiveCopy(&second);
    manager.updateSleepAssertion();
    ASSERT_TRUE(waitUntil([&] { return manager.isPreventingSleep(); }));
    EXPECT_EQ(logind.calls().size(), 1);

    manager.removeActiveCopy(&first);
    manager.updateSleepAssertion();
    EXPECT_TRUE(manager.isPreventingSleep());
    EXPECT_FALSE(logind.isReleased(0));

    manager.removeActiveCopy(&second);
    manager.updateSleepAssertion();
    EXPECT_FALSE(manager.isPreventingSleep());
    EXPECT_TRUE(waitUntil([&] { return logind.isReleased(0); }));
    EXPECT_EQ(logind.calls().size(), 1);
}

// Turning the setting off drops the inhibitor at once, and updates made while it is off take
// nothing. Turning it back on takes a new one, which is call 1. With no copy left, setting the
// value again releases that one.
TEST_F(PowerManagerTest, TheSettingReleasesTheInhibitorAtOnceAndTakesItAgain)
{
    QObject task;
    manager.addActiveCopy(&task);
    manager.updateSleepAssertion();
    ASSERT_TRUE(waitUntil([&] { return manager.isPreventingSleep(); }));

    settings.set(sk::preventSleepWhileCopying, false);
    EXPECT_FALSE(manager.isPreventingSleep());
    EXPECT_TRUE(waitUntil([&] { return logind.isReleased(0); }));
    manager.updateSleepAssertion(); // a task changing phase while the setting is off
    EXPECT_EQ(logind.calls().size(), 1);

    settings.set(sk::preventSleepWhileCopying, true);
    ASSERT_TRUE(waitUntil([&] { return manager.isPreventingSleep(); }));
    EXPECT_EQ(logind.calls().size(), 2);
    EXPECT_FALSE(logind.isReleased(1));

    manager.removeActiveCopy(&task);
    settings.set(sk::preventSleepWhileCopying, true); // no copy: nothing to hold
    EXPECT_FALSE(manager.isPreventingSleep());
    EXPECT_TRUE(waitUntil([&] { return logind.isReleased(1); }));
}

// The wake target is the earliest start among enabled jobs whose manualOnly is not true, formatted
// "HH:mm:ss". It is empty when no job qualifies or when waking is switched off.
TEST_F(PowerManagerTest, TheWakeTimeIsTheEarliestStartOfAnEnabledScheduledJob)
{
    const struct {
        const char *name;
        QList<BackupJob> jobs;
        bool wakeForBackups;
        std::optional<QString> target;
    } cases[] = {
        {"earliest of two", {job(2, 30), job(1, 45)}, true, QStringLiteral("01:45:00")},
        {"disabled and manual-only earlier",
         {job(0, 10, false), job(0, 20, true, true), job(3, 0)},
         true,
         QStringLiteral("03:00:00")},
        {"manual-only false counts",
         {job(3, 0), job(0, 20, true, false)},
         true,
         QStringLiteral("00:20:00")},
        {"same hour, earlier minute", {job(4, 59), job(4, 5)}, true, QStringLiteral("04:05:00")},
        {"no qualifying job", {job(0, 10, false), job(0, 20, true, true)}, true, std::nullopt},
        {"no jobs", {}, true, std::nullopt},
        {"waking switched off", {job(2, 30)}, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(sk::backupJobs, c.jobs);
        settings.set(sk::wakeForBackups, c.wakeForBackups);
        // Cases reuse one settings object, so each case sets both keys before it reads the target.
        EXPECT_EQ(PowerManager::wakeTarget(settings), c.target);
    }
}

// Switching waking on sends one set. While that set is unanswered, `applyWakeSchedule` sends
// nothing more. After success the time is stored, and a job list with the same earliest start
// sends nothing. A new earliest start sends a new set.
TEST_F(PowerManagerTest, TheWakeTimeIsSetOnceAndRecordedOnSuccess)
{
    settings.set(sk::backupJobs, {job(2, 30), job(1, 45)});
    EXPECT_TRUE(wake->commands.isEmpty()); // waking is off
    settings.set(sk::wakeForBackups, true);
    ASSERT_EQ(wake->commands, QStringList{QStringLiteral("set 01:45")});
    manager.applyWakeSchedule(); // the same command is still on its way
    EXPECT_EQ(wake->commands.size(), 1);

    wake->answer(true);
    EXPECT_EQ(applied(), QStringLiteral("01:45:00"));
    manager.applyWakeSchedule();
    settings.set(sk::backupJobs, {job(2, 30), job(1, 45), job(3, 0)});
    EXPECT_EQ(wake->commands.size(), 1);

    settings.set(sk::backupJobs, {job(2, 30)});
    EXPECT_EQ(wake->commands.last(), QStringLiteral("set 02:30"));
    wake->answer(true);
    EXPECT_EQ(applied(), QStringLiteral("02:30:00"));
}

// With nothing applied, switching off sends no cancel. After an applied set, the stored time is
// kept until the cancel succeeds; then the key is removed and a later apply sends nothing.
TEST_F(PowerManagerTest, SwitchingWakingOffCancelsOnlyWhatWasApplied)
{
    settings.set(sk::backupJobs, {job(1, 45)});
    settings.set(sk::wakeForBackups, false);
    manager.applyWakeSchedule();
    EXPECT_TRUE(wake->commands.isEmpty()); // nothing applied, nothing to cancel

    settings.set(sk::wakeForBackups, true);
    wake->answer(true);
    settings.set(sk::wakeForBackups, false);
    EXPECT_EQ(wake->commands, (QStringList{QStringLiteral("set 01:45"), QStringLiteral("cancel")}));
    EXPECT_EQ(applied(), QStringLiteral("01:45:00"));
    wake->answer(true);
    EXPECT_EQ(applied(), std::nullopt);
    EXPECT_FALSE(store.contains(QStringLiteral("appliedWakeTime")));

    manager.applyWakeSchedule();
    EXPECT_EQ(wake->commands.size(), 2);
}

// Failed answers leave the stored time at 01:45, and each later apply sends the same pending
// command again. That gives two "set 02:30" commands and two cancels, the second of which clears
// the time.
TEST_F(PowerManagerTest, AFailedCommandChangesNothingAndRunsAgainNextTime)
{
    settings.set(sk::backupJobs, {job(1, 45)});
    settings.set(sk::wakeForBackups, true);
    wake->answer(true);

    settings.set(sk::backupJobs, {job(2, 30)});
    wake->answer(false); // the password prompt was dismissed
    EXPECT_EQ(applied(), QStringLiteral("01:45:00"));
    manager.applyWakeSchedule();
    wake->answer(false);
    settings.set(sk::wakeForBackups, false);
    wake->answer(false);
    EXPECT_EQ(applied(), QStringLiteral("01:45:00"));
    manager.applyWakeSchedule();
    wake->answer(true);
    EXPECT_EQ(applied(), std::nullopt);
    EXPECT_EQ(wake->commands, (QStringList{QStringLiteral("set 01:45"), QStringLiteral("set 02:30"),
                                           QStringLiteral("set 02:30"), QStringLiteral("cancel"),
                                           QStringLiteral("cancel")}));
}

TEST_F(PowerManagerTest, AClockAlarmIsArmedAgainAMinuteAfterEachWake)
{
    // The manual clock starts at 12:00 UTC, 13:00 in London: the next 01:45 is 12 h 45 min away.
    settings.set(sk::backupJobs, {job(1, 45)});
    settings.set(sk::wakeForBackups, true);
    // `rearmDaily` true marks the applied time as a clock alarm that the manager has to set again
    // after each wake.
    wake->answer(true, true);

    // At 12 h 45 min the alarm time has only just been reached and nothing is sent. Two minutes
    // later the set is repeated, so the re-arm falls about a minute after the wake.
    timers->advance(12h + 45min);
    EXPECT_EQ(wake->commands.size(), 1);
    timers->advance(2min);
    ASSERT_EQ(wake->commands.size(), 2);
    EXPECT_EQ(wake->commands.last(), QStringLiteral("set 01:45"));
    wake->answer(false); // a refused re-arm is tried again the next day
    timers->advance(24h);
    ASSERT_EQ(wake->commands.size(), 3);
    wake->answer(true, true);
    EXPECT_EQ(applied(), QStringLiteral("01:45:00"));

    settings.set(sk::wakeForBackups, false);
    wake->answer(true);
    // Once the alarm is cancelled, three days pass with no further re-arm.
    timers->advance(72h);
    EXPECT_EQ(wake->commands.last(), QStringLiteral("cancel"));
    EXPECT_EQ(wake->commands.size(), 4);
}

// On suspendable timers, the first re-arm comes 12 h 47 min in, at 01:47 London time. Then there
// is 1 h awake, 22 h 58 min asleep and 2 min awake, which brings the wall clock to 01:47 the next
// day. Only 1 h 2 min of awake time has passed, yet the test requires the third command by then.
TEST(PowerManager, AClockAlarmIsArmedAgainAfterAWakeFromSuspend)
{
    // The computer sleeps most of the day and only the clock's alarm wakes it: the re-arm must
    // follow the wall clock, not timers that stood still while it slept.
    MemoryDefaultsStore store;
    AppSettings settings{store};
    auto wake = std::make_shared<RecordingWakeScheduler>();
    auto timers = std::make_shared<SuspendableTimers>();
    // The inhibitor gets a named connection that is never connected to a bus; only wake scheduling
    // is exercised here.
    PowerManager manager{settings, new SleepInhibitor(QDBusConnection(QStringLiteral("no bus"))),
                         wake, timers};
    settings.set(sk::backupJobs, {job(1, 45)});
    settings.set(sk::wakeForBackups, true);
    wake->answer(true, true);

    // 13:00 in London: the first wake is at 01:45, 12 h 45 min away.
    timers->advance(12h + 47min);
    ASSERT_EQ(wake->commands.size(), 2);
    wake->answer(true, true);

    // Awake for an hour after the backup, then suspended until the alarm goes off at 01:45.
    timers->advance(1h);
    timers->suspend(23h - 2min);
    timers->advance(2min);
    ASSERT_EQ(wake->commands.size(), 3);
    EXPECT_EQ(wake->commands.last(), QStringLiteral("set 01:45"));
}

TEST(PowerManager, ALaterRunKeepsArmingAClockAlarmAppliedBefore)
{
    const struct {
        const char *name;
        bool rearmDaily;
        bool cancelled;
        QStringList laterCommands;
    } cases[] = {
        {"a clock alarm", true, false, {QStringLiteral("set 01:45")}},
        {"a system timer", false, false, {}},
        {"a cancelled clock alarm", true, true, {}},
    };
    // Each case has its own store. The inner scope destroys the earlier manager before the later
    // one is built, so only what was left in the store carries over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        AppSettings settings{store};
        {
            auto wake = std::make_shared<RecordingWakeScheduler>();
            PowerManager earlier{settings,
                                 new SleepInhibitor(QDBusConnection(QStringLiteral("no bus"))),
                                 wake, std::make_shared<ManualTimers>()};
            settings.set(sk::backupJobs, {job(1, 45)});
            settings.set(sk::wakeForBackups, true);
            wake->answer(true, c.rearmDaily);
            if (c.cancelled) {
                settings.set(sk::wakeForBackups, false);
                wake->answer(true);
            }
        }

        // The next start of the application, 13:00 in London: the alarm goes off at 01:45.
        auto wake = std::make_shared<RecordingWakeScheduler>();
        auto timers = std::make_shared<ManualTimers>();
        PowerManager later{settings, new SleepInhibitor(QDBusConnection(QStringLiteral("no bus"))),
                           wake, timers};
        // Only an applied clock alarm that was not cancelled is set again after the wake. A system
        // timer and a cancelled alarm send nothing.
        timers->advance(12h + 47min);
        EXPECT_EQ(wake->commands, c.laterCommands);
    }
}

// After a set answered as a system timer, three days pass with no re-arm.
TEST_F(PowerManagerTest, ASystemTimerIsNotArmedAgain)
{
    settings.set(sk::backupJobs, {job(1, 45)});
    settings.set(sk::wakeForBackups, true);
    wake->answer(true, false);
    timers->advance(72h);
    EXPECT_EQ(wake->commands.size(), 1);
}

// The login entry file appears and disappears with the setting, and its Exec line holds the value
// built from this test binary's path. Disabling again when the file is already gone leaves it
// absent.
TEST_F(PowerManagerTest, TheLoginItemFollowsTheSetting)
{
    const QString entry = LoginItem::filePath();
    settings.set(sk::openAtLogin, true);
    ASSERT_TRUE(QFileInfo::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(
        "\nExec=" + LoginItem::execValue(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));

    settings.set(sk::openAtLogin, false);
    EXPECT_FALSE(QFileInfo::exists(entry));
    PowerManager::setLoginItemEnabled(false);
    EXPECT_FALSE(QFileInfo::exists(entry));
}
