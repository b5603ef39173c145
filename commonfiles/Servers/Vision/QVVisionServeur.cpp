#include "Servers/Vision/QVVisionServeur.h"

#include "Servers/Vision/QVVisionSocket.h"
#include "Servers/Vision/VisionLog.h"
#include "System/Log.h"

using vision::kLogCategory;

namespace
{

constexpr uint32_t kConnectionsPollMs = 250; // how often the connections' byte counts are gathered

} // namespace

CQVVisionServeur::CQVVisionServeur() : m_thread("CQVVisionServeur", [this] { return Maintain(); })
{
    m_thread.WakeOn(GetClientsWakeSource());
    m_thread.SetIdleTimeout(CQVThread::kWaitForever);
}

CQVVisionServeur::~CQVVisionServeur()
{
    Stop();
}

bool CQVVisionServeur::Start(uint16_t port)
{
    if (m_thread.IsStarted())
        return true;
    QV_INFO(kLogCategory, "protocol start on port %d", port);
    // Connections inherit it: a client that stops reading loses its connection.
    SetSendTimeout(CQVVisionSocket::kSendTimeoutMs);
    GuardAdmission(kLogCategory);
    if (Create(port) && Listen() && m_thread.Start())
        return true;
    QV_INFO(kLogCategory, "failed protocol start on port %d", port);
    Stop();
    return false;
}

void CQVVisionServeur::Stop()
{
    if (m_thread.IsStarted())
        QV_INFO(kLogCategory, "protocol stop");
    m_thread.Stop();
    Close(); // no connection is accepted after it, and each one's thread has ended
}

std::unique_ptr<CQVSocket> CQVVisionServeur::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    const std::string address = platform::FormatAddress(peer.address);
    QV_INFO(kLogCategory, "connection from %s", address.c_str());
    return std::make_unique<CQVVisionSocket>(*this, peer);
}

bool CQVVisionServeur::Maintain()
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
