#include "Network/Protocols/RTP/Server/QVRTSPServer.h"

#include "Network/Protocols/RTP/RtspText.h"
#include "Network/Protocols/RTP/Server/QVSockRTSP.h"
#include "System/Log.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"

namespace
{

constexpr uint32_t kSessionsPollMs = 250;

} // namespace

CQVRTSPServer::CQVRTSPServer()
{
    m_thread.WakeOn(GetClientsWakeSource());
    m_thread.SetIdleTimeout(platform::kWaitForever);
}

CQVRTSPServer::~CQVRTSPServer() = default;

bool CQVRTSPServer::Start(uint16_t port)
{
    if (m_started)
        return true;
    QV_INFO(kRtspServerLog, "start on port %d", port);
    SetSendTimeout(kViewerSendStallMs);
    GuardAdmission(kRtspServerLog);
    {
        const std::lock_guard lock(m_tunnelMutex);
        m_tunnelAdmission = std::make_unique<CQVAdmission>(kRtspServerLog, TAdmissionLimits::FromSetup());
    }
    if (!GetWrapper() || !Create(port, kNoDelay) || !Listen() || !m_thread.Start())
    {
        Close();
        QV_INFO(kRtspServerLog, "failed start on port %d", port);
        return false;
    }
    m_started = true;
    return true;
}

void CQVRTSPServer::Stop()
{
    if (!m_started.exchange(false))
    {
        Close(); // a port claimed for a start that did not come
        return;
    }
    QV_INFO(kRtspServerLog, "stop");
    m_thread.Stop();
    Close();

    Tunnels tunnels;
    const std::lock_guard lock(m_tunnelMutex);
    tunnels.swap(m_tunnels);
}

std::unique_ptr<CQVSockRTSP> CQVRTSPServer::MakeSession()
{
    return std::make_unique<CQVSockRTSP>(m_source.Get(), m_flowStat, m_thread);
}

std::unique_ptr<CQVSocket> CQVRTSPServer::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    std::unique_ptr<CQVSockRTSP> session = MakeSession();
    session->InitAccepted(peer);
    return session;
}

bool CQVRTSPServer::AcceptTunnel(std::unique_ptr<CQVSocket> connection, std::string_view method, std::string_view url,
                                 std::string_view headers)
{
    const std::string cookie(ValueAfter(headers, "x-sessioncookie: "));
    const bool qualifies = url.starts_with("/stream?") && Contains(headers, kTunnelContentType) && !cookie.empty() &&
                           (method == "GET" || method == "POST");

    // A connection that no session takes is closed as the argument goes, after the lock.
    const std::lock_guard lock(m_tunnelMutex);
    if (!m_started || !qualifies)
        return false;
    if (!m_tunnels.contains(cookie) && !AdmitsTunnel(connection->GetInfos().address))
        return false;
    std::unique_ptr<CQVSockRTSP>& session = m_tunnels[cookie];
    if (!session)
        session = MakeSession();
    session->AttachTunnel(method == "GET" ? CQVSockRTSP::Half::Get : CQVSockRTSP::Half::Post, connection);
    m_thread.Wake(); // which may sleep for want of sessions
    return true;
}

// A tunnel is a client of this server as a direct one is, and follows the same rule of admission: one that has not logged in
// holds one of the places of its address, and the tunnels as many as the listener has, so that a flood of tunnels that never log
// in makes room from its own, as it would on the port of the listener. Under the lock of the tunnels.
bool CQVRTSPServer::AdmitsTunnel(const std::string& address)
{
    std::vector<CQVAdmission::TSeat> seats;
    std::vector<CQVSockRTSP*> sessions;
    for (const auto& [cookie, session] : m_tunnels)
    {
        if (session->HasTunnelEnded())
            continue;
        seats.push_back(session->GetTunnelSeat());
        sessions.push_back(session.get());
    }
    const CQVAdmission::TJudgement judgement = m_tunnelAdmission->Judge(address, seats, platform::TickMs());
    switch (judgement.verdict)
    {
    case CQVAdmission::Verdict::Admit: return true;
    case CQVAdmission::Verdict::Refuse: return false;
    case CQVAdmission::Verdict::Displace: break;
    }
    QV_INFO(kRtspServerLog, "%s: a tunnel makes room for a new one from %s -> close",
            std::string(seats[judgement.victim].group).c_str(), address.c_str());
    sessions[judgement.victim]->EndTunnel();
    return true;
}

std::vector<CQVSocket::TInfos> CQVRTSPServer::GetClientInfos() const
{
    std::vector<TInfos> infos = CQVSocket::GetClientInfos();
    const std::lock_guard lock(m_tunnelMutex);
    for (const auto& [cookie, session] : m_tunnels)
        infos.push_back(session->GetTunnelInfos());
    return infos;
}

void CQVRTSPServer::GatherFlowStats()
{
    {
        const auto lock = GetClients().Lock();
        for (const auto& session : GetClients())
            session->TransferFlowStat(m_flowStat);
    }
    const std::lock_guard lock(m_tunnelMutex);
    for (const auto& [cookie, session] : m_tunnels)
        session->TransferTunnelFlowStat();
}

bool CQVRTSPServer::ServerStep()
{
    GatherFlowStats();
    PurgeClients();
    DetachEndedTunnels().clear();
    // Without a session nothing is due until the next one, which wakes the thread.
    if (HasClients() || HasTunnels())
        m_thread.WakeWithin(kSessionsPollMs);
    return false;
}

bool CQVRTSPServer::HasTunnels() const
{
    const std::lock_guard lock(m_tunnelMutex);
    return !m_tunnels.empty();
}

CQVRTSPServer::Tunnels CQVRTSPServer::DetachEndedTunnels()
{
    Tunnels ended;
    const std::lock_guard lock(m_tunnelMutex);
    for (auto next = m_tunnels.begin(); next != m_tunnels.end();)
        if (const auto tunnel = next++; tunnel->second->HasTunnelEnded())
            ended.insert(m_tunnels.extract(tunnel));
    return ended;
}
