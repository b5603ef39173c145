#include "Periphs/Drivers/Panasonic/QVPeriphPanasonic.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/HolderModules.h"
#include "Periphs/Drivers/Panasonic/QVVideoPanasonic.h"
#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/PTZ/PTZNumbers.h"
#include "System/Random.h"
#include "System/Text/Format.h"

namespace
{

// A preset holds the camera's own numbers, in units that it does not tell. A full turn in hundredths of a degree either way
// holds every position that a camera reports in the units that cameras use, and keeps a damaged preset from sending a number
// that no camera reaches; zoom only grows from wide.
constexpr int32_t kWidestReach = 36000;

// Each of x and y as a step of 1 to 5, in thousandths brought into 250 to 1000 either way.
int32_t ClampStep(int32_t value)
{
    if (value == 0)
        return 0;
    const int32_t magnitude = std::clamp(PtzMagnitude(value), 250, 1000);
    return value > 0 ? magnitude : -magnitude;
}

// The value of `key` up to the '&' that must follow it.
std::optional<float> ReadField(std::string_view reply, std::string_view key)
{
    const size_t at = reply.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const size_t end = reply.find('&', at);
    if (end == std::string_view::npos)
        return std::nullopt;
    const size_t begin = at + key.size();
    return ParseFloat(reply.substr(begin, end - begin));
}

} // namespace

CQVPeriphPanasonic::CQVPeriphPanasonic(TDeviceModel model) : CQVPeriphModel(std::move(model))
{
    BuildDescriptor(true);
}

TCapabilityList CQVPeriphPanasonic::GetAudioInBitRates(std::string_view codec) const
{
    return codec == kCodecG726 ? TCapabilityList{32000, 16000} : CQVPeriphModel::GetAudioInBitRates(codec);
}

TCapabilityList CQVPeriphPanasonic::GetAudioOutBitRates(std::string_view codec) const
{
    return codec == kCodecG726 ? TCapabilityList{32000, 16000} : CQVPeriphModel::GetAudioOutBitRates(codec);
}

std::string CQVPeriphPanasonic::GetAbsGetRequest() const
{
    return "/cgi-bin/absget?page=" + FormatUInt32(Random32());
}

CQVVideoBasic* CQVPeriphPanasonic::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoPanasonic>(), listIndex);
}

std::string CQVPeriphPanasonic::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    switch (move.kind)
    {
    case PTZMoveKind::Center:
        return GetCamCtrlPath() +
               Format("pan=%d&tilt=%d", PtzFloatToInt((5.0 * move.x - 2500) / 500), PtzFloatToInt((4.0 * move.y - 2000) / 500));
    case PTZMoveKind::Relative:
        if (move.z != 0)
            return GetCamCtrlPath() + (move.z > 0 ? "zoom=3" : "zoom=-3");
        return GetCamCtrlPath() +
               Format("pan=%d&tilt=%d", ScalePtzValue(ClampStep(move.x), 5, 1000), ScalePtzValue(ClampStep(move.y), -5, 1000));
    case PTZMoveKind::Continuous:
        return GetDirectCtrlPath() + Format("dpan=%d&dtilt=%d&zoom=%d", ScalePtzValue(move.x, 256, 100),
                                            ScalePtzValue(move.y, -256, 100), ScalePtzValue(move.z, 4, 100));
    }
    return {};
}

std::string CQVPeriphPanasonic::BuildPtzGotoRequest(const CQVPTZPosition& preset, int /*speed*/, const CQVVideoBasic*) const
{
    return GetAbsCtrlPath() + Format("pan=%d&tilt=%d&zoom=%d", PtzFloatWithin(preset.GetPan(), -kWidestReach, kWidestReach),
                                     PtzFloatWithin(preset.GetTilt(), -kWidestReach, kWidestReach),
                                     PtzFloatWithin(preset.GetZoom(), 0, kWidestReach));
}

std::string CQVPeriphPanasonic::BuildPtzPositionRequest(const CQVVideoBasic* /*video*/) const
{
    return GetAbsGetRequest();
}

