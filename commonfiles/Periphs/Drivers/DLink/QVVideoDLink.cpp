#include "Periphs/Drivers/DLink/QVVideoDLink.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "System/Log.h"

#include <algorithm>
#include <array>

namespace
{

constexpr int32_t kFlipRotation = 180;

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

bool IsLargeSize(std::string_view size)
{
    return size == "1280x1024" || size == "1024x768";
}

// The capabilities that the requests ask: those of the descriptor's entry for the camera's profile.
const TVideoCodecCaps& ProfileCaps(const CQVVideoBasic& video)
{
    return FindVideoCodecCaps(video.GetPeriph()->GetDescriptor().video, std::clamp(video.GetStreamId() - 1, 0, 1),
                              video.GetSettings().codec);
}

bool HasEntries(const TCapabilityList& list)
{
    return !list.GetValues().empty();
}

std::string ProfileAndCodec(const CQVVideoBasic& video, std::string_view h264Name)
{
    std::string body = "profileid=" + std::to_string(video.GetStreamId());
    const std::string& codec = video.GetSettings().codec;
    if (codec == kCodecMJPEG)
        body += "&codec=MJPEG";
    else if (codec == kCodecMPEG4)
        body += "&codec=MPEG4";
    else if (codec == kCodecH264)
        body.append("&codec=").append(h264Name);
    return body;
}

// Flip and mirror; 90 and 270 degrees send the path alone.
std::string SensorBody(const TVideoSettings& settings)
{
    if (settings.rotation == 0)
        return "flip=off&mirror=off";
    return settings.rotation == kFlipRotation ? "flip=on&mirror=on" : "";
}

struct TRateStep
{
    uint32_t from;
    std::string_view value;
};

constexpr std::array kSteps{TRateStep{30, "30"}, TRateStep{15, "15"}, TRateStep{7, "7"}, TRateStep{4, "4"}, TRateStep{1, "1"}};
constexpr std::array kLargeSizeSteps{TRateStep{10, "10"}, TRateStep{5, "5"}, TRateStep{3, "3"}, TRateStep{2, "2"},
                                     TRateStep{1, "1"}};
constexpr std::array kOtherSteps{TRateStep{25, "30"}, TRateStep{15, "15"}, TRateStep{10, "10"}, TRateStep{5, "5"},
                                 TRateStep{3, "3"},   TRateStep{2, "2"},   TRateStep{1, "1"}};

template <size_t N>
std::string_view PickStep(const std::array<TRateStep, N>& steps, uint32_t rate)
{
    const auto found = std::ranges::find_if(steps, [&](const TRateStep& step) { return rate >= step.from; });
    return found == steps.end() ? steps.front().value : found->value;
}

// The single-codec classes' rate: the first step that the rate reaches, so the slow rates take the fastest.
std::string FixedRate(const IDLinkPaths& paths, const TVideoSettings& settings)
{
    const auto rate = static_cast<uint32_t>(settings.frameRate);
    std::string_view value;
    if (paths.UsesFrameRateSteps())
        value = PickStep(kSteps, rate);
    else if (IsLargeSize(settings.resolutionText))
        value = PickStep(kLargeSizeSteps, rate);
    else
        value = PickStep(kOtherSteps, rate);
    return "&framerate=" + std::string(value);
}

std::string_view FixedQuality(int32_t quality)
{
    switch (quality)
    {
    case 30: return "&quality=55";
    case 70: return "&quality=95";
    default: return "&quality=75";
    }
}

enum class FixedCodec
{
    H264,
    Mpeg4,
    Mjpeg
};

// Shared by the three single-codec NIPCA classes.
std::optional<TDeviceRequest> FixedConfigRequest(const CQVVideoBasic& video, const IDLinkPaths& paths, FixedCodec codec,
                                                 int index)
{
    const CQVPeriphBasic& device = *video.GetPeriph();
    const TVideoSettings& settings = video.GetSettings();
    if (index == 1 && !device.UsesDefaultParameters())
        return TDeviceRequest{.path = paths.GetSensorConfigPath(), .body = SensorBody(settings)};
    if (index != 0)
        return std::nullopt;

    static constexpr std::array kCodecs{"&codec=H.264", "&codec=MPEG4", "&codec=MJPEG"};
    std::string body = "profileid=" + std::to_string(video.GetStreamId()) + kCodecs[static_cast<size_t>(codec)];
    if (!device.UsesDefaultParameters())
    {
        body += "&resolution=" + settings.resolutionText + FixedRate(paths, settings);
        const bool qualities = HasEntries(ProfileCaps(video).qualities);
        switch (codec)
        {
        case FixedCodec::H264:
            body += "&qualitymode=Fixquality";
            if (settings.quality == 30 || settings.quality == 50 || settings.quality == 70)
                body += FixedQuality(settings.quality);
            break;
        case FixedCodec::Mpeg4: body += "&qualitymode=Fixquality"; [[fallthrough]];
        case FixedCodec::Mjpeg:
            if (qualities)
                body += FixedQuality(settings.quality);
            break;
        }
    }
    return TDeviceRequest{.path = paths.GetVideoConfigPath(), .body = std::move(body)};
}

struct TCbrBitRate
{
    int32_t kbps;
    std::string_view text;
};

constexpr std::array kSetparamBitRates{
    TCbrBitRate{32, "30000"},     TCbrBitRate{64, "64000"},     TCbrBitRate{128, "128000"},   TCbrBitRate{256, "256000"},
    TCbrBitRate{512, "512000"},   TCbrBitRate{768, "768000"},   TCbrBitRate{1024, "1000000"}, TCbrBitRate{1280, "1200000"},
    TCbrBitRate{1536, "1500000"}, TCbrBitRate{1792, "2000000"}, TCbrBitRate{2048, "2000000"},
};

std::string_view SetparamQuant(int32_t quality, std::string_view low, std::string_view high)
{
    switch (quality)
    {
    case 30: return low;
    case 70: return high;
    default: return "3";
    }
}

// The NIPCA quality of a universal series, or nothing outside 30, 50 and 70.
std::string UniversalQuality(DLinkSeries series, int32_t quality)
{
    int step = 0;
    switch (quality)
    {
    case 30: step = 0; break;
    case 50: step = 1; break;
    case 70: step = 2; break;
    default: return {};
    }
    static constexpr std::array<std::string_view, 3> kSeries1{"1", "3", "5"};
    static constexpr std::array<std::string_view, 3> kSeries3{"20", "50", "90"};
    static constexpr std::array<std::string_view, 3> kOthers{"2", "1", "0"};
    const auto& values = series == DLinkSeries::Nipca193 ? kSeries1 : series == DLinkSeries::Nipca195 ? kSeries3 : kOthers;
    return "&quality=" + std::string(values[static_cast<size_t>(step)]);
}

uint32_t IntraPeriodMs(const TVideoSettings& settings)
{
    auto rate = static_cast<uint32_t>(settings.frameRate);
    if (rate > static_cast<uint32_t>(kSlowFrameRateBase))
        rate = 1;
    else if (rate == 0)
        rate = 25;
    const uint32_t period = static_cast<uint32_t>(settings.gov) * 1000U / rate;
    constexpr std::array<std::pair<uint32_t, uint32_t>, 5> kBelow{
        {{500, 250}, {1000, 500}, {2000, 1000}, {3000, 2000}, {4000, 3000}}};
    const auto found = std::ranges::find_if(kBelow, [&](const auto& step) { return period < step.first; });
    return found == kBelow.end() ? 4000 : found->second;
}

} // namespace

