#include "System/WallCourse.h"

#include "System/QVTime.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{

constexpr int64_t kSecond = WallCourse::kUnitsPerSecond;
constexpr int64_t kMillisecond = kSecond / 1000;
constexpr int64_t kFrame = 40 * kMillisecond;
constexpr uint64_t kStartWall = 133'000'000'000'000'000; // a FILETIME of 2022
constexpr int64_t kStepAt = 100 * kSecond;

struct Wall
{
    const char* name;
    int64_t step; // at kStepAt
    int64_t ratePpm;
    bool slewed;
};

// A wall clock read at every frame for `seconds` of ticks, as a stream's thread reads it: the dates that the course gives, and
// what the wall clock said, at each.
struct Reading
{
    int64_t tick;
    int64_t wall;
    int64_t date;
};

std::vector<Reading> ReadEveryFrame(WallCourse& course, const Wall& wall, int64_t seconds)
{
    std::vector<Reading> readings;
    for (int64_t tick = kSecond; tick < seconds * kSecond; tick += kFrame)
    {
        const int64_t read = static_cast<int64_t>(kStartWall) + tick + (tick - kSecond) * wall.ratePpm / 1'000'000 +
                             (tick >= kStepAt ? wall.step : 0);
        readings.push_back({tick, read, tick + course.Follow(tick, static_cast<uint64_t>(read), 0, true)});
    }
    return readings;
}

class WallSteps : public testing::TestWithParam<Wall>
{
};

