/*
 * Measures how far two packed images differ, byte by byte, and renders such a result as a
 * false-colour picture. The masked comparison runs the plain one first and then reduces its output
 * in place, while the map takes a difference buffer as input. Buffer lengths are checked before
 * any pixel is read.
 */
#include "Video/ImageDifference.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{

bool HoldsImage(const CQVBuffer& packed, int width, int height)
{
    // Starting with size_t makes the whole product 64 bits wide on 64-bit platforms; the size
    // check before it keeps odd dimensions out.
    return IsSaneImageSize(width, height) && packed.GetSize() >= size_t{3} * width * height;
}

CQVColor GetLevelColor(int level, int threshold)
{
    constexpr int kBlueHue = 240;
    constexpr int kDark = 120;
    if (level > (threshold & 0xFF))
        return {255, 0, 0};
    // Must come before the division: with a threshold of 0 every higher level has already returned
    // red, and level 0 returns here.
    if (level == 0)
        return {};
    // The hue falls from blue to red: at threshold 100, level 50 gives (255 - 127) * 240 / 255 =
    // 120, which is green, and level 100 gives 0, red.
    return CQVColor::FromHSV((255 - level * 255 / threshold) * kBlueHue / 255, 255, kDark);
}

} // namespace

bool ComputeAbsDifference(int width, int height, const CQVBuffer& a, const CQVBuffer& b, CQVBuffer& difference)
{
    if (a.GetSize() != b.GetSize() || !HoldsImage(a, width, height))
        return false;
    difference.Resize(size_t{3} * width * height, false);
    // The bytes are subtracted as int, so 10 against 250 gives 240 without wrapping.
    std::transform(a.begin(), a.begin() + difference.GetSize(), b.begin(), difference.begin(),
                   [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::abs(x - y)); });
    return true;
}

bool ComputeMaskedDifference(int width, int height, const CQVBuffer& current, const CQVBuffer& previous, const CQVBuffer& mask,
                             CQVBuffer& difference, TColor& level)
{
    if (mask.GetSize() != current.GetSize() || !ComputeAbsDifference(width, height, current, previous, difference))
        return false;
    std::transform(difference.begin(), difference.end(), mask.begin(), difference.begin(), std::bit_and<uint8_t>());

    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    for (const uint8_t *pixel = difference.begin(), *end = difference.end(); pixel != end; pixel += 3)
    {
        blue = std::max(blue, pixel[0]);
        green = std::max(green, pixel[1]);
        red = std::max(red, pixel[2]);
    }
    // Each maximum is taken on its own, so the three may come from different pixels.
    level = MakeColor(red, green, blue);
    return true;
}

bool DrawDifferenceMap(int width, int height, int threshold, const CQVBuffer& difference, CQVBitmap& target)
{
    if (!HoldsImage(difference, width, height) || !target.Create(width, height))
        return false;
    std::array<CQVColor, 256> palette;
    for (size_t level = 0; level < palette.size(); ++level)
        palette[level] = GetLevelColor(static_cast<int>(level), threshold);

    const uint8_t* from = difference.GetData();
    for (int y = 0; y < height; ++y)
    {
        uint8_t* to = target.GetRow(y);
        for (int x = 0; x < width; ++x, from += 3)
        {
            // The mean of three bytes is at most 255, so it always fits the palette.
            const CQVColor color = palette[(from[0] + from[1] + from[2]) / 3];
            *to++ = color.GetBlue();
            *to++ = color.GetGreen();
            *to++ = color.GetRed();
        }
    }
    return true;
}
