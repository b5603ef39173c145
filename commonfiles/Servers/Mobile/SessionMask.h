// Where a mobile session looks for motion: the client's grid of cells, or the square around the centre of its framing.
// Pure functions; rows of the mask run from the top. Any thread.
#pragma once

#include "System/Buffer/Bytes.h"

class CQVMask;

namespace mobile
{

// 30 rows from the top of five bytes each, 40 columns, the most significant bit first; a set bit is a cell that counts, and
// none at all means the whole picture.
inline constexpr size_t kGridMaskBytes = 150;
void ReadGridMask(ByteSpan grid, CQVMask& mask);

// The square of side 1000/zoom thousandths around (x, 1000 - y). Its vertical centre counts from the bottom while the framing
// counts from the top, so that one (x, y) zooms on one place and searches another: clients rely on both as they are.
void SetSearchRectangle(CQVMask& mask, int x, int y, int zoom);

} // namespace mobile
