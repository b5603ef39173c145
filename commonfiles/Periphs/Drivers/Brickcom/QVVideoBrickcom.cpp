/*
 * Composes the form that prepares a camera channel before its stream is played. The codec given at
 * construction fixes the RTSP path, the channel number and the codec name in the form, while the
 * user's settings add size, rate and quality only when the device does not use its default
 * parameters.
 */
#include "Periphs/Drivers/Brickcom/QVVideoBrickcom.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Brickcom/QVPeriphBrickcom.h"

namespace
{

constexpr int32_t kH264LongestRate = 15;

RtspPathKind PathKind(BrickcomCodec codec)
{
    switch (codec)
    {
    case BrickcomCodec::Mjpeg: return RtspPathKind::Main;
    case BrickcomCodec::Mpeg4: return RtspPathKind::Mpeg4;
    case BrickcomCodec::H264: break;
    }
    return RtspPathKind::H264;
}

std::string_view CodecType(BrickcomCodec codec)
{
    switch (codec)
    {
    case BrickcomCodec::Mjpeg: return "MJPEG";
    case BrickcomCodec::Mpeg4: return "MPEG4";
    case BrickcomCodec::H264: break;
    }
    return "H264";
}

} // namespace

CQVVideoBrickcomStream::CQVVideoBrickcomStream(BrickcomCodec codec)
    : CQVVideoRTSPDriverPath(PathKind(codec), RtspTransport::HttpTunnel), m_codec(codec)
{
    // MPEG-4 and H.264 share channel 2. The number goes into the form's field names and must agree
    // with the channel in the device's RTSP paths, or one channel would be set and another played.
    SetStreamId(codec == BrickcomCodec::Mjpeg ? 1 : 2);
    GetRtspClient().SetKeepAlive(RtspKeepAlive::None);
}

// The slow rates are tested first, since they are large numbers that would otherwise pass for fast
// ones. Then H.264 is capped: 0 or 25 gives "15", while 10 stays "10". For the other codecs 0
// gives "30".
std::string CQVVideoBrickcomStream::FrameRate() const
{
    const auto rate = static_cast<uint32_t>(GetSettings().frameRate);
    if (rate > static_cast<uint32_t>(kSlowFrameRateBase))
        return "1";
    if (m_codec == BrickcomCodec::H264 && (rate == 0 || rate >= kH264LongestRate))
        return "15";
    return rate == 0 ? "30" : std::to_string(rate);
}

// Index 0 is the only request; a later index ends the sequence. An H.264 form begins
// "action=updateAll&apply=1&c2Enable=1&c2VideoFormatCodecType=H264".
std::optional<TDeviceRequest> CQVVideoBrickcomStream::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    const std::string channel = "&c" + std::to_string(GetStreamId());
    std::string body =
        "action=updateAll&apply=1" + channel + "Enable=1" + channel + "VideoFormatCodecType=" + std::string(CodecType(m_codec));
    if (!GetPeriph()->UsesDefaultParameters())
    {
        const TVideoSettings& settings = GetSettings();
        const TResolution size = ParseResolution(settings.resolutionText);
        body += channel + "VideoFormatResolutionWidth=" + std::to_string(size.width);
        body += channel + "VideoFormatResolutionHeight=" + std::to_string(size.height);
        body += channel + "VideoFormatFrameRate=" + FrameRate();
        if (m_codec == BrickcomCodec::Mjpeg)
        {
            body += channel + "VideoFormatConstantBitrate=0";
            // Another quality sends no quality field at all.
            switch (settings.quality)
            {
            case 30: body += channel + "VideoFormatQuality=10"; break;
            case 50: body += channel + "VideoFormatQuality=40"; break;
            case 70: body += channel + "VideoFormatQuality=60"; break;
            default: break;
            }
        }
        body += channel + "TransportType=0";
    }
    return TDeviceRequest{
        .method = HttpMethod::Post, .path = std::string(CQVPeriphBrickcom::kChannelsPath), .body = std::move(body)};
}
