/*
 * Converts image bubbles between bitmap and JPEG, and shrinks them by decoding, reducing and
 * encoding again. The JPEG paths share one helper for decoding and one for encoding, and a
 * converted image is set on a typed copy of the source bubble.
 */
#include "Bubble/ImageConversion.h"

#include "Video/QVJpeg.h"

namespace
{

template <class TypedBubble>
CQVBubble WithImage(const CQVBubble& source, const CQVImage& image)
{
    TypedBubble result(source);
    result.SetImage(image);
    return result;
}

std::optional<CQVBubble> EncodeUnder(const CQVBubble& source, const CQVBitmap& bitmap, int quality)
{
    CQVJpeg jpeg;
    if (!jpeg.Encode(bitmap, quality))
        return std::nullopt;
    return WithImage<CQVBubbleJpeg>(source, jpeg);
}

bool DecodeJpeg(const CQVBubble& source, int scale, int factor, CQVBitmap& bitmap)
{
    CQVJpeg jpeg;
    return CQVBubbleJpeg(source).GetImage(jpeg) && jpeg.Decode(bitmap, scale) &&
           (factor == 1 || bitmap.Reduce(static_cast<float>(factor)));
}

} // namespace

int GetJpegWidth(const CQVBubble& jpeg)
{
    CQVJpeg image;
    return CQVBubbleJpeg(jpeg).GetImage(image) ? image.GetWidth() : 0;
}

int GetFactorToFit(int width, int limit)
{
    int factor = 1;
    // For a width of 1920 and a limit of 500 the factor goes 1, 2, 4 and stops, as 1920 is not
    // above 2000. The 64-bit product cannot overflow, and kMaxImageSide bounds the loop.
    while (limit > 0 && factor < kMaxImageSide && width > int64_t{limit} * factor)
        factor *= 2;
    return factor;
}

std::optional<CQVBubble> ReduceBitmap(const CQVBubble& bitmap, int factor)
{
    CQVBubbleBitmap reduced(bitmap);
    if (!reduced.Reduce(factor))
        return std::nullopt;
    return reduced;
}

std::optional<CQVBubble> BitmapToJpeg(const CQVBubble& bitmap, int quality)
{
    // The shared pointer keeps the pixels alive after the temporary typed bubble is gone.
    const std::shared_ptr<const CQVBitmap> pixels = CQVBubbleBitmap(bitmap).GetBitmap();
    return pixels ? EncodeUnder(bitmap, *pixels, quality) : std::nullopt;
}

std::optional<CQVBubble> JpegToBitmap(const CQVBubble& jpeg, int scale, int factor)
{
    CQVBitmap bitmap;
    if (!DecodeJpeg(jpeg, scale, factor, bitmap))
        return std::nullopt;
    return WithImage<CQVBubbleBitmap>(jpeg, bitmap);
}

std::optional<CQVBubble> ShrinkJpeg(const CQVBubble& jpeg, int scale, int factor)
{
    CQVBitmap bitmap;
    // The result has the standard quality, whatever that of the source was.
    return DecodeJpeg(jpeg, scale, factor, bitmap) ? EncodeUnder(jpeg, bitmap, kStandardJpegQuality) : std::nullopt;
}
