// What a client server's listener holds for its connections: the stores, the user accounts and the registry of collectors, and
// the byte counts of its connections. Its caps on connections are the listeners' own (CQVSocket::GuardAdmission). Each protocol
// derives its listener from it and runs the connections in its own way.
//
// The application owns the listener, wires it once and fills its registry while it is stopped. The registry locks itself, and
// the objects it names outlive every connection. Lock order: the list of connections, then the registry.
#pragma once

#include "Network/QVSocket.h"
#include "Servers/CollectorRegistry.h"

class CQVBubbleFilterStore;
class CQVBubbleStoreManager;
class CQVListUserRights;

class CQVClientServer : public CQVSocket
{
public:
    // Before the first start; the modules outlive the server.
    void SetStoreManager(const CQVBubbleStoreManager* stores) { m_stores = stores; }
    void SetUsers(const CQVListUserRights* users) { m_users = users; }

    void AddCollector(const RT_COLLECTOR& record) { m_collectors.Add(record); }
    void ClearCollectors() { m_collectors.Clear(); }

    void TransferFlowStat(CQVFlowStat& total) { m_traffic.TransferTo(total); } // of all connections

    // For the connections.
    const CollectorRegistry& GetCollectors() const { return m_collectors; }
    std::shared_ptr<CQVBubbleFilterStore> FindStore(CQVGUID guid) const; // of a stream, or of a filter's output
    const CQVBubbleStoreManager* GetStores() const { return m_stores; }
    const CQVListUserRights* GetUsers() const { return m_users; }

protected:
    CQVFlowStat& GetTraffic() { return m_traffic; }

private:
    const CQVBubbleStoreManager* m_stores = nullptr;
    const CQVListUserRights* m_users = nullptr;
    CollectorRegistry m_collectors;
    CQVFlowStat m_traffic;
};
