#include "app/PowerManager.h"

#include "app/AppState.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DefaultsStore.h"
#include "platform/LoginItem.h"
#include "platform/SleepInhibitor.h"
#include "platform/WakeSchedule.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <chrono>

namespace {

QString wakeTimeText(qint64 hour, qint64 minute)
{
    return QStringLiteral("%1:%2:00")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

// A stored hour or minute far out of range must not wrap into a valid one.
int narrowed(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, -1, 60));
}

// The earliest enabled job that is not manual-only; the first in the list wins a tie.
const BackupJob *earliestScheduledJob(const QList<BackupJob> &jobs)
{
    const BackupJob *earliest = nullptr;
    for (const BackupJob &job : jobs) {
        if (!job.enabled || job.manualOnly.value_or(false))
            continue;
        if (!earliest || std::pair(job.startHour, job.startMinute) <
                             std::pair(earliest->startHour, earliest->startMinute))
            earliest = &job;
    }
    return earliest;
}

// The job whose start is the daily wake time, or none when nothing should wake the computer.
const BackupJob *wakeJob(const AppSettings &settings)
{
    if (!settings.get(settingkeys::wakeForBackups))
        return nullptr;
    return earliestScheduledJob(settings.get(settingkeys::backupJobs));
}

// Set while the applied wake time lives in the clock's one-shot alarm, so that a later run of the
// application keeps arming it each day.
QString rearmDailyKey()
{
    return QStringLiteral("appliedWakeTimeRearmDaily");
}

} // namespace

PowerManager::PowerManager(AppSettings &settings, SleepInhibitor *inhibitor,
                           std::shared_ptr<WakeScheduler> wakeScheduler,
                           std::shared_ptr<AppTimers> timers, QObject *parent)
    : QObject(parent), m_settings(settings), m_inhibitor(inhibitor),
      m_wakeScheduler(std::move(wakeScheduler)), m_timers(std::move(timers))
{
    m_inhibitor->setParent(this);
    connect(&m_settings, &AppSettings::changed, this, &PowerManager::settingChanged);
    resumeDailyRearm();
}

PowerManager::~PowerManager() = default;

std::shared_ptr<PowerManager> PowerManager::shared()
{
    // Lives for the whole run and is never torn down, like the settings it follows.
    static const std::shared_ptr<PowerManager> instance(
        new PowerManager(AppSettings::shared(), new SleepInhibitor(QDBusConnection::systemBus()),
                         std::make_shared<WakeSchedule>(WakeSchedule::installed()),
                         AppTimers::system()),
        [](PowerManager *) {});
    return instance;
}

void PowerManager::addActiveCopy(const QObject *task)
{
    m_activeCopies.insert(task);
}

void PowerManager::removeActiveCopy(const QObject *task)
{
    m_activeCopies.remove(task);
}

void PowerManager::updateSleepAssertion()
{
    if (!m_activeCopies.isEmpty() && m_settings.get(settingkeys::preventSleepWhileCopying))
        m_inhibitor->acquire();
    else
        m_inhibitor->release();
}

bool PowerManager::isPreventingSleep() const
{
    return m_inhibitor->isHeld();
}

QString PowerManager::appliedWakeTimeKey()
{
    return QStringLiteral("appliedWakeTime");
}

std::optional<QString> PowerManager::wakeTarget(const AppSettings &settings)
{
    if (const BackupJob *job = wakeJob(settings))
        return wakeTimeText(job->startHour, job->startMinute);
    return std::nullopt;
}

void PowerManager::applyWakeSchedule()
{
    const std::optional<QString> applied = m_settings.defaults().stringValue(appliedWakeTimeKey());
    const BackupJob *job = wakeJob(m_settings);
    if (!job) {
        if (applied)
            run(WakeCommand{true, 0, 0, QString()});
        return;
    }
    const QString target = wakeTimeText(job->startHour, job->startMinute);
    if (target != applied)
        run(WakeCommand{false, narrowed(job->startHour), narrowed(job->startMinute), target});
}

