// A live picture under its mask. Dragging with the left button adds a rectangle to the analysed area, and with the right one
// removes it; the button that ends the drag decides. GUI thread only.
#pragma once

#include "Toolkit/QVJpegControl.h"
#include "Toolkit/Widgets.h"

#include <optional>

class MaskEditor final : public CQVJpegControl
{
public:
    explicit MaskEditor(TAction onMaskEdited);

    const CQVMask& GetEditedMask() const { return m_edited; }
    void EditMask(const CQVMask& mask);

    void ShowPicture(const CQVBitmap& picture);
    void ShowStatus(std::string_view text); // in place of the picture, and without the mask
    const std::string& GetStatus() const { return m_status; }

protected:
    void hideEvent(QHideEvent*) override { m_drag.reset(); }

private:
    void OnMouse(const QMouseEvent& event);
    TPoint ClampToPicture(QPoint point, int offset) const;
    void DragTo(QPoint point);
    void EndDrag(bool add);
    void Redraw();

    TAction m_onMaskEdited;
    CQVMask m_edited;
    std::optional<TRect> m_drag; // in pixels, from the point where it began
    std::string m_status;
    bool m_hasPicture = false;
};
