/*
 * Derives the visible region of an image from a centre and a zoom whenever it is needed.
 * GetVisibleRect is the shared formula: it is asked in image pixels to crop, in overview pixels to
 * draw and hit the frame, and in thousandths to hold the centre on the image. Changes of image,
 * zoom, size or centre go through Clamp, which ends in a repaint of the attached widgets. Attach
 * and Reset drop the image, so it is set after them, and Fit, which needs its size, comes last.
 */
#include "Toolkit/QVGdiImageZoom.h"

#include "Toolkit/QVJpegControl.h"
#include "Toolkit/Widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{

constexpr int kUnit = CQVGdiImageZoom::kUnit;
constexpr int kNarrowestPicture = 80; // pixels

// Multiplies in 64 bits before dividing, and truncates: 320 * 1000 / 1280 is 250. The limits are
// half of int's range, so that adding two results cannot overflow. The denominator must not be 0.
int Scale(int64_t value, int64_t numerator, int64_t denominator)
{
    return static_cast<int>(std::clamp<int64_t>(value * numerator / denominator, INT32_MIN / 2, INT32_MAX / 2));
}

QRect ToQRect(const TRect& rect)
{
    return {rect.left, rect.top, rect.Width(), rect.Height()};
}

// With 500 of 1000 visible, a centre of 100 becomes 250, the nearest that shows nothing beyond the
// edge. Once the whole length is visible, the limits would cross, which std::clamp does not allow,
// so the centre is the middle.
int KeepOnImage(int centre, int visible)
{
    const int half = visible / 2;
    return half >= kUnit - half ? kUnit / 2 : std::clamp(centre, half, kUnit - half);
}

} // namespace

void CQVGdiImageZoom::Attach(TImageSize overview, TImageSize view, Mode mode)
{
    m_overview = overview;
    m_view = view;
    m_mode = mode;
    Reset();
}

void CQVGdiImageZoom::Reset()
{
    m_centre = {kUnit / 2, kUnit / 2};
    m_zoom = kUnit;
    m_minZoom = kLowestZoom;
    m_maxZoom = kHighestZoom;
    m_dragging = false;
    m_image.Clear();
    Repaint();
}

// Zoom and centre stay, within their limits, so a new picture does not move the operator's view.
void CQVGdiImageZoom::SetJpeg(ByteSpan jpeg)
{
    m_image = DecodeJpegOrNothing(jpeg);
    Clamp();
}

void CQVGdiImageZoom::SetImage(const CQVBitmap& image)
{
    m_image.CopyFrom(image);
    Clamp();
}

void CQVGdiImageZoom::SetZoom(int zoom)
{
    if (zoom <= 0 || m_mode == Mode::NoZoom)
        return;
    m_zoom = zoom;
    Clamp();
}

int CQVGdiImageZoom::Fit()
{
    if (GetImageWidth() <= 0 || GetImageHeight() <= 0 || m_view.width <= 0 || m_view.height <= 0)
        return m_zoom = kUnit;

    m_centre = {kUnit / 2, kUnit / 2};
    // A 1280x720 image in a 320x240 view gives 250 by width and 333 by height: FitWhole takes 250,
    // FillView 333. At least 1, because GetVisibleRect divides by the zoom.
    const int byWidth = std::max(1, Scale(m_view.width, kUnit, GetImageWidth()));
    const int byHeight = std::max(1, Scale(m_view.height, kUnit, GetImageHeight()));
    if (m_mode != Mode::NoZoom)
    {
        m_zoom = m_mode == Mode::ActualSize ? kUnit
                 : m_mode == Mode::FitWhole ? std::min(byWidth, byHeight)
                                            : std::max(byWidth, byHeight);
        // Needs the new m_zoom, which GetLowestZoom reads through GetVisibleRect.
        m_minZoom = m_mode == Mode::FitWhole ? m_zoom : GetLowestZoom(byWidth, byHeight);
    }
    // A tiny image can have a lowest zoom above kHighestZoom; the limits must not cross in Clamp.
    m_maxZoom = std::max(kHighestZoom, m_minZoom);
    Repaint();
    return m_zoom;
}

