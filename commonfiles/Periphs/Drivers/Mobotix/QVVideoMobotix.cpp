/*
 * Looks a display mode up in two tables, one for the request text and one for the way the picture
 * is cut, and lets the resulting view count decide how a stream gets its pictures. With one view
 * the stream connects to the camera itself; with several it only registers with the device and
 * does no reading of its own. The stream marked as shared source connects directly in every mode
 * and hands its frames to the device instead of pushing them.
 */
#include "Periphs/Drivers/Mobotix/QVVideoMobotix.h"

#include "Video/Codecs/QVDecoderMXPEG.h"

#include <algorithm>
#include <array>

namespace
{

// The lookup scans for the number, so gaps are allowed: a mode without a row, such as 8 or 11,
// adds no text to the request.
constexpr std::array<std::pair<int, std::string_view>, 28> kDisplayModes{{
    {1, "&display_mode=simple"},
    {2, "&display_mode=lenscorr_l11"},
    {3, "&camera=auto"},
    {4, "&camera=right"},
    {5, "&camera=left"},
    {6, "&camera=both"},
    {7, "&display_mode=surround"},
    {9, "&display_mode=panorama"},
    {10, "&display_mode=pano_dbl"},
    {23, "&display_mode=pano_focus"},
    {24, "&camera=left&display_mode=simple+simple"},
    {25, "&camera=left&display_mode=simple+lenscorr_l11"},
    {26, "&camera=left&display_mode=simple+surround"},
    {27, "&camera=left&display_mode=simple+panorama"},
    {28, "&camera=left&display_mode=simple+pano_focus"},
    {29, "&camera=left&display_mode=simple+pano_dbl"},
    {30, "&camera=right&display_mode=simple+simple"},
    {31, "&camera=right&display_mode=lenscorr_l11+simple"},
    {32, "&camera=right&display_mode=surround+simple"},
    {33, "&camera=right&display_mode=panorama+simple"},
    {34, "&camera=right&display_mode=pano_focus+simple"},
    {35, "&camera=right&display_mode=pano_dbl+simple"},
    {36, "&camera=both&display_mode=simple+simple"},
    {37, "&camera=both&display_mode=lenscorr_l11+lenscorr_l11"},
    {38, "&camera=both&display_mode=surround+surround"},
    {39, "&camera=both&display_mode=panorama+panorama"},
    {40, "&camera=both&display_mode=pano_focus+pano_focus"},
    {41, "&camera=both&display_mode=pano_dbl+pano_dbl"},
}};

constexpr uint32_t kDefaultRefreshRate = 25;

// How the modes of several views cut the picture.
constexpr std::array<std::pair<int, MxPEGSplitMode>, 16> kSplitModes{{
    {6, MxPEGSplitMode::LeftRight},
    {36, MxPEGSplitMode::LeftRight},
    {37, MxPEGSplitMode::LeftRight},
    {39, MxPEGSplitMode::LeftRight},
    {10, MxPEGSplitMode::TopBottom},
    {29, MxPEGSplitMode::TopBottom},
    {35, MxPEGSplitMode::TopBottom},
    {23, MxPEGSplitMode::Three},
    {28, MxPEGSplitMode::Three},
    {34, MxPEGSplitMode::Three},
    {7, MxPEGSplitMode::Four},
    {26, MxPEGSplitMode::Four},
    {32, MxPEGSplitMode::Four},
    {41, MxPEGSplitMode::Four},
    {38, MxPEGSplitMode::Eight},
    {40, MxPEGSplitMode::Six},
}};

// Only 30 and 70 pass through; any other value is sent as 40, so a setting of 50 gives
// "&quality=40".
std::string_view MobotixQuality(int32_t quality)
{
    switch (quality)
    {
    case 30: return "&quality=30";
    case 70: return "&quality=70";
    default: return "&quality=40";
    }
}

} // namespace

std::string_view GetMobotixDisplayModeText(int displayMode)
{
    const auto found = std::ranges::find(kDisplayModes, displayMode, &std::pair<int, std::string_view>::first);
    return found == kDisplayModes.end() ? std::string_view{} : found->second;
}

MxPEGSplitMode GetMobotixSplitMode(int displayMode)
{
    const auto found = std::ranges::find(kSplitModes, displayMode, &std::pair<int, MxPEGSplitMode>::first);
    return found == kSplitModes.end() ? MxPEGSplitMode::Whole : found->second;
}

// Counts follow from the split table alone: mode 38 gives 8, while mode 9 has no row there, counts
// as Whole and gives 1.
int GetMobotixViewCount(int displayMode)
{
    switch (GetMobotixSplitMode(displayMode))
    {
    case MxPEGSplitMode::Whole: return 1;
    case MxPEGSplitMode::LeftRight:
    case MxPEGSplitMode::TopBottom: return 2;
    case MxPEGSplitMode::Three: return 3;
    case MxPEGSplitMode::Four: return 4;
    case MxPEGSplitMode::Eight: return 8;
    case MxPEGSplitMode::Six: return 6;
    }
    return 1;
}

