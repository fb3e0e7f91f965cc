// The job editor's form: filled from stored jobs, presets matched back, extensions edited, a name
// suggested, folder clashes refused, and the job stored as the scheduler reads it.
#include "ui/backup/BackupJobForm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The extension list of a named preset, with or without video, as the tests store it and compare
// against.
QStringList preset(const char *name, bool video)
{
    return BackupJobForm::presetExtensions(QString::fromLatin1(name), video).value();
}

// An overnight window from 23:30 to 06:00, switched off and with a completion time, so the tests
// can check that fields the form does not edit come through a save unchanged.
BackupJob storedJob()
{
    BackupJob job;
    job.name = QStringLiteral("Card A → Archive");
    job.sourcePath = QStringLiteral("/data/Card A");
    job.destinationPaths = {QStringLiteral("/mnt/Archive")};
    job.startHour = 23;
    job.startMinute = 30;
    job.endHour = 6;
    job.endMinute = 0;
    job.enabled = false;
    job.lastCompleted = QDateTime(QDate(2024, 5, 1), QTime(3, 0), Qt::UTC);
    return job;
}

} // namespace

TEST(BackupJobForm, NewFormStartsFromTheStartValues)
{
    BackupJobForm form;
    EXPECT_EQ(form.mode, "backup");
    EXPECT_EQ(form.types, "all");
    EXPECT_FALSE(form.video);
    EXPECT_FALSE(form.customList);
    EXPECT_EQ(form.start, QTime(1, 0));
    EXPECT_EQ(form.end, QTime(6, 0));
    EXPECT_EQ(form.verify, "inherit");
    EXPECT_EQ(form.concurrent, 0);
    EXPECT_TRUE(form.nameIsEmpty());
    EXPECT_FALSE(form.canSave());
}

// Matching a preset ignores order and repeats but not letter case; an absent or empty stored list
// means all types with no custom list, and a list no preset matches becomes the custom list under
// "all".
TEST(BackupJobForm, PresetMatchingFromStoredExtensions)
{
    QStringList jpgShuffled{"jpe", "jpg", "jpeg", "jpg"};
    struct Case {
        const char *what;
        std::optional<QStringList> stored;
        QString types;
        bool video;
        std::optional<QStringList> custom;
    };
    const QList<Case> cases{
        {"absent", std::nullopt, "all", false, std::nullopt},
        {"empty", QStringList(), "all", false, std::nullopt},
        {"raw with video", preset("raw", true), "raw", true, std::nullopt},
        {"raw+jpg", preset("rawjpg", false), "rawjpg", false, std::nullopt},
        {"jpg reordered with a repeat", jpgShuffled, "jpg", false, std::nullopt},
        {"letter case counts", QStringList{"JPG", "jpeg", "jpe"}, "all", false, QStringList{"JPG", "jpeg", "jpe"}},
        {"no preset", QStringList{"xmp", "jpg"}, "all", false, QStringList{"xmp", "jpg"}},
    };
    for (const Case &c : cases) {
        BackupJob job = storedJob();
        job.fileExtensions = c.stored;
        BackupJobForm form;
        form.fill(job);
        EXPECT_EQ(form.types, c.types) << c.what;
        EXPECT_EQ(form.video, c.video) << c.what;
        EXPECT_EQ(form.customList, c.custom) << c.what;
    }
}

