// Which mounted volumes are memory cards, and the watcher seeing real card images arrive and
// leave in the test's own mount namespace; eject through UDisks2 and through umount.

#include "app/VolumeWatcher.h"

#include "app/FakeUDisks2.h"
#include "support/EventWait.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

// Creates each relative folder under root with its parents, so "DCIM/100NIKON" makes both levels.
void makeItems(const QString &root, const QStringList &items)
{
    for (const QString &item : items)
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + item));
}

QString escaped(QString path)
{
    // Encodes a path the way the kernel's mount table writes it: a backslash becomes \134 and a
    // space becomes \040. Backslashes are replaced first, so the backslashes introduced for spaces
    // are not escaped again; "My Card" becomes "My\040Card".
    return path.replace(QLatin1Char('\\'), QLatin1String("\\134"))
        .replace(QLatin1Char(' '), QLatin1String("\\040"));
}

VolumeFacts::Removability removable(bool isRemovable, bool ejectable, std::optional<bool> internal)
{
    // Brace-initialises the removability in parameter order: removable, ejectable, then internal.
    // An unset internal stands for a device that reports no value.
    return {isRemovable, ejectable, internal};
}

// Facts for a plain removable card reader slot.
const VolumeFacts cardReader{false, false, removable(true, true, false)};

// One mounted volume of a made-up mount table, the folders it carries and what the system says
// about its device (none: not a block device).
struct Volume {
    QString mountPoint; // below the test's folder
    // Relative folders created on the volume. Their names alone can make it a card.
    QStringList items;
    std::optional<VolumeFacts> facts;
    // The root field of the mount line: "/" for a whole file system, or a folder inside it for a
    // bind mount. The bound-folder case is built this way.
    QString fsRoot = QStringLiteral("/");
};

struct RecognitionCase {
    const char *name;
    Volume volume;
    QString query; // below the test's folder; empty: the mount point
    // The answer isMemoryCard must give for the query path.
    bool isCard;
};

