#pragma once

// The checkpoint of an unfinished folder-by-folder backup: which top-level folders of which source
// were copied completely. Kept in the user defaults under "backupResume-" and the job's id, as
// compact JSON with the date in seconds since 1 January 2001.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class DefaultsStore;

struct PassCheckpoint {
    QString sourcePath;
    QDateTime started;
    QStringList completed;

    static QString key(const QUuid &jobId);
    // The stored checkpoint for this source, or a fresh one (started now, nothing completed) when
    // none is stored, it is not a checkpoint, or it belongs to another source. Writes nothing.
    static PassCheckpoint load(const DefaultsStore &defaults, const QUuid &jobId,
                               const QString &sourcePath, const QDateTime &now);
    void save(DefaultsStore &defaults, const QUuid &jobId) const;
    static void remove(DefaultsStore &defaults, const QUuid &jobId);

    QByteArray toJson() const;
    // None unless the data is a JSON object with exactly these types under its three keys.
    static std::optional<PassCheckpoint> fromJson(const QByteArray &data);
};
