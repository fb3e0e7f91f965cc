// Erasing a copied card: only a task that copied every file, only the very volume that was
// scanned, and only through UDisks2 calls whose arguments are checked on a recording fake.

#include "app/FakeUDisks2.h"
#include "copy/CardEraser.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The object path that FakeUDisks2's default block reports, so every expected Unmount, Format and
// Mount call names it.
const QString blockObject = QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1");
// Expected both when the mounted volume is not the scanned one and when the scan recorded no
// volume; eraseCard reports it after "failed: ", while formatCard returns it bare.
const QString notTheCard = QStringLiteral("the card in the reader is not the card that was copied");

// Each test builds its own fixture, so states, recorded fake calls and the task's scanned volume
// never carry over from one case to the next.
struct EraseFixture {
    QTemporaryDir media;
    FakeTaskServices fakes;
    CopyTaskController task;
    // The probe wraps the task, so the task must be declared first: members are built in
    // declaration order.
    CopyTaskControllerProbe probe{task};
    std::shared_ptr<FakeUDisks2> udisks = std::make_shared<FakeUDisks2>();
    QStringList states;

    EraseFixture()
    {
        // With the fake services, the task's clock is fakes.clock, which is why the formatted time
        // is compared against it.
        task.services = fakes.services();
        task.manualFolderName = true;
        // Only jpg files count, so the single IMG_0001.jpg is the whole card.
        task.allowedExtensionsOverride = QSet<QString>{QStringLiteral("jpg")};
    }

    // Both mountCard calls use this path, so a second card lands exactly where the first one was.
    QString cardPath() const { return media.filePath(QStringLiteral("EOS_DIGITAL")); }

    testsupport::MountHelper mountCard()
    {
        testsupport::MountHelper::Options options;
        options.mountPoint = cardPath();
        // The one photo written here is what the refusal test later checks is still on the card.
        options.fill = [](const QString &root) {
            QDir(root).mkpath(QStringLiteral("DCIM/100EOS5D"));
            QFile file(root + QStringLiteral("/DCIM/100EOS5D/IMG_0001.jpg"));
            if (file.open(QIODevice::WriteOnly))
                file.write("jpeg");
        };
        return testsupport::MountHelper::exfatCard(QStringLiteral("EOS_DIGITAL"), 16, options);
    }

    // Scans the card path as a card and marks the task as copied completely.
    void scanAndFinish(const QString &path)
    {
        // The true argument marks the source as a card; the "folder source" case passes false for
        // the same call.
        task.setSource(QUrl::fromLocalFile(path), true);
        // An ASSERT inside a helper returns only from the helper, so the test continues even if
        // the scan never settles.
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor([&] { return !task.phase().isActive(); }));
        // Forcing the done phase stands in for a full copy, so the erase checks see a finished
        // task without running the copier.
        probe.setPhase(TaskPhase::done());
    }

    // Asks for the erase and waits until it has ended.
    void erase()
    {
        CardEraser::eraseCard(task, udisks, [this](const QString &state) { states.append(state); });
        // The erase counts as ended at the first state other than "formatting", such as "done" or
        // a "failed: …" text.
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor(
            [&] { return !states.isEmpty() && states.last() != QLatin1String("formatting"); }));
    }
};

TEST(CardErase, ErasesTheScannedCardThroughUDisks2)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    EraseFixture f;
    auto card = f.mountCard();
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    f.scanAndFinish(card.mountPoint());
    // The scan of a mounted card must record a volume identity; its UUID is copied into the fake
    // so UDisks2's answer matches the scan.
    ASSERT_TRUE(f.task.volumeIdentity());
    f.udisks->block.idUUID = f.task.volumeIdentity()->fileSystemUUID;

    f.erase();
    EXPECT_EQ(f.states, QStringList({"formatting", "done"}));
    // Lookup by the card's source device, then unmount, format keeping the type and label, and
    // remount, all on the same block object.
    const QList<QStringList> expected = {{"findBlock", card.source()},
                                         {"Filesystem.Unmount", blockObject},
                                         {"Block.Format", blockObject, "exfat", "EOS_DIGITAL"},
                                         {"Filesystem.Mount", blockObject}};
    EXPECT_EQ(f.udisks->calls(), expected);
    // The erased mount point is recorded with the fake clock's current time.
    EXPECT_EQ(CopyTaskController::recentlyFormatted().value(card.mountPoint()),
              f.fakes.clock->now());
}

