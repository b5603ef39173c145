#include "Periphs/Drivers/Zavio/QVVideoZavio.h"

#include "Periphs/Drivers/VendorModelLists.h"

namespace
{

constexpr uint16_t kMjpegPort = 8070;
constexpr std::string_view kMulticast = "&General.Network.RTP.R0.Multicast=1";

// None at the slow rates: the camera keeps its own.
std::optional<std::string_view> GetFrameRate(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate > static_cast<uint32_t>(kSlowFrameRateBase))
        return std::nullopt;
    if (rate == 0 || rate > 10)
        return "15";
    return rate <= 5 ? "5" : "10";
}

std::string_view GetCompression(int32_t quality)
{
    return ByVendorQuality(quality, "90", "50", "10");
}

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

// "&Image.I<n>" and the rest of a name.
class ZavioQuery
{
public:
    explicit ZavioQuery(int32_t stream) : m_image("&Image.I" + std::to_string(stream)), m_stream(stream) {}

    ZavioQuery& Add(std::string_view text)
    {
        m_text.append(text);
        return *this;
    }
    ZavioQuery& Image(std::string_view name, std::string_view value)
    {
        m_text.append(m_image).append(name).append("=").append(value);
        return *this;
    }
    ZavioQuery& Flip(bool sensor, bool turned)
    {
        const std::string_view value = turned ? "on" : "off";
        if (sensor)
            m_text.append("&ImageSource.I").append(std::to_string(m_stream)).append(".Sensor.Flip=").append(value);
        else
            Image(".Appearance.Flip", value);
        return *this;
    }
    std::string Take() { return std::move(m_text); }

private:
    const std::string m_image;
    const int32_t m_stream;
    std::string m_text;
};

std::string BuildAdminBody(const TZavioStyle& style, const CQVVideoBasic& video)
{
    const TVideoSettings& settings = video.GetSettings();
    ZavioQuery query(video.GetStreamId());
    query.Add(style.networkPart);
    if (video.GetPeriph()->UsesDefaultParameters())
        return query.Take();
    query.Image(std::string(style.codecInfix) + ".Resolution", settings.resolutionText);
    if (const auto rate = GetFrameRate(settings.frameRate))
        query.Image(std::string(style.codecInfix) + ".FPS", *rate);
    if (style.qualityInAdmin)
    {
        query.Image(".MJPEG.Quality.Mode", "vbr");
        if (settings.quality == 30 || settings.quality == 50 || settings.quality == 70)
            query.Image(".MJPEG.Quality.Quant", GetCompression(settings.quality));
    }
    return query.Flip(style.sensorFlip, settings.rotation == 180).Take();
}

std::string BuildOperatorBody(ZavioOperatorRequest request, const CQVVideoBasic& video)
{
    const TVideoSettings& settings = video.GetSettings();
    ZavioQuery query(video.GetStreamId());
    const auto rateControl = [&](std::string_view mode, std::string_view quant, std::string_view bitRate) {
        if (settings.vbr)
            query.Image(mode, "vbr").Image(quant, GetCompression(settings.vbrQuality));
        else
            query.Image(mode, "cbr").Image(bitRate, Unsigned(settings.cbrBitRate));
    };
    switch (request)
    {
    case ZavioOperatorRequest::MjpegCompression: query.Image(".MJPEG.Compression", GetCompression(settings.quality)); break;
    case ZavioOperatorRequest::Mpeg4RateControl:
        rateControl(".MPEG4.RateControl.Mode", ".MPEG4.RateControl.Compression", ".MPEG4.RateControl.TargetBitrate");
        break;
    case ZavioOperatorRequest::Mpeg4Quality:
        rateControl(".MPEG4.Quality.Mode", ".MPEG4.Quality.Quant", ".MPEG4.Quality.BitRate");
        break;
    case ZavioOperatorRequest::H264Quality:
        rateControl(".H264.Quality.Mode", ".H264.Quality.Quant", ".H264.Quality.BitRate");
        break;
    case ZavioOperatorRequest::None: break;
    }
    return query.Take();
}

} // namespace

// The MJPEG stream over HTTP turns the camera's RTSP server off, the MPEG-4 one turns it on.
const TZavioStyle kZavioHttpStyle{.className = "CQVVideoZavio",
                                  .networkPart = "&General.Network.RTSP.Enabled=0",
                                  .codecInfix = ".MJPEG",
                                  .operatorRequest = ZavioOperatorRequest::MjpegCompression};
const TZavioStyle kZavioMpeg4Style{.className = "CQVVideoZavioMPEG4",
                                   .networkPart = "&General.Network.RTSP.Enabled=1&General.Network.RTP.R0.Multicast=1",
                                   .codecInfix = ".MPEG4",
                                   .operatorRequest = ZavioOperatorRequest::Mpeg4RateControl,
                                   .pathKind = RtspPathKind::Mpeg4};
const TZavioStyle kZavioMpeg4MgStyle{.className = "CQVVideoZavioMPEG4_MG",
                                     .networkPart = kMulticast,
                                     .sensorFlip = true,
                                     .operatorRequest = ZavioOperatorRequest::Mpeg4Quality,
                                     .streamId = 1,
                                     .pathKind = RtspPathKind::Mpeg4};
const TZavioStyle kZavioH264Style{.className = "CQVVideoZavioH264",
                                  .networkPart = kMulticast,
                                  .sensorFlip = true,
                                  .operatorRequest = ZavioOperatorRequest::H264Quality,
                                  .pathKind = RtspPathKind::H264};
const TZavioStyle kZavioMjpegStyle{.className = "CQVVideoZavioMJPEG",
                                   .networkPart = kMulticast,
                                   .sensorFlip = true,
                                   .qualityInAdmin = true,
                                   .streamId = 2,
                                   .pathKind = RtspPathKind::Main};

std::optional<TDeviceRequest> BuildZavioRequest(const TZavioStyle& style, const CQVVideoBasic& video, const IZavioPaths& paths,
                                                int index)
{
    if (index == 0)
        return TDeviceRequest{HttpMethod::Get, paths.GetAdminParamPath(), BuildAdminBody(style, video)};
    if (index == 1 && style.operatorRequest != ZavioOperatorRequest::None && !video.GetPeriph()->UsesDefaultParameters())
        return TDeviceRequest{HttpMethod::Get, paths.GetOperatorParamPath(), BuildOperatorBody(style.operatorRequest, video)};
    return std::nullopt;
}

CQVVideoZavio::CQVVideoZavio() : WithDevicePaths(false)
{
    SetPort(kMjpegPort);
}

CQVVideoZavioRTSP::CQVVideoZavioRTSP(const TZavioStyle& style) : WithDevicePaths(RtspTransport::HttpTunnel, false), m_style(style)
{
    SetStreamId(style.streamId);
}
