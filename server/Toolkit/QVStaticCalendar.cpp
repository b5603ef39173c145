/*
 * Shows a week as seven day columns and one page of rows, where the scroll bar picks the page.
 * Painting and hit testing share the geometry of GetGrid, so a cell is hit where it is drawn. A
 * drag is kept as two pixel positions and turned into slots on release, when the rectangle between
 * them is written to the calendar. Times are seconds from the start of the first day.
 */
#include "Toolkit/QVStaticCalendar.h"

#include "System/App/ShownText.h"
#include "Toolkit/Translation.h"
#include "Toolkit/Widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace
{

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerDay = 24 * kSecondsPerHour;
constexpr int kDays = TWeekSlots::kDays;
constexpr int kRows = TWeekSlots::kRowsPerPage;
constexpr std::array<std::string_view, kDays> kDayNames{"Lun.", "Mar.", "Mer.", "Jeu.", "Ven.", "Sam.", "Dim."};
constexpr QColor kLineColor(180, 180, 180);

} // namespace

CQVCalendar::CPlage TWeekSlots::GetRange(QPoint slot) const
{
    // The row is rounded down to a whole minute. With 4 slots an hour, day 1 and row 5 give 86400
    // + 75 * 60 = 90900. The duration is 899, one second short of the slot, so it ends at 91799,
    // before the next one starts at 91800.
    const int start = slot.x() * kSecondsPerDay + slot.y() * 60 / perHour * 60;
    return {static_cast<uint32_t>(start), static_cast<uint32_t>(kSecondsPerHour / perHour - 1)};
}

bool TWeekSlots::IsBandActive(const CQVCalendar& calendar, QPoint slot, int band) const
{
    const CQVCalendar::CPlage range = GetRange(slot);
    // One instant stands for the whole band, a second after its start. A range that begins later
    // within the band does not show in it.
    return calendar.GetValueAt(range.start + 1 + band * range.duration / kBands) > 0;
}

void TWeekSlots::ApplyRectangle(CQVCalendar& calendar, QPoint corner, QPoint opposite) const
{
    // The span puts the corners in order, so a drag may go in any direction, and both corner slots
    // are included.
    const QRect slots = QRect::span(corner, opposite);
    // The top left slot decides for all: if it is inactive the whole rectangle becomes active,
    // otherwise the whole rectangle is cleared, whatever the other slots held.
    const int32_t value = calendar.GetValueAt(GetRange(slots.topLeft()).start) == 0 ? 1 : 0;
    // Rows follow each other in time only within a day, so each day gets a range of its own. Days
    // 1 to 3 make three ranges.
    for (int day = slots.left(); day <= slots.right(); ++day)
    {
        const uint32_t start = GetRange({day, slots.top()}).start;
        calendar.AddRange({start, GetRange({day, slots.bottom()}).GetEnd() - start, value});
    }
}

CQVStaticCalendar::CQVStaticCalendar(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(NoFrame);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bar counts pages, not rows.
    verticalScrollBar()->setPageStep(1);
    setMinimumSize(fontMetrics().horizontalAdvance(u'0') * 50, fontMetrics().height() * (kRows + 2));
    SetSlotsPerHour(1);
}

void CQVStaticCalendar::Setup(TColor background, TColor active)
{
    m_background = background;
    m_active = active;
    Refresh();
}

void CQVStaticCalendar::SetSlotsPerHour(int count)
{
    // The lower limit keeps the divisions by perHour valid, and the upper one leaves each slot at
    // least a minute.
    m_slots.perHour = std::clamp(count, 1, 60);
    // There are as many pages as slots in an hour: 4 give pages 0 to 3.
    verticalScrollBar()->setRange(0, m_slots.perHour - 1);
    verticalScrollBar()->setValue(0);
    Refresh();
}

int CQVStaticCalendar::GetFirstRow() const
{
    return verticalScrollBar()->value() * kRows;
}

QRect CQVStaticCalendar::GetGrid() const
{
    const int labelWidth = fontMetrics().horizontalAdvance(ToQString(FormatShownHour(23)));
    const QPoint origin(labelWidth + fontMetrics().horizontalAdvance(u'0') * 2, fontMetrics().height() + 4);
    // Cells have whole pixel sizes and the rest stays blank: 500 pixels for 7 days give columns of
    // 71 and a grid of 497. The minimum of 1 keeps HitTest from dividing by zero.
    const int columnWidth = std::max(1, (viewport()->width() - origin.x() - 4) / kDays);
    const int rowHeight = std::max(1, (viewport()->height() - origin.y() - 1) / kRows);
    return {origin, QSize(columnWidth * kDays, rowHeight * kRows)};
}

