#pragma once

// Erases a memory card that was copied completely: a new file system of the same family (exFAT
// stays exFAT, any FAT becomes FAT) with the volume's own name, made by the UDisks2 service.
// Erasing destroys the only other copy of a shoot, so it goes ahead only when the task ended
// with every file copied and the volume now mounted at the card's path is the very volume that
// was scanned: two cards from one camera share a name and a mount path.

#include "copy/CopyTaskController.h"
#include "platform/UDisks2.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CardEraser {
public:
    // Receives each new value of the task's format state: "formatting", "done" or
    // "failed: " followed by the reason. Called on the main thread.
    using StateSink = std::function<void(const QString &state)>;

    // Erases the task's card in the background. Does nothing for a task whose source is not a
    // card or that has no source. A task that is not done, or that has failed files, is refused
    // at once. Otherwise the card's path is recorded in `recentlyFormatted` (so its remount starts
    // no new task), "formatting" is published, and the outcome follows once the erase ends; it is
    // dropped when the task is gone by then.
    static void eraseCard(CopyTaskController &task, std::shared_ptr<UDisks2> udisks,
                          StateSink publish);

    // Why the task's card must not be erased now; none when it may. Checks only the task.
    static std::optional<QString> refusal(const CopyTaskController &task);

    // Checks that the volume mounted at `volumePath` is the scanned one and erases it. Returns
    // none on success, else the reason as the user reads it. Blocks; runs off the main thread.
    static std::optional<QString> formatCard(const QString &volumePath,
                                             const std::optional<VolumeIdentity> &scanned,
                                             UDisks2 &udisks);
};
