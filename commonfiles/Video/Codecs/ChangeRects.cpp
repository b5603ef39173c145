/*
 * Builds up a list of rectangles owned by the caller, one changed point at a time, then tidies it.
 * Points enter through AddChangedPoint, which keeps the list short; MergeChangeRects joins
 * neighbours, and the last two functions filter and order what remains. That list is the sole
 * state, changed in place.
 */
#include "Video/Codecs/ChangeRects.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr size_t kMaxRects = 100;
constexpr int kJoinDistance = 6;
constexpr int kMergeGap = 2;

int GetDistance(const TRect& rect, TPoint point)
{
    return std::max({rect.left - point.x, point.x - rect.right, 0}) + std::max({rect.top - point.y, point.y - rect.bottom, 0});
}

// The distance between the centres less half of each length: 0..4 and 6..10 give 6 - 2 - 2 = 2,
// too far to join. An overlap would come out negative and counts as 0.
int GetGap(int startA, int endA, int startB, int endB)
{
    return std::max(std::abs(startA + endA - startB - endB) / 2 - (endA - startA) / 2 - (endB - startB) / 2, 0);
}

bool AreClose(const TRect& a, const TRect& b)
{
    return GetGap(a.left, a.right, b.left, b.right) + GetGap(a.top, a.bottom, b.top, b.bottom) < kMergeGap;
}

TRect GetBoundingBox(const TRect& a, const TRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool MergeOnce(std::vector<TRect>& rects)
{
    const size_t before = rects.size();
    // A rectangle already passed over may be close to *first once that has grown, hence the
    // repeated passes in MergeChangeRects. Each pass that returns true has removed at least one,
    // so they end.
    for (auto first = rects.begin(); first != rects.end(); ++first)
    {
        for (auto second = first + 1; second != rects.end();)
        {
            const bool close = AreClose(*first, *second);
            if (close)
                *first = GetBoundingBox(*first, *second);
            second = close ? rects.erase(second) : second + 1;
        }
    }
    return rects.size() != before;
}

} // namespace

void AddChangedPoint(TPoint point, std::vector<TRect>& rects)
{
    const TRect dot{point.x, point.y, point.x, point.y};
    // For an empty list this is end(), and the point starts the first rectangle.
    const auto nearest = std::ranges::min_element(rects, {}, [point](const TRect& rect) { return GetDistance(rect, point); });
    if (nearest != rects.end() && (GetDistance(*nearest, point) <= kJoinDistance || rects.size() >= kMaxRects))
        *nearest = GetBoundingBox(*nearest, dot);
    else
        rects.push_back(dot);
}

void MergeChangeRects(std::vector<TRect>& rects)
{
    while (MergeOnce(rects))
    {
    }
}

void DropPointRects(std::vector<TRect>& rects)
{
    std::erase_if(rects, [](const TRect& rect) { return rect.Width() == 0 && rect.Height() == 0; });
}

void SortRectsByArea(std::vector<TRect>& rects)
{
    std::ranges::stable_sort(rects, std::greater(), [](const TRect& rect) { return rect.Width() * rect.Height(); });
}
