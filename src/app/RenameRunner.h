#pragma once

// Owns the Rename tool's runs for the whole life of the application: one run at a time, on a
// worker thread, and its history record written when it ends, whether or not the screen that
// started it is still there. Main thread only.

#include "copy/RenameRun.h"

#include <QObject>

#include <optional>

class HistoryStore;

class RenameRunner : public QObject {
    Q_OBJECT

public:
    explicit RenameRunner(HistoryStore &history, QObject *parent = nullptr);
    ~RenameRunner() override;

    // The runner of the application, writing into HistoryStore::shared(); made on first use.
    static RenameRunner &shared();

    bool isWorking() const { return m_working; }
    // The last finished run, none before the first.
    const std::optional<RenameOutcome> &lastOutcome() const { return m_lastOutcome; }

    // Starts the run and returns its number, or none while another run is under way (nothing
    // is started then).
    std::optional<quint64> start(const RenameRequest &request);

    // Blocks until the run under way (if any) has finished and its record is written. For tests
    // and for quitting.
    void waitForRun();

Q_SIGNALS:
    void workingChanged(bool working);
    // After the run's record was added to the history.
    void finished(quint64 run, const RenameOutcome &outcome);

private:
    void finish(quint64 run, const RenameRequest &request, const RenameOutcome &outcome);

    HistoryStore &m_history;
    bool m_working = false;
    quint64 m_lastRun = 0;
    std::optional<RenameOutcome> m_lastOutcome;
    class Worker;
    Worker *m_worker = nullptr;
};
