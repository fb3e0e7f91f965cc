#pragma once

// The clock and the sleeps of a copy task, behind one seam so that tests drive time by hand and
// never wait in real time. Every member may be called from any thread.

#include <QDateTime>

#include <chrono>
#include <memory>
#include <stop_token>

class TaskClock {
public:
    virtual ~TaskClock() = default;

    virtual QDateTime now() const = 0;
    // Waits `duration`, or less when `stop` is requested first. True when the whole wait passed.
    virtual bool sleep(std::chrono::milliseconds duration, std::stop_token stop) const = 0;

    // The wall clock and real sleeps.
    static std::shared_ptr<TaskClock> system();
};