TEST(VolumeWatcher, RecognisesCardsOnlyAtTheRootOfAVolumeUnderAMountRoot)
{
    const std::optional<VolumeFacts> none;
    // The fact sets differ in their two flags and their removability. "undescribed" carries no
    // removability at all, and "none" means the volume is not a block device.
    const VolumeFacts startup{true, false, removable(false, false, true)};
    const VolumeFacts image{false, true, removable(false, false, true)};
    const VolumeFacts usbStick{false, false, removable(true, true, false)};
    const VolumeFacts notEjectable{false, false, removable(true, false, false)};
    const VolumeFacts noInternalValue{false, false, removable(true, true, std::nullopt)};
    const VolumeFacts undescribed{false, false, std::nullopt};

    // Read together, these cases mean that a card folder makes a volume a card, even on a disk
    // image or without facts, unless it is a start-up volume. The card folders are DCIM,
    // PRIVATE/M4ROOT, PRIVATE/AVCHD, or MISC next to CLIPINFO. Without such folders, only a
    // removable and ejectable device counts, and an unknown internal value does not prevent it.
    // The path must also be the mount point itself, strictly below a mount root, mounted at its
    // file system's root.
    const QList<RecognitionCase> cases = {
        {"card with DCIM", {"media/EOS_DIGITAL", {"DCIM"}, none}, {}, true},
        {"a folder on the card",
         {"media/NIKON", {"DCIM/100NIKON"}, cardReader},
         "media/NIKON/DCIM",
         false},
        {"escaped spaces", {"media/user/My Card", {"DCIM"}, none}, {}, true},
        {"escaped backslash", {"mnt/A\\B", {"DCIM"}, none}, {}, true},
        {"outside every mount root", {"elsewhere/CARD", {"DCIM"}, cardReader}, {}, false},
        {"the mount root itself", {"media", {"DCIM"}, cardReader}, {}, false},
        {"a folder bound from inside a card",
         {"media/BOUND", {"DCIM"}, cardReader, "/DCIM"},
         {},
         false},
        {"not mounted", {"media/GONE", {"DCIM"}, none}, "media/NOT_MOUNTED", false},
        {"start-up volume with DCIM", {"media/SYSTEM", {"DCIM"}, startup}, {}, false},
        {"disk image with DCIM", {"media/IMAGE_DCIM", {"DCIM"}, image}, {}, true},
        {"empty disk image", {"media/IMAGE", {}, image}, {}, false},
        {"vendor folder on a disk image", {"media/SONY", {"PRIVATE/M4ROOT"}, image}, {}, true},
        {"AVCHD folder", {"media/CAM", {"PRIVATE/AVCHD"}, none}, {}, true},
        {"MISC beside CLIPINFO", {"media/P2", {"MISC", "CLIPINFO"}, none}, {}, true},
        {"CLIPINFO inside MISC only", {"media/P2B", {"MISC/CLIPINFO"}, none}, {}, false},
        {"removable stick without folders", {"media/STICK", {}, usbStick}, {}, true},
        {"removable but not ejectable", {"media/FIXED", {}, notEjectable}, {}, false},
        {"not ejectable with DCIM", {"media/FIXED_DCIM", {"DCIM"}, notEjectable}, {}, true},
        {"internal value unknown", {"run/media/u/X", {}, noInternalValue}, {}, true},
        {"device not described", {"media/ODD", {}, undescribed}, {}, false},
        {"no block device", {"media/TMPFS", {}, none}, {}, false},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString table;
    QHash<QString, std::optional<VolumeFacts>> factsBySource;
    // Each volume's id serves as its mount id, its device minor and the number in its fake source.
    // This lets the facts callback find the case by source.
    int id = 100;
    for (const RecognitionCase &c : cases) {
        const QString mountPoint = dir.filePath(c.volume.mountPoint);
        makeItems(mountPoint, c.volume.items);
        // Repeated so that volumes without items still get a mount point folder.
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        const QString source = QStringLiteral("/dev/fake%1").arg(id);
        factsBySource.insert(source, c.volume.facts);
        // arg(id++) fills both %1 markers, so id 100 gives "100 1 8:100". The three-argument arg
        // then fills %2, %3 and %4 in order with the root, the escaped mount point and the source.
        table += QStringLiteral("%1 1 8:%1 %2 %3 rw,relatime shared:1 - fuseblk %4 rw\n")
                     .arg(id++)
                     .arg(c.volume.fsRoot, escaped(mountPoint), source);
    }
    QFile tableFile(dir.filePath(QStringLiteral("mountinfo")));
    ASSERT_TRUE(tableFile.open(QIODevice::WriteOnly));
    tableFile.write(table.toUtf8());
    tableFile.close();

    VolumeWatcher::Environment environment;
    // One root ends in a slash, and the case mounted under it is still expected to be a card.
    environment.mountRoots = {dir.filePath("media"), dir.filePath("run/media/"),
                              dir.filePath("mnt")};
    environment.mountTablePath = tableFile.fileName();
    // Answers from the case table by source, ignoring the second argument (the entry for "/"). A
    // source with no case, or a case with none, yields nullopt, just like a volume that is not a
    // block device.
    environment.facts = [&](const MountEntry &entry, const std::optional<MountEntry> &) {
        return factsBySource.value(entry.source);
    };

    QList<QUrl> expectedCards;
    for (const RecognitionCase &c : cases) {
        // An empty query means the mount point itself. Otherwise the query is a path that is not a
        // mount point of its own.
        const QString query = dir.filePath(c.query.isEmpty() ? c.volume.mountPoint : c.query);
        EXPECT_EQ(VolumeWatcher::isMemoryCard(QUrl::fromLocalFile(query), environment), c.isCard)
            << c.name;
        // The volumes behind the two paths that are not mount points are cards themselves.
        if (c.isCard || !c.query.isEmpty())
            expectedCards.append(QUrl::fromLocalFile(dir.filePath(c.volume.mountPoint)));
    }
    // mountedCards must list the card volumes in mount-table order, which here is case order.
    EXPECT_EQ(VolumeWatcher::mountedCards(environment), expectedCards);
}

TEST(VolumeWatcher, HiddenVolumesAreNeverCards)
{
    struct Case {
        const char *name;
        QString mountPoint;   // below the test's folder
        QString superOptions; // of the kernel's table
        QString userOptions;  // libmount's utab; empty: no line for the mount
        bool isCard;
    };
    // A volume is hidden by a leading dot in its mount point's own name, not in a parent folder.
    // It is also hidden by x-gvfs-hide in the kernel's super options or in utab's OPTS, even when
    // x-gvfs-show is also there.
    const QList<Case> cases = {
        {"a plain card", "media/EOS_DIGITAL", "rw", "", true},
        {"a name with a leading dot", "media/.EOS_DIGITAL", "rw", "", false},
        {"a dot further up only", "media/.user/EOS_DIGITAL", "rw", "", true},
        {"marked hidden in the kernel's table", "media/MARKED", "rw,x-gvfs-hide", "", false},
        {"marked hidden in utab", "media/UTAB", "rw", "x-gvfs-show,x-gvfs-hide", false},
        {"utab without the mark", "media/SHOWN", "rw", "x-gvfs-show", true},
        {"escaped path in utab", "media/My Card", "rw", "x-gvfs-hide", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString table;
    QString utab;
    int id = 100;
    for (const Case &c : cases) {
        const QString mountPoint = dir.filePath(c.mountPoint);
        makeItems(mountPoint, {QStringLiteral("DCIM")});
        // This time the case's super options fill the last field of each line, which is where the
        // kernel's hide mark is placed.
        table += QStringLiteral("%1 1 8:%1 / %2 rw,relatime shared:1 - fuseblk /dev/fake%1 %3\n")
                     .arg(id++)
                     .arg(escaped(mountPoint), c.superOptions);
        // A utab line is written only for cases with user options, keyed by the escaped TARGET.
        // The escaped-path case shows that the target is decoded before it is matched.
        if (!c.userOptions.isEmpty())
            utab += QStringLiteral("SRC=/dev/fake TARGET=%1 ROOT=/ OPTS=%2\n")
                        .arg(escaped(mountPoint), c.userOptions);
    }
    // Returns the file's name so each path can be assigned in one step. The file is closed when
    // the lambda returns and the QFile is destroyed.
    const auto write = [&](const QString &name, const QString &text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    };
    VolumeWatcher::Environment environment;
    environment.mountRoots = {dir.filePath("media")};
    environment.mountTablePath = write(QStringLiteral("mountinfo"), table);
    environment.userMountTablePath = write(QStringLiteral("utab"), utab);
    // Every volume is a plain card reader holding DCIM, so only the hide marks and dots decide.
    environment.facts = [](const MountEntry &, const std::optional<MountEntry> &) {
        return std::optional<VolumeFacts>(cardReader);
    };

    QList<QUrl> expected;
    for (const Case &c : cases) {
        const QUrl volume = QUrl::fromLocalFile(dir.filePath(c.mountPoint));
        EXPECT_EQ(VolumeWatcher::isMemoryCard(volume, environment), c.isCard) << c.name;
        if (c.isCard)
            expected.append(volume);
    }
    EXPECT_EQ(VolumeWatcher::mountedCards(environment), expected);

    // Without libmount's table, only the kernel's marks count.
    environment.userMountTablePath = dir.filePath(QStringLiteral("no-utab"));
    EXPECT_TRUE(VolumeWatcher::isMemoryCard(QUrl::fromLocalFile(dir.filePath("media/UTAB")),
                                            environment));
}

TEST(VolumeWatcher, AnUnreadableMountTableHasNoCards)
{
    VolumeWatcher::Environment environment;
    environment.mountRoots = {QStringLiteral("/media")};
    // A mount table that cannot be read gives no cards and no error.
    environment.mountTablePath = QStringLiteral("/nonexistent/mountinfo");
    EXPECT_TRUE(VolumeWatcher::mountedCards(environment).isEmpty());
    EXPECT_FALSE(VolumeWatcher::isMemoryCard(QUrl::fromLocalFile("/media/CARD"), environment));
    // A non-file URL is never a card; this check uses the default environment.
    EXPECT_FALSE(VolumeWatcher::isMemoryCard(QUrl(QStringLiteral("smb://host/CARD"))));
}

struct WatchFixture {
    QTemporaryDir media;
    VolumeWatcher::Environment environment;
    QList<QUrl> inserted;
    QList<QUrl> unmounted;

    WatchFixture()
    {
        // The temporary media folder is the only mount root. udisks starts null, and the eject
        // tests replace it with a fake.
        environment.mountRoots = {media.path()};
        environment.udisks = nullptr;
    }

    void watch(VolumeWatcher &watcher)
    {
        // Records the URLs from cardInserted and volumeUnmounted in the order they arrive, so
        // tests can wait on these lists.
        QObject::connect(&watcher, &VolumeWatcher::cardInserted,
                         [this](const QUrl &url) { inserted.append(url); });
        QObject::connect(&watcher, &VolumeWatcher::volumeUnmounted,
                         [this](const QUrl &url) { unmounted.append(url); });
    }

    // Mounts an exFAT card image labelled label at media/label. withDcim adds DCIM/100EOS5D, the
    // folder that makes it a card.
    testsupport::MountHelper card(const QString &label, bool withDcim)
    {
        testsupport::MountHelper::Options options;
        options.mountPoint = media.filePath(label);
        if (withDcim)
            options.fill = [](const QString &root) { QDir(root).mkpath("DCIM/100EOS5D"); };
        return testsupport::MountHelper::exfatCard(label, 16, options);
    }
};

TEST(VolumeWatcher, SeesARealCardArriveAndLeave)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    WatchFixture f;
    VolumeWatcher watcher(f.environment);
    // Checked first, so a watcher that could not start fails with its error string instead of
    // timing out on the waits below.
    ASSERT_TRUE(watcher.isWatching()) << watcher.errorString().toStdString();
    f.watch(watcher);

    // A loop-mounted image without card folders is a disk image, not a card.
    auto image = f.card(QStringLiteral("BACKUP"), false);
    ASSERT_TRUE(image.isMounted()) << image.errorString().toStdString();
    auto card = f.card(QStringLiteral("EOS_DIGITAL"), true);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    const QUrl cardURL = QUrl::fromLocalFile(card.mountPoint());
    const QUrl imageURL = QUrl::fromLocalFile(image.mountPoint());

    // Only the card must be reported, although the folderless image was mounted first.
    ASSERT_TRUE(waitUntil([&] { return !f.inserted.isEmpty(); }));
    EXPECT_EQ(f.inserted, QList<QUrl>{cardURL});
    EXPECT_EQ(VolumeWatcher::mountedCards(f.environment), QList<QUrl>{cardURL});

    // Both unmounts are reported through volumeUnmounted, including the image's, which was never a
    // card. inserted still holds only the card.
    ASSERT_TRUE(card.unmount()) << card.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return f.unmounted.contains(cardURL); }));
    ASSERT_TRUE(image.unmount()) << image.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return f.unmounted.contains(imageURL); }));
    EXPECT_EQ(f.inserted, QList<QUrl>{cardURL});
    EXPECT_TRUE(VolumeWatcher::mountedCards(f.environment).isEmpty());
}

