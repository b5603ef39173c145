#include "Network/Protocols/RTP/Client/RtspMedia.h"

#include "Network/Protocols/RTP/Packets/RtpTime.h"
#include "Network/Protocols/RTP/RtspReply.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "platform/Clock.h"

namespace
{

constexpr int64_t kTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kMillisecond = kTimeUnitsPerSecond / 1000;

// On the clock of the frames' arrivals, which no change of the machine's time moves and which runs on through a suspend, as the
// camera's clock does.
int64_t GetArrival()
{
    constexpr int64_t kTimeUnitsPerMicrosecond = 10;
    return platform::BootTimeUs() * kTimeUnitsPerMicrosecond;
}

bool MayBeginReply(ByteSpan bytes)
{
    constexpr std::string_view kReplyStart = "RTSP/1.0";
    return kReplyStart.starts_with(AsText(bytes).substr(0, kReplyStart.size()));
}

} // namespace

void RtspMedia::ClockFeed::OnFrame(uint64_t time, uint32_t timestamp, const RtpReceiver::TLastPacket& last)
{
    const int64_t ticks = static_cast<int32_t>(last.timestamp - timestamp);
    const int64_t since = clockRate > 0 ? ticks * kTimeUnitsPerSecond / clockRate : 0;
    if (std::exchange(restarts, last.restarts) != last.restarts)
        clock->StartAgain(track);
    clock->Observe(track, static_cast<int64_t>(time) + since, last.timestamp, last.arrival, last.position);
}

bool RtspMedia::Route::Takes(const CQVRTPPacket& packet, Origin packetOrigin) const
{
    return packet.payloadType == payloadType && (!origin || origin == packetOrigin);
}

// The camera sends from the port that it named, or, through an address translator, from another one for all its packets; a
// stream that an earlier session left running comes from a port of its own, under an SSRC of its own. So a packet from another
// port than the one named is the camera's where it bears the SSRC named, or where nothing came from that port for some seconds,
// as through a translator: until then it is foreign. A sender that starts again from the same port is still taken as itself.
bool RtspMedia::Route::IsForeign(const CQVRTPPacket& packet, Origin sender, int64_t arrival, int64_t playingSince)
{
    constexpr int64_t kTranslatedAfter = 2 * kTimeUnitsPerSecond;
    if (!serverPort || !sender)
        return false;
    if (*sender == *serverPort)
    {
        fromServerPortAt = arrival;
        return false;
    }
    if (namedSsrc && packet.ssrc == *namedSsrc)
        return false;
    return arrival - fromServerPortAt.value_or(playingSince) < kTranslatedAfter;
}

RtspMedia::Progress RtspMedia::ReceiveReplies()
{
    return Receive(false);
}

RtspMedia::Progress RtspMedia::Receive(bool playing)
{
    m_mayHoldMore = m_link.ReceiveWaiting(playing);
    m_arrival = GetArrival();

    // The error is looked at first, so that the bytes that came before it are all in the input; what the client's own thread
    // reads ends only once its last byte has been taken.
    CQVSocket& socket = m_link.GetReplySocket();
    const bool lostBefore = !socket.IsConnected();
    const RtspInput::Received received = m_readAhead ? *std::exchange(m_readAhead, std::nullopt) : m_replies.Receive(socket);
    m_mayHoldMore |= received.more;
    return {.received = received.any, .lost = lostBefore || (m_link.GetReader() && !socket.IsConnected())};
}

void RtspMedia::KeepEarlyFrames()
{
    for (m_replies.SkipLineEnds(); m_replies.IsAtFrame(); m_replies.SkipLineEnds())
    {
        const std::optional<RtspInput::Frame> frame = m_replies.TakeFrame();
        if (!frame)
            return;
        if (m_early.GetSize() + RtspInput::kFrameHeadSize + frame->packet.size() > kMaxEarlyBytes)
        {
            if (!std::exchange(m_earlyOverflowed, true))
                QV_WARNING(kRtspLog, "more than %zu bytes of media before the reply, the rest is dropped", kMaxEarlyBytes);
            continue;
        }
        ByteWriter(m_early, std::endian::big).U8('$').U8(frame->channel).U16(static_cast<uint16_t>(frame->packet.size()));
        m_early.Append(frame->packet);
        m_waiting.Recount(m_earlyCounted, m_early.GetSize());
    }
}

