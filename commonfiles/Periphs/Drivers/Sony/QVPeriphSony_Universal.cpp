#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/Drivers/HolderModules.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"
#include "Periphs/Drivers/Sony/QVVideoSony.h"
#include "Periphs/Drivers/Sony/SonyModels.h"
#include "Periphs/PTZ/PTZNumbers.h"
#include "Periphs/PTZ/QVPTZHTTP.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Log.h"
#include "System/Text/Format.h"

namespace
{

constexpr std::string_view kCgiVersionKey = "CGI_VERSION";
constexpr std::string_view kCgiVersionXml = "cgi-version";
constexpr std::string_view kPtzPath = "/command/ptzf.cgi?";

bool IsKnownVersion(int version)
{
    return version >= 1 && version <= 7;
}

// The generation that the system inquiry names, or 0.
int ReadCgiVersion(std::string_view reply)
{
    const std::optional<std::string> value = FindSonyKey(reply, "CGIVersion=");
    if (!value || value->size() != 1)
        return 0;
    const int version = ParseInt32(*value);
    return IsKnownVersion(version) ? version : 0;
}

std::string Hex(int32_t value)
{
    return FormatHex(static_cast<uint32_t>(value));
}

// The camera's digits, whose bytes the position reply gave the other way round. The reply gives unsigned words, so a position
// that no camera reported is held within them rather than wrapped.
std::string SwappedHex4(float value)
{
    const auto word = static_cast<uint16_t>(PtzFloatWithin(value, 0, UINT16_MAX));
    return Format("%04x", static_cast<unsigned>(static_cast<uint16_t>((word << 8) | (word >> 8))));
}

} // namespace

TDeviceModel CQVPeriphSony_Universal::Describe()
{
    return {.type = kType,
            .name = "Sony (SDK V5.8.0)",
            .streamCounts = {2, 2},
            .ptz = {.relative = true, .continuous = true, .absolute = true, .center = true}};
}

CQVPeriphSony_Universal::CQVPeriphSony_Universal() : CQVPeriphSonyDetected(Describe(), true) {}

// Before a detection the universal driver has no generation and so no paths.
std::string CQVPeriphSony_Universal::GetPtzCommandPath() const
{
    return m_cgiVersion == 0 ? std::string() : std::string(kPtzPath);
}

std::string CQVPeriphSony_Universal::GetPtzInquiryPath() const
{
    return m_cgiVersion == 0 ? std::string() : "/command/inquiry.cgi?";
}

std::string CQVPeriphSony_Universal::GetStreamPath() const
{
    return m_cgiVersion == 0 ? std::string() : "/image?";
}

std::string CQVPeriphSony_Universal::GetSnapshotPath() const
{
    return m_cgiVersion == 0 ? std::string() : "/oneshotimage.jpg";
}

std::string CQVPeriphSony_Universal::GetCameraSettingsPath() const
{
    return m_cgiVersion == 0 ? std::string() : "/command/camera.cgi?";
}

std::string CQVPeriphSony_Universal::GetImageSizeValue(std::string_view resolution) const
{
    return FormatInt32(ParseResolution(resolution).width) + ",2";
}

std::optional<CQVPeriphDescriptor> CQVPeriphSony_Universal::DetectFromRow(TDeviceModel row, std::string_view systemReply) const
{
    row.ptz.panTilt = systemReply.find("&PanTiltFunc=1") != std::string_view::npos;
    row.ptz.zoom = systemReply.find("&ZoomFunc=1") != std::string_view::npos;
    const CQVPeriphModel model(std::move(row));
    CQVPeriphDescriptor found;
    found.CopyCapabilities(model.GetDescriptor());
    found.identity.name = FindSonyKey(systemReply, "ModelName=").value_or("");
    return found;
}

bool CQVPeriphSony_Universal::AutoDetect()
{
    const std::optional<std::string> system = AskSonyCamera(*this, "/command/inquiry.cgi?inq=system", true);
    const int version = system ? ReadCgiVersion(*system) : 0;
    if (version == 0)
    {
        if (system)
            QV_WARNING("periph", "%s : the camera names no CGI generation that we know", GetLabel().c_str());
        return false;
    }
    std::optional<CQVPeriphDescriptor> found;
    if (version == 6 || version == 7)
    {
        found = Detect(version == 6 ? CQVPeriphSony_V6::GetRules() : CQVPeriphSony_V7::GetRules());
        if (found && version == 6)
        {
            // The sixth generation's audio codecs are the driver's, not the camera's.
            const CQVPeriphModel sixth(CQVPeriphSony_V6::Describe());
            found->audioIn.codecs = sixth.GetDescriptor().audioIn.codecs;
            found->audioOut.codecs = sixth.GetDescriptor().audioOut.codecs;
        }
    }
    else
        found = DetectFromRow(version == 5 ? CQVPeriphSony_V5::Describe() : DescribeSonyRZ30(), *system);
    if (!found)
        return false;

    const bool generationChanged = version != m_cgiVersion;
    found->identity.name = "Sony " + found->identity.name;
    Commit(*found, [&] {
        m_cgiVersion = version;
        if (version == 4 || version == 5)
            SetDefaultParameters(true); // these answer no settings names
    });
    if (generationChanged)
        (void)RebuildFirstStreams();
    return true;
}

CQVVideoBasic* CQVPeriphSony_Universal::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    switch (m_cgiVersion)
    {
    case 0: return nullptr;
    case 5: video = std::make_unique<CQVVideoSonyG5>(); break;
    case 6: video = std::make_unique<CQVVideoSonyG6>(); break;
    case 7: video = std::make_unique<CQVVideoSonyG7>(); break;
    default: return Attach(std::make_unique<CQVVideoSony>(), listIndex);
    }
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
}

