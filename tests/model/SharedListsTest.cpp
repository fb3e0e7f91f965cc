// Lists kept in the settings file that several processes write: each write puts in what its
// process changed, entry by entry, over the list as stored then, so no entry another process
// added is lost, and a process takes in what others wrote when it asks.

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "support/EventWait.h"
#include "support/FileFixtures.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace sharedlists {

namespace sk = settingkeys;

BackupJob job(const QString &name)
{
    BackupJob made;
    made.name = name;
    made.sourcePath = QStringLiteral("/photos/") + name;
    made.destinationPaths = {QStringLiteral("/media/backup")};
    return made;
}

QStringList names(const QList<BackupJob> &jobs)
{
    QStringList list;
    for (const BackupJob &j : jobs)
        list.append(j.name);
    return list;
}

// Two processes' settings over one file: each with its own store, as two launches have.
struct TwoProcesses {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/defaults.json");
    JsonDefaultsStore firstStore{path};
    JsonDefaultsStore secondStore{path};
    AppSettings first{firstStore};
    AppSettings second{secondStore};
    QList<BackupJob> stored() const
    {
        JsonDefaultsStore reopened(path);
        return AppSettings(reopened).get(sk::backupJobs);
    }
};

} // namespace sharedlists

using namespace sharedlists;

// Both started with jobs A and B; the second changes the list it read at start after the
// first changed it.
TEST(SharedLists, AJobListWrittenByAnotherProcessKeepsItsChanges)
{
    const BackupJob a = job(QStringLiteral("A"));
    const BackupJob b = job(QStringLiteral("B"));
    struct Case {
        const char *name;
        std::function<QList<BackupJob>(QList<BackupJob>)> firstDoes;
        std::function<QList<BackupJob>(QList<BackupJob>)> secondDoes;
        QStringList kept;
    };
    const auto add = [](const QString &name) {
        return [name](QList<BackupJob> jobs) {
            jobs.append(job(name));
            return jobs;
        };
    };
    const auto removeA = [](QList<BackupJob> jobs) {
        jobs.removeFirst();
        return jobs;
    };
    const auto renameA = [](QList<BackupJob> jobs) {
        jobs.first().name = QStringLiteral("A2");
        return jobs;
    };
    const auto completeB = [](QList<BackupJob> jobs) {
        jobs.last().lastCompleted = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
        return jobs;
    };
    const QList<Case> cases = {
        // The writer's own entries first, in its order, then those added elsewhere.
        {"both add a job",
         add(QStringLiteral("C")),
         add(QStringLiteral("D")),
         {"A", "B", "D", "C"}},
        {"one removes, the other records a run", removeA, completeB, {"B"}},
        {"one edits, the other records a run", renameA, completeB, {"A2", "B"}},
        {"an edit of a job removed elsewhere", removeA, renameA, {"B"}},
        {"one removes what the other adds after", removeA, add(QStringLiteral("C")), {"B", "C"}},
    };
    for (const Case &c : cases) {
        TwoProcesses processes;
        processes.first.set(sk::backupJobs, {a, b});
        processes.second.refresh(SettingKey::backupJobs);
        processes.first.set(sk::backupJobs, c.firstDoes(processes.first.get(sk::backupJobs)));
        processes.second.set(sk::backupJobs, c.secondDoes(processes.second.get(sk::backupJobs)));
        const QList<BackupJob> stored = processes.stored();
        EXPECT_EQ(names(stored), c.kept) << c.name;
        // The writer holds what it wrote, the other's changes included.
        EXPECT_EQ(processes.second.get(sk::backupJobs), stored) << c.name;
        if (QString(c.name).contains(QStringLiteral("records a run"))) {
            EXPECT_TRUE(stored.last().lastCompleted.has_value()) << c.name;
        }
    }
}

// A list one process does not change stays as stored; a refresh takes in what another wrote and
// says so, once.
TEST(SharedLists, ARefreshTakesInWhatAnotherProcessWrote)
{
    TwoProcesses processes;
    QStringList told;
    QObject::connect(&processes.second, &AppSettings::changed,
                     [&](const QString &key) { told.append(key); });
    processes.first.set(sk::backupJobs, {job(QStringLiteral("A"))});
    EXPECT_TRUE(processes.second.get(sk::backupJobs).isEmpty());
    processes.second.refresh(SettingKey::backupJobs);
    processes.second.refresh(SettingKey::backupJobs);
    EXPECT_EQ(names(processes.second.get(sk::backupJobs)), QStringList{"A"});
    EXPECT_EQ(told, QStringList{QStringLiteral("backupJobs")});

    // Data another process left that does not read is not taken for an empty list.
    processes.firstStore.setData(QStringLiteral("backupJobs"), "not json");
    processes.second.refresh(SettingKey::backupJobs);
    EXPECT_EQ(names(processes.second.get(sk::backupJobs)), QStringList{"A"});
    processes.second.set(sk::backupJobs, {job(QStringLiteral("B"))});
    EXPECT_EQ(names(processes.stored()), QStringList{"B"});
}

// The child half of the next test: remembers one destination as a copy's start does.
TEST(SharedLists, ChildRemembersADestination)
{
    const QString where = qEnvironmentVariable("TARNWICK_SHARED_LISTS_CHILD");
    if (where.isEmpty())
        GTEST_SKIP() << "run by FiveLaunchesAtOnceKeepEveryRecentDestination only";
    const QStringList given = where.split(u'|');
    JsonDefaultsStore store(given[0]);
    AppSettings settings(store);
    // Every child waits for the others before it writes, so the writes meet.
    testsupport::writeFile(given[0] + QStringLiteral(".ready-") + given[1], {});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QFileInfo::exists(given[0] + QStringLiteral(".go")); }, 120000));
    settings.rememberDestination(QStringLiteral("/media/") + given[1]);
    settings.rememberShareURL(QStringLiteral("/media/") + given[1], [&](const QUrl &) {
        return std::optional<QUrl>(QUrl(QStringLiteral("smb://nas/") + given[1]));
    });
    ASSERT_TRUE(store.writeError().isEmpty()) << qPrintable(store.writeError());
}

TEST(SharedLists, FiveLaunchesAtOnceKeepEveryRecentDestination)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    std::vector<std::unique_ptr<QProcess>> launches;
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("card%1").arg(i);
        expected.append(QStringLiteral("/media/") + name);
        auto launch = std::make_unique<QProcess>();
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("TARNWICK_SHARED_LISTS_CHILD"), path + u'|' + name);
        launch->setProcessEnvironment(variables);
        launch->setProcessChannelMode(QProcess::ForwardedChannels);
        launch->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SharedLists.ChildRemembersADestination")});
        ASSERT_TRUE(launch->waitForStarted());
        launches.push_back(std::move(launch));
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return QDir(dir.path()).entryList({QStringLiteral("*.ready-*")}).size() == 5; },
        120000));
    testsupport::writeFile(path + QStringLiteral(".go"), {});
    for (const auto &launch : launches) {
        ASSERT_TRUE(launch->waitForFinished(120000));
        EXPECT_EQ(launch->exitCode(), 0);
    }
    JsonDefaultsStore store(path);
    AppSettings settings(store);
    QStringList recent = settings.get(sk::recentDestinations);
    recent.sort();
    EXPECT_EQ(recent, expected);
    EXPECT_EQ(settings.get(sk::destinationShareURLs).size(), 5);
}
