#pragma once

// Application timers for tests.

#include "app/AppState.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <map>
#include <utility>

// Time that moves only when the test says so; due jobs run in order of their time.
class ManualTimers final : public AppTimers {
public:
    QDateTime now() const override { return m_now; }
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> job) override
    {
        m_jobs.emplace(std::pair(m_now.addMSecs(delay.count()), m_sequence++),
                       Job{QPointer<QObject>(context), context != nullptr, std::move(job)});
    }

    void advance(std::chrono::milliseconds by)
    {
        const QDateTime until = m_now.addMSecs(by.count());
        while (!m_jobs.empty() && m_jobs.begin()->first.first <= until) {
            auto first = m_jobs.begin();
            m_now = first->first.first;
            Job job = std::move(first->second);
            m_jobs.erase(first);
            if (!job.hadContext || job.context)
                job.run();
        }
        m_now = until;
    }

private:
    struct Job {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> run;
    };
    QDateTime m_now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    qint64 m_sequence = 0;
    std::map<std::pair<QDateTime, qint64>, Job> m_jobs;
};

// An application state environment that sees no volumes (a mount root of its own under `root`,
// no cards) and runs on hand-driven timers.
inline AppState::Environment quietAppEnvironment(const QString &root,
                                                 std::shared_ptr<AppTimers> timers = nullptr)
{
    AppState::Environment environment;
    environment.timers = timers ? std::move(timers) : std::make_shared<ManualTimers>();
    VolumeWatcher::Environment volumes;
    volumes.mountRoots = {root + QStringLiteral("/media")};
    environment.volumes = volumes;
    environment.mountedCards = [] { return QList<QUrl>(); };
    environment.isCardRoot = [](const QUrl &) { return false; };
    return environment;
}
