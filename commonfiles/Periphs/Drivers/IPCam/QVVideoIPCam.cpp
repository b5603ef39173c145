#include "Periphs/Drivers/IPCam/QVVideoIPCam.h"

#include "Periphs/Drivers/VendorModelLists.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/Text/Text.h"

namespace
{

constexpr uint16_t kLoginPort = 7070;

bool IsSlowRate(int32_t frameRate)
{
    return static_cast<uint32_t>(frameRate) >= static_cast<uint32_t>(kSlowFrameRateBase);
}

std::string Unsigned(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

std::string_view CompressRatio(int32_t quality)
{
    return ByVendorQuality(quality, "&Cmd=ChangeCompressRatio.cgi&Ratio=3", "&Cmd=ChangeCompressRatio.cgi&Ratio=1",
                           "&Cmd=ChangeCompressRatio.cgi&Ratio=0");
}

std::string_view HaiBitRate(int32_t quality)
{
    switch (quality)
    {
    case 30: return "&VBR=30";
    case 50: return "&VBR=15";
    case 70: return "&VBR=6";
    default: return "&VBR=4";
    }
}

std::string HaiFrameRate(int32_t frameRate)
{
    if (static_cast<uint32_t>(frameRate) > static_cast<uint32_t>(kSlowFrameRateBase))
        return "1";
    return frameRate == 0 ? "25" : Unsigned(frameRate);
}

// The camera's steps of 5; anything outside 1 to 25 is its top rate.
std::string_view HoemFrameRate(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate == 0 || rate > 25)
        return "&Fps=30";
    constexpr std::string_view kSteps[] = {"&Fps=5", "&Fps=10", "&Fps=15", "&Fps=20", "&Fps=25"};
    return kSteps[(rate - 1) / 5];
}

std::string_view HtmpQuality(int32_t quality)
{
    switch (quality)
    {
    case 30: return "&i_Jpeg_Quality=20";
    case 50: return "&i_Jpeg_Quality=50";
    case 70: return "&i_Jpeg_Quality=90";
    default: return "&i_Quality=50";
    }
}

std::string_view HtmpFrameRate(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate >= 1 && rate <= 3)
        return "&i_FPS=3";
    if (rate >= 4 && rate <= 5)
        return "&i_FPS=5";
    if (rate >= 6 && rate <= 10)
        return "&i_FPS=10";
    return "&i_FPS=15";
}

} // namespace

CQVBuffer MakeIPCamLogin(const CQVPeriphBasic& device)
{
    const std::string credentials = device.IsPasswordRequired() ? device.GetUser() + ":" + device.GetPassword() : "";
    CQVBuffer login;
    login.AppendString(Base64Encode(credentials));
    login.AppendString(std::string_view("\0", 1));
    return login;
}

CQVVideoHTTP::TStreamRequest CQVVideoIPCam::GetStreamRequest()
{
    return {IsSlowRate(GetSettings().frameRate) ? GetPaths().GetSnapshotPath() : GetPaths().GetVideoPath()};
}

std::optional<TDeviceRequest> CQVVideoIPCam::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    std::string body = "Cmd=ChangeResolution.cgi&ResType=" + GetPaths().GetResolutionValue(settings.resolutionText);
    body.append(CompressRatio(settings.quality));
    return TDeviceRequest{HttpMethod::Get, GetPaths().GetCommandPath(), body};
}

CQVVideoIPCamHAI::CQVVideoIPCamHAI() : WithDevicePaths(false)
{
    SetPort(kLoginPort);
}

// Whatever the rate: at the slow ones the stream is kept and thinned.
CQVVideoHTTP::TStreamRequest CQVVideoIPCamHAI::GetStreamRequest()
{
    CQVBuffer login = MakeIPCamLogin(*GetPeriph());
    if (login.GetSize() < kLoginSize)
        login.AppendString(std::string(kLoginSize - login.GetSize(), '\0'));
    return {.rawBytes = std::move(login)};
}

std::optional<TDeviceRequest> CQVVideoIPCamHAI::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    std::string body = "Audio=0&Format=PAL&Mode=mjpeg";
    if (!GetPeriph()->UsesDefaultParameters())
    {
        const TVideoSettings& settings = GetSettings();
        body.append("&Resolution=").append(GetPaths().GetResolutionValue(settings.resolutionText));
        body.append(HaiBitRate(settings.quality));
        body.append("&Fps=").append(HaiFrameRate(settings.frameRate));
    }
    return TDeviceRequest{HttpMethod::Get, "/SetMultimedia.cgi?", body};
}

CQVVideoIPCamHOEM::CQVVideoIPCamHOEM() : WithDevicePaths(false)
{
    SetPort(kLoginPort);
}

bool CQVVideoIPCamHOEM::Connect()
{
    if (!WithDevicePaths::Connect())
        return false;
    if (!IsSlowRate(GetSettings().frameRate) && GetPaths().GetClientToken().size() != IIPCamPaths::kClientTokenSize)
    {
        QV_WARNING("stream", "stream %s cannot connect : IPCam HOEM client token not set", GetLabel().c_str());
        return false;
    }
    return true;
}

CQVVideoHTTP::TStreamRequest CQVVideoIPCamHOEM::GetStreamRequest()
{
    if (IsSlowRate(GetSettings().frameRate))
        return {GetPaths().GetImagePath()};
    CQVBuffer login = MakeIPCamLogin(*GetPeriph());
    login.AppendString(GetPaths().GetClientToken());
    return {.rawBytes = std::move(login)};
}

std::optional<TDeviceRequest> CQVVideoIPCamHOEM::GetConfigRequest(int index)
{
    if (index != 0)
        return std::nullopt;
    std::string body = "Mode=mjpeg";
    if (!GetPeriph()->UsesDefaultParameters())
    {
        const TVideoSettings& settings = GetSettings();
        body.append("&Resolution=").append(MakeLowerLatin1(settings.resolutionText)).append("&Format=PAL");
        body.append(HoemFrameRate(settings.frameRate));
    }
    return TDeviceRequest{HttpMethod::Get, GetPaths().GetMultimediaPath(), body};
}

const TIPCamHtmpStyle kIPCamHtmpMjpegStyle{"CQVVideoIPCamHTMP", 2, "&c32_Path_Live1=mjpeg", false};
const TIPCamHtmpStyle kIPCamHtmpH264Style{"CQVVideoIPCamHTMPH264", 3, "&c32_Path_Live2=h264", true};

CQVVideoIPCamHTMP::CQVVideoIPCamHTMP(const TIPCamHtmpStyle& style)
    : WithDevicePaths(RtspTransport::HttpTunnel, false), m_style(style)
{
    SetStreamId(style.streamId);
}

// Both classes set the quality with the JPEG keys.
std::optional<TDeviceRequest> CQVVideoIPCamHTMP::GetConfigRequest(int index)
{
    if (index != 0 || GetPeriph()->UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    std::string body = "i_Video_Type=" + std::to_string(GetStreamId());
    body.append("&i_Resolution=").append(GetPaths().GetResolutionValue(settings.resolutionText));
    body.append(HtmpQuality(settings.quality)).append(HtmpFrameRate(settings.frameRate));
    body.append(m_style.livePath).append("&action=Apply");
    return TDeviceRequest{HttpMethod::Post, GetPaths().GetCommandPath(), body, "application/x-www-form-urlencoded"};
}
