#include "Periphs/Drivers/ACTi/QVVideoACTi.h"

#include "Periphs/Drivers/ACTi/ActiRawStream.h"
#include "Periphs/Drivers/VendorModelLists.h"
#include "System/Text/NetworkText.h"

#include <algorithm>
#include <array>

namespace
{

constexpr uint16_t kFirstRtspPort = 7070;
constexpr int32_t kFlipRotation = 180;
constexpr int32_t kFisheyeMode = 50;
constexpr int32_t kLongestGop = 60;

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

// The first generation's rate: one for the slow rates, the highest for "unlimited", else the first step that reaches the rate.
std::optional<int32_t> ChooseRateStep(const IActiPaths& paths, const TVideoSettings& settings)
{
    if (static_cast<uint32_t>(settings.frameRate) > static_cast<uint32_t>(kSlowFrameRateBase))
        return 1;
    const std::vector<int32_t> steps = paths.GetFrameRateSteps(settings.resolutionText);
    if (settings.frameRate == 0)
        return steps.empty() ? std::nullopt : std::optional(steps.back());
    const auto found = std::ranges::find_if(steps, [&](int32_t step) { return step >= settings.frameRate; });
    return found == steps.end() ? std::nullopt : std::optional(*found);
}

std::string FirstGenerationSize(const IActiPaths& paths, const TVideoSettings& settings)
{
    std::string text = paths.IsPAL() ? "&VIDEO_RESOLUTION=P" : "&VIDEO_RESOLUTION=N";
    return text.append(settings.resolutionText);
}

std::string FlipAndMirror(const TVideoSettings& settings)
{
    return settings.rotation == kFlipRotation ? "&VIDEO_FLIP_MODE=1&VIDEO_MIRROR_MODE=1"
                                              : "&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0";
}

struct TEncoderTexts
{
    std::string_view name;
    std::string_view low;
    std::string_view high;
    std::string_view middle;
    bool maxBitRate;
};

constexpr std::array kFirstEncoders{
    TEncoderTexts{"H264", "&VIDEO_H264_QUALITY=LOW", "&VIDEO_H264_QUALITY=HIGH", "&VIDEO_H264_QUALITY=MIDDLE", true},
    TEncoderTexts{"MPEG4", "&VIDEO_MPEG4_QUALITY=LOW", "&VIDEO_MPEG4_QUALITY=HIGH", "&VIDEO_MPEG4_QUALITY=MIDDLE", true},
    TEncoderTexts{"MJPEG", "&VIDEO_MJPEG_QUALITY=30", "&VIDEO_MJPEG_QUALITY=80", "&VIDEO_MJPEG_QUALITY=50", false},
};

std::string_view QualityText(const TEncoderTexts& texts, int32_t quality)
{
    switch (quality)
    {
    case 30: return texts.low;
    case 70: return texts.high;
    default: return texts.middle;
    }
}

struct TMaxBitRate
{
    int32_t kbps;
    std::string_view text;
};

constexpr std::array kMaxBitRates{
    TMaxBitRate{32, "28K"},    TMaxBitRate{64, "56K"},    TMaxBitRate{128, "128K"}, TMaxBitRate{256, "256K"},
    TMaxBitRate{512, "500K"},  TMaxBitRate{768, "750K"},  TMaxBitRate{1024, "1M"},  TMaxBitRate{1280, "1.2M"},
    TMaxBitRate{1536, "1.5M"}, TMaxBitRate{1792, "1.5M"}, TMaxBitRate{2048, "2M"},
};

std::string MaxBitRateText(int32_t kbps)
{
    const auto found = std::ranges::find(kMaxBitRates, kbps, &TMaxBitRate::kbps);
    return "&VIDEO_MAX_BITRATE=" + std::string(found == kMaxBitRates.end() ? "UNLIMITED" : found->text);
}

std::string_view SecondEncoderName(std::string_view codec)
{
    if (codec == kCodecH264)
        return "H264";
    if (codec == kCodecMPEG4)
        return "MPEG4";
    return codec == kCodecMJPEG ? "MJPEG" : "";
}

TDeviceRequest EncoderRequest(const IActiPaths& paths, std::string body)
{
    return {.path = paths.GetEncoderPath(), .body = std::move(body)};
}

} // namespace

std::string BuildActiCredentials(const CQVPeriphBasic& device)
{
    if (!device.IsPasswordRequired())
        return {};
    return "USER=" + UrlEncode(device.GetUser()) + "&PWD=" + UrlEncode(device.GetPassword());
}

CQVVideoACTi::CQVVideoACTi()
{
    SetPort(CQVVideoACTiMPEG4HTTP::kRawPort);
}

bool CQVVideoACTi::Connect()
{
    return GetPeriph() && BuildActiLoginPacket(*GetPeriph()) && WithDevicePaths::Connect();
}

auto CQVVideoACTi::GetStreamRequest() -> TStreamRequest
{
    return {.rawBytes = BuildActiLoginPacket(*GetPeriph())};
}