CQVVideoDlinkNipca::CQVVideoDlinkNipca() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kDLinkRtspPort);
}

std::optional<TDeviceRequest> CQVVideoDlinkNipca::GetConfigRequest(int index)
{
    const CQVPeriphBasic& device = *GetPeriph();
    const TVideoSettings& settings = GetSettings();
    const TVideoCodecCaps& caps = ProfileCaps(*this);
    if (index == 1 && !device.UsesDefaultParameters() && device.GetDescriptor().HasRotations())
        return TDeviceRequest{.path = GetPaths().GetSensorConfigPath(), .body = SensorBody(settings)};
    if (index != 0)
        return std::nullopt;

    std::string body = ProfileAndCodec(*this, "H.264");
    if (!device.UsesDefaultParameters())
    {
        body += "&resolution=" + settings.resolutionText;
        if (HasEntries(caps.frameRates))
            body += "&framerate=" + Unsigned(settings.frameRate);
        if (settings.codec == kCodecMJPEG)
        {
            if (HasEntries(caps.qualities))
                body += "&quality=" + GetPaths().GetQualityValue(settings.quality);
        }
        else
        {
            if (caps.gov)
                body += "&goplength=" + Unsigned(settings.gov);
            if (settings.vbr)
            {
                body += "&qualitymode=Fixquality";
                if (HasEntries(caps.vbrQualities))
                    body += "&quality=" + GetPaths().GetQualityValue(settings.vbrQuality);
            }
            else
            {
                body += "&qualitymode=CBR";
                if (HasEntries(caps.cbrBitRates))
                    body += "&bitrate=" + GetPaths().GetBitRateValue(settings.cbrBitRate);
            }
        }
    }
    return TDeviceRequest{.path = GetPaths().GetVideoConfigPath(), .body = std::move(body)};
}

