// Zoom and pan: an enlarged view of an image, and an overview in which the operator drags the frame of the visible region.
// CQVGdiImageZoom holds the state and the arithmetic; a CQVZoomView shows one of its two pictures. Positions are in thousandths
// of the image, so they survive a change of its size; a zoom of 1000 is the actual size. GUI thread only.
#pragma once

#include "Video/QVBitmap.h"

#include <QPointer>
#include <QWidget>

class CQVGdiImageZoom : public QObject
{
public:
    enum class Mode
    {
        NoZoom,
        ActualSize,
        FitWhole,
        FillView
    };
    static constexpr int kUnit = 1000;

    void Attach(TImageSize overview, TImageSize view, Mode mode); // and Reset
    void SetMode(Mode mode) { Attach(m_overview, m_view, mode); } // with CQVZoomView, which sees to the sizes
    void Reset();

    void SetJpeg(ByteSpan jpeg);
    void SetImage(const CQVBitmap& image);
    int GetImageWidth() const { return m_image.GetWidth(); }
    int GetImageHeight() const { return m_image.GetHeight(); }

    void SetZoom(int zoom);
    int Fit(); // recentres, sets the limits for the mode, and answers the new zoom
    int GetZoom() const { return m_zoom; }
    int GetMinZoom() const { return m_minZoom; }
    int GetMaxZoom() const { return m_maxZoom; }
    TPoint GetCentre() const { return m_centre; }

    // The visible region, where `whole` stands for the whole image.
    TRect GetVisibleRect(const TRect& whole) const;

    // At the painter's origin, in the attached sizes.
    void DrawOverview(QPainter& painter, bool smooth) const;
    void DrawZoom(QPainter& painter, bool smooth) const;

    // In the overview's pixels. The first two answer whether the frame is being dragged or could be.
    bool OnLButtonDown(TPoint point);
    bool OnMouseMove(TPoint point);
    void OnLButtonUp() { m_dragging = false; }

private:
    friend class CQVZoomView;
    static constexpr int kLowestZoom = 10;
    static constexpr int kHighestZoom = 6000;

    void Clamp();
    void Repaint();
    int GetLowestZoom(int zoomByWidth, int zoomByHeight) const;
    TRect GetPlacement() const;
    bool IsOnFrame(TPoint point) const;

    CQVBitmap m_image;
    TImageSize m_overview;
    TImageSize m_view;
    Mode m_mode = Mode::ActualSize;
    int m_minZoom = kLowestZoom;
    int m_maxZoom = kHighestZoom;
    int m_zoom = kUnit;
    TPoint m_centre{kUnit / 2, kUnit / 2};
    bool m_dragging = false;
    TPoint m_pressPoint;
    TPoint m_pressCentre;
    std::vector<QPointer<QWidget>> m_widgets;
};

// Repaints by itself when the state changes, and is black without one.
class CQVZoomView : public QWidget
{
public:
    enum class Part
    {
        Overview,
        Zoom
    };

    CQVZoomView(CQVGdiImageZoom* zoom, Part part, QWidget* parent = nullptr);

    void SetZoom(CQVGdiImageZoom* zoom); // either may outlive the other
    void SetText(std::string_view text); // shown in place of the picture unless empty
    const QString& GetText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override { ReportSize(); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ReportSize();
    bool CanDrag() const { return m_zoom && m_part == Part::Overview; }

    QPointer<CQVGdiImageZoom> m_zoom;
    Part m_part;
    QString m_text;
};
