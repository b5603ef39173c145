#include "Servers/QVClientServer.h"

#include "Bubble/Filters/Store/QVBubbleStoreManager.h"

StorePtr CQVClientServer::FindStore(CQVGUID guid) const
{
    return m_stores && !guid.IsNull() ? m_stores->FindStore(guid) : nullptr;
}
