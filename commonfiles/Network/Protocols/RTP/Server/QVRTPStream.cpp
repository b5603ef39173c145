#include "Network/Protocols/RTP/Server/QVRTPStream.h"

#include "System/Buffer/ByteIO.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "platform/Clock.h"

#include <algorithm>
#include <charconv>

namespace
{

constexpr uint64_t kUnitsPerSecond = 10'000'000;
constexpr uint64_t kReportPeriod = 5 * kUnitsPerSecond;
// A client finds the least delay of a track's packets over its first seconds (RFC 3550 A.8), and until then takes the first
// packet's arrival for it: one that a loaded machine read late, on either side, puts the track that much out of step with the
// others by the first report. The reports come more often over those seconds, so that the client lines the tracks up again
// by its settled delay within a second or so, and not only at the next report 5 s on.
constexpr uint64_t kEarlyReportPeriod = kUnitsPerSecond;
constexpr uint64_t kEarlyReportsSpan = 5 * kUnitsPerSecond;
// A report whose RTP time lies more than this after the last packet that the client has of the track is dropped by some
// players (GStreamer's) as bogus: after a longer pause of the track the report waits for the frame after the first.
constexpr uint64_t kReportLeadLimit = kUnitsPerSecond;
constexpr uint64_t kFileTimeOf1900 = 94'354'848'000'000'000; // NTP counts from 1900
constexpr uint64_t kFileTimeOf1970 = 116'444'736'000'000'000;

constexpr uint8_t kRtcpVersion = 0x80;
constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kSourceDescription = 202;
constexpr uint8_t kCname = 1;
constexpr uint16_t kSenderReportWords = 6; // the length field: the size in 32-bit words, less one
// The longest that a packet waits for its time.
constexpr int64_t kPacingBound = RtpPacer::kBound;
// How much sound is read ahead before the tracks begin: the block that spans the first picture's instant stays among them, even
// when the pictures come a little later than the sound.
constexpr uint64_t kSoundAhead = kUnitsPerSecond;
// The RTP time of the start of the range, in the middle of the 32-bit range: a frame taken just before the start, as a camera's
// late frame may be, then has an RTP time a little below it instead of one that wraps to the top of the range, which a client
// would take for the other side of a wrap (GStreamer's then drops the report that went ahead of that frame).
constexpr uint32_t kRtpTimeAtStart = 0x8000'0000;

uint64_t ToNtp(uint64_t fileTime)
{
    const uint64_t since1900 = fileTime > kFileTimeOf1900 ? fileTime - kFileTimeOf1900 : 0;
    const uint64_t seconds = since1900 / kUnitsPerSecond;
    const uint64_t fraction = ((since1900 % kUnitsPerSecond) << 32) / kUnitsPerSecond;
    return seconds << 32 | fraction;
}

uint64_t FileTimeNow()
{
    return kFileTimeOf1970 + static_cast<uint64_t>(platform::WallTimeUs()) * (kUnitsPerSecond / 1'000'000);
}

// On the platform's ticks, which no setting of the server's clock moves.
int64_t TicksNow()
{
    return platform::TickUs() * static_cast<int64_t>(kUnitsPerSecond / 1'000'000);
}

// Of the "a=rtpmap:" line of a media section: "a=rtpmap:0 PCMU/8000".
int ParseClockRate(std::string_view section)
{
    const size_t map = section.find("a=rtpmap:");
    const size_t slash = map == std::string_view::npos ? map : section.find('/', map);
    if (slash == std::string_view::npos)
        return 0;
    int rate = 0;
    std::from_chars(section.data() + slash + 1, section.data() + section.size(), rate);
    return std::max(rate, 0);
}

} // namespace

CQVRTPStream::CQVRTPStream(CQVRTSPWrapper& source, uint32_t sessionId)
    : m_source(source), m_sessionId(sessionId), m_encoder(CQVRTPEncoder::Create(source.GetPayloadType(sessionId))),
      m_bitsPerTick(CQVRTPEncoder::GetBitsPerTick(source.GetPayloadType(sessionId))), m_isSound(m_bitsPerTick > 0),
      m_clockRate(ParseClockRate(source.GetSessionText(sessionId)))
{
}

CQVRTPStream::~CQVRTPStream()
{
    m_source.CloseSession(m_sessionId);
}

