/*
 * Cuts, scales and turns pictures for display on a client. Each call builds its result in a bitmap
 * of its own and copies that over the caller's picture as the last step, so a refusal or a failed
 * Create leaves the picture untouched. The two zooming calls first reduce the request to a source
 * rectangle in 64-bit whole numbers, then hand it with its scale factors to one shared
 * nearest-pixel copier. The quarter turn needs no scaling and maps each target pixel straight to a
 * source pixel.
 */
#include "Servers/Mobile/Framing.h"

#include "System/Values/Rect.h"
#include "Video/QVBitmap.h"

#include <algorithm>
#include <cstring>

namespace mobile
{
namespace
{

constexpr int kPerMille = 1000;

// Destination pixel = source pixel at (destination - shift) / factor, inside the source region; the canvas clips.
void ResizeNearest(const CQVBitmap& source, const TRect& region, CQVBitmap& canvas, double factorX, double factorY, int shiftX,
                   int shiftY)
{
    // Pixels are moved as raw bytes, so the canvas must have the source's pixel size; both callers
    // create it that way.
    const int bytes = source.GetBytesPerPixel();
    for (int dy = 0; dy < canvas.GetHeight(); ++dy)
    {
        // The cast cuts toward zero: with a shift of 10 and a factor of 2, row 9 gives -0.5 and so
        // source row 0. The test of dy against the shift keeps such rows out of the picture.
        const auto sy = static_cast<int>((dy - shiftY) / factorY);
        if (dy < shiftY || sy >= region.Height())
            continue;
        const uint8_t* sourceRow = source.GetRow(region.top + sy);
        uint8_t* targetRow = canvas.GetRow(dy);
        for (int dx = 0; dx < canvas.GetWidth(); ++dx)
        {
            const auto sx = static_cast<int>((dx - shiftX) / factorX);
            if (dx < shiftX || sx >= region.Width())
                continue;
            std::memcpy(targetRow + static_cast<ptrdiff_t>(dx) * bytes,
                        sourceRow + static_cast<ptrdiff_t>(region.left + sx) * bytes, static_cast<size_t>(bytes));
        }
    }
}

// Moves a centre so that a region of half size `half` stays inside [0, size]; a region wider than the picture is centred.
int64_t KeepInside(int64_t centre, int64_t half, int64_t regionSize, int64_t size)
{
    // Tested first, because for a region wider than the picture the two limits below contradict
    // each other. Otherwise, with a size of 1000 and a half of 250, a centre of 100 becomes 250
    // and one of 900 becomes 750.
    if (regionSize >= size)
        return size / 2;
    if (centre < half)
        return half;
    return std::min(centre, size - half);
}

} // namespace

bool FitRegion(CQVBitmap& picture, int width, int height, int zoom, int x, int y)
{
    const int64_t w = picture.GetWidth();
    const int64_t h = picture.GetHeight();
    if (w == 0 || h == 0 || zoom <= 0 || width <= 0 || height <= 0 || !picture.HasPixels())
        return false;
    CQVBitmap canvas;
    if (!canvas.Create(width, height, CQVBitmap::kAutoPadding, picture.GetBytesPerPixel()))
        return false;
    // The copier skips pixels outside the region, so this fill is what shows as the bands.
    canvas.GetBuffer().Fill(0);

    const int64_t hx = w / (2 * zoom);
    const int64_t hy = h / (2 * zoom);
    int64_t ex = 0;
    int64_t ey = 0;
    // Cross-multiplied test of whether the window is taller in shape than the picture. The region
    // then grows on that axis to show more of the picture. For 1920x1080 in 640x640 at zoom 2, hx
    // is 480, hy is 270 and ey is 210, which makes a region of 960x960.
    if (int64_t{height} * w > int64_t{width} * h)
        ey = hy * height * w / (int64_t{width} * h) - hy;
    else
        ex = hx * width * h / (int64_t{height} * w) - hx;
    int64_t rw = 2 * (hx + ex);
    int64_t rh = 2 * (hy + ey);
    const int64_t cx = KeepInside(w * x / kPerMille, hx + ex, rw, w);
    const int64_t cy = KeepInside(h * y / kPerMille, hy + ey, rh, h);
    // A zoom above half the side makes the half size 0, and a region of 0 would be divided by
    // below. The upper limit keeps w - rw from going negative, which std::clamp needs.
    rw = std::clamp<int64_t>(rw, 1, w);
    rh = std::clamp<int64_t>(rh, 1, h);
    const int64_t left = std::clamp<int64_t>(cx - hx - ex, 0, w - rw);
    const int64_t top = std::clamp<int64_t>(cy - hy - ey, 0, h - rh);

    // Only the top left corner of this rectangle is used, as the shift; the scale comes from the
    // factor.
    const TRect target = FitRectToAspectRatio({0, 0, width, height}, static_cast<int32_t>(rw), static_cast<int32_t>(rh));
    const double factor =
        std::min(static_cast<double>(width) / static_cast<double>(rw), static_cast<double>(height) / static_cast<double>(rh));
    const TRect region{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + rw),
                       static_cast<int32_t>(top + rh)};
    ResizeNearest(picture, region, canvas, factor, factor, std::max(target.left, 0), std::max(target.top, 0));
    picture.CopyFrom(canvas);
    return true;
}

