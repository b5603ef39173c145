// The base of the pages that show or play a stream while they are on screen. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"

#include <QTimer>

class LivePage : public CQVMyPropertyPage
{
protected:
    explicit LivePage(TPageFlags flags = kSettingsPage) : CQVMyPropertyPage(flags)
    {
        m_timer.setInterval(std::chrono::milliseconds(10));
        connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    }

    virtual void OnTimer() = 0; // may still come after Leave

    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }

private:
    QTimer m_timer;
};