// The name typed before fill() must be overwritten; cloudIDs is compared as a set built from the
// job's list.
TEST(BackupJobForm, FillTakesEveryField)
{
    BackupJob job = storedJob();
    job.mode = QStringLiteral("oneway");
    job.manualOnly = true;
    job.verifyMode = QStringLiteral("checksum");
    job.concurrentFiles = 8;
    job.cloudDestinationIDs = {QUuid::createUuid()};
    BackupJobForm form;
    form.name = QStringLiteral("typed before");
    form.fill(job);
    EXPECT_EQ(form.editingJobID, job.id);
    EXPECT_EQ(form.name, job.name);
    EXPECT_EQ(form.source, job.sourcePath);
    EXPECT_EQ(form.destinations, job.destinationPaths);
    EXPECT_EQ(form.cloudIDs, QSet<QUuid>({job.cloudDestinationIDs.first()}));
    EXPECT_EQ(form.mode, "oneway");
    EXPECT_TRUE(form.manualOnly);
    EXPECT_FALSE(form.runOnMount);
    EXPECT_EQ(form.verify, "checksum");
    EXPECT_EQ(form.concurrent, 8);
    EXPECT_EQ(form.start, QTime(23, 30));
    EXPECT_EQ(form.end, QTime(6, 0));
}

// From the jpg preset, removing "jpe" turns the rest into a custom list, and " .XMP" is trimmed,
// loses its dot and is lowercased before it is appended. A refused entry leaves the field as typed
// and no custom list; an entry already listed, whatever its letter case, just clears the field.
TEST(BackupJobForm, ExtensionsAddAndRemove)
{
    struct Case {
        const char *what;
        QString types;
        std::optional<QString> remove;
        QString typed;
        std::optional<QStringList> custom;
        QString fieldAfter;
    };
    const QList<Case> cases{
        {"remove then add with a dot and a space", "jpg", "jpe", " .XMP", QStringList{"jpg", "jpeg", "xmp"}, ""},
        {"hyphen refused", "jpg", std::nullopt, "x-mp", std::nullopt, "x-mp"},
        {"lone dot refused", "jpg", std::nullopt, ".", std::nullopt, "."},
        {"already listed: field cleared, nothing stored", "jpg", std::nullopt, "JPG", std::nullopt, ""},
        {"under everything starts a list", "all", std::nullopt, "xmp", QStringList{"xmp"}, ""},
    };
    for (const Case &c : cases) {
        BackupJobForm form;
        form.selectPreset(c.types);
        if (c.remove)
            form.removeExtension(*c.remove);
        form.newExtension = c.typed;
        form.addExtension();
        EXPECT_EQ(form.customList, c.custom) << c.what;
        EXPECT_EQ(form.newExtension, c.fieldAfter) << c.what;
    }

    // Removing every preset extension leaves an empty custom list, which differs from none;
    // toggling video then drops the custom list altogether.
    BackupJobForm emptied;
    emptied.selectPreset(QStringLiteral("jpg"));
    for (const QString &extension : preset("jpg", false))
        emptied.removeExtension(extension);
    EXPECT_EQ(emptied.customList, QStringList());
    emptied.toggleVideo();
    EXPECT_FALSE(emptied.customList) << "a type chip drops the custom list";
}

// A name is suggested only once a destination is known: the source's last folder name, an arrow
// for the mode and the destination's last folder name, with a trailing slash ignored. A typed name
// is kept, while one that is only spaces is replaced.
TEST(BackupJobForm, NameSuggestion)
{
    struct Case {
        const char *what;
        QString mode;
        QString typed;
        QString expected;
    };
    const QList<Case> cases{
        {"one-way", "backup", "", "Card A → Archive"},
        {"two-way", "twoway", "", "Card A ⇄ Archive"},
        {"typed name kept", "backup", "Mine", "Mine"},
        {"blank name replaced", "backup", "   ", "Card A → Archive"},
    };
    for (const Case &c : cases) {
        BackupJobForm form;
        form.mode = c.mode;
        form.name = c.typed;
        form.setSource(QStringLiteral("/data/Card A"));
        EXPECT_EQ(form.name, c.typed) << c.what << ": no destination yet";
        if (c.mode == "backup")
            form.addDestination(QStringLiteral("/mnt/Archive/"));
        else
            form.setSyncFolder(QStringLiteral("/mnt/Archive"));
        EXPECT_EQ(form.name, c.expected) << c.what;
    }
    // Setting the mode field directly suggests nothing; the next folder change suggests again,
    // with the current mode and the first destination, so adding "Second" still gives "Card A ⇄
    // Archive".
    BackupJobForm cleared;
    cleared.setSource(QStringLiteral("/data/Card A"));
    cleared.addDestination(QStringLiteral("/mnt/Archive"));
    cleared.name.clear();
    cleared.mode = QStringLiteral("twoway");
    EXPECT_EQ(cleared.name, "") << "changing the mode alone suggests nothing";
    cleared.addDestination(QStringLiteral("/mnt/Second"));
    EXPECT_EQ(cleared.name, "Card A ⇄ Archive");
}

