// The last levels that an analysis measured, under the red line of its threshold, beside the slider that sets it. GUI thread
// only.
#pragma once

#include "Toolkit/QVGraphic.h"
#include "Toolkit/Widgets.h"

class QSlider;

class LevelPanel final : public QWidget
{
public:
    explicit LevelPanel(TAction onThresholdChosen); // when the operator lets the slider go

    void ClearHistory();
    void AddLevel(uint32_t level);
    const CQVCurve& GetHistory() const { return m_history; }

    int GetThreshold() const { return m_threshold; }
    void SetThreshold(int threshold);

private:
    void Redraw();

    CQVGraphic* m_graph;
    QSlider* m_slider;
    CQVCurve& m_history;
    CQVCurve& m_line;
    int m_threshold = 1;
};
