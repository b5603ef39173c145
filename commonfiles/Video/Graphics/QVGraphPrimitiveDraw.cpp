// The drawing of overlay primitives. Their numbers come from cameras and clients, so any of them may be huge or no number at all.
#include "Video/Graphics/QVGdi.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// Far outside any picture, yet small enough for every sum below and for Qt's fixed-point arithmetic.
constexpr float kMaxCoordinate = 1'000'000;

// False for NaN as well, because every comparison with it fails, and for both infinities. Callers
// test with this before they convert to int, where a value out of range would be undefined
// behaviour.
bool IsDrawable(float pixels)
{
    return std::abs(pixels) <= kMaxCoordinate;
}

// Four cubic arcs, clockwise from the left.
std::array<TPoint, 13> BuildEllipseCurve(const TRect& box)
{
    // Half the usual circle constant of about 0.5523, because it is multiplied by the full width
    // and not by the radius: a box 200 wide gives 55 for a radius of 100.
    constexpr float kHalfKappa = 0.2761424f;
    const auto [l, t, r, b] = box;
    const int cx = (l + r) / 2;
    const int cy = (t + b) / 2;
    const auto kx = static_cast<int>(static_cast<float>(r - l) * kHalfKappa);
    const auto ky = static_cast<int>(static_cast<float>(b - t) * kHalfKappa);
    // One start point, then two control points and an end point for each arc, 1 + 4 * 3 = 13. Each
    // arc starts where the last one ended, and the final point repeats the first to close the
    // curve.
    return {{{l, cy},
             {l, cy - ky},
             {cx - kx, t},
             {cx, t},
             {cx + kx, t},
             {r, cy - ky},
             {r, cy},
             {r, cy + ky},
             {cx + kx, b},
             {cx, b},
             {cx - kx, b},
             {l, cy + ky},
             {l, cy}}};
}

// The angle is in radians. As y grows downwards, a positive one turns counterclockwise on the
// screen: (10, 0) around (0, 0) by a quarter turn becomes (0, -10).
void RotatePoints(float angle, TPoint centre, std::span<TPoint> points)
{
    const float sine = std::sin(angle);
    const float cosine = std::cos(angle);
    for (TPoint& point : points)
    {
        const auto dx = static_cast<float>(point.x - centre.x);
        const auto dy = static_cast<float>(point.y - centre.y);
        point = {static_cast<int>(dx * cosine + dy * sine + static_cast<float>(centre.x)),
                 static_cast<int>(-dx * sine + dy * cosine + static_cast<float>(centre.y))};
    }
}

// Draws one primitive, once: MapPoints appends the points in surface pixels to m_points, and the
// drawing methods read them from there. It refers to the fields and the surface, so both must
// outlive it.
class PrimitivePainter
{
public:
    PrimitivePainter(const CQVGraphPrimitive::TFields& fields, CQVGdi& surface, const TRect& target)
        : m_fields(fields), m_surface(surface), m_target(target)
    {
    }

    void Draw()
    {
        // These two read m_points[1]; the other types get by with the first point or take the list
        // as it is.
        const bool needsTwoPoints = m_fields.type == PrimitiveType::Line || m_fields.type == PrimitiveType::Rectangle;
        // MapPoints has to run first, as it fills the list whose size is then tested.
        if (!MapPoints() || m_points.size() < (needsTwoPoints ? 2u : 1u))
            return;
        switch (m_fields.type)
        {
        case PrimitiveType::Empty: break;
        case PrimitiveType::Point: m_surface.SetPixel(m_points[0].x, m_points[0].y, m_fields.color); break;
        case PrimitiveType::Line: DrawLine(); break;
        case PrimitiveType::Polyline: DrawPolyline(); break;
        case PrimitiveType::Rectangle: DrawRectangle(); break;
        case PrimitiveType::Ellipse: DrawEllipse(); break;
        case PrimitiveType::Polygon: DrawPolygon(); break;
        case PrimitiveType::Marker: DrawMarker(); break;
        case PrimitiveType::Text: DrawText(); break;
        }
    }

private:
    // The division is done in float, so a frame of width zero gives infinity or NaN instead of a
    // crash, and IsDrawable refuses both. A length of 0.5 in a frame 2 wide becomes 160 on a
    // target of 640.
    float ScaleWidth(float length) const { return length * static_cast<float>(m_target.Width()) / m_fields.frame.Width(); }
    float ScaleHeight(float length) const { return length * static_cast<float>(m_target.Height()) / m_fields.frame.Height(); }
    float ScaleSize() const
    {
        // The smaller scale wins, which keeps markers undistorted: size 0.5 in a 1 x 1 frame on
        // 640 x 480 gives the lesser of 320 and 240.
        return std::trunc(std::min(std::abs(ScaleWidth(m_fields.size)), std::abs(ScaleHeight(m_fields.size))));
    }

