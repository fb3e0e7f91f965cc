#include "copy/CopyTaskController.h"

#include <QThreadPool>
#include <QTimer>

CopyTaskController::CopyTaskController(QObject *parent)
    : QObject(parent), services(TaskServices::defaults())
{
}

CopyTaskController::~CopyTaskController() = default;

QHash<QString, QDateTime> &CopyTaskController::recentlyFormatted()
{
    static QHash<QString, QDateTime> erased;
    return erased;
}

double CopyTaskController::progress() const
{
    return 0;
}

std::optional<QUrl> CopyTaskController::folderURL() const
{
    return std::nullopt;
}

std::optional<int> CopyTaskController::etaSeconds() const
{
    return std::nullopt;
}

void CopyTaskController::setSource(const QUrl &, bool) {}
void CopyTaskController::scan() {}
void CopyTaskController::start() {}
void CopyTaskController::pause() {}
void CopyTaskController::resume() {}
void CopyTaskController::cancel() {}
void CopyTaskController::startSpeedTimer() {}
void CopyTaskController::stopSpeedTimer() {}
void CopyTaskController::sampleSpeed() {}
void CopyTaskController::runReturned(quint64) {}

void CopyTaskController::setPhase(const TaskPhase &phase)
{
    const TaskPhase previous = m_phase;
    m_phase = phase;
    Q_EMIT changed();
    Q_EMIT phaseChanged(previous);
}

void CopyTaskController::applyScanResult(quint64, const SourceScanResult &,
                                         const std::optional<FileCopier::CaptureWindow> &,
                                         const std::optional<VolumeIdentity> &)
{
}

void CopyTaskController::applyScanProgress(quint64, int, qint64) {}
