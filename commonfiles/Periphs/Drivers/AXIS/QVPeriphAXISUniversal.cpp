// The detecting AXIS drivers: a series of parameter-list queries fills a scratch descriptor, which replaces the device's only
// once the series has gone through. So a failed detection leaves a detected device exactly as it was.
#include "Periphs/DeviceHttp.h"
#include "Periphs/Drivers/AXIS/AxisParameters.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Log.h"

namespace
{

constexpr std::string_view kListQuery = "/axis-cgi/param.cgi?action=list&group=";

TAxisRow MakeUniversalRow(std::string_view className, PeriphType type, AxisChannelKind channel = AxisChannelKind::None)
{
    return {.model = {.type = type, .rotations = GetAxisRotations(AxisGeneration::V5), .ptz = kAxisPtzModes},
            .extra = {.className = className,
                      .generation = AxisGeneration::V5,
                      .codecs = {kCodecMJPEG, kCodecMPEG4, kCodecH264},
                      .channel = channel}};
}

CodecNames ListFlagged(const TAudioCaps& audio)
{
    CodecNames codecs;
    for (size_t index = 0; index < kAudioCodecs.size(); ++index)
    {
        if (audio.codecs[index].supported)
            codecs.push_back(kAudioCodecs[index]);
    }
    return codecs;
}

// One exchange a query, each on a connection of its own.
class AxisDetection
{
public:
    explicit AxisDetection(const CQVPeriphBasic& device) : m_device(device) { m_client.Configure(device); }

    std::optional<std::string> Query(std::string_view group)
    {
        const std::string path = std::string(kListQuery) + std::string(group);
        const bool answered = m_client.ConnectToDevice() && m_client.SendGet(path) && m_client.WaitHttpReply(m_reply);
        m_client.Disconnect();
        std::optional<std::string> text = answered ? GetDecodedReply(m_reply) : std::nullopt;
        if (!text)
            QV_ERROR("device", "%s: no whole reply to %s", m_device.GetLabel().c_str(), path.c_str());
        return text;
    }

    // The first reply may call for a login of its own.
    void TakeChallenge() { (void)m_client.AcceptChallenge(m_reply); }

private:
    const CQVPeriphBasic& m_device;
    DeviceHttpClient m_client;
    CQVBuffer m_reply;
};

} // namespace

CQVPeriphAXIS_Universal::CQVPeriphAXIS_Universal()
    : CQVPeriphAXIS(MakeUniversalRow("CQVPeriphAXIS_Universal", kType)), m_fixedIdentity(false)
{
    GetDescriptor().identity.name = kFamilyName;
    CQVPeriphAXIS_Universal::BuildDescriptor(true);
    SetAutoDetecting(true);
}

CQVPeriphAXIS_Universal::CQVPeriphAXIS_Universal(TAxisRow row)
    : CQVPeriphAXIS(std::move(row)), m_fixedIdentity(!GetRow().model.name.empty())
{
    if (!m_fixedIdentity)
        GetDescriptor().identity.name = kFamilyName;
    CQVPeriphAXIS_Universal::BuildDescriptor(true);
    SetAutoDetecting(true);
}

CQVPeriphAXIS_Universal::~CQVPeriphAXIS_Universal() = default;

std::string CQVPeriphAXIS_Universal::GetDisplayName() const
{
    return m_fixedIdentity ? CQVPeriphAXIS::GetDisplayName() : GetIdentity().name;
}

CodecNames CQVPeriphAXIS_Universal::GetVideoCodecs(int stream) const
{
    CodecNames codecs;
    for (const std::string_view codec : {kCodecMJPEG, kCodecMxPEG, kCodecMPEG4, kCodecH264})
    {
        if (GetDescriptor().HasVideoCodec(stream, codec))
            codecs.push_back(codec);
    }
    return codecs;
}

