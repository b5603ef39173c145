#include "Periphs/Drivers/Vivotek/QVPeriphVivotek.h"

#include "Periphs/Drivers/Vivotek/QVVideoVivotek6000.h"

#include "Periphs/Audio/QVSIPCall.h"
#include "Periphs/Drivers/Vivotek/QVVideoVivotek7000.h"
#include "Periphs/Drivers/Vivotek/QVVideoVivotek8000.h"
#include "Periphs/QVListPeriphBasic.h"

namespace
{

std::string Number(int value)
{
    return std::to_string(value);
}

} // namespace

CQVPeriphVivotek8000::CQVPeriphVivotek8000(TDeviceModel model, Vivotek8000PathStyle style, bool channel)
    : CQVPeriphVendorModel(std::move(model)), m_style(style)
{
    if (channel || style != Vivotek8000PathStyle::Camera)
        MakeChannel();
}

CQVVideoBasic* CQVPeriphVivotek8000::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoVivotek8000>();
    video->SetStreamId(listIndex);
    return Attach(std::move(video), listIndex);
}

// The call number picks the channel of a video server.
CQVSIPBasic* CQVPeriphVivotek8000::CreateSIP()
{
    if (!HasSIPAudioIn())
        return nullptr;
    auto call = std::make_unique<CQVSIPVivotek>();
    call->SetCallNumber(static_cast<uint32_t>(GetChannelIndex()));
    return Attach(std::move(call));
}

std::string CQVPeriphVivotek8000::GetRtspPath(const TVideoSettings& settings, int channel, int stream) const
{
    const bool mjpeg = settings.codec == kCodecMJPEG;
    const std::string channelPart = channel > 0 ? Number(channel + 1) : std::string();
    const std::string streamPart = stream > 0 ? "s" + Number(stream + 1) : std::string();
    switch (m_style)
    {
    case Vivotek8000PathStyle::VS8401Channel:
        return (mjpeg ? "/video" : "/live") + channelPart + streamPart + (mjpeg ? ".mjpg" : ".sdp");
    case Vivotek8000PathStyle::VS8801Channel: return (mjpeg ? "/video" : "/live") + channelPart + (mjpeg ? ".mjpg" : ".sdp");
    case Vivotek8000PathStyle::Camera: break;
    }
    const CQVPeriphBasic* parent = GetParent();
    if (IsChannel() && parent && parent->GetDescriptor().video.channelCount > 1)
        return "/live" + channelPart + streamPart + ".sdp";
    return "/live" + (stream > 0 ? Number(stream + 1) : std::string()) + ".sdp";
}

CQVPeriphVivotek7000::CQVPeriphVivotek7000(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

CQVVideoBasic* CQVPeriphVivotek7000::CreateVideo(std::string_view codec, int listIndex)
{
    if (codec == kCodecMJPEG)
        return Attach(std::make_unique<CQVVideoVivotek7000>(), listIndex);
    if (codec == kCodecMPEG4)
        return Attach(std::make_unique<CQVVideoVivotek7000MPEG4>(), listIndex);
    return Attach(std::make_unique<CQVVideoBasic>(), listIndex);
}

std::string CQVPeriphVivotek7000::GetStreamPath() const
{
    const std::string& codec = GetVideoSettings(0).codec;
    if (codec == kCodecMJPEG)
        return "/video.mjpg";
    return codec == kCodecMPEG4 ? "/live2.sdp" : std::string();
}

CQVPeriphVivotekServer::CQVPeriphVivotekServer(TDeviceModel model, ChannelMaker makeChannel, const DeviceFactory& channels)
    : CQVPeriphVendorModel(std::move(model)), m_makeChannel(std::move(makeChannel))
{
    MakeVideoServer(channels);
}

CQVPeriphBasic* CQVPeriphVivotekServer::CreateChild(int channel)
{
    return AttachChannel(m_makeChannel(), channel);
}

CQVVideoBasic* CQVPeriphVivotek6000::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoVivotek6000>(), listIndex);
}
