#include "Servers/QVClientServer.h"

#include "Bubble/Filters/Store/QVBubbleStoreManager.h"
#include "System/Log.h"

StorePtr CQVClientServer::FindStore(CQVGUID guid) const
{
    return m_stores && !guid.IsNull() ? m_stores->FindStore(guid) : nullptr;
}

bool CQVClientServer::HasRoomFor(const platform::Endpoint& peer, const char* logCategory) const
{
    size_t count = 0;
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
            count += client->IsConnected() ? 1 : 0;
    }
    if (count < kMaxConnections)
        return true;
    QV_INFO(logCategory, "connection from %s refused: %zu connections already", platform::FormatAddress(peer.address).c_str(),
            kMaxConnections);
    return false;
}
