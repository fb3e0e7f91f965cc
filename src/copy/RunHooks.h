#pragma once

// The seams of a copy run beyond the task's services: how a lost share is mounted again, where a
// remembered share address comes from, the copier itself and the live settings the finish
// reads. Every member left empty takes the application's own.

#include "copy/FileCopier.h"
#include "copy/RunRemounter.h"
#include "platform/KnownMountPoints.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;

struct RunHooks {
    using CopyFunction = std::function<FileCopier::CopyResult(
        const QString &source, const QStringList &targets, VerifyMode mode, double dateShift,
        const FileCopier::PauseQuery &pauseQuery, const FileCopier::TaskLink &task,
        const FileCopier::CopyHooks &hooks)>;

    std::shared_ptr<RunRemounter> remounter;
    // What the system knows of mount points: a destination below one that is not mounted now
    // is away, not an empty folder to copy into.
    std::shared_ptr<KnownMountPoints> mountPoints;
    // The network share remembered for a folder path; asked on the main thread.
    std::function<std::optional<QUrl>(const QString &path)> shareURL;
    // Called on the run's worker threads, several at once.
    CopyFunction copyFile;
    FileCopier::CopyHooks copyHooks;
    // The settings the after-copy actions read at the finish; main thread only.
    AppSettings *settings = nullptr;
};
