#pragma once

// The application side of the wake helper: asks the one privileged helper to set the daily wake
// time or to cancel it. Only a checked hour and minute ever reach the helper, as an argument
// list; no command text is built anywhere. Main thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How the helper answered.
struct WakeResult {
    bool succeeded = false; // the helper exited with status 0
    // The helper set the real-time clock's alarm, which wakes the computer once: the caller
    // arms it again each day. False for a system timer, which repeats by itself.
    bool rearmDaily = false;
};

// Sets or cancels the daily wake time. Completions come on the main thread, exactly once, after
// the call has returned.
class WakeScheduler {
public:
    using Completion = std::function<void(WakeResult)>;

    virtual ~WakeScheduler() = default;
    virtual void set(int hour, int minute, Completion completion) = 0;
    virtual void cancel(Completion completion) = 0;
};

class WakeSchedule final : public WakeScheduler {
public:
    // Runs `launcher` with the helper's path and the helper's arguments; with an empty launcher
    // the helper itself is run.
    WakeSchedule(QString launcher, QString helperPath);
    // pkexec and the helper next to the application's binary.
    static WakeSchedule installed();

    // An hour outside 0–23 or a minute outside 0–59 fails without running anything.
    void set(int hour, int minute, Completion completion) override;
    void cancel(Completion completion) override;

    // The helper's arguments for a daily wake time, or none for an invalid time.
    static std::optional<QStringList> setArguments(int hour, int minute);
    static QStringList cancelArguments();

private:
    void run(const QStringList &helperArguments, Completion completion) const;

    QString m_launcher;
    QString m_helperPath;
};
