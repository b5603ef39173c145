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

std::string_view ContentLengthOf(std::string_view message)
{
    const std::string_view value = FindHeaderValue(message, "Content-Length");
    return value.empty() ? FindHeaderValue(message, "l") : value;
}

// Up to its Content-Length, when it has one (RFC 3261 18.3).
std::string_view BodyOf(std::string_view message)
{
    const size_t end = message.find("\r\n\r\n");
    const std::string_view body = end == std::string_view::npos ? std::string_view() : message.substr(end + 4);
    const std::optional<size_t> length = ParseContentLength(ContentLengthOf(message));
    return length ? body.substr(0, *length) : body;
}

// A datagram that holds less than its Content-Length announces was cut on its way, or lies.
bool HasWholeBody(std::string_view message)
{
    const std::string_view announced = ContentLengthOf(message);
    if (announced.empty())
        return true;
    const std::optional<size_t> length = ParseContentLength(announced);
    const size_t end = message.find("\r\n\r\n");
    return length && end != std::string_view::npos && message.size() - end - 4 >= *length;
}

// One host that the sound may go to, or none (0.0.0.0, which holds the call): no group and no broadcast.
bool IsUnicastHostOrHold(uint32_t address)
{
    constexpr uint32_t kFirstGroup = 0xE0000000; // 224.0.0.0, and above it the groups, the reserved range and the broadcast
    return address < kFirstGroup;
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

std::string_view StatusOf(std::string_view answer)
{
    const std::string_view line = answer.substr(0, answer.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    return space == std::string_view::npos ? line : Trim(line.substr(space + 1));
}

// RFC 3261 12.2.1.2: the device has lost the dialog, or its answer to a request within it never came.
bool EndsTheDialog(std::string_view answer)
{
    return answer.starts_with("SIP/2.0 481") || answer.starts_with("SIP/2.0 408");
}

// What tells a retransmission of a request from a new one: its sequence and its branch.
std::string TransactionOf(std::string_view request)
{
    const std::string_view via = FindHeaderValue(request, "Via");
    return std::string(FindHeaderValue(request, "CSeq")) + " " + std::string(ValueAfter(via, "branch=", "; ,"));
}

// RFC 3261 18.2.2 over UDP: to the address that the request came from, at the port of its top Via, or at the port that it
// came from when the Via asks for that (rport, RFC 3581) or cannot be read.
platform::Endpoint FindAnswerDestination(std::string_view request, const platform::Endpoint& sender)
{
    constexpr std::string_view kUdp = "SIP/2.0/UDP ";
    const std::string_view via = FindHeaderValue(request, "Via");
    if (!via.starts_with(kUdp))
        return sender;
    const std::string_view rest = via.substr(kUdp.size());
    const size_t end = rest.find_first_of(";,");
    const std::string_view sentBy = Trim(rest.substr(0, end));
    const std::string_view parameters = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (Contains(parameters.substr(0, parameters.find(',')), ";rport"))
        return sender;
    const size_t colon = sentBy.rfind(':');
    if (colon == std::string_view::npos)
        return {sender.address, 5060};
    const std::optional<uint16_t> port = ParseSipPort(sentBy.substr(colon + 1));
    return {sender.address, port ? *port : sender.port};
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
    m_target = m_device;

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
    if (!message.starts_with("SIP/2.0 "))
        return OnRequest(message);
    if (!HasWholeBody(message))
        return QV_WARNING(kSipLog, "answer dropped : shorter than its Content-Length");
    if (!m_dialog->Concerns(message))
        return;

    if (!AnswersInvite(message))
    {
        if (IsInCall() && EndsTheDialog(message))
        {
            NoteEnd({LinkFault::Closed}, "the device lost the call : " + std::string(StatusOf(message)));
            EndCall();
        }
    }
    else if (message.starts_with("SIP/2.0 1"))
        m_provisional |= waiting;
    else if (waiting)
        OnAnswer(message);
    else if (m_state == State::Cancelling)
        OnLateAnswer(message);
    else if (IsSuccess(message)) // our ACK was lost; without one the device would hang up after 32 s
        Send("ack", m_dialog->BuildAck(true), m_target);
}

// Every request of the dialog gets an answer (RFC 3261 12.2.2), but only from the device: one that anybody else sends, who may
// have seen the Call-ID, could end the call or move its sound.
void CQVSIPClient::OnRequest(std::string_view request)
{
    const uint32_t sender = m_datagram.sender.address;
    if (sender != m_device.address && sender != m_target.address)
    {
        QV_WARNING(kSipLog, "request from %s dropped : not the device", platform::FormatAddress(sender).c_str());
        return;
    }
    const std::string_view method = request.substr(0, request.find(' '));
    if (!HasWholeBody(request))
    {
        QV_WARNING(kSipLog, "%.*s refused : shorter than its Content-Length", QV_TEXT(method));
        if (method != "ACK")
            Answer(request, m_dialog->BuildAnswer(request, "400 Bad Request"));
        return;
    }
    // A request of another call, or of one that has ended, or one that bears our Call-ID and not both our tags.
    if (!m_dialog->IsWithin(request))
    {
        QV_INFO(kSipLog, "%.*s of an unknown dialog", QV_TEXT(method));
        if (method != "ACK")
            Answer(request, m_dialog->BuildAnswer(request, "481 Call/Transaction Does Not Exist"));
        return;
    }
    if (method == "ACK") // of our answer to a new INVITE, with the device's description when that INVITE had none
    {
        if (const std::optional<std::string> fault = IsInCall() ? Redirect(BodyOf(request)) : std::nullopt)
            QV_WARNING(kSipLog, "new description refused : %s", fault->c_str());
        return;
    }
    if (method == "BYE")
    {
        Answer(request, m_dialog->BuildAnswer(request, "200 OK"));
        NoteEnd({LinkFault::Closed}, "hung up by the device");
        return EndCall();
    }
    if (!IsInCall())
        return;
    if (method == "INVITE")
        return OnReinvite(request);
    Answer(request,
           m_dialog->BuildAnswer(request, method == "OPTIONS" || method == "CANCEL" ? "200 OK" : "405 Method Not Allowed"));
}

// A new description from the device within the call (RFC 3261 14.2): the sound follows it, or the call goes on as it was and
// the device hears why not. One that repeats the last INVITE, whose answer was lost, gets the same answer again.
void CQVSIPClient::OnReinvite(std::string_view request)
{
    const std::string transaction = TransactionOf(request);
    if (transaction != m_lastReinvite)
    {
        const std::optional<std::string> fault = Redirect(BodyOf(request));
        if (fault)
            QV_WARNING(kSipLog, "new invite refused : %s", fault->c_str());
        const std::string sdp = m_dialog->BuildSDP(m_audio.GetPort(), m_payloadType);
        m_lastReinvite = transaction;
        m_lastReinviteAnswer =
            fault ? m_dialog->BuildAnswer(request, "488 Not Acceptable Here") : m_dialog->BuildAnswer(request, "200 OK", sdp);
    }
    Answer(request, m_lastReinviteAnswer);
}

// Moves the sound where the description says: the port of its first audio line, at the address of its connection line. An
// INVITE without one asks for our offer, and changes nothing. Answers why it cannot be followed.
std::optional<std::string> CQVSIPClient::Redirect(std::string_view description)
{
    if (Trim(description).empty())
        return std::nullopt;
    const std::string message = "\r\n\r\n" + std::string(description);
    if (FindSdpLines(message, "m=audio").empty())
        return "no audio";
    uint16_t port = 0;
    if (std::optional<std::string> fault = FindMediaFault(message, port))
        return fault;
    uint32_t address = m_device.address;
    if (const std::optional<std::string_view> connection = FindConnectionAddress(message))
    {
        // A group's address bears its time to live or its count after a slash (RFC 8866 5.7).
        const std::string shown = "address '" + std::string(connection->substr(0, 60)) + "'";
        if (Contains(*connection, "/"))
            return shown + " not one unicast host";
        const std::optional<uint32_t> named = platform::ResolveHost(*connection, CQVThread::IsCurrentStopRequested);
        if (!named)
            return shown + " has no address";
        address = *named;
        if (!IsUnicastHostOrHold(address))
            return shown + " not one unicast host";
    }
    m_audio.Retarget({address, port});
    return std::nullopt;
}

void CQVSIPClient::Answer(std::string_view request, std::string answer)
{
    Send("answer", answer, FindAnswerDestination(request, m_datagram.sender));
}

void CQVSIPClient::OnAnswer(std::string_view answer)
{
    m_dialog->TakeFinalAnswer(answer);
    FindRemoteTarget();
    const bool acknowledged = Send("ack", m_dialog->BuildAck(IsSuccess(answer)), IsSuccess(answer) ? m_target : m_device);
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
    m_lastReinvite.clear();
    m_audio.Start({m_device.address, port}, m_payloadType);
    m_timer.Start(kKeepAlivePeriodMs);
    m_state = State::InCall;
}

// The requests of the dialog go where the device's Contact says (RFC 3261 12.1.2), or to the first address when it names none
// that can be reached.
void CQVSIPClient::FindRemoteTarget()
{
    m_target = m_device;
    const std::optional<SipDialog::Target>& target = m_dialog->GetRemoteTarget();
    if (!target)
        return;
    const std::optional<uint32_t> address = platform::ResolveHost(target->host, CQVThread::IsCurrentStopRequested);
    if (!address)
        return QV_WARNING(kSipLog, "contact %s has no address : requests go to the first one", target->uri.c_str());
    m_target = {*address, target->port};
}

// What the device answers to the INVITE after the CANCEL crossed its answer: a refusal is acknowledged, a success acknowledged
// and hung up, since nobody waits for the call any more.
void CQVSIPClient::OnLateAnswer(std::string_view answer)
{
    m_dialog->TakeFinalAnswer(answer);
    FindRemoteTarget();
    Send("ack", m_dialog->BuildAck(IsSuccess(answer)), IsSuccess(answer) ? m_target : m_device);
    if (IsSuccess(answer))
        return HangUp();
    EndCall();
}

// The address of the connection line that the first audio line follows, its own or the session's, as it stands.
std::optional<std::string_view> CQVSIPClient::FindConnectionAddress(std::string_view message)
{
    enum class Section
    {
        Session,
        Audio,
        Other
    };
    std::optional<std::string_view> session;
    std::optional<std::string_view> media;
    Section section = Section::Session;
    for (std::string_view body = message.substr(std::min(message.size(), HeaderLength(message))); !body.empty();)
    {
        const size_t end = body.find_first_of("\r\n");
        const std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (line.starts_with("m="))
        {
            if (section == Section::Audio)
                break;
            section = line.starts_with("m=audio") ? Section::Audio : Section::Other;
        }
        else if (line.starts_with("c=IN IP4") && section != Section::Other)
        {
            const std::string_view address = Trim(line.substr(std::string_view("c=IN IP4").size()));
            (section == Section::Audio ? media : session) = address;
        }
    }
    return media ? media : session;
}

// Why the description's audio cannot be used; nothing when the first audio line has a port, a payload type that was offered,
// and the addresses are valid. `port` is then the device's port for it.
std::optional<std::string> CQVSIPClient::FindMediaFault(std::string_view answer, uint16_t& port) const
{
    const std::string_view media = Trim(FindSdpLines(answer, "m=audio").front());
    const std::vector<std::string> words = SplitString(media, " ");
    const std::string_view portText =
        words.empty() ? std::string_view() : std::string_view(words.front()).substr(0, words.front().find('/'));
    const std::optional<uint16_t> parsed = ParseSipPort(portText);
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
    case State::InCall: Send("option", m_dialog->BuildOptions(), m_target); return true;
    default: return false;
    }
}

void CQVSIPClient::HangUp()
{
    Send("bye", m_dialog->BuildBye(), m_target);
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