TEST(VolumeWatcher, ALoopDeviceIsADiskImageUnlessItsFactsSayCard)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    WatchFixture f;
    auto image = f.card(QStringLiteral("NO_FOLDERS"), false);
    ASSERT_TRUE(image.isMounted()) << image.errorString().toStdString();
    const QUrl url = QUrl::fromLocalFile(image.mountPoint());

    // The live mount table and the device's own facts are read directly. The entry for "/" is
    // passed as the second argument, as the facts callback receives it.
    const MountTable table = MountTable::read().table;
    const auto entry = table.entryAt(image.mountPoint());
    ASSERT_TRUE(entry);
    const auto facts = VolumeFacts::read(*entry, table.entryAt(QStringLiteral("/")));
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->isDiskImageOrVirtual);
    EXPECT_EQ(facts->isRootFileSystem, false);
    // With the real facts, a folderless loop device is a disk image and not a card. Replacing only
    // the facts with a card reader's makes it one.
    EXPECT_FALSE(VolumeWatcher::isMemoryCard(url, f.environment));

    f.environment.facts = [](const MountEntry &, const std::optional<MountEntry> &) {
        return std::optional(cardReader);
    };
    EXPECT_TRUE(VolumeWatcher::isMemoryCard(url, f.environment));
    // Its label and file system come from the device, not from the mount table's "fuseblk".
    const FileSystemFacts fileSystem = FileSystemFacts::read(entry->source);
    EXPECT_EQ(fileSystem.label, QStringLiteral("NO_FOLDERS"));
    EXPECT_EQ(fileSystem.type, QStringLiteral("exfat"));
    EXPECT_FALSE(fileSystem.uuid.isEmpty());
}

