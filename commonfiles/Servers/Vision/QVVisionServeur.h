// The listener of the vision protocol (docs/vision-protocol.md). Its thread "CQVVisionServeur" serves every connection in
// list order, one frame each a round, gathers their byte counts and destroys those that ended. It sleeps on each connection's
// ring, named at accept and withdrawn before the connection goes, and on the list.
//
// The application owns it, wires it once, fills its registry while it is stopped, and starts and stops it from one thread. The
// registry locks itself, and its objects outlive every connection. Lock order: the list of connections, then the registry.
#pragma once

#include "Network/QVSocket.h"
#include "Servers/CollectorRegistry.h"

class CQVBubbleFilterStore;
class CQVBubbleStoreManager;
class CQVListUserRights;

class CQVVisionServeur : public CQVSocket
{
public:
    static constexpr size_t kMaxConnections = 256; // a further one is closed at once

    CQVVisionServeur();
    ~CQVVisionServeur() override;
    std::string_view GetClassName() const override { return "CQVVisionServeur"; }

    // Before the first start; the modules outlive the server.
    void SetStoreManager(const CQVBubbleStoreManager* stores) { m_stores = stores; }
    void SetUsers(const CQVListUserRights* users) { m_users = users; }

    void AddCollector(const RT_COLLECTOR& record) { m_collectors.Add(record); }
    void ClearCollectors() { m_collectors.Clear(); }

    [[nodiscard]] bool Start(uint16_t port); // true, too, when it is already started
    void Stop();
    bool IsStarted() const { return m_thread.IsStarted(); }

    void TransferFlowStat(CQVFlowStat& total) { m_traffic.TransferTo(total); } // of all connections

    // For the connections.
    const CollectorRegistry& GetCollectors() const { return m_collectors; }
    std::shared_ptr<CQVBubbleFilterStore> FindStore(CQVGUID guid) const; // of a stream, or of a filter's output
    const CQVBubbleStoreManager* GetStores() const { return m_stores; }
    const CQVListUserRights* GetUsers() const { return m_users; }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;
    bool Step();
    void PurgeEnded();

    const CQVBubbleStoreManager* m_stores = nullptr;
    const CQVListUserRights* m_users = nullptr;
    CollectorRegistry m_collectors;
    CQVFlowStat m_traffic;
    CQVThread m_thread;
};