    bool MapPoints()
    {
        for (const tovuPointf& point : m_fields.points)
        {
            const float x = ScaleWidth(point.x - m_fields.frame.left);
            const float y = ScaleHeight(point.y - m_fields.frame.top);
            // One unusable point drops the whole primitive, so no shape is drawn with a corner
            // missing.
            if (!IsDrawable(x) || !IsDrawable(y))
                return false;
            // The target's offset is added after scaling: x = 0.25 in a frame from 0 to 1, on a
            // target 640 wide starting at 100, lands on 160 + 100 = 260.
            m_points.push_back({static_cast<int>(x) + m_target.left, static_cast<int>(y) + m_target.top});
        }
        return true;
    }

    void SelectPen()
    {
        const auto widest = static_cast<float>(std::max(m_surface.GetWidth(), m_surface.GetHeight()));
        // A NaN width fails the comparison and becomes 1, and an infinite one is cut to the longer
        // side of the surface, so the conversion to int is always defined.
        m_surface.SetPen(m_fields.lineStyle, m_fields.width > 1 ? static_cast<int>(std::min(m_fields.width, widest)) : 1,
                         m_fields.color);
    }

    // Draws an area by the fill style; `dots` are what the style "point" shows.
    template <class Fill, class Outline>
    void DrawArea(std::span<const TPoint> dots, Fill fill, Outline outline)
    {
        SelectPen();
        const FillStyle style = m_fields.fillStyle;
        // Each dot is a line one pixel long rather than a single pixel, so it is drawn with the
        // pen selected above.
        if (style == FillStyle::Point)
            for (const TPoint& dot : dots)
                m_surface.DrawLine(dot.x, dot.y, dot.x + 1, dot.y);
        // The fill comes before the outline, or with SolidLine it would cover the inner half of
        // the border.
        if (style == FillStyle::Solid || style == FillStyle::SolidLine)
            fill();
        if (style == FillStyle::Line || style == FillStyle::SolidLine)
            outline();
    }

    void DrawLine()
    {
        SelectPen();
        // Points after the second are ignored; Draw has made sure that there are two.
        m_surface.DrawPolyline(std::span(m_points).first(2));
        if (m_fields.startArrow)
            DrawArrowhead(m_points[0], m_points[1]);
        if (m_fields.stopArrow)
            DrawArrowhead(m_points[1], m_points[0]);
    }

    void DrawArrowhead(TPoint tip, TPoint tail)
    {
        // Equal points have no direction: the length would be zero, and the division would yield
        // NaN for the conversion to int.
        if (tip == tail)
            return;
        constexpr float kReach = 50;
        constexpr float kThird = 1.0f / 3;
        const auto dx = static_cast<float>(tail.x - tip.x);
        const auto dy = static_cast<float>(tail.y - tip.y);
        // (u, v) points from the tip towards the tail and is 50 pixels long whatever the length of
        // the line or the scale.
        const float u = dx * kReach / std::hypot(dx, dy);
        const float v = dy * kReach / std::hypot(dx, dy);
        // Each stroke ends a third of the way along (u, v), shifted sideways by half as much. With
        // the tip at (0, 0) and the tail at (100, 0) they start at (16, 8) and (16, -8).
        for (const float side : {-0.5f, 0.5f})
            m_surface.DrawLine(static_cast<int>(static_cast<float>(tip.x) + (u + side * v) * kThird),
                               static_cast<int>(static_cast<float>(tip.y) + (v - side * u) * kThird), tip.x, tip.y);
    }

    void DrawPolyline()
    {
        SelectPen();
        m_surface.DrawPolyline(m_points);
    }

    void DrawRectangle()
    {
        const TRect rect{m_points[0].x, m_points[0].y, m_points[1].x, m_points[1].y};
        // All four corners, needed for the dots only; their order does not follow the border.
        const std::array corners{m_points[0], TPoint{rect.left, rect.bottom}, TPoint{rect.right, rect.top}, m_points[1]};
        DrawArea(
            corners, [&] { m_surface.FillRect(rect, m_fields.color); }, [&] { m_surface.DrawRect(rect); });
    }

