// The grid on which the operator paints a weekly calendar: seven days across, 24 rows a page. A drag that starts on an empty slot
// paints, and one that starts on a painted slot erases. The page copies its calendar in and out. GUI thread only.
#pragma once

#include "Site/QVCalendar.h"
#include "Video/QVColor.h"

#include <QAbstractScrollArea>

// Which seconds a slot stands for. A slot is (day, row of the day), with Monday as day 0.
struct TWeekSlots
{
    static constexpr int kDays = 7;
    static constexpr int kRowsPerPage = 24;
    static constexpr int kBands = 4;

    int perHour = 1;

    CQVCalendar::CPlage GetRange(QPoint slot) const;
    bool IsBandActive(const CQVCalendar& calendar, QPoint slot, int band) const;
    void ApplyRectangle(CQVCalendar& calendar, QPoint corner, QPoint opposite) const;
};

class CQVStaticCalendar : public QAbstractScrollArea
{
public:
    explicit CQVStaticCalendar(QWidget* parent = nullptr);

    void Setup(TColor background, TColor active); // grey and green at first
    void SetSlotsPerHour(int count);              // back to the first page
    void Enable(bool enabled) { setEnabled(enabled); }
    CQVCalendar& GetCalendar() { return m_calendar; }
    void Refresh() { viewport()->update(); }

    // In the viewport's pixels, for the page shown.
    QRect GetSlotRect(QPoint slot) const;
    std::optional<QPoint> HitTest(QPoint point) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect GetGrid() const;
    int GetFirstRow() const;
    void DrawLabels(QPainter& painter) const;
    void DrawCell(QPainter& painter, QPoint slot) const;

    CQVCalendar m_calendar;
    TWeekSlots m_slots;
    TColor m_background = MakeColor(120, 120, 120);
    TColor m_active = MakeColor(40, 200, 40);
    std::optional<QPoint> m_anchor;  // from the press to the release
    std::optional<QPoint> m_tracked; // once this drag has reached a cell
};
