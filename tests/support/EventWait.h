#pragma once

// Runs this thread's event loop until `done` holds, for replies that arrive through queued calls.
// The deadline only keeps a broken test from hanging; nothing is timed.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace testsupport {

inline bool waitUntil(const std::function<bool()> &done, int deadlineMs = 60000)
{
    QDeadlineTimer deadline(deadlineMs);
    QTimer tick; // wakes the loop so the deadline is seen
    tick.start(10);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace testsupport
