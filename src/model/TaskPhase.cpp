/*
 * Builds task phases and maps each kind to the text the task card shows; only reconnecting carries
 * a try number, and only failed carries a message.
 */
#include "model/TaskPhase.h"

TaskPhase TaskPhase::reconnecting(int attempt)
{
    TaskPhase phase(Kind::reconnecting);
    // The other factories leave the attempt at 0, and equality compares attempts too, so try 2 and
    // try 3 are different phases.
    phase.m_attempt = attempt;
    return phase;
}

TaskPhase TaskPhase::failed(const QString &message)
{
    TaskPhase phase(Kind::failed);
    phase.m_message = message;
    return phase;
}

QString TaskPhase::label() const
{
    switch (m_kind) {
    case Kind::idle:
        return QStringLiteral("Waiting");
    case Kind::scanning:
        return QStringLiteral("Scanning card");
    case Kind::ready:
        return QStringLiteral("Ready");
    case Kind::copying:
        return QStringLiteral("Copying");
    case Kind::finishing:
        return QStringLiteral("Finishing up");
    case Kind::done:
        return QStringLiteral("Complete");
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    case Kind::reconnecting:
        // With attempt 3 this reads "Reconnecting (try 3)".
        return QStringLiteral("Reconnecting (try %1)").arg(m_attempt);
    case Kind::failed:
        return QStringLiteral("Failed \u2014 ") + m_message;
    }
    // Reached only for a value outside the enum's named kinds.
    return QString();
}

bool TaskPhase::isActive() const
{
    switch (m_kind) {
    case Kind::scanning:
    case Kind::copying:
    case Kind::finishing:
    case Kind::reconnecting:
        return true;
    default:
        return false;
    }
}
