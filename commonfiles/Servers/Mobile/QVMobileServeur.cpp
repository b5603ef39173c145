#include "Servers/Mobile/QVMobileServeur.h"

#include "Servers/Mobile/MobileLog.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "System/Log.h"

using mobile::kLogCategory;

namespace
{

constexpr uint32_t kConnectionsPollMs = 250; // how often the connections' byte counts are gathered

} // namespace

CQVMobileServeur::CQVMobileServeur() : m_thread("CQVMobileServeur", [this] { return Maintain(); })
{
    m_thread.WakeOn(GetClientsWakeSource());
    m_thread.SetIdleTimeout(CQVThread::kWaitForever);
}

CQVMobileServeur::~CQVMobileServeur()
{
    Stop();
}

bool CQVMobileServeur::Start(uint16_t port)
{
    if (m_thread.IsStarted())
        return true;
    QV_INFO(kLogCategory, "protocol start on port %d", port);
    // A client that stops reading is dropped: its connection inherits this.
    SetSendTimeout(CQVMobileSocket::kSendTimeoutMs);
    GuardAdmission(kLogCategory);
    if (Create(port) && Listen() && m_thread.Start())
        return true;
    QV_INFO(kLogCategory, "failed protocol start on port %d", port);
    Stop();
    return false;
}

void CQVMobileServeur::Stop()
{
    if (m_thread.IsStarted())
        QV_INFO(kLogCategory, "protocol stop");
    m_thread.Stop();
    Close();
}

std::unique_ptr<CQVSocket> CQVMobileServeur::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    return std::make_unique<CQVMobileSocket>(*this, peer);
}

bool CQVMobileServeur::Maintain()
{
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
            client->TransferFlowStat(GetTraffic());
    }
    PurgeClients();
    // Without a connection nothing is due until the next one, which wakes the thread; so does the end of one.
    if (HasClients())
        m_thread.WakeWithin(kConnectionsPollMs);
    return false;
}
