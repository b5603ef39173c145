#include "monitor/App/QVPipeServer.h"

#include "monitor/commonfiles/System/QVLog.h"

namespace Monitor
{
namespace
{
constexpr int64_t kMessageTimeoutMs = 5000;
constexpr size_t kMostClients = 64;
} // namespace

void CQVPipeServer::Open(const std::string& name)
{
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
    if (auto connection = m_pipe.Accept())
        m_clients.push_back({std::move(connection), CQVTimeout(kMessageTimeoutMs)});
    if (m_clients.size() > kMostClients)
        m_clients.pop_front();

    bool handled = false;
    for (auto client = m_clients.begin(); client != m_clients.end();)
    {
        const bool done = TakeMessage(*client);
        handled = handled || done;
        client =
            done || client->connection->HasEnded() || client->limit.IsExpired() ? m_clients.erase(client) : std::next(client);
    }

    thread.WakeOnReadable(m_pipe.GetDescriptor());
    for (const TClient& client : m_clients)
        thread.WakeOnReadable(client.connection->GetDescriptor());
    return handled;
}

} // namespace Monitor
