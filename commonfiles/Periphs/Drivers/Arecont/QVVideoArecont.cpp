#include "Periphs/Drivers/Arecont/QVVideoArecont.h"

#include <array>

namespace
{

struct TSensorWindow
{
    std::string_view size;
    std::string_view mode;
    std::string_view window;
};

constexpr std::array kWindows{
    TSensorWindow{"3648x2752", "res=full", "&x0=0&y0=0&x1=3648&y1=2752"},
    TSensorWindow{"1824x1376", "res=half", "&x0=0&y0=0&x1=3648&y1=2752"},
    TSensorWindow{"1920x1200", "res=full", "&x0=0&y0=0&x1=1920&y1=1200"},
    TSensorWindow{"960x600", "res=half", "&x0=0&y0=0&x1=1920&y1=1200"},
    TSensorWindow{"1600x1200", "res=full", "&x0=0&y0=0&x1=1600&y1=1200"},
    TSensorWindow{"800x600", "res=half", "&x0=0&y0=0&x1=1600&y1=1200"},
    TSensorWindow{"2560x1600", "res=full", "&x0=0&y0=0&x1=2560&y1=1600"},
    TSensorWindow{"1280x800", "res=half", "&x0=0&y0=0&x1=2560&y1=1600"},
};

enum class Transport
{
    Mjpeg,
    H264
};

// The size part, when the table knows the size, then the quality.
std::string ImageParameters(const TVideoSettings& settings, Transport transport)
{
    std::string text;
    const auto found = std::ranges::find(kWindows, std::string_view(settings.resolutionText), &TSensorWindow::size);
    if (found != kWindows.end())
        text.append(found->mode).append(found->window);
    switch (settings.quality)
    {
    case 30: text += transport == Transport::Mjpeg ? "&quality=1" : "&quality=5"; break;
    case 70: text += "&quality=20"; break;
    default: text += "&quality=10"; break;
    }
    return text;
}

std::string RateParameter(const TVideoSettings& settings)
{
    return settings.frameRate == 0 ? "&fps=16" : "&fps=" + std::to_string(static_cast<uint32_t>(settings.frameRate));
}

std::optional<TDeviceRequest> RotationRequest(const CQVPeriphBasic& device, const IArecontPaths& paths, int streamId,
                                              const TVideoSettings& settings, int index)
{
    if (index != 0 || device.UsesDefaultParameters() || !device.GetDescriptor().HasRotations())
        return std::nullopt;
    return TDeviceRequest{.path = paths.GetSetPath(streamId), .body = settings.rotation == 180 ? "rotate=180" : "rotate=0"};
}

} // namespace

auto CQVVideoArecont::GetStreamRequest() -> TStreamRequest
{
    const TVideoSettings& settings = GetSettings();
    const bool ownSettings = GetPeriph()->UsesDefaultParameters();
    const std::string image = ownSettings ? std::string() : ImageParameters(settings, Transport::Mjpeg);
    if (GetSlowRatePeriodMs(settings.frameRate))
        return {GetPaths().GetImagePath(GetStreamId()) + image};
    return {GetPaths().GetMjpegPath(GetStreamId()) + image + (ownSettings ? std::string() : RateParameter(settings))};
}

std::optional<TDeviceRequest> CQVVideoArecont::GetConfigRequest(int index)
{
    return RotationRequest(*GetPeriph(), GetPaths(), GetStreamId(), GetSettings(), index);
}

CQVVideoArecontH264::CQVVideoArecontH264() : WithDevicePaths(RtspTransport::Interleaved)
{
    SetPort(kRtspPort);
    GetRtspClient().SetKeepAlive(RtspKeepAlive::None);
}

std::string CQVVideoArecontH264::GetRtspUrl()
{
    std::string path = GetPaths().GetH264Path(GetStreamId());
    if (GetPeriph()->UsesDefaultParameters())
        return path;
    const TVideoSettings& settings = GetSettings();
    path += "?" + ImageParameters(settings, Transport::H264) + RateParameter(settings);
    // A stored -1 means "not set", as 0 does.
    if (settings.maxBitRate != 0 && settings.maxBitRate != -1)
        path += "&bitrate=" + std::to_string(static_cast<uint32_t>(settings.maxBitRate));
    return path;
}

std::optional<TDeviceRequest> CQVVideoArecontH264::GetConfigRequest(int index)
{
    return RotationRequest(*GetPeriph(), GetPaths(), GetStreamId(), GetSettings(), index);
}
