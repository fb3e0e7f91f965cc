#pragma once

// The transfer history: one JSON record and one manifest CSV per transfer, both named by the
// transfer's UUID, in one folder. Loaded once when the store is made; newest first.

#include "history/HistoryError.h"
#include "history/ManifestCsv.h"
#include "history/ManifestEntry.h"
#include "history/OffloadRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class HistoryStore : public QObject {
    Q_OBJECT

public:
    // Makes `directory` (with any missing parents) and loads every record in it.
    explicit HistoryStore(const QString &directory, QObject *parent = nullptr);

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

    // Writes the manifest and then the record, each to a temporary file renamed into place, so
    // no crash or full disk leaves a half-written file and a record on disk always has its
    // manifest. The record goes first in `records` even when a write fails, so the transfer
    // shows until the next start; the first failure is returned and also signalled.
    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &manifest);

    // Closes the record of a run whose process ended before the run did: the record as it stands
    // on disk is marked failed, with `failure` added to its failed items, and rewritten in place
    // (its manifest stays). A record that is missing, unreadable, successful or already closed so
    // is left alone; returns whether it was closed.
    bool closeUnfinished(const QUuid &id, const QString &failure);

    // Removes both files of the record's id (missing files are fine) and every record with that
    // id from the list. A file that exists but cannot be removed is returned.
    std::optional<HistoryError> deleteRecord(const OffloadRecord &record);

    // The record's manifest; empty when it is missing, unreadable or not UTF-8.
    QList<ManifestEntry> readManifest(const OffloadRecord &record) const;
    // The same, saying how many rows were skipped and why a file could not be read.
    ManifestCsv::Reading readManifestReporting(const OffloadRecord &record) const;

    // The record's HTML transfer report, built now from its stored manifest. Writes nothing.
    QString transferReportHTML(const OffloadRecord &record) const;
    QString transferReportHTML(const OffloadRecord &record, const QDateTime &generatedAt) const;

Q_SIGNALS:
    void recordsChanged();
    void writeFailed(const HistoryError &error);

private:
    void loadRecords();
    std::optional<HistoryError> writeFile(const QString &path, const QByteArray &bytes) const;

    QString m_directory;
    QList<OffloadRecord> m_records;
    QList<HistoryError> m_loadProblems;
};
