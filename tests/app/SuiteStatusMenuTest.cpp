// The tray menu's model: the copy status and next-backup lines for the task phases and backup
// jobs, the family applications found by desktop id, and the order of the whole menu.

#include "app/SuiteStatusMenu.h"

#include "model/AppSettings.h"
#include "model/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sk = settingkeys;

namespace {

using Kind = SuiteMenuEntry::Kind;

// Every case's clock and the menu's own time zone are this one zone, so the hours passed to at()
// read straight into expected lines such as "today 22:00".
const QTimeZone zone(QByteArrayLiteral("America/New_York"));

// 10 March 2026 is a Tuesday.
QDateTime at(int hour, int minute)
{
    // Every case sits on one fixed day in the shared zone, so weekday names in expected
    // next-backup lines, such as "Wed", do not change from run to run.
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute), zone);
}

// Fills only the fields the status lines depend on. With manualOnly left at nullopt, the cases
// treat a job as scheduled. With true, the job never sets the next backup and shows only as
// "Backup running now".
BackupJob job(const QString &name, int startHour, int endHour, bool enabled = true,
              std::optional<bool> manualOnly = std::nullopt)
{
    BackupJob made;
    made.name = name;
    made.startHour = startHour;
    made.endHour = endHour;
    made.enabled = enabled;
    made.manualOnly = manualOnly;
    return made;
}

// The scheduler's answer, by job name.
class RunningJobs : public BackupStatusSource {
public:
    explicit RunningJobs(QSet<QString> names) : m_names(std::move(names)) {}
    // Ignores the moment it is asked about, so a named job counts as running at any time, even
    // outside its window or when disabled. The cases rely on this to show which of those the menu
    // filters out itself.
    bool isRunning(const BackupJob &job, const QDateTime &) const override
    {
        return m_names.contains(job.name);
    }

private:
    QSet<QString> m_names;
};

// Collects the leading status entries and stops at the first entry of another kind. Status entries
// that come after it are not counted, so the test checks separately that a separator ends the
// block.
QStringList statusLines(const QList<SuiteMenuEntry> &entries)
{
    QStringList lines;
    for (const SuiteMenuEntry &entry : entries) {
        if (entry.kind != Kind::status)
            break;
        lines.append(entry.text);
    }
    return lines;
}

