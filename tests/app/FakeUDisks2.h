#pragma once

// Stands in for the UDisks2 service, which cannot run in tests: records every call as a line of
// text with its arguments and answers what the test set up.

#include "platform/UDisks2.h"

#include <QHash>
#include <QStringList>

#include <mutex>

class FakeUDisks2 final : public UDisks2 {
public:
    bool isAvailable() override { return available; }

    BlockLookup findBlock(const QString &device) override
    {
        record({QStringLiteral("findBlock"), device});
        if (findError)
            return {std::nullopt, findError};
        Block found = block;
        found.device = device;
        return {found, std::nullopt};
    }

    std::optional<UDisks2Error> unmount(const QString &blockObject) override
    {
        record({QStringLiteral("Filesystem.Unmount"), blockObject});
        return failures.value(QStringLiteral("Filesystem.Unmount"));
    }

    std::optional<UDisks2Error> mount(const QString &blockObject) override
    {
        record({QStringLiteral("Filesystem.Mount"), blockObject});
        return failures.value(QStringLiteral("Filesystem.Mount"));
    }

    std::optional<UDisks2Error> powerOff(const QString &driveObject) override
    {
        record({QStringLiteral("Drive.PowerOff"), driveObject});
        return failures.value(QStringLiteral("Drive.PowerOff"));
    }

    std::optional<UDisks2Error> format(const QString &blockObject, const QString &type,
                                       const QString &label) override
    {
        record({QStringLiteral("Block.Format"), blockObject, type, label});
        return failures.value(QStringLiteral("Block.Format"));
    }

    QList<QStringList> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    bool available = true;
    // What findBlock answers; its device is the one asked for.
    Block block{QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"),
                {},
                QStringLiteral("/org/freedesktop/UDisks2/drives/Card_Reader"),
                QStringLiteral("exfat"),
                QStringLiteral("EOS_DIGITAL"),
                {}};
    std::optional<UDisks2Error> findError;
    // Failures by call name, such as "Block.Format".
    QHash<QString, std::optional<UDisks2Error>> failures;

private:
    void record(const QStringList &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
    }

    mutable std::mutex m_mutex;
    QList<QStringList> m_calls;
};
