#pragma once

// Keeps the computer awake while copies run (a logind sleep inhibitor), asks it to wake every day
// in time for the earliest scheduled backup (through the one privileged wake helper), and switches
// the login item (an XDG autostart file). Main thread only.

#include "copy/TaskServices.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class AppSettings;
class AppTimers;
class SleepInhibitor;
class WakeScheduler;

class PowerManager : public QObject, public PowerManagement {
    Q_OBJECT

public:
    // Takes `inhibitor` as its child. Follows the settings it depends on by itself: switching
    // preventSleepWhileCopying, wakeForBackups, backupJobs or openAtLogin takes effect at once.
    PowerManager(AppSettings &settings, SleepInhibitor *inhibitor,
                 std::shared_ptr<WakeScheduler> wakeScheduler, std::shared_ptr<AppTimers> timers,
                 QObject *parent = nullptr);
    ~PowerManager() override;

    // The application's one instance, made on first use over AppSettings::shared().
    static std::shared_ptr<PowerManager> shared();

    // PowerManagement: the copy engine reports each task that turns active or inactive.
    void addActiveCopy(const QObject *task) override;
    void removeActiveCopy(const QObject *task) override;
    // Holds the inhibitor while any copy is active and the setting is on; releases it otherwise.
    void updateSleepAssertion() override;
    // Whether logind has handed over the inhibitor and it is held now.
    bool isPreventingSleep() const;

    // Brings the daily wake time in line with the backup jobs; returns at once.
    void applyWakeSchedule();

    // Writes the autostart entry when `enabled`, removes it when not (only if it is there).
    static void setLoginItemEnabled(bool enabled);

    // The user-defaults key of the wake time last applied successfully.
    static QString appliedWakeTimeKey();
    // The wake time the settings ask for, as "HH:MM:00", or none.
    static std::optional<QString> wakeTarget(const AppSettings &settings);

private:
    struct WakeCommand {
        bool cancel = false;
        int hour = 0;
        int minute = 0;
        QString time; // what "appliedWakeTime" holds after a successful set

        friend bool operator==(const WakeCommand &, const WakeCommand &) = default;
    };

    void settingChanged(const QString &key);
    void run(const WakeCommand &command);
    void resumeDailyRearm();
    void rearmAfterNextWake(int hour, int minute, quint64 generation);
    void rearmAt(const QDateTime &moment, int hour, int minute, quint64 generation);

    AppSettings &m_settings;
    SleepInhibitor *m_inhibitor;
    std::shared_ptr<WakeScheduler> m_wakeScheduler;
    std::shared_ptr<AppTimers> m_timers;
    QSet<const QObject *> m_activeCopies;
    // The command last started and not yet answered: the same command is not started twice.
    std::optional<WakeCommand> m_pendingCommand;
    quint64 m_commandSequence = 0;
    // Bumped whenever a new schedule takes hold, so a re-arm of an older one stops.
    quint64 m_rearmGeneration = 0;
};
