#include "Notification/Notification.h"

NotificationOutput::NotificationOutput(std::string_view threadName)
    : Notification("notification.out"), m_thread(threadName, [this] { return ThreadStep(); })
{
    m_thread.SetIdleTimeout(kWaitForever);
    GetIO().SetAction([this] { OnRisingEdge(); });
}

void NotificationOutput::Start()
{
    if (m_thread.IsStarted())
        return;
    m_pending = false;
    m_thread.Start();
}

void NotificationOutput::OnRisingEdge()
{
    m_pending = true;
    m_thread.Wake();
}

bool NotificationOutput::ThreadStep()
{
    if (!m_pending.exchange(false))
        return false;
    Send();
    return true;
}
