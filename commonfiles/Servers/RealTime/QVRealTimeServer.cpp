/*
 * Listens for clients, opens sessions at login and looks after both from one thread. About once a
 * second that thread enforces the lifetime of connections, closes sessions that timed out, and
 * removes closed ones from the list. CloseSession only marks a session; ExpireSessions does the
 * rest. The mutex here guards the session list alone.
 */
#include "Servers/RealTime/QVRealTimeServer.h"

#include "Servers/RealTime/QVContext.h"
#include "Servers/RealTime/QVSockServer.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/App/Audit.h"
#include "System/Log.h"

using realtime::kLogCategory;

namespace
{

constexpr uint32_t kMaintenancePeriodMs = 1000;

// The cast holds because CreateAcceptedSocket makes nothing but CQVSockServer objects.
CQVRealTimeServer::CQVSockServer& AsConnection(CQVSocket& client)
{
    return static_cast<CQVRealTimeServer::CQVSockServer&>(client);
}

} // namespace

CQVRealTimeServer::CQVRealTimeServer()
    : m_maintenancePeriod(kMaintenancePeriodMs), m_thread("CQVRealTimeServer", [this] { return ThreadStep(); })
{
    m_thread.WakeOn(GetClientsWakeSource());
    m_thread.SetIdleTimeout(platform::kWaitForever);
}

bool CQVRealTimeServer::Start(uint16_t port)
{
    if (m_thread.IsStarted())
        return true;
    QV_INFO(kLogCategory, "protocol start on port %d", port);
    SetSendTimeout(kViewerSendStallMs);
    GuardAdmission(kLogCategory);
    // The order counts: the thread starts only once the port is listening. Any failure ends in
    // Close, which undoes the steps before it.
    if (Create(port, kNoDelay | kNoSendBuffer) && Listen() && m_thread.Start())
        return true;
    Close();
    QV_INFO(kLogCategory, "failed protocol start on port %d", port);
    return false;
}

void CQVRealTimeServer::Stop()
{
    QV_INFO(kLogCategory, "protocol stop");
    m_thread.Stop();
    Close();

    // Declared before the lock, so it is destroyed after it: the sessions that end here do so with
    // the mutex already released.
    std::vector<SessionPtr> sessions;
    const std::lock_guard lock(m_sessionsMutex);
    sessions.swap(m_sessions);
}

std::unique_ptr<CQVSocket> CQVRealTimeServer::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    return std::make_unique<CQVSockServer>(*this, peer);
}

StorePtr CQVRealTimeServer::GetStore(CQVGUID streamGUID) const
{
    return m_stores->FindStore(streamGUID);
}

auto CQVRealTimeServer::OpenSession(std::string_view name, std::string_view password, std::string_view address) -> SessionPtr
{
    const auto session = std::make_shared<CQVContext>();
    // A failed login leaves no trace in the list, as the session is added only after this.
    if (!session->Authenticate(*m_users, name, password))
        return nullptr;
    AuditLog(AuditEvent::UserConnected, {name, address});
    const std::lock_guard lock(m_sessionsMutex);
    return m_sessions.emplace_back(session);
}

auto CQVRealTimeServer::AcquireSession(CQVGUID guid) const -> SessionPtr
{
    const std::lock_guard lock(m_sessionsMutex);
    const auto found = std::ranges::find(m_sessions, guid, &CQVContext::GetGUID);
    // A closing session stays listed until the next maintenance, but counts as absent here, so no
    // new request can pick it up.
    return found != m_sessions.end() && !(*found)->IsClosing() ? *found : nullptr;
}

void CQVRealTimeServer::CloseSession(CQVGUID guid) const
{
    if (const SessionPtr session = AcquireSession(guid))
        session->Close();
}

bool CQVRealTimeServer::ThreadStep()
{
    if (m_maintenancePeriod.IsExpiredRestart())
    {
        MaintainConnections();
        ExpireSessions();
    }
    // Without a connection or a session nothing is due until the next connection, which wakes the thread.
    if (HasClients() || HasSessions())
        m_thread.WakeWithinClock(m_maintenancePeriod.GetRemaining());
    // The step never asks to be run again at once; the thread sleeps until the time set above or
    // the next wake-up.
    return false;
}

bool CQVRealTimeServer::HasSessions() const
{
    const std::lock_guard lock(m_sessionsMutex);
    return !m_sessions.empty();
}

// The lifetime is watched from here, because a connection's own thread may be stuck sending to a client that never reads.
void CQVRealTimeServer::MaintainConnections()
{
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
        {
            client->TransferFlowStat(m_traffic);
            AsConnection(*client).EnforceLifetime();
        }
    }
    // Called after the block has released the lock on the clients.
    PurgeClients();
}

void CQVRealTimeServer::ExpireSessions()
{
    std::unique_lock lock(m_sessionsMutex);
    // Works on a copy, so that closing, auditing and purging run without the mutex and logins are
    // not held up.
    const std::vector<SessionPtr> sessions = m_sessions;
    lock.unlock();

    for (const SessionPtr& session : sessions)
    {
        const bool timedOut = session->HasTimedOut();
        if (timedOut)
            session->Close();
        // Read before the purge on purpose. Once this is true no flux can be added, and the purge
        // waits for Close to finish its loop, so it empties the list. Read afterwards, it could be
        // true for a session closed in between, which would be dropped with fluxes not yet
        // audited. Such a session now waits for the next pass.
        const bool ended = session->IsClosing();
        session->PurgeFluxes();
        if (!ended)
            continue;

        AuditLog(AuditEvent::UserDisconnected, {session->GetUserName()});
        if (timedOut)
            CloseSessionConnections(session->GetGUID());
        lock.lock();
        // Erased by value, not by index, since logins may have changed the list since the copy.
        std::erase(m_sessions, session);
        lock.unlock();
    }
}

void CQVRealTimeServer::CloseSessionConnections(CQVGUID guid)
{
    {
        const auto lock = GetClients().Lock();
        for (const auto& client : GetClients())
        {
            if (AsConnection(*client).GetSessionGUID() == guid)
                client->Interrupt();
        }
    }
    PurgeClients();
}
