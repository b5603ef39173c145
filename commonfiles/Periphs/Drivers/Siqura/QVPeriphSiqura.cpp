#include "Periphs/Drivers/Siqura/QVPeriphSiqura.h"

namespace
{

constexpr uint16_t kRtspPort = 554;

} // namespace

CQVVideoSiqura::CQVVideoSiqura() : CQVVideoRTSP(RtspTransport::HttpTunnel, true)
{
    SetPort(kRtspPort);
}

std::string CQVVideoSiqura::GetRtspUrl()
{
    const std::string& codec = GetSettings().codec;
    if (codec == kCodecH264)
        return "/h264";
    if (codec == kCodecMPEG4)
        return "/mpeg4";
    return codec == kCodecMJPEG ? "/jpeg" : std::string();
}

std::optional<TDeviceRequest> CQVVideoSiqura::GetConfigRequest(int index)
{
    switch (index)
    {
    case 0: return TDeviceRequest{HttpMethod::Get, "/cgi-bin/videoprotocol.cgi?", "videoprotocol=2"};
    case 1:
        return TDeviceRequest{HttpMethod::Get, "/cgi-bin/videoctrl.cgi?",
                              GetSettings().rotation == 180 ? "rotate=rotate" : "rotate=normal"};
    default: return std::nullopt;
    }
}

CQVVideoBasic* CQVPeriphSiqura::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoSiqura>();
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
}
