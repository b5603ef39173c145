#include "Periphs/Drivers/Vivotek/QVVideoVivotek6000.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/NetworkText.h"

namespace
{

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kSetupMessage =
    "SETUP VCM/1.0 \r\nChDir: downstream\r\nChNo: vonly\r\nAccept: video/jpeg,\r\nTransport: HTTP\r\n\r\n";
constexpr std::string_view kCloseMessage = "CLOSE VCM/1.0 \r\n\r\n";
constexpr std::string_view kKeepAliveMessage = "KEEP_ALIVE VCM/1.0 \r\nRecReport: plf=8\r\n\r\n";
constexpr std::string_view kClientLines = "User-Agent: VVTK (ver=40)\r\n";

std::string StreamMessage(std::string_view command, std::string_view session)
{
    return std::string(command) + " VCM/1.0 \r\nSession: " + std::string(session) + "\r\nChDir: downstream\r\n\r\n";
}

// A reply (a header, or a VCM message) ends with an empty line.
bool IsWholeReply(std::string_view gathered)
{
    return gathered.find(kHeaderEnd) != std::string_view::npos;
}

// The text after `key` up to the end of its line; empty without the key.
std::string_view FindLineValue(std::string_view text, std::string_view key)
{
    const size_t start = text.find(key);
    if (start == std::string_view::npos)
        return {};
    const std::string_view value = text.substr(start + key.size());
    return value.substr(0, value.find("\r\n"));
}

std::string_view GetRateParameter(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate > static_cast<uint32_t>(kSlowFrameRateBase))
        return "&video_maxframe=10"; // the camera cannot poll; it streams at 10 a second
    constexpr std::array<std::pair<uint32_t, std::string_view>, 7> kSteps{{{1, "&video_maxframe=1"},
                                                                           {2, "&video_maxframe=2"},
                                                                           {3, "&video_maxframe=3"},
                                                                           {5, "&video_maxframe=5"},
                                                                           {10, "&video_maxframe=10"},
                                                                           {15, "&video_maxframe=15"},
                                                                           {20, "&video_maxframe=20"}}};
    for (const auto& [highest, parameter] : kSteps)
        if (rate != 0 && rate <= highest)
            return parameter;
    return "&video_maxframe=25"; // 0, and every rate above the camera's highest
}

std::string_view GetQualityParameter(int32_t compression)
{
    switch (compression)
    {
    case 30: return "&video_quant=1";
    case 70: return "&video_quant=5";
    default: return "&video_quant=3";
    }
}

} // namespace

CQVVideoVivotek6000::CQVVideoVivotek6000() : m_control(GetThread()), m_command(GetThread()), m_downstream(GetThread())
{
    m_received.SetSteps(0x100000, 0x10000);
    m_frame.SetSteps(0x100000, 0x4000);
}

std::string CQVVideoVivotek6000::BuildSetParamQuery() const
{
    std::string query = "video_codectype=1";
    if (GetPeriph()->UsesDefaultParameters())
        return query;
    const TVideoSettings& settings = GetSettings();
    query.append(settings.resolutionText == "704x576" ? "&video_size=5" : "&video_size=3")
        .append(GetQualityParameter(settings.quality))
        .append(settings.rotation == 180 ? "&video_flip=1" : "&video_flip=0")
        .append(GetRateParameter(settings.frameRate));
    return query;
}

// The length counts the NUL after the text, which the camera expects.
CQVBuffer CQVVideoVivotek6000::FrameMessage(std::string_view message)
{
    const std::string encoded = Base64Encode(message);
    const size_t length = encoded.size() + 1;
    CQVBuffer framed;
    framed.AppendUInt8(static_cast<uint8_t>(length >> 8));
    framed.AppendUInt8(static_cast<uint8_t>(length & 0xff));
    framed.AppendString(encoded);
    framed.AppendUInt8(0);
    return framed;
}

std::string CQVVideoVivotek6000::GetAuthorizationLine() const
{
    const CQVPeriphBasic& device = *GetPeriph();
    if (!device.IsPasswordRequired())
        return {};
    return "Authorization: Basic " + Base64Encode(device.GetUser() + ":" + device.GetPassword()) + "\r\n";
}

std::string CQVVideoVivotek6000::BuildSetParamRequest() const
{
    return "GET /cgi-bin/admin/setparam.cgi?" + BuildSetParamQuery() + " HTTP/1.0\r\n" + GetAuthorizationLine() +
           "Host: " + GetPeriph()->GetAddress() + "\r\n\r\n";
}

