/*
 * Draws curves in a widget by scaling values linearly from the set bounds to its pixels.
 * paintEvent lays down background, text, grid, axes and curves in that order, so the curves end on
 * top, and the last three need a valid range. ToPixel places them all, so they stay aligned.
 * AddCurve, SetBounds and SetDecorations only store; SetText also asks for a repaint.
 */
#include "Toolkit/QVGraphic.h"

#include "Toolkit/Widgets.h"

#include <QPainter>
#include <cmath>

float CQVCurve::GetMaxX() const
{
    // Starts at 0, so an empty curve, or one with negative x only, answers 0.
    float largest = 0;
    for (const CQVPoint& point : *this)
        largest = std::max(largest, point.x);
    return largest;
}

CQVGraphic::CQVGraphic(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(160, 80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

CQVCurve& CQVGraphic::AddCurve(TColor color)
{
    m_curves.emplace_back().SetColor(color);
    return m_curves.back();
}

void CQVGraphic::SetBounds(float top, float bottom, float left, float right)
{
    std::tie(m_top, m_bottom, m_left, m_right) = std::tuple(top, bottom, left, right);
}

void CQVGraphic::SetDecorations(bool grid, bool markers, bool axes)
{
    std::tie(m_grid, m_markers, m_axes) = std::tuple(grid, markers, axes);
}

// Scales a distance, not a position: the bounds' origin is not subtracted here. With top 100 and
// bottom 0, y comes out negative for a positive value, as pixels count downwards.
CQVPoint CQVGraphic::MapPoint(CQVPoint value, QSize area) const
{
    if (!HasRange())
        return {};
    return {value.x * area.width() / (m_right - m_left), value.y * area.height() / (m_bottom - m_top)};
}

QPointF CQVGraphic::ToPixel(CQVPoint value) const
{
    // With bounds 100 to 0 and a height of 200, the value 50 gives an offset of -100 and so the
    // pixel row 100.
    const CQVPoint offset = MapPoint({value.x - m_left, value.y - m_bottom}, size());
    return {std::trunc(offset.x), std::trunc(height() + offset.y)};
}

void CQVGraphic::SetText(const std::string& text)
{
    // An unchanged text costs no repaint, so it can be set repeatedly.
    if (const QString shown = ToQString(text); shown != m_text)
    {
        m_text = shown;
        setToolTip(m_text);
        update();
    }
}

void CQVGraphic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(ToQColor(m_color));
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_text.isEmpty())
    {
        constexpr int kMargin = 8;
        painter.setPen(ToQColor(~m_color));
        painter.drawText(rect().adjusted(kMargin, kMargin, -kMargin, -kMargin), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }
    if (!HasRange())
        return;
    if (m_grid)
        DrawGrid(painter);
    if (m_axes)
        DrawAxes(painter);
    for (const CQVCurve& curve : m_curves)
        DrawCurve(painter, curve);
}

// White dots: they show on a dark background only.
void CQVGraphic::DrawGrid(QPainter& painter) const
{
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    const QPointF origin = ToPixel({});
    // Spaces the lines so that one falls on the origin, even when that is outside the widget. For
    // 200 pixels, 10 divisions and an origin at 130, the step is 20 and the lines run from 10 to
    // 190. Those on the border are left out.
    const auto forEachLine = [](double through, int length, int divisions, auto draw) {
        const double step = static_cast<double>(length) / divisions;
        const double first = through - std::floor(through / step) * step;
        for (int i = 0; i < divisions; ++i)
            if (const double position = first + i * step; position >= 1 && position < length - 1)
                draw(static_cast<int>(position));
    };
    forEachLine(origin.x(), width(), m_divisions.width(), [&](int x) { painter.drawLine(x, 1, x, height() - 2); });
    forEachLine(origin.y(), height(), m_divisions.height(), [&](int y) { painter.drawLine(1, y, width() - 2, y); });
}

void CQVGraphic::DrawAxes(QPainter& painter) const
{
    const QColor color = ToQColor(~m_color);
    const double x = ToPixel({}).x();
    const double y = ToPixel({}).y();
    const double right = width();
    painter.setPen(QPen(color, 2));
    // The lines end inside the arrowheads, so that the thick pen does not blunt the tips. An axis
    // whose zero is out of bounds falls outside the widget and is not seen.
    painter.drawLine(QLineF(x, height(), x, 4));
    painter.drawLine(QLineF(0, y, right - 4, y));
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({{x, 0}, {x + 3, 7}, {x - 3, 7}}));
    painter.drawPolygon(QPolygonF({{right, y}, {right - 7, y - 3}, {right - 7, y + 3}}));
}

void CQVGraphic::DrawCurve(QPainter& painter, const CQVCurve& curve) const
{
    // Points are joined in their stored order. A single point makes no line and shows only as a
    // marker.
    QPolygonF line;
    for (const CQVPoint& point : curve)
        line << ToPixel(point);
    const QColor color = ToQColor(curve.GetColor());
    painter.setPen(color);
    painter.drawPolyline(line);
    if (m_markers)
        for (const QPointF& point : line)
            painter.fillRect(QRectF(point.x() - 2, point.y() - 2, 4, 4), color);
}