// The dates rise at the ticks' rate, within the slew, across a step of the wall clock of a few seconds either way, and reach
// the wall clock by the slew; a clock that runs within the slew is followed as it reads; a step of minutes is taken at once.
// Each step is said once. A clock that runs off the ticks is followed within twice a reading's noise: it leaves the course by
// that noise before the course moves.
TEST_P(WallSteps, AreFollowedByTheSlewOrTakenAtOnceAndSaidOnce)
{
    const Wall& wall = GetParam();
    const test::LogCapture log(LogLevel::Warning);
    WallCourse course;
    // A clock that runs off its rate the way that it stepped moves away from the course as it follows.
    const int64_t catchUp =
        wall.slewed ? std::abs(wall.step) * 1'000'000 / (WallCourse::kMaxSlewPpm - std::abs(wall.ratePpm)) : 0;
    const std::vector<Reading> readings = ReadEveryFrame(course, wall, (kStepAt + catchUp) / kSecond + 120);
    for (size_t index = 1; index < readings.size(); ++index)
    {
        const Reading& before = readings[index - 1];
        const Reading& now = readings[index];
        const int64_t spacing = now.date - before.date;
        if (now.tick < kStepAt || !wall.slewed)
        {
            // Read as it is, within a reading's noise, but where a slewed step was taken.
            if (now.tick != kStepAt)
            {
                EXPECT_NEAR(spacing, now.wall - before.wall, 2 * WallCourse::kReadingNoise) << wall.name << " at " << now.tick;
            }
            continue;
        }
        ASSERT_GT(spacing, 0) << wall.name << " at " << now.tick;
        EXPECT_NEAR(spacing, kFrame, kFrame * WallCourse::kMaxSlewPpm / 1'000'000 + WallCourse::kReadingNoise)
            << wall.name << " at " << now.tick;
        EXPECT_LE(std::abs(now.date - now.wall), std::abs(wall.step) + 2 * WallCourse::kReadingNoise) << wall.name;
    }
    for (const Reading& reading : readings)
    {
        if (reading.tick < kStepAt || reading.tick > kStepAt + catchUp + 2 * kSecond || !wall.slewed)
        {
            EXPECT_NEAR(reading.date, reading.wall, 2 * WallCourse::kReadingNoise) << wall.name << " at " << reading.tick;
        }
    }
    const std::string text = log.Text();
    const bool step = std::abs(wall.step) >= WallCourse::kSaidStep;
    EXPECT_EQ(log.Count("the server's wall clock stepped"), step ? 1u : 0u) << text;
    EXPECT_EQ(log.Count("take the step at once"), step && !wall.slewed ? 1u : 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(Clocks, WallSteps,
                         testing::Values(Wall{"ahead2s", 2 * kSecond, 0, true}, Wall{"back2s", -2 * kSecond, 0, true},
                                         Wall{"ahead2sFast", 2 * kSecond, 300, true},
                                         Wall{"back2sSlow", -2 * kSecond, -300, true},
                                         Wall{"ahead50ms", 50 * kMillisecond, 0, true}, Wall{"fast300ppm", 0, 300, true},
                                         Wall{"slow300ppm", 0, -300, true}, Wall{"back9s", -9 * kSecond, 0, true},
                                         Wall{"ahead30s", 30 * kSecond, 0, false}, Wall{"backAnHour", -3600 * kSecond, 0, false}),
                         [](const testing::TestParamInfo<Wall>& info) { return std::string(info.param.name); });

class WallRunsOff : public testing::TestWithParam<Wall>
{
};

// A wall clock that runs off the ticks by more than the slew: the course falls behind it at the difference, and once it lies a
// said step further from it than it came since the last step, the wall clock is taken at once, said once, and from then on read
// as it is, until it steps again: a step of a few seconds is followed by the slew as any other, and taken at once the same way
// once the wall clock has run a said step further off. Until each take the dates rise at the ticks' rate within the slew, and
// none lies further from the wall clock than the step and a said step.
TEST_P(WallRunsOff, IsTakenAtOnceOnceTheSlewFallsASaidStepBehindAndThenReadAsItIs)
{
    const Wall& wall = GetParam();
    const test::LogCapture log(LogLevel::Warning);
    WallCourse course;
    // The course falls behind at `beyond`: a said step and a few readings' noise take this long from where it began to.
    const int64_t beyond = std::abs(wall.ratePpm) - WallCourse::kMaxSlewPpm;
    const auto takenBy = [beyond](int64_t from) {
        return from + (WallCourse::kSaidStep + 4 * WallCourse::kReadingNoise) * 1'000'000 / beyond;
    };
    const std::vector<Reading> readings = ReadEveryFrame(course, wall, takenBy(kStepAt) / kSecond + 60);
    std::vector<int64_t> takes;
    bool readAsIs = false;
    for (size_t index = 1; index < readings.size(); ++index)
    {
        const Reading& before = readings[index - 1];
        const Reading& now = readings[index];
        const int64_t spacing = now.date - before.date;
        const bool steps = wall.step != 0 && now.tick == kStepAt;
        EXPECT_LE(std::abs(now.date - now.wall),
                  (now.tick >= kStepAt ? std::abs(wall.step) : 0) + WallCourse::kSaidStep + 2 * WallCourse::kReadingNoise)
            << wall.name << " at " << now.tick;
        if (steps)
        {
            readAsIs = false;
        }
        else if (readAsIs)
        {
            EXPECT_NEAR(spacing, now.wall - before.wall, 2 * WallCourse::kReadingNoise) << wall.name << " at " << now.tick;
        }
        else if (std::abs(now.date - now.wall) <= 2 * WallCourse::kReadingNoise &&
                 std::abs(before.date - before.wall) > WallCourse::kSaidStep * 9 / 10)
        {
            takes.push_back(now.tick);
            readAsIs = true;
        }
        else
        {
            EXPECT_NEAR(spacing, kFrame, kFrame * WallCourse::kMaxSlewPpm / 1'000'000 + WallCourse::kReadingNoise)
                << wall.name << " at " << now.tick;
        }
    }
    const size_t expected = wall.step != 0 ? 2 : 1;
    ASSERT_EQ(takes.size(), expected) << wall.name;
    EXPECT_LE(takes.front(), takenBy(kSecond)) << wall.name;
    if (wall.step != 0)
    {
        EXPECT_GT(takes.back(), kStepAt) << wall.name;
        EXPECT_LE(takes.back(), takenBy(kStepAt)) << wall.name;
    }
    const std::string text = log.Text();
    EXPECT_EQ(log.Count("runs off its boot time"), expected) << text;
    EXPECT_EQ(log.Count("the server's wall clock stepped"), wall.step != 0 ? 1u : 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(Clocks, WallRunsOff,
                         testing::Values(Wall{"fast1000ppm", 0, 1000, false}, Wall{"slow1000ppm", 0, -1000, false},
                                         Wall{"fast600ppm", 0, 600, false}, Wall{"slow3000ppm", 0, -3000, false},
                                         Wall{"ahead2sFast1000ppm", 2 * kSecond, 1000, true},
                                         Wall{"back2sSlow1000ppm", -2 * kSecond, -1000, true}),
                         [](const testing::TestParamInfo<Wall>& info) { return std::string(info.param.name); });

// A course read at ticks where the wall clock lies `off` from where it began: what the course dates by, less where it began.
class Course : public testing::Test
{
protected:
    int64_t Read(int64_t tick, int64_t off, bool close = true)
    {
        return m_course.Follow(tick, kStartWall + static_cast<uint64_t>(tick + off), 0, close) - static_cast<int64_t>(kStartWall);
    }

    const test::LogCapture m_log{LogLevel::Warning};
    WallCourse m_course;
};

// A reading whose two clocks lay apart, as of a thread that lost the processor between them, moves nothing, and the course
// still dates by the ticks.
TEST_F(Course, ReadingsApartMoveNothing)
{
    EXPECT_EQ(Read(kSecond, 0), 0);
    EXPECT_EQ(Read(2 * kSecond, 30 * kMillisecond, false), 0);
    EXPECT_EQ(Read(3 * kSecond, 0), 0);
    EXPECT_EQ(m_log.Count("stepped"), 0u) << m_log.Text();
}

// A second step while the course still follows the first goes on from where the course stands: the two add up, each said.
TEST_F(Course, AStepWhileFollowingOneGoesOnFromTheCourse)
{
    EXPECT_EQ(Read(kSecond, 0), 0);
    EXPECT_EQ(Read(2 * kSecond, 2 * kSecond), 0);
    // 1000 s later the course has moved by half a second; the clock then steps back by 3 s.
    const int64_t later = 1002 * kSecond;
    EXPECT_EQ(Read(later, 2 * kSecond), kSecond / 2);
    EXPECT_EQ(Read(later + kSecond, -kSecond), 5005 * kMillisecond / 10);
    EXPECT_EQ(Read(later + 1002 * kSecond, -kSecond), 0);
    EXPECT_EQ(m_log.Count("stepped ahead by 2.000 s"), 1u) << m_log.Text();
    EXPECT_EQ(m_log.Count("stepped back by 3.000 s"), 1u) << m_log.Text();
}

struct Sleep
{
    const char* name;
    int64_t slept;   // after kStepAt, the ticks standing still
    int64_t stepped; // the wall clock set as the machine wakes, as a time service does
};

class Suspends : public testing::TestWithParam<Sleep>
{
};

// A suspend of the machine lets the wall clock and the boot time run on while the ticks stand still: whatever its length, the
// course dates by the wall clock at once after it, and says it once, as no step. A time service that sets the clock as the
// machine wakes is a step beside it, followed by the slew.
TEST_P(Suspends, AreTakenAtOnceAndSaidAsNoStep)
{
    const Sleep& sleep = GetParam();
    const test::LogCapture log(LogLevel::Warning);
    WallCourse course;
    int64_t lastDate = 0;
    for (int64_t tick = kSecond; tick < kStepAt + 60 * kSecond; tick += kFrame)
    {
        const bool woken = tick > kStepAt;
        const int64_t suspended = 3 * kSecond + (woken ? sleep.slept : 0);
        const int64_t boot = tick + suspended;
        const int64_t wall = static_cast<int64_t>(kStartWall) + boot + (woken ? sleep.stepped : 0);
        const int64_t date = boot + course.Follow(boot, static_cast<uint64_t>(wall), suspended, true);
        if (woken && tick - kFrame <= kStepAt)
        {
            EXPECT_NEAR(date - lastDate, sleep.slept + kFrame, WallCourse::kReadingNoise) << sleep.name;
        }
        else if (tick > kSecond)
        {
            EXPECT_NEAR(date - lastDate, kFrame, kFrame * WallCourse::kMaxSlewPpm / 1'000'000) << sleep.name << " at " << tick;
        }
        // What the time service set is followed by the slew from the instant of waking.
        const int64_t behind = woken ? std::abs(sleep.stepped) : 0;
        const int64_t followed = woken ? (tick - kStepAt) * WallCourse::kMaxSlewPpm / 1'000'000 : 0;
        EXPECT_LE(std::abs(date - wall), behind) << sleep.name << " at " << tick;
        EXPECT_GE(std::abs(date - wall), behind - followed - WallCourse::kReadingNoise) << sleep.name << " at " << tick;
        lastDate = date;
    }
    const std::string text = log.Text();
    EXPECT_EQ(log.Count("the machine was suspended for"), sleep.slept >= WallCourse::kSaidStep ? 1u : 0u) << text;
    EXPECT_EQ(log.Count("the server's wall clock stepped"), sleep.stepped ? 1u : 0u) << text;
    EXPECT_EQ(log.Count("keep their course"), sleep.stepped ? 1u : 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(Machine, Suspends,
                         testing::Values(Sleep{"for50ms", 50 * kMillisecond, 0}, Sleep{"for2s", 2 * kSecond, 0},
                                         Sleep{"for9s", 9 * kSecond, 0}, Sleep{"for30s", 30 * kSecond, 0},
                                         Sleep{"forAnHour", 3600 * kSecond, 0},
                                         Sleep{"for5sThenSetBack1s", 5 * kSecond, -kSecond},
                                         Sleep{"for5sThenSetAhead2s", 5 * kSecond, 2 * kSecond}),
                         [](const testing::TestParamInfo<Sleep>& info) { return std::string(info.param.name); });

// The process's own course reads the time suspended where it reads the ticks and the wall clock: after the machine slept 3 s,
// what is stamped keeps its place by the wall clock (which the course may still be following after another test set it), and
// the suspend is said once.
TEST(SharedCourse, KeepsItsPlaceByTheWallClockAcrossASuspend)
{
    const test::LogCapture log(LogLevel::Warning);
    platform::TestClock clock;
    const auto stampedLessWall = [] {
        const uint64_t stamped = WallCourse::Now();
        return static_cast<double>(static_cast<int64_t>(stamped - GetCurrentFileTime())) / kMillisecond;
    };
    const double before = stampedLessWall();
    clock.Suspend(std::chrono::seconds(3));
    // Only a reading whose clocks lay close together says it, which a loaded machine may deny a few times.
    for (int reading = 0; reading < 100 && log.Count("suspended") == 0; ++reading)
        EXPECT_NEAR(stampedLessWall(), before, 1);
    EXPECT_EQ(log.Count("the machine was suspended for 3.0"), 1u) << log.Text();
    EXPECT_EQ(log.Count("stepped"), 0u) << log.Text();
}

} // namespace
