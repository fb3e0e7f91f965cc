/*
 * Tests SettingsSync, which mirrors a fixed set of setting keys between this computer's settings
 * and a key-value mirror shared with other computers. Each Computer owns a store, settings over
 * that store and a sync whose deferred jobs wait in a queue until the test runs them, so a test
 * controls when local changes are pushed and when remote ones are applied. Sync starts only while
 * the sync setting is on and a mirror exists. Start runs a first merge, remote changes pass
 * through AppSettings::reload, and local writes are gathered into one deferred push.
 */
#include "model/SettingsSync.h"

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Keychain.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <deque>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sk = settingkeys;

namespace {

// One computer: its defaults, its settings and its sync, whose deferred jobs run only when the
// test says so.
struct Computer {
    // Members are built in declaration order, so defaults exists before settings, and settings
    // before sync.
    explicit Computer(KeyValueMirror *mirror) : settings(defaults), sync(settings, mirror)
    {
        // Deferred work is queued here instead of running, which lets a test see what is pending.
        sync.setScheduler([this](std::function<void()> job) { jobs.push_back(std::move(job)); });
    }
    void turnOn()
    {
        settings.set(sk::iCloudSync, true);
        sync.start();
    }
    // Runs deferred jobs, including the ones they defer in turn; returns how many ran.
    int runJobs()
    {
        int ran = 0;
        // A job may queue further jobs; the loop runs those too, first in first out, until the
        // queue is empty.
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
            ++ran;
        }
        return ran;
    }

    MemoryDefaultsStore defaults;
    AppSettings settings;
    SettingsSync sync;
    std::deque<std::function<void()>> jobs;
};

QByteArray destinationsData(const QList<CloudDestination> &list)
{
    return records::encodeList(list);
}

} // namespace

TEST(SettingsSync, MirrorsExactlyTheKeysThatSettingsCanReload)
{
    QSet<QString> reloadable;
    for (SettingKey key : AppSettings::reloadableKeys())
        reloadable.insert(AppSettings::keyName(key));
    const QStringList &synced = SettingsSync::syncedKeys();
    EXPECT_EQ(synced.size(), 40);
    // Compared as sets, since the two lists need not share an order.
    EXPECT_EQ(QSet<QString>(synced.begin(), synced.end()), reloadable);
    EXPECT_FALSE(synced.contains("iCloudSync"));
    EXPECT_FALSE(synced.contains(SettingsSync::syncFolderKey()));
}

TEST(SettingsSync, StartsOnlyWhileSyncIsOnAndOnlyOnce)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.settings.set(sk::renamePattern, "{date}_{seq}");
    // Sync is off, so the start below must do nothing.
    mac.settings.set(sk::iCloudSync, false);

    mac.sync.start();
    EXPECT_FALSE(mac.sync.isStarted());
    EXPECT_EQ(mirror.synchronizeCount(), 0);
    EXPECT_TRUE(mirror.keys().isEmpty());

    mac.turnOn();
    EXPECT_TRUE(mac.sync.isStarted());
    EXPECT_EQ(mirror.synchronizeCount(), 1);
    // The first merge pushes the local value of a key the mirror lacks.
    EXPECT_EQ(mirror.value("renamePattern"), "{date}_{seq}");

    mac.sync.start();
    EXPECT_EQ(mirror.synchronizeCount(), 1) << "a second start runs no second merge";

    Computer noMirror(nullptr);
    noMirror.turnOn();
    // Without a mirror, turning the setting on cannot start sync.
    EXPECT_FALSE(noMirror.sync.isStarted());
}

