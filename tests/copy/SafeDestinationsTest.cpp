// Runs that could cost the only copy of a shoot: a destination that is its own source or lies in
// it, two destinations that are one folder, two cards of one camera model merged into one folder
// at once, a backup's replacement that fails, a destination missing on a drive mounted just now,
// and many copies at once against a desktop's limit of open files.

#include "copy/CardEraser.h"
#include "copy/RunFixture.h"
#include "platform/KnownMountPoints.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <sys/resource.h>
#include <thread>

using namespace runtest;

namespace {

// Every file below `folder` (relative path → bytes); links are listed by where they point.
QMap<QString, QByteArray> treeOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        files.insert(relative, it.fileInfo().isSymLink() ? it.fileInfo().symLinkTarget().toUtf8()
                                                         : readFile(path));
    }
    return files;
}

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

class SafeDestinationsTest : public RunFixture {
protected:
    // Scans `source` and starts the task into `base`/`name`, merging into a folder of that name
    // when asked, as a user who accepts the merge would; waits for the run.
    bool runInto(const QString &source, bool isCard, const QString &base, const QString &name)
    {
        task.setSource(QUrl::fromLocalFile(source), isCard);
        if (!CopyTaskControllerProbe::waitFor(
                [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }))
            return false;
        task.setDestinationBase(QUrl::fromLocalFile(base));
        task.setFolderName(name);
        task.snapshotOverride = snapshot;
        task.start();
        if (task.collisionPrompt())
            task.mergeIntoExistingFolder();
        return task.isRunInFlight() && waitForRun();
    }
};

// A destination that is the source, lies in it or holds it, and two destinations that are one
// folder, whatever names them: the run stops before writing, names both folders, keeps every
// original (delete originals or not), records nothing and offers no erase.
TEST_F(SafeDestinationsTest, ARunOntoItsOwnSourceOrOneFolderTwiceStopsBeforeWriting)
{
    struct Case {
        const char *name;
        QString source; // below the case's folder
        bool isCard;
        QString base;
        QString folderName;
        QStringList mirrors;
        QString message; // with %1 for the case's folder
    };
    const QList<Case> cases = {
        {"a folder copied onto itself",
         "Shoots/2026-12-12 - Harper Lee",
         false,
         "Shoots",
         "2026-12-12 - Harper Lee",
         {},
         "The destination “%1/Shoots/2026-12-12 - Harper Lee” is the source folder "
         "“%1/Shoots/2026-12-12 - Harper Lee” — nothing was copied"},
        {"a destination chosen on the card",
         "EOS_DIGITAL",
         true,
         "EOS_DIGITAL/Backup",
         "Shoot",
         {},
         "The destination “%1/EOS_DIGITAL/Backup/Shoot” lies inside the source folder "
         "“%1/EOS_DIGITAL” — nothing was copied"},
        {"a shoot folder that holds the source",
         "Shoots/Harper/DCIM",
         false,
         "Shoots",
         "Harper",
         {},
         "The destination “%1/Shoots/Harper” holds the source folder “%1/Shoots/Harper/DCIM” — "
         "nothing was copied"},
        {"a mirror that is the destination",
         "EOS_DIGITAL",
         true,
         "Backup",
         "Shoot",
         {"Backup"},
         "The destination “%1/Backup/Shoot” is given twice — nothing was copied"},
        {"a mirror that is a link to the destination",
         "EOS_DIGITAL",
         true,
         "Backup",
         "Shoot",
         {"Link"},
         "The destinations “%1/Backup/Shoot” and “%1/Link/Shoot” are the same folder — nothing "
         "was copied"},
    };
    int round = 0;
    for (const Case &c : cases) {
        for (const bool deleteOriginals : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deleteOriginals ? ", deleting originals" : ""));
            const QString root = dir.path() + QStringLiteral("/%1").arg(++round);
            const QString source = root + QLatin1Char('/') + c.source;
            for (int i = 0; i < 3; ++i)
                writeFile(source + QStringLiteral("/IMG_%1.JPG").arg(i), content(i, 5000));
            QDir().mkpath(root + QStringLiteral("/Backup"));
            QDir().mkpath(root + QLatin1Char('/') + c.base);
            ASSERT_TRUE(
                QFile::link(root + QStringLiteral("/Backup"), root + QStringLiteral("/Link")));
            snapshot.deleteOriginals = deleteOriginals;
            snapshot.extraDestinations.clear();
            for (const QString &mirror : c.mirrors)
                snapshot.extraDestinations.append(
                    MirrorTarget{QUrl::fromLocalFile(root + QLatin1Char('/') + mirror), {}, {}});
            const QMap<QString, QByteArray> before = treeOf(root);
            const qsizetype records = fakes.history->calls.size();

            ASSERT_TRUE(runInto(source, c.isCard, root + QLatin1Char('/') + c.base, c.folderName));

            EXPECT_EQ(task.phase(), TaskPhase::failed(c.message.arg(root)))
                << task.phase().message().toStdString();
            EXPECT_EQ(treeOf(root), before) << "nothing written, nothing deleted";
            EXPECT_EQ(fakes.history->calls.size(), records);
            EXPECT_TRUE(CardEraser::refusal(task).has_value());
        }
    }
}

