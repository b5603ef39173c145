#include "Network/Protocols/SIP/QVSIPClient.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

// The address that the system would send from; the host's name usually stands for a loopback address.
std::string FindLocalAddress(const platform::Endpoint& device)
{
    const platform::Socket probe = platform::Socket::Udp();
    return platform::FormatAddress(probe.StartConnect(device) ? probe.GetLocalEndpoint().address : platform::kAnyAddress);
}

bool AnswersInvite(std::string_view message)
{
    return message.starts_with("SIP/2.0 ") && Contains(FindHeaderValue(message, "CSeq"), "INVITE");
}

bool IsSuccess(std::string_view answer)
{
    return answer.starts_with("SIP/2.0 2");
}

} // namespace

void CQVSIPClient::SetReader(CQVThread* reader)
{
    m_socket.SetReader(reader);
    m_audio.GetSocket().SetReader(reader);
}

bool CQVSIPClient::Open(std::string_view device, uint16_t sipPort)
{
    if (m_opened)
        return true;
    m_deviceName = device;
    m_device.port = sipPort;
    m_state = State::Start;
    m_opened = true;
    return true;
}

void CQVSIPClient::Close()
{
    if (m_state == State::InCall || m_state == State::AnsweredWithoutAudio)
        HangUp();
    EndCall();
    m_opened = false;
}

void CQVSIPClient::TransferFlowStat(CQVFlowStat& total)
{
    m_socket.TransferFlowStat(total);
    m_audio.GetSocket().TransferFlowStat(total);
}

bool CQVSIPClient::Step()
{
    if (m_state == State::Start)
    {
        Invite();
        return true;
    }

    m_socket.ReceiveWaiting();
    m_audio.GetSocket().ReceiveWaiting();
    bool active = IsInCall() && m_audio.RelayRTP();
    if (m_socket.PopDatagram(m_datagram))
    {
        OnMessage(m_datagram.data.GetText());
        active = true;
    }
    return (m_timer.IsExpiredRestart() && OnTimer()) || active;
}

bool CQVSIPClient::OpenSipSocket()
{
    const bool opened = m_port.AcquireOne([this](uint16_t port) {
        QV_INFO(kSipLog, "create sip udp tunnel at port %d", port);
        return m_socket.Create(CQVSocketUDP::Mode::Unicast, port);
    });
    if (!opened)
        QV_INFO(kSipLog, "failed create sip udp tunnel on port %d", m_port.GetFirst());
    return opened;
}

void CQVSIPClient::Invite()
{
    const std::optional<uint32_t> address = platform::ResolveHost(m_deviceName, CQVThread::IsCurrentStopRequested);
    if (!address || !OpenSipSocket())
        return EndCall();
    m_device.address = *address;

    // The audio port is opened before the offer names it, while another can still be chosen.
    m_audio.Open();
    m_dialog.emplace(SipDialog::Parties{FindLocalAddress(m_device), m_port.GetFirst(), m_deviceName, m_callNumber});
    if (!Send("invite", m_dialog->BuildInvite(m_dialog->BuildSDP(m_audio.GetPort(), m_payloadType)), m_device))
        return EndCall();
    m_timer.Start(kAnswerTimeoutMs);
    m_state = State::WaitForAnswer;
}

void CQVSIPClient::OnMessage(std::string_view message)
{
    const bool waiting = m_state == State::WaitForAnswer;
    LogMessage(kSipLog, "read", waiting ? "invite" : "", message);
    if (waiting)
        m_timer.Restart();
    if (!m_dialog->Concerns(message))
        return;

    if (message.starts_with("BYE"))
    {
        Send("ok", SipDialog::BuildOk(message), m_datagram.sender);
        EndCall();
    }
    else if (!AnswersInvite(message) || message.starts_with("SIP/2.0 1"))
        return;
    else if (waiting)
        OnAnswer(message);
    else if (IsSuccess(message)) // our ACK was lost; without one the device would hang up after 32 s
        Send("ack", m_dialog->BuildAck(true), m_device);
}

void CQVSIPClient::OnAnswer(std::string_view answer)
{
    m_dialog->TakeFinalAnswer(answer);
    const bool acknowledged = Send("ack", m_dialog->BuildAck(IsSuccess(answer)), m_device);
    if (!IsSuccess(answer))
        return EndCall();
    if (!acknowledged)
        return HangUp();
    if (!Contains(answer, "m=audio"))
    {
        m_state = State::AnsweredWithoutAudio;
        return;
    }

    // The audio goes to the device itself, whatever address its answer names.
    m_audio.Start({m_device.address, ParseUInt16(ValueAfter(answer, "m=audio"))}, m_payloadType);
    m_timer.Start(kKeepAlivePeriodMs);
    m_state = State::InCall;
}

bool CQVSIPClient::OnTimer()
{
    switch (m_state)
    {
    case State::WaitForAnswer: EndCall(); return true;
    case State::AnsweredWithoutAudio: HangUp(); return true;
    case State::InCall: Send("option", m_dialog->BuildOptions(), m_device); return true;
    default: return false;
    }
}

void CQVSIPClient::HangUp()
{
    Send("bye", m_dialog->BuildBye(), m_device);
    EndCall();
}

void CQVSIPClient::EndCall()
{
    m_socket.Close();
    m_port.Release();
    m_audio.Close();
    m_state = State::Closed;
}

bool CQVSIPClient::Send(const char* name, std::string_view message, const platform::Endpoint& destination)
{
    LogMessage(kSipLog, "send", name, message);
    return m_socket.SendTo(std::array{AsBytes(message)}, destination);
}