CQVVideoDlinkNIPCAH264::CQVVideoDlinkNIPCAH264() : VideoOnly(RtspTransport::Udp)
{
    SetPort(kDLinkRtspPort);
    SetStreamId(2);
}

std::optional<TDeviceRequest> CQVVideoDlinkNIPCAH264::GetConfigRequest(int index)
{
    return FixedConfigRequest(*this, GetPaths(), FixedCodec::H264, index);
}

CQVVideoDlinkNIPCAMPEG4::CQVVideoDlinkNIPCAMPEG4() : VideoOnly(RtspTransport::Udp)
{
    SetPort(kDLinkRtspPort);
    SetStreamId(2);
}

bool CQVVideoDlinkNIPCAMPEG4::Connect()
{
    if (IsLargeSize(GetSettings().resolutionText))
        GetSettings().SetResolution(FindResolutionId("640x480"));
    return VideoOnly::Connect();
}

std::optional<TDeviceRequest> CQVVideoDlinkNIPCAMPEG4::GetConfigRequest(int index)
{
    return FixedConfigRequest(*this, GetPaths(), FixedCodec::Mpeg4, index);
}

CQVVideoDlinkNIPCAMJPEG::CQVVideoDlinkNIPCAMJPEG()
{
    SetStreamId(1);
}

auto CQVVideoDlinkNIPCAMJPEG::GetStreamRequest() -> TStreamRequest
{
    if (GetSlowRatePeriodMs(GetSettings().frameRate))
        return {GetPaths().GetSnapshotPath()};
    return {GetPaths().GetMjpegPath(GetStreamId()) + "profileid=" + std::to_string(GetStreamId())};
}

std::optional<TDeviceRequest> CQVVideoDlinkNIPCAMJPEG::GetConfigRequest(int index)
{
    return FixedConfigRequest(*this, GetPaths(), FixedCodec::Mjpeg, index);
}

CQVVideoDLink7000MPEG4_UDP::CQVVideoDLink7000MPEG4_UDP() : CQVVideoRTSP(RtspTransport::Udp)
{
    SetPort(kDLinkRtspPort);
}

std::optional<TDeviceRequest> CQVVideoDLink7000MPEG4_UDP::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    std::string body = "&video_resolution=" + settings.resolutionText;
    body += settings.frameRate == 0 ? "&video_maxframe=30" : "&video_maxframe=" + Unsigned(settings.frameRate);
    body += "&video_keyinterval=" + Unsigned(settings.gov);
    if (settings.vbr)
    {
        body += "&video_quality=1&video_quant=" + std::string(SetparamQuant(settings.vbrQuality, "5", "1"));
    }
    else
    {
        const auto found = std::ranges::find(kSetparamBitRates, settings.cbrBitRate, &TCbrBitRate::kbps);
        body += "&video_quality=0&video_bitrate=" + std::string(found == kSetparamBitRates.end() ? "4000000" : found->text);
    }
    body += settings.rotation == kFlipRotation ? "&video_flip=1&video_mirror=1" : "&video_flip=0&video_mirror=0";
    return TDeviceRequest{.path = "/cgi-bin/admin/setparam.cgi?", .body = std::move(body)};
}

CQVVideoDlinkUniversal::CQVVideoDlinkUniversal() : WithDevicePaths(RtspTransport::Interleaved) {}

void CQVVideoDlinkUniversal::SetSettings(int order, const TVideoSettings& settings, const TVideoSettings* second)
{
    WithDevicePaths::SetSettings(order, settings, second);
    if (!HasDevicePaths())
        return;
    const DLinkSeries series = GetPaths().GetSeries();
    if (IsNipcaSeries(series))
        GetRtspClient().SetTransport(RtspTransport::Interleaved);
    else if (IsSetparamSeries(series))
        GetRtspClient().SetTransport(RtspTransport::HttpTunnel);
}

bool CQVVideoDlinkUniversal::Connect()
{
    if (HasDevicePaths() && !IsNipcaSeries(GetPaths().GetSeries()) && !IsSetparamSeries(GetPaths().GetSeries()))
    {
        QV_WARNING("stream", "stream %s : D-Link camera not detected", GetLabel().c_str());
        return false;
    }
    return WithDevicePaths::Connect();
}

std::string CQVVideoDlinkUniversal::GetRtspUrl()
{
    const DLinkSeries series = GetPaths().GetSeries();
    const std::string numbered = "/live" + std::to_string(GetStreamId()) + ".sdp";
    if (series == DLinkSeries::Nipca193 || IsSetparamSeries(series))
        return GetStreamId() == 1 ? "/live.sdp" : numbered;
    return IsNipcaSeries(series) ? numbered : std::string();
}