std::string CQVRTPStream::SetUpUdp(const platform::Endpoint& client)
{
    const auto bind = [this](uint16_t port) {
        if (!m_udp.Create(CQVSocketUDP::Mode::Unicast, port))
            return false;
        if (m_rtcp.Create(CQVSocketUDP::Mode::Unicast, static_cast<uint16_t>(port + 1)))
            return true;
        m_udp.Close();
        return false;
    };
    if (!m_ports.IsHeld() && !m_ports.AcquirePair(bind))
        return {};
    m_udpClient = client;
    m_setUp = true;
    return Format("RTP/AVP/UDP;unicast;client_port=%d-%d;server_port=%d-%d", client.port, client.port + 1, m_ports.GetFirst(),
                  m_ports.GetFirst() + 1);
}

std::string CQVRTPStream::SetUpInterleaved(uint8_t channel)
{
    m_udpClient.reset();
    m_channel = channel;
    m_setUp = true;
    return Format("RTP/AVP/TCP;unicast;interleaved=%d-%d", m_channel, m_channel + 1);
}

void CQVRTPStream::Play(RtpPacer& pacer, std::string_view cname)
{
    m_encoder->BorrowFrames();
    m_encoder->Init(m_source.GetPayloadType(m_sessionId), Random32());
    m_playing = true;
    m_cname = cname;
    m_lastReportClock.reset();
    m_firstReportClock.reset();
    m_lastFrameClock.reset();
    m_packetsSent = m_octetsSent = 0;
    m_readAhead.clear();
    m_wentBack = false;
    m_soundBegins.reset();
    m_frame.reset();
    m_heldDue.reset();
    m_ticksSinceStart.reset();
    m_pacer = &pacer;
    m_pacer->Restart();
    m_ownPace.Restart();
    m_start = FileTimeNow();
}

std::optional<uint64_t> CQVRTPStream::ReadAhead(std::optional<uint64_t> keepFrom)
{
    // Once the first picture's instant is known, the sound goes back to the block that spans it, whatever came after it.
    if (m_isSound && keepFrom && *keepFrom > 0 && !std::exchange(m_wentBack, true) &&
        m_source.ReadFromInstant(m_sessionId, *keepFrom))
        m_readAhead.clear();
    for (TFrame frame; (m_readAhead.empty() || m_isSound) && ReadFrame(frame);)
    {
        m_readAhead.push_back({CQVBuffer(frame.bytes), frame.timestamp, frame.clock});
        while (m_isSound)
        {
            const uint64_t end = GetEndOfSound(m_readAhead.front().clock, m_readAhead.front().bytes.GetSize());
            if (end + kSoundAhead >= frame.clock || (keepFrom && end > *keepFrom))
                break;
            m_readAhead.pop_front();
        }
    }
    return m_readAhead.empty() ? std::nullopt : std::optional(m_readAhead.front().clock);
}

bool CQVRTPStream::HoldsSoundFrom(std::optional<uint64_t> instant) const
{
    return m_isSound && !m_readAhead.empty() && (!instant || m_readAhead.back().clock >= *instant);
}

// A block of sound stands alone, so the track may begin anywhere. Without pictures it begins with the newest block, as late as
// it can.
void CQVRTPStream::BeginAt(std::optional<uint64_t> instant)
{
    if (!m_isSound)
        return;
    m_soundBegins = instant;
    while (m_readAhead.size() > 1 && !instant)
        m_readAhead.pop_front();
}

uint64_t CQVRTPStream::GetEndOfSound(uint64_t clock, size_t size) const
{
    if (m_clockRate <= 0 || m_bitsPerTick <= 0)
        return clock;
    const uint64_t ticks = size * 8 / static_cast<uint64_t>(m_bitsPerTick);
    return clock + ticks * kUnitsPerSecond / static_cast<uint64_t>(m_clockRate);
}

// The block that spans the instant is cut at the whole group of samples nearest to it whose codes fill whole bytes (8 samples
// of G.726 at 24 kbit/s, 1 of G.711); its RTP time and its time on the shared clock move on with it, so that it keeps its place.
// One that ends within half a group after the instant has nothing left.
bool CQVRTPStream::BeginsSoundWith(TFrame& frame)
{
    if (!m_soundBegins || m_clockRate <= 0) // a block whose length is not known in time is not judged
        return true;
    const uint64_t instant = *m_soundBegins;
    if (GetEndOfSound(frame.clock, frame.bytes.size()) <= instant)
        return false;
    if (instant > frame.clock)
    {
        const TSoundCut cut = CutSound(instant - frame.clock, m_clockRate, m_bitsPerTick, CutRounding::Nearest);
        if (cut.bytes >= frame.bytes.size())
            return false;
        frame.bytes = frame.bytes.subspan(cut.bytes);
        frame.timestamp += static_cast<uint32_t>(cut.samples);
        frame.clock += cut.time;
    }
    m_soundBegins.reset();
    return true;
}

