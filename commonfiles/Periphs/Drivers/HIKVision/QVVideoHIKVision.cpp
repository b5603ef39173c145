#include "Periphs/Drivers/HIKVision/QVVideoHIKVision.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/QVPeriphBasic.h"

namespace
{

constexpr std::string_view kXmlContentType = "text/xml; charset=UTF-8";
constexpr std::string_view kRebootRequired = "<subStatusCode>rebootRequired</subStatusCode>";

constexpr int kQuadView = 53;
constexpr int kFishEyeView = 54;
constexpr int kDoublePanorama = 55;

// The documents are lines of tabs and text, each ended by CR LF.
class XmlLines
{
public:
    XmlLines() { Add(0, R"(<?xml version="1.0" encoding="UTF-8"?>)"); }

    XmlLines& Add(int tabs, std::string_view text)
    {
        m_text.append(tabs, '\t').append(text).append("\r\n");
        return *this;
    }
    XmlLines& Open(std::string_view root, std::string_view version)
    {
        return Add(0, std::string("<") + std::string(root) + " version=\"" + std::string(version) + "\" xmlns=\"" +
                          std::string(CQVVideoHIKVision::kIsapiNamespace) + "\">");
    }
    XmlLines& Element(int tabs, std::string_view name, std::string_view value)
    {
        return Add(tabs, "<" + std::string(name) + ">" + std::string(value) + "</" + std::string(name) + ">");
    }
    XmlLines& AddIf(bool condition, int tabs, std::string_view text) { return condition ? Add(tabs, text) : *this; }

    std::string Take() { return std::move(m_text); }

private:
    std::string m_text;
};

TDeviceRequest Put(std::string path, std::string body)
{
    return {HttpMethod::Put, std::move(path), std::move(body), std::string(kXmlContentType)};
}

std::string_view GetMountType(int32_t rotation)
{
    switch (rotation)
    {
    case 0: return "desktop";
    case 90: return "wall";
    case 180: return "ceiling";
    default: return {};
    }
}

std::string_view GetStreamingMode(int displayMode)
{
    switch (displayMode)
    {
    case kQuadView: return "mode5";
    case kFishEyeView: return "mode6";
    case kDoublePanorama: return "mode4";
    default: return {};
    }
}

std::string_view GetCodecType(std::string_view codec)
{
    if (codec == kCodecH264)
        return "H.264";
    if (codec == kCodecMPEG4)
        return "MPEG4";
    if (codec == kCodecMJPEG)
        return "MJPEG";
    return {};
}

std::string_view GetFixedQuality(int32_t quality)
{
    return ByVendorQuality(quality, "20", "60", "100");
}

// Unset (0) and undefined (-1) ask for the camera's usual rate.
std::string GetConstantBitRate(int32_t maxBitRate)
{
    return maxBitRate == 0 || maxBitRate == -1 ? "8192" : std::to_string(static_cast<uint32_t>(maxBitRate));
}

std::string GetMaxFrameRate(int32_t frameRate)
{
    return frameRate == 0 ? "2500" : std::to_string(static_cast<uint32_t>(frameRate) * 100U);
}

} // namespace

CQVVideoHIKVision::CQVVideoHIKVision() : CQVVideoRTSP(RtspTransport::HttpTunnel, true) {}

std::string CQVVideoHIKVision::GetChannelId() const
{
    const CQVPeriphBasic* device = GetPeriph();
    if (device && device->IsChannel())
        return std::to_string((GetChannel() + 1) * 100 + GetStreamId());
    return std::to_string(GetStreamId());
}

std::string CQVVideoHIKVision::GetRtspUrl()
{
    std::string path = "/ch" + std::to_string(GetChannel() + 1);
    if (GetStreamId() == 1)
        path += "/main";
    else if (GetStreamId() == 2)
        path += "/sub";
    return path;
}

// On a model that has neither lens modes nor rotations the streaming channel goes out twice, which the camera takes well.
std::optional<TDeviceRequest> CQVVideoHIKVision::GetConfigRequest(int index)
{
    const CQVPeriphBasic* device = GetPeriph();
    if (!device || device->UsesDefaultParameters())
        return std::nullopt;
    if (std::exchange(m_rebootPending, false))
        return TDeviceRequest{HttpMethod::Put, "/ISAPI/System/reboot"};
    const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
    if (index == 0 && descriptor.HasDisplayModes())
        return MakeFishEyeRequest();
    if (index == 0 && descriptor.HasRotations())
        return MakeImageFlipRequest();
    if (index == 0 || index == 1)
        return MakeStreamingChannelRequest();
    return std::nullopt;
}

