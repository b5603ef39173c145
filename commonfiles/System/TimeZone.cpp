/*
 * Derives the yearly rule by probing the platform's UTC offset through the current UTC year, day
 * by day, then minute by minute within a day whose offset changed. Exactly two changes give a
 * standard and a daylight period; any other number gives one period for the whole year, with the
 * present offset.
 */
#include "System/TimeZone.h"

#include "platform/Clock.h"

#include <vector>

namespace
{

constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kDayMs = 24 * 60 * kMinuteMs;

int OffsetMinutesAt(int64_t wallTimeMs)
{
    return platform::ToLocal(wallTimeMs).utcOffsetSeconds / 60;
}

// The first minute with the new offset, for each change of the year.
std::vector<int64_t> FindClockChanges(int year)
{
    std::vector<int64_t> changes;
    const int64_t end = platform::FromUtc({.year = year + 1});
    for (int64_t day = platform::FromUtc({.year = year}); day < end; day += kDayMs)
    {
        const int offset = OffsetMinutesAt(day);
        if (OffsetMinutesAt(day + kDayMs) == offset)
            continue;
        // The offsets at the two ends of the day differ, so this search stops within 1440 steps.
        int64_t minute = day;
        while (OffsetMinutesAt(minute) == offset)
            minute += kMinuteMs;
        changes.push_back(minute);
    }
    return changes;
}

TimeZoneRule::Start DescribeChange(int64_t changeMs)
{
    constexpr int kLastWeek = 5;
    // Adding the offset of the minute before lets ToUtc read the old local clock: a change at
    // 01:00 UTC from offset 60 gives 02:00.
    const int64_t oldClockMs = changeMs + OffsetMinutesAt(changeMs - kMinuteMs) * kMinuteMs;
    const platform::CivilTime when = platform::ToUtc(oldClockMs);
    const bool isLast = platform::ToUtc(oldClockMs + 7 * kDayMs).month != when.month;
    // Days 1 to 7 give week 1 and 8 to 14 week 2, but a day with no same weekday left in its month
    // gives 5, even if it is only the fourth.
    return {when.month, when.dayOfWeek, isLast ? kLastWeek : (when.day + 6) / 7, when.hour, when.minute};
}

} // namespace

TimeZoneRule GetTimeZone()
{
    const int64_t now = platform::WallTimeMs();
    const std::vector<int64_t> changes = FindClockChanges(platform::ToUtc(now).year);
    if (changes.size() != 2)
    {
        const TimeZoneRule::Period allYear{platform::TimeZoneName(now), {}, 0};
        return {-OffsetMinutesAt(now), allYear, allYear, false};
    }

    // Each change is the first minute of its new offset, so the larger of the two offsets belongs
    // to daylight time.
    const bool summerFirst = OffsetMinutesAt(changes[0]) > OffsetMinutesAt(changes[1]);
    const int64_t toDaylight = changes[summerFirst ? 0 : 1];
    const int64_t toStandard = changes[summerFirst ? 1 : 0];
    const int standardOffset = OffsetMinutesAt(toStandard);
    const auto periodFrom = [&](int64_t change) {
        return TimeZoneRule::Period{platform::TimeZoneName(change), DescribeChange(change),
                                    standardOffset - OffsetMinutesAt(change)};
    };
    // Biases are negated offsets: with 60 in winter and 120 in summer the zone gets -60 and
    // daylight a further -60.
    return {-standardOffset, periodFrom(toStandard), periodFrom(toDaylight), OffsetMinutesAt(now) != standardOffset};
}
