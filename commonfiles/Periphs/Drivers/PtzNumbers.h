// The arithmetic of the PTZ request builders. Amounts come from clients and cameras, so every product is taken in 64 bits and
// every result is brought back into 32 bits, the nearest limit standing for what does not fit. Any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

constexpr int32_t SaturateToInt32(int64_t value)
{
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value < kLow ? kLow : value > kHigh ? kHigh : value);
}

// value × factor / divisor, the division truncating toward zero. A divisor of 0 gives 0.
constexpr int32_t ScalePtzValue(int64_t value, int64_t factor, int64_t divisor)
{
    return divisor == 0 ? 0 : SaturateToInt32(value * factor / divisor);
}

constexpr int32_t PtzAbs(int32_t value)
{
    return SaturateToInt32(value < 0 ? -static_cast<int64_t>(value) : value);
}

// Truncated toward zero; NaN gives 0.
inline int32_t PtzFloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
