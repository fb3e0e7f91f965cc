/*
 * Tests WakeSchedule, which runs a helper, either directly or through a launcher, to set or cancel
 * a wake time. FakeProgram writes a shell script that records its arguments, prints a chosen word
 * and exits with a chosen status. answerTo drives one set or cancel, waits for its single
 * completion, and notes whether that completion came only after the request call had returned. The
 * cases cover the arguments passed, the output and exit status that decide the result,
 * out-of-range times refused without running anything, and a launcher that cannot start.
 */
#include "platform/WakeSchedule.h"

#include "support/EventWait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>
#include <optional>

using testsupport::waitUntil;

namespace {

// A stand-in program that writes its arguments, one a line, to a file, prints `output` and exits
// with `status`.
class FakeProgram {
public:
    FakeProgram(const QByteArray &output, int status)
    {
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        // Arguments are written one per line to the record file, then `output` is printed. A set
        // for 07:05 run directly records "set\n07:05\n".
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recordPath().toUtf8() +
                     "'\nprintf '" + output + "\\n'\nexit " + QByteArray::number(status) + "\n");
        script.close();
        // Execute permission lets WakeSchedule start the script as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_dir.filePath(QStringLiteral("program")); }
    QString recordPath() const { return m_dir.filePath(QStringLiteral("arguments")); }
    // The arguments it was run with, or none when it never ran.
    std::optional<QByteArray> arguments() const
    {
        QFile record(recordPath());
        // A missing record file means the script never ran.
        if (!record.open(QIODevice::ReadOnly))
            return std::nullopt;
        return record.readAll();
    }

private:
    QTemporaryDir m_dir;
};

struct Answer {
    WakeResult result;
    // True only when the completion came after the request call returned, so it was not delivered
    // synchronously.
    bool afterReturn = false;
};

// Runs one request and waits for its single completion.
std::optional<Answer> answerTo(const std::function<void(WakeScheduler::Completion)> &request)
{
    std::optional<Answer> answer;
    int completions = 0;
    bool returned = false;
    // `returned` is still false if the callback runs inside `request`. That is how a synchronous
    // completion would be caught.
    request([&](WakeResult result) {
        ++completions;
        answer = Answer{result, returned};
    });
    returned = true;
    // No completion within waitUntil's limit gives nullopt, which the tests treat as a failure.
    if (!waitUntil([&] { return answer.has_value(); }))
        return std::nullopt;
    // Extra event processing gives a duplicate completion a chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 1);
    return answer;
}

} // namespace

TEST(WakeSchedule, RunsTheHelperWithTheTimeOrTheCancelAsArguments)
{
    const struct {
        const char *name;
        QByteArray output;
        int status;
        bool throughLauncher;
        bool cancel;
        QByteArray expectedArguments;
        bool succeeded;
        // Through the launcher, the helper path comes first in the arguments. rearmDaily is true
        // only for a successful run that printed "rtc". Exit status 126 fails the request even
        // though the script ran and recorded its arguments.
        bool rearmDaily;
    } cases[] = {
        {"set through pkexec", "timer", 0, true, false, "/opt/helper\nset\n07:05\n", true, false},
        {"set directly, clock alarm", "rtc", 0, false, false, "set\n07:05\n", true, true},
        {"cancel", "timer", 0, true, true, "/opt/helper\ncancel\n", true, false},
        {"refused prompt", "rtc", 126, true, false, "/opt/helper\nset\n07:05\n", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeProgram program(c.output, c.status);
        // The direct form passes no launcher and treats the script itself as the helper.
        WakeSchedule schedule = c.throughLauncher
                                    ? WakeSchedule(program.path(), QStringLiteral("/opt/helper"))
                                    : WakeSchedule(QString(), program.path());
        const std::optional<Answer> answer = answerTo([&](WakeScheduler::Completion done) {
            if (c.cancel)
                schedule.cancel(done);
            else
                schedule.set(7, 5, done);
        });
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->afterReturn);
        EXPECT_EQ(answer->result.succeeded, c.succeeded);
        EXPECT_EQ(answer->result.rearmDaily, c.rearmDaily);
        EXPECT_EQ(program.arguments(), c.expectedArguments);
    }
}

TEST(WakeSchedule, RefusesATimeOutOfRangeWithoutRunningAnything)
{
    FakeProgram program("timer", 0);
    WakeSchedule schedule(program.path(), QStringLiteral("/opt/helper"));
    // Hours must be 0 to 23 and minutes 0 to 59. Every pair here breaks one of those ranges, and
    // each must still complete, after return, as a failure.
    const std::pair<int, int> times[] = {{-1, 0}, {24, 0}, {0, 60}, {0, -1}, {99, 99}};
    for (const auto &[hour, minute] : times) {
        SCOPED_TRACE(testing::Message() << hour << ":" << minute);
        EXPECT_EQ(WakeSchedule::setArguments(hour, minute), std::nullopt);
        const std::optional<Answer> answer =
            answerTo([&](WakeScheduler::Completion done) { schedule.set(hour, minute, done); });
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->afterReturn);
        EXPECT_FALSE(answer->result.succeeded);
    }
    // No record file exists, so no out-of-range request started the program.
    EXPECT_EQ(program.arguments(), std::nullopt);
    // Times are zero-padded to HH:MM at both ends of the range.
    EXPECT_EQ(WakeSchedule::setArguments(0, 0),
              (QStringList{QStringLiteral("set"), QStringLiteral("00:00")}));
    EXPECT_EQ(WakeSchedule::setArguments(23, 59),
              (QStringList{QStringLiteral("set"), QStringLiteral("23:59")}));
}

TEST(WakeSchedule, AProgramThatDoesNotStartIsAFailure)
{
    QTemporaryDir dir;
    // The launcher path points into an empty temporary directory, so starting it fails. That
    // failure is still reported through the completion, after return.
    WakeSchedule schedule(dir.filePath(QStringLiteral("no-such-launcher")),
                          QStringLiteral("/opt/helper"));
    const std::optional<Answer> answer =
        answerTo([&](WakeScheduler::Completion done) { schedule.cancel(done); });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->afterReturn);
    EXPECT_FALSE(answer->result.succeeded);
}