std::optional<TDeviceRequest> CQVVideoACTi::GetConfigRequest(int index)
{
    const CQVPeriphBasic& device = *GetPeriph();
    if (index != 0 || device.UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    std::string body = BuildActiCredentials(device) + "&CHANNEL=" + std::to_string(GetStreamId()) + "&VIDEO_ENCODER=MJPEG" +
                       FirstGenerationSize(GetPaths(), settings);
    if (const std::optional<int32_t> rate = ChooseRateStep(GetPaths(), settings))
        body += "&VIDEO_MJPEG_FPS=" + std::to_string(*rate);
    body += QualityText(kFirstEncoders[2], settings.quality);
    body += settings.rotation == kFlipRotation ? "&VIDEO_FLIP_MODE=1" : "&VIDEO_FLIP_MODE=0";
    return EncoderRequest(GetPaths(), std::move(body));
}

CQVVideoACTiFirstRTSP::CQVVideoACTiFirstRTSP(ActiEncoder encoder)
    : WithDevicePaths(RtspTransport::Interleaved), m_encoder(encoder)
{
    SetPort(kFirstRtspPort);
}

std::string CQVVideoACTiFirstRTSP::GetRtspUrl()
{
    return "/track" + std::to_string(GetStreamId());
}

std::optional<TDeviceRequest> CQVVideoACTiFirstRTSP::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const CQVPeriphBasic& device = *GetPeriph();
    const TVideoSettings& settings = GetSettings();
    const TEncoderTexts& texts = kFirstEncoders[static_cast<size_t>(m_encoder)];
    std::string body = BuildActiCredentials(device);
    if (GetStreamId() == 1)
        body += GetSecondSettings() ? "&VIDEO_STREAM=DUAL" : "&VIDEO_STREAM=SINGLE";
    body += "&CHANNEL=" + std::to_string(GetStreamId()) + "&VIDEO_ENCODER=" + std::string(texts.name);
    if (!device.UsesDefaultParameters())
    {
        body += FirstGenerationSize(GetPaths(), settings);
        if (const std::optional<int32_t> rate = ChooseRateStep(GetPaths(), settings))
            body += "&VIDEO_FPS_NUM=" + std::to_string(*rate);
        body += QualityText(texts, settings.quality);
        body += FlipAndMirror(settings);
        if (texts.maxBitRate)
            body += MaxBitRateText(settings.maxBitRate);
    }
    return EncoderRequest(GetPaths(), std::move(body));
}

CQVVideoACTiSecondRTSP::CQVVideoACTiSecondRTSP(ActiSecondGeneration generation)
    : WithDevicePaths(RtspTransport::HttpTunnel), m_generation(generation)
{
}

std::string CQVVideoACTiSecondRTSP::GetRtspUrl()
{
    const std::string stream = "/stream" + std::to_string(GetStreamId());
    return GetPeriph()->IsChannel() ? "/channel" + std::to_string(GetChannel()) + stream : stream;
}

std::string CQVVideoACTiSecondRTSP::BuildBitRate() const
{
    const uint32_t unit = m_generation == ActiSecondGeneration::Kcm ? 1024 : 1000;
    const auto kbps = static_cast<uint32_t>(GetSettings().cbrBitRate);
    if (kbps < unit)
        return std::to_string(kbps) + "K";
    if (kbps % unit == 0)
        return std::to_string(kbps / unit) + "M";
    return FormatOneDecimal(static_cast<float>(kbps) / static_cast<float>(unit)) + "M";
}

std::optional<TDeviceRequest> CQVVideoACTiSecondRTSP::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const CQVPeriphBasic& device = *GetPeriph();
    const TVideoSettings& settings = GetSettings();
    std::string body = BuildActiCredentials(device);
    if (GetStreamId() == 1)
    {
        if (m_generation == ActiSecondGeneration::Kcm)
            body += device.GetDisplayMode() == kFisheyeMode ? "&VIDEO_STREAM=FISHEYE_VIEW" : "&VIDEO_STREAM=DUAL";
        else
            body += GetSecondSettings() ? "&VIDEO_STREAM=DUAL" : "&VIDEO_STREAM=SINGLE";
    }
    if (device.UsesDefaultParameters())
        return EncoderRequest(GetPaths(), std::move(body));

    const std::string encoder(SecondEncoderName(settings.codec));
    if (device.IsChannel())
        body += "&CHANNEL=" + std::to_string(GetChannel());
    body += "&STREAM=" + std::to_string(GetStreamId()) + "&VIDEO_ENCODER=" + encoder +
            "&V2_VIDEO_RESOLUTION=" + settings.resolutionText + "&VIDEO_FPS_NUM=" + Unsigned(settings.frameRate);
    if (settings.codec == kCodecMJPEG)
    {
        body += "&VIDEO_" + encoder + "_QUALITY=" + Unsigned(settings.quality);
    }
    else
    {
        body += "&VIDEO_GOP=" + std::to_string(std::clamp(static_cast<uint32_t>(settings.gov), 1U, uint32_t{kLongestGop}));
        if (settings.vbr)
            body += "&VIDEO_" + encoder + "_QUALITY=" + Unsigned(settings.vbrQuality);
        else
            body += "&VIDEO_" + encoder + "_QUALITY=NONE&VIDEO_MAX_BITRATE=UNLIMITED&VIDEO_BITRATE=" + BuildBitRate();
    }
    body += FlipAndMirror(settings);
    return EncoderRequest(GetPaths(), std::move(body));
}
