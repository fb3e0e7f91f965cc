#pragma once

// What the system says about the device behind a mounted volume: whether it is a disk image or
// virtual, whether it is removable, ejectable or built in, and the file system's own identity.
// Device facts come from sysfs, the file system's label, UUID and type from the udev links or
// blkid, never from the mount table's type (a FUSE exFAT card shows there as "fuseblk").

#include "platform/MountTable.h"

#include <QString>

#include <optional>

struct VolumeFacts {
    // Whether the volume holds the running system (the start-up volume).
    std::optional<bool> isRootFileSystem;
    // A loop device (a mounted disk image) or another virtual block device.
    bool isDiskImageOrVirtual = false;
    // Removability, when the device could be described at all. A built-in SD slot (bus mmc)
    // counts as removable.
    struct Removability {
        bool removable = false;
        bool ejectable = false;
        std::optional<bool> internal;

        friend bool operator==(const Removability &, const Removability &) = default;
    };
    std::optional<Removability> removability;

    friend bool operator==(const VolumeFacts &, const VolumeFacts &) = default;

    // The facts of the device mounted by `entry`; none when the mount is not of a block device.
    // `rootEntry` is the mount at / of the same table, to recognise the start-up volume.
    static std::optional<VolumeFacts> read(const MountEntry &entry,
                                           const std::optional<MountEntry> &rootEntry);
};

// A file system's own identity as the device reports it now.
struct FileSystemFacts {
    QString uuid;  // as the system prints it; empty when unknown
    QString label; // empty when the volume has none
    QString type;  // "exfat", "vfat", "ext4"…; empty when unknown

    friend bool operator==(const FileSystemFacts &, const FileSystemFacts &) = default;

    // Reads a block device such as /dev/sdb1; every field empty when nothing can be read.
    static FileSystemFacts read(const QString &device);
    // Only the UUID: the udev links first, blkid when there are none.
    static QString uuidOf(const QString &device);
};
