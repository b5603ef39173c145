// An off-screen drawing surface, for snapshots with overlays and for windows that paint themselves in one step. It needs no
// display, but texts need an application object (GraphicsRuntime.h); without one they are left out, with a warning.
// Coordinates are whole pixels from the top left corner. Areas exclude their right and bottom edges, and lines their last pixel.
// Pen, font and text colours stay until replaced. Any thread, one at a time.
#pragma once

#include "Video/QVBitmap.h"
#include "Video/QVGraphPrimitive.h"

#include <memory>
#include <optional>

class CQVMask;
class QFont;
class QImage;
class QPainter;

// Flags for CQVGdi::DrawText; none means top left.
enum TextFormat : uint32_t
{
    kTextCenter = 1 << 0,
    kTextRight = 1 << 1,
    kTextVCenter = 1 << 2,
    kTextBottom = 1 << 3,
    kTextWordBreak = 1 << 4,
    kTextSingleLine = 1 << 5,
    kTextNoClip = 1 << 6,
    kTextEndEllipsis = 1 << 7,
    kTextMeasureOnly = 1 << 8
};

class CQVGdi : public CQVObject
{
public:
    using TPoints = std::span<const TPoint>;

    CQVGdi();
    ~CQVGdi() override;
    std::string_view GetClassName() const override { return "CQVGdi"; }

    // A black surface, with the default pen and font. False for an empty or absurd size; drawing then does nothing.
    bool Create(int width, int height) { return CreateForRect({0, 0, width, height}); }
    bool CreateForRect(const TRect& target); // CopyTo puts it there
    void Release();

    bool IsCreated() const { return GetWidth() > 0; }
    int GetWidth() const { return m_target.Width(); }
    int GetHeight() const { return m_target.Height(); }
    TRect GetRect() const { return {0, 0, GetWidth(), GetHeight()}; }
    TRect GetTargetRect() const { return m_target; }
    const QImage& GetImage() const;

    // `smooth` interpolates where pixels are scaled.
    void CopyTo(QPainter& target) const;
    void StretchTo(QPainter& target, const TRect& destination, const TRect& source, bool smooth) const;
    [[nodiscard]] bool CopyToImage(CQVBitmap& bitmap) const; // 3 bytes a pixel

    // Limits what follows, except images with alpha and a mask's tint, to a rectangle.
    void SetClip(std::optional<TRect> clip);

    void Clear(TColor color) { FillRect(GetRect(), color); }
    void FillRect(const TRect& rect, TColor color);
    void FillRectangle(int left, int top, int right, int bottom, TColor color) { FillRect({left, top, right, bottom}, color); }
    void SetPixel(int x, int y, TColor color);

    // A pen wider than one pixel is solid, with round ends.
    void SetPen(LineStyle style, int width, TColor color);
    void MoveTo(int x, int y) { m_position = {x, y}; }
    void LineTo(int x, int y);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawRect(const TRect& rect); // through all four coordinates, right and bottom included
    void DrawPolyline(TPoints points);
    void DrawClosedPolyline(TPoints points);
    void DrawEllipse(const TRect& rect);
    void DrawBeziers(TPoints points); // a start, then three points for each cubic arc

    // A triangle is outlined in its own colour, the others with the pen.
    void FillTriangle(TPoint a, TPoint b, TPoint c, TColor color);
    void FillPolygon(TPoints points, TColor color);
    void FillEllipse(const TRect& rect, TColor color);
    void FillBeziers(TPoints points, TColor color);

    // The image is stretched over the rectangle's absolute size, from its (left, top). Only the Alpha ones heed a fourth byte.
    void DrawImage(const CQVBitmap& image, const TRect& rect, bool smooth = false);
    void DrawImageAlpha(const CQVBitmap& image, const TRect& rect, bool smooth = false);
    static void DrawImageToDC(QPainter& target, const CQVBitmap& image, const TRect& rect, bool smooth = false);
    static void DrawImageAlpha(QPainter& target, const CQVBitmap& image, const TRect& rect, bool smooth = false);

    // Tints what the mask covers: an alpha of 0 gives the colour, 255 keeps the picture.
    void DrawMask(const CQVMask& mask, const TRect& rect, TColor color, int alpha, bool outline);

    void SetTextColor(TColor text, TColor background, bool transparent);

    // A positive height is that of a whole line, in pixels; a negative one that of the characters.
    void SelectFont(std::string_view face, int height, bool bold = false, bool italic = false, bool underline = false);
    void SetArialFont(int height, bool bold = false, bool italic = false, bool underline = false);
    void SetFont(const QFont& font);

    void TextOut(int x, int y, std::string_view text); // (x, y) is the top left corner

    // Answers `rect`, or with kTextMeasureOnly the text's extent at its corner, moved as the flags would align it on the surface.
    TRect DrawText(const TRect& rect, std::string_view text, uint32_t format);

    // As one line. With `multiLine` the height is multiplied by the number of newline characters, when there are any.
    std::optional<TImageSize> GetTextSize(std::string_view text, bool multiLine = false) const;

private:
    struct State;

    std::unique_ptr<State> m_state;
    TRect m_target;
    TPoint m_position;
};

// `output` is the source with a black band below it, 32 pixels high above 720 of width and else 16, that bears the two texts.
// It may be the source itself.
[[nodiscard]] bool AddCaptionBand(const CQVBitmap& source, std::string_view leftText, std::string_view rightText,
                                  CQVBitmap& output);
