#include "history/HistoryStore.h"

#include "history/TransferReport.h"
#include "platform/Text.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>

namespace {

const QString kRecordSuffix = QStringLiteral(".json");
const QString kManifestSuffix = QStringLiteral(".manifest.csv");

std::optional<HistoryError> writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return HistoryError(HistoryError::Kind::writeFailed, path, file.errorString());
    return std::nullopt;
}

} // namespace

// The store's file work, one job at a time in the order asked, on the application's work pool.
// Shared with the jobs, so it outlives a store whose last job is still running.
class HistoryStore::Writer {
public:
    // What a job hands back to the store's thread.
    struct Finished {
        quint64 sequence = 0;
        std::optional<OffloadRecord> closed;
        std::optional<HistoryError> failure;
        // Run on the store's thread once the job is handed back.
        std::function<void()> then = {};
    };
    using Job = std::function<Finished()>;

    // A manifest whose write (or deletion) is queued: what a read of it must see meanwhile.
    struct Pending {
        QString verifyMode;
        QList<ManifestEntry> manifest;
        bool deleted = false;
        int queued = 0;
    };

    explicit Writer(HistoryStore *store) : m_store(store) {}

    // Queues the job; `pending`, when given, is what the manifest of `id` reads as until the job
    // has run. Returns the job's sequence number.
    static quint64 enqueue(const std::shared_ptr<Writer> &writer, const QUuid &id,
                           std::optional<Pending> pending, Job job)
    {
        const std::lock_guard lock(writer->m_mutex);
        const quint64 sequence = ++writer->m_lastSequence;
        if (pending) {
            Pending &entry = writer->m_pending[id];
            const int queued = entry.queued;
            entry = std::move(*pending);
            entry.queued = queued + 1;
        }
        writer->m_jobs.push_back({sequence, pending ? id : QUuid(), std::move(job)});
        if (!writer->m_draining) {
            writer->m_draining = true;
            platform::workPool().start([writer] { drain(writer); });
        }
        return sequence;
    }

    // The pending manifest of `id`, or none when nothing of it is queued.
    std::optional<Pending> pending(const QUuid &id) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_pending.constFind(id);
        if (found == m_pending.cend())
            return std::nullopt;
        return *found;
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_draining && m_jobs.empty(); });
    }

    QList<Finished> takeFinished()
    {
        const std::lock_guard lock(m_mutex);
        m_deliveryPosted = false;
        return std::exchange(m_finished, {});
    }

    // After waitUntilIdle(), from the store's destructor: nothing is handed back any more.
    void forgetStore()
    {
        const std::lock_guard lock(m_mutex);
        m_store = nullptr;
    }

private:
    struct Queued {
        quint64 sequence;
        QUuid pendingId; // null when the job leaves no pending manifest
        Job job;
    };

    static void drain(const std::shared_ptr<Writer> &writer)
    {
        std::unique_lock lock(writer->m_mutex);
        while (!writer->m_jobs.empty()) {
            Queued next = std::move(writer->m_jobs.front());
            writer->m_jobs.pop_front();
            lock.unlock();
            Finished finished = next.job();
            finished.sequence = next.sequence;
            lock.lock();
            if (!next.pendingId.isNull()) {
                const auto entry = writer->m_pending.find(next.pendingId);
                if (entry != writer->m_pending.end() && --entry->queued <= 0)
                    writer->m_pending.erase(entry);
            }
            if (finished.closed || finished.failure || finished.then) {
                writer->m_finished.append(std::move(finished));
                // Posted while the store still waits for this job, so it is alive; a store gone
                // by the time the call is due drops it.
                if (writer->m_store && !writer->m_deliveryPosted) {
                    writer->m_deliveryPosted = true;
                    HistoryStore *store = writer->m_store;
                    QMetaObject::invokeMethod(
                        store, [store] { store->takeFinished(); }, Qt::QueuedConnection);
                }
            }
        }
        writer->m_draining = false;
        writer->m_idle.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<Queued> m_jobs;
    QHash<QUuid, Pending> m_pending;
    QList<Finished> m_finished;
    HistoryStore *m_store;
    quint64 m_lastSequence = 0;
    bool m_draining = false;
    bool m_deliveryPosted = false;
};

HistoryStore::HistoryStore(const QString &directory, QObject *parent)
    : QObject(parent), m_directory(QDir::cleanPath(directory)),
      m_writer(std::make_shared<Writer>(this))
{
    if (!QDir().mkpath(m_directory)) {
        m_loadProblems.append(HistoryError(HistoryError::Kind::folderNotCreated, m_directory,
                                           QStringLiteral("it could not be created")));
    }
    loadRecords();
    // Nothing queued is lost when the application quits.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &HistoryStore::waitForWrites);
}

