#include "Network/Protocols/RTP/RtspText.h"
#include "Network/Protocols/RTP/Server/QVSockRTSP.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr uint32_t kPollPeriodMs = 10;
constexpr uint32_t kBeginWaitMs = 5000; // for the first frames of all the tracks of a client

} // namespace

void CQVSockRTSP::HandleDescribe(const Request& request)
{
    if (!Contains(request.GetHeader("Accept"), kSdpContentType))
        return Refuse(Status::NotAcceptable);
    if (!OpenStreams(request.url))
        return Refuse(Status::NotFound);

    const std::string sdp = BuildSdp(request.url);
    SendResponse(Status::Ok,
                 BuildDateLine() + HeaderLine("Content-Type", kSdpContentType) +
                     HeaderLine("Content-Length", FormatUInt64(sdp.size())),
                 sdp);
}

// Another user may have other rights, to the audio for instance.
bool CQVSockRTSP::OpenStreams(std::string_view url)
{
    if (m_streams.empty() || url != m_streamsUrl || m_user != m_streamsUser)
    {
        m_streams.clear();
        m_sessionId.reset();
        m_streamsUrl = url;
        m_streamsUser = m_user;
        for (const uint32_t id : m_source->OpenSessions(url, m_user, m_password))
            m_streams.push_back(std::make_unique<CQVRTPStream>(*m_source, id));
    }
    return !m_streams.empty();
}

std::string CQVSockRTSP::BuildSdp(std::string_view url) const
{
    const uint32_t version = Random32();
    std::string sdp = Format("v=0\r\no=- %u %u IN IPV4 %s\r\ns=%s\r\nt=0 0\r\na=control:%.*s\r\n", version, version,
                             m_peerAddress.c_str(), GetAgentName().c_str(), QV_TEXT(url));
    for (int track = 1; const auto& stream : m_streams)
        sdp += m_source->GetSessionText(stream->GetSessionId()) + Format("a=control:%.*s&trackID=%d\r\n", QV_TEXT(url), track++);
    return sdp;
}

// The tracks of a connection make one aggregate session, which keeps the id that its first SETUP answered (RFC 2326, 10.4):
// a later SETUP that names a session must name that one. The session is looked at before the track, so that a SETUP naming a
// session that this connection does not have is told so, whether or not the connection described the stream.
void CQVSockRTSP::HandleSetup(const Request& request)
{
    if (const std::string_view named = request.GetHeader("Session"); !named.empty() && !IsThisSession(named))
        return Refuse(Status::SessionNotFound);
    std::string track;
    ExtractValueAfterKey(request.url, "trackID", track, 0, "=: ", "?&\r\n");
    const size_t index = ParseUInt64(track) - 1;
    if (index >= m_streams.size() || track != FormatUInt64(index + 1))
        return Refuse(Status::NotFound);

    CQVRTPStream& stream = *m_streams[index];
    const std::string transport = SetUpTransport(stream, index, request.GetHeader("Transport"));
    if (transport.empty())
        return Refuse(Status::UnsupportedTransport);
    if (!m_sessionId)
        m_sessionId = stream.GetSessionId();
    SendResponse(Status::Ok,
                 BuildDateLine() + HeaderLine("Transport", transport) + HeaderLine("Session", FormatUInt32(*m_sessionId)));
}

// The header may carry parameters after the id, such as a time-out (RFC 2326, 12.37).
bool CQVSockRTSP::IsThisSession(std::string_view header) const
{
    const std::string_view id = Trim(header.substr(0, header.find(';')));
    return m_sessionId && id == FormatUInt32(*m_sessionId);
}

std::string CQVSockRTSP::SetUpTransport(CQVRTPStream& stream, size_t index, std::string_view transport)
{
    if (!Contains(transport, "unicast"))
        return {};
    if (Contains(transport, "RTP/AVP/TCP"))
    {
        // A client that leaves the choice to us, as many do in a tunnel, must still be able to tell the tracks apart.
        const std::string_view channel = ValueAfter(transport, "interleaved=");
        return stream.SetUpInterleaved(channel.empty() ? 2 * index : ParseUInt8(channel));
    }
    const std::optional<uint32_t> address = platform::ParseAddress(m_peerAddress);
    if (!address || !Contains(transport, "client_port="))
        return {};
    return stream.SetUpUdp({*address, ParseUInt16(ValueAfter(transport, "client_port="))});
}

std::optional<std::string> CQVSockRTSP::FindSessionLine(const Request& request)
{
    if (IsThisSession(request.GetHeader("Session")))
        return HeaderLine("Session", FormatUInt32(*m_sessionId));
    Refuse(Status::SessionNotFound);
    return std::nullopt;
}

