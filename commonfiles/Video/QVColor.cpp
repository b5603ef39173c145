/*
 * Converts a hue in degrees, with saturation and value up to 255, into a colour, by a case for
 * each 60-degree sector.
 */
#include "Video/QVColor.h"

#include <cmath>

CQVColor CQVColor::FromHSV(int hue, int saturation, int value)
{
    const float s = static_cast<float>(saturation) / 255;
    const float sector = std::floor(static_cast<float>(hue) / 60);
    const float fraction = static_cast<float>(hue) / 60 - sector;
    const auto channel = [value](float share) {
        return static_cast<uint8_t>(static_cast<int>(static_cast<float>(value) * share));
    };
    const uint8_t v = channel(1);
    const uint8_t p = channel(1 - s);
    // Falls as the hue crosses its sector: hue 90, saturation 255 and value 200 give fraction 0.5
    // and q = 100.
    const uint8_t q = channel(1 - s * fraction);
    const uint8_t t = channel(1 - s * (1 - fraction));

    switch (static_cast<int>(sector))
    {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}
