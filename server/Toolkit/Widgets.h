// Small things that all window code needs (docs/windows.md). Like everything in the toolkit, for the GUI thread only.
#pragma once

#include "Video/Graphics/QtText.h"
#include "Video/QVColor.h"

#include <QColor>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

using TAction = std::function<void()>;

// For an object that Qt owns from then on: one that is given a parent, or is handed to a layout or a view at once.
template <typename T, typename... Arguments>
T* MakeChild(Arguments&&... arguments)
{
    return std::make_unique<T>(std::forward<Arguments>(arguments)...).release();
}

// A running timer that ends with its owner.
inline QTimer* StartTimer(QObject* owner, std::chrono::milliseconds period, TAction action)
{
    auto* timer = MakeChild<QTimer>(owner);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(action));
    timer->start(period);
    return timer;
}

inline QColor ToQColor(TColor color)
{
    return {ColorRed(color), ColorGreen(color), ColorBlue(color)};
}

inline TColor FromQColor(const QColor& color)
{
    return MakeColor(color.red(), color.green(), color.blue());
}
