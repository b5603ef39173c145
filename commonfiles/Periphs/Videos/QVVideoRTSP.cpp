#include "Periphs/Videos/QVVideoRTSP.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Two seconds of the stream must fit in the kernel's buffer, for a key frame that comes all at once while the thread is busy.
constexpr uint32_t kBitRateWindowMs = 5000;
constexpr uint64_t kBufferedSeconds = 2;
constexpr int kG711Rate = 8000;

const TAudioCodec* DescribeAudioCodec(RtspCodec codec)
{
    return FindAudioCodec(GetCodecName(static_cast<int32_t>(codec)));
}

// L16 is big-endian, and our PCM little-endian.
void SwapSampleBytes(CQVBuffer& samples)
{
    for (size_t position = 0; position + 1 < samples.GetSize(); position += 2)
        std::swap(samples[position], samples[position + 1]);
}

// The list stays locked meanwhile, so that its owner cannot delete the object.
template <class List, class Action>
void WithHead(List& list, Action action)
{
    const auto lock = list.Lock();
    if (auto* head = list.GetHead())
        action(*head);
}

} // namespace

CQVVideoRTSP::CQVVideoRTSP(RtspTransport transport, bool readReplies) : CQVVideoNetwork(readReplies)
{
    m_rtsp.SetTransport(transport);
    m_rtsp.SetReader(&GetThread());
    m_rtsp.SetVideoConfigLeads(true);
    m_rtsp.SetVideoBadInput(&GetBadInput());
    GetThread().SetOnInput([this] { return GetPhase() == Phase::Streaming && m_rtsp.ReadAhead(); });
    GetThread().SetWarmsHotCode(true); // each frame wakes it, some 40 ms after the last
}

template <class Action>
void CQVVideoRTSP::WithAudioIn(Action action)
{
    if (CarriesAudioIn())
        WithHead(GetPeriph()->GetFedAudioList(), action);
}

template <class Action>
void CQVVideoRTSP::WithSpeaker(Action action)
{
    if (CarriesAudioOut())
        WithHead(GetPeriph()->GetSpeakerList(), action);
}

bool CQVVideoRTSP::Connect()
{
    if (!CQVVideoNetwork::Connect())
        return false;
    const CQVPeriphBasic& device = *GetPeriph();
    m_rtsp.SetSecure(device.IsSSL());
    m_rtsp.SetUseProxy(device.IsProxyUsed());
    m_rtsp.SetProxyRequest(device.GetProxyRequest());
    if (!GetPeriph()->GetFedAudioList().GetHead())
        SetCarriesAudioIn(false);
    if (!device.GetSpeakerList().GetHead())
        SetCarriesAudioOut(false);
    return true;
}

bool CQVVideoRTSP::Disconnect()
{
    WithAudioIn([](CQVAudioBasic& audio) { audio.SetFeedFault({}); });
    m_talkBack.Close();
    m_rtsp.Disconnect();
    return CQVVideoNetwork::Disconnect();
}

// Once the session plays, the configuration has nothing left to do but drain a connection that the camera kept open.
bool CQVVideoRTSP::Process()
{
    if (GetPhase() == Phase::Streaming && !GetHttpClient().IsConnected())
        return StepSession();
    if (GetPhase() == Phase::Start)
        PrepareSession();
    Configure();
    if (GetPhase() == Phase::Opening)
    {
        m_rtsp.Connect(GetPeriph()->GetAddress(), GetPort());
        SetPhase(Phase::AwaitingAnswer);
    }
    return (GetPhase() == Phase::AwaitingAnswer || GetPhase() == Phase::Streaming) && StepSession();
}

void CQVVideoRTSP::PrepareSession()
{
    m_rtsp.SetCredentials(GetRtspUrl(), GetPeriph()->GetUser(), GetPeriph()->GetPassword());
    m_rtsp.SetAudioEnabled(CarriesAudioIn());
    m_rtsp.SetBackChannel(CarriesAudioOut());
}

