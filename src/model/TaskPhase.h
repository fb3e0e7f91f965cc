#pragma once

// The phase of one copy task. Never persisted.

#include <QString>

class TaskPhase {
public:
    enum class Kind {
        idle,
        scanning,
        ready,
        copying,
        finishing,
        done,
        cancelled,
        reconnecting,
        failed
    };

    TaskPhase() = default;

    static TaskPhase idle() { return TaskPhase(Kind::idle); }
    static TaskPhase scanning() { return TaskPhase(Kind::scanning); }
    static TaskPhase ready() { return TaskPhase(Kind::ready); }
    static TaskPhase copying() { return TaskPhase(Kind::copying); }
    static TaskPhase finishing() { return TaskPhase(Kind::finishing); }
    static TaskPhase done() { return TaskPhase(Kind::done); }
    static TaskPhase cancelled() { return TaskPhase(Kind::cancelled); }
    static TaskPhase reconnecting(int attempt);
    static TaskPhase failed(const QString &message);

    Kind kind() const { return m_kind; }
    // The try number of `reconnecting`; 0 for every other phase.
    int attempt() const { return m_attempt; }
    // The message of `failed`; empty for every other phase.
    QString message() const { return m_message; }

    // The text the task card shows, e.g. "Reconnecting (try 3)" or "Failed — <message>".
    QString label() const;
    // scanning, copying, finishing and reconnecting: the machine stays awake and cancel applies.
    bool isActive() const;

    friend bool operator==(const TaskPhase &, const TaskPhase &) = default;

private:
    explicit TaskPhase(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    int m_attempt = 0;
    QString m_message;
};
