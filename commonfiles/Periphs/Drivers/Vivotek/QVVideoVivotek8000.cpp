#include "Periphs/Drivers/Vivotek/QVVideoVivotek8000.h"

#include <array>

namespace
{

std::string_view GetCodecWord(std::string_view codec)
{
    if (codec == kCodecMJPEG)
        return "mjpeg";
    if (codec == kCodecMPEG4)
        return "mpeg4";
    if (codec == kCodecH264)
        return "h264";
    return {};
}

std::string_view GetDewarpMode(int displayMode)
{
    constexpr std::array<std::string_view, 5> kModes{"1O", "1P", "2P", "1R", "4R"}; // display modes 42 to 46
    constexpr int kFirst = 42;
    return displayMode >= kFirst && displayMode < kFirst + static_cast<int>(kModes.size()) ? kModes[displayMode - kFirst]
                                                                                           : std::string_view{};
}

uint32_t AsUnsigned(int32_t value)
{
    return static_cast<uint32_t>(value);
}

// The polling codes ask the camera for one frame a second.
std::string GetMaxFrame(int32_t frameRate)
{
    const uint32_t rate = AsUnsigned(frameRate);
    if (rate == 0)
        return "30";
    return rate > AsUnsigned(kSlowFrameRateBase) ? "1" : std::to_string(rate);
}

std::string_view GetMjpegQuant(int32_t quality)
{
    switch (quality)
    {
    case 10: return "1";
    case 30: return "2";
    case 50: return "3";
    case 70: return "4";
    default: return "5";
    }
}

std::string_view GetVbrQuant(int32_t quality)
{
    switch (quality)
    {
    case 10: return "1";
    case 30: return "2";
    case 70: return "4";
    case 90: return "5";
    default: return "3";
    }
}

} // namespace

uint32_t CQVVideoVivotek8000::GetIntraPeriod(int32_t gov, int32_t frameRate)
{
    uint32_t rate = AsUnsigned(frameRate);
    if (rate > AsUnsigned(kSlowFrameRateBase))
        rate = 1;
    else if (rate == 0)
        rate = 25;
    const uint32_t period = AsUnsigned(gov) * 1000U / rate;
    constexpr std::array<uint32_t, 5> kSteps{4000, 3000, 2000, 1000, 500};
    for (const uint32_t step : kSteps)
    {
        if (period >= step)
            return step;
    }
    return 250;
}

std::string CQVVideoVivotek8000::GetRtspUrl()
{
    return GetPaths().GetRtspPath(GetSettings(), GetChannel(), GetStreamId());
}

std::optional<TDeviceRequest> CQVVideoVivotek8000::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    return TDeviceRequest{HttpMethod::Get, GetPaths().GetSetParamPath(), BuildSetParamBody()};
}

std::string CQVVideoVivotek8000::BuildSetParamBody() const
{
    const TVideoSettings& settings = GetSettings();
    const std::string channel = std::to_string(GetChannel());
    const std::string stream = "videoin_c" + channel + "_s" + std::to_string(GetStreamId());
    const std::string codec = "&" + stream + "_" + std::string(GetCodecWord(settings.codec));

    std::string body = stream + "_codectype=" + std::string(GetCodecWord(settings.codec));
    const CQVPeriphBasic* device = GetPeriph();
    if (device->UsesDefaultParameters())
        return body;
    if (device->GetDisplayMode() != CQVPeriphBasic::kNoDisplayMode)
        body += "&" + stream + "_fisheyedewarpmode=" + std::string(GetDewarpMode(device->GetDisplayMode()));
    body += "&" + stream + "_resolution=" + settings.resolutionText;
    body += codec + "_maxframe=" + GetMaxFrame(settings.frameRate);
    const std::string_view turned = settings.rotation == 180 ? "1" : "0";
    body += "&videoin_c" + channel + "_flip=" + std::string(turned) + "&videoin_c" + channel + "_mirror=" + std::string(turned);
    if (settings.codec == kCodecMJPEG)
        return body + codec + "_quant=" + std::string(GetMjpegQuant(settings.quality));

    body += codec + "_intraperiod=" + std::to_string(GetIntraPeriod(settings.gov, settings.frameRate));
    if (settings.vbr)
        return body + codec + "_ratecontrolmode=vbr" + codec + "_quant=" + std::string(GetVbrQuant(settings.vbrQuality));
    return body + codec + "_ratecontrolmode=cbr" + codec + "_bitrate=" + std::to_string(AsUnsigned(settings.cbrBitRate) * 1000U) +
           codec + "_prioritypolicy=" + (settings.cbrPriority ? "framerate" : "imagequality");
}
