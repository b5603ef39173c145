// The surface's lifetime, its copies and its shapes.
#include "Video/Graphics/QVGdiState.h"

#include <QPainterPath>
#include <algorithm>

namespace
{

QPolygon ToPolygon(CQVGdi::TPoints points)
{
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const TPoint& point : points)
        polygon.append({point.x, point.y});
    return polygon;
}

QPainterPath ToCurve(CQVGdi::TPoints points)
{
    const QPolygon controls = ToPolygon(points);
    QPainterPath path;
    if (!controls.isEmpty())
        path.moveTo(controls.front());
    // Each arc takes three more points, and a remainder is ignored: of 6 points, i = 1 draws an
    // arc and i = 4 fails the test, so the last two are dropped.
    for (qsizetype i = 1; i + 2 < controls.size(); i += 3)
        path.cubicTo(controls[i], controls[i + 1], controls[i + 2]);
    return path;
}

Qt::PenStyle ToPenStyle(LineStyle style)
{
    switch (style)
    {
    case LineStyle::Dash: return Qt::DashLine;
    case LineStyle::Dot: return Qt::DotLine;
    case LineStyle::DashDot: return Qt::DashDotLine;
    case LineStyle::DashDotDot: return Qt::DashDotDotLine;
    case LineStyle::None: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Qt's thin lines include both ends, so they are stopped one step short.
void DrawSegment(QPainter& painter, TPoint from, TPoint to)
{
    const QPointF start(from.x, from.y);
    const QPointF run = QPointF(to.x, to.y) - start;
    // The length in pixels along the longer axis, so run / steps is one pixel there: (0, 0) to
    // (10, 4) ends at (9, 3.6), rounded to (9, 4). A thin line of no length draws nothing, which
    // also avoids a division by zero.
    const qreal steps = std::max(std::abs(run.x()), std::abs(run.y()));
    if (painter.pen().width() > 1)
        painter.drawLine(start, start + run);
    else if (steps == 1)
        painter.drawPoint(start);
    else if (steps > 1)
        painter.drawLine(start.toPoint(), (start + run - run / steps).toPoint());
}

// Qt's outline lies on the right and bottom edges, where ours stays inside.
QRect ToOutlineBox(const TRect& rect)
{
    // A rectangle one pixel wide or high becomes invalid here, and the callers then draw no
    // ellipse.
    return ToQRect(rect).adjusted(0, 0, -1, -1);
}

} // namespace

CQVGdi::CQVGdi() : m_state(std::make_unique<State>()) {}

CQVGdi::~CQVGdi() = default;

bool CQVGdi::CreateForRect(const TRect& target)
{
    // A preview makes a surface of the same size for every frame.
    QImage image = std::move(m_state->image);
    // This resets the state, so the old image has to be moved out first; each failure below leaves
    // the surface released, with a width of 0.
    Release();
    // The differences are taken in 64 bits because corners far apart would overflow an int before
    // the size could be refused.
    if (!IsSaneImageSize(int64_t{target.right} - target.left, int64_t{target.bottom} - target.top))
        return false;
    if (const QSize size(target.Width(), target.Height()); image.size() != size)
        image = QImage(size, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    image.fill(Qt::black);
    m_state->image = std::move(image);
    m_target = target;
    return true;
}

// The state is reset in place, so m_state stays valid; the pen and the clip go with the image.
void CQVGdi::Release()
{
    *m_state = {};
    m_target = {};
    m_position = {};
}

const QImage& CQVGdi::GetImage() const
{
    return m_state->image;
}

void CQVGdi::CopyTo(QPainter& target) const
{
    target.drawImage(m_target.left, m_target.top, m_state->image);
}

void CQVGdi::StretchTo(QPainter& target, const TRect& destination, const TRect& source, bool smooth) const
{
    target.save();
    target.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    target.drawImage(ToQRect(destination), m_state->image, ToQRect(source));
    target.restore();
}

bool CQVGdi::CopyToImage(CQVBitmap& bitmap) const
{
    if (!bitmap.Create(GetWidth(), GetHeight()))
        return false;
    for (int y = 0; y < GetHeight(); ++y)
    {
        uint8_t* to = bitmap.GetRow(y);
        // The cast relies on Format_RGB32, which keeps a pixel as one 32-bit QRgb; another format
        // in CreateForRect would need another loop here.
        for (const QRgb pixel : std::span(reinterpret_cast<const QRgb*>(m_state->image.constScanLine(y)), GetWidth()))
        {
            *to++ = static_cast<uint8_t>(qBlue(pixel));
            *to++ = static_cast<uint8_t>(qGreen(pixel));
            *to++ = static_cast<uint8_t>(qRed(pixel));
        }
    }
    return true;
}

void CQVGdi::SetClip(std::optional<TRect> clip)
{
    m_state->clip = clip;
}

void CQVGdi::FillRect(const TRect& rect, TColor color)
{
    m_state->Paint([&](QPainter& painter) { painter.fillRect(ToQRect(rect), ToQColor(color)); });
}

void CQVGdi::SetPixel(int x, int y, TColor color)
{
    if (RectContainsPoint(GetRect(), {x, y}))
        FillRect({x, y, x + 1, y + 1}, color);
}

void CQVGdi::SetPen(LineStyle style, int width, TColor color)
{
    // Width 0 is Qt's thin pen, which DrawSegment tells from a wide one. None is taken here at any
    // width, since the other branch is solid and would show.
    if (width <= 1 || style == LineStyle::None)
        m_state->pen = QPen(ToQColor(color), 0, ToPenStyle(style));
    else
        m_state->pen = QPen(ToQColor(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void CQVGdi::LineTo(int x, int y)
{
    DrawPolyline(std::array{m_position, TPoint{x, y}});
}

void CQVGdi::DrawLine(int x1, int y1, int x2, int y2)
{
    DrawPolyline(std::array{TPoint{x1, y1}, TPoint{x2, y2}});
}

void CQVGdi::DrawRect(const TRect& rect)
{
    // With a thin pen {0, 0, 10, 10} touches columns 0 to 10, one more than FillRect covers.
    const auto [left, top, right, bottom] = rect;
    DrawClosedPolyline(std::array{TPoint{left, top}, TPoint{right, top}, TPoint{right, bottom}, TPoint{left, bottom}});
}

void CQVGdi::DrawPolyline(TPoints points)
{
    if (points.size() < 2)
        return;
    m_state->Paint([&](QPainter& painter) {
        // A thin segment leaves out its end, which the next one draws as its start, so only the
        // last point of the whole line stays out.
        for (size_t i = 1; i < points.size(); ++i)
            DrawSegment(painter, points[i - 1], points[i]);
    });
    m_position = points.back();
}

void CQVGdi::DrawClosedPolyline(TPoints points)
{
    if (points.size() < 2)
        return;
    DrawPolyline(points);
    // Starts at the last point, where DrawPolyline left m_position, and so draws the pixel left
    // out there; the position ends at the first point.
    LineTo(points.front().x, points.front().y);
}

void CQVGdi::DrawEllipse(const TRect& rect)
{
    if (const QRect box = ToOutlineBox(rect); box.isValid())
        m_state->Paint([&](QPainter& painter) { painter.drawEllipse(box); });
}

void CQVGdi::DrawBeziers(TPoints points)
{
    m_state->Paint([&](QPainter& painter) { painter.drawPath(ToCurve(points)); });
}

void CQVGdi::FillTriangle(TPoint a, TPoint b, TPoint c, TColor color)
{
    // FillPolygon outlines with the state's pen, so a thin one in the fill's colour replaces it
    // until the outline is done.
    const QPen pen = std::exchange(m_state->pen, QPen(ToQColor(color), 0));
    FillPolygon(std::array{a, b, c}, color);
    m_state->pen = pen;
}

void CQVGdi::FillPolygon(TPoints points, TColor color)
{
    m_state->Paint([&](QPainter& painter) {
        painter.setPen(Qt::NoPen); // Qt's own outline can miss a corner
        painter.setBrush(ToQColor(color));
        painter.drawPolygon(ToPolygon(points));
    });
    DrawClosedPolyline(points);
}

void CQVGdi::FillEllipse(const TRect& rect, TColor color)
{
    const QRect box = ToOutlineBox(rect);
    if (!box.isValid())
        return;
    m_state->Paint([&](QPainter& painter) {
        painter.setBrush(ToQColor(color));
        painter.drawEllipse(box);
    });
}

void CQVGdi::FillBeziers(TPoints points, TColor color)
{
    m_state->Paint([&](QPainter& painter) {
        painter.setBrush(ToQColor(color));
        // Qt fills an open curve as if a straight line closed it, but the pen does not draw that
        // line.
        painter.drawPath(ToCurve(points));
    });
}