HistoryStore::~HistoryStore()
{
    m_writer->waitUntilIdle();
    m_writer->forgetStore();
}

HistoryStore &HistoryStore::shared()
{
    // Lives for the whole run; never destroyed, so nothing outlives it at exit.
    static HistoryStore *const store = new HistoryStore(defaultDirectory());
    return *store;
}

QString HistoryStore::defaultDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/NocthavenCopy/History");
}

QString HistoryStore::recordPath(const QUuid &id) const
{
    return m_directory + QLatin1Char('/') + text::uuidText(id) + kRecordSuffix;
}

QString HistoryStore::manifestPath(const QUuid &id) const
{
    return m_directory + QLatin1Char('/') + text::uuidText(id) + kManifestSuffix;
}

void HistoryStore::setRecords(const QList<OffloadRecord> &records)
{
    m_records = records;
    Q_EMIT recordsChanged();
}

void HistoryStore::loadRecords()
{
    const QDir dir(m_directory);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    QList<OffloadRecord> loaded;
    for (const QString &name : names) {
        if (!name.endsWith(kRecordSuffix))
            continue;
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_loadProblems.append(
                HistoryError(HistoryError::Kind::recordSkipped, path, file.errorString()));
            continue;
        }
        QString problem;
        if (std::optional<OffloadRecord> record = OffloadRecord::fromJson(file.readAll(), &problem))
            loaded.append(std::move(*record));
        else
            m_loadProblems.append(HistoryError(HistoryError::Kind::recordSkipped, path, problem));
    }
    std::stable_sort(
        loaded.begin(), loaded.end(),
        [](const OffloadRecord &a, const OffloadRecord &b) { return a.date > b.date; });
    m_records = std::move(loaded);
}

std::optional<HistoryError> HistoryStore::addRecord(const OffloadRecord &record,
                                                    const QList<ManifestEntry> &manifest)
{
    // The record's text is small and made here, so that one with no stored form says so at once.
    const std::optional<QByteArray> json = record.toJson();
    std::optional<HistoryError> notEncoded;
    if (!json) {
        notEncoded = HistoryError(HistoryError::Kind::recordNotEncoded, recordPath(record.id),
                                  QStringLiteral("its date or duration has no stored form"));
    }
    Writer::Pending pending{record.verifyMode, manifest};
    const quint64 sequence = Writer::enqueue(
        m_writer, record.id, std::move(pending),
        [manifestFile = manifestPath(record.id), recordFile = recordPath(record.id),
         verifyMode = record.verifyMode, manifest, json]() -> Writer::Finished {
            // The manifest goes first: a record on disk then always has its whole manifest
            // beside it.
            Writer::Finished finished;
            finished.failure = writeFile(manifestFile, ManifestCsv::write(verifyMode, manifest));
            if (json) {
                std::optional<HistoryError> recordFailure = writeFile(recordFile, *json);
                if (!finished.failure)
                    finished.failure = std::move(recordFailure);
            }
            return finished;
        });
    m_listChanged.insert(record.id, sequence);

    m_records.removeIf([&](const OffloadRecord &r) { return r.id == record.id; });
    m_records.prepend(record);
    Q_EMIT recordsChanged();
    if (notEncoded)
        reportFailure(*notEncoded);
    return notEncoded;
}

void HistoryStore::closeUnfinished(const QUuid &id, const QString &failure)
{
    Writer::enqueue(
        m_writer, id, std::nullopt, [path = recordPath(id), failure]() -> Writer::Finished {
            // Read from disk: the run may have been another process's, written after this store
            // loaded; writes queued here before this have landed.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            std::optional<OffloadRecord> record = OffloadRecord::fromJson(file.readAll());
            file.close();
            // The failure is the record's reason, not one of its files: its counts stay as the
            // run left them. A record that says why it failed already was finished by its run
            // (or closed before, by a version that listed the reason among the files).
            if (!record || record->success || record->failureText ||
                record->failedFiles.value_or(QStringList()).contains(failure))
                return {};
            record->failureText = failure;
            const std::optional<QByteArray> json = record->toJson();
            if (!json)
                return {};
            Writer::Finished finished;
            if (std::optional<HistoryError> error = writeFile(path, *json))
                finished.failure = std::move(error);
            else
                finished.closed = std::move(record);
            return finished;
        });
}

void HistoryStore::whenWritten(QObject *context, std::function<void()> done)
{
    // Handed back to the store's thread with what the writer finished; every job queued before
    // has run by then.
    Writer::enqueue(m_writer, QUuid(), std::nullopt,
                    [target = QPointer<QObject>(context), done = std::move(done)] {
                        Writer::Finished finished;
                        finished.then = [target, done] {
                            if (!target)
                                return;
                            if (target->thread() == QThread::currentThread())
                                done();
                            else
                                QMetaObject::invokeMethod(target.data(), done,
                                                          Qt::QueuedConnection);
                        };
                        return finished;
                    });
}