std::string CQVVideoVivotek6000::BuildControlRequest() const
{
    return "GET /cgi-bin/control.cgi HTTP/1.0\r\n" + GetAuthorizationLine() + std::string(kClientLines) +
           "x-sessioncookie: " + m_cookie + "\r\nAccept: application/x-vvtk-tunnelled\r\nCache-Control: no-cache\r\n\r\n";
}

// The declared length is not the body's: our messages go on for as long as the session lasts.
std::string CQVVideoVivotek6000::BuildPostHeader() const
{
    return "POST /cgi-bin/control.cgi HTTP/1.0\r\n" + GetAuthorizationLine() + std::string(kClientLines) +
           "x-sessioncookie: " + m_cookie +
           "\r\nContent-Type: application/x-vvtk-tunnelled\r\nCache-Control: no-cache\r\nContent-Length: 32767\r\n"
           "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
}

std::string CQVVideoVivotek6000::BuildDownstreamRequest() const
{
    return "GET /cgi-bin/downstream.cgi?SID=" + m_sid + " HTTP/1.0\r\n" + GetAuthorizationLine() + std::string(kClientLines) +
           "Accept: */*\r\nHost: " + GetPeriph()->GetAddress() + "\r\n\r\n";
}

// Each attempt is a new session, with a splitter that keeps nothing of the last one.
bool CQVVideoVivotek6000::Connect()
{
    if (!GetPeriph())
        return false;
    if (GetPeriph()->IsSSL())
    {
        QV_ERROR("stream", "Vivotek VCM stream: no TLS for this model");
        return false;
    }
    m_tunnel = Tunnel::Opening;
    for (PacedConnection* connection : {&m_control, &m_command, &m_downstream})
        connection->AllowAtOnce();
    m_sid.clear();
    m_session.clear();
    m_splitter.Reset();
    return true;
}

bool CQVVideoVivotek6000::Disconnect()
{
    m_command.Close();
    m_downstream.Close();
    m_control.Close();
    return true;
}

bool CQVVideoVivotek6000::Process()
{
    for (PacedConnection* connection : {&m_control, &m_command, &m_downstream})
        connection->ReceiveWaiting();
    const bool worked = Step();
    for (PacedConnection* connection : {&m_control, &m_command, &m_downstream})
        connection->GetSocket().TransferFlowStat(GetFlowStat());
    return worked;
}

bool CQVVideoVivotek6000::Fail(std::string_view what)
{
    QV_WARNING("stream", "Vivotek VCM stream: %.*s; reconnecting", static_cast<int>(what.size()), what.data());
    EndConnection();
    return false;
}

bool CQVVideoVivotek6000::Expect(Tunnel next, std::string_view marker)
{
    m_reply.Expect(marker, IsWholeReply);
    m_tunnel = next;
    return true;
}

// True once the reply is whole and holds its marker; one without it ends the attempt.
bool CQVVideoVivotek6000::Await(PacedConnection& connection, std::string_view marker)
{
    const MarkedReply::Outcome outcome = m_reply.Read(connection.GetSocket(), GetThread());
    if (outcome == MarkedReply::Outcome::Refused)
        Fail("no " + std::string(marker) + " in the camera's reply");
    return outcome == MarkedReply::Outcome::Found;
}

bool CQVVideoVivotek6000::SendMessage(std::string_view message)
{
    return m_command.GetSocket().SendBuffer(FrameMessage(message));
}

