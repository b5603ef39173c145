/*
 * Runs the listening side of the web server and looks after its connections, which serve their
 * requests on threads of their own. A connection that turns out to be an RTSP tunnel marks itself,
 * and the server's thread takes it off the list and gives it to the tunnel receiver. The server
 * also remembers the Digest nonces it has issued, so that a connection can have one checked when
 * it comes back.
 */
#include "Network/Protocols/HTTP/QVHTTPServer.h"

#include "System/Log.h"
#include "System/Random.h"
#include "platform/Clock.h"

namespace
{

constexpr size_t kNonceLength = 24;
constexpr size_t kMaxNonces = 4096; // anybody can ask for one
constexpr uint32_t kConnectionsPollMs = 250;

// Null for a connection of another kind, which callers have to test.
CQVHTTPSocket* AsHttp(CQVSocket* connection)
{
    return dynamic_cast<CQVHTTPSocket*>(connection);
}

} // namespace

CQVHTTPServer::CQVHTTPServer()
{
    m_serverThread.WakeOn(GetClientsWakeSource());
    // The thread has no regular beat: it sleeps until its clients wake it or ServeStep has asked
    // for a wake-up.
    m_serverThread.SetIdleTimeout(platform::kWaitForever);
}

bool CQVHTTPServer::Start(uint16_t port)
{
    QV_INFO("http.server", "start on port %d", port);
    if (!m_running && Create(port))
    {
        // The send time-out and the admission guard are set before Listen, so that they hold for
        // the very first connection.
        SetSendTimeout(kViewerSendStallMs);
        GuardAdmission("http.server");
        m_running = Listen() && m_serverThread.Start();
        if (m_running)
            return true;
        Close();
    }
    QV_INFO("http.server", "failed start on port %d", port);
    return false;
}

void CQVHTTPServer::Stop()
{
    if (!m_running)
    {
        Close(); // a port claimed for a start that did not come
        return;
    }
    QV_INFO("http.server", "stop");
    // The thread goes first, because its step walks and detaches the connections that Close ends.
    m_serverThread.Stop();
    Close();
    m_running = false;
}

std::unique_ptr<CQVSocket> CQVHTTPServer::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    auto connection = std::make_unique<CQVHTTPSocket>();
    connection->InitAccepted(peer);
    QV_INFO("http.server", "connection from %s", platform::FormatAddress(peer.address).c_str());
    return connection;
}

bool CQVHTTPServer::ServeStep()
{
    // The counts are gathered before connections leave the list, or the bytes of those handed over
    // or purged in this step would be missing from the total.
    GatherFlowStats();
    HandOverTunnels();
    PurgeClients();
    // Without a connection nothing is due until the next one, which wakes the thread.
    if (HasClients())
        m_serverThread.WakeWithin(kConnectionsPollMs);
    return false;
}

void CQVHTTPServer::GatherFlowStats()
{
    const auto lock = GetClients().Lock();
    for (const auto& connection : GetClients())
        connection->TransferFlowStat(m_flowStat);
}

void CQVHTTPServer::HandOverTunnels()
{
    // Held during the whole hand-over, so SetRTSPServer waits until no call to the former receiver
    // is under way. Without a receiver the tunnels stay in the list.
    const auto receiver = m_tunnelReceiver.Lock();
    if (!*receiver)
        return;
    while (std::unique_ptr<CQVHTTPSocket> connection = DetachNextTunnel())
    {
        // The request thread wrote the fields read below and uses the server pointer, so it must
        // have ended before either is touched.
        connection->m_requestThread.Stop();
        connection->SetServer(nullptr);
        // Copies, because the receiver owns the connection from the call on and may destroy it
        // while it still needs the texts.
        const std::string method = connection->m_method;
        const std::string url = connection->m_url;
        const std::string headers = connection->m_headers;
        (*receiver)->AcceptTunnel(std::move(connection), method, url, headers);
    }
}

std::unique_ptr<CQVHTTPSocket> CQVHTTPServer::DetachNextTunnel()
{
    // One lock covers the search and the detaching, so that the connection found cannot vanish in
    // between.
    const auto lock = GetClients().Lock();
    const CQVSocket* tunnel = GetClients().FindIf([](CQVSocket& client) { return AsHttp(&client) && AsHttp(&client)->m_tunnel; });
    return std::unique_ptr<CQVHTTPSocket>(tunnel ? AsHttp(DetachClient(tunnel).release()) : nullptr);
}

std::string CQVHTTPServer::IssueNonce(std::string_view realm)
{
    const auto nonces = m_nonces.Lock();
    // At 4096 entries the oldest makes room, and a browser that still uses it is treated as having
    // a stale nonce.
    if (nonces->size() == kMaxNonces)
        nonces->pop_front();
    nonces->push_back({std::string(realm), RandomString(kNonceLength), platform::TickMs()});
    return nonces->back().nonce;
}

bool CQVHTTPServer::IsNonceValid(std::string_view realm, std::string_view nonce) const
{
    const auto nonces = m_nonces.Lock();
    const auto issued = std::ranges::find(*nonces, nonce, &IssuedNonce::nonce);
    // An age of 299,999 ms still counts, 300,000 ms no longer does.
    return issued != nonces->end() && issued->realm == realm && platform::TickMs() - issued->issueTickMs < kNonceLifetimeMs;
}
