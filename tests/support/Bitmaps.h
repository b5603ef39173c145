// Bitmaps for tests that link the video library, and their pixels in the form that support/Clips.h compares.
#pragma once

#include "Video/QVJpeg.h"
#include "support/Clips.h"

#include <stdexcept>

namespace test
{

inline CQVBitmap MakeBitmap(int width, int height, TColor color, int bytesPerPixel = 3)
{
    CQVBitmap bitmap;
    bitmap.Create(width, height, CQVBitmap::kAutoPadding, bytesPerPixel);
    bitmap.Fill(color);
    return bitmap;
}

inline void PaintRect(CQVBitmap& bitmap, TRect rect, TColor color)
{
    bitmap.FillRect(rect, color);
}

inline CQVBitmap DecodeJpeg(std::string_view file)
{
    CQVJpeg jpeg;
    CQVBitmap bitmap;
    if (!jpeg.Load(AsBytes(file)) || !jpeg.Decode(bitmap))
        throw std::runtime_error("not a whole JPEG file");
    return bitmap;
}

// The rows without their padding.
inline std::string PackedPixels(const CQVBitmap& bitmap)
{
    std::string pixels;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        pixels += AsText({bitmap.GetRow(y), static_cast<size_t>(bitmap.GetStride() - bitmap.GetRowPadding())});
    return pixels;
}

inline std::pair<int, int> SizeOf(const CQVImage& image)
{
    return {image.GetWidth(), image.GetHeight()};
}

} // namespace test
