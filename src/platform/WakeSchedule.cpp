/*
 * Runs the privileged wake helper as a child process and reports its answer through a completion.
 * set checks the time with setArguments before anything runs; an invalid time still answers,
 * through a zero-delay timer, so the completion comes after set has returned. run starts the
 * helper, through a launcher when one is given, and hands one shared completion to two handlers:
 * finished for a helper that ran, errorOccurred for one that never started.
 */
#include "platform/WakeSchedule.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <memory>

WakeSchedule::WakeSchedule(QString launcher, QString helperPath)
    : m_launcher(std::move(launcher)), m_helperPath(std::move(helperPath))
{
}

WakeSchedule WakeSchedule::installed()
{
    return WakeSchedule(QStringLiteral("pkexec"), QCoreApplication::applicationDirPath() +
                                                      QStringLiteral("/tarnwick-wake-helper"));
}

std::optional<QStringList> WakeSchedule::setArguments(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    // Example: hour 7 and minute 5 give the arguments set and 07:05, the exact form the helper
    // parses.
    return QStringList{QStringLiteral("set"), QStringLiteral("%1:%2")
                                                  .arg(hour, 2, 10, QLatin1Char('0'))
                                                  .arg(minute, 2, 10, QLatin1Char('0'))};
}

QStringList WakeSchedule::cancelArguments()
{
    return {QStringLiteral("cancel")};
}

void WakeSchedule::set(int hour, int minute, Completion completion)
{
    if (const std::optional<QStringList> arguments = setArguments(hour, minute)) {
        run(*arguments, std::move(completion));
        return;
    }
    QTimer::singleShot(0, [completion = std::move(completion)] { completion(WakeResult{}); });
}

void WakeSchedule::cancel(Completion completion)
{
    run(cancelArguments(), std::move(completion));
}

void WakeSchedule::run(const QStringList &helperArguments, Completion completion) const
{
    // The process has no parent; whichever handler answers deletes it with deleteLater.
    auto *process = new QProcess;
    if (m_launcher.isEmpty()) {
        process->setProgram(m_helperPath);
        process->setArguments(helperArguments);
    } else {
        process->setProgram(m_launcher);
        // Example: with pkexec the command becomes pkexec, the helper path, set, 07:05.
        process->setArguments(QStringList{m_helperPath} + helperArguments);
    }
    // The helper's diagnostics go where the application's own go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Shared so that both handlers call the same completion object.
    auto finish = std::make_shared<Completion>(std::move(completion));
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const bool succeeded = status == QProcess::NormalExit && exitCode == 0;
                         // rearmDaily is set only when the helper succeeded and printed exactly
                         // rtc, surrounding whitespace aside.
                         const bool rtc = process->readAllStandardOutput().trimmed() == "rtc";
                         (*finish)(WakeResult{succeeded, succeeded && rtc});
                     });
    // A program that never started sends no finished signal.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finish](QProcess::ProcessError error) {
                         // Other errors return here and leave the answer to the finished handler.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         // This may come from inside start(): the caller hears after it returned.
                         QTimer::singleShot(0, [finish] { (*finish)(WakeResult{}); });
                     });
    // Only reading is requested: the helper's output is read and nothing is written to it.
    process->start(QIODevice::ReadOnly);
}
