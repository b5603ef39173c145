// Bitmaps and masks on the surface.
#include "Video/Graphics/QVGdiState.h"

#include "System/Values/QVMask.h"

#include <cstdlib>

namespace
{

// A reversed rectangle keeps its left and top and only has its size made positive, so one from 100
// to 60 covers 100 to 140, unmirrored. ToQRect normalizes instead and would cover 60 to 100.
QRect GetImageArea(const TRect& rect)
{
    return {rect.left, rect.top, std::abs(rect.Width()), std::abs(rect.Height())};
}

// Looks at the bitmap's own pixels, as blue, green, red and perhaps alpha.
QImage ViewAsImage(const CQVBitmap& bitmap, QImage::Format format)
{
    // Wraps the bitmap's memory without copying it, so the bitmap must outlive the view.
    return {bitmap.GetPixels(), bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetStride(), format};
}

void PaintBitmap(QPainter& target, const CQVBitmap& bitmap, const TRect& rect, bool smooth, bool withAlpha)
{
    if (!bitmap.HasPixels())
        return;
    QImage image = ViewAsImage(bitmap, bitmap.GetBytesPerPixel() == 3 ? QImage::Format_BGR888 : QImage::Format_ARGB32);
    // Otherwise the fourth byte would act as opacity, and a picture with zeros there would not
    // show at all.
    if (image.hasAlphaChannel() && !withAlpha)
        image.convertTo(QImage::Format_RGB32);

    // QPainter alone only blends four neighbours, which shimmers when a large picture is shrunk.
    const QRect area = GetImageArea(rect);
    // The width alone decides: 1920 pixels going into 400 are averaged down first, as 400 is below
    // 960, and then drawn one to one, while a target of 1000 is left to the painter. An empty area
    // gives nothing to scale to.
    if (smooth && area.width() < image.width() / 2 && !area.isEmpty())
        image = image.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    target.save();
    target.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    target.drawImage(area, image);
    target.restore();
}

// `weight` is the share of `a`, out of 255.
QRgb Blend(QRgb a, QRgb b, int weight)
{
    // 200 at weight 128 over 100 gives (25600 + 12700) >> 8 = 149. The shift divides by 256, so
    // weight 255 turns 200 into 199.
    const auto channel = [=](int (*of)(QRgb)) { return (of(a) * weight + of(b) * (255 - weight)) >> 8; };
    return qRgb(channel(qRed), channel(qGreen), channel(qBlue));
}

// Calls change(pixel, x, y) for the pixels of the area that the image has, with coordinates relative to the area.
template <class Change>
void ChangePixels(QImage& image, const QRect& area, Change change)
{
    // No overlap, or a surface without an image, gives a rectangle whose bottom is above its top,
    // and the loops end at once.
    const QRect visible = area & image.rect();
    for (int y = visible.top(); y <= visible.bottom(); ++y)
    {
        // The cast needs a format of 32 bits per pixel, such as the RGB32 of the surface.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = visible.left(); x <= visible.right(); ++x)
            change(row[x], x - area.left(), y - area.top());
    }
}

struct RenderedMask
{
    ByteSpan pixels;
    int width;
    int height;

    uint8_t At(int x, int y) const { return pixels[CQVMask::kBytesPerPixel * (static_cast<size_t>(y) * width + x)]; }
};

// Short strokes wherever the mask changes, or touches the edge of its frame.
QList<QLine> TraceOutline(const RenderedMask& mask)
{
    const int lastX = mask.width - 1;
    const int lastY = mask.height - 1;
    QList<QLine> strokes;
    for (int y = 0; y <= lastY; ++y)
    {
        for (int x = 0; x <= lastX; ++x)
        {
            const uint8_t value = mask.At(x, y);
            // Outside the frame counts as zero, which closes the outline at the border. A mask of
            // one set pixel gets (1,-1)-(1,0), (0,0)-(1,0), (0,-1)-(0,0) and (0,-1)-(1,-1), a
            // closed square.
            if (x < lastX ? value != mask.At(x + 1, y) : value != 0)
                strokes.emplace_back(x + 1, y - 1, x + 1, y);
            if (y < lastY ? value != mask.At(x, y + 1) : value != 0)
                strokes.emplace_back(x < lastX && y < lastY ? x - 1 : x, y, x + 1, y);
            if (x == 0 && value != 0)
                strokes.emplace_back(0, y - 1, 0, y);
            if (y == 0 && value != 0)
                strokes.emplace_back(x, -1, x + 1, -1);
        }
    }
    return strokes;
}

} // namespace

void CQVGdi::DrawImageToDC(QPainter& target, const CQVBitmap& image, const TRect& rect, bool smooth)
{
    PaintBitmap(target, image, rect, smooth, false);
}

void CQVGdi::DrawImageAlpha(QPainter& target, const CQVBitmap& image, const TRect& rect, bool smooth)
{
    PaintBitmap(target, image, rect, smooth && image.GetBytesPerPixel() == 3, true);
}

void CQVGdi::DrawImage(const CQVBitmap& image, const TRect& rect, bool smooth)
{
    m_state->Paint([&](QPainter& painter) { DrawImageToDC(painter, image, rect, smooth); });
}

void CQVGdi::DrawImageAlpha(const CQVBitmap& image, const TRect& rect, bool smooth)
{
    if (!image.HasPixels() || image.GetBytesPerPixel() == 3)
    {
        DrawImage(image, rect, smooth);
        return;
    }
    const QRect area = GetImageArea(rect);
    ChangePixels(m_state->image, area, [&](QRgb& pixel, int64_t x, int64_t y) {
        // Picks the nearest source row in 64-bit arithmetic, so the product cannot overflow. With
        // 50 rows shown on 100, y = 99 gives 49, the last one; y stays below the area's height, so
        // the row stays inside the image.
        const uint8_t* row = image.GetRow(static_cast<int>(y * image.GetHeight() / area.height()));
        const uint8_t* source = row + 4 * (x * image.GetWidth() / area.width());
        const QRgb color = qRgb(source[2], source[1], source[0]);
        // Opaque pixels are copied exactly, which Blend would not do, and fully transparent ones
        // leave the surface as it is.
        if (const int alpha = source[3]; alpha != 0)
            pixel = alpha == 255 ? color : Blend(color, pixel, alpha);
    });
}

void CQVGdi::DrawMask(const CQVMask& mask, const TRect& rect, TColor color, int alpha, bool outline)
{
    if (!IsSaneImageSize(rect.Width(), rect.Height()))
        return;
    // Rendered at the size of the target, so At() takes the area's relative coordinates without
    // scaling.
    const RenderedMask rendered{mask.Render(rect.Width(), rect.Height()), rect.Width(), rect.Height()};
    if (rendered.pixels.empty())
        return;

    if (outline)
    {
        SetPen(LineStyle::Solid, 2, color);
        m_state->Paint([&](QPainter& painter) {
            painter.translate(rect.left, rect.top);
            painter.drawLines(TraceOutline(rendered));
        });
    }
    const QRgb tint = ToQColor(color).rgb();
    ChangePixels(m_state->image, ToQRect(rect), [&](QRgb& pixel, int x, int y) {
        // Here alpha is the share of the picture that stays, not of the tint: with alpha 64 a
        // channel of 200 under a tint of 0 becomes 200 * 64 >> 8 = 50. Unclamped values would push
        // the channels out of their byte.
        if (rendered.At(x, y) != 0)
            pixel = Blend(pixel, tint, std::clamp(alpha, 0, 255));
    });
}