bool CQVVideoHIKVision::IsReplyAccepted(int index, const CQVBuffer& reply)
{
    if (reply.FindString(kRebootRequired) != CQVBuffer::npos)
        m_rebootPending = true;
    return CQVVideoRTSP::IsReplyAccepted(index, reply);
}

TDeviceRequest CQVVideoHIKVision::MakeFishEyeRequest() const
{
    const std::string_view mount = GetMountType(GetSettings().rotation);
    const std::string_view mode = GetStreamingMode(GetPeriph()->GetDisplayMode());
    XmlLines lines;
    lines.Open("FishEye", "2.0");
    if (!mount.empty())
        lines.Element(1, "type", mount);
    if (!mode.empty())
        lines.Element(1, "streamingMode", mode);
    lines.Add(0, "</FishEye>");
    return Put("/ISAPI/System/fisheye", lines.Take());
}

TDeviceRequest CQVVideoHIKVision::MakeImageFlipRequest() const
{
    const int32_t rotation = GetSettings().rotation;
    XmlLines lines;
    lines.Open("ImageFlip", "1.0")
        .AddIf(rotation == 0, 1, "<enabled>false</enabled>")
        .AddIf(rotation == 180, 1, "<enabled>true</enabled>")
        .AddIf(rotation == 180, 1, "<ImageFlipStyle>CENTER</ImageFlipStyle>")
        .Add(0, "</ImageFlip>");
    return Put("/Image/channels/" + GetChannelId() + "/ImageFlip", lines.Take());
}

TDeviceRequest CQVVideoHIKVision::MakeStreamingChannelRequest() const
{
    const TVideoSettings& settings = GetSettings();
    const std::string id = GetChannelId();
    const TResolution size = ParseResolution(settings.resolutionText);
    const std::string_view codec = GetCodecType(settings.codec);
    XmlLines lines;
    lines.Open("StreamingChannel", "1.0")
        .Element(1, "id", id)
        .Element(1, "channelName", "Stream " + id)
        .Add(1, "<enabled>true</enabled>")
        .Add(0, "<Transport>")
        .Add(1, "<rtspPortNo>554</rtspPortNo>")
        .Add(1, "<maxPacketSize>1000</maxPacketSize>")
        .Add(1, "<sourcePortNo>8200</sourcePortNo>")
        .Add(1, "<ControlProtocolList>")
        .Add(2, "<ControlProtocol>")
        .Add(3, "<streamingTransport>RTSP</streamingTransport>")
        .Add(2, "</ControlProtocol>")
        .Add(1, "</ControlProtocolList>")
        .Add(1, "<Unicast>")
        .Add(2, "<enabled>true</enabled>")
        .Add(2, "<rtpTransportType>RTP/TCP</rtpTransportType>")
        .Add(1, "</Unicast>")
        .Add(1, "<Multicast>")
        .Add(2, "<enabled>true</enabled>")
        .Add(2, "<destIPAddress>0.0.0.0</destIPAddress>")
        .Add(2, "<destPortNo>8600</destPortNo>")
        .Add(1, "</Multicast>")
        .Add(1, "</Transport>")
        .Add(1, "<Video>")
        .Add(2, "<enabled>true</enabled>")
        .Add(2, "<videoInputChannelID>1</videoInputChannelID>");
    if (!codec.empty())
        lines.Element(2, "videoCodecType", codec);
    lines.Add(2, "<videoScanType>progressive</videoScanType>")
        .Element(2, "videoResolutionWidth", std::to_string(size.width))
        .Element(2, "videoResolutionHeight", std::to_string(size.height))
        .Element(2, "videoQualityControlType", settings.vbr ? "VBR" : "CBR")
        .Element(2, "constantBitRate", GetConstantBitRate(settings.maxBitRate))
        .Element(2, "fixedQuality", GetFixedQuality(settings.quality))
        .Element(2, "maxFrameRate", GetMaxFrameRate(settings.frameRate))
        .Element(2, "keyFrameInterval", std::to_string(static_cast<uint32_t>(settings.gov)))
        .Add(2, "<BPFrameInterval>0</BPFrameInterval>")
        .Add(2, "<snapShotImageType>JPEG</snapShotImageType>")
        .Add(1, "</Video>")
        .Add(0, "</StreamingChannel>");
    return Put("/Streaming/channels/" + id, lines.Take());
}
