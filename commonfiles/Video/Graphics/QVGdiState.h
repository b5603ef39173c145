// The Qt side of CQVGdi, shared by its source files. It belongs to its CQVGdi, which one thread at a time uses.
#pragma once

#include "Video/Graphics/QVGdi.h"

#include <QFont>
#include <QImage>
#include <QPainter>

inline QColor ToQColor(TColor color)
{
    return {ColorRed(color), ColorGreen(color), ColorBlue(color)};
}

inline QRect ToQRect(TRect rect)
{
    NormalizeRect(rect);
    return {rect.left, rect.top, rect.Width(), rect.Height()};
}

struct CQVGdi::State
{
    QImage image; // RGB32, the format that Qt paints fastest
    std::optional<TRect> clip;
    QPen pen{Qt::black, 0};
    std::optional<QFont> font;
    TColor textColor = kColorBlack;
    std::optional<TColor> textBackground = kColorWhite;

    template <class Drawing>
    void Paint(Drawing drawing)
    {
        if (image.isNull())
            return;
        QPainter painter(&image);
        if (clip)
            painter.setClipRect(ToQRect(*clip));
        painter.setPen(pen);
        drawing(painter);
    }

    void SetUpText(QPainter& painter) const;
};
