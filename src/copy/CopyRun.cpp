#include "copy/CopyRun.h"

#include <QCoreApplication>
#include <QPointer>

void CopyRun::launch(CopyTaskController &task, RunInputs inputs)
{
    const quint64 runId = inputs.runId;
    QMetaObject::invokeMethod(
        &task, [&task, runId] { task.runReturned(runId); }, Qt::QueuedConnection);
}

void CopyTaskController::launchRun(RunInputs inputs)
{
    CopyRun::launch(*this, std::move(inputs));
}
