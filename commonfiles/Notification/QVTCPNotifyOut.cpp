#include "Notification/QVTCPNotifyOut.h"

#include "Network/QVSocket.h"
#include "System/App/Audit.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kHangUpTimeoutMs = 500;

class OneWayConnection : public CQVSocket
{
public:
    // Closing at once would reset the connection if the peer says anything, and a reset can overtake the text.
    void HangUp()
    {
        const std::scoped_lock lifecycle(m_lifecycle);
        GetHandle().StopSending();
        CQVThread::WaitUntil(
            GetWakeSource(), [this] { return !IsConnected(); }, kHangUpTimeoutMs);
    }
};

} // namespace

NotificationOutput::TResult CQVTCPNotifyOut::Send()
{
    const auto [address, port, message] = m_settings.Get();
    OneWayConnection connection;
    if (!connection.Create() || !connection.Connect(port, address, kConnectTimeoutMs) || !connection.SendText(message))
    {
        QV_INFO("tcp.notification", "tcp message '%s' to %s:%d not sent", message.c_str(), address.c_str(), port);
        return IsUnset(address) ? Outcome::Refused : Outcome::Unreachable;
    }
    QV_INFO("tcp.notification", "send tcp message '%s' to %s:%d", message.c_str(), address.c_str(), port);
    AuditLog(AuditEvent::NotificationSent, {GetIO().GetOwnerName(), message});
    connection.HangUp();
    connection.TransferFlowStat(m_flowStat);
    // A receiver that ends the connection with the message unread, as one that closes at once does, has not taken it.
    if (connection.WasResetByPeer())
    {
        QV_INFO("tcp.notification", "tcp message '%s' to %s:%d reset by the peer", message.c_str(), address.c_str(), port);
        return Outcome::Unreachable;
    }
    return Outcome::Delivered;
}

std::string CQVTCPNotifyOut::GetTarget() const
{
    const TSettings settings = m_settings.Get();
    return settings.address + ":" + std::to_string(settings.port);
}

void CQVTCPNotifyClient::CollectFlowStats(CQVFlowStat& total)
{
    const auto lock = Lock();
    for (const auto& output : *this)
        output->CollectFlowStat(total);
}

void CQVTCPNotifyOut::ExchangeSettings(SettingsArchive& archive)
{
    const auto settings = m_settings.Lock();
    archive.Value({"ADDRESS", "address"}, settings->address);
    archive.Value({"PORT", "port"}, settings->port);
    archive.Value({"MESSAGE", "message"}, settings->message);
}
