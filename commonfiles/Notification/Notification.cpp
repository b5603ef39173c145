#include "Notification/Notification.h"

#include "System/Log.h"

NotificationOutput::NotificationOutput(std::string_view threadName, std::string_view logCategory, std::string_view channel)
    : Notification("notification.out"), m_logCategory(logCategory), m_retry(logCategory, channel),
      m_thread(threadName, [this] { return ThreadStep(); })
{
    m_thread.SetIdleTimeout(platform::kWaitForever);
    GetIO().SetAction([this] { OnRisingEdge(); });
}

void NotificationOutput::Start()
{
    if (m_thread.IsStarted())
        return;
    m_pending = false;
    m_inHand = false;
    m_retry.Forget();
    m_thread.Start();
}

void NotificationOutput::Stop()
{
    if (!m_thread.IsStarted())
        return;
    m_thread.Stop();
    if (m_inHand)
        QV_WARNING(m_logCategory, "'%s' stopped with an edge unsent", GetName().c_str());
}

void NotificationOutput::OnRisingEdge()
{
    m_pending = true;
    m_thread.Wake();
}

bool NotificationOutput::ThreadStep()
{
    if (!m_inHand && !m_pending.exchange(false))
        return false;
    m_inHand = true;
    if (!m_retry.IsDue())
    {
        m_thread.WakeWithinClock(m_retry.GetRemaining());
        return false;
    }
    const TResult result = Send();
    m_inHand = m_retry.KeepsAfter(result.outcome, GetName(), GetTarget(), result.detail);
    return true;
}