    void DrawEllipse()
    {
        const float radiusX = std::abs(ScaleWidth(m_fields.radiusX));
        const float radiusY = std::abs(ScaleHeight(m_fields.radiusY));
        // A radius that is too large or NaN must not reach the conversion to int, and an infinite
        // or NaN angle would turn every rotated point into NaN.
        if (!IsDrawable(radiusX) || !IsDrawable(radiusY) || !std::isfinite(m_fields.angle))
            return;
        auto curve = BuildEllipseCurve(BoxAroundPoint(static_cast<int>(radiusX), static_cast<int>(radiusY)));
        // The box is centred on the same point, so the ellipse turns in place. Fill and outline
        // then share the one rotated curve and match.
        RotatePoints(m_fields.angle, m_points[0], curve);
        DrawArea(
            curve, [&] { m_surface.FillBeziers(curve, m_fields.color); }, [&] { m_surface.DrawBeziers(curve); });
    }

    void DrawPolygon()
    {
        DrawArea(
            m_points, [&] { m_surface.FillPolygon(m_points, m_fields.color); }, [&] { m_surface.DrawClosedPolyline(m_points); });
    }

    void DrawMarker()
    {
        // Keeps NaN and huge sizes from the conversion below.
        if (!IsDrawable(ScaleSize()))
            return;
        const auto r = static_cast<int>(ScaleSize());
        const auto [x, y] = m_points[0];
        const TColor color = m_fields.color;
        // Markers are always drawn with a thin solid line; the primitive's own line style and
        // width do not apply.
        m_surface.SetPen(LineStyle::Solid, 1, color);
        switch (m_fields.markerStyle)
        {
        case MarkerStyle::None: break;
        case MarkerStyle::Dot: m_surface.SetPixel(x, y, color); break;
        case MarkerStyle::Cross:
            m_surface.DrawLine(x, y - r, x, y + r);
            m_surface.DrawLine(x - r, y, x + r, y);
            break;
        case MarkerStyle::XCross:
            m_surface.DrawLine(x - r, y - r, x + r, y + r);
            m_surface.DrawLine(x + r, y - r, x - r, y + r);
            break;
        case MarkerStyle::Triangle: m_surface.FillTriangle({x, y - r}, {x + r, y + r}, {x - r, y + r}, color); break;
        case MarkerStyle::TriangleInverted: m_surface.FillTriangle({x, y + r}, {x + r, y - r}, {x - r, y - r}, color); break;
        // Bars are a quarter as thick as they are long: r = 20 gives 40 x 10. Below r = 4 the
        // integer division leaves a thickness of zero.
        case MarkerStyle::HorizontalBar: m_surface.FillRect(BoxAroundPoint(r, r / 4), color); break;
        case MarkerStyle::VerticalBar: m_surface.FillRect(BoxAroundPoint(r / 4, r), color); break;
        case MarkerStyle::Square: m_surface.FillRect(BoxAroundPoint(r, r), color); break;
        case MarkerStyle::Circle: m_surface.DrawEllipse(BoxAroundPoint(r, r)); break;
        case MarkerStyle::Disk: m_surface.FillEllipse(BoxAroundPoint(r, r), color); break;
        }
    }

    void DrawText()
    {
        const float size = ScaleSize();
        // Only NaN needs refusing; an infinite size is cut to the surface's height by the minimum
        // below.
        if (std::isnan(size))
            return;
        m_surface.SetTextColor(m_fields.color, kColorBlack, true);
        // The line is as high as the diagonal of a square with this side: 20 gives the root of
        // 800, so 28. A size of 0 ends up as SelectFont's default line height.
        m_surface.SetArialFont(static_cast<int>(std::min(std::sqrt(2 * size * size), static_cast<float>(m_surface.GetHeight()))));
        // The point marks the bottom left of the text while TextOut wants the top, so the height
        // is needed first; without a measured size nothing is drawn.
        if (const std::optional<TImageSize> extent = m_surface.GetTextSize(m_fields.text))
            m_surface.TextOut(m_points[0].x, m_points[0].y - extent->height, m_fields.text);
    }

    TRect BoxAroundPoint(int halfWidth, int halfHeight) const
    {
        const auto [x, y] = m_points[0];
        return {x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight};
    }

    const CQVGraphPrimitive::TFields& m_fields;
    CQVGdi& m_surface;
    TRect m_target;
    std::vector<TPoint> m_points;
};

} // namespace

void CQVGraphPrimitive::Draw(CQVGdi& surface, const TRect& target) const
{
    // Mapped points may lie outside the target, and the clip keeps them from painting over the
    // rest of the surface. Afterwards there is no clip at all, not the one that was set before.
    surface.SetClip(target);
    PrimitivePainter(m_fields, surface, target).Draw();
    surface.SetClip(std::nullopt);
}
