#include "Periphs/PTZ/PTZNumbers.h"

#include "Periphs/PTZ/QVPTZPosition.h"
#include "System/Text/Format.h"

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

int PtzFloatWithin(double value, int low, int high)
{
    return std::clamp(PtzFloatToInt(value), low, high);
}

void ReadPtzPositionLines(std::string_view reply, const std::array<std::string_view, 3>& keys, CQVPTZPosition& preset)
{
    using Setter = void (CQVPTZPosition::*)(float);
    constexpr std::array<Setter, 3> kSetters{&CQVPTZPosition::SetPan, &CQVPTZPosition::SetTilt, &CQVPTZPosition::SetZoom};
    int found = 0;
    for (size_t axis = 0; axis < keys.size(); ++axis)
    {
        const size_t start = reply.find(keys[axis]);
        const size_t end = start == std::string_view::npos ? start : reply.find('\n', start);
        if (end == std::string_view::npos)
            continue;
        const size_t value = start + keys[axis].size();
        const float number = ParseFloat(reply.substr(value, end - value));
        (preset.*kSetters[axis])(std::isfinite(number) ? number : 0.0f);
        ++found;
    }
    if (found == std::ssize(keys))
        preset.SetValid(true);
}
