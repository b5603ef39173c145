/*
 * Builds the request texts of the AXIS streams from the current settings and keeps nothing between
 * calls. GetAxisCameraNumber picks the camera for all three classes. When the device uses default
 * parameters, the picture settings are left out, so the camera applies its own. The MPEG-4 class
 * sends them in a separate parameter request, while the other two put them in the URL.
 */
#include "Periphs/Drivers/AXIS/QVVideoAXIS.h"

#include "Periphs/Drivers/AXIS/QVAudioAxis.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "System/Text/Format.h"

namespace
{

// The compression that the camera takes for a quality of ours.
std::string_view GetCompression(int32_t quality)
{
    // Compression runs against quality: 70 becomes 30. Values outside the table, 10 and 90
    // included, give 50, unlike in GetMediaCompression.
    switch (quality)
    {
    case 30: return "70";
    case 70: return "30";
    default: return "50";
    }
}

std::string_view GetMediaCompression(int32_t quality)
{
    switch (quality)
    {
    case 10: return "90";
    case 30: return "70";
    case 70: return "30";
    case 90: return "20";
    default: return "50";
    }
}

std::string_view GetMediaCodec(std::string_view codec)
{
    if (codec == kCodecMJPEG)
        return "videocodec=jpeg";
    if (codec == kCodecMPEG4)
        return "videocodec=mpeg4";
    if (codec == kCodecH264)
        return "videocodec=h264";
    // An unlisted codec adds no codec parameter to the URL.
    return {};
}

uint32_t GetFlux(const TVideoSettings& settings)
{
    return static_cast<uint32_t>(settings.frameRate);
}

} // namespace

// Channel 2 gives camera 3, whatever the stream id; channel 0 with stream id 5 gives 5. Zero tells
// the callers to leave the camera out.
int GetAxisCameraNumber(const CQVVideoBasic& video)
{
    if (video.GetChannel() != 0)
        return video.GetChannel() + 1;
    return video.GetStreamId();
}

auto CQVVideoAXIS::GetStreamRequest() -> TStreamRequest
{
    const TVideoSettings& settings = GetSettings();
    const bool configures = !GetPaths().UsesDefaultParameters();
    std::string query;
    if (const int camera = GetAxisCameraNumber(*this); camera != 0)
        query = "&camera=" + FormatInt32(camera) + "&";
    if (configures)
        query += "resolution=" + settings.resolutionText + "&compression=" + std::string(GetCompression(settings.quality)) +
                 "&rotation=" + FormatUInt32(static_cast<uint32_t>(settings.rotation));
    const uint32_t flux = GetFlux(settings);
    // A rate from kSlowFrameRateBase up stands for polling, so the request goes to the single-JPEG
    // path and carries no fps.
    if (flux >= kSlowFrameRateBase)
        return {GetPaths().GetJpegPath() + query};
    if (configures)
        query += "&fps=" + FormatUInt32(flux);
    return {GetPaths().GetMjpegPath() + query};
}

std::string CQVVideoAXISMPEG::GetRtspUrl()
{
    const int camera = GetAxisCameraNumber(*this);
    // Camera 3 gives /mpeg4/3/media.amp? and no camera gives /mpeg4/media.amp?.
    return "/mpeg4/" + (camera != 0 ? FormatInt32(camera) + "/" : std::string()) + "media.amp?";
}

// Each camera of a server keeps its own image settings, numbered from 0.
std::optional<TDeviceRequest> CQVVideoAXISMPEG::GetConfigRequest(int index)
{
    // One request holds everything, so any index after 0 ends the sequence.
    if (index != 0 || GetPaths().UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    const int camera = GetAxisCameraNumber(*this);
    // Camera 3 writes to Image.I2; camera 1 and no camera both write to Image.I0.
    const std::string image = "Image.I" + FormatInt32(camera != 0 ? camera - 1 : 0) + ".";
    std::string body = image + "Appearance.Resolution=" + settings.resolutionText;
    body += "&" + image + "Appearance.Compression=" + std::string(GetCompression(settings.quality));
    // Only a half turn is passed on; any other rotation is sent as 0.
    body += "&" + image + "Appearance.Rotation=" + (settings.rotation == 180 ? "180" : "0");
    body += "&" + image + "Stream.FPS=" + FormatUInt32(GetFlux(settings));
    // PCount leaves out the key frame of the group: a gov of 15 gives 14, and a gov of 0 is held
    // at 0.
    body += "&" + image + "MPEG.PCount=" + FormatInt32(std::max(settings.gov - 1, 0));
    body += "&" + image + "RateControl.MaxBitrate=" + FormatInt32(settings.maxBitRate);
    if (settings.vbr)
    {
        body += "&" + image + "RateControl.Mode=vbr&" + image + "RateControl.Priority=none";
    }
    else
    {
        body += "&" + image + "RateControl.Mode=cbr&" + image + "RateControl.TargetBitrate=" + FormatInt32(settings.cbrBitRate);
        body += "&" + image + "RateControl.Priority=" + (settings.cbrPriority ? "framerate" : "quality");
    }
    body += "&action=update";
    return TDeviceRequest{.path = GetPaths().GetParamPath(), .body = body};
}

const CQVAudioAxis* CQVVideoAXIS_5xx::GetAudioSource() const
{
    if (!CarriesAudioIn())
        return nullptr;
    const CQVListAudioBasic& audios = GetPaths().GetAudioList();
    const auto lock = audios.Lock();
    // Null when the first audio is of another class; the URL then says audio=0 and no audio
    // request is made.
    return dynamic_cast<const CQVAudioAxis*>(audios.GetHead());
}

std::string CQVVideoAXIS_5xx::GetRtspUrl()
{
    const TVideoSettings& settings = GetSettings();
    std::string url = "/axis-media/media.amp?" + std::string(GetMediaCodec(settings.codec));
    if (const int camera = GetAxisCameraNumber(*this); camera != 0)
        url += "&camera=" + FormatInt32(camera);
    // Channels count from 0 here and from 1 in the URL.
    if (const CQVAudioAxis* audio = GetAudioSource())
        url += "&audio=1&audiochannel=" + FormatInt32(audio->GetChannel() + 1);
    else
        url += "&audio=0";
    // Codec, camera and audio are already in the URL, as they choose what is streamed rather than
    // how it looks.
    if (GetPaths().UsesDefaultParameters())
        return url;
    url += "&resolution=" + settings.resolutionText + "&compression=" + std::string(GetMediaCompression(settings.quality));
    url += "&rotation=" + FormatUInt32(static_cast<uint32_t>(settings.rotation)) + "&fps=" + FormatUInt32(GetFlux(settings));
    // Every MJPEG frame stands alone, so key frame interval and bit rates do not apply.
    if (settings.codec == kCodecMJPEG)
        return url;
    url += "&videokeyframeinterval=" + FormatInt32(settings.gov) + "&videomaxbitrate=" + FormatInt32(settings.maxBitRate);
    // A bit rate of 0 asks for a variable rate; the maximum above is sent either way.
    if (settings.vbr)
        return url + "&videobitrate=0";
    return url + "&videobitrate=" + FormatInt32(settings.cbrBitRate) +
           "&videobitratepriority=" + (settings.cbrPriority ? "framerate" : "quality");
}

std::optional<TDeviceRequest> CQVVideoAXIS_5xx::GetConfigRequest(int index)
{
    const CQVAudioAxis* audio = GetAudioSource();
    return audio ? audio->GetConfigRequest(index) : std::nullopt;
}
