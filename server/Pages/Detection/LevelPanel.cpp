/*
 * Draws a scrolling curve of levels with a horizontal threshold line, and keeps the slider,
 * m_threshold and that line in step. The panel edits the graph's two curves in place through
 * references, so a change shows only after a repaint. AddLevel relies on ClearHistory having
 * filled the curve, which the constructor does last.
 */
#include "Pages/Detection/LevelPanel.h"

#include <QBoxLayout>
#include <QSlider>

namespace
{

constexpr int kHistoryLength = 200;
constexpr int kHighestLevel = 255;
constexpr float kGraphTop = 280;
constexpr float kBelowGraph = -1;

} // namespace

LevelPanel::LevelPanel(TAction onThresholdChosen)
    : m_graph(MakeChild<CQVGraphic>(this)), m_slider(MakeChild<QSlider>(Qt::Vertical, this)),
      m_history(m_graph->AddCurve(MakeColor(0, 128, 255))), m_line(m_graph->AddCurve(MakeColor(255, 0, 0)))
{
    m_graph->setMinimumHeight(120);
    m_graph->SetColor(kColorBlack);
    m_graph->SetDecorations(false, false, false);
    m_slider->setObjectName(ToQString("threshold"));
    m_slider->setRange(1, kHighestLevel);
    // Without tracking, a drag emits valueChanged once, on release, and not at each step on the
    // way.
    m_slider->setTracking(false);
    m_slider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    connect(m_slider, &QSlider::valueChanged, this, [this, onChosen = std::move(onThresholdChosen)](int threshold) {
        // Stored before the callback runs, so that a callback reading GetThreshold gets the new
        // value.
        m_threshold = threshold;
        Redraw();
        onChosen();
    });

    auto* row = MakeChild<QHBoxLayout>(this);
    row->setContentsMargins({});
    row->addWidget(m_graph);
    row->addWidget(m_slider);
    ClearHistory();
}

void LevelPanel::ClearHistory()
{
    m_history.clear();
    // Both ends count: 201 points with x from 0 to 200, the full width that Redraw gives the
    // threshold line.
    for (int x = 0; x <= kHistoryLength; ++x)
        m_history.push_back({static_cast<float>(x), kBelowGraph});
    Redraw();
}

// The levels move and the abscissas stay, so a page left open for days never runs out of a float's precision.
void LevelPanel::AddLevel(uint32_t level)
{
    for (size_t index = 1; index < m_history.size(); ++index)
        m_history[index - 1].y = m_history[index].y;
    m_history.back().y = static_cast<float>(level);
    m_graph->Paint();
}

void LevelPanel::SetThreshold(int threshold)
{
    // Without the blocker, setValue would report a value set by the program as the operator's
    // choice. Redraw is called by hand for the same reason.
    const QSignalBlocker silence(m_slider);
    m_threshold = threshold;
    m_slider->setValue(threshold);
    Redraw();
}

void LevelPanel::Redraw()
{
    const auto threshold = static_cast<float>(m_threshold);
    m_line.assign({{0, threshold}, {kHistoryLength, threshold}});
    m_graph->SetBounds(kGraphTop, 0, 0, kHistoryLength);
    m_graph->Paint();
}