TEST(VolumeWatcher, EjectsThroughUDisks2AndReportsEachFailure)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    WatchFixture f;
    auto card = f.card(QStringLiteral("EOS_DIGITAL"), true);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();

    struct Case {
        const char *name;
        QString failingCall;
        std::optional<QString> expected;
        QStringList callNames;
    };
    // One message serves as every fake failure, so each expected text can be traced to it.
    const QString busy = QStringLiteral("Error unmounting /dev/loop0: target is busy");
    // failingCall names the fake call that fails with the busy message: findBlock fails through
    // findError, the others through failures. callNames is the expected call sequence, and it
    // stops at the first failure. A power-off failure after a good unmount is reported with the
    // extra sentence in front.
    const QList<Case> cases = {
        {"unmounted and powered off",
         {},
         std::nullopt,
         {"findBlock", "Filesystem.Unmount", "Drive.PowerOff"}},
        {"busy", "Filesystem.Unmount", busy, {"findBlock", "Filesystem.Unmount"}},
        {"power off refused",
         "Drive.PowerOff",
         "The card was unmounted but could not be powered off: " + busy,
         {"findBlock", "Filesystem.Unmount", "Drive.PowerOff"}},
        {"unknown device", "findBlock", busy, {"findBlock"}},
    };
    for (const Case &c : cases) {
        // A fresh fake per case keeps each case's call log separate.
        auto fake = std::make_shared<FakeUDisks2>();
        if (c.failingCall == QLatin1String("findBlock"))
            fake->findError = UDisks2Error{busy};
        else if (!c.failingCall.isEmpty())
            fake->failures.insert(c.failingCall, UDisks2Error{busy});
        f.environment.udisks = fake;
        QObject context;
        // The outer optional records whether the callback ran at all. The inner one is the failure
        // text, where nullopt means success.
        std::optional<std::optional<QString>> reply;
        VolumeWatcher::eject(
            QUrl::fromLocalFile(card.mountPoint()), &context,
            [&](std::optional<QString> failure) { reply = failure; }, f.environment);
        // The wait must end before context and reply go out of scope at the end of the iteration.
        ASSERT_TRUE(waitUntil([&] { return reply.has_value(); })) << c.name;
        EXPECT_EQ(*reply, c.expected) << c.name;
        QStringList names;
        for (const QStringList &call : fake->calls())
            names.append(call.first());
        EXPECT_EQ(names, c.callNames) << c.name;
        // The first call of every case, findBlock, receives the card's device source.
        EXPECT_EQ(fake->calls().first().value(1), card.source()) << c.name;
    }
}

