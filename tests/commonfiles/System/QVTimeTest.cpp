/*
 * Tests time values, zone offsets, timeouts and flow rates against a clock that moves only when a
 * test advances it. The fixture sets the process's time zone and the wall time, and individual
 * tests then change the zone, the tick count or the clock. Expected values are therefore exact,
 * including those at the wrap of the 32-bit tick and at the ends of the 64-bit types.
 */
#include "System/QVTime.h"

#include "System/QVFlowStat.h"
#include "System/QVTimeout.h"
#include "System/TimeZone.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;

namespace
{

// A frozen clock, in central Europe, in the summer of 2014.
class Time : public testing::Test
{
protected:
    Time()
    {
        SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
        m_clock.SetWallTimeMs(platform::FromUtc({2014, 7, 1}));
    }

    ~Time() override
    {
        // The zone belongs to the whole process, so it is put back for the tests that follow.
        unsetenv("TZ");
        tzset();
    }

    static void SetZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again after the change.
        tzset();
    }

    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
};

// Summer time begins at 01:00 UTC; the offset kept for a minute must not outlive it.
TEST_F(Time, TheOffsetOfTheMinuteChangesWithTheMinuteThatChangesIt)
{
    const auto offsetAt = [](int hour, int minute, int second) {
        return GetUtcOffsetSecondsOfMinute(UnixMsToFileTime(platform::FromUtc({2014, 3, 30, hour, minute, second})));
    };
    // The order of these calls matters: each leaves behind the offset that the next must either
    // reuse or replace, and GetLatestUtcOffsetSeconds returns the last one worked out.
    EXPECT_EQ(offsetAt(0, 59, 0), 3600);
    EXPECT_EQ(GetLatestUtcOffsetSeconds(), 3600);
    EXPECT_EQ(offsetAt(0, 59, 59), 3600);
    EXPECT_EQ(offsetAt(1, 0, 0), 7200);
    EXPECT_EQ(GetLatestUtcOffsetSeconds(), 7200);
    SetZone("UTC0");
    // Asks for a new minute, since an offset kept for 01:00 would hide the change of zone.
    EXPECT_EQ(offsetAt(1, 1, 0), 0);
    SetZone("EST5");
    // POSIX zone strings count hours west of Greenwich, so EST5 is five hours behind UTC.
    EXPECT_EQ(offsetAt(1, 2, 0), -5 * 3600);
}

TEST_F(Time, LocalModeUsesTodaysOffsetAndEpochsTheDatesOwn)
{
    CQVTime time;
    // File times count steps of 100 ns from 1601.
    EXPECT_EQ(time.GetFileTime(), 130486464000000000u);
    time.SetLocalMode();
    ASSERT_TRUE(time.SetDateTime(2014, 3, 1, 14, 0, 0, 7));
    EXPECT_EQ(time.GetHour(), 14);
    // The date is in winter, but local mode applies the 120 minutes in force on the clock's day in
    // July, so 14:00 is stored as 12:00 UTC. Format and the epoch calls below use the 60 minutes
    // of March itself and give 13:00.
    EXPECT_EQ(time.GetLocalFileTime() - time.GetFileTime(), MinutesToFileTime(120));
    time.SetUTCMode();
    EXPECT_EQ(time.ToString(), "01/03/2014 12:00:00,007");
    EXPECT_EQ(time.Format(3, false), "01/03/2014 13:00:00");

    // A local epoch is the local wall time counted as though it were UTC.
    const int64_t localMs = platform::FromUtc({2014, 3, 1, 13, 0, 0, 7});
    EXPECT_EQ(time.GetLocalEpochMs(), localMs);
    CQVTime copy = time;
    EXPECT_EQ(copy.ConvertToLocalEpochMs(), localMs);
    // ConvertToLocalEpochMs also shifts the object itself, here by the one hour of winter time.
    EXPECT_EQ(copy.GetDifferenceMs(time), 3'600'000);
    copy.SetFromLocalEpochMs(localMs);
    EXPECT_TRUE(copy == time && copy.IsUTCMode());
    copy.SetFromLocalEpochMs(0);
    // Local midnight of 1 January 1970 is 23:00 UTC on the day before.
    EXPECT_EQ(copy.ToString(), "31/12/1969 23:00:00,000");
}