TEST(SettingsSync, FirstMergeFillsGapsOnBothSidesAndKeepsConflicts)
{
    MemoryMirror mirror;
    // The remote side holds one key this side lacks and one key in conflict.
    mirror.changeExternally({{"renamePattern", "{date}_{seq}"}, {"destinationPath", "/media/B"}});
    Computer mac(&mirror);
    mac.settings.set(sk::presets, QList<SettingsPreset>{SettingsPreset{}});
    // Kept to show that the mirror receives the same stored bytes for a key only this side had.
    const QVariant presets = mac.defaults.value("presets");
    mac.settings.set(sk::destinationPath, "/media/A");
    mac.settings.set(sk::backupJobs, QList<BackupJob>{BackupJob{}});

    mac.turnOn();
    EXPECT_EQ(mac.settings.get(sk::renamePattern), "{date}_{seq}") << "shown at once";
    EXPECT_EQ(mac.defaults.stringValue("renamePattern"), "{date}_{seq}");
    EXPECT_EQ(mirror.value("presets"), presets);
    // Backup jobs are not a mirrored key and stay local.
    EXPECT_FALSE(mirror.value("backupJobs").isValid());
    EXPECT_EQ(mirror.value("destinationPath"), "/media/B");
    // At the first merge each side keeps its own value of the conflicting key.
    EXPECT_EQ(mac.settings.get(sk::destinationPath), "/media/A");

    // The next local change of any setting sends this computer's value of the conflict.
    mac.runJobs();
    mac.settings.set(sk::autoStartCopy, true);
    mac.runJobs();
    EXPECT_EQ(mirror.value("destinationPath"), "/media/A");
    EXPECT_EQ(mirror.value("autoStartCopy"), true);
}

TEST(SettingsSync, AppliesRemoteChangesOfMirroredKeysOnly)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.turnOn();
    mac.runJobs();

    // Neither key is mirrored, so the remote values are ignored and the local sync setting stays
    // on.
    mirror.changeExternally({{"backupJobs", QByteArray("[]")}, {"iCloudSync", false}});
    mac.runJobs();
    EXPECT_FALSE(mac.defaults.contains("backupJobs"));
    EXPECT_TRUE(mac.settings.get(sk::iCloudSync));

    mirror.changeExternally({{"concurrentFiles", qint64(0)}, {"verifyMode", "sha256"}});
    mac.runJobs();
    // Reload turns a stored 0 into 5 and an unknown mode into xxhash, and both repaired values
    // reach the mirror.
    EXPECT_EQ(mac.settings.get(sk::concurrentFiles), 5);
    EXPECT_EQ(mac.defaults.integerValue("concurrentFiles"), 5);
    EXPECT_EQ(mirror.value("concurrentFiles"), qint64(5)) << "the reload's value goes back up";
    EXPECT_EQ(mirror.value("verifyMode"), "xxhash");
}

TEST(SettingsSync, RemoteRemovalComesBackAsTheDefault)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.settings.set(sk::afterCopyEject, false);
    mac.turnOn();
    mac.runJobs();
    ASSERT_EQ(mirror.value("afterCopyEject"), false);

    mirror.changeExternally({{"afterCopyEject", QVariant()}});
    mac.runJobs();
    EXPECT_TRUE(mac.settings.get(sk::afterCopyEject));
    // A removed remote key comes back as its default, true here, in both the store and the mirror.
    EXPECT_EQ(mac.defaults.boolValue("afterCopyEject"), true);
    EXPECT_EQ(mirror.value("afterCopyEject"), true);
}

TEST(SettingsSync, SameJsonInOtherBytesIsNoChange)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.turnOn();
    mac.runJobs();

    // Another computer's encoder may order and space the same map differently. Sending our
    // bytes back would make it send its own again, for ever.
    const QByteArray theirs = "{ \"/media/B\": [\"raw\"],\n  \"/media/A\": [\"jpg\", \"video\"] }";
    mirror.changeExternally({{"mirrorKinds", theirs}});
    const int writesBefore = mirror.writeCount();
    mac.runJobs();
    const MirrorKinds expected{{"/media/A", {"jpg", "video"}}, {"/media/B", {"raw"}}};
    EXPECT_EQ(mac.settings.get(sk::mirrorKinds), expected);
    EXPECT_NE(mac.defaults.dataValue("mirrorKinds"), theirs) << "re-encoded by the reload";
    // The mirror still holds the other computer's bytes, so nothing was sent back even though the
    // local store re-encoded them.
    EXPECT_EQ(mirror.writeCount(), writesBefore);
    EXPECT_EQ(mirror.value("mirrorKinds"), theirs);
}