void RtspMedia::HandleEarlyFrames()
{
    RtspInput early;
    early.Append(m_early);
    while (const std::optional<RtspInput::Frame> frame = early.TakeFrame())
        if (!HandleFrame(frame->packet, frame->channel))
            break;
    m_early.Clear();
    m_waiting.Recount(m_earlyCounted, 0);
    m_earlyOverflowed = false;
}

void RtspMedia::Start(RtspTransport transport, const RtspTracks& tracks, std::string_view source)
{
    EndLeftOut(); // of the session before
    m_source = source;
    m_saidForeignType = m_saidForeignOrigin = m_saidEmpty = m_saidRestart = m_saidRename = m_saidForeignSender = false;
    m_leftOut = {};
    const bool interleaved = transport == RtspTransport::Interleaved || transport == RtspTransport::HttpTunnel;

    // An address translator may change the sender's port, so it only decides what the payload type cannot.
    const bool portDecides =
        transport == RtspTransport::Udp && tracks.audio.setUp && tracks.audio.payloadType == tracks.video.payloadType;
    const auto start = [&](Route& route, const CQVRTSPFlux& track, std::unique_ptr<CQVRTPDecoder> decoder) {
        route.feed.clock = &m_clock;
        route.feed.track = &route == &m_video ? MediaClock::Track::Video : MediaClock::Track::Audio;
        route.feed.clockRate = track.clockRate;
        route.feed.restarts = 0;
        route.receiver.Start(std::move(decoder), track.clockRate, &route.feed);
        if (track.setUp && track.firstSequenceNumber != 0)
            route.receiver.ExpectFirst(track.firstSequenceNumber);
        if (transport == RtspTransport::Udp)
            route.receiver.ExpectOvertaking();
        route.payloadType = track.setUp ? track.payloadType : rtp_payload::kNone;
        route.origin = interleaved ? Origin(track.channel) : portDecides ? track.serverPort : std::nullopt;
        route.ssrc = track.ssrc;
        route.serverPort = transport == RtspTransport::Udp && track.setUp ? track.serverPort : std::nullopt;
        route.namedSsrc = track.ssrc;
        route.fromServerPortAt.reset();
    };
    std::unique_ptr<CQVRTPDecoder> video = tracks.video.MakeVideoDecoder();
    if (video)
    {
        video->SetConfigLeads(m_videoConfigLeads);
        video->SetBadInput(m_videoBadInput);
    }
    start(m_video, tracks.video, std::move(video));
    std::unique_ptr<CQVRTPDecoder> sound = tracks.audio.MakeAudioDecoder();
    if (sound)
        sound->SetBadInput(m_videoBadInput); // the stream's, which says the sound's losses too
    start(m_audio, tracks.audio, std::move(sound));

    const CQVRTSPFlux& audio = tracks.audio;
    m_clock.Start(source, tracks.video.setUp ? tracks.video.clockRate : 0, audio.setUp ? audio.clockRate : 0);
    for (const auto& [track, kind] : {std::pair{&tracks.video, MediaClock::Track::Video}, {&audio, MediaClock::Track::Audio}})
        if (track->setUp && track->rtpTime)
            m_clock.SetOrigin(kind, *track->rtpTime);
    m_audioClockRate = audio.setUp ? std::max(audio.clockRate, 0) : 0;
    m_audioBitsPerTick = audio.setUp ? audio.GetBitsPerSample() * audio.channels : 0;
    m_audioBitsPerSecond = int64_t{m_audioClockRate} * m_audioBitsPerTick;
    m_soundBudget = {};

    m_transport = transport;
    m_position = 0;
    // Never a track's: the camera would take its own SSRC in our reports for another source's, and change it.
    uint32_t own = Random32();
    while (own == tracks.video.ssrc || own == tracks.audio.ssrc)
        own = Random32();
    m_rtcp.SetSSRC(own);
    if (tracks.backChannel.setUp && transport != RtspTransport::Udp)
        StartTalkBack(tracks.backChannel);
    m_arrival = m_playingSince = GetArrival();
    HandleEarlyFrames();
}

