/*
 * Keeps a backup pass's progress per job in the defaults store as compact JSON. The JSON holds the
 * source path, the start time as seconds from the reference origin and the list of completed
 * names. toJson and fromJson convert both ways, and fromJson rejects any missing or mistyped
 * field. load gives the stored checkpoint only when it parses and has the same source path;
 * otherwise it gives a fresh one starting now. save overwrites the job's entry, and remove deletes
 * it.
 */
#include "backup/PassCheckpoint.h"

#include "platform/DefaultsStore.h"
#include "platform/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// 1 January 2001 00:00:00 UTC, the origin of the stored dates.
constexpr qint64 referenceEpochSeconds = 978307200;

// Milliseconds become fractional seconds. For example, half a second after the origin gives 0.5,
// and earlier dates give negative values.
double referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(referenceEpochSeconds);
}

// None for a date no QDateTime holds: past about 292 million years either way the milliseconds
// do not fit in 64 bits, and converting them would be undefined.
std::optional<QDateTime> fromReferenceSeconds(double seconds)
{
    // For example, a stored 0.5 gives (0.5 + 978307200) * 1000 = 978307200500 ms.
    const double milliseconds = (seconds + double(referenceEpochSeconds)) * 1000.0;
    constexpr double limit = 9.2e18; // just inside the 64-bit range
    // Written as a negated range so that NaN also fails, since every comparison with NaN is false.
    if (!(milliseconds > -limit && milliseconds < limit))
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

QString PassCheckpoint::key(const QUuid &jobId)
{
    // One entry per job: the fixed prefix followed by the job id as text::uuidText writes it.
    return QStringLiteral("backupResume-") + text::uuidText(jobId);
}

QByteArray PassCheckpoint::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("sourcePath"), sourcePath);
    object.insert(QStringLiteral("started"), referenceSeconds(started));
    object.insert(QStringLiteral("completed"), QJsonArray::fromStringList(completed));
    // Slashes are written escaped, as the stored form has always had them; "/" occurs only
    // inside strings here.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

std::optional<PassCheckpoint> PassCheckpoint::fromJson(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A parse error or a top level that is not an object gives none.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue source = object.value(QStringLiteral("sourcePath"));
    const QJsonValue started = object.value(QStringLiteral("started"));
    const QJsonValue completed = object.value(QStringLiteral("completed"));
    // All three fields are required with these types; a missing field reads as undefined and fails
    // here.
    if (!source.isString() || !started.isDouble() || !completed.isArray())
        return std::nullopt;
    const std::optional<QDateTime> startedDate = fromReferenceSeconds(started.toDouble());
    if (!startedDate)
        return std::nullopt;
    PassCheckpoint checkpoint{source.toString(), *startedDate, {}};
    // A single entry that is not a string rejects the whole checkpoint instead of being skipped.
    for (const QJsonValue &name : completed.toArray()) {
        if (!name.isString())
            return std::nullopt;
        checkpoint.completed.append(name.toString());
    }
    return checkpoint;
}

PassCheckpoint PassCheckpoint::load(const DefaultsStore &defaults, const QUuid &jobId,
                                    const QString &sourcePath, const QDateTime &now)
{
    // A fresh checkpoint has no completed names and starts at the given now.
    const PassCheckpoint fresh{sourcePath, now, {}};
    const std::optional<QByteArray> data = defaults.dataValue(key(jobId));
    if (!data)
        return fresh;
    const std::optional<PassCheckpoint> stored = fromJson(*data);
    // A checkpoint for another source path is ignored but left stored; only save or remove changes
    // it.
    if (!stored || stored->sourcePath != sourcePath)
        return fresh;
    return *stored;
}

void PassCheckpoint::save(DefaultsStore &defaults, const QUuid &jobId) const
{
    defaults.setData(key(jobId), toJson());
}

void PassCheckpoint::remove(DefaultsStore &defaults, const QUuid &jobId)
{
    defaults.remove(key(jobId));
}
