#include "Servers/Mobile/QVMobileServeur.h"

#include "Servers/Mobile/MobileLog.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "System/Log.h"

using mobile::kLogCategory;

namespace
{

constexpr uint32_t kIdleMs = 250;

} // namespace

CQVMobileServeur::CQVMobileServeur() : m_thread("CQVMobileServeur", [this] { return Maintain(); })
{
    m_thread.SetIdleTimeout(kIdleMs);
    m_thread.WakeOn(GetClientsWakeSource());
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
    if (!HasRoomFor(peer, kLogCategory))
        return nullptr;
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
    return false;
}
