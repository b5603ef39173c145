/*
 * Drives one RTSP session as a state machine that goes forward through connect, OPTIONS, DESCRIBE,
 * SDP, SETUP of each track and PLAY, and then stays in Playing. The owner calls Connect, which
 * only prepares the state, and then Step, which runs states until one has to wait. Send states
 * write a request and return the matching reply state, and the reply states pass a complete header
 * to a handler that picks the next state. Sockets belong to the link, and input and frames to the
 * media object, so the frame calls here mostly forward. Failures go through Closing to Idle while
 * the client still counts as connected, and Disconnect must come before another Connect.
 */
#include "Network/Protocols/RTP/Client/QVRTSPClient.h"

#include "Network/Protocols/RTP/Client/RtspLink.h"
#include "Network/Protocols/RTP/Client/RtspMedia.h"
#include "Network/Protocols/RTP/RtspReply.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"

namespace
{

constexpr std::string_view kBackChannelFeature = "www.onvif.org/ver20/backchannel";
constexpr std::string_view kBlockSize = "16000";
// The length comes from the camera, so it is limited before AwaitSdp waits for that many bytes:
// 1048576 is still accepted, 1048577 ends the session.
constexpr size_t kMaxSdpLength = 1 << 20;

bool IsAccepted(std::string_view reply)
{
    return RtspReply(reply).IsOk();
}

std::string AgentLine()
{
    return HeaderLine("User-agent", GetAgentName());
}

} // namespace

// The media object is built on the link, so the link must be declared first in the class; members
// are destroyed in reverse, and the media object goes before the link it uses.
CQVRTSPClient::CQVRTSPClient() : m_link(std::make_unique<RtspLink>()), m_media(std::make_unique<RtspMedia>(*m_link)) {}

CQVRTSPClient::~CQVRTSPClient()
{
    Disconnect();
}

void CQVRTSPClient::SetReader(CQVThread* reader)
{
    m_link->SetReader(reader);
}

void CQVRTSPClient::SetCredentials(std::string_view path, std::string_view user, std::string_view password)
{
    m_route.path = path;
    m_authenticator.SetCredentials(user, password);
}

bool CQVRTSPClient::Connect(std::string_view host, uint16_t port)
{
    // This holds for a session that has ended by itself too: until Disconnect is called, a new
    // host or port is ignored.
    if (m_connected)
        return true;
    QV_INFO(kRtspLog, "connect to %.*s:%d", QV_TEXT(host), port);
    m_route.host = host;
    m_route.port = port;
    m_sequence = 1;
    // What the last session learned is cleared here and not in Disconnect, so its tracks, its
    // fault and whether it was described can still be read after a disconnect.
    m_tracks = {};
    m_described = false;
    m_authenticator.Restart();
    m_fault = {};
    m_connected = true;
    m_state = State::Connecting;
    return true;
}

void CQVRTSPClient::Disconnect()
{
    if (!m_connected)
        return;
    QV_INFO(kRtspLog, "disconnect from %s:%d", m_route.host.c_str(), m_route.port);
    m_link->Close();
    // CloseSession closes the link too, but the ports are released only here.
    m_link->ReleasePorts();
    m_media->Reset();
    m_connected = false;
    m_state = State::Idle;
}

bool CQVRTSPClient::Step()
{
    return Step(platform::Tick32());
}

bool CQVRTSPClient::Step(uint32_t nowMs)
{
    m_nowMs = nowMs;
    const State first = m_state;
    m_active = false;
    // Runs on while each state leads to a later one in the enum, so the order of the enumerators
    // matters. Options sends and gives OptionsReply; with no answer yet that returns itself, and
    // the loop ends. A step back, such as DescribeReply to Describe after a login challenge, ends
    // it too, so the request is repeated in the next step and one step cannot circle.
    for (State previous = first; (m_state = RunState()) > previous;)
        previous = m_state;
    // A step back counts as activity, which tells the owner that another step has work to do.
    return m_active || m_state != first;
}

bool CQVRTSPClient::IsSettled() const
{
    return m_state == State::Playing && m_media->IsDrained();
}

bool CQVRTSPClient::ReadAhead()
{
    return m_state == State::Playing && m_media->ReadAhead();
}

bool CQVRTSPClient::GetVideoFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame, std::optional<int64_t>* placed)
{
    std::optional<int64_t> instant;
    const bool taken = m_media->TakeVideoFrame(frame, time, keyFrame, instant);
    // Written even when no frame was taken, so the caller's old value does not survive the call.
    if (placed)
        *placed = instant;
    return taken;
}

