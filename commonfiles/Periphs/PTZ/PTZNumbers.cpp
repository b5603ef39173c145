#include "Periphs/PTZ/PTZNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

constexpr int64_t kIntMin = std::numeric_limits<int>::min();
constexpr int64_t kIntMax = std::numeric_limits<int>::max();

} // namespace

int ScalePtzValue(int value, int factor, int divisor)
{
    if (divisor == 0)
        return 0;
    const int64_t product = int64_t{value} * factor; // two ints always fit
    return static_cast<int>(std::clamp(product / divisor, kIntMin, kIntMax));
}

int PtzFloatToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(kIntMin), static_cast<double>(kIntMax)));
}
