#include "Periphs/Drivers/Hunt/QVPeriphHunt.h"

#include "Periphs/Audio/VendorSpeakers.h"

namespace
{

constexpr uint16_t kRtspPort = 554;

} // namespace

CQVVideoHunt::CQVVideoHunt() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

CQVVideoBasic* CQVPeriphHunt::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoHunt>();
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
}

CQVAudioSpeakerBasic* CQVPeriphHunt::CreateAudioSpeaker()
{
    return HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerHunt>()) : nullptr;
}

std::string CQVPeriphHunt::GetRtspPath(int stream) const
{
    switch (stream)
    {
    case 1: return "/";
    case 2: return "/v2";
    default: return {};
    }
}