void HistoryStore::deleteRecord(const OffloadRecord &record)
{
    Writer::Pending gone;
    gone.deleted = true;
    const quint64 sequence = Writer::enqueue(
        m_writer, record.id, std::move(gone),
        [paths = QStringList{recordPath(record.id), manifestPath(record.id)}] {
            Writer::Finished finished;
            for (const QString &path : paths) {
                QFile file(path);
                if (!file.remove() && QFileInfo::exists(path) && !finished.failure) {
                    finished.failure =
                        HistoryError(HistoryError::Kind::deleteFailed, path, file.errorString());
                }
            }
            return finished;
        });
    m_listChanged.insert(record.id, sequence);
    m_records.removeIf([&](const OffloadRecord &r) { return r.id == record.id; });
    Q_EMIT recordsChanged();
}

void HistoryStore::waitForWrites()
{
    m_writer->waitUntilIdle();
    if (QThread::currentThread() == thread())
        takeFinished();
}

void HistoryStore::takeFinished()
{
    bool listChanged = false;
    QList<Writer::Finished> taken = m_writer->takeFinished();
    for (Writer::Finished &finished : taken) {
        if (finished.closed) {
            const QUuid id = finished.closed->id;
            // A record added or deleted here after the close was asked for stands as it is.
            if (m_listChanged.value(id) > finished.sequence)
                continue;
            const auto listed = std::find_if(m_records.begin(), m_records.end(),
                                             [&](const OffloadRecord &r) { return r.id == id; });
            if (listed != m_records.end())
                *listed = *finished.closed;
            else
                m_records.prepend(*finished.closed);
            listChanged = true;
        }
        if (finished.failure)
            reportFailure(*finished.failure);
    }
    if (listChanged)
        Q_EMIT recordsChanged();
    for (const Writer::Finished &finished : std::as_const(taken))
        if (finished.then)
            finished.then();
}

void HistoryStore::reportFailure(const HistoryError &error)
{
    qWarning("History: %s", qUtf8Printable(error.message()));
    Q_EMIT writeFailed(error);
}

namespace {

// The manifest's text as stored, or why it could not be read.
std::variant<QString, HistoryError> storedManifestText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return HistoryError(HistoryError::Kind::manifestUnreadable, path, file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) {
        return HistoryError(HistoryError::Kind::manifestUnreadable, path,
                            QStringLiteral("it is not UTF-8 text"));
    }
    return text;
}

} // namespace

std::optional<QByteArray> HistoryStore::queuedManifest(const QUuid &id) const
{
    const std::optional<Writer::Pending> pending = m_writer->pending(id);
    if (!pending || pending->deleted)
        return std::nullopt;
    return ManifestCsv::write(pending->verifyMode, pending->manifest);
}

std::variant<QString, HistoryError> HistoryStore::manifestText(const QUuid &id) const
{
    const QString path = manifestPath(id);
    const std::optional<Writer::Pending> pending = m_writer->pending(id);
    if (!pending)
        return storedManifestText(path);
    if (pending->deleted) {
        return HistoryError(HistoryError::Kind::manifestUnreadable, path,
                            QStringLiteral("it was deleted"));
    }
    // The text its queued write puts on disk.
    return QString::fromUtf8(ManifestCsv::write(pending->verifyMode, pending->manifest));
}

ManifestCsv::Reading HistoryStore::readManifestReporting(const OffloadRecord &record) const
{
    std::variant<QString, HistoryError> text = manifestText(record.id);
    if (const auto *error = std::get_if<HistoryError>(&text)) {
        ManifestCsv::Reading unreadable;
        unreadable.error = *error;
        return unreadable;
    }
    return ManifestCsv::read(std::get<QString>(text));
}

QList<ManifestEntry> HistoryStore::readManifest(const OffloadRecord &record) const
{
    return readManifestReporting(record).entries;
}

QString HistoryStore::transferReportHTML(const OffloadRecord &record) const
{
    return transferReportHTML(record, QDateTime::currentDateTime());
}

QString HistoryStore::transferReportHTML(const OffloadRecord &record,
                                         const QDateTime &generatedAt) const
{
    // The rows go from the manifest's text straight into the page, without a list of them in
    // between: with tens of thousands of rows that list and its strings outweighed the page,
    // and the memory each report took and gave back made the allocator hand its pages back to
    // the system and fault them in again on every report.
    const std::variant<QString, HistoryError> read = manifestText(record.id);
    const QString *text = std::get_if<QString>(&read);
    return TransferReport::html(
        record,
        [text](const TransferReport::RowVisitor &visit) {
            if (text)
                ManifestCsv::forEachEntry(*text, [&visit](ManifestEntry &&entry) { visit(entry); });
        },
        generatedAt);
}