TEST(SuiteStatusMenu, StatusLinesForTasksAndBackupJobs)
{
    // Pins the default locale so that counts and weekday abbreviations come out in English on any
    // machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QString idle = QStringLiteral("Idle — waiting for cards");
    struct Case {
        const char *name;
        std::optional<QList<TaskPhase>> phases; // none: no application state at all
        QList<BackupJob> jobs;
        QSet<QString> running;
        QDateTime now;
        QStringList lines;
    };
    // The phases ready, done, failed, cancelled and idle add nothing. Scanning, reconnecting,
    // finishing and copying each count as one card being copied, so two scanning plus one done
    // gives "Copying 2 cards…". A disabled job is never shown, even if it is reported running. A
    // window already open but idle gives the current time as the next backup. The next-backup line
    // uses the earliest start among scheduled jobs, rolling to the next day once today's window
    // has passed.
    const QList<Case> cases{
        {"no state", std::nullopt, {}, {}, at(12, 0), {idle}},
        {"a ready task", QList{TaskPhase::ready()}, {}, {}, at(12, 0), {idle}},
        {"finished tasks",
         QList{TaskPhase::done(), TaskPhase::failed(QStringLiteral("x")), TaskPhase::cancelled(),
               TaskPhase::idle()},
         {},
         {},
         at(12, 0),
         {idle}},
        {"one copying",
         QList{TaskPhase::copying()},
         {},
         {},
         at(12, 0),
         {QStringLiteral("Copying 1 card…")}},
        {"two scanning and one done",
         QList{TaskPhase::scanning(), TaskPhase::scanning(), TaskPhase::done()},
         {},
         {},
         at(12, 0),
         {QStringLiteral("Copying 2 cards…")}},
        {"reconnecting and finishing count",
         QList{TaskPhase::reconnecting(3), TaskPhase::finishing(), TaskPhase::copying()},
         {},
         {},
         at(12, 0),
         {QStringLiteral("Copying 3 cards…")}},
        {"only a disabled job, even one said to run",
         {},
         {job("off", 22, 6, false)},
         {"off"},
         at(12, 0),
         {idle}},
        {"only manual-only jobs, none running",
         {},
         {job("manual", 22, 6, true, true)},
         {},
         at(12, 0),
         {idle}},
        {"a manual-only job running",
         {},
         {job("manual", 22, 6, true, true)},
         {"manual"},
         at(12, 0),
         {idle, QStringLiteral("Backup running now")}},
        {"a running job wins over a later window",
         {},
         {job("night", 22, 6), job("busy", 1, 2)},
         {"busy"},
         at(12, 0),
         {idle, QStringLiteral("Backup running now")}},
        {"night window before it opens",
         {},
         {job("night", 22, 6)},
         {},
         at(21, 0),
         {idle, QStringLiteral("Next backup: today 22:00")}},
        {"night window open but not running",
         {},
         {job("night", 22, 6)},
         {},
         at(23, 30),
         {idle, QStringLiteral("Next backup: today 23:30")}},
        {"window already past today",
         {},
         {job("early", 2, 4)},
         {},
         at(10, 0),
         {idle, QStringLiteral("Next backup: Wed 02:00")}},
        {"the earliest job counts",
         {},
         {job("early", 2, 4), job("evening", 20, 21), job("manual", 11, 12, true, true)},
         {},
         at(10, 0),
         {idle, QStringLiteral("Next backup: today 20:00")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings object is shared, so each case overwrites the saved job list before it
        // builds its menu. Otherwise one case's jobs would leak into the next case.
        AppSettings &settings = AppSettings::shared();
        settings.set(sk::backupJobs, c.jobs);
        SuiteStatusMenu::Environment environment;
        // Leaving taskPhases unset is how a case expresses "no application state at all", which
        // the "no state" case expects to read as idle.
        if (c.phases)
            environment.taskPhases = [phases = *c.phases] { return phases; };
        environment.backupStatus = std::make_shared<RunningJobs>(c.running);
        // No family application counts as installed. Only the status block and the separator after
        // it are checked here.
        environment.isInstalled = [](const QString &) { return false; };
        environment.timeZone = zone;
        const SuiteStatusMenu menu(settings, environment);

        const QList<SuiteMenuEntry> entries = menu.entries(c.now);
        EXPECT_EQ(statusLines(entries), c.lines);
        // The list must be longer than the status lines so that index lines.size() exists. That
        // entry must be the separator that closes the status block.
        ASSERT_GT(entries.size(), c.lines.size());
        EXPECT_EQ(entries[c.lines.size()].kind, Kind::separator);
        // Status lines are information only, so each one must be disabled.
        for (const SuiteMenuEntry &entry : entries.mid(0, c.lines.size()))
            EXPECT_FALSE(entry.enabled);
    }
}

// Writes id.desktop under dataDir/applications, the folder where desktop entries are found for
// each XDG data directory. A failed ASSERT here returns only from this helper, not from the test.
void writeEntry(const QString &dataDir, const QString &id, const QByteArray &body)
{
    ASSERT_TRUE(QDir().mkpath(dataDir + QStringLiteral("/applications")));
    QFile file(dataDir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

TEST(SuiteStatusMenu, ListsOnlyInstalledFamilyApplicationsAndNeverItself)
{
    // Only the test's own data folders are looked at.
    QTemporaryDir home;
    QTemporaryDir system;
    // The XDG variables are saved so they can be put back after the menu has looked. Meanwhile,
    // the user and system data folders point at two empty temporary folders.
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=App\nExec=app\n";
    // The first two ids are visible in the user folder. The third is hidden there by Hidden=true
    // but visible in the system folder. The expected result leaves it out, so the user folder's
    // hidden entry takes precedence over the system one.
    writeEntry(home.path(), QStringLiteral("tarnwick-copy"), entry);
    writeEntry(home.path(), QStringLiteral("tarnwick-view"), entry);
    writeEntry(home.path(), QStringLiteral("tarnwick-social"),
               "[Desktop Entry]\nType=Application\nName=App\nHidden=true\n");
    writeEntry(system.path(), QStringLiteral("tarnwick-social"), entry);

    AppSettings::shared().set(sk::backupJobs, {});
    SuiteStatusMenu::Environment environment;
    // With no tasks and no jobs, the status block is just the idle line. isInstalled is left at
    // its default here, so installation is decided from the desktop files written above.
    environment.taskPhases = [] { return QList<TaskPhase>(); };
    const SuiteStatusMenu menu(AppSettings::shared(), environment);
    const QList<SuiteApp> installed = menu.installedSuiteApps();
    const QList<SuiteMenuEntry> entries = menu.entries(QDateTime::currentDateTime());
    // Both queries run before the variables are restored, so both see only the temporary folders.
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);

    // installedSuiteApps reports the first two family applications, including the one that is the
    // menu's own. entries() turns that one into the openMain line and gives only the other an
    // openApp line, which carries its desktop id.
    EXPECT_EQ(installed,
              (QList<SuiteApp>{SuiteStatusMenu::suiteApps()[0], SuiteStatusMenu::suiteApps()[1]}));
    // The full layout is: the disabled status block, a separator, the open-main line, one line per
    // other installed application, a second separator, then the two fixed actions.
    const QList<SuiteMenuEntry> expected{
        {Kind::status, QStringLiteral("Idle — waiting for cards"), false, {}},
        {Kind::separator, {}, false, {}},
        {Kind::openMain, QStringLiteral("Open Tarnwick Copy"), true, {}},
        {Kind::openApp, QStringLiteral("Open Tarnwick View"), true,
         QStringLiteral("tarnwick-view")},
        {Kind::separator, {}, false, {}},
        {Kind::checkForUpdates, QStringLiteral("Check for Updates…"), true, {}},
        {Kind::contactSupport, QStringLiteral("Contact Support…"), true, {}},
    };
    EXPECT_EQ(entries, expected);
}

TEST(SuiteStatusMenu, MainWindowLineStaysWhenNothingIsInstalled)
{
    AppSettings::shared().set(sk::backupJobs, {});
    SuiteStatusMenu::Environment environment;
    // With nothing installed the open-main line still appears. Only openApp lines depend on
    // isInstalled.
    environment.isInstalled = [](const QString &) { return false; };
    const SuiteStatusMenu menu(AppSettings::shared(), environment);
    QList<Kind> kinds;
    for (const SuiteMenuEntry &entry : menu.entries(QDateTime::currentDateTime()))
        kinds.append(entry.kind);
    EXPECT_EQ(kinds, (QList<Kind>{Kind::status, Kind::separator, Kind::openMain, Kind::separator,
                                  Kind::checkForUpdates, Kind::contactSupport}));
}

} // namespace
