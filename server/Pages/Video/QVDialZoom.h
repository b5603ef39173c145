// The navigator of the video page's digital zoom: the whole picture with the shown part framed, and a slider. The page owns it
// and draws its preview from the same zoom state. GUI thread only.
#pragma once

#include "Toolkit/QVDialog.h"
#include "Toolkit/QVGdiImageZoom.h"

class QSlider;

class CQVDialZoom final : public CQVDialog
{
public:
    explicit CQVDialZoom(QWidget* parent);

    CQVGdiImageZoom& GetZoom() { return m_zoom; }
    void Reset();
    void Fit(); // shows the whole picture

protected:
    void wheelEvent(QWheelEvent*) override;

private:
    void ShowZoom();

    CQVGdiImageZoom m_zoom;
    QSlider* m_slider;
};