// The clock is read once a step, for everything that the step times.
bool CQVVideoRTSP::StepSession()
{
    const uint32_t now = GetStepTick();
    bool active = m_rtsp.Step(now);
    if (GetPhase() == Phase::AwaitingAnswer && m_rtsp.IsPlaying())
        BeginPlaying(now);

    // One of each in a turn, so that none starves the others. Frames may be left from a session that has ended.
    active |= ReceiveVideo(now);
    active |= ReceiveAudio(now);
    const bool talked = m_rtsp.IsPlaying() && SendTalkBack();
    active |= talked;

    if (active)
    {
        m_rtsp.TransferFlowStat(GetFlowStat());
        WatchUdpBuffer(now);
    }
    else if (m_rtsp.HasEnded())
        EndSession();
    // A step that left nothing behind lets the thread sleep at once, where its poll tells whether more came meanwhile: one
    // further step would only find the sockets empty.
    return active && (talked || !m_rtsp.IsSettled());
}

// A camera that offers only video that cannot be recorded is asked again rarely: it would only answer the same. The operator is
// sent to the address, the login and the path only while the camera has not described its stream: once it has, they were right,
// and the fault (a description without video, a refused set-up) says what is wrong.
void CQVVideoRTSP::EndSession()
{
    const TLinkFault& fault = m_rtsp.GetFault();
    if (fault.code == LinkFault::UnsupportedCodec)
    {
        NoteRefusedCodec(fault.detail);
        return Fail("video codec " + fault.detail + " is not supported", Retry::Slowest, fault);
    }
    const char* why = GetPhase() == Phase::Streaming ? "rtsp session ended"
                      : m_rtsp.WasDescribed()        ? "no rtsp session"
                                                     : "no rtsp session, check the address, the login and the path";
    Fail(why, Retry::Backoff, fault);
}

void CQVVideoRTSP::BeginPlaying(uint32_t now)
{
    SetPhase(Phase::Streaming);
    AwaitKeyFrame(); // a camera that others share sends its stream from where it is
    m_udpBuffer.drops = 0;
    m_udpBuffer.dropsLogged = false;
    m_audioRate = {};
    const int granted = m_rtsp.GetUdpReceiveBufferSize();
    m_udpBuffer.overUdp = granted > 0;
    if (granted > 0 && !m_udpBuffer.judged)
    {
        QV_INFO("stream", "stream %s: udp receive buffer of %d bytes", GetLabel().c_str(), granted);
        m_udpBuffer.measuring = true;
        m_udpBuffer.measuredSinceMs = now;
        m_udpBuffer.bytes = 0;
    }
    SetConnected(true);
    WithAudioIn([this](CQVAudioBasic& audio) {
        const TLinkFault fault = JudgeAudioTrack();
        audio.SetFeedFault(fault);
        if (fault.code == LinkFault::None)
            audio.SetConnected(true);
    });
    WithSpeaker([this](CQVAudioSpeakerBasic& speaker) {
        speaker.SetConnected(true);
        if (const TAudioCodec* codec = DescribeAudioCodec(m_rtsp.GetBackChannelCodec()))
        {
            m_talkBack.Open(speaker.GetDistributor(), GetThread());
            m_talkBack.SetCoding(codec->coding, m_rtsp.GetBackChannelBitRate());
        }
    });
}

// The audio object says why it records nothing, as a video stream does, rather than waiting for sound that never comes.
TLinkFault CQVVideoRTSP::JudgeAudioTrack() const
{
    if (!m_rtsp.HasAudioTrack())
        return {LinkFault::NoAudioTrack};
    if (DescribeAudioCodec(m_rtsp.GetAudioCodec()))
        return {};
    // G.711 is taken at the telephone's rate, on its own payload types; at another rate, that rate is what stands in the way.
    const std::string& encoding = m_rtsp.GetAudioEncoding();
    const int rate = m_rtsp.GetAudioEncodingRate();
    const bool telephoneRate = rate == 0 || rate == kG711Rate;
    if ((EqualsNoCase(encoding, "PCMU") || EqualsNoCase(encoding, "PCMA")) && !telephoneRate)
        return {LinkFault::UnsupportedAudioRate, Format("%s %d Hz", encoding.c_str(), rate)};
    return {LinkFault::UnsupportedAudioCodec, encoding};
}

