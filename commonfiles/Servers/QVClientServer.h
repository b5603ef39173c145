// What a client server's listener holds for its connections: the stores, the user accounts and the registry of collectors, and
// the byte counts of its connections. Its caps on connections are the listeners' own (CQVSocket::GuardAdmission), and a
// logged-in connection without traffic either way for CQVAdmission::kIdleSessionLimitMs is ended. Each protocol
// derives its listener from it and makes its own kind of connection, each with a thread of its own. The listener's thread,
// named after the protocol's class, gathers their byte counts and destroys those that ended, and sleeps while there is none.
//
// The application owns the listener, wires it once, fills its registry while it is stopped, and starts and stops it from one
// thread. delete stops it, its thread and its connections before any of its destructors runs (CQVStopFirst), and an owner that
// holds it inside itself stops it first. The registry locks itself, and the objects it names outlive every connection.
// Lock order: the list of connections (the socket's sessions, checked), then the registry, a leaf.
#pragma once

#include "Network/QVSocket.h"
#include "Servers/CollectorRegistry.h"

class CQVBubbleFilterStore;
class CQVBubbleStoreManager;
class CQVListUserRights;

class CQVClientServer : public CQVSocket
{
public:
    [[nodiscard]] bool Start(uint16_t port); // true, too, when it is already started
    void Stop();
    bool IsStarted() const { return m_thread.IsStarted(); }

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
    // What a connection counted after the last gathering, taken once its threads have ended, so that its last bytes are not lost.
    void CountLastBytes(CQVSocket& connection) { connection.TransferFlowStat(m_traffic); }

protected:
    // `logCategory` names the protocol in the log; a connection's send that makes no progress for `sendTimeoutMs` ends it.
    CQVClientServer(std::string_view threadName, const char* logCategory, uint32_t sendTimeoutMs);

    void StopBeforeDestroy() override { Stop(); }

private:
    bool Maintain();

    const char* m_logCategory;
    uint32_t m_sendTimeoutMs;
    const CQVBubbleStoreManager* m_stores = nullptr;
    const CQVListUserRights* m_users = nullptr;
    CollectorRegistry m_collectors;
    CQVFlowStat m_traffic;
    CQVThread m_thread;
};
