/*
 * Builds the requests for two lines of cameras. The fixed line is table-driven: a codec picks an
 * RTSP path, and a continuous move becomes one HTTP path whose payload ends in three encoded
 * speeds. The detecting line lets the ONVIF detection run first, then corrects its I/O counts with
 * RCP+ reads and rebuilds the descriptor from them. The panoramic model adds display modes, whose
 * layout table supplies both the payload sent to the camera and the first H.264 resolution, which
 * is kept in step in the channel's descriptor and its parent's.
 */
#include "Periphs/Drivers/Bosch/QVPeriphBosch.h"

#include "Network/Protocols/RCP/QVRCPPlusClient.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Bosch/QVModuleIOBosch.h"
#include "Periphs/PTZ/PTZNumbers.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Log.h"
#include "System/Text/Format.h"

namespace
{

constexpr uint16_t kRtspPort = 554;
constexpr uint32_t kRcpReplyMs = 5000;
constexpr uint32_t kDisplayModeReplyMs = 2000;
constexpr uint16_t kInputCount = 0x01db;
constexpr uint16_t kOutputCount = 0x01dc;
constexpr uint16_t kDisplayModeCommand = 0x0bf6;

struct TBoschLayout
{
    int mode;
    std::string_view payload;
    std::string_view firstResolution;
};

constexpr std::array kLayouts{
    TBoschLayout{61, "0x01", "1536x864"},  TBoschLayout{62, "0x02", "1536x864"},  TBoschLayout{63, "0x03", "2688x800"},
    TBoschLayout{64, "0x04", "1920x1080"}, TBoschLayout{65, "0x05", "1600x1200"}, TBoschLayout{66, "0x06", "3584x504"},
};

// The pointer leads into the constant table, so it stays valid for the whole run and nobody frees
// it. A mode outside 61 to 66 gives null, which callers have to handle.
const TBoschLayout* FindLayout(int mode)
{
    const auto found = std::ranges::find(kLayouts, mode, &TBoschLayout::mode);
    return found == kLayouts.end() ? nullptr : &*found;
}

struct TBoschPath
{
    std::string_view codec;
    std::string_view path;
};

constexpr std::array kPaths{TBoschPath{kCodecMJPEG, "/?h26x=0"}, TBoschPath{kCodecMPEG4, "/?h26x=3"},
                            TBoschPath{kCodecH264, "/?h26x=4"}};

} // namespace

CQVPeriphBosch::CQVPeriphBosch(TDeviceModel model) : CQVPeriphModel(std::move(model))
{
    SetDefaultParameters(true);
}

// The codec is ignored here because GetRtspUrl reads it from the settings later; the list index
// doubles as the stream id.
CQVVideoBasic* CQVPeriphBosch::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    CQVVideoBasic* video = Attach(std::make_unique<CQVVideoBosch>(), listIndex);
    video->SetStreamId(listIndex);
    return video;
}

// The first character is the direction, 8 for positive and 0 for negative, and the second a
// hexadecimal step from 1 to f. So 50 gives 50 * 14 / 100 + 1 = 8, "88"; -50 gives "08"; 100 gives
// "8f". The added 1 keeps a small speed from becoming a stop: 1 gives "81".
std::string CQVPeriphBosch::FormatSpeed(int32_t speed)
{
    // Clamping keeps the step at 15 or less, hence one hexadecimal digit; a longer one would shift
    // the speeds that follow in the payload.
    const int32_t s = std::clamp(speed, -100, 100);
    if (s == 0)
        return "00";
    return s > 0 ? Format("8%x", static_cast<unsigned>(s * 14 / 100 + 1))
                 : Format("0%x", static_cast<unsigned>(1 - s * 14 / 100));
}

std::string CQVPeriphBosch::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    // Only continuous moves have a request; other kinds give an empty string.
    if (move.kind != PTZMoveKind::Continuous)
        return {};
    return "/rcp.xml?command=0x09A5&type=P_OCTET&direction=WRITE&num=1&payload=0x800006011085" + FormatSpeed(move.x) +
           FormatSpeed(move.y) + FormatSpeed(move.z);
}