TEST(CardErase, RefusesAnotherCardWithTheSameLabelAtTheSamePath)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    EraseFixture f;
    auto first = f.mountCard();
    ASSERT_TRUE(first.isMounted()) << first.errorString().toStdString();
    f.scanAndFinish(first.mountPoint());
    // Unmounting leaves the scanned path empty for the first erase attempt.
    ASSERT_TRUE(first.unmount()) << first.errorString().toStdString();

    // No card at the path at all.
    f.erase();
    // Only the last state is checked here; the fake's call list, never reset, shows later that
    // this attempt made no UDisks2 call either.
    EXPECT_EQ(f.states.last(), QStringLiteral("failed: the card is no longer mounted"));

    // A second card from the same camera: same label, same mount point, another file system.
    auto second = f.mountCard();
    ASSERT_TRUE(second.isMounted()) << second.errorString().toStdString();
    // The path and the label alone cannot tell the two cards apart.
    ASSERT_EQ(second.mountPoint(), first.mountPoint());
    // The fake is made to report the scanned UUID, so the refusal must come from comparing the
    // mounted volume with the scan, not from UDisks2.
    f.udisks->block.idUUID = f.task.volumeIdentity()->fileSystemUUID; // even if UDisks2 agreed
    // Cleared so the first attempt's failure is not part of the expected list.
    f.states.clear();
    f.erase();
    EXPECT_EQ(f.states, QStringList({"formatting", "failed: " + notTheCard}));
    // Covers both attempts, since the fake's calls are never cleared.
    EXPECT_TRUE(f.udisks->calls().isEmpty());
    EXPECT_TRUE(QFile::exists(second.mountPoint() + "/DCIM/100EOS5D/IMG_0001.jpg"));
}

TEST(CardErase, RefusesATaskThatDidNotCopyEverything)
{
    // A plain folder, never a mounted card, so no case has a volume to match.
    QTemporaryDir folder;
    const QString path = folder.path();
    struct Case {
        const char *name;
        std::function<void(EraseFixture &)> stage;
        QStringList states;
    };
    // Each case leaves the task short of a complete card copy; states is the whole expected list,
    // and no case expects "formatting". The last case is a finished card-flagged scan of a folder,
    // which records no volume.
    const QList<Case> cases = {
        {"folder source",
         [&](EraseFixture &f) {
             f.task.setSource(QUrl::fromLocalFile(path), false);
             // Unlike scanAndFinish, the result of waitFor is not checked here.
             CopyTaskControllerProbe::waitFor([&] { return !f.task.phase().isActive(); });
             f.probe.setPhase(TaskPhase::done());
         },
         {}},
        {"not copied yet",
         [&](EraseFixture &f) {
             f.task.setSource(QUrl::fromLocalFile(path), true);
             CopyTaskControllerProbe::waitFor([&] { return !f.task.phase().isActive(); });
             f.probe.setPhase(TaskPhase::copying());
         },
         {"failed: the card has not been copied completely"}},
        {"failed files",
         [&](EraseFixture &f) {
             f.scanAndFinish(path);
             f.probe.setRunLeftovers();
         },
         {"failed: some files were not copied"}},
        {"no volume recorded by the scan",
         [&](EraseFixture &f) { f.scanAndFinish(path); },
         {"failed: " + notTheCard}},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case, so each case sees only its own states and calls.
        EraseFixture f;
        c.stage(f);
        CardEraser::eraseCard(f.task, f.udisks,
                              [&](const QString &state) { f.states.append(state); });
        // A single event pass is enough: these refusals are reported without the polling that
        // erase() does.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.states, c.states) << c.name;
        EXPECT_TRUE(f.udisks->calls().isEmpty()) << c.name;
        // A refused erase must not mark the path as recently formatted.
        EXPECT_FALSE(CopyTaskController::recentlyFormatted().contains(path)) << c.name;
    }
}

