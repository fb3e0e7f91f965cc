#pragma once

// Keeps the computer awake while copies run (a logind sleep inhibitor), asks it to wake every day
// in time for the earliest scheduled backup (through the one privileged wake helper), and switches
// the login item (an XDG autostart file). Main thread only.

#include "copy/TaskServices.h"

#include <QObject>

#include <memory>

class PowerManager : public QObject, public PowerManagement {
    Q_OBJECT

public:
    // The application's one instance, made on first use over AppSettings::shared().
    static std::shared_ptr<PowerManager> shared();

    // PowerManagement: the copy engine reports each task that turns active or inactive.
    void addActiveCopy(const QObject *task) override;
    void removeActiveCopy(const QObject *task) override;
    // Holds the inhibitor while any copy is active and the setting is on; releases it otherwise.
    void updateSleepAssertion() override;

    // Brings the daily wake time in line with the backup jobs; returns at once.
    void applyWakeSchedule();

    // Writes the autostart entry when `enabled`, removes it when not (only if it is there).
    static void setLoginItemEnabled(bool enabled);
};