QRect CQVStaticCalendar::GetSlotRect(QPoint slot) const
{
    const QRect grid = GetGrid();
    const QSize cell(grid.width() / kDays, grid.height() / kRows);
    // Rows count from the top of the shown page, so a slot of another page lies outside the grid.
    return {grid.topLeft() + QPoint(slot.x() * cell.width(), (slot.y() - GetFirstRow()) * cell.height()), cell};
}

std::optional<QPoint> CQVStaticCalendar::HitTest(QPoint point) const
{
    const QRect grid = GetGrid();
    if (!grid.contains(point))
        return std::nullopt;
    point -= grid.topLeft();
    // The inverse of GetSlotRect: in a grid 497 wide, x = 141 is still day 1 and x = 142 is day 2.
    return QPoint(point.x() * kDays / grid.width(), GetFirstRow() + point.y() * kRows / grid.height());
}

void CQVStaticCalendar::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    DrawLabels(painter);
    // Set after the labels, so that only the grid fades when disabled.
    painter.setOpacity(isEnabled() ? 1 : 0.4);
    for (int row = 0; row < kRows; ++row)
        for (int day = 0; day < kDays; ++day)
            DrawCell(painter, {day, GetFirstRow() + row});
    painter.setPen(Qt::black);
    painter.drawRect(GetGrid());

    if (m_anchor && m_tracked)
    {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(QColor(255, 255, 255, 110));
        painter.drawRect(QRect::span(*m_anchor, *m_tracked));
    }
}

void CQVStaticCalendar::DrawLabels(QPainter& painter) const
{
    const QRect grid = GetGrid();
    for (int day = 0; day < kDays; ++day)
    {
        // Row 0 may be on another page, so only the column's left edge and width are used.
        const QRect column = GetSlotRect({day, 0});
        painter.drawText(QRect(column.left(), 0, column.width(), grid.top()), Qt::AlignCenter, TranslateToQt(kDayNames[day]));
    }
    // One row an hour is labelled every second hour; otherwise the first row of each hour is, such
    // as rows 0, 4 and 8 for 4 slots an hour.
    const int rowsPerLabel = m_slots.perHour == 1 ? 2 : m_slots.perHour;
    const int lineHeight = fontMetrics().height();
    for (int row = GetFirstRow(); row < GetFirstRow() + kRows; ++row)
        if (row % rowsPerLabel == 0)
            painter.drawText(QRect(0, GetSlotRect({0, row}).top() - lineHeight / 2, grid.left() - 4, lineHeight), Qt::AlignRight,
                             ToQString(FormatShownHour(row / m_slots.perHour)));
}

void CQVStaticCalendar::DrawCell(QPainter& painter, QPoint slot) const
{
    const QRect cell = GetSlotRect(slot);
    for (int band = 0; band < TWeekSlots::kBands; ++band)
    {
        // Each band ends exactly where the next begins, so rounding leaves no gaps.
        const int top = band * cell.height() / TWeekSlots::kBands;
        const int bottom = (band + 1) * cell.height() / TWeekSlots::kBands;
        const TColor color = m_slots.IsBandActive(m_calendar, slot, band) ? m_active : m_background;
        painter.fillRect(cell.left(), cell.top() + top, cell.width(), bottom - top, ToQColor(color));
    }
    painter.setPen(kLineColor);
    painter.drawLine(cell.topLeft(), cell.bottomLeft());
    painter.setPen(slot.y() % m_slots.perHour == 0 ? QColor(Qt::black) : kLineColor);
    painter.drawLine(cell.topLeft(), cell.topRight());
}

void CQVStaticCalendar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press outside the grid leaves m_tracked empty and anchors at the grid's top left corner.
    // The selection then starts from there once the pointer enters the grid.
    m_tracked = HitTest(event->pos()) ? std::optional(event->pos()) : std::nullopt;
    m_anchor = m_tracked.value_or(GetGrid().topLeft());
}

void CQVStaticCalendar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_anchor || (!m_tracked && !HitTest(event->pos())))
        return;
    const QRect grid = GetGrid();
    // Once begun, the selection follows a pointer outside the grid along its edge. right() and
    // bottom() are the last pixels inside, so HitTest still accepts the point.
    m_tracked =
        QPoint(std::clamp(event->pos().x(), grid.left(), grid.right()), std::clamp(event->pos().y(), grid.top(), grid.bottom()));
    Refresh();
}

void CQVStaticCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click without a move has equal corners and switches a single slot. A drag that never
    // entered the grid has no second corner and changes nothing.
    const auto corner = m_anchor ? HitTest(*m_anchor) : std::nullopt;
    const auto opposite = m_tracked ? HitTest(*m_tracked) : std::nullopt;
    if (corner && opposite)
        m_slots.ApplyRectangle(m_calendar, *corner, *opposite);
    m_anchor = m_tracked = std::nullopt;
    Refresh();
}
