#include "System/Thread/PauseTally.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <vector>

// The tally runs on times that each test makes up: a second is a second of them, and nothing waits.
namespace
{

using namespace std::chrono_literals;
using TimePoint = PauseTally::TimePoint;

constexpr TimePoint At(std::chrono::milliseconds since)
{
    return TimePoint(since + 1000s);
}

struct TSleep
{
    std::chrono::milliseconds due;
    std::chrono::milliseconds woke;
    const char* thread;
};

std::optional<PauseTally::TSaid> Note(PauseTally& tally, const TSleep& sleep)
{
    return tally.Note(At(sleep.due), At(sleep.woke), sleep.thread);
}

MATCHER_P3(IsSaid, length, longest, threads, "")
{
    return arg && arg->length == std::chrono::nanoseconds(length) && arg->longest == longest && arg->threads == threads;
}

TEST(PauseTally, ASleepLessThanASecondLateIsNoHoldUp)
{
    PauseTally tally;
    EXPECT_EQ(Note(tally, {0ms, 999ms, "a"}), std::nullopt);
    EXPECT_EQ(tally.SettlesAt(), std::nullopt);
    EXPECT_EQ(tally.Flush(), std::nullopt);
    EXPECT_EQ(tally.Count(), 0U);
}

// One thread alone is held up: it is said once no other has joined it for the quiet time, and never again.
TEST(PauseTally, AHoldUpThatOneThreadSeesIsSaidOnceItHasSettled)
{
    PauseTally tally;
    EXPECT_EQ(Note(tally, {0ms, 1500ms, "CQVRTSPClient camera 12"}), std::nullopt);
    EXPECT_EQ(tally.Count(), 1U);
    EXPECT_EQ(tally.SettlesAt(), At(1500ms + PauseTally::kQuiet));
    EXPECT_EQ(tally.Settle(At(1500ms + PauseTally::kQuiet - 1ms)), std::nullopt);
    EXPECT_THAT(tally.Settle(At(1500ms + PauseTally::kQuiet)), IsSaid(1500ms, "CQVRTSPClient camera 12", 1U));
    EXPECT_EQ(tally.Settle(At(60s)), std::nullopt);
    EXPECT_EQ(tally.Flush(), std::nullopt);
    EXPECT_EQ(tally.SettlesAt(), std::nullopt);
}

// A stop of 5 s: the threads were due at different times during it and tell when they woke in any order, some of them after
// others had already run again. Every order gives the same one hold-up, from the first due to the first wake, named by the
// thread that was due first.
TEST(PauseTally, AStopIsOneHoldUpWhateverTheOrderInWhichItsThreadsTell)
{
    std::array<TSleep, 4> sleeps{
        {{10'020ms, 15'030ms, "b"}, {10'000ms, 15'100ms, "a"}, {12'500ms, 15'000ms, "c"}, {14'000ms, 15'200ms, "d"}}};
    std::ranges::sort(sleeps, {}, &TSleep::thread);
    do
    {
        PauseTally tally;
        for (const TSleep& sleep : sleeps)
            ASSERT_EQ(Note(tally, sleep), std::nullopt);
        EXPECT_EQ(tally.Count(), 1U);
        EXPECT_EQ(tally.SettlesAt(), At(15'200ms + PauseTally::kQuiet));
        EXPECT_THAT(tally.Settle(At(16s)), IsSaid(5000ms, "a", 4U)) << sleeps[0].thread << sleeps[1].thread << sleeps[2].thread;
    } while (std::ranges::next_permutation(sleeps, {}, &TSleep::thread).found);
}

// A thread that slept through the stop but ran only long after the others, once it was said, is one of it and says nothing more.
TEST(PauseTally, AThreadThatTellsAfterItsHoldUpWasSaidJoinsIt)
{
    PauseTally tally;
    ASSERT_EQ(Note(tally, {10'000ms, 15'000ms, "a"}), std::nullopt);
    ASSERT_TRUE(tally.Settle(At(16s)));
    EXPECT_EQ(Note(tally, {11'000ms, 16'500ms, "late"}), std::nullopt);
    EXPECT_EQ(tally.Settle(At(20s)), std::nullopt);
    EXPECT_EQ(tally.Flush(), std::nullopt);
    EXPECT_EQ(tally.Count(), 1U);
}

// Two stops 300 ms apart, the second before the first settled: the first is said as the second begins, each with its own
// figures, and a thread of the first that tells during the second still counts in the first.
TEST(PauseTally, TwoHoldUpsCloseTogetherAreSaidEach)
{
    PauseTally tally;
    ASSERT_EQ(Note(tally, {10'000ms, 15'000ms, "first a"}), std::nullopt);
    ASSERT_EQ(Note(tally, {13'000ms, 15'050ms, "first b"}), std::nullopt);
    EXPECT_THAT(Note(tally, {15'400ms, 17'000ms, "second a"}), IsSaid(5000ms, "first a", 2U));
    EXPECT_EQ(Note(tally, {12'000ms, 17'010ms, "first c"}), std::nullopt);
    EXPECT_EQ(Note(tally, {15'600ms, 17'020ms, "second b"}), std::nullopt);
    EXPECT_THAT(tally.Settle(At(18s)), IsSaid(1600ms, "second a", 2U));
    EXPECT_EQ(tally.Count(), 2U);
}

// A thread that tells of a sleep that ended before the hold-up under way began was held up on its own, earlier: it is said at
// once, and the one under way still settles by itself.
TEST(PauseTally, AnEarlierHoldUpThatIsToldLateIsSaidAtOnce)
{
    PauseTally tally;
    ASSERT_EQ(Note(tally, {20'000ms, 25'000ms, "now"}), std::nullopt);
    EXPECT_THAT(Note(tally, {10'000ms, 11'500ms, "before"}), IsSaid(1500ms, "before", 1U));
    EXPECT_THAT(tally.Settle(At(26s)), IsSaid(5000ms, "now", 1U));
    EXPECT_EQ(tally.Count(), 2U);
}

// The process ends just after a hold-up, before it settled: what had told is said at once, and only once.
TEST(PauseTally, AHoldUpIsSaidAtOnceWhenTheProcessEndsBeforeItSettled)
{
    PauseTally tally;
    ASSERT_EQ(Note(tally, {10'000ms, 15'000ms, "a"}), std::nullopt);
    ASSERT_EQ(Note(tally, {10'500ms, 15'010ms, "b"}), std::nullopt);
    EXPECT_THAT(tally.Flush(), IsSaid(5000ms, "a", 2U));
    EXPECT_EQ(tally.Flush(), std::nullopt);
    EXPECT_EQ(tally.Settle(At(30s)), std::nullopt);
}

// Threads that keep coming late, each within the quiet time of the one before, hold the line back no longer than the bound.
TEST(PauseTally, StragglersHoldTheLineBackNoLongerThanTheBound)
{
    PauseTally tally;
    ASSERT_EQ(Note(tally, {10'000ms, 15'000ms, "a"}), std::nullopt);
    for (auto woke = 15'200ms; woke < 15'000ms + PauseTally::kLongestSettle; woke += 200ms)
    {
        ASSERT_EQ(tally.Settle(At(woke)), std::nullopt);
        ASSERT_EQ(Note(tally, {14'000ms, woke, "straggler"}), std::nullopt);
    }
    EXPECT_EQ(tally.SettlesAt(), At(15'000ms + PauseTally::kLongestSettle));
    EXPECT_THAT(tally.Settle(At(15'000ms + PauseTally::kLongestSettle)), IsSaid(5000ms, "a", 10U));
}

} // namespace