// The ticks never go back, so an opening that had ended by the last reading of the sockets has ended now: only while it may
// still last is the clock read. Packets that came within the opening and still wait for one that they overtook (RtpReorder) are
// of it too, so that the least-delayed frame of the opening is seen before any is placed, however long its packets waited.
bool RtspMedia::IsOpening() const
{
    if (m_clock.IsOpening(m_arrival) && m_clock.IsOpening(GetArrival()))
        return true;
    for (const Route* route : {&m_video, &m_audio})
        if (const std::optional<int64_t> held = route->receiver.GetHeldSince(); held && m_clock.IsOpening(*held))
            return true;
    return false;
}

// A step asks for frames whether or not any came, so an empty queue answers before the clock is read.
bool RtspMedia::TakeVideoFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame, std::optional<int64_t>& placed)
{
    if (m_video.receiver.GetFrameCount() == 0)
        return false;
    uint32_t timestamp = 0;
    if (IsOpening() || !m_video.receiver.GetFrame(frame, time, keyFrame, &timestamp))
        return false;
    placed = m_clock.Place(MediaClock::Track::Video, static_cast<int64_t>(time), timestamp);
    return true;
}

// A block of sound lasts as long as its samples do. What the clock finds lying over the sound given already is left out, at
// whole bytes of samples, and a block that lies over it whole is passed over; what a clock that runs slow leaves between it and
// the one before is filled by repeats of its samples, so that the sound given runs sample after sample at its description's rate.
// A track whose clock rate is unknown keeps the time of its arrival.
bool RtspMedia::TakeAudioFrame(CQVBuffer& frame, uint64_t& time, std::optional<int64_t>& placed)
{
    while (m_audio.receiver.GetFrameCount() > 0)
    {
        uint32_t timestamp = 0;
        if (IsOpening() || !m_audio.receiver.GetFrame(frame, time, nullptr, &timestamp))
            return false;
        const int64_t bits = static_cast<int64_t>(frame.GetSize()) * 8;
        const int64_t duration = m_audioBitsPerSecond > 0 ? bits * kTimeUnitsPerSecond / m_audioBitsPerSecond : 0;
        const std::optional<MediaClock::TBlock> block =
            m_clock.PlaceBlock(MediaClock::Track::Audio, static_cast<int64_t>(time), timestamp, duration);
        placed.reset();
        if (!block)
            return true;
        if (block->over >= duration && duration > 0)
        {
            LeaveOut(duration);
            continue;
        }
        EndLeftOut();
        const TSoundCut cut =
            CutSound(static_cast<uint64_t>(block->over), m_audioClockRate, m_audioBitsPerTick, CutRounding::Down);
        frame.RemoveHead(cut.bytes);
        time += cut.time;
        StretchSound(frame, static_cast<uint64_t>(block->under), m_audioClockRate, m_audioBitsPerTick);
        SqueezeSound(frame, static_cast<uint64_t>(block->surplus), m_audioClockRate, m_audioBitsPerTick);
        placed = block->end;
        return true;
    }
    return false;
}