TEST(CardErase, KeepsTheFileSystemFamilyAndNameAndReportsWhatFailed)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    EraseFixture f;
    auto card = f.mountCard();
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    f.scanAndFinish(card.mountPoint());
    // The identity is taken once; formatCard talks only to the fake, so the card stays mounted and
    // unchanged across all cases.
    const VolumeIdentity scanned = *f.task.volumeIdentity();

    struct Case {
        const char *name;
        QString type;
        QString label;
        QString failingCall; // "findBlock", a call name, or "other uuid"
        QString failure;
        std::optional<QString> result;
        QList<QStringList> tail; // the calls after findBlock
    };
    // Shared tails: a failed unmount ends after the unmount, while a failed format still ends with
    // a remount.
    const QStringList unmount = {"Filesystem.Unmount", blockObject};
    const QStringList mount = {"Filesystem.Mount", blockObject};
    // Type matching ignores case and the lowercase name is passed on; an empty label becomes
    // "UNTITLED"; other labels pass unchanged; unsupported types stop right after findBlock; a
    // multi-line error is reduced to "mkfs.exfat failed"; an empty error gives "udisks error"; a
    // nullopt result means success.
    const QList<Case> cases = {
        {"exFAT in capitals",
         "EXFAT",
         "EOS_DIGITAL",
         {},
         {},
         std::nullopt,
         {unmount, {"Block.Format", blockObject, "exfat", "EOS_DIGITAL"}, mount}},
        {"FAT without a name",
         "vfat",
         "",
         {},
         {},
         std::nullopt,
         {unmount, {"Block.Format", blockObject, "vfat", "UNTITLED"}, mount}},
        {"odd name passed as it is",
         "vfat",
         "A;B $(x) 'c'",
         {},
         {},
         std::nullopt,
         {unmount, {"Block.Format", blockObject, "vfat", "A;B $(x) 'c'"}, mount}},
        {"another file system", "ext4", "X", {}, {}, "unsupported card format (ext4)", {}},
        {"no file system type", "", "X", {}, {}, "unsupported card format (unknown)", {}},
        {"details unreadable",
         "exfat",
         "X",
         "findBlock",
         "No such object",
         "couldn't read the card's details",
         {}},
        {"UDisks2 knows another volume", "exfat", "X", "other uuid", {}, notTheCard, {}},
        {"busy card",
         "exfat",
         "X",
         "Filesystem.Unmount",
         "Error unmounting: target is busy",
         "Error unmounting: target is busy",
         {unmount}},
        {"format failing on several lines",
         "exfat",
         "X",
         "Block.Format",
         "Error formatting:\nmkfs.exfat failed\n\n",
         "mkfs.exfat failed",
         {unmount, {"Block.Format", blockObject, "exfat", "X"}, mount}},
        {"format failing silently",
         "exfat",
         "X",
         "Block.Format",
         "",
         "udisks error",
         {unmount, {"Block.Format", blockObject, "exfat", "X"}, mount}},
    };
    for (const Case &c : cases) {
        // A fresh fake per case, so calls() lists only that case's calls.
        FakeUDisks2 udisks;
        udisks.block.idType = c.type;
        udisks.block.idLabel = c.label;
        // Only the "other uuid" case reports a UUID that differs from the scan; every other case
        // matches it, so the identity check passes.
        udisks.block.idUUID = c.failingCall == QLatin1String("other uuid")
                                  ? QStringLiteral("1234-ABCD")
                                  : scanned.fileSystemUUID;
        // A lookup failure goes through findError, because the fake's findBlock never consults
        // failures.
        if (c.failingCall == QLatin1String("findBlock"))
            udisks.findError = UDisks2Error{c.failure};
        else if (!c.failingCall.isEmpty())
            udisks.failures.insert(c.failingCall, UDisks2Error{c.failure});

        EXPECT_EQ(CardEraser::formatCard(card.mountPoint(), scanned, udisks), c.result) << c.name;
        // Every case starts with findBlock on the card's source device, even those that stop
        // because of the file system type.
        QList<QStringList> expected = {{"findBlock", card.source()}};
        expected += c.tail;
        EXPECT_EQ(udisks.calls(), expected) << c.name;
    }
}

} // namespace
