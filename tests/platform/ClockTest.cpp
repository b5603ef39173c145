/*
 * Tests the conversions between instants and civil time, the clock that a test can drive, and the
 * waits on descriptors. The zone belongs to the whole process, so the tests that set TZ call tzset
 * after it and take TZ out again at their end. The signal handler and the descriptor limit are
 * process-wide too, and the limit is put back before its results are judged.
 */
#include "platform/Clock.h"
#include "platform/Deadline.h"
#include "platform/Poll.h"
#include "support/Wait.h"

#include <array>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <tuple>

using namespace platform;
using namespace std::chrono_literals;

namespace
{

// Sets the zone by a POSIX rule instead of a zone's name, so that the expected values do not
// depend on the zone files of the machine.
class ClockInParis : public testing::Test
{
protected:
    ClockInParis()
    {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }

    ~ClockInParis() override
    {
        unsetenv("TZ");
        tzset();
    }
};

} // namespace

TEST_F(ClockInParis, LocalTimeFollowsTheRuleOfItsOwnDate)
{
    constexpr int64_t kSpringChangeMs = 1'711'846'800'000; // 2024-03-31 01:00 UTC
    // One millisecond apart, the local clock jumps from 01:59:59.999 to 03:00. After the
    // milliseconds come the weekday with Sunday as 0, the day of the year counted from 0 (31 + 29
    // + 30 = 90), summer time and the offset in seconds.
    EXPECT_EQ(ToLocal(kSpringChangeMs - 1), (CivilTime{2024, 3, 31, 1, 59, 59, 999, 0, 90, false, 3600}));
    EXPECT_EQ(ToLocal(kSpringChangeMs), (CivilTime{2024, 3, 31, 3, 0, 0, 0, 0, 90, true, 7200}));
    // The negative instants lie before 1970, where a division that rounds toward zero goes wrong:
    // -1 is 23:59:59.999 UTC of 31 December 1969.
    for (const int64_t time : {kSpringChangeMs - 1, kSpringChangeMs, int64_t{-1}, int64_t{-86'400'001}})
    {
        EXPECT_EQ(FromLocal(ToLocal(time)), time);
        EXPECT_EQ(FromUtc(ToUtc(time)), time);
    }
}

struct TZoneChanges
{
    const char* rule;
    int64_t springMs; // the instants of the changes of 2024
    int64_t autumnMs;
    CivilTime repeated; // a local time of the autumn hour that repeats
    CivilTime skipped;  // one of the spring hour that does not exist
};

constexpr int64_t kHourMs = 3'600'000;

// Leaves out summer time and the offset, because the two passes of a repeated hour differ in just
// those.
bool SameFields(const CivilTime& a, const CivilTime& b)
{
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond) ==
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond);
}

