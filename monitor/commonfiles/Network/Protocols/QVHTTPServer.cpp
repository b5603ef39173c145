#include "monitor/commonfiles/Network/Protocols/QVHTTPServer.h"

#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Monitor
{

// The connections' threads call the server and its thread calls CreateSocket, so it is stopped while all of it is whole, by its
// owner. A debug build ends the process on a server that nobody stopped, so that the owner that forgot shows in the first test.
CQVHTTPServer::~CQVHTTPServer()
{
#ifndef NDEBUG
    if (IsOpen())
    {
        std::fprintf(stderr, "http server destroyed while listening: its owner stops it first\n");
        std::fflush(stderr);
        std::abort();
    }
#endif
}

bool CQVHTTPServer::Start(uint16_t port)
{
    LogInfo("http.server", "start on port %d", port);
    if (Listen(port) && m_thread.Start())
        return true;
    LogInfo("http.server", "failed start on port %d", port);
    return false;
}

void CQVHTTPServer::SetAllowedOrigins(std::string_view origins)
{
    m_allowedOrigins.clear();
    for (std::string& origin : SplitStringRange(origins, " \t"))
        if (!origin.empty())
            m_allowedOrigins.push_back(std::move(origin));
}

bool CQVHTTPServer::IsOriginAllowed(std::string_view origin) const
{
    return !origin.empty() && std::ranges::find(m_allowedOrigins, origin) != m_allowedOrigins.end();
}

void CQVHTTPServer::Stop()
{
    if (!IsOpen())
        return;
    LogInfo("http.server", "stop");
    LogDebug("http.server", "stop 1");
    m_thread.Stop();
    LogDebug("http.server", "stop 2");
    DropConnections(0);
    LogDebug("http.server", "stop 3");
    Close();
    LogDebug("http.server", "stop 4");
}

std::shared_ptr<CQVTCPSocket> CQVHTTPServer::CreateSocket(const TPeerAddress& peer)
{
    m_refused = !Admits(peer);
    if (m_refused)
        return nullptr;
    LogInfo("http.server", "connection from %s", peer.address.c_str());
    return std::make_shared<CQVHTTPSocket>(*this);
}

bool CQVHTTPServer::Admits(const TPeerAddress& peer)
{
    DropConnections(m_admission.GetLimits().connections);
    std::vector<CQVAdmission::TSeat> seats;
    std::vector<decltype(m_accepted.begin())> connections;
    for (auto connection = m_accepted.begin(); connection != m_accepted.end(); ++connection)
    {
        const auto& http = static_cast<const CQVHTTPSocket&>(**connection);
        seats.push_back(
            {.group = http.GetAddressGroup(), .quietSinceMs = http.GetQuietSinceMs(), .proven = http.HasSentWholeRequest()});
        connections.push_back(connection);
    }
    const CQVAdmission::TJudgement judgement = m_admission.Judge(peer.address, seats, platform::TickMs());
    switch (judgement.verdict)
    {
    case CQVAdmission::Verdict::Admit: return true;
    case CQVAdmission::Verdict::Refuse: return false;
    case CQVAdmission::Verdict::Displace: break;
    }
    const auto displaced = connections[judgement.victim];
    auto& connection = static_cast<CQVHTTPSocket&>(**displaced);
    LogInfo("http.server", "%s: a connection %s makes room for %s -> close", connection.GetPeer().address.c_str(),
            connection.HasSentWholeRequest() ? "whose answer waits for its reader" : "that has sent no whole request",
            peer.address.c_str());
    connection.Stop();
    m_bandwidth.Add(connection.GetBandwidth().TakePeriod());
    m_accepted.erase(displaced);
    return true;
}

bool CQVHTTPServer::Run()
{
    const bool accepted = Accept() != nullptr || std::exchange(m_refused, false);
    if (!accepted && errno == EAGAIN) // after any other failure the listener stays readable, and a pause is better
        m_thread.WakeOnReadable(GetDescriptor());
    DropConnections(m_admission.GetLimits().connections);
    return accepted;
}

// Those that have finished, and the oldest of the others beyond the cap. Their traffic is added to the server's on the way.
void CQVHTTPServer::DropConnections(size_t keptAtMost)
{
    size_t kept = 0;
    for (auto next = m_accepted.end(); next != m_accepted.begin();)
    {
        auto& connection = static_cast<CQVHTTPSocket&>(**--next);
        const bool dropped = connection.IsFinished() || ++kept > keptAtMost;
        if (dropped)
            connection.Stop();
        if (dropped && connection.EndedLate())
            m_admission.Penalise(connection.GetAddressGroup(), platform::TickMs());
        m_bandwidth.Add(connection.GetBandwidth().TakePeriod());
        if (dropped)
            next = m_accepted.erase(next);
    }
}

} // namespace Monitor
