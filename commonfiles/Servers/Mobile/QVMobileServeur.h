// The listener of the mobile-client protocol (docs/mobile-protocol.md). Each accepted connection is a CQVMobileSocket with a
// thread of its own; the server's thread "CQVMobileServeur" gathers their byte counts and destroys those that ended.
//
// The application owns it, wires it once, fills its registry while it is stopped, and starts and stops it from one thread. The
// registry locks itself, and its objects outlive every connection. Lock order: the list of connections, then the registry.
#pragma once

#include "Network/QVSocket.h"
#include "Servers/CollectorRegistry.h"

class CQVBubbleExportManager;
class CQVBubbleFilterStore;
class CQVBubbleStoreManager;
class CQVListUserRights;
class CQVStatusInterface;

class CQVMobileServeur : public CQVSocket
{
public:
    static constexpr size_t kMaxConnections = 256; // a further one is closed at once

    CQVMobileServeur();
    ~CQVMobileServeur() override;
    std::string_view GetClassName() const override { return "CQVMobileServeur"; }

    // All four before the first start; the modules outlive the server.
    void SetStoreManager(const CQVBubbleStoreManager* stores) { m_stores = stores; }
    void SetUsers(const CQVListUserRights* users) { m_users = users; }
    void SetStatusSource(const CQVStatusInterface* status) { m_status = status; }
    void SetExportManager(CQVBubbleExportManager* exports) { m_exports = exports; }

    // Before each start: where the exports lie, and whether images and decoders give their memory back after each request.
    void SetExportFolder(std::string_view folder) { m_exportFolder = folder; }
    void SetSaveMemory(bool save) { m_saveMemory = save; }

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
    const CQVStatusInterface* GetStatusSource() const { return m_status; }
    CQVBubbleExportManager* GetExportManager() const { return m_exports; }
    const std::string& GetExportFolder() const { return m_exportFolder; }
    bool SavesMemory() const { return m_saveMemory; }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;
    bool Maintain();
    size_t CountConnections() const;

    const CQVBubbleStoreManager* m_stores = nullptr;
    const CQVListUserRights* m_users = nullptr;
    const CQVStatusInterface* m_status = nullptr;
    CQVBubbleExportManager* m_exports = nullptr;
    std::string m_exportFolder;
    bool m_saveMemory = false;
    CollectorRegistry m_collectors;
    CQVFlowStat m_traffic;
    CQVThread m_thread;
};
