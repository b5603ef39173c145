#include "Periphs/Drivers/Sony/QVVideoSony.h"

#include "Periphs/Drivers/Sony/QVPeriphSony.h"
#include "System/Text/Format.h"

namespace
{

constexpr uint16_t kRtspPort = 554;
constexpr std::string_view kCameraSettingsPath = "/command/camera.cgi?";

struct TCodecNames
{
    std::string_view codec;
    std::string_view value;
    std::string_view prefix;
};

constexpr std::array kCodecNames{TCodecNames{kCodecH264, "=h264", "H264"}, TCodecNames{kCodecMJPEG, "=jpeg", "Jpeg"}};

const TCodecNames* FindCodecNames(std::string_view codec)
{
    const auto found = std::ranges::find(kCodecNames, codec, &TCodecNames::codec);
    return found == kCodecNames.end() ? nullptr : &*found;
}

// GOV frames at FLUX frames a second, as 1 to 5 seconds.
uint32_t GetIFrameInterval(const TVideoSettings& settings)
{
    const uint32_t rate = settings.frameRate == 0 ? 1U : static_cast<uint32_t>(settings.frameRate);
    return std::clamp(static_cast<uint32_t>(settings.gov) / rate, 1U, 5U);
}

std::string_view FlipValue(const TVideoSettings& settings)
{
    return settings.rotation == 180 ? "on" : "off";
}

// The older generations name their JPEG settings by generation; the others send none.
struct TJpegNames
{
    int generation;
    std::string_view codec;
    std::string_view imageSize;
    std::string_view quality;
    std::array<std::string_view, 3> qualityValues; // for 30, 50 (and any other) and 70
};

constexpr std::array kJpegNames{
    TJpegNames{1, "", "&ImageSizeOption=", "&Quality=", {"1", "5", "10"}},
    TJpegNames{2, "ImageCodec=jpeg", "&ImageSize=", "&JpQuality=", {"1", "3", "5"}},
    TJpegNames{3, "ImageCodec=jpeg", "&JpImageSize=", "&JpQuality=", {"1", "3", "5"}},
};

std::string_view PickQuality(const std::array<std::string_view, 3>& values, int32_t compression)
{
    return compression == 30 ? values[0] : compression == 70 ? values[2] : values[1];
}

struct TOperationMode
{
    int displayMode;
    std::string_view mode;
    std::string_view wideResolution; // that gives the 16:9 aspect; empty when the aspect is fixed
    std::string_view fixedAspect;
};

constexpr std::array kOperationModes{
    TOperationMode{56, "4khighframerate", "3840x2160", "4_3"}, TOperationMode{57, "4kmultiinstance", "", "4_3"},
    TOperationMode{58, "4kmultiinstance", "", "16_9"},         TOperationMode{59, "fhdcropping", "1920x1080", "4_3"},
    TOperationMode{60, "vgacropping", "1920x1080", "4_3"},
};

std::string BuildOperationMode(int displayMode, std::string_view resolution)
{
    const auto found = std::ranges::find(kOperationModes, displayMode, &TOperationMode::displayMode);
    if (found == kOperationModes.end())
        return "VideoStd=ntsc&CameraAspect=&OperationMode=";
    const bool wide = !found->wideResolution.empty() && resolution == found->wideResolution;
    return "VideoStd=ntsc&CameraAspect=" + std::string(wide ? "16_9" : found->fixedAspect) +
           "&OperationMode=" + std::string(found->mode);
}

TDeviceRequest CameraSettings(std::string body)
{
    return {.path = std::string(kCameraSettingsPath), .body = std::move(body)};
}

// The camera's audio-in codec as the settings name it; a bare "G.711" is the µ-law one.
std::string BuildAudioInBody(const CQVAudioBasic& audio)
{
    const TAudioSettings& settings = audio.GetSettings();
    std::string body = "AudioIn=on";
    if (settings.codec == kCodecG711Mu || settings.codec == "G.711")
        body += "&AudInCodec=g711_64";
    else if (settings.codec == kCodecG726)
        body += "&AudInCodec=g726_" + FormatInt32(settings.bitRate / 1000);
    return body;
}

} // namespace

CQVVideoSony::CQVVideoSony() : WithDevicePaths(false) {}

CQVVideoHTTP::TPollingMode CQVVideoSony::GetPollingMode() const
{
    return PollAtSlowRates();
}

CQVVideoHTTP::TStreamRequest CQVVideoSony::GetStreamRequest()
{
    const TVideoSettings& settings = GetSettings();
    if (GetPollingMode().acquisition == Acquisition::Polling)
        return {.path = GetPaths().GetSnapshotPath()};
    std::string path = GetPaths().GetStreamPath();
    if (!GetPeriph()->UsesDefaultParameters() && settings.frameRate != 0)
        path += "speed=" + FormatInt32(settings.frameRate);
    return {.path = path};
}

