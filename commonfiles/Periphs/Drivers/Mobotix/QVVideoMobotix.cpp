#include "Periphs/Drivers/Mobotix/QVVideoMobotix.h"

#include <algorithm>
#include <array>

namespace
{

constexpr std::array<std::pair<int, std::string_view>, 28> kDisplayModes{{
    {1, "&display_mode=simple"},
    {2, "&display_mode=lenscorr_l11"},
    {3, "&camera=auto"},
    {4, "&camera=right"},
    {5, "&camera=left"},
    {6, "&camera=both"},
    {7, "&display_mode=surround"},
    {9, "&display_mode=panorama"},
    {10, "&display_mode=pano_dbl"},
    {23, "&display_mode=pano_focus"},
    {24, "&camera=left&display_mode=simple+simple"},
    {25, "&camera=left&display_mode=simple+lenscorr_l11"},
    {26, "&camera=left&display_mode=simple+surround"},
    {27, "&camera=left&display_mode=simple+panorama"},
    {28, "&camera=left&display_mode=simple+pano_focus"},
    {29, "&camera=left&display_mode=simple+pano_dbl"},
    {30, "&camera=right&display_mode=simple+simple"},
    {31, "&camera=right&display_mode=lenscorr_l11+simple"},
    {32, "&camera=right&display_mode=surround+simple"},
    {33, "&camera=right&display_mode=panorama+simple"},
    {34, "&camera=right&display_mode=pano_focus+simple"},
    {35, "&camera=right&display_mode=pano_dbl+simple"},
    {36, "&camera=both&display_mode=simple+simple"},
    {37, "&camera=both&display_mode=lenscorr_l11+lenscorr_l11"},
    {38, "&camera=both&display_mode=surround+surround"},
    {39, "&camera=both&display_mode=panorama+panorama"},
    {40, "&camera=both&display_mode=pano_focus+pano_focus"},
    {41, "&camera=both&display_mode=pano_dbl+pano_dbl"},
}};

constexpr uint32_t kDefaultRefreshRate = 25;

std::string_view MobotixQuality(int32_t quality)
{
    switch (quality)
    {
    case 30: return "&quality=30";
    case 70: return "&quality=70";
    default: return "&quality=40";
    }
}

} // namespace

std::string_view GetMobotixDisplayModeText(int displayMode)
{
    const auto found = std::ranges::find(kDisplayModes, displayMode, &std::pair<int, std::string_view>::first);
    return found == kDisplayModes.end() ? std::string_view{} : found->second;
}

uint32_t GetMobotixKeyFrameRefresh(int32_t gov, int32_t frameRate)
{
    const uint32_t rate = frameRate == 0 ? kDefaultRefreshRate : static_cast<uint32_t>(frameRate);
    return std::clamp(static_cast<uint32_t>(gov) / rate, 2u, 100u);
}

// The second stream never sets the camera.
std::optional<TDeviceRequest> CQVVideoMobotix::GetConfigRequest(int index)
{
    if (index != 0 || GetChannel() != 0)
        return std::nullopt;
    std::string body = "set&section=imagecontrol";
    if (!GetPeriph()->UsesDefaultParameters())
    {
        const TVideoSettings& settings = GetSettings();
        body.append("&size=").append(settings.resolutionText).append("&framerate100=2500");
        body.append(MobotixQuality(settings.quality));
        const bool turned = settings.rotation == 180;
        if (GetPaths().RotatesBothImages())
            body.append(turned ? "&rotate=180%20180" : "&rotate=0%200");
        else
            body.append(turned ? "&rotate=180" : "&rotate=0");
    }
    body.append(GetMobotixDisplayModeText(GetPeriph()->GetDisplayMode()));
    return TDeviceRequest{HttpMethod::Get, "/control/control?", body};
}

CQVVideoHTTP::TStreamRequest CQVVideoMobotix::GetStreamRequest()
{
    const TVideoSettings& settings = GetSettings();
    std::string path = "/control/faststream.jpg?";
    if (settings.codec == kCodecMJPEG)
        path += "stream=full";
    else if (settings.codec == kCodecMxPEG)
        path += "stream=MxPEG";
    if (!GetPeriph()->UsesDefaultParameters())
    {
        if (GetChannel() != 0)
            path.append("&previewsize=").append(settings.resolutionText);
        path.append("&fps=").append(std::to_string(static_cast<uint32_t>(settings.frameRate)));
        if (settings.codec == kCodecMxPEG)
            path.append("&iframerefresh=").append(std::to_string(GetMobotixKeyFrameRefresh(settings.gov, settings.frameRate)));
    }
    return {path + "&error=empty"};
}
