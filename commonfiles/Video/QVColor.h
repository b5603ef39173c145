// Colours as 32-bit words, 0x00BBGGRR: the form that overlay records and configurations store. Plain values. Any thread.
#pragma once

#include <cstdint>

using TColor = uint32_t;

// Red, green and blue are cut to their low byte, so 256 counts as 0. The fourth needs no mask, as
// the shift pushes its higher bits out of the word. MakeColor(255, 128, 0) is 0xFF | 0x80 << 8,
// which is 0x000080FF.
constexpr TColor MakeColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t fourth = 0)
{
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16 | fourth << 24;
}

constexpr uint8_t ColorRed(TColor color)
{
    // The cast keeps the low eight bits, which drops the other channels without a mask.
    return static_cast<uint8_t>(color);
}

constexpr uint8_t ColorGreen(TColor color)
{
    return static_cast<uint8_t>(color >> 8);
}

constexpr uint8_t ColorBlue(TColor color)
{
    return static_cast<uint8_t>(color >> 16);
}

// All three channels weigh the same, the fourth byte is ignored and the division rounds down:
// (255, 128, 0) gives 383 / 3 = 127.
constexpr int GetColorMean(TColor color)
{
    return (ColorRed(color) + ColorGreen(color) + ColorBlue(color)) / 3;
}

inline constexpr TColor kColorBlack = MakeColor(0, 0, 0);
inline constexpr TColor kColorWhite = MakeColor(255, 255, 255);

class CQVColor
{
public:
    constexpr CQVColor() = default;
    constexpr CQVColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth = 0)
        : m_value(MakeColor(red, green, blue, fourth))
    {
    }

    // The hue is in degrees; saturation and value run from 0 to 255.
    static CQVColor FromHSV(int hue, int saturation, int value);

    constexpr void Set(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth = 0)
    {
        m_value = MakeColor(red, green, blue, fourth);
    }
    constexpr TColor GetValue() const { return m_value; }
    constexpr uint8_t GetRed() const { return ColorRed(m_value); }
    constexpr uint8_t GetGreen() const { return ColorGreen(m_value); }
    constexpr uint8_t GetBlue() const { return ColorBlue(m_value); }

private:
    TColor m_value = 0;
};
