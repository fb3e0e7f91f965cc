/*
 * Erases a copied card through UDisks2. `eraseCard` runs the task checks in `refusal`, records the
 * card's path and publishes "formatting". It then runs `formatCard` on the work pool and queues
 * the outcome back to the main thread. `formatCard` finds the device mounted at the path and
 * confirms its file-system UUID against the scanned identity and the service's record. It then
 * unmounts the card, formats it as the same family under the old label, and mounts it again.
 */
#include "copy/CardEraser.h"

#include "platform/MountTable.h"
#include "platform/ThreadPriority.h"
#include "platform/VolumeFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace {

const QString detailsUnreadable = QStringLiteral("couldn't read the card's details");
const QString notTheScannedCard =
    QStringLiteral("the card in the reader is not the card that was copied");

// The file-system family a card keeps, by the type the service reports.
std::optional<QString> formatTypeFor(const QString &reportedType)
{
    // Only these two reported types are accepted; any other type makes `formatCard` refuse with
    // "unsupported card format".
    if (reportedType == QLatin1String("exfat"))
        return QStringLiteral("exfat");
    if (reportedType == QLatin1String("vfat"))
        return QStringLiteral("vfat");
    return std::nullopt;
}

QString lastNonEmptyLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The fallback text covers a failure whose message is empty or all blank lines.
    return lines.isEmpty() ? QStringLiteral("udisks error") : lines.last();
}

// The device of the whole volume mounted exactly at `path`; none when there is none.
std::optional<QString> mountedDevice(const QString &path)
{
    const MountTableRead read = MountTable::read();
    if (read.error)
        return std::nullopt;
    const auto entry = read.table.entryAt(path);
    // A root other than "/" is a bind of a subdirectory, not the whole volume, and a source
    // outside /dev/ is not a block device.
    if (!entry || entry->root != QLatin1String("/") ||
        !entry->source.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    return entry->source;
}

} // namespace

std::optional<QString> CardEraser::refusal(const CopyTaskController &task)
{
    if (task.phase().kind() != TaskPhase::Kind::done)
        return QStringLiteral("the card has not been copied completely");
    if (!task.failedFiles().isEmpty())
        return QStringLiteral("some files were not copied");
    if (!task.volumeIdentity())
        return notTheScannedCard;
    return std::nullopt;
}

void CardEraser::eraseCard(CopyTaskController &task, std::shared_ptr<UDisks2> udisks,
                           StateSink publish)
{
    // These cases return without publishing any state.
    if (!task.isCardSource() || !task.sourceURL())
        return;
    if (const auto refused = refusal(task))
        return publish(QStringLiteral("failed: ") + *refused);

    const QString path = QDir::cleanPath(task.sourceURL()->toLocalFile());
    const QDateTime now =
        task.services.clock ? task.services.clock->now() : QDateTime::currentDateTime();
    // The path is recorded before the erase starts, so the remount after formatting already finds
    // it.
    CopyTaskController::recentlyFormatted().insert(path, now);
    publish(QStringLiteral("formatting"));

    QPointer<CopyTaskController> weak(&task);
    // The identity is copied on the main thread so the worker never reads the task.
    const std::optional<VolumeIdentity> scanned = task.volumeIdentity();
    platform::workPool().start([weak, scanned, path, udisks, publish] {
        // Without a UDisks2 service the outcome is "couldn't read the card's details".
        const std::optional<QString> failure =
            udisks ? formatCard(path, scanned, *udisks) : std::optional(detailsUnreadable);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, publish, failure] {
                // A task destroyed during the erase gets no publish; the QPointer reads null.
                if (weak)
                    publish(failure ? QStringLiteral("failed: ") + *failure
                                    : QStringLiteral("done"));
            },
            Qt::QueuedConnection);
    });
}

std::optional<QString> CardEraser::formatCard(const QString &volumePath,
                                              const std::optional<VolumeIdentity> &scanned,
                                              UDisks2 &udisks)
{
    const auto device = mountedDevice(QDir::cleanPath(volumePath));
    if (!device)
        return QStringLiteral("the card is no longer mounted");
    // The file system's UUID is the card's identity; a device path is only the reader's slot.
    const QString uuidNow = FileSystemFacts::uuidOf(*device);
    // An empty UUID on either side counts as a different card, never as a match.
    if (!scanned || scanned->fileSystemUUID.isEmpty() || uuidNow.isEmpty() ||
        uuidNow.compare(scanned->fileSystemUUID, Qt::CaseInsensitive) != 0)
        return notTheScannedCard;

    const UDisks2::BlockLookup found = udisks.findBlock(*device);
    if (!found.block)
        return detailsUnreadable;
    const UDisks2::Block &block = *found.block;
    // An empty UUID from the service is accepted because the file system's own UUID has already
    // matched.
    if (!block.idUUID.isEmpty() &&
        block.idUUID.compare(scanned->fileSystemUUID, Qt::CaseInsensitive) != 0)
        return notTheScannedCard;
    const QString reportedType = block.idType.toLower();
    const auto type = formatTypeFor(reportedType);
    if (!type)
        return QStringLiteral("unsupported card format (%1)")
            .arg(reportedType.isEmpty() ? QStringLiteral("unknown") : reportedType);
    const QString label = block.idLabel.isEmpty() ? QStringLiteral("UNTITLED") : block.idLabel;

    // An unmount failure stops before formatting, so the card is untouched and still mounted.
    if (const auto failure = udisks.unmount(block.objectPath))
        return lastNonEmptyLine(failure->message);
    if (const auto failure = udisks.format(block.objectPath, *type, label)) {
        // Put the untouched card back where the user left it; the erase failure is what counts.
        udisks.mount(block.objectPath);
        return lastNonEmptyLine(failure->message);
    }
    // The card is erased whether or not it comes back by itself; a failed mount shows as the
    // card missing from the file manager, which the user fixes by reinserting it.
    udisks.mount(block.objectPath);
    return std::nullopt;
}
