#include "Notification/QVTCPNotifyServer.h"

#include "System/App/Audit.h"
#include "System/Log.h"

bool CQVTCPNotifyIn::Matches(const CQVBuffer& block) const
{
    return block.FindString(m_message) != CQVBuffer::npos;
}

CQVTCPNotifyServer::CQVTCPNotifyServer() : ConfigList({"TCPNOTIFYSERVER", "TCPNOTIFY", "tcp-notification-server", "notification"})
{
    m_thread.WakeOn(m_socket.GetClientsWakeSource());
}

void CQVTCPNotifyServer::SetDefaults()
{
    m_port = kDefaultPort;
    DeleteAll();
}

bool CQVTCPNotifyServer::Start()
{
    if (m_thread.IsStarted())
        return true;
    for (const auto& input : *this)
        input->GetIO().SetRawValue(0);
    // A sender has no password: a notification is all it proves. It may wait for its first as long as it likes, but when the
    // port is full the one that has sent none for the longest, of the address that holds the most, gives way.
    m_socket.GuardAdmission("tcp.notification", {.proof = PeerProof::Message});
    if (m_socket.Create(m_port) && m_socket.Listen() && m_thread.Start())
        return true;
    m_socket.Close();
    return false;
}

void CQVTCPNotifyServer::Stop()
{
    m_thread.Stop();
    for (const CQVSocket* connection : ListConnections())
        m_thread.StopWakingOn(connection->GetWakeSource());
    m_socket.Close();
}

bool CQVTCPNotifyServer::Step()
{
    for (CQVSocket* connection : ListConnections())
        Serve(*connection);
    return false;
}

// While the server runs only its own thread removes a connection, so they stay valid without the lock.
std::vector<CQVSocket*> CQVTCPNotifyServer::ListConnections() const
{
    std::vector<CQVSocket*> connections;
    const auto lock = m_socket.GetClients().Lock();
    for (const auto& connection : m_socket.GetClients())
        connections.push_back(connection.get());
    return connections;
}

void CQVTCPNotifyServer::Serve(CQVSocket& connection)
{
    m_thread.WakeOn(connection.GetWakeSource());

    // Asked before reading: a sender that hangs up at once must not lose its text.
    const bool ended = !connection.IsConnected();
    const bool hangUp = connection.ReadAll(m_block) && Dispatch(connection);
    connection.TransferFlowStat(m_flowStat);
    if (ended || hangUp)
    {
        m_thread.StopWakingOn(connection.GetWakeSource());
        m_socket.RemoveClient(&connection);
    }
}

// True when an input that matched wants the connection closed. A block that matched is a whole notification; bytes that match
// nothing prove nothing.
bool CQVTCPNotifyServer::Dispatch(CQVSocket& connection)
{
    const CQVSocket::TInfos peer = connection.GetInfos();
    const std::string text = m_block.ToString();
    bool hangUp = false;
    for (const auto& input : *this)
    {
        if (!input->Matches(m_block))
            continue;
        input->GetIO().SetRawValue(1);
        // The sender has proven that it knows a notification: it keeps its connection as a client that has logged in does.
        connection.SetLoggedIn(true);
        AuditLog(AuditEvent::NotificationReceived, {input->GetName(), text});
        QV_INFO("tcp.notification", "receive tcp message '%s' from %s:%d", text.c_str(), peer.address.c_str(), peer.port);
        hangUp = hangUp || input->GetClose();
    }
    return hangUp;
}

void CQVTCPNotifyIn::ExchangeSettings(SettingsArchive& archive)
{
    archive.Value({"MESSAGE", "message"}, m_message);
    archive.Value({"CLOSE", "close"}, m_close);
}
