#include "Periphs/Drivers/Canon/QVPeriphCanon.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Canon/QVModuleIOCanon.h"
#include "Periphs/Drivers/Canon/QVPTZCanonCxx.h"
#include "Periphs/Drivers/Canon/QVVideoCanon.h"
#include "Periphs/PTZ/PTZNumbers.h"
#include "Periphs/PTZ/QVPTZHTTP.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "System/Log.h"
#include "System/Text/Format.h"

#include <cmath>

namespace
{

// Angles go in hundredths of a degree: no pan or tilt lies beyond half a turn either way, and no field of view is wider.
constexpr int32_t kHalfTurn = 18000;

TCapabilityList GetModeSizes(CanonModeSizes kind, int mode)
{
    if (mode == 48)
        return SizeList({"1280x720", "640x360", "320x180"});
    if (mode == 49 && kind == CanonModeSizes::S)
        return SizeList({"1920x1080", "960x540", "480x270"});
    return SizeList({"1280x960", "640x480", "320x240"});
}

std::string FormatCentre(int32_t x, int32_t y, std::string_view pan, std::string_view tilt)
{
    const int panStep = ScalePtzValue(PtzOffset(x, 500), 1, 5);
    const int tiltStep = ScalePtzValue(PtzOffset(y, 500), -1, 5);
    return std::string(pan) + FormatInt32(panStep) + std::string(tilt) + FormatInt32(tiltStep);
}

struct TRelative
{
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
};

// Thousandths of a turn, in hundredths of a degree; a positive zoom is a negative angle.
TRelative ToRelative(int32_t x, int32_t y, int32_t z)
{
    return {ScalePtzValue(x, 36000, 1000), ScalePtzValue(y, 36000, 1000), ScalePtzValue(z, -36000, 1000)};
}

const char* Direction(int32_t speed, const char* negative, const char* positive)
{
    return speed < 0 ? negative : speed > 0 ? positive : "stop";
}

std::string SpeedOf(int32_t speed)
{
    return FormatInt64(std::abs(int64_t{speed} * 100));
}

} // namespace

CQVPeriphCanon::CQVPeriphCanon(TCanonRow row) : CQVPeriphModel(DescribeCanon(row)), m_extra(std::move(row.extra))
{
    StoreDisplayMode(m_extra.initialMode);
    CQVPeriphCanon::BuildDescriptor(true);
}

TCapabilityList CQVPeriphCanon::GetResolutions(int stream, std::string_view codec) const
{
    if (m_extra.modeSizes == CanonModeSizes::None)
        return CQVPeriphModel::GetResolutions(stream, codec);
    if (codec != kCodecMJPEG && codec != kCodecH264)
        return {};
    return GetModeSizes(m_extra.modeSizes, GetDisplayMode());
}

// At most one MJPEG stream and two H.264 streams.
void CQVPeriphCanon::BuildDescriptor(bool reset)
{
    CQVPeriphModel::BuildDescriptor(reset);
    if (m_extra.generation != CanonGeneration::Sxx)
        return;
    CQVPeriphDescriptor& descriptor = GetDescriptor();
    descriptor.video.streamCount = 2;
    for (const int stream : {0, 1})
    {
        TVideoCodecCaps& mjpeg = FindVideoCodecCaps(descriptor.video, stream, kCodecMJPEG);
        mjpeg.supported = true;
        mjpeg.maxStreams = 1;
        TVideoCodecCaps& h264 = FindVideoCodecCaps(descriptor.video, stream, kCodecH264);
        h264.supported = true;
        h264.maxStreams = 2;
    }
}

bool CQVPeriphCanon::StreamsOverRtsp() const
{
    return m_extra.generation == CanonGeneration::Hxx || m_extra.generation == CanonGeneration::Sxx || m_extra.rtspStreams;
}