void CQVSockRTSP::HandlePlay(const Request& request)
{
    const std::optional<std::string> sessionLine = FindSessionLine(request);
    if (!sessionLine)
        return;
    // The range starts at the earliest of the first frames that are there already, or now: no track then begins before it.
    const std::string cname = m_streams.empty() ? std::string() : Format("tovu-%u", m_streams.front()->GetSessionId());
    // The pictures are read first, so that the sound is kept from the first of them on.
    std::optional<uint64_t> start;
    std::optional<uint64_t> keepSoundFrom;
    for (const bool sound : {false, true})
        for (const auto& stream : m_streams)
        {
            if (!stream->IsSetUp() || stream->IsSound() != sound)
                continue;
            stream->Play(m_pacer, cname);
            const std::optional<uint64_t> first = stream->ReadAhead(sound ? keepSoundFrom : std::nullopt);
            if (!sound)
                keepSoundFrom = std::min(keepSoundFrom.value_or(first.value_or(0)), first.value_or(0));
            for (const std::optional<uint64_t> at : {std::optional(stream->GetPlayInstant()), first})
                if (at)
                    start = std::min(start.value_or(*at), *at);
        }
    // Each entry names its track as the description does.
    std::string info = "RTP-Info: ";
    for (int track = 1; const auto& stream : m_streams)
    {
        if (stream->IsSetUp())
            info += Format("url=%.*s&trackID=%d;%s, ", QV_TEXT(m_streamsUrl), track, stream->StartAt(*start).c_str());
        ++track;
    }
    m_begun = false;
    m_beginWait.Start(kBeginWaitMs);
    SendResponse(Status::Ok,
                 BuildDateLine() + *sessionLine + std::string(TrimRight(info, ", ")) + "\r\n" + HeaderLine("Range", "npt=0-"));
}

void CQVSockRTSP::HandlePause(const Request& request)
{
    const std::optional<std::string> sessionLine = FindSessionLine(request);
    if (!sessionLine)
        return;
    for (const auto& stream : m_streams)
        stream->Pause();
    SendResponse(Status::Ok, BuildDateLine() + *sessionLine);
}

void CQVSockRTSP::HandleTeardown(const Request& request)
{
    if (!FindSessionLine(request))
        return;
    for (const auto& stream : m_streams)
        stream->TearDown();
    SendResponse(Status::Ok, BuildDateLine());
}

void CQVSockRTSP::NameWakeSources()
{
    m_thread.StopWakingOnAnything();
    m_thread.WakeOn(GetReading().GetWakeSource());
    m_thread.WakeOn(GetWriting().GetWakeSource());
    m_pollsSource = false;
    for (const auto& stream : m_streams)
    {
        if (!stream->IsPlaying())
            continue;
        if (const WakeSource* frames = m_source->GetWakeSource(stream->GetSessionId()))
            m_thread.WakeOn(*frames);
        else
            m_pollsSource = true;
    }
}

// The tracks begin together, at the instant of the first picture (a recent key frame): the sound with the block that spans it,
// cut there, once the block after it has come too, but for a medium that has paused. Every track's first packet then leaves
// at once, at the delay that the later packets of every track keep (the client's RtpPacer). A client that times each track from
// the arrival of its first packet then has them in step from the start, and so has one that can date only the tracks' first
// packets, as ffmpeg cannot date its first picture and shows it at the start of the earliest track. GStreamer's over TCP even
// takes the arrival of the connection's first packet for every track.
bool CQVSockRTSP::BeginTracks()
{
    std::optional<uint64_t> firstPicture;
    bool ready = true;
    bool picturesToCome = false; // whose instant the sound is kept for meanwhile
    for (const auto& stream : m_streams)
    {
        if (!stream->IsPlaying() || stream->IsSound())
            continue;
        const std::optional<uint64_t> first = stream->ReadAhead();
        ready &= first.has_value() || m_source->IsPaused(stream->GetSessionId());
        picturesToCome |= !first;
        if (first)
            firstPicture = std::min(firstPicture.value_or(*first), *first);
    }
    for (const auto& stream : m_streams)
    {
        if (!stream->IsPlaying() || !stream->IsSound())
            continue;
        stream->ReadAhead(picturesToCome ? std::optional<uint64_t>(0) : firstPicture);
        ready &= stream->HoldsSoundFrom(firstPicture) || m_source->IsPaused(stream->GetSessionId());
    }
    if (!ready && !m_beginWait.IsExpired())
    {
        m_thread.WakeWithinClock(m_beginWait.GetRemaining());
        return false;
    }
    for (const auto& stream : m_streams)
        stream->BeginAt(firstPicture);
    m_begun = true;
    return true;
}

// A step that sent nothing sleeps until the next frame comes or the next packet that a track holds is due.
bool CQVSockRTSP::SendFrames()
{
    if (m_pollsSource)
        m_thread.WakeWithin(kPollPeriodMs);
    if (!m_begun && !BeginTracks())
        return false;
    bool sent = false;
    std::optional<uint32_t> due;
    for (const auto& stream : m_streams)
    {
        sent |= stream->IsPlaying() && stream->SendDue(GetWriting());
        if (const std::optional<uint32_t> next = stream->GetMsToNextDue())
            due = std::min(due.value_or(*next), *next);
    }
    if (due)
        m_thread.WakeWithinClock(*due);
    return sent;
}
