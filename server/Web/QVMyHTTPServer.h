// The web front (docs/operating.md): stream lists, live and recorded pictures, and the way in for RTSP tunnels.
// The application owns it, and hands it the accounts, the stores and the cameras that clients may address. Those change only
// while it is stopped; every connection's thread looks them up. The lock of the collectors is a leaf. The application holds it
// inside itself, so stops it before it goes (CQVHTTPServer).
#pragma once

#include "Bubble/Collector.h"
#include "Network/Protocols/HTTP/QVHTTPServer.h"
#include "Web/WebDocuments.h"

class CQVBubbleFilterStore;
class CQVBubbleStoreManager;
class CQVListUserRights;

class CQVMyHTTPServer : public CQVHTTPServer
{
public:
    CQVMyHTTPServer(const CQVListUserRights& users, const CQVBubbleStoreManager& stores) : m_users(users), m_stores(stores) {}

    std::string_view GetClassName() const override { return "CQVMyHTTPServer"; }

    // The ports that its pages name. The host comes from each request.
    void SetAddress(const TWebAddress& address) { m_address = address; }
    const TWebAddress& GetAddress() const { return m_address; }

    void ClearCollectors() { m_collectors.Set({}); }
    void AddCollector(const RT_COLLECTOR& collector); // it keeps the cameras only
    std::vector<RT_COLLECTOR> GetCollectors() const { return m_collectors; }
    std::optional<RT_COLLECTOR> FindCollector(CQVGUID guid) const;
    std::shared_ptr<CQVBubbleFilterStore> FindStore(CQVGUID guid) const;

    CQVObject* FindUser(std::string_view user, std::string_view password) override;
    CQVObject* GetUserPassword(std::string_view user, std::string& password) override;

protected:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;

private:
    const CQVListUserRights& m_users;
    const CQVBubbleStoreManager& m_stores;
    TWebAddress m_address;
    CQVAtomic<std::vector<RT_COLLECTOR>> m_collectors;
};