void CQVVideoRTSP::WatchUdpBuffer(uint32_t now)
{
    UdpBufferWatch& watch = m_udpBuffer;
    if (!watch.overUdp)
        return;
    if (const uint32_t drops = m_rtsp.GetDroppedDatagrams(); drops != watch.drops)
    {
        // Readers see it as frames that never came, as they see any loss before the stream's ring.
        GetDistributor()->NoteLossUpstream();
        if (!std::exchange(watch.dropsLogged, true))
            QV_WARNING("stream", "stream %s: rtp datagrams lost to a full udp receive buffer", GetLabel().c_str());
        watch.drops = drops;
    }

    // The size that the system granted is asked for once the rate is known, not at every step: it costs a system call.
    const uint32_t elapsed = now - watch.measuredSinceMs;
    if (watch.judged || !watch.measuring || GetPhase() != Phase::Streaming || elapsed < kBitRateWindowMs)
        return;
    const int granted = m_rtsp.GetUdpReceiveBufferSize();
    if (granted <= 0)
        return;
    watch.judged = true;
    const uint64_t bytesPerSecond = watch.bytes * 1000 / std::max<uint32_t>(elapsed, 1);
    const uint64_t needed = kBufferedSeconds * bytesPerSecond;
    if (static_cast<uint64_t>(granted) < needed)
        QV_WARNING("stream",
                   "stream %s: the udp receive buffer of %d bytes holds less than %llu s of its %llu kbit/s; raise "
                   "net.core.rmem_max to at least %llu",
                   GetLabel().c_str(), granted, static_cast<unsigned long long>(kBufferedSeconds),
                   static_cast<unsigned long long>(bytesPerSecond * 8 / 1000), static_cast<unsigned long long>(needed));
}

bool CQVVideoRTSP::ReceiveVideo(uint32_t now)
{
    uint64_t time = 0;
    bool keyFrame = false;
    std::optional<int64_t> placed;
    if (!m_rtsp.GetVideoFrame(m_frame, time, &keyFrame, &placed))
        return false;
    SetStampInstant(placed);
    RestartTimeout(now);
    m_udpBuffer.bytes += m_frame.GetSize();

    const auto timestamp = static_cast<int64_t>(time);
    switch (m_rtsp.GetVideoCodec())
    {
    case RtspCodec::Jpeg: PushJpeg(m_frame, timestamp); break;
    case RtspCodec::Mpeg4: PushMpeg4(TakeConfig(), m_frame, timestamp); break;
    case RtspCodec::H264: PushH264Frame(timestamp, keyFrame); break;
    default: break;
    }
    SetStampInstant(std::nullopt);
    return true;
}

const CQVBuffer& CQVVideoRTSP::TakeConfig()
{
    if (!m_rtsp.GetVideoConfig(m_config))
        m_config.Clear();
    return m_config;
}

// The frame leads with the configuration, as the client assembles it, and becomes the payload as it is. The next frames are
// assembled in a block a quarter larger than the last frame between key frames (or the last frame, in a stream of key frames
// alone), which holds another such frame without growing and leaves little unused in the bubble: the pool's smallest that fits,
// which readers of earlier frames gave back. A key frame is given its own size by the depacketiser as it begins.
void CQVVideoRTSP::PushH264Frame(int64_t timestamp, bool keyFrame)
{
    const size_t lead = m_rtsp.GetVideoConfigLead();
    const size_t size = m_frame.GetSize();
    if (lead == 0 || size < lead)
        return PushH264(TakeConfig(), m_frame, timestamp); // copied, as other codecs' frames are
    if (!keyFrame || m_lastWasKeyFrame || m_typicalFrameSize == 0)
        m_typicalFrameSize = size;
    m_lastWasKeyFrame = keyFrame;
    PushH264(std::move(m_frame), lead, timestamp, keyFrame, &m_blocks);
    m_frame = m_blocks.Take(m_typicalFrameSize + m_typicalFrameSize / 4);
}

// The sound is stored as the camera sends it, whatever the audio object's settings say: at the rate, in the channels and with
// the bits that the SDP gives.
TBubbleAudioFormat CQVVideoRTSP::GetAudioFormat() const
{
    return {m_rtsp.GetAudioClockRate(), m_rtsp.GetAudioBitsPerSample(), m_rtsp.GetAudioChannels()};
}

bool CQVVideoRTSP::ReceiveAudio(uint32_t now)
{
    uint64_t time = 0;
    std::optional<int64_t> placed;
    if (!m_rtsp.GetAudioFrame(m_samples, time, &placed))
        return false;
    WithAudioIn([&](CQVAudioBasic& audio) {
        const TAudioCodec* codec = DescribeAudioCodec(m_rtsp.GetAudioCodec());
        if (!codec)
            return;
        KeepConnected(audio);
        if (codec->coding == AudioCoding::Linear)
            SwapSampleBytes(m_samples);
        const TBubbleAudioFormat format = GetAudioFormat();
        WatchAudioRate(audio, now, m_samples.GetSize(), format, placed);
        audio.PushAudio(codec->bubbleType, m_samples, format, static_cast<int64_t>(time), placed);
    });
    return true;
}