std::string CQVPeriphCanon::GetStreamPath(int stream, const TVideoSettings& settings) const
{
    const bool configures = !UsesDefaultParameters();
    if (IsCxx())
    {
        const std::string rate = "frame_rate=" + FormatUInt64(uint64_t{static_cast<uint32_t>(settings.frameRate)} * 1000) + "&";
        return "/-wvhttp-01-/GetOneShot?" + (configures ? rate : std::string()) + "frame_count=0";
    }
    if (StreamsOverRtsp())
        return "/rtpstream/config" + FormatInt32(stream + 1) + "=r";
    if (settings.codec == kCodecH264)
        return "/profile1=u";
    if (settings.codec != kCodecMJPEG)
        return {};
    std::string path = "/-wvhttp-01-/video.cgi?v=jpg";
    if (!configures)
        return path;
    const auto rate = static_cast<uint32_t>(settings.frameRate);
    const uint64_t effective = rate > static_cast<uint32_t>(kSlowFrameRateBase) ? 1 : rate == 0 ? 50 : rate;
    const std::string_view quality = settings.quality == 30 ? ":1" : settings.quality == 70 ? ":5" : ":3";
    return path + ":" + settings.resolutionText + std::string(quality) + ":" + FormatUInt64(effective * 1000);
}

std::string CQVPeriphCanon::BuildStreamSettingsParams(const TVideoSettings& first, const TVideoSettings* second) const
{
    return BuildCanonStreamParams(m_extra.streamForm, {first, second, GetDisplayMode(), GetDescriptor().HasRotations()});
}

std::string CQVPeriphCanon::BuildVideoSettingsParams(const TVideoSettings& first, const TVideoSettings* second) const
{
    return BuildCanonVideoParams(m_extra.videoForm, {first, second, GetDisplayMode(), GetDescriptor().HasRotations()});
}

CQVVideoBasic* CQVPeriphCanon::CreateVideo(std::string_view codec, int listIndex)
{
    if (m_extra.generation == CanonGeneration::Vendor || !GetDescriptor().HasVideo(listIndex))
        return nullptr;
    if (IsCxx())
        return Attach(std::make_unique<CQVVideoCanonHTTP>(), listIndex);
    std::unique_ptr<CQVVideoBasic> video;
    if (StreamsOverRtsp() || codec == kCodecH264)
        video = std::make_unique<CQVVideoCanonRTSP>();
    else if (codec == kCodecMJPEG)
        video = std::make_unique<CQVVideoCanonHTTP>();
    else
        video = std::make_unique<CQVVideoBasic>();
    video->SetStreamId(listIndex);
    return Attach(std::move(video), listIndex);
}

// The camera's sound comes in a framing of its own, which is not known; the speaker works.
CQVAudioBasic* CQVPeriphCanon::CreateAudio()
{
    if (GetDescriptor().HasAudioIn())
        QV_WARNING("device", "%s: no audio input, its framing is unknown", GetTypeName().c_str());
    return nullptr;
}

CQVAudioSpeakerBasic* CQVPeriphCanon::CreateAudioSpeaker()
{
    return Attach(std::make_unique<CQVAudioSpeakerCanon>(GetAudioRecvPath()));
}

CQVModuleIOBasic* CQVPeriphCanon::CreateModuleIO()
{
    return Attach(std::make_unique<CQVModuleIOCanon>());
}

CQVPTZBasic* CQVPeriphCanon::CreatePTZ()
{
    if (!GetDescriptor().HasPTZ())
        return nullptr;
    if (IsCxx())
        return Attach(std::make_unique<CQVPTZCanonCxx>());
    return Attach(std::make_unique<CQVPTZHTTP2>(false));
}

std::string CQVPeriphCanon::GetConnectionId() const
{
    const auto* manager = dynamic_cast<const CQVPTZCanonCxx*>(GetPTZ());
    return manager ? manager->GetConnectionId() : std::string();
}