TEST(VolumeWatcher, EjectsWithUmountWithoutUDisks2)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    WatchFixture f;
    auto fake = std::make_shared<FakeUDisks2>();
    // An unavailable fake makes the eject go through umount. The fake must then log no calls at
    // all.
    fake->available = false;
    f.environment.udisks = fake;
    auto card = f.card(QStringLiteral("EOS_DIGITAL"), true);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    const QUrl url = QUrl::fromLocalFile(card.mountPoint());
    // Runs one eject and waits for its callback. value_or turns a missing reply into a failure
    // text, so a timeout cannot pass as success.
    const auto eject = [&] {
        QObject context;
        std::optional<std::optional<QString>> reply;
        VolumeWatcher::eject(
            url, &context, [&](std::optional<QString> failure) { reply = failure; }, f.environment);
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }));
        return reply.value_or(QStringLiteral("no reply"));
    };

    {
        // A file held open keeps the card busy: the failure says so and the card stays.
        QFile held(card.mountPoint() + "/DCIM/held.txt");
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        const auto failure = eject();
        ASSERT_TRUE(failure);
        EXPECT_FALSE(failure->isEmpty());
        EXPECT_TRUE(MountTable::read().table.entryAt(card.mountPoint()));
    }
    // Once the held file is closed at the end of the block, the same eject succeeds and the mount
    // point leaves the table.
    EXPECT_EQ(eject(), std::nullopt);
    EXPECT_FALSE(MountTable::read().table.entryAt(card.mountPoint()));
    EXPECT_TRUE(fake->calls().isEmpty());

    // Ejecting a volume that is no longer mounted fails with a message saying it is not mounted.
    const auto again = eject();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->contains(QStringLiteral("is not mounted"))) << again->toStdString();
}

} // namespace
