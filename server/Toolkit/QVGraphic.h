// A small live line graph. The page adds points to its curves from a timer and then calls Paint. GUI thread only.
#pragma once

#include "Video/QVColor.h"

#include <QWidget>
#include <deque>
#include <string>

struct CQVPoint
{
    float x = 0;
    float y = 0;

    void Set(float newX, float newY) { *this = {newX, newY}; }
    float GetX() const { return x; }
    float GetY() const { return y; }
    bool operator==(const CQVPoint&) const = default;
};

// Points in value units, joined in their order.
class CQVCurve : public std::deque<CQVPoint>
{
public:
    void SetColor(TColor color) { m_color = color; }
    TColor GetColor() const { return m_color; }
    float GetMaxX() const; // never below 0

private:
    TColor m_color = kColorBlack;
};

class CQVGraphic : public QWidget
{
public:
    explicit CQVGraphic(QWidget* parent = nullptr);

    CQVCurve& AddCurve(TColor color); // it lasts as long as the graph

    // The values at the four edges. With an empty range only the background is painted.
    void SetBounds(float top, float bottom, float left, float right);
    void SetColor(TColor background) { m_color = background; } // the axes take its inverse
    void SetDecorations(bool grid, bool markers, bool axes);   // all on at first
    void SetGridDivisions(int x, int y) { m_divisions = QSize(x, y).expandedTo({1, 1}); }

    // The pixel offsets that a value stands for in an area of that size; y grows downwards.
    CQVPoint MapPoint(CQVPoint value, QSize area) const;

    void Paint() { update(); }

    // A message over the curves, such as why nothing comes, wrapped inside the graph in the axes' colour; empty for none.
    void SetText(const std::string& text);
    const QString& GetText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool HasRange() const { return m_left != m_right && m_top != m_bottom; }
    QPointF ToPixel(CQVPoint value) const;
    void DrawGrid(QPainter& painter) const;
    void DrawAxes(QPainter& painter) const;
    void DrawCurve(QPainter& painter, const CQVCurve& curve) const;

    std::deque<CQVCurve> m_curves;
    QString m_text;
    bool m_grid = true;
    bool m_markers = true;
    bool m_axes = true;
    QSize m_divisions{10, 10};
    float m_top = 100;
    float m_bottom = 0;
    float m_left = 0;
    float m_right = 100;
    TColor m_color = kColorWhite;
};