void PowerManager::run(const WakeCommand &command)
{
    if (m_pendingCommand == command)
        return;
    m_pendingCommand = command;
    const quint64 sequence = ++m_commandSequence;
    auto completion = [this, alive = QPointer(this), command, sequence](WakeResult result) {
        if (!alive)
            return;
        if (sequence == m_commandSequence)
            m_pendingCommand.reset();
        if (!result.succeeded)
            return; // left as it was: the next call tries again
        const quint64 generation = ++m_rearmGeneration;
        DefaultsStore &defaults = m_settings.defaults();
        if (command.cancel) {
            defaults.remove(appliedWakeTimeKey());
            defaults.remove(rearmDailyKey());
            return;
        }
        defaults.setString(appliedWakeTimeKey(), command.time);
        if (!result.rearmDaily) {
            defaults.remove(rearmDailyKey());
            return;
        }
        defaults.setBool(rearmDailyKey(), true);
        rearmAfterNextWake(command.hour, command.minute, generation);
    };
    if (command.cancel)
        m_wakeScheduler->cancel(completion);
    else
        m_wakeScheduler->set(command.hour, command.minute, completion);
}

// An alarm applied before this run started is still armed once, by the helper: from its next
// wake on, this run arms it each day.
void PowerManager::resumeDailyRearm()
{
    const DefaultsStore &defaults = m_settings.defaults();
    if (!defaults.boolValue(rearmDailyKey()).value_or(false))
        return;
    const QTime applied = QTime::fromString(
        defaults.stringValue(appliedWakeTimeKey()).value_or(QString()), QStringLiteral("HH:mm:ss"));
    if (applied.isValid())
        rearmAfterNextWake(applied.hour(), applied.minute(), m_rearmGeneration);
}

// The clock's alarm wakes the computer once. A minute after it went off, it is set again for the
// next day.
void PowerManager::rearmAfterNextWake(int hour, int minute, quint64 generation)
{
    const QDateTime now = m_timers->now().toLocalTime();
    QDateTime wake(now.date(), QTime(hour, minute));
    if (wake <= now)
        wake = QDateTime(now.date().addDays(1), QTime(hour, minute));
    rearmAt(wake.addSecs(60), hour, minute, generation);
}

// Timers stand still while the computer is suspended, and the alarm may be the only thing that
// wakes it: one long timer could still be running when the alarm has gone off. So the wall clock
// is read again at least every minute until the moment has come.
void PowerManager::rearmAt(const QDateTime &moment, int hour, int minute, quint64 generation)
{
    using namespace std::chrono_literals;
    const auto remaining = std::chrono::milliseconds(m_timers->now().msecsTo(moment));
    const auto delay = std::clamp<std::chrono::milliseconds>(remaining, 0ms, 1min);
    m_timers->after(delay, this, [this, moment, hour, minute, generation] {
        if (generation != m_rearmGeneration)
            return;
        if (m_timers->now() < moment) {
            rearmAt(moment, hour, minute, generation);
            return;
        }
        auto rearmed = [this, alive = QPointer(this), hour, minute, generation](WakeResult result) {
            if (!alive || generation != m_rearmGeneration ||
                (result.succeeded && !result.rearmDaily))
                return;
            rearmAfterNextWake(hour, minute, generation);
        };
        m_wakeScheduler->set(hour, minute, rearmed);
    });
}

void PowerManager::setLoginItemEnabled(bool enabled)
{
    LoginItem::current().setEnabled(enabled);
}

void PowerManager::settingChanged(const QString &key)
{
    if (key == AppSettings::keyName(SettingKey::preventSleepWhileCopying))
        updateSleepAssertion();
    else if (key == AppSettings::keyName(SettingKey::wakeForBackups) ||
             key == AppSettings::keyName(SettingKey::backupJobs))
        applyWakeSchedule();
    else if (key == AppSettings::keyName(SettingKey::openAtLogin))
        setLoginItemEnabled(m_settings.get(settingkeys::openAtLogin));
}
