#include "monitor/App/QVPipeServer.h"

#include "monitor/commonfiles/System/QVLog.h"
#include "platform/Clock.h"

#include <string>
#include <vector>

namespace Monitor
{
namespace
{
constexpr int64_t kMessageTimeoutMs = 5000;
} // namespace

void CQVPipeServer::Open(const std::string& name)
{
    m_name = name;
    if (!m_pipe.Create(name))
        LogError("monitor", "create pipe '%s' failed : %d", name.c_str(), platform::LastError());
}

void CQVPipeServer::Close()
{
    m_clients.clear();
    m_pipe.Close();
}

bool CQVPipeServer::Serve(CQVThread& thread)
{
    // Every connection that waits in the kernel's queue is judged at once, so that a flood does not keep the queue full and
    // its rate, not the admission rule, decide who comes in.
    for (size_t taken = 0; taken < kMostClients; ++taken)
    {
        auto connection = m_pipe.Accept();
        if (!connection)
            break;
        Admit(std::move(connection));
    }

    bool handled = false;
    const int64_t nowMs = platform::TickMs();
    for (auto client = m_clients.begin(); client != m_clients.end();)
    {
        const bool done = TakeMessage(*client);
        handled = handled || done;
        if (const uint64_t received = client->connection->GetReceivedCount(); received != client->receivedCount)
        {
            client->receivedCount = received;
            client->quietSinceMs = nowMs;
        }
        const bool late = !done && !client->connection->HasEnded() && client->limit.IsExpired();
        if (late)
            m_admission.Penalise(client->group, nowMs);
        client = done || late || client->connection->HasEnded() ? m_clients.erase(client) : std::next(client);
    }

    thread.WakeOnReadable(m_pipe.GetDescriptor());
    for (const TClient& client : m_clients)
        thread.WakeOnReadable(client.connection->GetDescriptor());
    return handled;
}

void CQVPipeServer::Admit(std::unique_ptr<CQVPipeConnection> connection)
{
    const int64_t nowMs = platform::TickMs();
    std::string group = "user " + std::to_string(connection->GetPeer().identity.user);
    std::vector<platform::AdmissionRule::Seat> seats;
    for (const TClient& client : m_clients)
        seats.push_back({.group = client.group, .quietSinceMs = client.quietSinceMs});
    const platform::AdmissionRule::Judgement judgement = m_admission.JudgeSeats(group, seats, nowMs);
    using Verdict = platform::AdmissionRule::Verdict;
    if (judgement.beginsEpisode)
    {
        const bool ofUser = judgement.cap == platform::AdmissionRule::Cap::Address;
        LogWarning("monitor", "pipe '%s': %s from now on, %zu open from %s, the most", m_name.c_str(),
                   judgement.verdict == Verdict::Refuse ? "connections refused" : "the quietest connections make room",
                   ofUser ? kMostClientsOfOneUser : kMostClients, ofUser ? group.c_str() : "all users");
    }
    if (judgement.verdict == Verdict::Refuse)
        return;
    if (judgement.verdict == Verdict::Displace)
        m_clients.erase(std::next(m_clients.begin(), static_cast<std::ptrdiff_t>(judgement.victim)));
    m_clients.push_back({std::move(connection), CQVTimeout(kMessageTimeoutMs), {}, std::move(group), nowMs, 0});
}

} // namespace Monitor
