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
        if (m_drag)
            EndDrag(event.button() == Qt::LeftButton);
    }
    else if (!m_drag && rect().contains(point))
        m_drag = TRect{point.x(), point.y(), point.x(), point.y()};
}

// The pointer is free to leave the picture; the rectangle stops at its edge.
void MaskEditor::DragTo(QPoint point)
{
    m_drag->right = std::clamp(point.x() + 1, 0, width());
    m_drag->bottom = std::clamp(point.y() + 1, 0, height());
    Redraw();
}

void MaskEditor::EndDrag(bool add)
{
    const TRect drag = *std::exchange(m_drag, std::nullopt);
    const auto scale = [](int64_t pixel, int size) { return static_cast<int32_t>(pixel * CQVMask::kUnitsPerFrame / size); };
    const auto change = add ? &CQVMask::AddArea : &CQVMask::RemoveArea;
    (m_edited.*change)(scale(drag.left, width()), scale(drag.top, height()), scale(drag.right, width()),
                       scale(drag.bottom, height()));
    SetMask(m_edited);
    Redraw();
    m_onMaskEdited();
}

void MaskEditor::Redraw()
{
    if (m_drag)
        SetFrame({std::min(m_drag->left, m_drag->right), std::min(m_drag->top, m_drag->bottom),
                  std::max(m_drag->left, m_drag->right), std::max(m_drag->top, m_drag->bottom)});
    if (m_hasPicture)
        ShowImage({}, m_drag.has_value(), true);
    else
        ShowText(m_status, kColorWhite, kColorBlack, m_drag.has_value());
}