// Every local time names one instant, the same whatever was converted before it: the first of a repeated hour, and the change
// for a skipped one; and every instant but those of a repeated hour's second pass comes back from its local time.
TEST(ClockInZones, EveryLocalTimeNamesTheFirstOfItsInstants)
{
    const std::array zones{
        TZoneChanges{"CET-1CEST,M3.5.0,M10.5.0/3",
                     1'711'846'800'000,
                     1'729'990'800'000,
                     {2024, 10, 27, 2, 29, 30, 250},
                     {2024, 3, 31, 2, 30, 0, 500}},
        TZoneChanges{"EST5EDT,M3.2.0,M11.1.0",
                     1'710'054'000'000,
                     1'730'613'600'000,
                     {2024, 11, 3, 1, 59, 59, 999},
                     {2024, 3, 10, 2, 15, 0, 0}},
    };
    for (const TZoneChanges& zone : zones)
    {
        setenv("TZ", zone.rule, 1);
        tzset();
        // FromUtc reads both local times as if they were UTC, so their difference is the distance
        // on the local clock. In the first zone the repeated hour starts at 02:00, one hour before
        // the change, and 02:29:30.250 is 1'770'250 ms after that.
        const int64_t firstOfRepeated =
            zone.autumnMs - kHourMs + (FromUtc(zone.repeated) - FromUtc(ToLocal(zone.autumnMs - kHourMs)));
        // A winter date, a summer date and the two odd times go first: a conversion that started
        // from the offset of the last one would answer differently after them.
        for (const CivilTime& before : {CivilTime{2024, 12, 24, 12}, CivilTime{2024, 7, 14, 12}, zone.repeated, zone.skipped})
        {
            std::ignore = FromLocal(before);
            EXPECT_EQ(FromLocal(zone.repeated), firstOfRepeated) << zone.rule;
            EXPECT_EQ(FromLocal(zone.skipped), zone.springMs) << zone.rule;
        }
        for (const int64_t change : {zone.springMs, zone.autumnMs})
        {
            // The 7 ms keep the steps off the change itself and show that milliseconds survive the
            // way there and back.
            for (int64_t time = change - 3 * kHourMs + 7; time < change + 3 * kHourMs; time += 60'000)
            {
                const CivilTime local = ToLocal(time);
                // Only in autumn does the clock show the same time an hour earlier; such an
                // instant comes back as the earlier one.
                const bool secondPass = SameFields(ToLocal(time - kHourMs), local);
                EXPECT_EQ(FromLocal(local), secondPass ? time - kHourMs : time) << zone.rule << " " << time;
            }
        }
    }
    unsetenv("TZ");
    tzset();
}

TEST(Clock, ATestDrivesItAndGivesItBack)
{
    const int64_t realWallMs = WallTimeMs();
    {
        TestClock clock(TestClock::Mode::Frozen);
        // Starts at the last value of 32 bits, so 30'000 ms later the tick has wrapped:
        // 4'294'967'295 + 30'000 - 4'294'967'296 = 29'999.
        clock.SetTickMs(UINT32_MAX);
        clock.SetWallTimeMs(5000);
        clock.Advance(30s);
        EXPECT_EQ(Tick32(), 29'999u);
        EXPECT_EQ(WallTimeMs(), 35'000);
    }
    // A wall clock still held at 35'000 would be far below the real time taken at the start, and a
    // frozen tick would never move on.
    EXPECT_GE(WallTimeMs(), realWallMs);
    const int64_t tick = TickMs();
    EXPECT_TRUE(test::WaitUntil([&] { return TickMs() > tick; }));
}

TEST(Poll, AWakerStaysAwakeUntilClearedAndWinsOverData)
{
    const Waker data;
    const Waker stop;
    EXPECT_EQ(WaitReadable(data.GetDescriptor(), 1, stop.GetDescriptor()), WaitResult::TimedOut);
    const std::jthread waking([&] { data.Wake(); });
    EXPECT_EQ(WaitReadable(data.GetDescriptor(), kWaitForever, stop.GetDescriptor()), WaitResult::Ready);
    stop.Wake();
    // Nothing has cleared data, so both descriptors are readable here, and the stop has to win.
    EXPECT_EQ(WaitReadable(data.GetDescriptor(), 0, stop.GetDescriptor()), WaitResult::Interrupted);
    EXPECT_TRUE(stop.Clear());
    EXPECT_FALSE(stop.Wait(0));

    // Nineteen items name the cleared waker and the last one names data, still awake, so exactly
    // one is counted.
    std::vector<PollItem> many(20, PollItem{stop.GetDescriptor()});
    many.back().descriptor = data.GetDescriptor();
    EXPECT_EQ(Poll(many, 0), 1);
    EXPECT_TRUE(many.back().readable);
}

TEST(Poll, SignalsNeitherShortenNorProlongAWait)
{
    // The handler does nothing but has to be there: by default SIGUSR1 ends the process, while a
    // handled one makes poll() return early with EINTR.
    std::signal(SIGUSR1, [](int) {});
    const pthread_t waiter = pthread_self();
    // Sends a signal about every millisecond. A wait that gave up at a signal would fall short of
    // 100 ms, and one that started over with its full time would hardly ever end.
    const std::jthread noise([&](std::stop_token stop) {
        for (const Waker pause; !stop.stop_requested(); pause.Wait(1))
            pthread_kill(waiter, SIGUSR1);
    });
    const int64_t start = TickMs();
    EXPECT_FALSE(Waker().Wait(100));
    EXPECT_GE(TickMs() - start, 100);
}

// A time-out past what poll() takes in one call is a long wait, not an endless one; and a poll that cannot be made says so.
TEST(Poll, ALongTimeOutIsFiniteAndAFailedPollIsNoTimeOut)
{
    // More than the 2'147'483'647 ms that the int of poll() holds; converted directly it would
    // turn negative, which poll() takes as no time-out.
    constexpr TimeoutMs kPastAnInt = 3'000'000'000u;
    const Deadline deadline(kPastAnInt);
    EXPECT_NE(deadline.RemainingMs(), kWaitForever);
    EXPECT_GT(deadline.RemainingMs(), kPastAnInt - 60'000);
    EXPECT_EQ(Deadline(kWaitForever).RemainingMs(), kWaitForever);

    const Waker data;
    data.Wake();
    EXPECT_EQ(WaitReadable(data.GetDescriptor(), kPastAnInt), WaitResult::Ready);

    // More items than the process may hold descriptors is refused by poll() itself.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit lowered{.rlim_cur = 64, .rlim_max = limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<PollItem> tooMany(100, PollItem{data.GetDescriptor()});
    // The result is kept and the limit restored before anything is judged, so that a failed check
    // does not leave the later tests with 64 descriptors.
    const int ready = Poll(tooMany, 0);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(ready, -1);
    EXPECT_FALSE(tooMany.front().IsReady());
}