void CQVVideoMobotix::SetDevice(CQVPeriphBasic* device)
{
    WithDevicePaths::SetDevice(device);
    // Null when the device does not implement the interface, so Connect tests HasDevicePaths
    // before it uses the pointer.
    m_device = dynamic_cast<IMobotixModel*>(device);
}

bool CQVVideoMobotix::Connect()
{
    // The source has to take the direct way even in a mode of several views; otherwise it would
    // register as a user of itself and nobody would read from the camera.
    if (m_sharedSource || !HasDevicePaths() || GetMobotixViewCount(GetPeriph()->GetDisplayMode()) <= 1)
        return WithDevicePaths::Connect();
    // Stays false when the device refuses, so that a later Disconnect takes the base's way and
    // releases no use that was never counted.
    m_viewing = m_device->OpenSharedStream(GetChannel());
    return m_viewing;
}

bool CQVVideoMobotix::Disconnect()
{
    // Testing and clearing in one step lets each successful opening be released once, even if
    // Disconnect is called again. The flag is already down when the device is told.
    if (!m_viewing.exchange(false))
        return WithDevicePaths::Disconnect();
    m_device->CloseSharedStream(GetChannel());
    return true;
}

// A view's pictures come from the source's thread.
bool CQVVideoMobotix::Process()
{
    return !m_viewing && WithDevicePaths::Process();
}

void CQVVideoMobotix::PushJpeg(ByteSpan jpeg, int64_t timestamp)
{
    if (m_sharedSource)
        m_device->DispatchSharedFrame(GetChannel(), jpeg, timestamp);
    else
        WithDevicePaths::PushJpeg(jpeg, timestamp);
}

// As with JPEG, the source's frame still holds all the views, so it goes to the device uncut.
void CQVVideoMobotix::PushMxpeg(ByteSpan frame, int64_t timestamp)
{
    if (m_sharedSource)
        m_device->DispatchSharedFrame(GetChannel(), frame, timestamp);
    else
        WithDevicePaths::PushMxpeg(frame, timestamp);
}

uint32_t GetMobotixKeyFrameRefresh(int32_t gov, int32_t frameRate)
{
    const uint32_t rate = frameRate == 0 ? kDefaultRefreshRate : static_cast<uint32_t>(frameRate);
    // GOV 100 at rate 25 gives 4; GOV 10 at 25 divides to 0 and is raised to 2; GOV 300 at rate 2
    // gives 150 and is cut to 100.
    return std::clamp(static_cast<uint32_t>(gov) / rate, 2u, 100u);
}

// The second stream never sets the camera.
std::optional<TDeviceRequest> CQVVideoMobotix::GetConfigRequest(int index)
{
    if (index != 0 || GetChannel() != 0)
        return std::nullopt;
    std::string body = "set&section=imagecontrol";
    if (!GetPeriph()->UsesDefaultParameters())
    {
        const TVideoSettings& settings = GetSettings();
        body.append("&size=").append(settings.resolutionText).append("&framerate100=2500");
        body.append(MobotixQuality(settings.quality));
        const bool turned = settings.rotation == 180;
        // A model that rotates both images needs two values in one parameter, joined by an encoded
        // space. Any rotation other than 180 is sent as 0.
        if (GetPaths().RotatesBothImages())
            body.append(turned ? "&rotate=180%20180" : "&rotate=0%200");
        else
            body.append(turned ? "&rotate=180" : "&rotate=0");
    }
    // Outside the test for default parameters, so the display mode is set even when size, quality
    // and rotation are left alone.
    body.append(GetMobotixDisplayModeText(GetPeriph()->GetDisplayMode()));
    return TDeviceRequest{HttpMethod::Get, "/control/control?", body};
}

CQVVideoHTTP::TStreamRequest CQVVideoMobotix::GetStreamRequest()
{
    const TVideoSettings& settings = GetSettings();
    std::string path = "/control/faststream.jpg?";
    if (settings.codec == kCodecMJPEG)
        path += "stream=full";
    else if (settings.codec == kCodecMxPEG)
        path += "stream=MxPEG";
    if (!GetPeriph()->UsesDefaultParameters())
    {
        // The first stream has its size set by the configuration request, so only another channel
        // names one here.
        if (GetChannel() != 0)
            path.append("&previewsize=").append(settings.resolutionText);
        path.append("&fps=").append(std::to_string(static_cast<uint32_t>(settings.frameRate)));
        // MxPEG on channel 0 with rate 10 and GOV 50 asks for
        // "stream=MxPEG&fps=10&iframerefresh=5&error=empty".
        if (settings.codec == kCodecMxPEG)
            path.append("&iframerefresh=").append(std::to_string(GetMobotixKeyFrameRefresh(settings.gov, settings.frameRate)));
    }
    return {path + "&error=empty"};
}
