// Points and rectangles, in pixels (TPoint, TRect) or in fractions of a frame (TRectF). Values with no thread of their own.
#pragma once

#include <cstdint>
#include <utility>

struct TPoint
{
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const TPoint&) const = default;
};

template <typename T>
struct TRectOf
{
    T left = 0;
    T top = 0;
    T right = 0;
    T bottom = 0;

    constexpr T Width() const { return right - left; }
    constexpr T Height() const { return bottom - top; }
    bool operator==(const TRectOf&) const = default;
};

using TRect = TRectOf<int32_t>;
using TRectF = TRectOf<float>;

constexpr bool RectEquals(const TRect& a, const TRect& b)
{
    return a == b;
}

// All four edges belong to the rectangle.
constexpr bool RectContainsPoint(const TRect& rect, TPoint point)
{
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

// Puts the corners in order.
template <typename T>
constexpr void NormalizeRect(TRectOf<T>& rect)
{
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
}

constexpr void NormalizeRectF(TRectF& rect)
{
    NormalizeRect(rect);
}

// The largest rectangle of that shape which fits, centred. A zero ratio term or side gives the rectangle back.
TRect FitRectToAspectRatio(const TRect& rect, int32_t ratioWidth, int32_t ratioHeight);
