#include "Notification/Notification.h"

#include "System/Log.h"

#include <utility>
#include <vector>

NotificationOutput::NotificationOutput(std::string_view threadName, std::string_view logCategory, std::string_view channel)
    : Notification("notification.out"), m_retry(logCategory, channel), m_unsent(logCategory, channel),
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
    const size_t unsent = size_t{std::exchange(m_inHand, false)} + size_t{m_pending.exchange(false)};
    const std::string edges = unsent == 1 ? "an edge" : std::to_string(unsent) + " edges";
    m_unsent.ReportUnsent(std::vector<std::string>(unsent, GetName()), "'" + GetName() + "' stopped with " + edges + " unsent");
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