int CQVGdiImageZoom::GetLowestZoom(int zoomByWidth, int zoomByHeight) const
{
    // An image smaller than the view is not shrunk below its actual size, nor below 80 pixels of
    // width: one 40 pixels wide starts at 2000. Fit has already ruled out a width of 0.
    if (m_view.height >= GetImageHeight() && m_view.width >= GetImageWidth())
        return std::max(kUnit, kNarrowestPicture * kUnit / GetImageWidth());
    // Tells whether the image at the present zoom is taller than the view. At 1000, 720 lines in a
    // view of 240 give a height of 80, less than 240, so the limit is the zoom by height.
    const bool cutAtTop = GetVisibleRect({0, 0, m_view.width, m_view.height}).Height() < m_view.height;
    return cutAtTop ? zoomByHeight : zoomByWidth;
}

TRect CQVGdiImageZoom::GetVisibleRect(const TRect& whole) const
{
    if (GetImageWidth() <= 0 || GetImageHeight() <= 0)
        return {};
    if (m_mode == Mode::NoZoom)
        return {0, 0, m_view.width, m_view.height};

    // At zoom 1000, a view of 320 on an image 1280 wide shows 250 of 1000 units, and centred it
    // spans 375 to 625. The result may reach beyond `whole` when the enlarged image is smaller
    // than the view.
    const int width = Scale(m_view.width, int64_t{whole.Width()} * kUnit, int64_t{m_zoom} * GetImageWidth());
    const int height = Scale(m_view.height, int64_t{whole.Height()} * kUnit, int64_t{m_zoom} * GetImageHeight());
    const int left = Scale(m_centre.x, whole.Width(), kUnit) + whole.left - width / 2;
    const int top = Scale(m_centre.y, whole.Height(), kUnit) + whole.top - height / 2;
    return {left, top, left + width, top + height};
}

void CQVGdiImageZoom::Clamp()
{
    // The zoom comes first, since the visible size that limits the centre depends on it.
    m_zoom = std::clamp(m_zoom, m_minZoom, m_maxZoom);
    const TRect visible = GetVisibleRect({0, 0, kUnit, kUnit});
    m_centre = {KeepOnImage(m_centre.x, visible.Width()), KeepOnImage(m_centre.y, visible.Height())};
    Repaint();
}

void CQVGdiImageZoom::Repaint()
{
    // Destroyed widgets have left null pointers behind, which the loop must not follow.
    std::erase(m_widgets, nullptr);
    for (const auto& widget : m_widgets)
        widget->update();
}

TRect CQVGdiImageZoom::GetPlacement() const
{
    if (!m_image.IsValid() || m_mode == Mode::NoZoom)
        return {};
    return FitRectToAspectRatio({0, 0, m_overview.width, m_overview.height}, GetImageWidth(), GetImageHeight());
}

void CQVGdiImageZoom::DrawOverview(QPainter& painter, bool smooth) const
{
    const TRect surface{0, 0, m_overview.width, m_overview.height};
    painter.fillRect(ToQRect(surface), Qt::black);
    if (m_mode == Mode::NoZoom)
        return CQVGdi::DrawImageToDC(painter, m_image, surface, smooth);
    if (!m_image.IsValid())
        return;

    const TRect placement = GetPlacement();
    CQVGdi::DrawImageToDC(painter, m_image, placement, smooth);
    // Cut to the picture, and one pixel less each way because drawRect puts its right and bottom
    // lines just outside the rectangle. The nested black and white lines show on dark and light
    // pictures alike.
    QRect frame = (ToQRect(GetVisibleRect(placement)) & ToQRect(placement)).adjusted(0, 0, -1, -1);
    for (const Qt::GlobalColor color : {Qt::black, Qt::white, Qt::black, Qt::white})
    {
        painter.setPen(color);
        painter.drawRect(frame);
        frame.adjust(1, 1, -1, -1);
    }
}