CQVVideoBosch::CQVVideoBosch() : CQVVideoRTSP(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

// The codec is compared by its exact name, and one that kPaths lacks gives an empty path.
std::string CQVVideoBosch::GetRtspUrl()
{
    const auto found = std::ranges::find(kPaths, GetSettings().codec, &TBoschPath::codec);
    return found == kPaths.end() ? std::string() : std::string(found->path);
}

CQVPeriphBoschONVIF::CQVPeriphBoschONVIF(PeriphType type, std::string name)
{
    GetDescriptor().identity = {type, std::move(name), {}};
    BuildDescriptor(true);
}

// The I/O modules were built with a reference to this object, so they go here, while this class's
// part of it still exists, and not later in a base destructor.
CQVPeriphBoschONVIF::~CQVPeriphBoschONVIF()
{
    ClearModuleIOList();
}

void CQVPeriphBoschONVIF::SetMultiChannel(bool several)
{
    GetDescriptor().identity.type = several ? kServerType : kCameraType;
}

// Shared by the count questions and the display mode command, each of which makes its own client
// and must call this before it sends.
void CQVPeriphBoschONVIF::ConfigureRcpClient(CQVRCPPlusClient& client) const
{
    client.SetAddress(GetAddress(), GetPort(), RCPMode::Http);
    client.SetAuthentication(IsPasswordRequired(), GetUser(), GetPassword());
}

// A count that the device refuses, with any error code, leaves what the ONVIF detection found.
std::optional<int32_t> CQVPeriphBoschONVIF::AskCount(uint16_t command) const
{
    CQVRCPPlusClient client;
    ConfigureRcpClient(client);
    TRCPPlusCommand reply;
    TRCPResult result;
    if (!client.SendCommand({.command = command, .type = RCPType::DWord, .direction = RCPDirection::Read}) ||
        !client.WaitReply(reply, result, kRcpReplyMs))
    {
        QV_WARNING("periph", "%s : no RCP+ answer to 0x%04x", GetLabel().c_str(), command);
        return std::nullopt;
    }
    if (result.error != TRCPResult::kSuccess)
    {
        QV_WARNING("periph", "%s : RCP+ 0x%04x refused with error %u", GetLabel().c_str(), command, result.error);
        return std::nullopt;
    }
    return PtzFloatToInt(result.value);
}

bool CQVPeriphBoschONVIF::AutoDetect()
{
    if (!CQVPeriphONVIF::AutoDetect())
        return false;
    // Held until the method returns, so it spans both questions and the applying of the new
    // settings.
    const Pause pause(*this);
    if (const std::optional<int32_t> inputs = AskCount(kInputCount))
        GetDescriptor().io.inputs = *inputs;
    if (const std::optional<int32_t> outputs = AskCount(kOutputCount))
        GetDescriptor().io.outputs = *outputs;
    // Comes after the counts are stored, so that the rebuilt descriptor can take them in. A count
    // that got no answer does not fail the detection.
    BuildDescriptor(false);
    ChooseDefaultSettings();
    ApplySettings();
    return true;
}

CQVModuleIOBasic* CQVPeriphBoschONVIF::CreateModuleIO()
{
    return Attach(std::make_unique<CQVModuleIOBosch>(*this));
}

CQVPeriphBoschIP7000MP::CQVPeriphBoschIP7000MP() : CQVPeriphBoschONVIF(kCameraType, "Bosch FLEXIDOME IP panoramic 7000 MP")
{
    SetInitialDisplayMode(kFirstMode);
}

TCapabilityList CQVPeriphBoschIP7000MP::GetDisplayModes() const
{
    TCapabilityList modes;
    if (m_offersModes)
    {
        for (const TBoschLayout& layout : kLayouts)
            modes.Add(layout.mode);
    }
    return modes;
}

// Same text as in the parent class, but the two constants here are this class's own; without this
// override the panoramic model would take the parent's type codes.
void CQVPeriphBoschIP7000MP::SetMultiChannel(bool several)
{
    GetDescriptor().identity.type = several ? kServerType : kCameraType;
}

CQVPeriphBasic* CQVPeriphBoschIP7000MP::CreateChild(int channel)
{
    // The cast relies on NewChannelDevice, overridden in this class to make children of the same
    // type.
    auto* child = static_cast<CQVPeriphBoschIP7000MP*>(CQVPeriphBoschONVIF::CreateChild(channel));
    if (!child)
        return nullptr;
    // The flag can be set only once the child exists, so the child's mode list is written again
    // right after it.
    child->m_offersModes = channel == 1 && child->GetIdentity().type == kCameraType;
    child->GetDescriptor().video.displayModes = child->GetDisplayModes();
    return child;
}

// The channels beyond the first are the camera's views; the first is the whole picture, which nobody enables by default.
void CQVPeriphBoschIP7000MP::CreateObjects(bool allChannels)
{
    if (!allChannels || !GetChildList())
        return;
    for (int channel = 1; channel < GetDescriptor().video.channelCount; ++channel)
        EnableChannel(channel);
}

// A mode outside the table falls back to the resolution of modes 61 and 62.
ResolutionId CQVPeriphBoschIP7000MP::GetDisplayModeResolution(int mode)
{
    const TBoschLayout* layout = FindLayout(mode);
    return FindResolutionId(layout ? layout->firstResolution : "1536x864");
}

// The camera's answer changes nothing: the mode stands, and is not sent again.
void CQVPeriphBoschIP7000MP::SetDisplayMode(int mode)
{
    if (mode == GetDisplayMode())
        return;
    const Pause pause(*this);
    SetInitialDisplayMode(mode);
    CQVRCPPlusClient client;
    ConfigureRcpClient(client);
    const TBoschLayout* layout = FindLayout(mode);
    TRCPPlusCommand reply;
    TRCPResult result;
    // Channel indexes start at 0 and the command's number at 1, so the second channel, index 1, is
    // sent as 2.
    const bool sent = client.SendCommand({.command = kDisplayModeCommand,
                                          .type = RCPType::Octets,
                                          .direction = RCPDirection::Write,
                                          .number = static_cast<uint16_t>(GetChannelIndex() + 1),
                                          .payload = std::string(layout ? layout->payload : "")});
    if (!sent || !client.WaitReply(reply, result, kDisplayModeReplyMs))
        QV_WARNING("periph", "%s : no answer to the display mode %d", GetLabel().c_str(), mode);

    const ResolutionId first = GetDisplayModeResolution(mode);
    // Overwrites the first entry in place, so the H.264 resolution list must not be empty. The
    // parent keeps its own descriptor of this channel and gets the same change, or the two would
    // disagree. Both are done before the settings are applied and validated.
    FindVideoCodecCaps(GetDescriptor().video, 0, kCodecH264).resolutions.entries[0] = first;
    if (auto* parent = dynamic_cast<CQVPeriphBoschIP7000MP*>(GetParent()))
        FindVideoCodecCaps(parent->GetChannelDescriptor(GetChannelIndex()).video, 0, kCodecH264).resolutions.entries[0] = first;
    ApplySettings();
    ValidateSettings();
}