bool CQVRTSPClient::GetAudioFrame(CQVBuffer& frame, uint64_t& time, std::optional<int64_t>* placed)
{
    std::optional<int64_t> instant;
    const bool taken = m_media->TakeAudioFrame(frame, time, instant);
    if (placed)
        *placed = instant;
    return taken;
}

size_t CQVRTSPClient::GetFramesWaiting() const
{
    return m_media->GetVideo().GetFrameCount() + m_media->GetAudio().GetFrameCount();
}

bool CQVRTSPClient::GetVideoConfig(CQVBuffer& config) const
{
    return m_media->GetVideo().GetConfig(config);
}

size_t CQVRTSPClient::GetVideoConfigLead() const
{
    return m_media->GetVideo().GetConfigLead();
}

void CQVRTSPClient::SetVideoConfigLeads(bool leads)
{
    m_media->SetVideoConfigLeads(leads);
}

void CQVRTSPClient::SetVideoBadInput(CQVBadInput* badInput)
{
    m_media->SetVideoBadInput(badInput);
}

void CQVRTSPClient::SetWaitBudget(RtpWaitBudget& budget)
{
    m_media->SetWaitBudget(budget);
}

void CQVRTSPClient::SendAudio(ByteSpan frame, uint64_t time)
{
    m_media->QueueTalkBack(frame, time);
}

void CQVRTSPClient::TransferFlowStat(CQVFlowStat& total)
{
    m_link->TransferFlowStat(total);
}

int CQVRTSPClient::GetUdpReceiveBufferSize() const
{
    return m_route.transport == RtspTransport::Udp ? m_link->GetRtpSocket().GetReceiveBufferSize() : 0;
}

uint32_t CQVRTSPClient::GetDroppedDatagrams() const
{
    return m_route.transport == RtspTransport::Udp ? m_link->GetRtpSocket().GetDropCount() : 0;
}

double CQVRTSPClient::GetAudioClockSpeed() const
{
    return m_media->GetClock().GetRate(MediaClock::Track::Audio);
}

CQVRTSPClient::State CQVRTSPClient::RunState()
{
    switch (m_state)
    {
    case State::Connecting: return OpenConnections();
    case State::TunnelReply: return AwaitReply(nullptr, &CQVRTSPClient::OnTunnelReply);
    case State::Options: return SendOptions();
    case State::OptionsReply: return AwaitReply("options", &CQVRTSPClient::OnOptionsReply);
    case State::Describe: return SendDescribe();
    case State::DescribeReply: return AwaitReply("describe", &CQVRTSPClient::OnDescribeReply);
    case State::SdpBody: return AwaitSdp();
    case State::SetupVideo: return SendSetup(m_tracks.video, RtspMedia::kVideoChannel, State::SetupVideoReply);
    case State::SetupAudio: return SendSetup(m_tracks.audio, RtspMedia::kAudioChannel, State::SetupAudioReply);
    case State::SetupBack: return SendSetup(m_tracks.backChannel, RtspMedia::kTalkBackChannel, State::SetupBackReply);
    case State::SetupVideoReply:
    case State::SetupAudioReply:
    // The three SETUP replies share one handler, which tells them apart by m_state.
    case State::SetupBackReply: return AwaitReply("setup", &CQVRTSPClient::OnSetupReply);
    case State::Play: return SendPlay();
    case State::PlayReply: return AwaitReply("play", &CQVRTSPClient::OnPlayReply);
    case State::Playing: return KeepPlaying();
    case State::Closing: return CloseSession();
    case State::Idle: break;
    }
    return State::Idle;
}

CQVRTSPClient::State CQVRTSPClient::OpenConnections()
{
    // Also reached again after a login challenge to the tunnel, so the second attempt starts from
    // a reset as well.
    m_media->Reset();
    if (!m_link->Open(m_route))
        return EndWith({m_link->GetConnectFault()});
    if (m_route.transport != RtspTransport::HttpTunnel)
        return State::Options;
    m_link->SendTunnelGet(m_authenticator.BuildAuthorization("GET", GetAggregateUrl()));
    return State::TunnelReply;
}