bool CQVVideoVivotek6000::Step()
{
    const std::string& host = GetPeriph()->GetAddress();
    const uint16_t port = GetPeriph()->GetPort();
    switch (m_tunnel)
    {
    case Tunnel::Opening:
        if (!m_control.Connect(host, port))
            return false;
        m_keepAlive.Start(kKeepAliveMs);
        m_cookie = RandomString(kCookieLength);
        m_tunnel = Tunnel::SettingEncoder;
        [[fallthrough]];
    case Tunnel::SettingEncoder:
        if (!m_command.Connect(host, port))
            return false;
        if (!m_command.GetSocket().SendText(BuildSetParamRequest()))
            return Fail("the encoder request could not be sent");
        return Expect(Tunnel::AwaitEncoder, "200 OK");
    case Tunnel::AwaitEncoder:
        if (!Await(m_command, "200 OK"))
            return false;
        m_command.Close();
        if (!m_control.GetSocket().SendText(BuildControlRequest()))
            return Fail("the control request could not be sent");
        return Expect(Tunnel::AwaitControl, "200 OK");
    case Tunnel::AwaitControl:
        if (!Await(m_control, "200 OK"))
            return false;
        m_sid = UrlEncode(FindLineValue(m_reply.GetText(), "SID : "));
        m_tunnel = Tunnel::OpeningPost;
        [[fallthrough]];
    case Tunnel::OpeningPost:
        if (!m_command.Connect(host, port))
            return false;
        if (!m_command.GetSocket().SendText(BuildPostHeader()))
            return Fail("the tunnel could not be opened");
        return Expect(Tunnel::AwaitOpen, "OPEN VCM");
    case Tunnel::AwaitOpen:
        if (!Await(m_control, "OPEN VCM"))
            return false;
        if (!SendMessage(kSetupMessage))
            return Fail("the tunnel is closed");
        return Expect(Tunnel::AwaitSetup, "SETUP_SYN_ACK");
    case Tunnel::AwaitSetup:
        if (!Await(m_control, "SETUP_SYN_ACK"))
            return false;
        m_tunnel = Tunnel::OpeningDownstream;
        [[fallthrough]];
    case Tunnel::OpeningDownstream:
        if (!m_downstream.Connect(host, port))
            return false;
        if (!m_downstream.GetSocket().SendText(BuildDownstreamRequest()))
            return Fail("the downstream request could not be sent");
        return Expect(Tunnel::AwaitChannel, "MEDIA_CH_ACK");
    case Tunnel::AwaitChannel:
        if (!Await(m_control, "MEDIA_CH_ACK"))
            return false;
        m_session = FindLineValue(m_reply.GetText(), "Session: ");
        return Expect(Tunnel::AwaitDownstream, "200 OK");
    case Tunnel::AwaitDownstream:
        switch (m_reply.Read(m_downstream.GetSocket(), GetThread()))
        {
        case MarkedReply::Outcome::Waiting: return false;
        case MarkedReply::Outcome::Refused:
            // The camera is asked to end the session in order before the attempt ends.
            if (!SendMessage(StreamMessage("STOP_STREAM", m_session)))
                return Fail("the tunnel is closed");
            return Expect(Tunnel::AwaitStop, "STOP_STREAM_ACK");
        case MarkedReply::Outcome::Found: break;
        }
        // Pictures may follow the header in the same read.
        m_splitter.Push(AsBytes(m_reply.GetText().substr(m_reply.GetText().find(kHeaderEnd) + kHeaderEnd.size())));
        if (!SendMessage(StreamMessage("START_STREAM", m_session)))
            return Fail("the tunnel is closed");
        return Expect(Tunnel::AwaitStart, "START_STREAM_ACK");
    case Tunnel::AwaitStart:
        if (!Await(m_control, "START_STREAM_ACK"))
            return false;
        SetConnected(true);
        m_frameToken = Random32();
        m_tunnel = Tunnel::Streaming;
        return true;
    case Tunnel::Streaming: return Stream();
    case Tunnel::AwaitStop:
        if (!Await(m_control, "STOP_STREAM_ACK"))
            return false;
        (void)SendMessage(kCloseMessage);
        return Fail("the camera refused the downstream connection");
    }
    return false;
}

// The camera's answers to the keep-alives are read and dropped, so that they never fill the control connection's ring. Of the
// pictures completed by one read, the newest is pushed.
bool CQVVideoVivotek6000::Stream()
{
    CQVSocket& downstream = m_downstream.GetSocket();
    m_control.GetSocket().ReadAll(m_received);
    const bool received = downstream.ReadAll(m_received);
    if (received)
    {
        RestartTimeout();
        m_splitter.Push(m_received);
        if (m_splitter.GetFrame(m_frame, m_frameToken))
            PushJpeg(m_frame, CQVBubble::kNoTimestamp);
    }
    if (m_keepAlive.IsExpired())
    {
        if (!SendMessage(kKeepAliveMessage))
            return Fail("the tunnel is closed");
        m_keepAlive.Restart();
    }
    if (!received && (downstream.HasError() || m_control.GetSocket().HasError() || m_command.GetSocket().HasError()))
        return Fail("the camera closed a connection");
    GetThread().WakeWithin(m_keepAlive.GetRemaining());
    return received;
}
