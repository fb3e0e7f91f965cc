#pragma once

// What the tray menu shows, built afresh each time it opens: whether cards are copying, when the
// next backup runs, the family's installed applications and the fixed actions. Plain values only,
// so it is read without a tray host.

#include "model/SettingsRecords.h"
#include "model/TaskPhase.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;

// Whether a backup job runs at a given moment, as the backup scheduler reports it.
class BackupStatusSource {
public:
    virtual ~BackupStatusSource() = default;
    virtual bool isRunning(const BackupJob &job, const QDateTime &now) const = 0;

    // Asks the running application's backup scheduler; no job runs while there is no state.
    static std::shared_ptr<BackupStatusSource> fromAppState();
};

// One application of the product family.
struct SuiteApp {
    QString name;
    QString desktopId;

    friend bool operator==(const SuiteApp &, const SuiteApp &) = default;
};

// One line of the menu, in menu order.
struct SuiteMenuEntry {
    enum class Kind { status, separator, openMain, openApp, checkForUpdates, contactSupport };

    Kind kind = Kind::separator;
    QString text;
    bool enabled = false;
    QString desktopId; // openApp only

    friend bool operator==(const SuiteMenuEntry &, const SuiteMenuEntry &) = default;
};

class SuiteStatusMenu {
public:
    // What the menu reads; every member may be replaced by a test.
    struct Environment {
        // The phases of the running application's tasks; none reads AppState::current() (no
        // state: no tasks).
        std::function<QList<TaskPhase>()> taskPhases;
        // None: BackupStatusSource::fromAppState().
        std::shared_ptr<BackupStatusSource> backupStatus;
        // Whether an application is installed, by desktop id; none asks desktopapps.
        std::function<bool(const QString &desktopId)> isInstalled;
        // The zone the backup times are shown in; none: the process's local time.
        std::optional<QTimeZone> timeZone;
    };

    explicit SuiteStatusMenu(AppSettings &settings, Environment environment = {});

    // The family, in menu order; this application's own row comes first.
    static const QList<SuiteApp> &suiteApps();

    // "Idle — waiting for cards", "Copying 1 card…" or "Copying n cards…".
    QString copyStatusLine() const;
    // "Backup running now", "Next backup: …", or none when no enabled job has a next backup.
    std::optional<QString> backupStatusLine(const QDateTime &now) const;
    // The family rows whose application is installed, this one's included.
    QList<SuiteApp> installedSuiteApps() const;
    // The whole menu.
    QList<SuiteMenuEntry> entries(const QDateTime &now) const;

private:
    QList<TaskPhase> taskPhases() const;
    QDateTime inZone(const QDateTime &time) const;
    QDateTime nextBackup(const BackupJob &job, const QDateTime &now) const;
    QString formatBackupTime(const QDateTime &when, const QDateTime &now) const;

    AppSettings &m_settings;
    Environment m_environment;
};
