// The listener of the mobile-client protocol (docs/mobile-protocol.md). Each accepted connection is a CQVMobileSocket with a
// thread of its own; the server's thread "CQVMobileServeur" looks after them as CQVClientServer says.
//
// The application owns it, wires it once, fills its registry while it is stopped, starts and stops it from one thread, and
// stops it before it goes (CQVClientServer). The registry locks itself, and its objects outlive every connection. Lock order: the
// list of connections (the socket's sessions, checked), then the registry, a leaf.
#pragma once

#include "Servers/QVClientServer.h"

class CQVBubbleExportManager;
class CQVStatusInterface;

class CQVMobileServeur : public CQVClientServer
{
public:
    CQVMobileServeur();
    std::string_view GetClassName() const override { return "CQVMobileServeur"; }

    // Both before the first start, as the stores and the users; the modules outlive the server.
    void SetStatusSource(const CQVStatusInterface* status) { m_status = status; }
    void SetExportManager(CQVBubbleExportManager* exports) { m_exports = exports; }

    // Before each start: where the exports lie, and whether images and decoders give their memory back after each request.
    void SetExportFolder(std::string_view folder) { m_exportFolder = folder; }
    void SetSaveMemory(bool save) { m_saveMemory = save; }

    // For the connections.
    const CQVStatusInterface* GetStatusSource() const { return m_status; }
    CQVBubbleExportManager* GetExportManager() const { return m_exports; }
    const std::string& GetExportFolder() const { return m_exportFolder; }
    bool SavesMemory() const { return m_saveMemory; }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;

    const CQVStatusInterface* m_status = nullptr;
    CQVBubbleExportManager* m_exports = nullptr;
    std::string m_exportFolder;
    bool m_saveMemory = false;
};
