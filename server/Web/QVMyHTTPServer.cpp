/*
 * Answers the lookups of the connections' threads for cameras, stores and accounts, and makes the
 * socket that serves each accepted client.
 */
#include "Web/QVMyHTTPServer.h"

#include "Site/QVUserRights.h"
#include "Store/QVBubbleStoreManager.h"
#include "Web/QVMyHTTPSocket.h"

void CQVMyHTTPServer::AddCollector(const RT_COLLECTOR& collector)
{
    if (collector.kind == CollectorKind::Video)
        m_collectors.Lock()->push_back(collector);
}

std::optional<RT_COLLECTOR> CQVMyHTTPServer::FindCollector(CQVGUID guid) const
{
    const auto collectors = m_collectors.Lock();
    const auto found = std::ranges::find(*collectors, guid, &RT_COLLECTOR::guid);
    // Copied while the lock is held, so the caller can use the result after the lock is released.
    return found == collectors->end() ? std::nullopt : std::optional(*found);
}

std::shared_ptr<CQVBubbleFilterStore> CQVMyHTTPServer::FindStore(CQVGUID guid) const
{
    return m_stores.FindStore(guid);
}

CQVObject* CQVMyHTTPServer::FindUser(std::string_view user, std::string_view password)
{
    // The bare pointer does not keep the account alive; it relies on the list staying unchanged
    // while the server runs.
    return m_users.FindByNameAndPassword(user, password).get();
}

CQVObject* CQVMyHTTPServer::GetUserPassword(std::string_view user, std::string& password)
{
    const auto account = m_users.FindByName(user);
    // An unknown name gives null and leaves `password` untouched.
    if (account)
        password = account->GetPassword();
    return account.get();
}

std::unique_ptr<CQVSocket> CQVMyHTTPServer::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    auto connection = std::make_unique<CQVMyHTTPSocket>(*this);
    connection->InitAccepted(peer);
    return connection;
}
