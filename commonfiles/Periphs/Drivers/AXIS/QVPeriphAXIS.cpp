#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/Drivers/AXIS/QVAudioAxis.h"
#include "Periphs/Drivers/AXIS/QVModuleIOAxis.h"
#include "Periphs/Drivers/AXIS/QVVideoAXIS.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/PTZ/PTZNumbers.h"
#include "Periphs/PTZ/QVPTZHTTP.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"

#include <cmath>
#include <limits>

namespace
{

constexpr size_t kServerPresetNameLength = 30;

// Held within what the camera takes: degrees from -180 to 180 for pan and tilt, steps from 1 to 9999 for zoom.
constexpr float kLargestAngle = 180;
constexpr float kSmallestZoom = 1;
constexpr float kLargestZoom = 9999;

std::string FormatCoordinate(float value, float low, float high)
{
    return FormatFloat(std::isfinite(value) ? std::clamp(value, low, high) : 0.0f, 6);
}

} // namespace

CQVPeriphAXIS::CQVPeriphAXIS(TAxisRow row) : CQVPeriphModel(DescribeAxis(row)), m_row(std::move(row))
{
    switch (m_row.extra.channel)
    {
    case AxisChannelKind::None: break;
    case AxisChannelKind::UsesServerAddress: MakeChannel(); break;
    case AxisChannelKind::OwnAddress: MakeChannel(true); break;
    }
    if (m_row.extra.IsServer())
        MakeVideoServer(GetDeviceFactory());
    if (m_row.extra.serverKeepsNoAddress)
        SetOwnAddress(false);
    CQVPeriphAXIS::BuildDescriptor(true);
}

int CQVPeriphAXIS::HasAudioIn() const
{
    return m_row.extra.audioInCount >= 0 ? m_row.extra.audioInCount : CQVPeriphModel::HasAudioIn();
}

TCapabilityList CQVPeriphAXIS::GetAudioInBitRates(std::string_view codec) const
{
    return codec == kCodecG726 ? TCapabilityList{32000, 24000} : CQVPeriphModel::GetAudioInBitRates(codec);
}

TCapabilityList CQVPeriphAXIS::GetAudioOutBitRates(std::string_view codec) const
{
    return codec == kCodecG726 ? TCapabilityList{32000, 24000} : CQVPeriphModel::GetAudioOutBitRates(codec);
}

std::string CQVPeriphAXIS::GetParamUpdateQuery() const
{
    return std::string(m_row.extra.paramUpdateQuery);
}

std::string CQVPeriphAXIS::GetPtzPath() const
{
    return "/axis-cgi/com/ptz.cgi?" + std::string(m_row.extra.pathSuffix);
}

std::string CQVPeriphAXIS::GetMjpegPath() const
{
    return HasPtzBuilders() ? "/axis-cgi/mjpg/video.cgi?" + std::string(m_row.extra.pathSuffix) : std::string();
}

std::string CQVPeriphAXIS::GetMpeg4Path() const
{
    return HasPtzBuilders() ? "/mpeg4/media.amp?" + std::string(m_row.extra.pathSuffix) : std::string();
}

std::string CQVPeriphAXIS::GetJpegPath() const
{
    return "/axis-cgi/jpg/image.cgi?" + std::string(m_row.extra.pathSuffix);
}

CQVVideoBasic* CQVPeriphAXIS::CreateVideo(std::string_view codec, int listIndex)
{
    if (m_row.extra.IsServer() || !GetDescriptor().HasVideo(listIndex))
        return nullptr;
    if (m_row.extra.generation == AxisGeneration::V5)
        return Attach(std::make_unique<CQVVideoAXIS_5xx>(), listIndex);
    if (codec == kCodecMJPEG)
        return Attach(std::make_unique<CQVVideoAXIS>(), listIndex);
    if (codec == kCodecMPEG4)
        return Attach(std::make_unique<CQVVideoAXISMPEG>(), listIndex);
    return Attach(std::make_unique<CQVVideoBasic>(), listIndex);
}

// Only the 5.x stream carries the sound; the receive request of the older generations is not known.
bool CQVPeriphAXIS::OffersAudioIn() const
{
    return GetDescriptor().HasAudioIn() && m_row.extra.generation == AxisGeneration::V5 && GetDescriptor().HasVideo(0);
}

CQVAudioBasic* CQVPeriphAXIS::CreateAudio()
{
    if (!GetDescriptor().HasAudioIn())
        return nullptr;
    if (!OffersAudioIn())
    {
        QV_WARNING("device", "%s: no audio input, its request is unknown for this model", GetTypeName().c_str());
        return nullptr;
    }
    CQVAudioBasic* audio = Attach(std::make_unique<CQVAudioAxis>());
    audio->SetChannel(0);
    return audio;
}

CQVAudioSpeakerBasic* CQVPeriphAXIS::CreateAudioSpeaker()
{
    return GetDescriptor().HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerAxis>()) : nullptr;
}

