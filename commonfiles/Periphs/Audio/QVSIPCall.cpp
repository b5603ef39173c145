#include "Periphs/Audio/QVSIPCall.h"

#include "Network/Protocols/RTP/Packets/RtpTime.h"
#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/QVPeriphBasic.h"
#include "platform/Clock.h"

namespace
{

constexpr int kG711Rate = 8000;
constexpr int kG711Bits = 8;
constexpr int64_t kTimeUnitsPerSecond = 10'000'000;

} // namespace

CQVSIPCall::CQVSIPCall()
{
    m_client.SetReader(&GetThread());
}

CQVAudioBasic* CQVSIPCall::CreateAudioIn()
{
    return SetAudioIn(std::make_unique<CQVAudioGeneric>());
}

bool CQVSIPCall::Connect()
{
    if (!GetPeriph())
        return false;
    if (const CQVAudioSpeakerBasic* speaker = GetSpeaker())
    {
        m_talkBack.Open(speaker->GetDistributor(), GetThread());
        m_talkBack.SetCodec(speaker->GetSettings().codec, speaker->GetSettings().bitRate);
    }

    const std::string& codec = GetPeriph()->GetAudioOutSettings().codec;
    if (codec == kCodecG711Mu || codec == kCodecG711A)
        m_client.SetPayloadType(codec == kCodecG711Mu ? rtp_payload::kPcmu : rtp_payload::kPcma);
    m_client.SetCallNumber(GetCallNumber());
    m_clock.Start(GetLabel(), 0, kG711Rate);
    return m_client.Open(GetPeriph()->GetAddress(), GetPort());
}

bool CQVSIPCall::Disconnect()
{
    m_talkBack.Close();
    m_client.Close();
    StopSound();
    return true;
}

// The sound streams run while the call does: one that is refused or never answered starts none, and none of them waits for a
// sound that cannot come.
void CQVSIPCall::StartSound()
{
    for (CQVFluxBasic* sound : std::array<CQVFluxBasic*, 2>{GetAudioIn(), GetSpeaker()})
    {
        if (sound)
            sound->Start();
    }
}

void CQVSIPCall::StopSound()
{
    for (CQVFluxBasic* sound : std::array<CQVFluxBasic*, 2>{GetAudioIn(), GetSpeaker()})
    {
        if (sound)
            sound->Stop();
    }
}

// A call that ends, refused, unanswered or hung up, ends the connection at once with its reason, and the base dials again.
bool CQVSIPCall::Process()
{
    bool active = m_client.Step();
    if (m_client.HasEnded())
    {
        SetFault(m_client.GetEndFault(), m_client.GetEndReason());
        EndConnection();
        return true;
    }
    if (m_client.IsInCall())
    {
        if (!IsConnected())
        {
            SetConnected(true);
            StartSound();
        }
        active |= SendTalkBack();
    }
    active |= ReceiveAudio();
    m_client.TransferFlowStat(GetFlowStat());
    return active;
}

bool CQVSIPCall::SendTalkBack()
{
    if (!GetSpeaker())
        return false;
    KeepConnected(*GetSpeaker());
    const std::optional<TalkBackFeed::Block> block = m_talkBack.Read();
    if (block && !block->samples.empty())
        m_client.PutAudio(block->samples, static_cast<uint64_t>(block->timestamp));
    return block.has_value();
}

bool CQVSIPCall::ReceiveAudio()
{
    uint64_t time = 0;
    if (!m_client.GetAudio(m_samples, time))
        return false;
    RestartTimeout();
    // A block comes whole with its last sample, and is stamped at that sample's end, as the call's RTP clock places it; what lies
    // over the sound given already is left out, what a slow clock leaves between blocks is filled and what a fast one lays over
    // them is taken out (G.711: a byte a sample).
    const int64_t arrival = platform::BootTimeUs() * 10;
    const auto start = static_cast<int64_t>(time);
    const auto lasts = static_cast<int64_t>(m_samples.GetSize()) * kTimeUnitsPerSecond / kG711Rate;
    m_clock.Observe(MediaClock::Track::Audio, start + lasts, 0, arrival);
    const std::optional<MediaClock::TBlock> block = m_clock.PlaceBlock(MediaClock::Track::Audio, start, 0, lasts);
    if (block && block->over >= lasts)
        return true;
    const TSoundCut cut = CutSound(static_cast<uint64_t>(block ? block->over : 0), kG711Rate, kG711Bits, CutRounding::Down);
    m_samples.RemoveHead(cut.bytes);
    time += cut.time;
    if (block)
    {
        StretchSound(m_samples, static_cast<uint64_t>(block->under), kG711Rate, kG711Bits);
        SqueezeSound(m_samples, static_cast<uint64_t>(block->surplus), kG711Rate, kG711Bits);
    }
    const std::optional<int64_t> placed = block ? std::optional(block->end) : std::nullopt;
    if (CQVAudioBasic* audio = GetAudioIn())
    {
        KeepConnected(*audio);
        if (const TAudioCodec* codec = FindAudioCodec(audio->GetSettings().codec))
            audio->PushSamples(codec->bubbleType, m_samples, static_cast<int64_t>(time), placed);
    }
    return true;
}

CQVAudioSpeakerBasic* CQVSIPLinkcom::CreateSpeaker()
{
    return SetSpeaker(std::make_unique<CQVAudioSpeakerSIPLinkcom>());
}

CQVAudioSpeakerBasic* CQVSIPMobotix::CreateSpeaker()
{
    return SetSpeaker(std::make_unique<CQVAudioSpeakerMobotix>());
}

CQVAudioSpeakerBasic* CQVSIPVivotek::CreateSpeaker()
{
    return SetSpeaker(std::make_unique<CQVAudioSpeakerSIPVivotek>());
}