std::string CQVRTPStream::StartAt(uint64_t instant)
{
    m_start = instant;
    return Format("seq=%d;rtptime=%u", m_encoder->GetNextSequenceNumber(), kRtpTimeAtStart);
}

bool CQVRTPStream::ReadFrame(TFrame& frame)
{
    if (!m_source.ReadFrame(m_sessionId, frame.bytes, frame.timestamp))
        return false;
    frame.clock = m_source.GetFrameClock(m_sessionId).value_or(FileTimeNow());
    return true;
}

bool CQVRTPStream::SendDue(CQVSocket& connection)
{
    const int64_t now = TicksNow();
    bool sent = false;
    // One frame a step, so that the tracks and the requests take turns; one that leaves nothing takes no turn.
    while (m_heldDue || HoldNextPacket() || (!sent && TakeFrameWithPackets()))
    {
        if (*m_heldDue > now)
            break;
        if (!std::exchange(m_frameStarted, true) &&
            MakeSenderReport(m_frame->timestamp - m_encoder->GetTimestampOrigin(), m_frame->clock))
            GatherReport();
        Gather(m_held);
        m_heldDue.reset();
        sent = true;
    }
    SendGathered(connection);
    return sent;
}

std::optional<uint32_t> CQVRTPStream::GetMsToNextDue() const
{
    constexpr int64_t kUnitsPerMs = kUnitsPerSecond / 1000;
    if (!m_playing || !m_heldDue)
        return std::nullopt;
    const int64_t wait = std::clamp<int64_t>(*m_heldDue - TicksNow(), 0, kPacingBound);
    return static_cast<uint32_t>((wait + kUnitsPerMs - 1) / kUnitsPerMs);
}

bool CQVRTPStream::TakeNextFrame()
{
    TFrame frame;
    do
    {
        if (!m_readAhead.empty())
        {
            TFrameAhead& first = m_readAhead.front();
            m_frameAhead = std::move(first.bytes);
            frame = {.bytes = m_frameAhead, .timestamp = first.timestamp, .clock = first.clock};
            m_readAhead.pop_front();
        }
        else if (!ReadFrame(frame))
            return false;
    } while (!BeginsSoundWith(frame));
    // The first frame sets the origin: its RTP time is that of the start plus its distance from the start. One that came just
    // before it is a little behind, as RTP times may be.
    if (!m_encoder->HasTimestampOrigin())
    {
        const int64_t since = static_cast<int64_t>(frame.clock - m_start);
        const int64_t ticks = static_cast<int64_t>(static_cast<__int128>(since) * m_clockRate / int64_t{kUnitsPerSecond});
        m_encoder->SetTimestampOrigin(frame.timestamp - static_cast<uint32_t>(ticks) - kRtpTimeAtStart);
    }
    m_encoder->Packetise(frame.bytes, frame.timestamp);
    frame.ready = TicksNow(); // a frame read ahead waits for the others to begin
    m_frame = frame;
    m_frameStarted = false;
    return true;
}

bool CQVRTPStream::TakeFrameWithPackets()
{
    while (TakeNextFrame())
        if (HoldNextPacket())
            return true;
    return false;
}

// A packet leaves at the client's delay, or at its own track's first packet's where that came later after its time: a track
// that began after the others, as a sound that had paused, and whose first block came later after its time than their frames,
// keeps its own first delay, since a player that times each track from the least delay of its packets would otherwise play the
// rest of it early by the difference. Sound that comes more than the bound later after its time than this track's first packet
// did is passed over: a player would take it for a step of the clock, after which it would play the sound late. Pictures are all
// sent, since those after them are coded from them.
bool CQVRTPStream::HoldNextPacket()
{
    while (m_frame && m_encoder->GetPacket(m_held))
    {
        m_heldDue = m_frame->ready;
        if (m_clockRate <= 0 || !m_pacer)
            return true;
        const int64_t mediaTime = GetMediaTimeSinceStart(m_held.timestamp);
        m_heldDue = std::max(m_pacer->GetDue(mediaTime, m_frame->ready), m_ownPace.GetDue(mediaTime, m_frame->ready));
        if (!m_isSound || m_frame->ready - mediaTime - m_ownPace.GetDelay().value_or(0) <= kPacingBound)
            return true;
    }
    m_frame.reset();
    m_heldDue.reset();
    return false;
}

// The RTP times that leave count from kRtpTimeAtStart at the start of the range in every track (TakeNextFrame), on the clock
// that the tracks share.
int64_t CQVRTPStream::GetMediaTimeSinceStart(uint32_t timestamp)
{
    const uint32_t sinceStart = timestamp - kRtpTimeAtStart;
    const int64_t last = m_ticksSinceStart.value_or(0);
    m_ticksSinceStart = last + static_cast<int32_t>(sinceStart - static_cast<uint32_t>(last));
    return static_cast<int64_t>(static_cast<__int128>(*m_ticksSinceStart) * int64_t{kUnitsPerSecond} / m_clockRate);
}

