#include "Servers/Vision/QVVisionServeur.h"

#include "Servers/Vision/QVVisionSocket.h"
#include "Servers/Vision/VisionLog.h"
#include "System/Log.h"

using vision::kLogCategory;

namespace
{

constexpr uint32_t kConnectionsPollMs = 250; // how often the connections' byte counts are gathered

} // namespace

CQVVisionServeur::CQVVisionServeur() : m_thread("CQVVisionServeur", [this] { return Step(); })
{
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
    // Connections inherit it: a client that stops reading loses its connection, and nobody else waits for it.
    SetSendTimeout(CQVVisionSocket::kSendTimeoutMs, CQVVisionSocket::kSendTimeoutMs);
    m_thread.WakeOn(GetClientsWakeSource());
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
    Close(); // no connection is accepted after it
    m_thread.StopWakingOnAnything();
}

std::unique_ptr<CQVSocket> CQVVisionServeur::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    if (!HasRoomFor(peer, kLogCategory))
        return nullptr;
    const std::string address = platform::FormatAddress(peer.address);
    QV_INFO(kLogCategory, "connection from %s", address.c_str());
    auto connection = std::make_unique<CQVVisionSocket>(*this, peer);
    m_thread.WakeOn(connection->GetWakeSource());
    return connection;
}

// Only this thread removes connections, so those of the snapshot live through the round without the list's lock, which the
// accept thread and the main window take meanwhile.
bool CQVVisionServeur::Step()
{
    std::vector<CQVVisionSocket*> connections;
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
            connections.push_back(static_cast<CQVVisionSocket*>(client.get()));
    }
    bool handled = false;
    for (CQVVisionSocket* connection : connections)
    {
        if (m_thread.IsStopRequested())
            break;
        handled = connection->Step() || handled;
        connection->TransferFlowStat(GetTraffic());
    }
    PurgeEnded();
    // Without a connection nothing is due until the next one, which wakes the thread.
    if (HasClients())
        m_thread.WakeWithin(kConnectionsPollMs);
    return handled;
}

void CQVVisionServeur::PurgeEnded()
{
    std::vector<const CQVSocket*> ended;
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
        {
            if (!client->IsConnected())
                ended.push_back(client.get());
        }
    }
    for (const CQVSocket* connection : ended)
    {
        m_thread.StopWakingOn(connection->GetWakeSource());
        const std::unique_ptr<CQVSocket> gone = DetachClient(connection);
    }
}
