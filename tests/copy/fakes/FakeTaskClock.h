#pragma once

// A clock that moves only when told, and sleeps that pass at once: each sleep moves the clock by
// its length and is recorded. `onSleep` lets a test change the world while a stage waits.

#include "copy/TaskClock.h"

#include <QList>
#include <QTimeZone>

#include <functional>
#include <mutex>

class FakeTaskClock final : public TaskClock {
public:
    explicit FakeTaskClock(QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(12, 0),
                                                       QTimeZone::utc()))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override
    {
        std::lock_guard held(m_lock);
        return m_now;
    }

    bool sleep(std::chrono::milliseconds duration, std::stop_token stop) const override
    {
        std::function<void(std::chrono::milliseconds)> hook;
        {
            std::lock_guard held(m_lock);
            m_sleeps.append(duration);
            m_now = m_now.addMSecs(duration.count());
            hook = onSleep;
        }
        if (hook)
            hook(duration);
        return !stop.stop_requested();
    }

    void advance(std::chrono::milliseconds by)
    {
        std::lock_guard held(m_lock);
        m_now = m_now.addMSecs(by.count());
    }

    QList<std::chrono::milliseconds> sleeps() const
    {
        std::lock_guard held(m_lock);
        return m_sleeps;
    }

    // Runs on the sleeping thread, after the clock has moved.
    std::function<void(std::chrono::milliseconds)> onSleep;

private:
    mutable std::mutex m_lock;
    mutable QDateTime m_now;
    mutable QList<std::chrono::milliseconds> m_sleeps;
};