// Handles one header at most per call. Returning the present state means "still waiting" and ends
// the loop in Step; otherwise the handler's state is the result.
CQVRTSPClient::State CQVRTSPClient::AwaitReply(const char* name, ReplyHandler handler)
{
    const auto [received, lost] = m_media->ReceiveReplies();
    // Added to the flag and not assigned, since several states may run in one step and an idle one
    // must not hide the work of an earlier one.
    m_active |= received;
    // Once a track is being set up, media may arrive among the replies. The comparison relies on
    // the enum's order, in which this state and all that follow come after the first SETUP was
    // sent.
    if (m_state >= State::SetupVideoReply)
        m_media->KeepEarlyFrames();
    RtspInput& input = m_media->GetReplyInput();
    const std::optional<std::string_view> reply = input.TakeHeader();
    // The loss counts only when no whole header is left, so an answer that arrived together with
    // the end of the connection is still handled.
    if (!reply && lost)
        return EndWith({LinkFault::Closed});
    // A header that never ends closes the session without setting a fault.
    if (!reply)
        return input.HasEndlessHeader() ? State::Closing : m_state;

    // The header may have been in the input since an earlier read, so taking it counts as activity
    // even if nothing was received now.
    m_active = true;
    if (name)
        LogMessage(kRtspLog, "read", name, *reply);
    // An interim answer of the HTTP server that carries the tunnel comes before its final one, and has no body.
    if (IsInterimResponse(*reply))
        return m_state;

    // The body of the tunnel's answer is the session itself.
    const RtspReply parsed(*reply);
    // The body of an accepted DESCRIBE is left for AwaitSdp. Other bodies are skipped so that the
    // next header is looked for at the start of a message: a 404 with a length of 120 has those
    // 120 bytes passed over.
    const bool bodyMatters = m_state == State::TunnelReply || (m_state == State::DescribeReply && parsed.IsOk());
    if (!bodyMatters)
        input.Skip(parsed.GetBodyLength());
    return (this->*handler)(*reply);
}

CQVRTSPClient::State CQVRTSPClient::AwaitSdp()
{
    const auto [received, lost] = m_media->ReceiveReplies();
    m_active |= received;
    const std::optional<ByteSpan> sdp = m_media->GetReplyInput().Take(m_sdpLength);
    // The SDP is parsed only when all of its announced length is there; until then the state
    // repeats itself.
    if (!sdp)
        return lost ? EndWith({LinkFault::Closed}) : m_state;

    LogMessage(kRtspLog, "read", "sdp", AsText(*sdp));
    m_tracks = RtspTracks::ParseSDP(AsText(*sdp));
    m_described = true;
    // A video track in an unknown codec is told apart from no video track at all, so that the
    // fault can name the codec. Either ends the session, even if there is audio.
    if (m_tracks.video.present && m_tracks.video.codec == RtspCodec::None)
    {
        QV_INFO(kRtspLog, "no video stream in a known codec");
        return EndWith({LinkFault::UnsupportedCodec, GetUnsupportedVideoCodec()});
    }
    if (m_tracks.video.present)
        return State::SetupVideo;
    QV_WARNING(kRtspLog, "no video stream");
    return EndWith({LinkFault::NoVideoTrack});
}

CQVRTSPClient::State CQVRTSPClient::KeepPlaying()
{
    const auto [received, lost] = m_media->Exchange(m_nowMs);
    m_active |= received;
    if (lost)
        return EndWith({LinkFault::Closed});
    // The unsigned difference stays right when the 32-bit tick wraps: sent at 4294967000 and now
    // at 4704 gives 296 + 4704 = 5000, and the request is due.
    if (m_keepAlive != RtspKeepAlive::None && m_nowMs - m_keepAliveSentMs >= kKeepAlivePeriodMs)
        SendKeepAlive();
    return State::Playing;
}

CQVRTSPClient::State CQVRTSPClient::CloseSession()
{
    m_link->LogClosing();
    m_link->Close();
    // Stopped and not reset, because frames that came before the end may be taken until
    // Disconnect. The client stays marked as connected, which together with Idle makes HasEnded
    // true.
    m_media->Stop();
    return State::Idle;
}

// Closing comes after every state that calls this, so the loop in Step goes on and closes the link
// in the same step.
CQVRTSPClient::State CQVRTSPClient::EndWith(TLinkFault fault)
{
    m_fault = std::move(fault);
    return State::Closing;
}

CQVRTSPClient::State CQVRTSPClient::OnTunnelReply(std::string_view reply)
{
    if (IsAccepted(reply))
    {
        m_link->SendTunnelPost(m_authenticator.BuildAuthorization("POST", GetAggregateUrl()));
        return State::Options;
    }
    if (!m_authenticator.CheckChallenge(reply))
        return EndWith(ClassifyStatusLine(reply));
    // The login is tried again on a new connection, so the old one is closed before going back to
    // Connecting.
    m_link->Close();
    return State::Connecting;
}

