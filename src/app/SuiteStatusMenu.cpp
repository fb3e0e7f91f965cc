/*
 * Builds the tray menu as plain values, afresh on each call to entries(), from the settings'
 * backup jobs, the running tasks' phases and the installed applications. The constructor fills in
 * live sources for empty installation and backup-status hooks. Task phases and the display zone
 * are looked up at call time when no hook is given. entries() asks copyStatusLine,
 * backupStatusLine and installedSuiteApps in menu order. For backups, a running job takes
 * precedence; otherwise the earliest next start among enabled, scheduled jobs is shown.
 */
#include "app/SuiteStatusMenu.h"

#include "app/AppState.h"
#include "app/ProductLinks.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DesktopApps.h"

#include <QLocale>

#include <algorithm>

namespace {

// Reports a job as running only when an AppState exists and its scheduler gives the running kind;
// with no state, no job runs.
class SchedulerStatus : public BackupStatusSource {
public:
    bool isRunning(const BackupJob &job, const QDateTime &now) const override
    {
        const AppState *state = AppState::current();
        return state && state->backupScheduler().status(job, now).kind ==
                            BackupScheduler::JobStatus::Kind::running;
    }
};

// Shorthand so each row of entries() is one call; desktopId stays empty except on openApp rows.
SuiteMenuEntry line(SuiteMenuEntry::Kind kind, const QString &text, bool enabled,
                    const QString &desktopId = {})
{
    return {kind, text, enabled, desktopId};
}

} // namespace

std::shared_ptr<BackupStatusSource> BackupStatusSource::fromAppState()
{
    return std::make_shared<SchedulerStatus>();
}

SuiteStatusMenu::SuiteStatusMenu(AppSettings &settings, Environment environment)
    : m_settings(settings), m_environment(std::move(environment))
{
    // Only empty hooks are filled, so a test's own sources are kept; taskPhases and timeZone stay
    // empty and are resolved at call time.
    if (!m_environment.backupStatus)
        m_environment.backupStatus = BackupStatusSource::fromAppState();
    if (!m_environment.isInstalled)
        m_environment.isInstalled = [](const QString &desktopId) {
            return desktopapps::findApplication(desktopId).has_value();
        };
}

const QList<SuiteApp> &SuiteStatusMenu::suiteApps()
{
    // Built once on first call and shared by every instance; installedSuiteApps and the menu keep
    // this order.
    static const QList<SuiteApp> apps{
        {QStringLiteral("Tarnwick Copy"), productlinks::copyDesktopId()},
        {QStringLiteral("Tarnwick View"), productlinks::viewDesktopId()},
        {QStringLiteral("Tarnwick Social"), productlinks::socialDesktopId()},
    };
    return apps;
}

QList<TaskPhase> SuiteStatusMenu::taskPhases() const
{
    // A test hook takes over; otherwise each task's phase in AppState's order, or an empty list
    // when there is no state.
    if (m_environment.taskPhases)
        return m_environment.taskPhases();
    QList<TaskPhase> phases;
    if (const AppState *state = AppState::current()) {
        for (const auto &task : state->tasks())
            phases.append(task->phase());
    }
    return phases;
}

QString SuiteStatusMenu::copyStatusLine() const
{
    const QList<TaskPhase> phases = taskPhases();
    // Only active phases count: with three tasks of which two are active, the line reads "Copying
    // 2 cards…".
    const auto active = std::count_if(phases.begin(), phases.end(),
                                      [](const TaskPhase &phase) { return phase.isActive(); });
    if (active == 0)
        return QStringLiteral("Idle — waiting for cards");
    if (active == 1)
        return QStringLiteral("Copying 1 card…");
    return QStringLiteral("Copying %1 cards…").arg(active);
}

QDateTime SuiteStatusMenu::inZone(const QDateTime &time) const
{
    return m_environment.timeZone ? time.toTimeZone(*m_environment.timeZone) : time.toLocalTime();
}

std::optional<QString> SuiteStatusMenu::backupStatusLine(const QDateTime &now) const
{
    // Disabled jobs are ignored entirely; with none enabled there is no backup line at all.
    QList<BackupJob> enabled;
    for (const BackupJob &job : m_settings.get(settingkeys::backupJobs)) {
        if (job.enabled)
            enabled.append(job);
    }
    if (enabled.isEmpty())
        return std::nullopt;
    // Any running job wins before any schedule is worked out.
    for (const BackupJob &job : enabled) {
        if (m_environment.backupStatus->isRunning(job, now))
            return QStringLiteral("Backup running now");
    }

    std::optional<QDateTime> earliest;
    for (const BackupJob &job : enabled) {
        // A job without a manualOnly value counts as scheduled; if every enabled job is
        // manual-only, no line is shown.
        if (job.manualOnly.value_or(false))
            continue;
        const QDateTime next = nextBackup(job, now);
        if (!earliest || next < *earliest)
            earliest = next;
    }
    if (!earliest)
        return std::nullopt;
    return QStringLiteral("Next backup: ") + formatBackupTime(*earliest, now);
}

QDateTime SuiteStatusMenu::nextBackup(const BackupJob &job, const QDateTime &now) const
{
    // The window test and the next start use the same zone as the displayed time, so they agree
    // with what the user reads.
    const std::optional<QTimeZone> &zone = m_environment.timeZone;
    // A job inside its window that is not running (it may have finished today) is due now.
    if (zone ? job.isWithinWindow(now, *zone) : job.isWithinWindow(now))
        return now;
    return zone ? job.nextWindowStart(now, *zone) : job.nextWindowStart(now);
}

QString SuiteStatusMenu::formatBackupTime(const QDateTime &when, const QDateTime &now) const
{
    // Compares dates in the display zone: 14:30 on the same day shows as "today 14:30", and 02:00
    // on the next day as a weekday and "02:00".
    const QDateTime shown = inZone(when);
    const bool today = shown.date() == inZone(now).date();
    return QLocale().toString(shown, today ? QStringLiteral("'today' HH:mm")
                                           : QStringLiteral("ddd HH:mm"));
}

QList<SuiteApp> SuiteStatusMenu::installedSuiteApps() const
{
    QList<SuiteApp> installed;
    for (const SuiteApp &app : suiteApps()) {
        if (m_environment.isInstalled(app.desktopId))
            installed.append(app);
    }
    return installed;
}

QList<SuiteMenuEntry> SuiteStatusMenu::entries(const QDateTime &now) const
{
    using Kind = SuiteMenuEntry::Kind;
    QList<SuiteMenuEntry> menu;
    // Status lines are disabled so they read as text, not actions.
    menu.append(line(Kind::status, copyStatusLine(), false));
    if (const std::optional<QString> backup = backupStatusLine(now))
        menu.append(line(Kind::status, *backup, false));
    menu.append(line(Kind::separator, {}, false));
    // The main entry is always offered, whatever the install check says.
    menu.append(line(Kind::openMain, QStringLiteral("Open Tarnwick Copy"), true));
    for (const SuiteApp &app : installedSuiteApps()) {
        // This application's own row is already covered by openMain, so it is skipped here.
        if (app.desktopId == productlinks::copyDesktopId())
            continue;
        menu.append(line(Kind::openApp, QStringLiteral("Open ") + app.name, true, app.desktopId));
    }
    menu.append(line(Kind::separator, {}, false));
    menu.append(line(Kind::checkForUpdates, QStringLiteral("Check for Updates…"), true));
    menu.append(line(Kind::contactSupport, QStringLiteral("Contact Support…"), true));
    return menu;
}
