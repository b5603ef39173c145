// How long records are kept, as an operator types it: a count of hours or of days, and 0 for no limit. Every page that asks for a
// retention reads and shows it through these, so that all of them take the same numbers and refuse the same ones. Plain
// functions. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr uint32_t kLongestRetentionHours = 8760; // 365 days

struct TRetentionView
{
    uint32_t number = 0;    // 0 when unlimited
    uint32_t unitHours = 1; // 1 or 24
};

// In days when the hours are a whole number of days, else in hours; the minutes below an hour are not shown.
TRetentionView ViewRetention(uint32_t minutes);

// The minutes of a typed number and unit, or nothing when it is out of range (1 hour to 365 days). A text without digits, as
// "Infini", means no limit; a number too big for any range is out of range.
std::optional<uint32_t> ParseRetention(std::string_view number, uint32_t unitHours);