// Blocks that lie whole over the sound given already, where the clock placed them behind it, are left out. Each run of them is
// said where it ends, with its count and length, as a warning past half a second, as the clock says a move back; a run that goes
// on for seconds is said meanwhile too, once a session.
void RtspMedia::LeaveOut(int64_t duration)
{
    constexpr int64_t kLong = 5 * kTimeUnitsPerSecond;
    ++m_leftOut.blocks;
    m_leftOut.time += duration;
    if (m_leftOut.time >= kLong && !std::exchange(m_leftOut.saidLong, true))
        QV_WARNING(kRtspLog,
                   "%s: its blocks of sound lie whole over the sound given already, %lld ms of them so far, and are left out",
                   m_source.c_str(), static_cast<long long>(m_leftOut.time / kMillisecond));
}

void RtspMedia::EndLeftOut()
{
    constexpr int64_t kLong = kTimeUnitsPerSecond / 2;
    if (m_leftOut.blocks == 0)
        return;
    QV_LOG(m_leftOut.time > kLong ? LogLevel::Warning : LogLevel::Info, kRtspLog,
           "%s: %lld blocks of sound (%lld ms) lay whole over the sound given already, and were left out", m_source.c_str(),
           static_cast<long long>(m_leftOut.blocks), static_cast<long long>(m_leftOut.time / kMillisecond));
    m_leftOut.blocks = m_leftOut.time = 0;
}

void RtspMedia::Stop()
{
    EndLeftOut();
    m_video.receiver.Stop();
    m_audio.receiver.Stop();
    m_clock.EndOpening();
    m_talkBack.Lock()->reset();
    m_replies.Reset();
    m_readAhead.reset();
    m_separate.Reset();
    m_early.Clear();
    m_waiting.Recount(m_earlyCounted, 0);
    m_earlyOverflowed = false;
    m_videoFrameOpen = false;
}

void RtspMedia::Reset()
{
    EndLeftOut();
    Stop();
    m_video.receiver.Reset();
    m_audio.receiver.Reset();
}

RtspMedia::Progress RtspMedia::Exchange(uint32_t nowMs)
{
    if (m_talkBackQueued.load(std::memory_order_relaxed))
        SendTalkBack();
    m_waiting.GiveWay();
    // The frames that wait for their places are no backlog: what comes meanwhile may place them better.
    if (m_video.receiver.GetFrameCount() >= kVideoBacklog && !IsOpening())
    {
        m_mayHoldMore = true;
        return {.received = true};
    }

    Progress progress = ReceiveMedia();
    // The rest of a frame whose first part came alone may be there already (ReadAgain); a read that finds nothing lets the
    // thread wait on its sockets as before.
    if (progress.received && !progress.lost && m_videoFrameOpen && m_transport != RtspTransport::Udp && m_readAgain.ShouldTry())
    {
        const Progress again = ReceiveMedia();
        m_readAgain.Found(again.received);
        progress.lost |= again.lost;
    }
    for (Route* route : {&m_video, &m_audio})
        route->receiver.FlushIfSilent(nowMs);
    return progress;
}

RtspMedia::Progress RtspMedia::ReceiveMedia()
{
    Progress progress = Receive(true);
    bool sound = false;
    switch (m_transport)
    {
    case RtspTransport::Udp: sound = ReadDatagrams(progress) && ReadKeepAliveReplies(); break;
    case RtspTransport::SeparateTcp: sound = ReadSeparateConnection(progress) && ReadKeepAliveReplies(); break;
    case RtspTransport::Interleaved:
    case RtspTransport::HttpTunnel: sound = ReadInterleaved(); break;
    }
    progress.lost |= !sound;
    return progress;
}

bool RtspMedia::IsDrained() const
{
    const bool datagramsWait = m_transport == RtspTransport::Udp &&
                               (m_link.GetRtpSocket().GetDatagramCount() > 0 || m_link.GetRtcpSocket().GetDatagramCount() > 0);
    return !m_mayHoldMore && !datagramsWait && m_video.receiver.GetFrameCount() == 0 && m_audio.receiver.GetFrameCount() == 0;
}