std::optional<TDeviceRequest> CQVVideoDlinkUniversal::GetConfigRequest(int index)
{
    const DLinkSeries series = GetPaths().GetSeries();
    if (IsNipcaSeries(series))
        return BuildNipcaConfigRequest(index);
    return IsSetparamSeries(series) ? BuildSetparamConfigRequest(index) : std::nullopt;
}

std::optional<TDeviceRequest> CQVVideoDlinkUniversal::BuildNipcaConfigRequest(int index) const
{
    const CQVPeriphBasic& device = *GetPeriph();
    const TVideoSettings& settings = GetSettings();
    const DLinkSeries series = GetPaths().GetSeries();
    if (index == 1 && !device.UsesDefaultParameters() && device.GetDescriptor().HasRotations())
        return TDeviceRequest{.path = "/config/sensor_info.cgi?", .body = SensorBody(settings)};
    if (index != 0)
        return std::nullopt;

    std::string body = ProfileAndCodec(*this, series == DLinkSeries::Nipca193 ? "H264" : "H.264");
    if (!device.UsesDefaultParameters())
    {
        body += "&resolution=" + settings.resolutionText + "&framerate=" + Unsigned(settings.frameRate);
        if (settings.codec == kCodecMJPEG)
        {
            body += UniversalQuality(series, settings.quality);
        }
        else
        {
            if (ProfileCaps(*this).gov)
                body += "&goplength=" + Unsigned(settings.gov);
            if (settings.vbr)
            {
                body += "&qualitymode=Fixquality" + UniversalQuality(series, settings.quality);
            }
            else
            {
                const auto kbps = static_cast<uint32_t>(settings.cbrBitRate);
                body +=
                    "&qualitymode=CBR&bitrate=" + (kbps < 1000 ? std::to_string(kbps) + "K" : std::to_string(kbps / 1000) + "M");
            }
        }
    }
    return TDeviceRequest{.path = "/config/video.cgi?", .body = std::move(body)};
}

std::optional<TDeviceRequest> CQVVideoDlinkUniversal::BuildSetparamConfigRequest(int index) const
{
    if (index != 0)
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    std::string_view codec;
    if (settings.codec == kCodecH264)
        codec = "h264";
    else if (settings.codec == kCodecMPEG4)
        codec = "mpeg4";
    else if (settings.codec == kCodecMJPEG)
        codec = "mjpeg";
    const std::string channel = "videoin_c" + std::to_string(GetChannel());
    const std::string stream = "&" + channel + "_s" + std::to_string(GetStreamId() - 1);
    const std::string prefix = stream + "_" + std::string(codec);

    std::string body = stream.substr(1) + "_codectype=" + std::string(codec);
    if (GetPeriph()->UsesDefaultParameters())
        return TDeviceRequest{.path = "/cgi-bin/admin/setparam.cgi?", .body = std::move(body)};

    const auto rate = static_cast<uint32_t>(settings.frameRate);
    body += stream + "_resolution=" + settings.resolutionText;
    if (rate == 0)
        body += prefix + "_maxframe=30";
    else if (rate > static_cast<uint32_t>(kSlowFrameRateBase))
        body += prefix + "_maxframe=1";
    else
        body += prefix + "_maxframe=" + std::to_string(rate);
    const std::string flip = settings.rotation == kFlipRotation ? "1" : "0";
    body += "&" + channel + "_flip=" + flip + "&" + channel + "_mirror=" + flip;
    if (settings.codec == kCodecMJPEG)
    {
        body += prefix + "_quant=" + std::string(SetparamQuant(settings.quality, "1", "5"));
        return TDeviceRequest{.path = "/cgi-bin/admin/setparam.cgi?", .body = std::move(body)};
    }
    body += prefix + "_intraperiod=" + std::to_string(IntraPeriodMs(settings));
    if (settings.vbr)
    {
        body += prefix + "_ratecontrolmode=vbr" + prefix + "_quant=" + std::string(SetparamQuant(settings.vbrQuality, "1", "5"));
    }
    else
    {
        body += prefix + "_ratecontrolmode=cbr" + prefix +
                "_bitrate=" + std::to_string(static_cast<uint32_t>(settings.cbrBitRate) * 1000U);
        body += prefix + (settings.cbrPriority ? "_prioritypolicy=framerate" : "_prioritypolicy=imagequality");
    }
    return TDeviceRequest{.path = "/cgi-bin/admin/setparam.cgi?", .body = std::move(body)};
}
