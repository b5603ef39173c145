#include "Network/Protocols/SIP/QVSIPClient.h"

#include "Network/LinkFault.h"
#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"

#include <charconv>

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

size_t HeaderLength(std::string_view message)
{
    const size_t end = message.find("\r\n\r\n");
    return end == std::string_view::npos ? message.size() : end;
}

// The lines of the answer's description that begin with `prefix`, without it.
std::vector<std::string_view> FindSdpLines(std::string_view answer, std::string_view prefix)
{
    std::vector<std::string_view> found;
    std::string_view body = answer.substr(std::min(answer.size(), HeaderLength(answer)));
    while (!body.empty())
    {
        const size_t end = body.find_first_of("\r\n");
        const std::string_view line = body.substr(0, end);
        if (line.starts_with(prefix))
            found.push_back(line.substr(prefix.size()));
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return found;
}

std::optional<uint16_t> ParsePort(std::string_view text)
{
    uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port == 0)
        return std::nullopt;
    return port;
}

std::string_view StatusOf(std::string_view answer)
{
    const std::string_view line = answer.substr(0, answer.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : Trim(line.substr(space + 1));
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
    m_endFault = {};
    m_endReason.clear();
    m_state = State::Start;
    m_opened = true;
    return true;
}

void CQVSIPClient::Close()
{
    if (m_state == State::InCall || m_state == State::AnsweredWithoutAudio)
        HangUp();
    else if (m_state == State::WaitForAnswer && m_provisional)
        Send("cancel", m_dialog->BuildCancel(), m_device);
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
    m_socket.TakeWholeDatagrams();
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
    if (!address)
    {
        NoteEnd({LinkFault::UnknownHost}, "the device's name has no address");
        return EndCall();
    }
    if (!OpenSipSocket())
    {
        NoteEnd({}, "no local port for SIP");
        return EndCall();
    }
    m_device.address = *address;

    // The audio port is opened before the offer names it, while another can still be chosen.
    m_audio.Open();
    m_dialog.emplace(SipDialog::Parties{FindLocalAddress(m_device), m_port.GetFirst(), m_deviceName, m_callNumber});
    if (!Send("invite", m_dialog->BuildInvite(m_dialog->BuildSDP(m_audio.GetPort(), m_payloadType)), m_device))
    {
        NoteEnd({}, "the invitation could not be sent");
        return EndCall();
    }
    m_provisional = false;
    m_invitedAt = platform::Tick32();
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
        NoteEnd({LinkFault::Closed}, "hung up by the device");
        EndCall();
    }
    else if (!AnswersInvite(message))
        return;
    else if (message.starts_with("SIP/2.0 1"))
        m_provisional |= waiting;
    else if (waiting)
        OnAnswer(message);
    else if (m_state == State::Cancelling)
        OnLateAnswer(message);
    else if (IsSuccess(message)) // our ACK was lost; without one the device would hang up after 32 s
        Send("ack", m_dialog->BuildAck(true), m_device);
}

void CQVSIPClient::OnAnswer(std::string_view answer)
{
    m_dialog->TakeFinalAnswer(answer);
    const bool acknowledged = Send("ack", m_dialog->BuildAck(IsSuccess(answer)), m_device);
    if (!IsSuccess(answer))
    {
        NoteEnd(ClassifyStatusLine(answer), "call refused : " + std::string(StatusOf(answer)));
        return EndCall();
    }
    if (!acknowledged)
    {
        NoteEnd({}, "the acknowledgement could not be sent");
        return HangUp();
    }
    if (HeaderLength(answer) > kLargestHeader)
    {
        NoteEnd({LinkFault::BadAnswer}, "answer refused : header too large");
        return HangUp();
    }
    if (FindSdpLines(answer, "m=audio").empty())
    {
        NoteEnd({LinkFault::BadAnswer}, "answer refused : no audio");
        m_state = State::AnsweredWithoutAudio;
        return;
    }
    uint16_t port = 0;
    if (const std::optional<std::string> fault = FindMediaFault(answer, port))
    {
        NoteEnd({LinkFault::BadAnswer}, "answer refused : " + *fault);
        return HangUp();
    }

    // The audio goes to the device itself, whatever address its answer names.
    m_endFault = {};
    m_endReason.clear();
    m_audio.Start({m_device.address, port}, m_payloadType);
    m_timer.Start(kKeepAlivePeriodMs);
    m_state = State::InCall;
}

// What the device answers to the INVITE after the CANCEL crossed its answer: a refusal is acknowledged, a success acknowledged
// and hung up, since nobody waits for the call any more.
void CQVSIPClient::OnLateAnswer(std::string_view answer)
{
    m_dialog->TakeFinalAnswer(answer);
    Send("ack", m_dialog->BuildAck(IsSuccess(answer)), m_device);
    if (IsSuccess(answer))
        return HangUp();
    EndCall();
}

// Why the description's audio cannot be used; nothing when the first audio line has a port, a payload type that was offered,
// and the addresses are valid. `port` is then the device's port for it.
std::optional<std::string> CQVSIPClient::FindMediaFault(std::string_view answer, uint16_t& port) const
{
    const std::string_view media = Trim(FindSdpLines(answer, "m=audio").front());
    const std::vector<std::string> words = SplitString(media, " ");
    const std::string_view portText =
        words.empty() ? std::string_view() : std::string_view(words.front()).substr(0, words.front().find('/'));
    const std::optional<uint16_t> parsed = ParsePort(portText);
    if (!parsed)
        return "audio port '" + std::string(portText.substr(0, 20)) + "' not valid";
    const std::string offered = FormatInt32(m_payloadType);
    if (words.size() < 3 || std::find(words.begin() + 2, words.end(), offered) == words.end())
        return "no payload type " + offered + " in 'm=audio " + std::string(media.substr(0, 60)) + "'";
    for (const std::string_view connection : FindSdpLines(answer, "c="))
    {
        if (!connection.starts_with("IN IP4"))
            continue;
        const std::string_view address = Trim(connection.substr(std::string_view("IN IP4").size()));
        const std::string_view host = address.substr(0, address.find('/'));
        const bool dotted = !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
        if (host.empty() || (dotted && !platform::ParseAddress(host)))
            return "address '" + std::string(connection.substr(0, 60)) + "' not valid";
    }
    port = *parsed;
    return std::nullopt;
}

// A device that rings and is never answered is told to stop ringing (RFC 3261 9.1). A CANCEL may only follow a provisional
// answer; without one the INVITE is merely left.
void CQVSIPClient::GiveUpWaiting()
{
    const uint32_t seconds = (platform::Tick32() - m_invitedAt + 500) / 1000;
    NoteEnd({LinkFault::TimedOut}, Format("no answer after %u s", seconds));
    if (!m_provisional)
        return EndCall();
    Send("cancel", m_dialog->BuildCancel(), m_device);
    m_timer.Start(kAnswerTimeoutMs);
    m_state = State::Cancelling;
}

void CQVSIPClient::NoteEnd(TLinkFault fault, std::string reason)
{
    m_endFault = std::move(fault);
    m_endReason = std::move(reason);
}

bool CQVSIPClient::OnTimer()
{
    switch (m_state)
    {
    case State::WaitForAnswer: GiveUpWaiting(); return true;
    case State::Cancelling: EndCall(); return true;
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