CQVRTSPClient::State CQVRTSPClient::OnOptionsReply(std::string_view reply)
{
    if (IsAccepted(reply))
        return State::Describe;
    // Unlike the tunnel's, this second attempt uses the same connection.
    return m_authenticator.CheckChallenge(reply) ? State::Options : EndWith(ClassifyStatusLine(reply));
}

CQVRTSPClient::State CQVRTSPClient::OnDescribeReply(std::string_view reply)
{
    const RtspReply parsed(reply);
    if (!parsed.IsOk())
    {
        if (m_authenticator.CheckChallenge(reply))
            return State::Describe;
        if (!m_backChannelEnabled || parsed.GetStatus() != RtspReply::kOptionNotSupported)
            return EndWith(ClassifyStatusLine(reply));
        // A camera that does not support the required feature is asked again without it. As the
        // flag is now off, a second such refusal ends the session. Connect does not restore the
        // flag, so later sessions leave talk-back out until SetBackChannel turns it on.
        m_backChannelEnabled = false;
        return State::Describe;
    }

    // The base for relative track addresses is Content-Base, else Content-Location, else the
    // address that was asked for.
    const std::string_view base = parsed.GetField("Content-Base");
    m_baseUrl = base.empty() ? parsed.GetField("Content-Location") : base;
    if (m_baseUrl.empty())
        m_baseUrl = GetAggregateUrl();

    const std::optional<size_t> length = parsed.GetContentLength();
    // Without a length nothing would tell AwaitSdp where the SDP ends, so a missing one is refused
    // like one that is too large. No fault is set.
    if (!length || *length > kMaxSdpLength)
    {
        QV_WARNING(kRtspLog, "invalid sdp length");
        return State::Closing;
    }
    m_sdpLength = *length;
    return State::SdpBody;
}

CQVRTSPClient::State CQVRTSPClient::OnSetupReply(std::string_view reply)
{
    // No challenge is answered at this point: any refused SETUP ends the session, that of audio or
    // talk-back included.
    if (!IsAccepted(reply))
        return EndWith(ClassifyStatusLine(reply));
    // Video is always set up first, so its reply opens the session, and the id must be stored
    // before a later SETUP or PLAY sends it.
    if (m_state == State::SetupVideoReply && !BeginSession(reply))
        return EndWith({m_link->GetConnectFault()});

    CQVRTSPFlux& track = m_state == State::SetupVideoReply   ? m_tracks.video
                         : m_state == State::SetupAudioReply ? m_tracks.audio
                                                             : m_tracks.backChannel;
    track.ReadSetupReply(reply);
    return GetStateAfterSetup();
}

bool CQVRTSPClient::BeginSession(std::string_view setupReply)
{
    const RtspReply parsed(setupReply);
    const std::string_view session = parsed.GetField("Session");
    // Keeps the id without its parameters: "12345678;timeout=60" becomes "12345678". With no
    // semicolon the whole field is taken.
    m_sessionId = ReplaceAll(session.substr(0, session.find(';')), " ", "");
    return m_route.transport != RtspTransport::SeparateTcp ||
           m_link->OpenSeparateConnection(ParseUInt16(ValueAfter(setupReply, "server_port=")), ParseUInt32(m_sessionId));
}

// m_state is still that of the reply, because Step assigns the new one only after the handler
// returns. After video, audio is tried and then talk-back; after audio, only talk-back; after
// talk-back, PLAY. An audio track in an unknown codec is passed over and does not end the session,
// as video would.
CQVRTSPClient::State CQVRTSPClient::GetStateAfterSetup() const
{
    if (m_state < State::SetupAudio && m_audioEnabled && m_tracks.audio.present && m_tracks.audio.codec != RtspCodec::None)
        return State::SetupAudio;
    if (m_state < State::SetupBack && m_backChannelEnabled && m_tracks.backChannel.present)
        return State::SetupBack;
    return State::Play;
}

CQVRTSPClient::State CQVRTSPClient::OnPlayReply(std::string_view reply)
{
    if (!IsAccepted(reply))
        return EndWith(ClassifyStatusLine(reply));
    // Must come before Start, which is given the tracks with what this reply adds to them.
    m_tracks.ReadPlayReply(reply);
    m_media->Start(m_route.transport, m_tracks, Format("rtsp://%s:%d", m_route.host.c_str(), m_route.port));
    m_keepAliveSentMs = m_nowMs;
    return State::Playing;
}

