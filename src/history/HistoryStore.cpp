#include "history/HistoryStore.h"

#include "history/TransferReport.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <variant>

namespace {

const QString kRecordSuffix = QStringLiteral(".json");
const QString kManifestSuffix = QStringLiteral(".manifest.csv");

} // namespace

HistoryStore::HistoryStore(const QString &directory, QObject *parent)
    : QObject(parent), m_directory(QDir::cleanPath(directory))
{
    if (!QDir().mkpath(m_directory)) {
        m_loadProblems.append(HistoryError(HistoryError::Kind::folderNotCreated, m_directory,
                                           QStringLiteral("it could not be created")));
    }
    loadRecords();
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

std::optional<HistoryError> HistoryStore::writeFile(const QString &path,
                                                    const QByteArray &bytes) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return HistoryError(HistoryError::Kind::writeFailed, path, file.errorString());
    return std::nullopt;
}

std::optional<HistoryError> HistoryStore::addRecord(const OffloadRecord &record,
                                                    const QList<ManifestEntry> &manifest)
{
    // The manifest goes first: a record on disk then always has its whole manifest beside it.
    std::optional<HistoryError> failure =
        writeFile(manifestPath(record.id), ManifestCsv::write(record.verifyMode, manifest));
    std::optional<HistoryError> recordFailure;
    if (const std::optional<QByteArray> json = record.toJson()) {
        recordFailure = writeFile(recordPath(record.id), *json);
    } else {
        recordFailure = HistoryError(HistoryError::Kind::recordNotEncoded, recordPath(record.id),
                                     QStringLiteral("its date or duration has no stored form"));
    }
    if (!failure)
        failure = recordFailure;

    m_records.removeIf([&](const OffloadRecord &r) { return r.id == record.id; });
    m_records.prepend(record);
    Q_EMIT recordsChanged();
    if (failure)
        Q_EMIT writeFailed(*failure);
    return failure;
}

bool HistoryStore::closeUnfinished(const QUuid &id, const QString &failure)
{
    // Read from disk: the run may have been another process's, written after this store loaded.
    QFile file(recordPath(id));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::optional<OffloadRecord> record = OffloadRecord::fromJson(file.readAll());
    file.close();
    if (!record || record->success)
        return false;
    QStringList failed = record->failedFiles.value_or(QStringList());
    if (failed.contains(failure))
        return false;
    failed.append(failure);
    record->failedFiles = failed;
    ++record->failedCount;
    const std::optional<QByteArray> json = record->toJson();
    if (!json)
        return false;
    if (const std::optional<HistoryError> error = writeFile(recordPath(id), *json)) {
        Q_EMIT writeFailed(*error);
        return false;
    }
    const auto listed = std::find_if(m_records.begin(), m_records.end(),
                                     [&](const OffloadRecord &r) { return r.id == id; });
    if (listed != m_records.end())
        *listed = *record;
    else
        m_records.prepend(*record);
    Q_EMIT recordsChanged();
    return true;
}

std::optional<HistoryError> HistoryStore::deleteRecord(const OffloadRecord &record)
{
    std::optional<HistoryError> failure;
    for (const QString &path : {recordPath(record.id), manifestPath(record.id)}) {
        QFile file(path);
        if (!file.remove() && QFileInfo::exists(path) && !failure)
            failure = HistoryError(HistoryError::Kind::deleteFailed, path, file.errorString());
    }
    m_records.removeIf([&](const OffloadRecord &r) { return r.id == record.id; });
    Q_EMIT recordsChanged();
    return failure;
}

namespace {

// The manifest's text, or why it could not be read.
std::variant<QString, HistoryError> manifestText(const QString &path)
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

ManifestCsv::Reading HistoryStore::readManifestReporting(const OffloadRecord &record) const
{
    std::variant<QString, HistoryError> text = manifestText(manifestPath(record.id));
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
    const std::variant<QString, HistoryError> read = manifestText(manifestPath(record.id));
    const QString *text = std::get_if<QString>(&read);
    return TransferReport::html(
        record,
        [text](const TransferReport::RowVisitor &visit) {
            if (text)
                ManifestCsv::forEachEntry(*text, [&visit](ManifestEntry &&entry) { visit(entry); });
        },
        generatedAt);
}