// A clash is the source itself (a trailing slash ignored), a folder that holds it, or one inside
// it, in any destination; "/data/Card A2" only shares a string prefix and does not clash, so whole
// path parts are compared. In two-way mode only the first destination is checked.
TEST(BackupJobForm, SaveRefusedWhenADestinationMeetsTheSource)
{
    struct Case {
        const char *what;
        QString mode;
        QStringList destinations;
        bool clash;
    };
    const QList<Case> cases{
        {"beside", "backup", {"/data/Archive"}, false},
        {"same folder", "backup", {"/data/Card A/"}, true},
        {"holds the source", "backup", {"/data"}, true},
        {"inside the source", "backup", {"/mnt/Archive", "/data/Card A/backup"}, true},
        {"name prefix only", "backup", {"/data/Card A2"}, false},
        {"sync uses the first only", "twoway", {"/mnt/Archive", "/data/Card A"}, false},
        {"sync folder inside", "twoway", {"/data/Card A/mirror"}, true},
    };
    for (const Case &c : cases) {
        BackupJobForm form;
        form.mode = c.mode;
        form.name = QStringLiteral("Job");
        form.source = QStringLiteral("/data/Card A");
        form.destinations = c.destinations;
        EXPECT_EQ(!form.folderClash().isEmpty(), c.clash) << c.what;
        EXPECT_EQ(form.canSave(), !c.clash) << c.what;
    }
}

// QFile::link makes a symbolic link here, so the link, the repeats and the trailing-slash spelling
// all name the archive and are dropped; the first spelling of each folder is kept, in order.
TEST(BackupJobForm, ADestinationIsListedOnceUnderAnyName)
{
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString archive = disk.filePath(QStringLiteral("Archive"));
    const QString nas = disk.filePath(QStringLiteral("NAS"));
    ASSERT_TRUE(QDir().mkpath(archive) && QDir().mkpath(nas));
    const QString link = disk.filePath(QStringLiteral("ArchiveLink"));
    ASSERT_TRUE(QFile::link(archive, link));
    BackupJobForm form;
    // The first is the job's main destination; a second name of it, or of any listed folder,
    // would copy each file twice to one place.
    for (const QString &path : {archive, archive, archive + QLatin1Char('/'), link, nas, nas})
        form.addDestination(path);
    EXPECT_EQ(form.destinations, (QStringList{archive, nas}));
}