// Only a connection that the thread reads itself, with nothing left over from the last exchange and the last video frame ended,
// so that the packet kept begins a frame: its frame's arrival is that of its last packet, which the next exchange reads. At most
// one piece is kept: the next wake steps, whatever it brings.
bool RtspMedia::ReadAhead()
{
    const bool interleaved = m_transport == RtspTransport::Interleaved || m_transport == RtspTransport::HttpTunnel;
    if (!interleaved || m_videoFrameOpen || m_readAhead || !m_link.GetReader() || !m_replies.Peek().empty())
        return false;
    CQVSocket& socket = m_link.GetReplySocket();
    if (!socket.IsConnected())
        return false;
    const RtspInput::Received received = m_replies.Receive(socket);
    if (received.any && !received.more && socket.IsConnected() && IsLoneOpening(m_replies.Peek()))
        return true;
    m_readAhead = received; // the step that follows at once would find the connection empty
    return false;
}

bool RtspMedia::IsLoneOpening(ByteSpan bytes) const
{
    constexpr size_t kHeadSize = RtspInput::kFrameHeadSize;
    constexpr uint8_t kMarker = 0x80;
    if (bytes.size() < kHeadSize + CQVRTPPacket::kHeaderSize || bytes[0] != '$')
        return false;
    const size_t length = size_t{bytes[2]} << 8 | bytes[3];
    const ByteSpan packet = bytes.subspan(kHeadSize);
    const bool ofVideo = (!m_video.origin || *m_video.origin == bytes[1]) && (packet[1] & ~kMarker) == m_video.payloadType;
    return packet.size() == length && CQVRTPPacket::VersionOf(packet[0]) == CQVRTPPacket::kVersion && ofVideo &&
           (packet[1] & kMarker) == 0;
}

bool RtspMedia::ReadInterleaved()
{
    const auto handle = [this](uint8_t channel, ByteSpan packet) { return HandleFrame(packet, channel); };
    while (true)
    {
        m_replies.SkipLineEnds();
        const ByteSpan waiting = m_replies.Peek();
        if (waiting.empty())
            return true;
        if (waiting.front() == '$')
        {
            if (!m_replies.TakeFrames(handle))
                return false;
            if (m_replies.Peek().size() == waiting.size())
                return true; // the frame is not whole yet
        }
        else if (!MayBeginReply(waiting))
        {
            QV_WARNING(kRtspLog, "rtp magic number not found");
            return false;
        }
        else if (!TakeKeepAliveReply())
            return !m_replies.HasEndlessHeader();
    }
}

bool RtspMedia::ReadKeepAliveReplies()
{
    if (m_replies.Peek().empty())
        return true;
    while (TakeKeepAliveReply())
        ;
    return !m_replies.HasEndlessHeader();
}

bool RtspMedia::TakeKeepAliveReply()
{
    const std::optional<std::string_view> reply = m_replies.TakeHeader();
    if (!reply)
        return false;
    LogMessage(kRtspLog, "read", "keepalive", *reply);
    m_replies.Skip(RtspReply(*reply).GetBodyLength());
    return true;
}

// A frame's head is two bytes of any value, then a little-endian length that counts the head too.
bool RtspMedia::ReadSeparateConnection(Progress& progress)
{
    constexpr size_t kHeadSize = RtspInput::kFrameHeadSize;
    const RtspInput::Received received = m_separate.Receive(m_link.GetSeparateSocket());
    progress.received |= received.any;
    m_mayHoldMore |= received.more;
    while (m_separate.Peek().size() >= kHeadSize)
    {
        const size_t length = LoadInteger<uint16_t>(&m_separate.Peek()[2]);
        const std::optional<ByteSpan> frame = m_separate.Take(std::max(length, kHeadSize));
        if (!frame)
            break;
        if (!HandleFrame(frame->subspan(kHeadSize), std::nullopt))
            return false;
    }
    return true;
}

bool RtspMedia::ReadDatagrams(Progress& progress)
{
    CQVSocketUDP& socket = m_link.GetRtpSocket();
    for (size_t waiting = socket.GetDatagramCount(); waiting > 0 && socket.PopDatagram(m_datagram); --waiting)
    {
        progress.received = true;
        if (!HandleRtp(m_datagram.data, m_datagram.sender.port))
            return false;
    }
    progress.received |= ProcessRTCP();
    return true;
}

