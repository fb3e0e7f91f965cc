#pragma once

// The scheduler's clock and its delayed jobs on the main thread, behind one seam so that tests
// move time by hand and never wait in real time.

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class BackupTimers {
public:
    virtual ~BackupTimers() = default;
    virtual QDateTime now() const = 0;
    // Runs `job` once on the main thread after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject *context,
                       std::function<void()> job) = 0;

    // The wall clock and the main thread's event loop.
    static std::shared_ptr<BackupTimers> system();
};