TEST(SettingsSync, BurstOfWritesIsPushedOnceAfterTheWriter)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.turnOn();
    mac.runJobs();
    const int writesBefore = mirror.writeCount();

    SettingsPreset preset;
    preset.name = "Wedding";
    preset.destinationPath = "/media/Wedding";
    preset.renamePattern = "{folder}_{seq}";
    // Applying a preset writes many keys in one call.
    mac.settings.apply(preset);
    EXPECT_EQ(mirror.writeCount(), writesBefore) << "nothing is sent inside the writer's call";
    // All of those writes share a single deferred push.
    ASSERT_EQ(mac.jobs.size(), 1u);

    mac.runJobs();
    EXPECT_EQ(mirror.value("destinationPath"), "/media/Wedding");
    EXPECT_EQ(mirror.value("activePresetName"), "Wedding");
    // Each key that differs is sent once; the keys that stay local are not sent.
    EXPECT_LE(mirror.writeCount() - writesBefore, 32);
    EXPECT_FALSE(mirror.value("excludedNameCharacters").isValid());
    // The push queued no further job, so nothing remains to run.
    EXPECT_EQ(mac.runJobs(), 0);
}

TEST(SettingsSync, PendingRemoteChangeWinsOverAnOlderLocalValue)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.settings.set(sk::renamePattern, "{seq}");
    mac.turnOn();
    mac.runJobs();

    // A local write of another key and a remote change arrive before either is handled.
    mac.settings.set(sk::autoStartCopy, true);
    mirror.changeExternally({{"renamePattern", "{date}_{seq}"}});
    mac.runJobs();
    // The remote value won over the older local one, and the unrelated local change was still
    // sent.
    EXPECT_EQ(mirror.value("renamePattern"), "{date}_{seq}");
    EXPECT_EQ(mac.settings.get(sk::renamePattern), "{date}_{seq}");
    EXPECT_EQ(mirror.value("autoStartCopy"), true);
}

TEST(SettingsSync, StopRemovesTheObserversAndStartMergesAgain)
{
    MemoryMirror mirror;
    Computer mac(&mirror);
    mac.turnOn();
    mac.runJobs();
    // After stop, neither remote changes nor local writes cross over.
    mac.sync.stop();
    EXPECT_FALSE(mac.sync.isStarted());

    mirror.changeExternally({{"renamePattern", "{date}"}});
    mac.settings.set(sk::namingRules, "Client first");
    mac.runJobs();
    // The remote rename did not arrive, and the local rule was not sent.
    EXPECT_NE(mac.settings.get(sk::renamePattern), "{date}");
    EXPECT_FALSE(mirror.value("namingRules").isValid());

    mac.sync.start();
    // The restart adds a second synchronize, one for each first merge.
    EXPECT_EQ(mirror.synchronizeCount(), 2);
    EXPECT_EQ(mirror.value("namingRules"), "Client first") << "the first merge ran again";
}

TEST(SettingsSync, TwoComputersSettleWithoutEchoes)
{
    // Two mirrors over one folder, one for each computer.
    QTemporaryDir folder;
    auto openMirror = [&] {
        FolderMirror::Opened opened = FolderMirror::open(folder.path());
        // open returns a variant; std::get takes the mirror alternative and throws if opening
        // failed instead.
        return std::move(std::get<std::unique_ptr<FolderMirror>>(opened));
    };
    auto folderA = openMirror();
    auto folderB = openMirror();
    Computer a(folderA.get());
    Computer b(folderB.get());
    a.turnOn();
    a.runJobs();
    // B picks up what A pushed before running its own first merge.
    folderB->synchronize();
    b.turnOn();
    b.runJobs();

    SettingsPreset preset;
    preset.name = "Studio";
    preset.concurrentFiles = 4; // a stored 0 reads as 5 and would come back once
    preset.destinationPath = "/media/Studio";
    preset.mirrorKinds = MirrorKinds{{"/media/Backup", {"raw"}}};
    a.settings.apply(preset);
    a.runJobs();

    // Counts, from here on, the changes A sees arriving from outside.
    QSignalSpy echoes(folderA.get(), &KeyValueMirror::changedExternally);
    // Three rounds of each side reading and handling the other's writes, enough for any echo to
    // show up.
    for (int round = 0; round < 3; ++round) {
        folderB->synchronize();
        b.runJobs();
        folderA->synchronize();
        a.runJobs();
    }
    EXPECT_EQ(b.settings.get(sk::destinationPath), "/media/Studio");
    EXPECT_EQ(b.settings.get(sk::activePresetName), std::optional<QString>("Studio"));
    EXPECT_EQ(b.settings.get(sk::mirrorKinds), *preset.mirrorKinds);
    EXPECT_EQ(echoes.count(), 0) << "B sent nothing back";
}