CQVAudioBasic* CQVPeriphSony_Universal::CreateAudio()
{
    return m_cgiVersion >= 5 ? CQVPeriphSonyDetected::CreateAudio() : nullptr;
}

CQVAudioSpeakerBasic* CQVPeriphSony_Universal::CreateAudioSpeaker()
{
    return m_cgiVersion >= 6 ? CQVPeriphSonyDetected::CreateAudioSpeaker() : nullptr;
}

CQVModuleIOBasic* CQVPeriphSony_Universal::CreateModuleIO()
{
    return m_cgiVersion >= 6 ? CQVPeriphSonyDetected::CreateModuleIO() : nullptr;
}

CQVPTZBasic* CQVPeriphSony_Universal::CreatePTZ()
{
    return GetDescriptor().HasPTZ() ? Attach(std::make_unique<CQVPTZHTTP2>(false)) : nullptr;
}

bool CQVPeriphSony_Universal::UsesUniversalPtzTexts() const
{
    return !IsLaterGeneration() || GetIdentity().name.find("SNC-RX550") != std::string::npos;
}

std::string CQVPeriphSony_Universal::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const
{
    if (!UsesUniversalPtzTexts())
        return CQVPeriphSonyDetected::BuildPtzMoveRequest(move, video);
    const std::string path(kPtzPath);
    switch (move.kind)
    {
    case PTZMoveKind::Center: {
        const TResolution picture = ParseResolution(GetVideoSettings(0).resolutionText);
        return path + Format("AreaZoom=%d,%d,0,0", ScalePtzValue(picture.width / 2, PtzOffset(move.x, 500), 500),
                             ScalePtzValue(picture.height / 2, PtzOffset(move.y, 500), 500));
    }
    case PTZMoveKind::Relative: {
        const auto delta = [](int32_t value, int32_t factor, int32_t negativeBase) {
            if (value == 0)
                return 0;
            const int32_t magnitude = ScalePtzValue(PtzMagnitude(value), factor, 1000);
            return value > 0 ? magnitude : negativeBase - magnitude;
        };
        if (move.x != 0 || move.y != 0)
            return path + "RelativePanTilt=" + Hex(delta(move.x, 16320, 0xFFFF)) + "," + Hex(delta(move.y, 4080, 0xFFFF)) + ",10";
        if (move.z != 0)
            return path + "RelativeZoom=" +
                   FormatHex(static_cast<uint32_t>(
                       move.z > 0 ? ScalePtzValue(move.z, 31424, 1000)
                                  : 0xFFFFFFFFU - static_cast<uint32_t>(ScalePtzValue(PtzMagnitude(move.z), 31424, 1000))));
        return path;
    }
    case PTZMoveKind::Continuous: return path + BuildNamedContinuousMove(move);
    }
    return {};
}

std::string CQVPeriphSony_Universal::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed,
                                                         const CQVVideoBasic* video) const
{
    if (!UsesUniversalPtzTexts())
        return CQVPeriphSonyDetected::BuildPtzGotoRequest(preset, speed, video);
    const int32_t speedValue = ScalePtzValue(speed, 24, 100);
    return Format("%sAbsolutePanTilt=%s,%s,%04x&AbsoluteZoom=%s", kPtzPath.data(), SwappedHex4(preset.GetPan()).c_str(),
                  SwappedHex4(preset.GetTilt()).c_str(), static_cast<unsigned>(static_cast<uint16_t>(speedValue)),
                  SwappedHex4(preset.GetZoom()).c_str());
}

std::string CQVPeriphSony_Universal::BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const
{
    return UsesUniversalPtzTexts() ? std::string() : CQVPeriphSonyDetected::BuildPtzSetPresetRequest(preset);
}

std::string CQVPeriphSony_Universal::BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const
{
    return UsesUniversalPtzTexts() ? std::string() : CQVPeriphSonyDetected::BuildPtzRemovePresetRequest(preset);
}

std::string CQVPeriphSony_Universal::BuildPtzPositionRequest(const CQVVideoBasic* /*video*/) const
{
    return UsesUniversalPtzTexts() ? "/command/inquiry.cgi?inq=ptzf" : std::string();
}

// Every reply is read, so that a second read without a move gives the position again.
void CQVPeriphSony_Universal::ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const
{
    const auto store = [&](int field, uint16_t word) {
        const auto value = static_cast<float>(static_cast<uint16_t>((word << 8) | (word >> 8)));
        field == 0 ? position.SetPan(value) : field == 1 ? position.SetTilt(value) : position.SetZoom(value);
    };
    if (ReadSonyAbsolutePosition(reply, store) == 3)
        position.SetValid(true);
}

// A device that was never configured detects its generation again.
void CQVPeriphSony_Universal::Exchange(SettingsArchive& archive)
{
    CQVPeriphSonyDetected::Exchange(archive);
    if (archive.IsLoading() && !IsConfigured())
        m_cgiVersion = 0;
}

void CQVPeriphSony_Universal::ExchangeDriverKeys(SettingsArchive& archive)
{
    if (!archive.IsLoading() && !IsConfigured())
        return;
    int32_t version = archive.IsLoading() ? 0 : m_cgiVersion;
    if (archive.Value({kCgiVersionKey, kCgiVersionXml}, version) || archive.IsLoading())
        m_cgiVersion = IsKnownVersion(version) ? version : 0;
}