bool RtspMedia::ProcessRTCP()
{
    CQVSocketUDP& socket = m_link.GetRtcpSocket();
    if (!socket.PopDatagram(m_datagram))
        return false;
    m_rtcp.Decode(m_packet, m_datagram.data);
    if (m_rtcp.GetReply(m_output))
        socket.SendTo(std::array{ByteSpan(m_output)}, m_datagram.sender);
    TakeSenderReport(m_datagram.data, m_datagram.sender.port); // a compound packet begins with it
    return true;
}

bool RtspMedia::HandleFrame(ByteSpan frame, Origin origin)
{
    return frame.size() > 1 && CQVRTCPDecoder::IsRtcpType(frame[1]) ? HandleRtcp(frame, origin) : HandleRtp(frame, origin);
}

// Over TCP no report is sent back: the connection shows that the receiver is alive.
bool RtspMedia::HandleRtcp(ByteSpan compound, Origin origin)
{
    constexpr size_t kWordSize = 4;
    while (compound.size() >= kWordSize && CQVRTCPDecoder::IsRtcpType(compound[1]))
    {
        if (CQVRTPPacket::VersionOf(compound[0]) != CQVRTPPacket::kVersion)
        {
            QV_WARNING(kRtspLog, "rtcp version unknow");
            return false;
        }
        const size_t length = kWordSize * (1 + LoadInteger<uint16_t>(&compound[2], std::endian::big));
        if (length > compound.size())
            break;
        m_rtcp.Decode(m_packet, compound.first(length));
        TakeSenderReport(compound.first(length), origin);
        compound = compound.subspan(length);
    }
    return true;
}

void RtspMedia::ClockFeed::OnReport(uint64_t ntpTime, uint32_t timestamp)
{
    clock->AddReport(track, ntpTime, timestamp);
}

// A report names its source. One that comes before the source's first packet, whose reply to SETUP did not name it, is known by
// its channel or its port, the one after its track's. So is one of another source than the track's, as a sender that starts
// again sends before its first packet: it waits for that packet (RtpReceiver::KeepReport).
void RtspMedia::TakeSenderReport(ByteSpan packet, Origin origin)
{
    const std::optional<CQVRTCPDecoder::TSenderReport> report = CQVRTCPDecoder::ReadSenderReport(packet);
    if (!report)
        return;
    const auto fromTrackPort = [origin](const Route& route) {
        const Origin port = route.origin ? route.origin : route.serverPort;
        return port && origin == *port + 1;
    };
    for (Route* route : {&m_video, &m_audio})
    {
        const bool sameSource = route->ssrc ? *route->ssrc == report->ssrc : route->origin && origin == *route->origin + 1;
        if (route->payloadType != rtp_payload::kNone && sameSource)
            return m_clock.AddReport(route == &m_video ? MediaClock::Track::Video : MediaClock::Track::Audio, report->ntpTime,
                                     route->receiver.ToTrackTimestamp(report->rtpTimestamp));
    }
    for (Route* route : {&m_video, &m_audio})
        if (route->payloadType != rtp_payload::kNone && route->ssrc && fromTrackPort(*route))
            return route->receiver.KeepReport(report->ssrc, report->ntpTime, report->rtpTimestamp);
}

