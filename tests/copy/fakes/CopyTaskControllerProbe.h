#pragma once

// Puts a task into a state that only its stages reach (a phase, counters, a pending prompt) so
// that a test can exercise one operation without driving a whole run there.

#include "copy/CopyTaskController.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

struct CopyTaskControllerProbe {
    CopyTaskController &task;

    void setPhase(const TaskPhase &phase) { task.setPhase(phase); }
    void setFiles(const QList<SourceFile> &files) { task.m_files = files; }
    void setBytes(qint64 copied, qint64 total)
    {
        task.m_copiedBytes = copied;
        task.m_totalBytes = total;
    }
    void setCopiedBytes(qint64 copied) { task.m_copiedBytes = copied; }
    void setPausedState(bool paused) { task.m_isPaused = paused; }
    void setBytesPerSecond(double rate) { task.m_bytesPerSecond = rate; }
    void setSmoothedEta(std::optional<int> seconds) { task.m_smoothedEtaSeconds = seconds; }
    void setEventChoices(const QList<ShootEvent> &events, const ShootEvent &chosen)
    {
        task.m_eventChoices = events;
        task.m_chosenEvent = chosen;
    }
    void setCollisionPrompt(std::optional<CopyTaskController::CollisionPrompt> prompt,
                            bool resolved)
    {
        task.m_collisionPrompt = std::move(prompt);
        task.m_collisionResolved = resolved;
    }
    void setRunInFlight(bool inFlight) { task.m_runInFlight = inFlight; }
    // What a finished or cancelled run leaves behind for the next start to clear.
    void setRunLeftovers()
    {
        task.m_copiedBytes = 7;
        task.m_completedCount = 3;
        task.m_skippedCount = 1;
        task.m_failedFiles = {QStringLiteral("IMG_0001.CR3 — gone")};
        task.m_manifest = {ManifestEntry{QStringLiteral("IMG_0002.CR3"), 7, std::nullopt}};
        task.m_historyRecordID = QUuid::createUuid();
    }
    bool runStopRequested() const { return task.m_runStop.stop_requested(); }
    bool hasSpeedTimer() const { return task.m_speedTimer != nullptr; }
    // Lets every scan worker of the task end, so its posted result is waiting to be processed.
    void waitForScans() { task.m_scanPool->waitForDone(); }
    int automaticFilesAtOnce(const QUrl &shootFolder, const CopySettingsSnapshot &snapshot) const
    {
        return task.automaticFilesAtOnce(shootFolder, snapshot);
    }

    // Processes queued calls until `done` holds; false when it never does within a minute,
    // which only a broken test sees.
    static bool waitFor(const std::function<bool()> &done) { return testsupport::waitUntil(done); }
};