// The folder that holds the originals never passes as the folder that already holds the card,
// however alike its files are: only a real copy elsewhere does.
TEST_F(SafeDestinationsTest, TheSourceFolderIsNeverTheFolderThatAlreadyHoldsTheCard)
{
    const QString shoots = dir.path() + QStringLiteral("/Shoots");
    const QString source = shoots + QStringLiteral("/2026-12-12 - Harper Lee");
    writeFile(source + QStringLiteral("/IMG_1.JPG"), content(1, 5000));
    task.setSource(QUrl::fromLocalFile(source), false);
    ASSERT_TRUE(CopyTaskControllerProbe::waitFor(
        [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }));
    const QUrl base = QUrl::fromLocalFile(shoots);

    EXPECT_FALSE(task.folderHolds(QStringLiteral("2026-12-12 - Harper Lee"), base));
    writeFile(shoots + QStringLiteral("/Copied/IMG_1.JPG"), content(1, 5000));
    EXPECT_TRUE(task.folderHolds(QStringLiteral("Copied"), base));
}

// Two cards from two bodies of one model, copied at the same moment into one shoot folder: where
// both want a name, the second copy takes the next free one. No picture is lost, even with the
// originals deleted, and nothing fails or is retried. Several rounds, for the timing to vary.
TEST(SafeDestinations, TwoCardsOfTheSameNamesCopiedAtOnceIntoOneFolderKeepEveryPicture)
{
    constexpr int files = 24;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        const QString dest = dir.path() + QStringLiteral("/Backup");
        QDir().mkpath(dest);
        struct Card : LoneTask {
            QString path;
        };
        std::array<Card, 2> cards;
        QSet<QByteArray> originals;
        for (int c = 0; c < 2; ++c) {
            Card &card = cards[c];
            card.path = dir.path() + QStringLiteral("/CARD%1").arg(c);
            for (int i = 0; i < files; ++i) {
                const QByteArray bytes = content(round * 1000 + c * 100 + i, 300'000);
                writeFile(card.path + QStringLiteral("/DSC_%1.NEF").arg(i, 4, 10, QLatin1Char('0')),
                          bytes);
                originals.insert(digestOf(bytes));
            }
            card.scan(card.path);
        }
        CopySettingsSnapshot snapshot;
        snapshot.verifyMode = QStringLiteral("xxhash");
        snapshot.concurrentFilesAutomatic = false;
        snapshot.concurrentFiles = 4;
        snapshot.deleteOriginals = true;
        for (Card &card : cards)
            ASSERT_TRUE(card.prepare(dest, QStringLiteral("Shoot"), snapshot));
        for (Card &card : cards) {
            card.task.start();
            if (card.task.collisionPrompt())
                card.task.mergeIntoExistingFolder(); // the second card joins the first's folder
            ASSERT_TRUE(card.task.isRunInFlight());
        }
        for (Card &card : cards) {
            ASSERT_TRUE(card.waitForRun());
            EXPECT_EQ(card.task.phase(), TaskPhase::done());
            EXPECT_TRUE(card.task.failedFiles().isEmpty());
            EXPECT_TRUE(card.fakes.clock->sleeps().isEmpty()) << "no retry pass";
            EXPECT_TRUE(QDir(card.path).isEmpty(QDir::Files)) << "originals deleted";
            // Each manifest row names where its copy is.
            ASSERT_EQ(card.fakes.history->calls.size(), 1);
            for (const ManifestEntry &row : card.fakes.history->calls[0].manifest) {
                const QString at =
                    dest + QStringLiteral("/Shoot/") + row.savedAs.value_or(row.path);
                EXPECT_TRUE(QFileInfo::exists(at)) << at.toStdString();
            }
        }
        QSet<QByteArray> copies;
        for (const QByteArray &bytes : treeOf(dest + QStringLiteral("/Shoot")))
            copies.insert(digestOf(bytes));
        EXPECT_EQ(copies.size(), 2 * files);
        EXPECT_EQ(copies, originals) << "every picture, once";
    }
}