TEST_F(Time, CalendarArithmetic)
{
    EXPECT_EQ(CQVTime(0).ToString(), "01/01/1601 00:00:00,000");
    CQVTime time;
    ASSERT_TRUE(time.SetDateTime(2014, 3, 3, 7, 7, 7) && time.SetHour(0) && time.SetMinuteSecond(0, 5));
    // No leap day in 2014, a year before 1601 and hour 24: each is refused and leaves the time
    // unchanged, as the next check shows.
    EXPECT_FALSE(time.SetDateTime(2014, 2, 29, 0, 0, 0) || time.SetDateTime(1600, 1, 1, 0, 0, 0) || time.SetHour(24));
    // 3 March 2014 is a Monday, where the week starts; going back 5.5 s lands on Sunday at
    // 604,799.5 s, cut to whole seconds.
    EXPECT_EQ(time.GetSecondOfWeek(), 5);
    time.AddMilliseconds(-5500);
    EXPECT_EQ(time.GetSecondOfWeek(), 604'799);

    CQVTime earlier = time;
    earlier.AddMinutes(-20 * 24 * 60);
    // Twenty days are 1,728,000,000 ms, but differences are limited to 1,000,000,000 either way.
    EXPECT_EQ(time.GetDifferenceMs(earlier), 1'000'000'000);
    EXPECT_EQ(earlier.GetDifferenceMs(time), -1'000'000'000);
    EXPECT_EQ(earlier.GetAbsDifferenceMs(time), 1'000'000'000);
}

TEST_F(Time, TheZoneIsDescribedAsAYearlyRule)
{
    using Start = TimeZoneRule::Start;
    // Biases are in minutes to add to local time to reach UTC, hence negative east of Greenwich. A
    // Start holds month, weekday, week, hour and minute, with week 5 meaning the last: M10.5.0/3
    // becomes {10, 0, 5, 3, 0}. A rule without an hour starts at 2.
    const auto describe = [](const char* zone) {
        SetZone(zone);
        const TimeZoneRule rule = GetTimeZone();
        return std::tuple(rule.biasMinutes, rule.standard.name + "/" + rule.daylight.name, rule.standard.start,
                          rule.daylight.start, rule.daylight.biasMinutes, rule.inDaylightNow);
    };
    using testing::FieldsAre;
    EXPECT_THAT(describe("CET-1CEST,M3.5.0,M10.5.0/3"),
                FieldsAre(-60, "CET/CEST", Start{10, 0, 5, 3, 0}, Start{3, 0, 5, 2, 0}, -60, true));
    // South of the equator July is in standard time, so the flag is false.
    EXPECT_THAT(describe("AEST-10AEDT,M10.1.0,M4.1.0/3"),
                FieldsAre(-600, "AEST/AEDT", Start{4, 0, 1, 3, 0}, Start{10, 0, 1, 2, 0}, -60, false));
    EXPECT_THAT(describe("IST-5:30"), FieldsAre(-330, "IST/IST", Start{}, Start{}, 0, false));
}

TEST_F(Time, ATimeoutCrossesTheWrapOfTheTicks)
{
    EXPECT_TRUE(CQVTimeout().IsExpired());
    m_clock.SetTickMs(UINT32_MAX - 500);
    CQVTimeout timeout(1000);
    std::string answers;
    for (int poll = 0; poll < 8; ++poll)
    {
        m_clock.Advance(300ms);
        answers += timeout.IsExpiredRestart() ? 'y' : 'n';
    }
    // Polls come every 300 ms, so the 1000 ms are first seen to be over at 1200. The restart
    // counts from that poll; counted from 1000, the seventh answer would already be yes.
    EXPECT_EQ(answers, "nnnynnny");
    m_clock.Advance(999ms);
    EXPECT_EQ(timeout.GetRemaining(), 1u);
    m_clock.Advance(1ms);
    EXPECT_TRUE(timeout.IsExpired());
    timeout.Restart();
    EXPECT_EQ(timeout.GetRemaining(), 1000u);
}

TEST_F(Time, ATimeoutJudgedAtATickReadBeforeARestart)
{
    EXPECT_TRUE(CQVTimeout().IsExpiredAt(platform::Tick32()));
    m_clock.SetTickMs(UINT32_MAX - 100);
    CQVTimeout timeout(1000);
    const uint32_t started = platform::Tick32();
    EXPECT_FALSE(timeout.IsExpiredAt(started + 999));
    EXPECT_TRUE(timeout.IsExpiredAt(started + 1000)); // across the wrap
    m_clock.Advance(5000ms);
    const uint32_t read = platform::Tick32();
    m_clock.Advance(10ms);
    timeout.Restart(); // by another thread, after the tick was read
    // The tick read is 10 ms older than the restart; taken as an unsigned difference, that would
    // look like a wait of almost 2^32 ms.
    EXPECT_FALSE(timeout.IsExpiredAt(read));
    EXPECT_TRUE(timeout.IsExpiredAt(read + 1010));
}

TEST_F(Time, FlowRatesAreSmoothedAndDoNotOverflow)
{
    CQVFlowStat flow, total;
    flow.AddReceived(125'000);
    flow.AddSent(3'000'000'000);
    flow.TransferTo(total);
    EXPECT_THAT(flow.GetCounts(), testing::FieldsAre(0, 0));
    EXPECT_THAT(total.GetCounts(), testing::FieldsAre(125'000, 3'000'000'000));
    total.Reset();
    m_clock.Advance(1s);
    // Rates are in bits per second, and the argument is the weight of the old rate: (3 * 0 +
    // 125,000 * 8) / 4 = 250,000. The send rate does not fit in 32 bits.
    EXPECT_EQ(total.GetReceiveRate(3), 250'000u);
    EXPECT_EQ(total.GetSendRate(3), 6'000'000'000u);

    total.AddReceived(500);
    // No time has passed, so the rate stays as it was.
    EXPECT_EQ(total.GetReceiveRate(3), 250'000u);
    m_clock.Advance(1s);
    // (3 * 250,000 + 500 * 8) / 4 = 188,500, given in whole thousands.
    EXPECT_EQ(total.GetReceiveRate(3), 188'000u);
}

// What a client sends may lie at either end of its type; shifted or converted, it stops there.
TEST_F(Time, ExtremeTimesAreClampedNotWrapped)
{
    constexpr int64_t kEpochMs = static_cast<int64_t>(kFileTimeOfUnixEpoch / kFileTimePerMillisecond);
    EXPECT_EQ(UnixMsToFileTime(0), kFileTimeOfUnixEpoch);
    EXPECT_EQ(UnixMsToFileTime(-kEpochMs + 1), kFileTimePerMillisecond);
    EXPECT_EQ(UnixMsToFileTime(-kEpochMs - 1), 0u);
    EXPECT_EQ(UnixMsToFileTime(INT64_MIN), 0u);
    // Scaling milliseconds to 100 ns steps would overflow here, so the result stops at the
    // maximum.
    EXPECT_EQ(UnixMsToFileTime(INT64_MAX), UINT64_MAX);
    EXPECT_EQ(FileTimeToUnixMs(UnixMsToFileTime(1'404'172'800'123)), 1'404'172'800'123);

    EXPECT_EQ(ShiftClamped(INT64_MAX, int64_t{2}), INT64_MAX);
    EXPECT_EQ(ShiftClamped(INT64_MIN, int64_t{-2}), INT64_MIN);
    EXPECT_EQ(ShiftClamped(int64_t{5}, int64_t{-2}), 3);
    EXPECT_EQ(ShiftClamped(uint64_t{1}, int64_t{-20'000}), 0u);
    EXPECT_EQ(ShiftClamped(UINT64_MAX - 1, int64_t{20'000}), UINT64_MAX);
    // INT64_MIN has no positive counterpart in its type, so a plain negation of the shift would
    // overflow.
    EXPECT_EQ(ShiftClamped(uint64_t{7}, INT64_MIN), 0u);
    EXPECT_EQ(ShiftClamped(uint64_t{50'000}, int64_t{-20'000}), 30'000u);

    // Local conversions at the ends, in both directions, stay inside the range.
    for (const int64_t ms : {INT64_MIN, -kEpochMs, int64_t{0}, INT64_MAX})
    {
        CQVTime time;
        time.SetFromLocalEpochMs(ms);
        const int64_t back = time.GetLocalEpochMs();
        // Compares signs only, because a clamped value cannot come back exactly.
        EXPECT_EQ(back < 0, ms < 0) << ms;
    }
}

} // namespace