void CQVGdiImageZoom::DrawZoom(QPainter& painter, bool smooth) const
{
    const TRect surface{0, 0, m_view.width, m_view.height};
    const TRect whole{0, 0, GetImageWidth(), GetImageHeight()};
    painter.fillRect(ToQRect(surface), Qt::black);
    CQVBitmap crop;
    const TRect visible = m_mode == Mode::NoZoom ? whole : GetVisibleRect(whole);
    if (!m_image.IsValid() || !m_image.CopyRect(crop, visible))
        return;

    // Where the view reaches beyond the image, black bands keep its proportions.
    const int bandX = std::max(0, m_view.width - Scale(m_view.width, whole.Width(), visible.Width())) / 2;
    // A view 240 high that shows 400 lines of a 200-line image draws 120 lines between bands of
    // 60. When less than the image is visible, the difference is negative and there is no band.
    const int bandY = std::max(0, m_view.height - Scale(m_view.height, whole.Height(), visible.Height())) / 2;
    CQVGdi::DrawImageToDC(painter, crop, {bandX, bandY, m_view.width - bandX, m_view.height - bandY}, smooth);
}

bool CQVGdiImageZoom::IsOnFrame(TPoint point) const
{
    const TRect placement = GetPlacement();
    const QRect frame = ToQRect(GetVisibleRect(placement)) & QRect(0, 0, m_overview.width, m_overview.height);
    // In NoZoom the visible rectangle is not empty, so it is the empty placement that refuses the
    // drag.
    return placement.Width() > 0 && frame.contains(point.x, point.y);
}

bool CQVGdiImageZoom::OnLButtonDown(TPoint point)
{
    m_pressPoint = point;
    m_pressCentre = m_centre;
    return m_dragging = IsOnFrame(point);
}

bool CQVGdiImageZoom::OnMouseMove(TPoint point)
{
    const TRect placement = GetPlacement();
    if (placement.Width() <= 0 || placement.Height() <= 0)
        return false;
    if (!m_dragging)
        return IsOnFrame(point);
    // Counted from the press, not from the last move, so rounding does not add up. On a placement
    // 160 pixels wide, 16 pixels move the centre by 100.
    m_centre = {m_pressCentre.x + Scale(point.x - m_pressPoint.x, kUnit, placement.Width()),
                m_pressCentre.y + Scale(point.y - m_pressPoint.y, kUnit, placement.Height())};
    Clamp();
    return true;
}

CQVZoomView::CQVZoomView(CQVGdiImageZoom* zoom, Part part, QWidget* parent) : QWidget(parent), m_part(part)
{
    setMinimumSize(part == Part::Zoom ? QSize(320, 240) : QSize(160, 120));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Moves must arrive without a button held, for the cursor to change over the frame.
    setMouseTracking(true);
    SetZoom(zoom);
}

void CQVZoomView::SetZoom(CQVGdiImageZoom* zoom)
{
    // The old state would otherwise go on repainting this widget; it also prevents a double entry
    // when the same state is set again.
    if (m_zoom)
        std::erase(m_zoom->m_widgets, this);
    m_zoom = zoom;
    if (zoom)
        zoom->m_widgets.emplace_back(this);
    ReportSize();
    update();
}

void CQVZoomView::SetText(std::string_view text)
{
    m_text = ToQString(text);
    update();
}

void CQVZoomView::ReportSize()
{
    if (!m_zoom)
        return;
    (m_part == Part::Zoom ? m_zoom->m_view : m_zoom->m_overview) = {width(), height()};
    // A new size changes the visible region, so the centre is checked again; the zoom is not
    // refitted.
    m_zoom->Clamp();
}

void CQVZoomView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_zoom || !m_text.isEmpty())
    {
        painter.fillRect(rect(), Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, KeepDottedNamesWhole(m_text));
    }
    else if (m_part == Part::Zoom)
        m_zoom->DrawZoom(painter, true);
    else
        m_zoom->DrawOverview(painter, true);
}

void CQVZoomView::mousePressEvent(QMouseEvent* event)
{
    if (CanDrag() && event->button() == Qt::LeftButton)
        m_zoom->OnLButtonDown({event->pos().x(), event->pos().y()});
}

void CQVZoomView::mouseMoveEvent(QMouseEvent* event)
{
    const bool onFrame = CanDrag() && m_zoom->OnMouseMove({event->pos().x(), event->pos().y()});
    setCursor(onFrame ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void CQVZoomView::mouseReleaseEvent(QMouseEvent* event)
{
    if (CanDrag() && event->button() == Qt::LeftButton)
        m_zoom->OnLButtonUp();
}