void CQVPeriphPanasonic::ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const
{
    const std::optional<float> pan = ReadField(reply, "PAN=");
    const std::optional<float> tilt = ReadField(reply, "TILT=");
    const std::optional<float> zoom = ReadField(reply, "ZOOM=");
    if (pan)
        position.SetPan(*pan);
    if (tilt)
        position.SetTilt(*tilt);
    if (zoom)
        position.SetZoom(*zoom);
    if (pan && tilt && zoom)
        position.SetValid(true);
}

CQVVideoBasic* CQVPeriphPanasonicBB::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoPanasonicBB>(), listIndex);
}

CQVPeriphPanasonicIPro::CQVPeriphPanasonicIPro(TDeviceModel model) : CQVPeriphPanasonic(std::move(model)) {}

std::string CQVPeriphPanasonicIPro::GetUidRequest() const
{
    const std::string& codec = GetVideoSettings(0).codec;
    std::string request = "/cgi-bin/getuid?FILE=2";
    if (codec == kCodecMJPEG)
        request += "&vcodec=jpeg";
    else if (codec == kCodecMPEG4)
        request += "&vcodec=mpeg-4";
    else if (codec == kCodecH264)
        request += "&vcodec=h264";
    return request;
}

// MJPEG is all that the generation offers; the RTSP streams serve a model that would add the other codecs.
CQVVideoBasic* CQVPeriphPanasonicIPro::CreateVideo(std::string_view codec, int listIndex)
{
    return Attach(MakeStreamOfCodec<CQVVideoPanasonic, CQVVideoPanasonicMPEG4, CQVVideoPanasonicH264>(codec), listIndex);
}

CQVModuleIOBasic* CQVPeriphPanasonicIPro::CreateModuleIO()
{
    return Attach(std::make_unique<CQVModuleIOPanasonic>());
}

CQVPeriphPanasonicWV::CQVPeriphPanasonicWV(TDeviceModel model) : CQVPeriphPanasonic(std::move(model)) {}

// The ratio is compared exactly, in integers: 4:3 and 16:9 are the ratios the camera knows.
std::string CQVPeriphPanasonicWV::GetImgModeParams() const
{
    const std::string& text = GetVideoSettings(0).resolutionText;
    const TResolution size = ParseResolution(text);
    const int64_t w = size.width;
    const int64_t h = size.height;
    std::string params;
    if (h != 0 && w * 3 == h * 4)
        params = "imgratio=4_3";
    else if (h != 0 && w * 9 == h * 16)
        params = "imgratio=16_9";
    return params + (text == "800x600" ? "&img_svga=1" : "&img_svga=0");
}

CQVVideoBasic* CQVPeriphPanasonicWV::CreateVideo(std::string_view codec, int listIndex)
{
    if (codec == kCodecMJPEG)
        return Attach(std::make_unique<CQVVideoPanasonicWVMJPEG>(), listIndex);
    if (codec == kCodecH264)
        return Attach(std::make_unique<CQVVideoPanasonicWVH264>(), listIndex);
    return Attach(std::make_unique<CQVVideoBasic>(), listIndex);
}

CQVAudioBasic* CQVPeriphPanasonicWV::CreateAudio()
{
    return Attach(std::make_unique<CQVAudioGeneric>());
}

CQVPeriphPanasonicSF336::CQVPeriphPanasonicSF336() : CQVPeriphPanasonicIPro(DescribePanasonicSF336()) {}

std::string CQVPeriphPanasonicSF336::GetImgModeParams() const
{
    const CQVVideoBasic* first = GetVideoList(0)->GetHead();
    if (!first)
        return {};
    const std::string& text = first->GetSettings().resolutionText;
    for (const std::string_view label : {"320x240", "640x480", "1280x960"})
    {
        if (text == label)
            return "imgratio=4_3";
    }
    for (const std::string_view label : {"320x180", "640x360", "1280x720"})
    {
        if (text == label)
            return "imgratio=16_9";
    }
    return {};
}
