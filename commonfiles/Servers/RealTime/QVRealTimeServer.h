// The listener of the native client protocol (docs/native-protocol.md). It keeps the collectors that clients may address and the
// sessions of those who logged in. Each connection has a thread of its own; the server's thread ends sessions, fluxes and
// connections once a second.
//
// The application owns it, wires it once, and starts and stops it from one thread; delete stops it before any of its destructors
// runs (CQVStopFirst), and an owner that holds it inside itself stops it first. Sessions and fluxes are shared pointers, so
// whoever works on one keeps it alive. No lock is held while another is taken, or while a connection is destroyed.
#pragma once

#include "Bubble/QVBubbleSocket.h"
#include "Servers/CollectorRegistry.h"
#include "System/QVTimeout.h"

class CQVBubbleExportManager;
class CQVBubbleFilterStore;
class CQVBubbleStoreManager;
class CQVListUserRights;

class CQVRealTimeServer : public CQVBubbleSocket
{
public:
    class CQVContext;
    class CQVDataFlux;
    class CQVSockServer;
    using SessionPtr = std::shared_ptr<CQVContext>;
    using FluxPtr = std::shared_ptr<CQVDataFlux>;

    CQVRealTimeServer();
    std::string_view GetClassName() const override { return "CQVRealTimeServer"; }

    // All four, before the first start. The modules outlive the server.
    void SetStoreManager(const CQVBubbleStoreManager* stores) { m_stores = stores; }
    void SetUserList(const CQVListUserRights* users) { m_users = users; }
    void SetAutomate(const CQVAutomate* automaton) { m_collectors.SetAutomate(automaton); }
    void SetExportManager(CQVBubbleExportManager* exports) { m_exports = exports; }

    void AddCollector(const RT_COLLECTOR& record) { m_collectors.Add(record); }
    void ClearCollectors() { m_collectors.Clear(); }

    [[nodiscard]] bool Start(uint16_t port); // true, too, when it is already started
    void Stop();                             // drops the sessions without audit events

    void TransferFlowStat(CQVFlowStat& total) { m_traffic.TransferTo(total); } // of all connections

    // For the connections.
    const CollectorRegistry& GetCollectors() const { return m_collectors; }
    std::shared_ptr<CQVBubbleFilterStore> GetStore(CQVGUID streamGUID) const;
    CQVBubbleExportManager& GetExportManager() const { return *m_exports; }
    SessionPtr OpenSession(std::string_view name, std::string_view password, std::string_view address); // null when refused
    SessionPtr AcquireSession(CQVGUID guid) const; // null when there is none, or it is closing
    void CloseSession(CQVGUID guid) const;

protected:
    void StopBeforeDestroy() override { Stop(); }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;

    bool ThreadStep();
    void MaintainConnections();
    void ExpireSessions();
    bool HasSessions() const;
    void CloseSessionConnections(CQVGUID guid);

    const CQVBubbleStoreManager* m_stores = nullptr;
    const CQVListUserRights* m_users = nullptr;
    CQVBubbleExportManager* m_exports = nullptr;
    CollectorRegistry m_collectors;
    CQVFlowStat m_traffic;

    mutable std::mutex m_sessionsMutex;
    std::vector<SessionPtr> m_sessions;

    CQVTimeout m_maintenancePeriod;
    CQVThread m_thread;
};