CQVRTSPClient::State CQVRTSPClient::SendOptions()
{
    Send("options", "OPTIONS", GetAggregateUrl(), AgentLine());
    return State::OptionsReply;
}

CQVRTSPClient::State CQVRTSPClient::SendDescribe()
{
    Send("describe", "DESCRIBE", GetAggregateUrl(), HeaderLine("Accept", kSdpContentType) + AgentLine() + BuildRequireLine());
    return State::DescribeReply;
}

CQVRTSPClient::State CQVRTSPClient::SendSetup(const CQVRTSPFlux& track, uint8_t channel, State next)
{
    std::string headers = HeaderLine("Blocksize", kBlockSize);
    // The first SETUP has no session yet, and m_sessionId may still hold the id of an earlier one.
    // Later requests name the id so that their tracks join the same session.
    if (m_state != State::SetupVideo)
        headers += HeaderLine("Session", m_sessionId);
    headers += AgentLine() + m_link->BuildTransportLine(channel);
    if (m_state == State::SetupBack)
        headers += BuildRequireLine();
    Send("setup", "SETUP", GetTrackUrl(track), headers);
    return next;
}

CQVRTSPClient::State CQVRTSPClient::SendPlay()
{
    Send("play", "PLAY", GetAggregateUrl(), HeaderLine("Session", m_sessionId) + AgentLine() + BuildRequireLine(),
         HeaderLine("Range", "npt=0.000-"));
    return State::PlayReply;
}

// No reply state follows, so the session stays in Playing and does not wait for the answer.
void CQVRTSPClient::SendKeepAlive()
{
    Send("keepalive", m_keepAlive == RtspKeepAlive::GetParameter ? "GET_PARAMETER" : "OPTIONS", GetAggregateUrl(),
         HeaderLine("Session", m_sessionId) + AgentLine());
    m_keepAliveSentMs = m_nowMs;
    m_active = true;
}

void CQVRTSPClient::Send(const char* name, std::string_view method, std::string_view url, std::string_view headers,
                         std::string_view lastHeaders)
{
    std::string request = Format("%.*s %.*s RTSP/1.0\r\nCSeq: %u\r\n", QV_TEXT(method), QV_TEXT(url), m_sequence++);
    request += headers;
    if (m_authenticator.HasCredentials())
        request += m_authenticator.BuildAuthorization(method, GetAggregateUrl());
    request += lastHeaders;
    // The empty line ends the request, so each header text passed in must already end its own
    // line.
    request += "\r\n";
    LogMessage(kRtspLog, "send", name, request);
    m_link->SendRequest(AsBytes(request));
}

// Matches the SDP's encoding without regard to case: "h263-1998" gives "H.263". A name not in the
// table is returned as the SDP has it, and an unnamed format with payload type 26 gives "of
// payload type 26".
std::string CQVRTSPClient::GetUnsupportedVideoCodec() const
{
    struct CommonName
    {
        std::string_view encoding;
        std::string_view name;
    };
    static constexpr CommonName kNames[]{{"H265", "H.265"},      {"H266", "H.266"}, {"H263", "H.263"}, {"H263-1998", "H.263"},
                                         {"H263-2000", "H.263"}, {"VP8", "VP8"},    {"VP9", "VP9"},    {"AV1", "AV1"}};
    const CQVRTSPFlux& video = m_tracks.video;
    if (!video.present || video.codec != RtspCodec::None)
        return {};
    const auto* known =
        std::ranges::find_if(kNames, [&](const CommonName& name) { return EqualsNoCase(name.encoding, video.encoding); });
    if (known != std::end(kNames))
        return std::string(known->name);
    return video.encoding.empty() ? "of payload type " + std::to_string(video.payloadType) : video.encoding;
}

std::string CQVRTSPClient::GetAggregateUrl() const
{
    return Format("rtsp://%s:%d%s", m_route.host.c_str(), m_route.port, m_route.path.c_str());
}

std::string CQVRTSPClient::GetTrackUrl(const CQVRTSPFlux& track) const
{
    if (Contains(track.control, "rtsp://"))
        return track.control;
    return m_baseUrl + (m_baseUrl.ends_with('/') ? "" : "/") + track.control;
}

std::string CQVRTSPClient::BuildRequireLine() const
{
    // An empty text when talk-back is off, so callers can append it without a test.
    return m_backChannelEnabled ? HeaderLine("Require", kBackChannelFeature) : "";
}