std::optional<TDeviceRequest> CQVVideoSony::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const CQVPeriphSony& sony = GetPaths();
    const TVideoSettings& settings = GetSettings();
    const auto names = std::ranges::find(kJpegNames, sony.GetCGIVersion(), &TJpegNames::generation);
    TDeviceRequest request{.path = sony.GetCameraSettingsPath()};
    if (names == kJpegNames.end())
        return request;
    request.body = names->codec;
    if (sony.UsesDefaultParameters())
        return request;
    request.body += std::string(names->imageSize) + sony.GetImageSizeValue(settings.resolutionText);
    request.body += std::string(names->quality) + std::string(PickQuality(names->qualityValues, settings.quality));
    if (sony.GetDescriptor().HasRotations())
        request.body += "&Eflip=" + std::string(FlipValue(settings));
    return request;
}

CQVVideoSonyG5::CQVVideoSonyG5() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

std::string CQVVideoSonyG5::GetRtspUrl()
{
    return "/media/video" + FormatInt32(GetStreamId());
}

CQVVideoSonyG6::CQVVideoSonyG6() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

std::string CQVVideoSonyG6::GetRtspUrl()
{
    return "/video" + FormatInt32(GetStreamId());
}

std::string CQVVideoSonyG6::BuildSettingsBody(bool seventhGeneration) const
{
    const CQVPeriphDescriptor& model = GetPaths().GetDescriptor();
    const TVideoSettings& settings = GetSettings();
    const int k = GetStreamId() - 1;
    const std::string& codec = settings.codec;
    const std::string n = FormatInt32(GetStreamId());
    const TCodecNames* names = FindCodecNames(codec);
    const std::string prefix(names ? names->prefix : "");
    const auto quality = [&](int32_t value) { return "&" + prefix + "Quality" + n + "=" + FormatInt32(value / 10); };

    std::string body;
    if (names)
        body += "ImageCodec" + n + std::string(names->value);
    if (model.HasResolutions(k, codec))
    {
        const TResolution size = ParseResolution(settings.resolutionText);
        body += "&ImageSize" + n + "=" + FormatInt32(size.width) + "," + FormatInt32(size.height);
    }
    if (model.HasQualities(k, codec))
        body += seventhGeneration
                    ? "&" + prefix + "Quality" + n + "=" + std::string(PickQuality({"1", "2", "3"}, settings.quality))
                    : quality(settings.quality);
    if (model.HasFrameRates(k, codec))
        body += "&FrameRate" + n + "=" +
                (seventhGeneration ? GetPaths().FormatFrameRate(settings.frameRate) : FormatInt32(settings.frameRate));
    if (model.HasGov(k, codec))
        body += "&IFrameInterval" + n + "=" + FormatUInt32(GetIFrameInterval(settings));
    if (!seventhGeneration && model.HasMaxBitRates(k, codec))
        body += "&JpBandWidth" + n + "=" + FormatInt32(settings.maxBitRate);
    if (model.HasVbrCbr(k, codec) != BitRateControl::None)
    {
        if (settings.vbr)
        {
            body += "&CBR" + n + "=off";
            if (!seventhGeneration && model.HasVbrQualities(k, codec))
                body += quality(settings.vbrQuality);
        }
        else
        {
            body += "&CBR" + n + "=on";
            if (model.HasCbrBitRates(k, codec))
                body += "&BitRate" + n + "=" + FormatInt32(settings.cbrBitRate);
        }
    }
    return body;
}

std::optional<TDeviceRequest> CQVVideoSonyG6::GetConfigRequest(int index)
{
    const CQVPeriphSony& sony = GetPaths();
    if (index == 0)
        return CameraSettings(sony.UsesDefaultParameters() ? std::string() : BuildSettingsBody(false));
    if (index == 1 && !sony.UsesDefaultParameters() && sony.GetDescriptor().HasRotations())
        return CameraSettings("EFlip=" + std::string(FlipValue(GetSettings())));
    if (index > 2)
        return std::nullopt;
    const bool audioIn = GetPeriph()->GetFedAudioList().GetHead() != nullptr;
    const bool audioOut = sony.GetSpeakerList().GetHead() != nullptr;
    if (!audioIn && !audioOut)
        return std::nullopt;
    return CameraSettings(std::string(audioIn ? "&AudioIn=on" : "") + (audioOut ? "&AudioOut=on" : ""));
}

std::optional<TDeviceRequest> CQVVideoSonyG7::GetConfigRequest(int index)
{
    const CQVPeriphSony& sony = GetPaths();
    if (sony.UsesDefaultParameters())
        return std::nullopt;
    std::vector<std::string> bodies;
    if (sony.GetDescriptor().HasDisplayModes() && GetStreamId() == 1)
        bodies.push_back(BuildOperationMode(sony.GetDisplayMode(), GetSettings().resolutionText));
    bodies.push_back(BuildSettingsBody(true));
    if (sony.GetDescriptor().HasRotations())
        bodies.push_back("EFlip=" + std::string(FlipValue(GetSettings())));
    if (const CQVAudioBasic* audio = GetPeriph()->GetFedAudioList().GetHead())
        bodies.push_back(BuildAudioInBody(*audio));
    if (index < 0 || static_cast<size_t>(index) >= bodies.size())
        return std::nullopt;
    return CameraSettings(bodies[static_cast<size_t>(index)]);
}