std::string CQVPeriphCanon::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    if (m_extra.generation == CanonGeneration::Vendor)
        return {};
    if (IsCxx())
        return BuildCxxMove(move);
    switch (move.kind)
    {
    case PTZMoveKind::Center: return GetControlPath() + FormatCentre(move.x, move.y, "c.1.pan=v", "&c.1.tilt=v");
    case PTZMoveKind::Relative: {
        const TRelative step = ToRelative(move.x, move.y, move.z);
        return GetControlPath() + Format("c.1.pan=d%d&c.1.tilt=d%d&c.1.zoom=d%d", step.pan, step.tilt, step.zoom);
    }
    case PTZMoveKind::Continuous:
        return GetControlPath() +
               Format("c.1.pan=%s&c.1.tilt=%s&c.1.zoom=%s&c.1.pan.speed.dir=%s&c.1.tilt.speed.dir=%s&c.1.zoom.speed.dir=%s",
                      Direction(move.x, "left", "right"), Direction(move.y, "down", "up"), Direction(move.z, "wide", "tele"),
                      SpeedOf(move.x).c_str(), SpeedOf(move.y).c_str(), SpeedOf(move.z).c_str());
    }
    return {};
}

// This generation has no continuous move: one relative step of 10 on the first axis that moves stands for it.
std::string CQVPeriphCanon::BuildCxxMove(const TPTZMove& move) const
{
    const std::string id = GetConnectionId();
    switch (move.kind)
    {
    case PTZMoveKind::Center:
        return "/-wvhttp-01-/OperateCameraOnScreen?connection_id=" + id + FormatCentre(move.x, move.y, "&pan=", "&tilt=");
    case PTZMoveKind::Relative: {
        const TRelative step = ToRelative(move.x, move.y, move.z);
        return "/-wvhttp-01-/OperateCamera?connection_id=" + id +
               Format("&pan=d%d&tilt=d%d&zoom=d%d", step.pan, step.tilt, step.zoom);
    }
    case PTZMoveKind::Continuous: {
        const auto sign = [](int32_t value) { return value > 0 ? 10 : value < 0 ? -10 : 0; };
        TPTZMove relative{PTZMoveKind::Relative};
        if (move.x != 0)
            relative.x = sign(move.x);
        else if (move.y != 0)
            relative.y = sign(move.y);
        else if (move.z != 0)
            relative.z = sign(move.z);
        else
            return {};
        return BuildCxxMove(relative);
    }
    }
    return {};
}

std::string CQVPeriphCanon::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* /*video*/) const
{
    if (m_extra.generation == CanonGeneration::Vendor)
        return {};
    const int32_t pan = PtzFloatWithin(preset.GetPan(), -kHalfTurn, kHalfTurn);
    const int32_t tilt = PtzFloatWithin(preset.GetTilt(), -kHalfTurn, kHalfTurn);
    const int32_t zoom = PtzFloatWithin(preset.GetZoom(), 0, kHalfTurn);
    if (IsCxx())
        return "/-wvhttp-01-/OperateCamera?connection_id=" + GetConnectionId() +
               Format("&pan=%d&tilt=%d&zoom=%d", pan, tilt, zoom);
    const std::string speedValue = FormatInt64(int64_t{speed} * 100);
    return GetControlPath() + Format("c.1.pan=%d&c.1.tilt=%d&c.1.zoom=%d", pan, tilt, zoom) + "&c.1.pan.speed.pos=" + speedValue +
           "&c.1.tilt.speed.pos=" + speedValue + "&c.1.zoom.speed.pos=" + speedValue;
}

std::string CQVPeriphCanon::BuildPtzPositionRequest(const CQVVideoBasic* /*video*/) const
{
    if (m_extra.generation == CanonGeneration::Vendor)
        return {};
    return IsCxx() ? "/-wvhttp-01-/CameraPosition" : GetCameraInfoPath();
}

void CQVPeriphCanon::ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& preset) const
{
    ReadCanonPosition(reply, preset);
}

void ReadCanonPosition(std::string_view reply, CQVPTZPosition& preset)
{
    ReadPtzPositionLines(reply, {"pan_current_value=", "tilt_current_value=", "zoom_current_value="}, preset);
}
