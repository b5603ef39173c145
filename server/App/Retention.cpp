/*
 * Converts a retention between stored minutes and the number and unit on a page: 2880 minutes show
 * as 2 days, 1500 as 25 hours.
 */
#include "App/Retention.h"

#include "System/Text/Format.h"

namespace
{

constexpr uint32_t kMinutesPerHour = 60;
constexpr uint32_t kHoursPerDay = 24;

} // namespace

TRetentionView ViewRetention(uint32_t minutes)
{
    const uint32_t hours = minutes / kMinutesPerHour;
    if (hours >= kHoursPerDay && hours % kHoursPerDay == 0)
        return {hours / kHoursPerDay, kHoursPerDay};
    return {hours, 1};
}

std::optional<uint32_t> ParseRetention(std::string_view number, uint32_t unitHours)
{
    // ParseUInt64 saturates, so no typed number wraps into the range.
    const uint64_t count = ParseUInt64(number);
    // Testing the count alone first keeps the product from wrapping: a saturated count times 24
    // would not fit 64 bits.
    if (count > kLongestRetentionHours || count * unitHours > kLongestRetentionHours)
        return std::nullopt;
    return static_cast<uint32_t>(count * unitHours * kMinutesPerHour);
}
