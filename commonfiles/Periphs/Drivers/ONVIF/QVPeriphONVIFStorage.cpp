// The keys of an ONVIF device (docs/device-control.md).
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <optional>

namespace
{

constexpr PeriphType kServerCategory = 2;

// The XML form of a key is its tree form in lower case and with dashes, but for these.
constexpr std::pair<std::string_view, std::string_view> kIrregularKeys[] = {{"CAN_USE_PREPOSITION", "can-use-prepositions"},
                                                                            {"USE_PREPOSITION", "use-prepositions"},
                                                                            {"RTSP_CONNECTION_1", "rtsp-connection-stream-1"},
                                                                            {"RTSP_CONNECTION_2", "rtsp-connection-stream-2"}};

std::string XmlSpelling(std::string_view key)
{
    for (const auto& [treeKey, xmlKey] : kIrregularKeys)
    {
        if (key == treeKey)
            return std::string(xmlKey);
    }
    return ReplaceAll(MakeLowerLatin1(key), "_", "-");
}

template <class Value>
bool Key(SettingsArchive& archive, std::string_view key, Value& value)
{
    const std::string xmlKey = XmlSpelling(key);
    return archive.Value({key, xmlKey}, value);
}

std::string SourceKey(int channel)
{
    return Format("ONVIF_%d_TOKEN", channel);
}

std::string DescriptorKey(int channel)
{
    return Format("DESCRIPTOR_SP%d", channel);
}

void ExchangeStreamKeys(SettingsArchive& archive, TOnvifChannel& record, int channel)
{
    for (const int index : {0, 1})
    {
        auto& stream = record.streams[index];
        const auto field = [&](const std::string& name, auto& value) {
            Key(archive, Format("ONVIF_%d_%s_%d", channel, name.c_str(), index), value);
        };
        const auto range = [&](const std::string& name, auto& bounds) {
            field(name + "_MIN", bounds.min);
            field(name + "_MAX", bounds.max);
        };
        field("PROFIL_TOKEN", stream.profile.token);
        field("PROFIL_NAME", stream.profile.name);
        field("PROFIL_VIDEO_ENCODER_TOKEN", stream.profile.videoEncoder.token);
        field("PROFIL_VIDEO_ENCODER_NAME", stream.profile.videoEncoder.name);
        field("PROFIL_AUDIO_ENCODER_TOKEN", stream.profile.audioEncoder.token);
        field("PROFIL_AUDIO_ENCODER_NAME", stream.profile.audioEncoder.name);
        field("PROFIL_PTZ_TOKEN", stream.profile.ptz.token);
        range("QUALITY", stream.quality);
        range("FPS", stream.ranges.frameRate);
        range("INTERVAL", stream.ranges.encodingInterval);
        range("BITRATE", stream.ranges.bitRate);
        range("GOV", stream.ranges.govLength);
        field("H264_PROFIL_SUPPORTED", stream.h264Profile);
        field("MPEG4_PROFIL_SUPPORTED", stream.mpeg4Profile);
    }
}

} // namespace

// A channel's keys are saved only for a source that the device has, and a load takes a source when it finds its key.
void CQVPeriphONVIF::ExchangeOwnKeys(SettingsArchive& archive)
{
    Key(archive, "ONVIF_CAPS_RTP_MULTICAST", m_capabilities.rtpMulticast);
    Key(archive, "ONVIF_CAPS_RTP_TCP", m_capabilities.rtpTcp);
    Key(archive, "ONVIF_CAPS_RTP_RTSP_TCP", m_capabilities.rtpRtspTcp);
    Key(archive, "CAN_USE_PREPOSITION", m_canUsePreposition);
    Key(archive, "USE_PREPOSITION", m_usePreposition);
    Key(archive, "RTSP_CONNECTION_1", m_rtspConnections[0]);
    Key(archive, "RTSP_CONNECTION_2", m_rtspConnections[1]);
    const bool loading = archive.IsLoading();
    if (loading)
        GetDescriptor().ptz = GetPTZCaps();
    for (int channel = 0; channel < kMaxChannels; ++channel)
    {
        TOnvifChannel& record = m_channels[channel];
        if (!loading && !record.sourcePresent)
            continue;
        const bool found = Key(archive, SourceKey(channel), record.sourceToken);
        record.sourcePresent = loading ? found : record.sourcePresent;
        ExchangeStreamKeys(archive, record, channel);
    }
    if (loading)
        m_channelDescriptors.resize(GetChildList() ? std::ranges::count_if(m_channels, &TOnvifChannel::sourcePresent) : 0);
    for (int channel = 0; channel < std::ssize(m_channelDescriptors); ++channel)
    {
        CQVBuffer blob;
        if (!loading)
            m_channelDescriptors[channel].SaveBlob(blob);
        if (Key(archive, DescriptorKey(channel), blob))
            m_channelDescriptors[channel].LoadBlob(blob);
    }
}

// The channels of a video server carry its streams.
void CQVPeriphONVIF::SetStoredType(PeriphType type)
{
    GetDescriptor().identity.type = type;
    if (type >> 24 != kServerCategory)
        return DropChannels();
    MakeVideoServer(GetDeviceFactory());
    GetVideoList(0)->Clear();
    GetVideoList(1)->Clear();
    if (CQVPTZBasic* manager = GetPTZ())
        manager->CheckTours();
}

void CQVPeriphONVIF::Exchange(SettingsArchive& archive)
{
    std::optional<Pause> pause;
    if (archive.IsLoading())
    {
        pause.emplace(*this);
        PeriphType type = GetIdentity().type;
        archive.Value({"TYPE", "type"}, type);
        SetStoredType(type);
    }
    CQVPeriphBasic::Exchange(archive);
    ExchangeOwnKeys(archive);
}
