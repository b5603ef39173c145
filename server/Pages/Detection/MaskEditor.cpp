/*
 * Turns mouse drags into edits of its own copy of a mask. A press opens m_drag, moves shift its
 * far corner, and a release converts it to mask units, changes m_edited and calls the callback. A
 * set m_drag is the sole sign of a drag in progress, and m_hasPicture decides whether Redraw shows
 * the picture or the status text.
 */
#include "Pages/Detection/MaskEditor.h"

#include <QMouseEvent>

MaskEditor::MaskEditor(TAction onMaskEdited) : m_onMaskEdited(std::move(onMaskEdited))
{
    setCursor(Qt::CrossCursor);
    setContextMenuPolicy(Qt::PreventContextMenu);
    SetMouseHandler([this](const QMouseEvent& event) { OnMouse(event); });
}

void MaskEditor::EditMask(const CQVMask& mask)
{
    m_edited.Assign(mask);
    SetMask(m_edited);
    Redraw();
}

void MaskEditor::ShowPicture(const CQVBitmap& picture)
{
    m_status.clear();
    m_hasPicture = true;
    ShowImage(picture, m_drag.has_value(), true);
}

void MaskEditor::ShowStatus(std::string_view text)
{
    // A timer may repeat the same status on every tick; only a change is worth a redraw.
    if (!m_hasPicture && text == m_status)
        return;
    m_status = text;
    m_hasPicture = false;
    Redraw();
}

void MaskEditor::OnMouse(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    if (event.type() == QEvent::MouseMove)
    {
        if (m_drag)
            DragTo(point);
        return;
    }
    if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton)
        return;
    if (event.type() == QEvent::MouseButtonRelease)
    {
        // If the left button is held and the right one clicked, the right release ends the drag
        // and removes the area; the later left release finds no drag.
        if (m_drag)
            EndDrag(event.button() == Qt::LeftButton);
    }
    else if (!m_drag && rect().contains(point))
    {
        const TPoint start = ClampToPicture(point, 0);
        m_drag = TRect{start.x, start.y, start.x, start.y};
    }
}

// The pointer is free to leave the picture, for the bands around it or beyond the widget; the rectangle stops at its edge.
TPoint MaskEditor::ClampToPicture(QPoint point, int offset) const
{
    const TRect picture = GetPictureRect();
    return {std::clamp(point.x() + offset, picture.left, picture.right),
            std::clamp(point.y() + offset, picture.top, picture.bottom)};
}

void MaskEditor::DragTo(QPoint point)
{
    // One pixel further, as the far edge is exclusive: a press at x 10 and a move to 19 give 10 to
    // 20, ten pixels wide.
    const TPoint end = ClampToPicture(point, 1);
    m_drag->right = end.x;
    m_drag->bottom = end.y;
    Redraw();
}

// The mask's cells follow the picture, which may lie between black bands.
void MaskEditor::EndDrag(bool add)
{
    const TRect drag = *std::exchange(m_drag, std::nullopt);
    const TRect picture = GetPictureRect();
    const auto scale = [](int64_t pixel, int32_t origin, int32_t size) {
        // With a picture 320 wide that starts at 40, pixel 200 gives (200 - 40) / 320, half of
        // kUnitsPerFrame. The multiplication runs in 64 bits, and a picture without size maps to
        // 0.
        return size <= 0 ? 0 : static_cast<int32_t>((pixel - origin) * CQVMask::kUnitsPerFrame / size);
    };
    const auto x = [&](int32_t pixel) { return scale(pixel, picture.left, picture.Width()); };
    const auto y = [&](int32_t pixel) { return scale(pixel, picture.top, picture.Height()); };
    const auto change = add ? &CQVMask::AddArea : &CQVMask::RemoveArea;
    (m_edited.*change)(x(drag.left), y(drag.top), x(drag.right), y(drag.bottom));
    SetMask(m_edited);
    Redraw();
    m_onMaskEdited();
}

void MaskEditor::Redraw()
{
    // The drag may run up or to the left, so the frame gets its corners sorted.
    if (m_drag)
        SetFrame({std::min(m_drag->left, m_drag->right), std::min(m_drag->top, m_drag->bottom),
                  std::max(m_drag->left, m_drag->right), std::max(m_drag->top, m_drag->bottom)});
    if (m_hasPicture)
        ShowImage({}, m_drag.has_value(), true);
    else
        ShowText(m_status, kColorWhite, kColorBlack, m_drag.has_value());
}