bool RtspMedia::HandleRtp(ByteSpan packet, Origin origin)
{
    // A bare header that is no RTP at all is passed over, as a shorter one is.
    const bool bare = packet.size() == CQVRTPPacket::kHeaderSize;
    if (packet.size() < CQVRTPPacket::kHeaderSize || (bare && CQVRTPPacket::VersionOf(packet[0]) != CQVRTPPacket::kVersion))
        return true;
    if (CQVRTPPacket::VersionOf(packet[0]) != CQVRTPPacket::kVersion)
    {
        QV_WARNING(kRtspLog, "rtp version unknow");
        return false;
    }
    // The payload is read where it lies in the input, which changes with the next receive.
    if (!m_packet.ReadInPlace(packet))
        return true;

    const bool empty = m_packet.GetPayload().empty();
    for (Route* route : {&m_video, &m_audio})
        if (route->Takes(m_packet, origin) && route->IsForeign(m_packet, origin, m_arrival, m_playingSince))
        {
            if (!std::exchange(m_saidForeignSender, true))
                QV_WARNING(kRtspLog,
                           "%s: rtp packets of ssrc %08X from port %u, not the %u that the camera named for its %s track, are "
                           "dropped",
                           m_source.c_str(), m_packet.ssrc, origin.value_or(0), route->serverPort.value_or(0), route->name);
            m_packet.borrowed = {};
            return true;
        }
    // One TCP connection carries every track in the order in which the camera sent them; UDP keeps no order between them.
    const uint64_t position = m_transport == RtspTransport::Udp ? 0 : ++m_position;
    if (m_video.Takes(m_packet, origin) && !empty)
    {
        m_video.ssrc = m_packet.ssrc;
        m_videoFrameOpen = !m_packet.marker;
        Push(m_video, position);
    }
    else if (m_audio.Takes(m_packet, origin) && !empty)
    {
        m_audio.ssrc = m_packet.ssrc;
        if (FitsSoundClock(m_packet.GetPayload().size(), m_packet.timestamp))
            Push(m_audio, position);
        else
            m_audio.receiver.Skip(m_packet);
    }
    else if (Route* route = FindRouteOf(m_packet, origin))
        Refuse(*route, m_packet, origin);
    m_packet.borrowed = {};
    return true;
}

// A camera's tracks start again together, so it is said once a session; a stream that only took another SSRC, once too.
void RtspMedia::Push(Route& route, uint64_t position)
{
    const size_t restarts = route.receiver.GetRestartCount();
    const size_t renames = route.receiver.GetRenameCount();
    route.receiver.Push(m_packet, m_arrival, position);
    if (route.receiver.GetRestartCount() != restarts && !std::exchange(m_saidRestart, true))
        QV_WARNING(kRtspLog,
                   "%s: the rtp sender of its %s track started again, as ssrc %08X; its frames go on where their arrival and its "
                   "sender reports put them",
                   m_source.c_str(), route.name, m_packet.ssrc);
    if (route.receiver.GetRenameCount() != renames && !std::exchange(m_saidRename, true))
        QV_INFO(kRtspLog, "%s: the rtp sender of its %s track goes on as ssrc %08X, its numbers and times running on",
                m_source.c_str(), route.name, m_packet.ssrc);
}

// Over TCP a packet's channel names its track; over UDP, where the tracks may share a port, its source does.
auto RtspMedia::FindRouteOf(const CQVRTPPacket& packet, Origin origin) -> Route*
{
    for (Route* route : {&m_video, &m_audio})
    {
        const bool sameOrigin = route->origin && origin == route->origin;
        const bool sameSource = !route->origin && route->ssrc == packet.ssrc;
        if (route->payloadType != rtp_payload::kNone && (sameOrigin || sameSource || route->payloadType == packet.payloadType))
            return route;
    }
    return nullptr;
}