// A backup replaces a changed file only with a verified copy: a replacement that keeps failing
// its check leaves the previous backup of the file as it was.
TEST_F(SafeDestinationsTest, ABackupWhoseReplacementFailsKeepsThePreviousCopy)
{
    task.isBackgroundJob = true;
    const QByteArray previous = content(1, FileCopier::chunkSize + 4096);
    writeFile(card + QStringLiteral("/Sub/Big.MOV"), content(2, FileCopier::chunkSize + 4096));
    writeFile(shoot() + QStringLiteral("/Sub/Big.MOV"), previous);
    hooks->copyHooks.afterFlush = [](const QString &written) {
        QFile file(written);
        if (file.open(QIODevice::ReadWrite))
            file.write("damaged on the way");
    };
    ASSERT_TRUE(runInto(card, false, dest, QStringLiteral("Shoot")));

    EXPECT_EQ(task.phase().kind(), TaskPhase::Kind::failed);
    EXPECT_TRUE(readFile(shoot() + QStringLiteral("/Sub/Big.MOV")) == previous);
    EXPECT_EQ(QDir(shoot() + QStringLiteral("/Sub")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Big.MOV")});
}

// A mirror whose folder is not on a drive mounted a moment ago (freshly formatted) gets it made,
// while a folder below a known mount point with nothing mounted stays away.
TEST_F(SafeDestinationsTest, AMirrorFolderMissingOnADriveMountedJustNowIsMade)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    testsupport::MountHelper::Options options;
    options.mountPoint = dir.path() + QStringLiteral("/Drive");
    auto drive = testsupport::MountHelper::tmpfs(16 * 1024 * 1024, options);
    ASSERT_TRUE(drive.isMounted()) << drive.errorString().toStdString();
    hooks->mountPoints = std::make_shared<KnownMountPoints>();
    writeFile(card + QStringLiteral("/IMG_1.JPG"), content(1, 5000));
    const QString mirror = drive.mountPoint() + QStringLiteral("/Backups/Mirror");
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}}};
    ASSERT_TRUE(runInto(card, true, dest, QStringLiteral("Shoot")));

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(readFile(mirror + QStringLiteral("/Shoot/IMG_1.JPG")), content(1, 5000));
}

// Five tasks at the widest files-at-a-time, each to four destinations, under a desktop session's
// usual soft limit of open files: the groups of small files shrink to fit, and every copy is made.
TEST(SafeDestinations, FiveWideTasksToFourDestinationsEachStayWithinADesktopsOpenFileLimit)
{
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
    rlimit desktop = kept;
    desktop.rlim_cur = std::min<rlim_t>(1024, kept.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &kept); });

    constexpr int files = 160;
    struct OneTask : LoneTask {
        QTemporaryDir dir;
        QString card = dir.path() + QStringLiteral("/CARD");
    };
    std::vector<std::unique_ptr<OneTask>> tasks;
    for (int t = 0; t < 5; ++t) {
        auto one = std::make_unique<OneTask>();
        for (int i = 0; i < files; ++i)
            writeFile(one->card + QStringLiteral("/IMG_%1.JPG").arg(i),
                      content(t * 1000 + i, 6000));
        // A slow destination keeps each copy open for a while, as a busy disk does, so every
        // copy thread holds its whole group at once.
        one->hooks->copyHooks.afterWrite = [](const QString &, qint64) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        one->scan(one->card);
        tasks.push_back(std::move(one));
    }
    for (auto &one : tasks) {
        CopySettingsSnapshot snapshot;
        snapshot.concurrentFilesAutomatic = false;
        snapshot.concurrentFiles = 16;
        for (const char *mirror : {"/MirrorA", "/MirrorB", "/MirrorC"})
            snapshot.extraDestinations.append(
                MirrorTarget{QUrl::fromLocalFile(one->dir.path() + QLatin1String(mirror)), {}, {}});
        QDir().mkpath(one->dir.path() + QStringLiteral("/Backup"));
        ASSERT_TRUE(one->prepare(one->dir.path() + QStringLiteral("/Backup"),
                                 QStringLiteral("Shoot"), snapshot));
    }
    for (auto &one : tasks) {
        one->task.start();
        ASSERT_TRUE(one->task.isRunInFlight());
    }
    for (auto &one : tasks) {
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor([&] { return !one->task.isRunInFlight(); }));
        EXPECT_EQ(one->task.phase(), TaskPhase::done())
            << one->task.phase().message().toStdString();
        EXPECT_EQ(one->task.completedCount(), files);
        EXPECT_TRUE(one->task.failedFiles().isEmpty());
        EXPECT_TRUE(one->fakes.clock->sleeps().isEmpty()) << "no retry pass";
    }
}

} // namespace
