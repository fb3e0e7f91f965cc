#pragma once

// The few calls this application makes of the UDisks2 storage service on the system bus: find
// the block device of a volume, unmount its file system, power its drive off and make a new file
// system on it. Every value travels as a D-Bus argument, never through a shell. All calls block
// and may run on any thread; tests put a recording fake behind the same interface.

#include <QString>

#include <memory>
#include <optional>

// Why a UDisks2 call failed, as the user reads it.
struct UDisks2Error {
    QString message;

    friend bool operator==(const UDisks2Error &, const UDisks2Error &) = default;
};

class UDisks2 {
public:
    // One block device as the service describes it.
    struct Block {
        QString objectPath; // such as /org/freedesktop/UDisks2/block_devices/sdb1
        QString device;     // such as /dev/sdb1
        QString drive;      // the drive's object path; empty when the block has none
        QString idType;     // the file system: "exfat", "vfat"…
        QString idLabel;
        QString idUUID;

        friend bool operator==(const Block &, const Block &) = default;
    };

    struct BlockLookup {
        std::optional<Block> block;
        std::optional<UDisks2Error> error;
    };

    virtual ~UDisks2() = default;

    // Whether the service answers on the system bus.
    virtual bool isAvailable() = 0;
    // The block device for a device path such as /dev/sdb1.
    virtual BlockLookup findBlock(const QString &device) = 0;
    // Filesystem.Unmount of the block's file system.
    virtual std::optional<UDisks2Error> unmount(const QString &blockObject) = 0;
    // Filesystem.Mount of the block's file system where the service chooses.
    virtual std::optional<UDisks2Error> mount(const QString &blockObject) = 0;
    // Drive.PowerOff, so that the device can be taken out.
    virtual std::optional<UDisks2Error> powerOff(const QString &driveObject) = 0;
    // Block.Format with the file system type ("exfat" or "vfat") and the volume label.
    virtual std::optional<UDisks2Error> format(const QString &blockObject, const QString &type,
                                               const QString &label) = 0;

    // The service on the system bus.
    static std::shared_ptr<UDisks2> system();
};
