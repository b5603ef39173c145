// The framing of the pictures that mobile clients get: a zoomed region around a centre, fitted into a window or shrunk to fit
// it, and quarter turns. Centres are in thousandths of the picture's width and height, zooms are factors. Pure functions on
// 24-bit bitmaps (rows from the top, padded to 4 bytes); each leaves the picture as it was when it answers false. Any thread.
#pragma once

class CQVBitmap;

namespace mobile
{

// Exactly width x height, the region scaled by one factor and centred between black bands.
bool FitRegion(CQVBitmap& picture, int width, int height, int zoom, int x, int y);

// At most width x height and never larger than the region, without bands.
bool ZoomRegion(CQVBitmap& picture, int width, int height, int zoom, int x, int y);

// Clockwise by `turns` quarter turns (0 to 3).
bool RotateQuarterTurns(CQVBitmap& picture, int turns);

} // namespace mobile