// The clock of a camera's sound runs with time: a packet cannot hold more than was taken since the one before, give or take a
// quarter for the two clocks and a burst of a few seconds, such as a camera's backlog as it starts, or a long packet. The time
// taken is the longer of what the packets' RTP times and their arrivals say: a backlog that comes at once after this process was
// held up still carries the seconds of its RTP times, and a camera whose RTP times stand still still has its arrivals.
bool RtspMedia::FitsSoundClock(size_t bytes, uint32_t timestamp)
{
    constexpr int64_t kBurst = 4 * kTimeUnitsPerSecond;
    constexpr int64_t kSlackQuarters = 5;
    TSoundBudget& budget = m_soundBudget;
    if (m_audioBitsPerSecond <= 0)
        return true;
    const int64_t sound = static_cast<int64_t>(bytes) * 8 * kTimeUnitsPerSecond / m_audioBitsPerSecond;
    const bool first = !budget.started;
    const int64_t byArrival = first ? 0 : m_arrival - budget.lastArrival;
    const int64_t byTimestamps = first || m_audioClockRate <= 0 ? 0
                                                                : static_cast<int32_t>(timestamp - budget.lastTimestamp) *
                                                                      kTimeUnitsPerSecond / m_audioClockRate;
    const int64_t since = std::max({byArrival, byTimestamps, int64_t{0}});
    budget.credit = first ? kBurst : std::min(budget.credit + since * kSlackQuarters / 4, kBurst);
    budget.started = true;
    budget.lastArrival = m_arrival;
    budget.lastTimestamp = timestamp;
    if (sound <= budget.credit)
    {
        budget.credit -= sound;
        budget.overrun = false;
        return true;
    }
    if (!std::exchange(budget.overrun, true))
        QV_WARNING(kRtspLog,
                   "%s: a sound packet of %zu bytes holds %lld ms of sound, %s: more than its clock can have taken, and such "
                   "packets are dropped",
                   m_source.c_str(), bytes, static_cast<long long>(sound / kMillisecond),
                   first ? "the first one"
                         : Format("%lld ms after the one before", static_cast<long long>(since / kMillisecond)).c_str());
    return false;
}

// It still takes its place in the sequence, so that it is not counted as lost. One of the track's type that carries something
// came where no track was set up, such as an interleaved channel of the camera's own, and belongs to no sequence of ours.
void RtspMedia::Refuse(Route& route, const CQVRTPPacket& packet, Origin origin)
{
    route.receiver.Skip(packet);
    if (packet.payloadType != route.payloadType)
    {
        if (!std::exchange(m_saidForeignType, true))
            QV_WARNING(kRtspLog, "%s: rtp packets of payload type %d on the %s track, which the sdp did not offer, are dropped",
                       m_source.c_str(), packet.payloadType, route.name);
    }
    else if (!packet.GetPayload().empty())
    {
        if (!std::exchange(m_saidForeignOrigin, true))
            QV_WARNING(kRtspLog, "%s: rtp packets from %s %u, which no track was set up on, are dropped", m_source.c_str(),
                       m_transport == RtspTransport::Udp ? "port" : "channel", origin.value_or(0));
    }
    else if (!std::exchange(m_saidEmpty, true))
        QV_WARNING(kRtspLog, "%s: empty rtp packets on the %s track are dropped", m_source.c_str(), route.name);
}

void RtspMedia::StartTalkBack(const CQVRTSPFlux& track)
{
    const auto locked = m_talkBack.Lock();
    TalkBack& talkBack = locked->emplace(TalkBack{});
    talkBack.encoder.Init(track.payloadType, Random32());
    talkBack.clockRate = track.clockRate;
    talkBack.channel = m_transport == RtspTransport::SeparateTcp ? 0 : track.channel.value_or(kTalkBackChannel);
}

void RtspMedia::QueueTalkBack(ByteSpan frame, uint64_t time)
{
    if (const auto locked = m_talkBack.Lock(); locked->has_value())
    {
        locked->value().encoder.Packetise(frame, TimeToRtpTimestamp(time, locked->value().clockRate));
        m_talkBackQueued = true;
    }
}

void RtspMedia::SendTalkBack()
{
    m_talkBackQueued = false;
    m_output.Clear();
    if (const auto locked = m_talkBack.Lock(); locked->has_value())
        while (locked->value().encoder.GetPacket(m_talkBackPacket))
            m_talkBackPacket.WriteInterleaved(m_output, locked->value().channel);
    if (!m_output.IsEmpty())
        m_link.SendMedia(m_output);
}
