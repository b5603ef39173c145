#include "Periphs/Drivers/Samsung/QVVideoSamsung.h"

#include "Periphs/Capabilities/Resolutions.h"

#include <algorithm>

namespace
{

constexpr uint16_t kRtspPort = 554;
constexpr uint32_t kSunapiMaxFrameRate = 20;

std::string_view GetCompression(int32_t quality)
{
    switch (quality)
    {
    case 30: return "20";
    case 70: return "1";
    default: return "10";
    }
}

std::string_view GetCodecPrefix(std::string_view codec)
{
    if (codec == kCodecMJPEG)
        return "mp";
    if (codec == kCodecMPEG4)
        return "m4";
    if (codec == kCodecH264)
        return "h4";
    return {};
}

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

bool IsTurned(const TVideoSettings& settings)
{
    return settings.rotation == 180;
}

} // namespace

CQVVideoSamsung::CQVVideoSamsung() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

std::string CQVVideoSamsung::GetRtspUrl()
{
    const std::string& codec = GetSettings().codec;
    if (codec == kCodecMJPEG)
        return "/MJPEG/media.smp";
    if (codec == kCodecMPEG4)
        return "/MPEG4/media.smp";
    return codec == kCodecH264 ? "/H.264/media.smp" : std::string();
}

std::optional<TDeviceRequest> CQVVideoSamsung::GetConfigRequest(int index)
{
    if (GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    if (index == 1)
    {
        const std::string_view flip = IsTurned(settings) ? "1" : "0";
        std::string body = "msubmenu=camera&action=apply";
        body.append("&hflip=").append(flip).append("&vflip=").append(flip);
        return TDeviceRequest{HttpMethod::Get, GetPaths().GetSystemCgiPath(), body};
    }
    if (index != 0)
        return std::nullopt;
    const std::string prefix = "&" + std::string(GetCodecPrefix(settings.codec));
    const TResolution size = ParseResolution(settings.resolutionText);
    std::string body = "msubmenu=video&action=apply";
    body.append(prefix).append("_width=").append(std::to_string(size.width));
    body.append(prefix).append("_height=").append(std::to_string(size.height));
    body.append(prefix).append("_frate=").append(settings.frameRate != 0 ? Unsigned(settings.frameRate) : "30");
    body.append(prefix).append("_compression=").append(GetCompression(settings.quality));
    return TDeviceRequest{HttpMethod::Get, GetPaths().GetBasicCgiPath(), body};
}

CQVVideoSamsungSUNAPI20::CQVVideoSamsungSUNAPI20() : CQVVideoRTSP(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

std::string CQVVideoSamsungSUNAPI20::GetRtspUrl()
{
    return "/profile" + std::to_string(GetStreamId()) + "/media.smp";
}

std::optional<TDeviceRequest> CQVVideoSamsungSUNAPI20::GetConfigRequest(int index)
{
    if (GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    if (index == 0)
    {
        const std::string_view flip = IsTurned(settings) ? "True" : "False";
        std::string body = "msubmenu=flip&action=set";
        body.append("&HorizontalFlipEnable=").append(flip).append("&VerticalFlipEnable=").append(flip);
        return TDeviceRequest{HttpMethod::Get, "/stw-cgi/image.cgi?", body};
    }
    if (index != 1)
        return std::nullopt;
    const uint32_t rate = std::min(static_cast<uint32_t>(settings.frameRate), kSunapiMaxFrameRate);
    std::string body = "msubmenu=videoprofile&action=update&Channel=" + std::to_string(GetChannel()) +
                       "&Profile=" + std::to_string(GetStreamId());
    body.append("&Resolution=").append(settings.resolutionText);
    body.append("&FrameRate=").append(std::to_string(rate != 0 ? rate : kSunapiMaxFrameRate));
    body.append("&CompressionLevel=").append(GetCompression(settings.quality));
    body.append("&Bitrate=").append(settings.maxBitRate != 0 ? Unsigned(settings.maxBitRate) : "1000000");
    if (settings.codec == kCodecH264)
    {
        body.append("&H264.GOVLength=").append(Unsigned(settings.gov));
        if (settings.vbr)
            body.append("&H264.BitrateControlType=VBR");
        else
            body.append("&H264.BitrateControlType=CBR&H264.PriorityType=")
                .append(settings.cbrPriority ? "FrameRate" : "CompressionLevel");
    }
    body.append("&AudioInputEnable=True");
    return TDeviceRequest{HttpMethod::Get, "/stw-cgi/media.cgi?", body};
}