TEST(SettingsSync, MovedCloudDestinationLosesItsStoredSecret)
{
    TARNWICK_REQUIRE_KEYRING();
    MemoryMirror mirror;
    Computer mac(&mirror);
    CloudDestination moved{
        QUuid::createUuid(), "Studio", "s3.example.test", "eu-west-1", "photos", "", "AKID", {}};
    // Three destinations alike except for their ids, each given a stored secret under its id text.
    CloudDestination rebucketed = moved;
    rebucketed.id = QUuid::createUuid();
    CloudDestination renamed = moved;
    renamed.id = QUuid::createUuid();
    const QList<CloudDestination> local{moved, rebucketed, renamed};
    mac.settings.set(sk::cloudDestinations, local);
    for (const CloudDestination &d : local)
        ASSERT_FALSE(setKeychainString(QString("secret"), text::uuidText(d.id)));
    mac.turnOn();
    mac.runJobs();

    QList<CloudDestination> remote = local;
    // The remote side moves the first to another endpoint and the second to another bucket, and
    // only renames the third and changes its region.
    remote[0].endpoint = "s3.elsewhere.test";
    remote[1].bucket = "other-bucket";
    remote[2].name = "Studio (renamed)";
    remote[2].region = "us-east-1";
    mirror.changeExternally({{"cloudDestinations", destinationsData(remote)}});
    mac.runJobs();

    EXPECT_EQ(mac.settings.get(sk::cloudDestinations), remote);
    // A new endpoint or a new bucket drops the stored secret; a new name and region keep it.
    EXPECT_FALSE(keychainItemExists(text::uuidText(moved.id)));
    EXPECT_FALSE(keychainItemExists(text::uuidText(rebucketed.id)));
    EXPECT_EQ(keychainString(text::uuidText(renamed.id)), "secret");
}

TEST(SettingsSync, UsesTheSyncFolderTheUserChose)
{
    QTemporaryDir open;
    // Mode 0777 lets other users write to the folder, which setSyncFolder refuses.
    ASSERT_EQ(::chmod(QFile::encodeName(open.path()).constData(), 0777), 0);
    QTemporaryDir folder;
    Computer mac(nullptr);
    mac.settings.set(sk::renamePattern, "{date}_{seq}");
    mac.turnOn();
    EXPECT_FALSE(mac.sync.isStarted()) << "no folder chosen yet";

    const std::optional<KeyValueMirrorError> refused = mac.sync.setSyncFolder(open.path());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message.contains("Other users can change the sync folder"));
    // A refused folder leaves no mirror and no chosen folder.
    EXPECT_EQ(mac.sync.mirror(), nullptr);
    EXPECT_TRUE(mac.sync.syncFolder().isEmpty());

    ASSERT_FALSE(mac.sync.setSyncFolder(folder.path()));
    EXPECT_EQ(mac.sync.syncFolder(), folder.path());
    mac.sync.start();
    ASSERT_TRUE(mac.sync.isStarted());
    // Starting pushed the local rename pattern as a file in the folder.
    EXPECT_TRUE(QFile::exists(folder.filePath("renamePattern.json")));

    // The next run opens the remembered folder.
    SettingsSync later(mac.settings);
    later.openRememberedFolder();
    ASSERT_NE(later.mirror(), nullptr);
    EXPECT_EQ(later.mirror()->value("renamePattern"), "{date}_{seq}");
    // Opening the remembered folder reported no error.
    EXPECT_FALSE(later.folderError());
}
