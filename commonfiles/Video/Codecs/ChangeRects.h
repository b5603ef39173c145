// Gathers the changed pixels of a picture into a few rectangles. All four edges belong to a rectangle. Pure functions.
// Any thread.
#pragma once

#include "System/Values/Rect.h"

#include <vector>

// The nearest rectangle grows to take the point when it is close, or when there are many already; else a new one starts.
void AddChangedPoint(TPoint point, std::vector<TRect>& rects);

// Joins rectangles that overlap or nearly touch, until none do.
void MergeChangeRects(std::vector<TRect>& rects);

void DropPointRects(std::vector<TRect>& rects);
void SortRectsByArea(std::vector<TRect>& rects); // largest first; equal ones keep their order
