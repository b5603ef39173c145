/*
 * Keeps the side that limits the fit, computes the other from the ratio, and lays half of each
 * around the centre.
 */
#include "System/Values/Rect.h"

TRect FitRectToAspectRatio(const TRect& rect, int32_t ratioWidth, int32_t ratioHeight)
{
    if (ratioWidth == 0 || ratioHeight == 0 || rect.Width() == 0 || rect.Height() == 0)
        return rect;

    const float ratio = static_cast<float>(ratioWidth) / static_cast<float>(ratioHeight);
    const auto width = static_cast<float>(rect.Width());
    const auto height = static_cast<float>(rect.Height());
    const bool tooWide = width / height >= ratio;
    // For 1920 by 1080 at 4:3 the height stays and the width becomes 1440, giving 240 to 1680.
    // Halving truncates, so both resulting sides are even.
    const int32_t halfWidth = (tooWide ? static_cast<int32_t>(height * ratio) : rect.Width()) / 2;
    const int32_t halfHeight = (tooWide ? rect.Height() : static_cast<int32_t>(width / ratio)) / 2;

    const TPoint centre{rect.left + rect.Width() / 2, rect.top + rect.Height() / 2};
    return {centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight};
}
