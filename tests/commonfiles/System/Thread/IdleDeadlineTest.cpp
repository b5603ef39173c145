#include "System/Thread/IdleDeadline.h"

#include "System/Thread/Sleeper.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using Clock = IdleDeadline::Clock;

constexpr auto kGathered = 5ms; // how early the watcher may meet a deadline
constexpr uint32_t kPatienceMs = test::kPatience.count();

// A deadline that may come late is kept through a later arm that its span still covers, but never comes before the due that
// was asked last; and once the watcher has met it, the same span arms it anew.
TEST(IdleDeadline, ComesNoEarlierThanTheLastDueAndAgainOnceItHasCome)
{
    Sleeper sleeper;
    IdleDeadline deadline(sleeper);

    uint32_t wakes = sleeper.GetWakeCount();
    const auto start = Clock::now();
    ASSERT_TRUE(deadline.Arm(start + 100ms, 60ms));
    ASSERT_TRUE(deadline.Arm(start + 140ms, 60ms));
    sleeper.Sleep(wakes, kPatienceMs);
    ASSERT_NE(sleeper.GetWakeCount(), wakes) << "the deadline never came";
    EXPECT_GE(Clock::now() - start, 140ms - kGathered);

    wakes = sleeper.GetWakeCount();
    const auto again = Clock::now();
    ASSERT_TRUE(deadline.Arm(again + 20ms, 60ms));
    sleeper.Sleep(wakes, kPatienceMs);
    ASSERT_NE(sleeper.GetWakeCount(), wakes) << "a deadline armed again after it came never came";
    EXPECT_GE(Clock::now() - again, 20ms - kGathered);
}

// One that is disarmed does not come, and a later arm within the span of the one before is not taken for it.
TEST(IdleDeadline, ADisarmedDeadlineIsArmedAnew)
{
    Sleeper sleeper;
    IdleDeadline deadline(sleeper);
    const uint32_t wakes = sleeper.GetWakeCount();
    ASSERT_TRUE(deadline.Arm(Clock::now() + 50ms, 100ms));
    deadline.Disarm();
    sleeper.Sleep(wakes, 250);
    EXPECT_EQ(sleeper.GetWakeCount(), wakes);

    ASSERT_TRUE(deadline.Arm(Clock::now() + 30ms, 100ms));
    sleeper.Sleep(wakes, kPatienceMs);
    EXPECT_NE(sleeper.GetWakeCount(), wakes);
}

} // namespace