// Over UDP each packet leaves at once; over TCP those of a step leave together, before the next frame takes the place of the
// bytes that they point into.
void CQVRTPStream::Gather(const CQVRTPPacket& packet)
{
    ++m_packetsSent;
    m_octetsSent += static_cast<uint32_t>(packet.GetSize() - CQVRTPPacket::kHeaderSize);
    const size_t start = m_heads.GetSize();
    if (m_udpClient)
    {
        packet.Write(m_heads);
        m_udp.SendTo(std::array{m_heads.GetSpan(start, m_heads.GetSize() - start), packet.borrowed}, *m_udpClient);
        m_heads.Clear();
        return;
    }
    packet.WriteInterleaved(m_heads, m_channel);
    m_written.push_back({start, m_heads.GetSize() - start, packet.borrowed});
}

void CQVRTPStream::GatherReport()
{
    if (m_udpClient)
    {
        m_rtcp.SendTo(std::array{ByteSpan(m_report)}, {m_udpClient->address, static_cast<uint16_t>(m_udpClient->port + 1)});
        return;
    }
    const size_t start = m_heads.GetSize();
    ByteWriter(m_heads, std::endian::big)
        .U8('$')
        .U8(static_cast<uint8_t>(m_channel + 1))
        .U16(static_cast<uint16_t>(m_report.GetSize()));
    m_written.push_back({start, m_heads.GetSize() - start, m_report});
}

// The heads move while their buffer grows, so they are pointed at only once all are written.
void CQVRTPStream::SendGathered(CQVSocket& connection)
{
    m_pieces.clear();
    for (const auto& [start, length, body] : m_written)
        m_pieces.insert(m_pieces.end(), {m_heads.GetSpan(start, length), body});
    if (!m_pieces.empty())
        connection.SendGathered(m_pieces);
    m_heads.Clear();
    m_written.clear();
}

// The counts are those sent before this frame, as the report goes ahead of it.
bool CQVRTPStream::MakeSenderReport(uint32_t rtpTime, uint64_t clock)
{
    const std::optional<uint64_t> lastFrame = std::exchange(m_lastFrameClock, clock);
    if (m_lastReportClock && clock >= *m_lastReportClock && clock - *m_lastReportClock < GetReportPeriod(clock))
        return false;
    if (lastFrame && clock > *lastFrame + kReportLeadLimit)
        return false;
    m_lastReportClock = clock;
    if (!m_firstReportClock || clock < *m_firstReportClock)
        m_firstReportClock = clock;

    // The report is dated when it leaves, as RFC 3550 6.4.1 has it, and some players take it so: the RTP time runs on from the
    // frame's to that instant. A block of sound leaves well after its first sample.
    const uint64_t now = FileTimeNow();
    uint64_t sent = clock;
    if (m_clockRate > 0 && now > clock && now - clock < kReportPeriod)
    {
        rtpTime += static_cast<uint32_t>((now - clock) * static_cast<uint64_t>(m_clockRate) / kUnitsPerSecond);
        sent = now;
    }
    m_report.Clear();
    ByteWriter writer(m_report, std::endian::big);
    writer.U8(kRtcpVersion).U8(kSenderReport).U16(kSenderReportWords).U32(m_encoder->GetSsrc());
    writer.U64(ToNtp(sent)).U32(rtpTime).U32(m_packetsSent).U32(m_octetsSent);

    const size_t cnameLength = std::min<size_t>(m_cname.size(), UINT8_MAX);
    const size_t chunk = sizeof(uint32_t) + 2 + cnameLength + 1; // the SSRC, the item, and the end of the list
    const size_t padded = (chunk + 3) / 4 * 4;
    writer.U8(kRtcpVersion | 1).U8(kSourceDescription).U16(static_cast<uint16_t>(padded / 4)).U32(m_encoder->GetSsrc());
    writer.U8(kCname).U8(static_cast<uint8_t>(cnameLength)).Text(std::string_view(m_cname).substr(0, cnameLength));
    for (size_t zero = chunk - 1; zero < padded; ++zero)
        writer.U8(0);
    return true;
}

uint64_t CQVRTPStream::GetReportPeriod(uint64_t clock) const
{
    const bool early = m_firstReportClock && clock >= *m_firstReportClock && clock - *m_firstReportClock < kEarlyReportsSpan;
    return early ? kEarlyReportPeriod : kReportPeriod;
}
