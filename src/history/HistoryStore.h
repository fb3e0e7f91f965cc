#pragma once

// The transfer history: one JSON record and one manifest CSV per transfer, both named by the
// transfer's UUID, in one folder. Loaded once when the store is made; newest first.
//
// Writes, closes and deletions go to the disk in the order they were asked for, off the calling
// thread (each save waits for the disk to flush, which a run's end must not wait for). The list
// changes at once; a manifest whose write is still queued is read from memory.

#include "history/HistoryError.h"
#include "history/ManifestCsv.h"
#include "history/ManifestEntry.h"
#include "history/OffloadRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class HistoryStore : public QObject {
    Q_OBJECT

public:
    // Makes `directory` (with any missing parents) and loads every record in it. The queued
    // writes are finished before the application quits.
    explicit HistoryStore(const QString &directory, QObject *parent = nullptr);
    // Finishes the queued writes first.
    ~HistoryStore() override;

    // The one store of the run, in defaultDirectory(); made on first use, on the main thread.
    static HistoryStore &shared();
    // $XDG_DATA_HOME/NocthavenCopy/History.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString recordPath(const QUuid &id) const;
    QString manifestPath(const QUuid &id) const;

    // Newest first after loading; added records go in front.
    const QList<OffloadRecord> &records() const { return m_records; }
    void setRecords(const QList<OffloadRecord> &records);

    // What the store could not make or read when it was created. Unreadable files stay on disk.
    const QList<HistoryError> &loadProblems() const { return m_loadProblems; }

    // Queues the writes of the manifest and then the record, each to a temporary file flushed
    // and renamed into place, so no crash or full disk leaves a half-written file and a record on
    // disk always has its manifest. The record goes first in `records` at once, also when a write
    // fails later, so the transfer shows until the next start. Returns at once: a record with no
    // stored form (its manifest is still written) is returned and signalled now; a write that
    // fails is signalled (writeFailed) when it has failed.
    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &manifest);

    // Closes the record of a run whose process ended before the run did: after the writes queued
    // before it, the record as it stands on disk is marked failed with `failure` as its failure
    // text, its counts as the run left them, and rewritten in place (its manifest stays); the
    // list then shows it so. A record that is missing, unreadable, successful or already says
    // why it failed is left alone.
    void closeUnfinished(const QUuid &id, const QString &failure);

    // Calls `done` on the thread of `context` once every write, close and deletion asked for
    // before has reached the disk (or failed); never when `context` is gone by then.
    void whenWritten(QObject *context, std::function<void()> done);

    // Drops every record with the record's id from the list at once, and removes both of its
    // files (missing files are fine) after the writes queued before. A file that exists but
    // cannot be removed is signalled (writeFailed).
    void deleteRecord(const OffloadRecord &record);

    // Blocks until every queued write, close and deletion has reached the disk, then (on the
    // store's thread) reports what they did. For tests and for quitting: a window that waits
    // here stalls.
    void waitForWrites();

    // The bytes the manifest write queued for the record puts on disk; none when no such write
    // is waiting and the file holds what there is. A copy of the manifest saved just after its
    // record takes these rather than waiting for the write.
    std::optional<QByteArray> queuedManifest(const QUuid &id) const;

    // The record's manifest; empty when it is missing, unreadable or not UTF-8.
    QList<ManifestEntry> readManifest(const OffloadRecord &record) const;
    // The same, saying how many rows were skipped and why a file could not be read.
    ManifestCsv::Reading readManifestReporting(const OffloadRecord &record) const;

    // The record's HTML transfer report, built now from its stored manifest. Writes nothing.
    QString transferReportHTML(const OffloadRecord &record) const;
    QString transferReportHTML(const OffloadRecord &record, const QDateTime &generatedAt) const;

Q_SIGNALS:
    void recordsChanged();
    // A history file that could not be written, rewritten or removed. Also logged.
    void writeFailed(const HistoryError &error);

private:
    class Writer;

    void loadRecords();
    // The manifest's text as stored or queued, or why it cannot be read. Any thread.
    std::variant<QString, HistoryError> manifestText(const QUuid &id) const;
    // Takes in what the writer has finished: closed records and failures.
    void takeFinished();
    void reportFailure(const HistoryError &error);

    QString m_directory;
    QList<OffloadRecord> m_records;
    QList<HistoryError> m_loadProblems;
    std::shared_ptr<Writer> m_writer;
    // The writer's sequence number at the last add or delete of each id: a close asked for
    // before it does not change the list.
    QHash<QUuid, quint64> m_listChanged;
};
