// The speed and time left a running task shows, ticked by hand against a fake clock.

#include "copy/CopyTaskController.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Gives the controller the fake services, so its speed timer reads a clock the test moves by hand.
// The probe sets the byte counts that a real copy would otherwise produce.
struct SpeedFixture {
    FakeTaskServices fakes;
    CopyTaskController task;
    CopyTaskControllerProbe probe{task};

    SpeedFixture() { task.services = fakes.services(); }

    // One timer tick `after` the last one, with the byte count where the copy then stands.
    void tickAt(std::chrono::milliseconds after, qint64 copied)
    {
        // The clock moves before the bytes are set and the sample is taken, so the sample sees the
        // new time and the new count together.
        fakes.clock->advance(after);
        probe.setCopiedBytes(copied);
        task.sampleSpeed();
    }
};

TEST(Speed, FirstTickTakesTheRateThenBlendsTheNext)
{
    SpeedFixture f;
    f.probe.setBytes(0, 1'000'000'000);
    f.task.startSpeedTimer();

    f.tickAt(1s, 10'000'000);
    // The first measured interval is taken as the rate as it stands: 10,000,000 bytes over 1 s.
    EXPECT_DOUBLE_EQ(f.task.bytesPerSecond(), 10'000'000);
    f.tickAt(1s, 30'000'000);
    // The second interval moved 20,000,000 bytes and is blended with the earlier rate: 0.3 ×
    // 20,000,000 + 0.7 × 10,000,000 = 13,000,000.
    EXPECT_DOUBLE_EQ(f.task.bytesPerSecond(), 13'000'000);
}

TEST(Speed, TicksTooCloseTogetherOrWithoutASampleChangeNothing)
{
    SpeedFixture f;
    f.probe.setBytes(0, 1'000'000);
    f.task.sampleSpeed(); // the timer never started: no sample
    EXPECT_EQ(f.task.bytesPerSecond(), 0);
    EXPECT_FALSE(f.task.lastSpeedSample());

    f.task.startSpeedTimer();
    const auto first = f.task.lastSpeedSample();
    // A tick 200 ms after the timer's start sample is too soon, so it neither sets a rate nor
    // replaces the sample.
    f.tickAt(200ms, 5000);
    EXPECT_EQ(f.task.bytesPerSecond(), 0);
    EXPECT_EQ(f.task.lastSpeedSample(), first);
    // The sample that stayed measures the next tick over the whole 1.2 s.
    f.tickAt(1000ms, 12000);
    // 12,000 bytes over 1.2 s from the kept start sample gives 10,000 a second, taken whole
    // because it is the first rate.
    EXPECT_DOUBLE_EQ(f.task.bytesPerSecond(), 10000);
}

TEST(Speed, PauseFreezesTheFiguresAndResumeMeasuresFromTheLastPausedTick)
{
    SpeedFixture f;
    f.probe.setBytes(0, 100'000);
    f.task.startSpeedTimer();
    f.tickAt(1s, 1000);
    ASSERT_DOUBLE_EQ(f.task.bytesPerSecond(), 1000);
    const auto eta = f.task.smoothedEtaSeconds();
    ASSERT_TRUE(eta);

    f.task.pause();
    // While paused, ticks that bring no new bytes, one of them 30 s long, leave both the rate and
    // the smoothed time left as they were.
    f.tickAt(1s, 1000);
    f.tickAt(30s, 1000);
    EXPECT_DOUBLE_EQ(f.task.bytesPerSecond(), 1000);
    EXPECT_EQ(f.task.smoothedEtaSeconds(), eta);

    f.task.resume();
    f.tickAt(1s, 3000); // 2000 bytes in the second since the last paused tick
    EXPECT_DOUBLE_EQ(f.task.bytesPerSecond(), 0.3 * 2000 + 0.7 * 1000);
}

TEST(Speed, TimeLeftMovesInStepsOfFiveAndFifteen)
{
    struct Case {
        int rawSeconds;
        std::optional<int> smoothedBefore;
        int expected;
    };
    const Case cases[] = {
        {100, std::nullopt, 100}, {133, std::nullopt, 135}, {122, std::nullopt, 120},
        {3, std::nullopt, 5},     {2, std::nullopt, 0},     {200, 100, 135},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rawSeconds);
        SpeedFixture f;
        // 1000 bytes a second, with rawSeconds of bytes left after the first tick.
        f.probe.setBytes(0, 1000 + qint64(c.rawSeconds) * 1000);
        f.task.startSpeedTimer();
        // Set after the timer starts, so this earlier smoothed value is the one in place when the
        // tick runs.
        f.probe.setSmoothedEta(c.smoothedBefore);
        f.tickAt(1s, 1000);
        // At 1000 bytes a second the raw time left is exactly rawSeconds. The table shows the
        // smoothed figure: 133 becomes 135, 122 becomes 120, 3 becomes 5, 2 becomes 0, and a
        // previous 100 brings a raw 200 to 135.
        EXPECT_EQ(f.task.etaSeconds(), c.rawSeconds);
        EXPECT_EQ(f.task.smoothedEtaSeconds(), c.expected);
    }
}

TEST(Speed, NoTimeLeftAtOneBytePerSecondOrWhenEverythingIsCopied)
{
    SpeedFixture f;
    f.probe.setBytes(0, 1000);
    f.probe.setBytesPerSecond(1.0);
    // Even with 1000 bytes left, a rate of 1 byte a second yields no time left.
    EXPECT_FALSE(f.task.etaSeconds());

    f.task.startSpeedTimer();
    f.tickAt(1s, 500);
    ASSERT_TRUE(f.task.smoothedEtaSeconds());
    f.tickAt(1s, 1000);
    // With all 1000 bytes copied, neither the raw nor the smoothed time left remains.
    EXPECT_FALSE(f.task.etaSeconds());
    EXPECT_FALSE(f.task.smoothedEtaSeconds());
}

TEST(Speed, StoppingClearsTheFiguresButKeepsTheSample)
{
    SpeedFixture f;
    f.probe.setBytes(0, 100'000);
    f.task.startSpeedTimer();
    EXPECT_TRUE(f.probe.hasSpeedTimer());
    f.tickAt(1s, 1000);
    const auto sample = f.task.lastSpeedSample();

    // Stopping drops the timer, the shown rate and the time left, while the last sample stays as
    // it was.
    f.task.stopSpeedTimer();
    EXPECT_FALSE(f.probe.hasSpeedTimer());
    EXPECT_EQ(f.task.bytesPerSecond(), 0);
    EXPECT_FALSE(f.task.smoothedEtaSeconds());
    EXPECT_EQ(f.task.lastSpeedSample(), sample);
}

} // namespace

namespace {

TEST(TaskClock, ASleepEndsAtOnceWhenStopped)
{
    std::stop_source stop;
    stop.request_stop();
    // A token already stopped ends even an hour's sleep at once, reported as false. A zero sleep
    // on a fresh token reports true.
    EXPECT_FALSE(TaskClock::system()->sleep(std::chrono::hours(1), stop.get_token()));
    EXPECT_TRUE(TaskClock::system()->sleep(0ms, std::stop_source().get_token()));
}

} // namespace
