#include "System/Thread/RunTimeout.h"
#include "platform/Clock.h"
#include "support/Threads/ClockSteps.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

using namespace std::chrono_literals;

// A 30 s time-out looked at once a second, as a stream's thread looks at its silence: the seconds of the clock after the start
// until it expires. `holdUpAt`: the process is stopped after that many seconds while the clock jumps by five minutes.
std::optional<int> SecondsUntilExpired(platform::TestClock& clock, std::optional<int> holdUpAt, std::optional<int> restartAt)
{
    RunTimeout timeout(30'000);
    for (int second = 1; second < 1000; ++second)
    {
        if (second == holdUpAt && !test::HoldUpWhileTheClockJumps(clock, 300s))
            return std::nullopt;
        clock.Advance(1s);
        if (second == restartAt)
            timeout.Restart();
        if (timeout.IsExpiredAt(platform::Tick32()))
            return second;
    }
    return std::nullopt;
}

// Only the seconds that the process ran count: those before a hold-up and those after it, never the hold-up's own.
TEST(RunTimeout, CountsTheTimeThatTheProcessRan)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    struct Case
    {
        const char* name;
        std::optional<int> holdUpAt;
        std::optional<int> restartAt;
        int expiresAt;
    };
    const Case cases[] = {
        {"no hold-up", {}, {}, 30},
        {"a hold-up after 10 s", 10, {}, 31},
        {"a hold-up at once", 1, {}, 31},
        {"a hold-up after 29 s", 29, {}, 31},
        {"a restart after 5 s, a hold-up after 20 s", 20, 5, 36},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(SecondsUntilExpired(clock, test.holdUpAt, test.restartAt), test.expiresAt);
    }
}

// A clock that jumps while the process runs is time that passed: the time-out expires.
TEST(RunTimeout, AJumpOfTheClockAloneIsTimeThatPassed)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const RunTimeout timeout(30'000);
    clock.Advance(29s);
    EXPECT_FALSE(timeout.IsExpired());
    clock.Advance(300s);
    EXPECT_TRUE(timeout.IsExpired());
    EXPECT_EQ(timeout.GetRemaining(), 0U);
}

// One that is looked at only seldom, as an analysis's thread that sleeps until its silence is due, gives its input one whole
// period more after a hold-up, and no more.
TEST(RunTimeout, ASeldomLookAfterAHoldUpGivesOneMorePeriod)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const RunTimeout timeout(30'000);
    clock.Advance(20s);
    ASSERT_TRUE(test::HoldUpWhileTheClockJumps(clock, 300s));
    EXPECT_EQ(timeout.GetRemaining(), 30'000U);
    clock.Advance(30s);
    EXPECT_TRUE(timeout.IsExpired());
}

} // namespace
