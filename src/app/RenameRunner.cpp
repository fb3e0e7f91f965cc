#include "app/RenameRunner.h"

#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <thread>

// The thread of the run under way; joined before the next one starts or the runner goes.
class RenameRunner::Worker {
public:
    std::thread thread;

    ~Worker() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
};

RenameRunner::RenameRunner(HistoryStore &history, QObject *parent)
    : QObject(parent), m_history(history), m_worker(new Worker)
{
}

RenameRunner::~RenameRunner()
{
    delete m_worker; // joins: a run never outlives the object it reports to
}

RenameRunner &RenameRunner::shared()
{
    // Lives for the whole run of the application, like the history it writes into.
    static RenameRunner *const runner = new RenameRunner(HistoryStore::shared());
    return *runner;
}

std::optional<quint64> RenameRunner::start(const RenameRequest &request)
{
    if (m_working)
        return std::nullopt;
    m_worker->join();
    const quint64 run = ++m_lastRun;
    m_working = true;
    Q_EMIT workingChanged(true);
    QPointer<RenameRunner> self(this);
    m_worker->thread = std::thread([self, run, request] {
        const RenameOutcome outcome = RenameRun::runRename(request);
        // The runner joins this thread before it goes, so `self` is alive here; the queued call
        // is dropped by Qt if the runner is destroyed before the event loop delivers it.
        QMetaObject::invokeMethod(
            self.data(), [self, run, request, outcome] { self->finish(run, request, outcome); },
            Qt::QueuedConnection);
    });
    return run;
}

void RenameRunner::waitForRun()
{
    m_worker->join();
    // The finish was queued to this thread: deliver it now.
    while (m_working)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RenameRunner::finish(quint64 run, const RenameRequest &request, const RenameOutcome &outcome)
{
    m_history.addRecord(RenameRun::renameRecord(request, outcome), outcome.manifestRows);
    m_lastOutcome = outcome;
    m_working = false;
    Q_EMIT workingChanged(false);
    Q_EMIT finished(run, outcome);
}