TCapabilityList CQVPeriphAXIS_Universal::GetResolutions(int stream, std::string_view codec) const
{
    return FindVideoCodecCaps(GetDescriptor().video, stream, codec).resolutions;
}

CodecNames CQVPeriphAXIS_Universal::GetAudioInCodecs() const
{
    return ListFlagged(GetDescriptor().audioIn);
}

CodecNames CQVPeriphAXIS_Universal::GetAudioOutCodecs() const
{
    return ListFlagged(GetDescriptor().audioOut);
}

TPTZCaps CQVPeriphAXIS_Universal::GetPTZCaps() const
{
    TPTZCaps caps = CQVPeriphAXIS::GetPTZCaps();
    caps.panTilt = GetDescriptor().ptz.panTilt;
    caps.zoom = GetDescriptor().ptz.zoom;
    return caps;
}

TIOCaps CQVPeriphAXIS_Universal::GetIOCounts() const
{
    if (m_fixedIdentity)
        return CQVPeriphAXIS::GetIOCounts();
    const TIOCaps& io = GetDescriptor().io;
    return {.inputs = io.inputs, .outputs = io.outputs, .configurable = io.configurable};
}

bool CQVPeriphAXIS_Universal::AutoDetect()
{
    AxisDetection detection(*this);
    if (!detection.Query(kAxisVersionGroup))
        return false;
    detection.TakeChallenge();
    const std::optional<std::string> version = detection.Query(kAxisVersionGroup);
    if (!version || !IsAxisVersion3(*version))
    {
        if (version)
            QV_ERROR("device", "%s does not speak version 3 of the AXIS interface", GetLabel().c_str());
        return false;
    }

    CQVPeriphDescriptor found = GetDescriptor();
    found.Reset();
    for (const TAxisQuery& query : kAxisQueries)
    {
        const std::optional<std::string> reply = detection.Query(query.group);
        if (!reply && query.required)
            return false;
        if (reply)
            query.read(*reply, found);
    }

    AdoptDetectedModel([&] {
        GetDescriptor() = found;
        SetConfigured(true);
        BuildDescriptor(false);
        ChooseDefaultSettings();
    });
    return true;
}

CQVPeriphAXIS_ServeurUniversal::CQVPeriphAXIS_ServeurUniversal()
    : CQVPeriphAXIS_Universal(MakeUniversalRow("CQVPeriphAXIS_ServeurUniversal", kType))
{
    MakeVideoServer(GetDeviceFactory());
}

CQVPeriphAXIS_ServeurUniversal::~CQVPeriphAXIS_ServeurUniversal() = default;

CQVPeriphBasic* CQVPeriphAXIS_ServeurUniversal::CreateChild(int channel)
{
    if (!IsConfigured() || !GetChildList())
        return nullptr;
    auto child = std::make_unique<CQVPeriphAXIS_Universal>(
        MakeUniversalRow("CQVPeriphAXIS_Universal", CQVPeriphAXIS_Universal::kType, AxisChannelKind::UsesServerAddress));
    CQVPeriphDescriptor& descriptor = child->GetDescriptor();
    const CQVPeriphDescriptor& server = GetDescriptor();
    descriptor.identity.name = GetTypeName() + " (" + std::to_string(channel + 1) + ")";
    descriptor.CopyCapabilities(server);
    descriptor.video.channelCount = 1;
    if (server.audioIn.channelCount != 0)
        descriptor.audioIn.channelCount = channel < server.audioIn.channelCount ? 1 : 0;
    if (server.audioOut.channelCount != 0)
        descriptor.audioOut.channelCount = channel < server.audioOut.channelCount ? 1 : 0;
    descriptor.io = {};
    if (server.sipAudioIn)
        descriptor.sipAudioIn = channel < server.audioIn.channelCount;
    if (server.sipAudioOut)
        descriptor.sipAudioOut = channel < server.audioOut.channelCount;
    child->SetConfigured(true);
    return AdoptChannel(std::move(child), channel);
}
