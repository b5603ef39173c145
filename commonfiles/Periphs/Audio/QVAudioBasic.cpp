#include "Periphs/Audio/QVAudioBasic.h"

#include "Periphs/QVPeriphBasic.h"

void CQVAudioFlux::CopyFrom(const CQVAudioFlux& other, bool withIdentity)
{
    CopySettings(other, withIdentity);
    m_settings = other.m_settings;
}

void CQVAudioFlux::PushSamples(BubbleType type, ByteSpan samples, int64_t timestamp, std::optional<int64_t> placed)
{
    if (m_settings.frequency > 0)
        PushAudio(type, samples, {m_settings.frequency, m_settings.bitRate / m_settings.frequency, m_settings.channels},
                  timestamp, placed);
}

void CQVAudioFlux::PushAudio(BubbleType type, ByteSpan samples, const TBubbleAudioFormat& format, int64_t timestamp,
                             std::optional<int64_t> placed)
{
    m_receivedType.store(type, std::memory_order_relaxed);
    CQVBubbleAudio bubble;
    if (placed)
        bubble.StampAt(GetDistributor()->GetStreamGUID(), timestamp, MediaClock::WallTimeOf(*placed));
    else
        bubble.Stamp(GetDistributor()->GetStreamGUID(), timestamp);
    const uint64_t time = m_times.Lock()->Next(bubble.GetTime());
    bubble.SetTimes(time, time + (bubble.GetLocalTime() - bubble.GetTime()));
    bubble.SetAudio(type, format, samples);
    GetDistributor()->Add(bubble);
}

namespace
{

std::string_view NameCodec(BubbleType type)
{
    switch (type)
    {
    case BubbleType::G711ALaw: return kCodecG711A;
    case BubbleType::G711MuLaw: return kCodecG711Mu;
    case BubbleType::Wave: return kCodecPCM;
    case BubbleType::G726: return kCodecG726;
    default: return {};
    }
}

} // namespace

std::string CQVAudioFlux::GetShownCodec() const
{
    if (const std::string_view received = NameCodec(m_receivedType.load(std::memory_order_relaxed)); !received.empty())
        return std::string(received);
    const bool takesNothing = GetKind() != FluxKind::AudioOut && GetState() == FluxState::Receiving;
    return takesNothing || m_settings.codec.empty() ? std::string(kUnknownCodec) : m_settings.codec;
}

// A block of sound may be stamped as much later than it came as the media clock holds the tracks, or the pictures of its
// instant may come as much later than it: a re-stream that begins with a picture goes back to the block of that instant, which
// the ring's past still holds beyond its age, while live readers see only the ring's last second.
CQVAudioBasic::CQVAudioBasic() : CQVAudioFlux(FluxKind::AudioIn)
{
    constexpr int64_t kTimeUnitsPerMs = 10'000;
    GetDistributor()->SetMaxPast(static_cast<uint32_t>(MediaClock::kMaxTrackLag / kTimeUnitsPerMs));
    SetSettings({std::string(kCodecG711Mu), 8000, 64000, 1});
    SetStored(true);
}

void CQVAudioBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVAudioFlux::SetDevice(device);
    if (device)
        SetName("Audio In " + device->GetTypeName());
}

// Its thread only follows the state that the feeder sets, so it has nothing to poll.
CQVAudioGeneric::CQVAudioGeneric()
{
    GetThread().SetIdleTimeout(250);
}

// The tree keeps the codec by its index, the XML copy by its name.
void CQVAudioFlux::Exchange(SettingsArchive& archive)
{
    CQVFluxBasic::Exchange(archive);
    archive.Value({"", "codec"}, m_settings.codec);
    if (int32_t codec = GetCodecIndex(m_settings.codec); archive.Value({"CODEC", ""}, codec) && archive.IsLoading())
        m_settings.codec = GetCodecName(codec);
    archive.Value({"FREQUENCY", "frequency"}, m_settings.frequency);
    archive.Value({"BITRATE", "bitrate"}, m_settings.bitRate);
    archive.Value({"CHANNEL", "channels"}, m_settings.channels);
}

void CQVAudioBasic::Exchange(SettingsArchive& archive)
{
    CQVAudioFlux::Exchange(archive);
    int32_t channel = GetChannel();
    uint16_t port = GetPort();
    archive.Value({"CHANNEL_ID", "channel-id"}, channel);
    archive.Value({"PORT", "port"}, port);
    if (!archive.IsLoading())
        return;
    SetChannel(channel);
    SetPort(port);
}
