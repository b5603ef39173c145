#include "Periphs/Drivers/Mobotix/QVPeriphMobotix.h"

#include "Periphs/Audio/QVSIPCall.h"
#include "Periphs/Capabilities/Resolutions.h"

namespace
{

constexpr std::string_view kFullSensor = "2592x1944";

} // namespace

void CQVPeriphMobotix::ChooseDefaultSettings()
{
    CQVPeriphVendorModel::ChooseDefaultSettings();
    if (!m_fullSensorFirst)
        return;
    TVideoSettings& first = GetVideoSettings(0);
    first.resolution = FindResolutionId(kFullSensor);
    first.resolutionText = kFullSensor;
}

// CHANNEL_ID tells the streams apart: the first sets the camera, the second asks for its own size.
CQVVideoBasic* CQVPeriphMobotix::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoMobotix>(), listIndex);
    if (video)
        video->SetChannel(listIndex);
    return video;
}

CQVSIPBasic* CQVPeriphMobotix::CreateSIP()
{
    return HasSIPAudioIn() ? Attach(std::make_unique<CQVSIPMobotix>()) : nullptr;
}
