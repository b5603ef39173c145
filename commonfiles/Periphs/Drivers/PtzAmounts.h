// The arithmetic of PTZ requests, whose amounts come from remote clients and from camera replies.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// value * multiplier / divisor, truncated toward zero and held within 32 bits.
inline int32_t ScalePtzAmount(int64_t value, int32_t multiplier, int32_t divisor)
{
    const int64_t scaled = value * multiplier / divisor;
    return static_cast<int32_t>(
        std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Truncated toward zero and held within 32 bits; NaN gives 0.
inline int32_t TruncatePtzValue(float value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(
        std::clamp<double>(std::trunc(value), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