CQVModuleIOBasic* CQVPeriphAXIS::CreateModuleIO()
{
    switch (m_row.extra.moduleIO)
    {
    case AxisModuleIO::A8004: return Attach(std::make_unique<CQVModuleIOAxisA8004>());
    case AxisModuleIO::A8105: return Attach(std::make_unique<CQVModuleIOAxisA8105>());
    case AxisModuleIO::M1031: return Attach(std::make_unique<CQVModuleIOAxisM1031>());
    case AxisModuleIO::M1054: return Attach(std::make_unique<CQVModuleIOAxisM1054>());
    case AxisModuleIO::Generation: break;
    }
    if (!GetDescriptor().HasIO())
        return nullptr;
    if (m_row.extra.generation == AxisGeneration::V5)
        return Attach(std::make_unique<CQVModuleIOAxis_5xx>());
    return Attach(std::make_unique<CQVModuleIOAxis>());
}

CQVPTZBasic* CQVPeriphAXIS::CreatePTZ()
{
    if (m_row.extra.generation != AxisGeneration::V5)
        return CQVPeriphModel::CreatePTZ();
    return GetDescriptor().HasPTZ() ? Attach(std::make_unique<CQVPTZHTTP2>(false)) : nullptr;
}

CQVPeriphBasic* CQVPeriphAXIS::CreateChild(int channel)
{
    const TAxisRow* row = m_row.extra.IsServer() ? FindAxisRow(m_row.extra.channelClass) : nullptr;
    return row ? AddChannel(MakeAxisDevice(*row), channel) : nullptr;
}

CQVPeriphAXIS* CQVPeriphAXIS::AddChannel(std::unique_ptr<CQVPeriphAXIS> child, int channel)
{
    if (m_row.extra.p7214AudioChannels)
    {
        child->GetDescriptor().audioIn.channelCount = channel < 2 ? 1 : 0;
    }
    return static_cast<CQVPeriphAXIS*>(AdoptChannel(std::move(child), channel));
}

std::string CQVPeriphAXIS::GetCameraSelector(const CQVVideoBasic* video) const
{
    int camera = 0;
    if (IsChannel())
        camera = GetChannelIndex() + 1;
    else if (video && video->GetChannel() != 0)
        camera = video->GetChannel();
    else if (video)
        camera = video->GetStreamId();
    return camera != 0 ? "&camera=" + FormatInt32(camera) + "&" : std::string();
}

std::string CQVPeriphAXIS::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const
{
    if (!HasPtzBuilders())
        return {};
    std::string parameters;
    switch (move.kind)
    {
    case PTZMoveKind::Center:
        if (move.z == 0)
            parameters = Format("center=%d,%d&imagewidth=1000&imageheight=1000&speed=100", move.x, move.y);
        else
            parameters = Format("areazoom=%d,%d,%d&imagewidth=1000&imageheight=1000&speed=100", move.x, move.y,
                                ScalePtzValue(move.z, move.z > 0 ? 9900 : -99, 1000));
        break;
    case PTZMoveKind::Relative:
        parameters = Format("rpan=%d&rtilt=%d&rzoom=%d&speed=100", ScalePtzValue(move.x, 360, 1000),
                            ScalePtzValue(move.y, 360, 1000), ScalePtzValue(move.z, 9999, 1000));
        break;
    case PTZMoveKind::Continuous:
        parameters = Format("speed=100&continuouspantiltmove=%d,%d&continuouszoommove=%d", move.x, move.y, move.z);
        break;
    default: return {};
    }
    return GetPtzPath() + GetCameraSelector(video) + parameters;
}

std::string CQVPeriphAXIS::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const
{
    if (!HasPtzBuilders())
        return {};
    if (IsChannel())
        return BuildServerPresetRequest("gotoserverpresetname=", preset);
    return GetPtzPath() + GetCameraSelector(video) + "pan=" + FormatCoordinate(preset.GetPan(), -kLargestAngle, kLargestAngle) +
           "&tilt=" + FormatCoordinate(preset.GetTilt(), -kLargestAngle, kLargestAngle) +
           "&zoom=" + FormatCoordinate(preset.GetZoom(), kSmallestZoom, kLargestZoom) + "&speed=" + FormatInt32(speed);
}

std::string CQVPeriphAXIS::BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const
{
    return HasPtzBuilders() && IsChannel() ? BuildServerPresetRequest("setserverpresetname=", preset) : std::string();
}

std::string CQVPeriphAXIS::BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const
{
    return HasPtzBuilders() && IsChannel() ? BuildServerPresetRequest("removeserverpresetname=", preset) : std::string();
}

std::string CQVPeriphAXIS::BuildServerPresetRequest(std::string_view action, const CQVPTZPosition& preset) const
{
    const std::string_view name = std::string_view(preset.GetName()).substr(0, kServerPresetNameLength);
    if (name.empty())
        return {};
    return GetPtzPath() + GetCameraSelector(nullptr) + std::string(action) + UrlEncode(name);
}

std::string CQVPeriphAXIS::BuildPtzPositionRequest(const CQVVideoBasic* video) const
{
    return HasPtzBuilders() && !IsChannel() ? GetPtzPath() + GetCameraSelector(video) + "query=position" : std::string();
}

// Lines of "key=value"; a value counts only with the line feed that ends it.
void CQVPeriphAXIS::ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& preset) const
{
    if (!HasPtzBuilders() || IsChannel())
        return;
    ReadPtzPositionLines(reply, {"pan=", "tilt=", "zoom="}, preset);
}
