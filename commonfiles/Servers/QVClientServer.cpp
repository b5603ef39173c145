#include "Servers/QVClientServer.h"

#include "Store/QVBubbleStoreManager.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kConnectionsPollMs = 250; // how often the connections' byte counts are gathered

} // namespace

CQVClientServer::CQVClientServer(std::string_view threadName, const char* logCategory, uint32_t sendTimeoutMs)
    : m_logCategory(logCategory), m_sendTimeoutMs(sendTimeoutMs), m_thread(threadName, [this] { return Maintain(); })
{
    m_thread.WakeOn(GetClientsWakeSource());
    m_thread.SetIdleTimeout(platform::kWaitForever);
}

bool CQVClientServer::Start(uint16_t port)
{
    if (m_thread.IsStarted())
        return true;
    QV_INFO(m_logCategory, "protocol start on port %d", port);
    // Connections inherit it: a client that stops reading loses its connection.
    SetSendTimeout(m_sendTimeoutMs);
    // A client polls while it shows something; one that has been quiet for minutes has most likely gone without a word.
    GuardAdmission(m_logCategory, {.idleLimitMs = CQVAdmission::kIdleSessionLimitMs});
    if (Create(port) && Listen() && m_thread.Start())
        return true;
    QV_INFO(m_logCategory, "failed protocol start on port %d", port);
    Stop();
    return false;
}

void CQVClientServer::Stop()
{
    if (m_thread.IsStarted())
        QV_INFO(m_logCategory, "protocol stop");
    m_thread.Stop();
    Close(); // no connection is accepted after it, and each one's thread has ended
}

StorePtr CQVClientServer::FindStore(CQVGUID guid) const
{
    return m_stores && !guid.IsNull() ? m_stores->FindStore(guid) : nullptr;
}

bool CQVClientServer::Maintain()
{
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
            client->TransferFlowStat(m_traffic);
    }
    PurgeClients();
    // Without a connection nothing is due until the next one, which wakes the thread; so does the end of one.
    if (HasClients())
        m_thread.WakeWithin(kConnectionsPollMs);
    return false;
}