// A camera whose blocks hold far more or fewer samples than their time, against their arrival, is stored as it says, and would
// play too fast or too slow: that is said once, with the rate of its RTP clock as the client measured it, and nothing is changed.
// A camera that pauses its sound sends no samples meanwhile, so the measure begins again after each pause, with the block that
// ends it. A backlog, as a server that was held up gets at once, brings many seconds of samples in a moment, each block far
// later after its place than the one before it was: the measure begins again whenever that lateness moves by more than a
// pause, and so only the blocks that come as they are taken are weighed. A clock that runs at another rate than the SDP's is
// said by the client itself.
void CQVVideoRTSP::WatchAudioRate(const CQVAudioBasic& audio, uint32_t now, size_t bytes, const TBubbleAudioFormat& format,
                                  std::optional<int64_t> placed)
{
    constexpr uint32_t kWindowMs = 10'000;
    constexpr uint32_t kPauseMs = 1000; // beyond twice the block's length
    constexpr int64_t kTicksPerMs = 10'000;
    constexpr double kTolerance = 0.2;
    // The place is an instant of the server's ticks, of which the step's milliseconds are the same count.
    const std::optional<int32_t> lateness =
        placed ? std::optional(static_cast<int32_t>(now - static_cast<uint32_t>(*placed / kTicksPerMs))) : std::nullopt;
    AudioRateWatch& watch = m_audioRate;
    const int64_t bitsPerSecond = int64_t{format.sampleRate} * format.bitsPerSample * format.channels;
    const uint64_t blockMs = bitsPerSecond > 0 ? bytes * 8 * 1000 / static_cast<uint64_t>(bitsPerSecond) : 0;
    const bool paused = watch.started && now - watch.lastMs > kPauseMs + 2 * blockMs;
    const bool backlog =
        watch.started && lateness && watch.lateness && std::abs(int64_t{*lateness} - *watch.lateness) > int64_t{kPauseMs};
    if (!watch.started || paused || backlog)
    {
        watch = {.started = true, .said = watch.said, .sinceMs = now, .lastMs = now, .bits = 0, .lateness = lateness};
        return;
    }
    if (!watch.lateness)
        watch.lateness = lateness;
    watch.lastMs = now;
    watch.bits += bytes * 8;
    const uint32_t elapsedMs = now - watch.sinceMs;
    if (elapsedMs < kWindowMs)
        return;
    const double bySamples = bitsPerSecond > 0 ? watch.bits * 1000.0 / bitsPerSecond / elapsedMs : 0;
    const bool off = bySamples < 1 - kTolerance || bySamples > 1 / (1 - kTolerance);
    if (off && !std::exchange(watch.said, true))
        QV_WARNING("stream",
                   "stream %s: the sound runs at %.0f Hz by its rtp clock and at %.0f Hz by its samples, against their arrival, "
                   "not at the %d Hz of its sdp",
                   audio.GetLabel().c_str(), m_rtsp.GetAudioClockSpeed() * format.sampleRate, bySamples * format.sampleRate,
                   format.sampleRate);
    watch = {.started = true, .said = watch.said, .sinceMs = now, .lastMs = now, .bits = 0, .lateness = lateness};
}

bool CQVVideoRTSP::SendTalkBack()
{
    if (m_rtsp.GetBackChannelCodec() == RtspCodec::None)
        return false;
    WithSpeaker(KeepConnected);
    const std::optional<TalkBackFeed::Block> block = m_talkBack.Read();
    if (block && !block->samples.empty())
    {
        m_samples.SetData(block->samples);
        if (m_rtsp.GetBackChannelCodec() == RtspCodec::Pcm)
            SwapSampleBytes(m_samples);
        m_rtsp.SendAudio(m_samples, static_cast<uint64_t>(block->timestamp));
    }
    return block.has_value();
}

bool CQVVideoRTSPDirect::Connect()
{
    const TDirectStream stream = FindDirectStream(m_streams, GetStreamId());
    GetRtspClient().SetTransport(stream.transport);
    GetRtspClient().SetKeepAlive(stream.keepAlive);
    return CQVVideoRTSP::Connect();
}

std::string CQVVideoRTSPDirect::GetRtspUrl()
{
    return FindDirectStream(m_streams, GetStreamId()).request;
}