// Saving trims the name, drops the repeated destination and stores the raw preset with video; the
// start and end hours come from the form's defaults (1 and 6) and the new job is switched on.
TEST(BackupJobForm, SaveBuildsTheJob)
{
    BackupJobForm form;
    form.name = QStringLiteral("  Card A → Archive ");
    form.setSource(QStringLiteral("/data/Card A"));
    form.addDestination(QStringLiteral("/mnt/One"));
    form.addDestination(QStringLiteral("/mnt/Two"));
    form.addDestination(QStringLiteral("/mnt/One"));
    form.cloudIDs.insert(QUuid::createUuid());
    form.selectPreset(QStringLiteral("raw"));
    form.toggleVideo();
    form.manualOnly = true;
    form.verify = QStringLiteral("checksum");
    form.concurrent = 8;

    QList<BackupJob> jobs = form.save({});
    ASSERT_EQ(jobs.size(), 1);
    const BackupJob &saved = jobs.first();
    EXPECT_EQ(saved.name, "Card A → Archive");
    EXPECT_EQ(saved.destinationPaths, QStringList({"/mnt/One", "/mnt/Two"}));
    EXPECT_EQ(saved.cloudDestinationIDs.size(), 1);
    EXPECT_FALSE(saved.mode);
    EXPECT_EQ(saved.fileExtensions, preset("raw", true));
    EXPECT_EQ(saved.manualOnly, true);
    EXPECT_FALSE(saved.runOnMount);
    EXPECT_EQ(saved.startHour, 1);
    EXPECT_EQ(saved.endHour, 6);
    EXPECT_EQ(saved.verifyMode, "checksum");
    EXPECT_EQ(saved.concurrentFiles, 8);
    EXPECT_TRUE(saved.enabled);

    // Filling a form from the saved job must recognise the preset and the video choice again.
    BackupJobForm reopened;
    reopened.fill(saved);
    EXPECT_EQ(reopened.types, "raw");
    EXPECT_TRUE(reopened.video);

    // Two-way keeps only the first folder and no cloud; defaults are stored absent.
    form.reset();
    form.name = QStringLiteral("Sync");
    form.mode = QStringLiteral("twoway");
    form.setSource(QStringLiteral("/data/Card A"));
    form.destinations = {QStringLiteral("/mnt/One"), QStringLiteral("/mnt/Two")};
    form.cloudIDs.insert(QUuid::createUuid());
    // Two-way keeps only the first destination and no cloud, and the fields left at their defaults
    // are stored absent.
    const BackupJob sync = form.save({}).first();
    EXPECT_EQ(sync.mode, "twoway");
    EXPECT_EQ(sync.destinationPaths, QStringList({"/mnt/One"}));
    EXPECT_TRUE(sync.cloudDestinationIDs.isEmpty());
    EXPECT_FALSE(sync.fileExtensions);
    EXPECT_FALSE(sync.verifyMode);
    EXPECT_FALSE(sync.concurrentFiles);
    EXPECT_FALSE(sync.manualOnly);
}

// Saving an edit replaces the job where it stands, keeping its id and its switched-off state and
// completion time, which the form does not edit, and clears editingJobID afterwards.
TEST(BackupJobForm, SaveChangesKeepsPlaceIdSwitchAndCompletion)
{
    BackupJob first = storedJob();
    BackupJob edited = storedJob();
    edited.mode = QStringLiteral("oneway");
    BackupJob last = storedJob();
    const QList<BackupJob> jobs{first, edited, last};

    BackupJobForm form;
    form.fill(edited);
    form.name = QStringLiteral("Renamed");
    form.start = QTime(23, 30);
    const QList<BackupJob> saved = form.save(jobs);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[1].id, edited.id);
    EXPECT_EQ(saved[1].name, "Renamed");
    EXPECT_EQ(saved[1].mode, "oneway");
    EXPECT_FALSE(saved[1].enabled);
    EXPECT_EQ(saved[1].lastCompleted, edited.lastCompleted);
    EXPECT_EQ(saved[1].startHour, 23);
    EXPECT_EQ(saved[1].startMinute, 30);
    EXPECT_FALSE(form.editingJobID);

    // The job vanished while the form was open: it comes back as a new, switched-on job.
    BackupJobForm orphan;
    orphan.fill(edited);
    // The edited job's id is missing from the list, so the job is appended with a new id, switched
    // on and with no completion time.
    const QList<BackupJob> readded = orphan.save({first});
    ASSERT_EQ(readded.size(), 2);
    EXPECT_NE(readded[1].id, edited.id);
    EXPECT_TRUE(readded[1].enabled);
    EXPECT_FALSE(readded[1].lastCompleted);
}
