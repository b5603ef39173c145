/*
 * Keeps a slider in step with one zoom state: moving the slider writes the zoom, and Reset() and
 * Fit() write the new limits and value back.
 */
#include "Pages/Video/QVDialZoom.h"

#include "Toolkit/Form.h"

CQVDialZoom::CQVDialZoom(QWidget* parent) : CQVDialog("Zoom", parent)
{
    Form form(this);
    form.Add<CQVZoomView>("overview", {}, &m_zoom, CQVZoomView::Part::Overview)->setMinimumSize(180, 120);
    m_slider = form.AddSlider("zoom", "Zoom :", 0, 0, [this] { m_zoom.SetZoom(m_slider->value()); });
    m_slider->setSingleStep(CQVGdiImageZoom::kUnit / 50);
    m_slider->setPageStep(CQVGdiImageZoom::kUnit / 2);
    Reset();
}

void CQVDialZoom::Reset()
{
    m_zoom.SetMode(CQVGdiImageZoom::Mode::FitWhole);
    ShowZoom();
}

void CQVDialZoom::Fit()
{
    m_zoom.Fit();
    ShowZoom();
}

void CQVDialZoom::ShowZoom()
{
    // The range comes first, because QSlider forces a value into the range it has at that moment.
    m_slider->setRange(m_zoom.GetMinZoom(), m_zoom.GetMaxZoom());
    m_slider->setValue(m_zoom.GetZoom());
}

void CQVDialZoom::wheelEvent(QWheelEvent*)
{
    m_slider->setFocus();
}
