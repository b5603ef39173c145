// The keys of an ONVIF device (docs/device-control.md). One list of them serves both forms, and both directions.
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr PeriphType kServerCategory = 2;

// The XML form of a key is its tree form in lower case and with dashes, but for these.
constexpr std::pair<std::string_view, std::string_view> kIrregularKeys[] = {{"CAN_USE_PREPOSITION", "can-use-prepositions"},
                                                                            {"USE_PREPOSITION", "use-prepositions"},
                                                                            {"RTSP_CONNECTION_1", "rtsp-connection-stream-1"},
                                                                            {"RTSP_CONNECTION_2", "rtsp-connection-stream-2"}};

std::string Spell(const CQVTVX& /*tree*/, std::string_view key)
{
    return std::string(key);
}

std::string Spell(const CQVConfigFile& /*file*/, std::string_view key)
{
    for (const auto& [treeKey, xmlKey] : kIrregularKeys)
    {
        if (key == treeKey)
            return std::string(xmlKey);
    }
    return ReplaceAll(MakeLowerLatin1(key), "_", "-");
}

template <class Config, class Value>
void Write(Config& config, std::string_view key, const Value& value)
{
    if constexpr (std::same_as<Value, std::string>)
        config.AddString(Spell(config, key), value);
    else if constexpr (!std::same_as<Value, CQVBuffer>)
        config.AddInt(Spell(config, key), value);
    else if constexpr (std::same_as<Config, CQVTVX>)
        config.AddBinary(key, value);
    else
        config.AddBuffer(Spell(config, key), value);
}

template <class Config, class Value>
bool Read(Config& config, std::string_view key, Value& value)
{
    if constexpr (std::same_as<Value, std::string>)
        return config.GetString(Spell(config, key), value);
    else if constexpr (!std::same_as<Value, CQVBuffer>)
        return config.GetInt(Spell(config, key), value);
    else if constexpr (std::same_as<Config, CQVTVX>)
        return config.GetBinary(key, value);
    else
        return config.GetBuffer(Spell(config, key), value);
}

std::string SourceKey(int channel)
{
    return Format("ONVIF_%d_TOKEN", channel);
}

std::string DescriptorKey(int channel)
{
    return Format("DESCRIPTOR_SP%d", channel);
}

template <class Channel, class Visit>
void ForEachStreamKey(Channel& record, int channel, Visit visit)
{
    for (const int index : {0, 1})
    {
        auto& stream = record.streams[index];
        const auto field = [&](const std::string& name, auto& value) {
            visit(Format("ONVIF_%d_%s_%d", channel, name.c_str(), index), value);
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

template <class Self, class Visit>
void CQVPeriphONVIF::ForEachDeviceKey(Self& self, Visit visit)
{
    visit("ONVIF_CAPS_RTP_MULTICAST", self.m_capabilities.rtpMulticast);
    visit("ONVIF_CAPS_RTP_TCP", self.m_capabilities.rtpTcp);
    visit("ONVIF_CAPS_RTP_RTSP_TCP", self.m_capabilities.rtpRtspTcp);
    visit("CAN_USE_PREPOSITION", self.m_canUsePreposition);
    visit("USE_PREPOSITION", self.m_usePreposition);
    visit("RTSP_CONNECTION_1", self.m_rtspConnections[0]);
    visit("RTSP_CONNECTION_2", self.m_rtspConnections[1]);
}

template <class Config>
void CQVPeriphONVIF::SaveOwnKeys(Config& config) const
{
    const auto write = [&](std::string_view key, const auto& value) { Write(config, key, value); };
    ForEachDeviceKey(*this, write);
    for (int channel = 0; channel < kMaxChannels; ++channel)
    {
        if (!m_channels[channel].sourcePresent)
            continue;
        write(SourceKey(channel), m_channels[channel].sourceToken);
        ForEachStreamKey(m_channels[channel], channel, write);
    }
    for (int channel = 0; channel < std::ssize(m_channelDescriptors); ++channel)
    {
        CQVBuffer blob;
        m_channelDescriptors[channel].SaveBlob(blob);
        write(DescriptorKey(channel), blob);
    }
}

template <class Config>
void CQVPeriphONVIF::LoadOwnKeys(Config& config)
{
    const auto read = [&](std::string_view key, auto& value) { return Read(config, key, value); };
    ForEachDeviceKey(*this, read);
    GetDescriptor().ptz = GetPTZCaps();
    for (int channel = 0; channel < kMaxChannels; ++channel)
    {
        m_channels[channel].sourcePresent = read(SourceKey(channel), m_channels[channel].sourceToken);
        ForEachStreamKey(m_channels[channel], channel, read);
    }
    m_channelDescriptors.resize(GetChildList() ? std::ranges::count_if(m_channels, &TOnvifChannel::sourcePresent) : 0);
    for (int channel = 0; channel < std::ssize(m_channelDescriptors); ++channel)
    {
        if (CQVBuffer blob; read(DescriptorKey(channel), blob))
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

void CQVPeriphONVIF::SaveConfig(CQVTVX& tree) const
{
    CQVPeriphBasic::SaveConfig(tree);
    SaveOwnKeys(tree);
}

void CQVPeriphONVIF::SaveXML(CQVConfigFile& file) const
{
    CQVPeriphBasic::SaveXML(file);
    SaveOwnKeys(file);
}

void CQVPeriphONVIF::LoadConfig(CQVTVX& tree)
{
    const Pause pause(*this);
    SetStoredType(tree.GetIntOr("TYPE", GetIdentity().type));
    CQVPeriphBasic::LoadConfig(tree);
    LoadOwnKeys(tree);
}

void CQVPeriphONVIF::LoadXML(CQVConfigFile& file)
{
    const Pause pause(*this);
    SetStoredType(file.GetIntOr("type", GetIdentity().type));
    CQVPeriphBasic::LoadXML(file);
    LoadOwnKeys(file);
}
