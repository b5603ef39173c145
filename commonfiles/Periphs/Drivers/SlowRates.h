// The slow range of frame rates: from 100000 on, a frame rate of 100000 + n asks for one picture every n seconds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

inline constexpr int32_t kSlowFrameRates = 100000;

// None below the slow range; the period is counted in 64 bits and capped. The rate is stored signed and compared unsigned, so a
// negative code is a very long period.
inline std::optional<uint32_t> GetSlowPeriodMs(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate < static_cast<uint32_t>(kSlowFrameRates))
        return std::nullopt;
    const uint64_t periodMs = (uint64_t{rate} - kSlowFrameRates) * 1000;
    return static_cast<uint32_t>(std::min<uint64_t>(periodMs, UINT32_MAX));
}