bool ZoomRegion(CQVBitmap& picture, int width, int height, int zoom, int x, int y)
{
    const int64_t w = picture.GetWidth();
    const int64_t h = picture.GetHeight();
    if (w == 0 || h == 0 || width <= 0 || height <= 0 || zoom <= 0 || !picture.HasPixels())
        return false;
    const double sourceAspect = static_cast<double>(w) / static_cast<double>(h);
    const double targetAspect = static_cast<double>(width) / static_cast<double>(height);
    int64_t rw = w;
    int64_t rh = h;
    // One side may grow past the picture here; it is divided by the zoom first and only then cut
    // to the picture.
    if (sourceAspect > targetAspect)
        rh = static_cast<int64_t>(static_cast<double>(w) / targetAspect);
    else if (targetAspect > sourceAspect)
        rw = static_cast<int64_t>(static_cast<double>(h) * targetAspect);
    rw = std::clamp<int64_t>(rw / zoom, 1, w);
    rh = std::clamp<int64_t>(rh / zoom, 1, h);

    const auto centre = [](int64_t size, int64_t perMille, int64_t region) {
        const int64_t c = std::max(size * perMille / kPerMille, region / 2);
        return std::min(c, size - region / 2);
    };
    const int64_t cx = centre(w, x, rw);
    const int64_t cy = centre(h, y, rh);
    const int64_t left = cx - rw / 2;
    const int64_t top = cy - rh / 2;
    // Rebuilt from the halves, so an odd size loses a pixel: 5 becomes 4. A size of 1 would become
    // 0, hence the minimum.
    const int64_t regionWidth = std::max<int64_t>(cx + rw / 2 - left, 1);
    const int64_t regionHeight = std::max<int64_t>(cy + rh / 2 - top, 1);
    const double regionAspect = static_cast<double>(regionWidth) / static_cast<double>(regionHeight);

    int64_t outWidth = regionWidth;
    int64_t outHeight = regionHeight;
    // A region that fits the window goes out at its own size. Otherwise the tighter side rules:
    // 1920x1080 into 640x640 gives 640x360.
    if (width < regionWidth || height < regionHeight)
    {
        outWidth = width;
        outHeight = height;
        if (regionAspect > targetAspect)
            outHeight = static_cast<int64_t>(width / regionAspect);
        else if (targetAspect > regionAspect)
            outWidth = static_cast<int64_t>(height * regionAspect);
        outWidth = std::max<int64_t>(outWidth, 1);
        outHeight = std::max<int64_t>(outHeight, 1);
    }

    CQVBitmap output;
    if (!output.Create(static_cast<int>(outWidth), static_cast<int>(outHeight), CQVBitmap::kAutoPadding,
                       picture.GetBytesPerPixel()))
        return false;
    const TRect region{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + regionWidth),
                       static_cast<int32_t>(top + regionHeight)};
    ResizeNearest(picture, region, output, static_cast<double>(outWidth) / static_cast<double>(regionWidth),
                  static_cast<double>(outHeight) / static_cast<double>(regionHeight), 0, 0);
    picture.CopyFrom(output);
    return true;
}

bool RotateQuarterTurns(CQVBitmap& picture, int turns)
{
    // The remainder of a negative number is negative in C++, so 4 is added: -1 becomes 3, and 5
    // becomes 1.
    turns = ((turns % 4) + 4) % 4;
    if (turns == 0)
        return true;
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    if (w == 0 || h == 0 || !picture.HasPixels())
        return false;
    const bool swaps = turns != 2;
    CQVBitmap turned;
    if (!turned.Create(swaps ? h : w, swaps ? w : h, CQVBitmap::kAutoPadding, picture.GetBytesPerPixel()))
        return false;
    const int bytes = picture.GetBytesPerPixel();
    for (int ty = 0; ty < turned.GetHeight(); ++ty)
    {
        uint8_t* row = turned.GetRow(ty);
        for (int tx = 0; tx < turned.GetWidth(); ++tx)
        {
            // For a 4x3 picture and one turn, target pixel (0, 0) takes source pixel (0, 2), the
            // bottom left corner; for three turns it takes (3, 0), the top right one.
            const int sx = turns == 1 ? ty : (turns == 2 ? w - 1 - tx : w - 1 - ty);
            const int sy = turns == 1 ? h - 1 - tx : (turns == 2 ? h - 1 - ty : tx);
            std::memcpy(row + static_cast<ptrdiff_t>(tx) * bytes, picture.GetRow(sy) + static_cast<ptrdiff_t>(sx) * bytes,
                        static_cast<size_t>(bytes));
        }
    }
    picture.CopyFrom(turned);
    return true;
}

} // namespace mobile
