/*
 * Turns a history error's kind, path and reason into one sentence for the user. The sentence has a
 * lead chosen by the kind, an optional reason after a colon, and a closing full stop.
 */
#include "history/HistoryError.h"

#include <QFileInfo>

#include <utility>

HistoryError::HistoryError(Kind kind, QString path, QString reason)
    : m_kind(kind), m_path(std::move(path)), m_reason(std::move(reason))
{
}

QString HistoryError::message() const
{
    // Only a folder that could not be created is named by its full path. Every other kind names
    // just the file.
    const QString name = QFileInfo(m_path).fileName();
    QString lead;
    switch (m_kind) {
    case Kind::folderNotCreated:
        lead = QStringLiteral("Could not create the history folder “%1”").arg(m_path);
        break;
    case Kind::recordSkipped:
        lead = QStringLiteral("Skipped the history record “%1”").arg(name);
        break;
    case Kind::manifestUnreadable:
        lead = QStringLiteral("Could not read the manifest “%1”").arg(name);
        break;
    case Kind::recordNotEncoded:
        lead = QStringLiteral("Could not save the history record “%1”").arg(name);
        break;
    case Kind::writeFailed:
        lead = QStringLiteral("Could not save “%1”").arg(name);
        break;
    case Kind::deleteFailed:
        lead = QStringLiteral("Could not delete “%1”").arg(name);
        break;
    }
    // For example, writeFailed with "/h/x.json" and reason "No space left on device" gives "Could
    // not save “x.json”: No space left on device.". An empty reason leaves just the lead and the
    // full stop.
    return (m_reason.isEmpty() ? lead : lead + QStringLiteral(": ") + m_reason) + QLatin1Char('.');
}
