#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "System/Text/Format.h"

using namespace onvif;

namespace
{

struct TEncodingName
{
    OnvifEncoding encoding;
    std::string_view name;
};

constexpr TEncodingName kVideoEncodings[] = {
    {OnvifEncoding::Jpeg, "JPEG"}, {OnvifEncoding::Mpeg4, "MPEG4"}, {OnvifEncoding::H264, "H264"}};
constexpr TEncodingName kAudioEncodings[] = {
    {OnvifEncoding::G711, "G711"}, {OnvifEncoding::G726, "G726"}, {OnvifEncoding::Aac, "AAC"}};

OnvifEncoding ReadEncoding(const CQVXMLNode& node, std::span<const TEncodingName> known)
{
    const auto found = std::ranges::find(known, node.GetNodeValue("Encoding"), &TEncodingName::name);
    return found != known.end() ? found->encoding : OnvifEncoding::Other;
}

TOnvifSize ReadSize(const CQVXMLNode& node)
{
    return {ReadNumber(node, "Width"), ReadNumber(node, "Height")};
}

template <class Configuration>
Configuration ReadIdentity(const CQVXMLNode& node)
{
    Configuration configuration;
    configuration.present = true;
    configuration.name = node.GetNodeValue("Name");
    configuration.token = node.GetAttribute("token");
    return configuration;
}

TOnvifVideoSource ReadVideoSource(const CQVXMLNode& node)
{
    return {node.GetAttribute("token"), ReadNumber(node, "Framerate"), ReadSize(node)};
}

TOnvifVideoSourceConfiguration ReadVideoSourceConfiguration(const CQVXMLNode& node)
{
    auto source = ReadIdentity<TOnvifVideoSourceConfiguration>(node);
    source.sourceToken = node.GetNodeValue("SourceToken");
    if (const CQVXMLNode* bounds = node.FindNode("Bounds"))
    {
        const auto number = [bounds](std::string_view name) { return ParseInt32(bounds->GetAttribute(name)); };
        source.x = number("x");
        source.y = number("y");
        source.size = {number("width"), number("height")};
    }
    return source;
}

TOnvifAudioSourceConfiguration ReadAudioSourceConfiguration(const CQVXMLNode& node)
{
    auto source = ReadIdentity<TOnvifAudioSourceConfiguration>(node);
    source.sourceToken = node.GetNodeValue("SourceToken");
    return source;
}

TOnvifVideoEncoderConfiguration ReadVideoEncoder(const CQVXMLNode& node)
{
    auto encoder = ReadIdentity<TOnvifVideoEncoderConfiguration>(node);
    encoder.encoding = ReadEncoding(node, kVideoEncodings);
    encoder.resolution = ReadSize(node);
    encoder.quality = ReadNumber(node, "Quality");
    encoder.frameRateLimit = ReadNumber(node, "FrameRateLimit");
    encoder.encodingInterval = ReadNumber(node, "EncodingInterval");
    encoder.bitRateLimit = ReadNumber(node, "BitrateLimit");
    encoder.govLength = ReadNumber(node, "GovLength");
    encoder.codecProfile = node.GetNodeValue(node.FindNode("Mpeg4Profile") ? "Mpeg4Profile" : "H264Profile");
    encoder.sessionTimeout = node.GetNodeValue("SessionTimeout");
    if (const CQVXMLNode* multicast = node.FindNode("Multicast"))
    {
        encoder.multicastAddress = multicast->GetNodeValue("IPv4Address");
        encoder.multicastPort = ParseUInt16(multicast->GetNodeValue("Port"));
        encoder.multicastTtl = ReadNumber(*multicast, "TTL");
        encoder.multicastAutoStart = multicast->GetNodeValue("AutoStart") == "true" || ReadNumber(*multicast, "AutoStart") != 0;
    }
    return encoder;
}

TOnvifAudioEncoderConfiguration ReadAudioEncoder(const CQVXMLNode& node)
{
    auto encoder = ReadIdentity<TOnvifAudioEncoderConfiguration>(node);
    encoder.encoding = ReadEncoding(node, kAudioEncodings);
    encoder.bitRate = ReadNumber(node, "Bitrate");
    encoder.sampleRate = ReadNumber(node, "SampleRate");
    return encoder;
}

template <class Section>
Section ReadSection(const CQVXMLNode& profile, std::string_view name, Section (*read)(const CQVXMLNode&))
{
    const CQVXMLNode* node = profile.FindNode(name);
    return node ? read(*node) : Section();
}

TOnvifProfile ReadProfile(const CQVXMLNode& node)
{
    auto profile = ReadIdentity<TOnvifProfile>(node);
    profile.fixed = node.GetAttribute("fixed") == "true";
    profile.videoSource = ReadSection(node, "VideoSourceConfiguration", ReadVideoSourceConfiguration);
    profile.audioSource = ReadSection(node, "AudioSourceConfiguration", ReadAudioSourceConfiguration);
    profile.videoEncoder = ReadSection(node, "VideoEncoderConfiguration", ReadVideoEncoder);
    profile.audioEncoder = ReadSection(node, "AudioEncoderConfiguration", ReadAudioEncoder);
    profile.ptz = ReadSection(node, "PTZConfiguration", ReadIdentity<TOnvifPTZConfiguration>);
    return profile;
}

TOnvifRange ReadRange(const CQVXMLNode* parent, std::string_view name)
{
    const CQVXMLNode* range = parent ? parent->FindNode(name) : nullptr;
    return range ? TOnvifRange{ReadNumber(*range, "Min"), ReadNumber(*range, "Max")} : TOnvifRange{};
}

// The schema puts the GOP range in the encoding's own section and the bit rate range in its extension; cameras put either in
// either place, and the section's own counts first.
TOnvifRange ReadRangeOf(const CQVXMLNode& section, const CQVXMLNode* extension, std::string_view name)
{
    return section.FindNode(name) ? ReadRange(&section, name) : ReadRange(extension, name);
}

TOnvifEncodingOptions ReadEncodingOptions(const CQVXMLNode& options, std::string_view encoding, bool hasGov)
{
    const CQVXMLNode* section = options.FindNode(encoding);
    if (!section)
        return {};
    const CQVXMLNode* extensions = options.FindNode("Extension");
    const CQVXMLNode* extension = extensions ? extensions->FindNode(encoding) : nullptr;
    return {true,
            ReadList(*section, "ResolutionsAvailable", TOnvifEncodingOptions::kMaxResolutions, ReadSize),
            {.frameRate = ReadRange(section, "FrameRateRange"),
             .encodingInterval = ReadRange(section, "EncodingIntervalRange"),
             .bitRate = ReadRangeOf(*section, extension, "BitrateRange"),
             .govLength = hasGov ? ReadRangeOf(*section, extension, "GovLengthRange") : TOnvifRange{}}};
}

TOnvifVideoEncoderOptions ReadOptions(const CQVXMLNode& node)
{
    return {.quality = ReadRange(&node, "QualityRange"),
            .jpeg = ReadEncodingOptions(node, "JPEG", false),
            .mpeg4 = ReadEncodingOptions(node, "MPEG4", true),
            .h264 = ReadEncodingOptions(node, "H264", true),
            .h264Profile = node.GetNodeValue("H264ProfilesSupported"),
            .mpeg4Profile = node.GetNodeValue("Mpeg4ProfilesSupported")};
}

std::string WriteProtocol(OnvifTransport transport)
{
    switch (transport)
    {
    case OnvifTransport::Udp: return Element("Protocol", "UDP");
    case OnvifTransport::Rtsp: return Element("Protocol", "RTSP");
    case OnvifTransport::Http: return Element("Protocol", "HTTP");
    case OnvifTransport::Unspecified: break;
    }
    return {};
}

std::string WriteNumber(std::string_view name, int32_t value)
{
    return Element(name, FormatInt32(value));
}

std::string WriteEncoding(OnvifEncoding encoding)
{
    const auto found = std::ranges::find(kVideoEncodings, encoding, &TEncodingName::encoding);
    return found != std::end(kVideoEncodings) ? SchemaElement("Encoding", found->name) : "";
}

std::string WriteCodecSection(const TOnvifVideoEncoderConfiguration& encoder)
{
    const std::string gov = WriteNumber("GovLength", encoder.govLength);
    if (encoder.encoding == OnvifEncoding::Mpeg4)
        return SchemaElement("MPEG4", gov + TextElement("Mpeg4Profile", encoder.codecProfile));
    if (encoder.encoding == OnvifEncoding::H264)
        return SchemaElement("H264", gov + TextElement("H264Profile", encoder.codecProfile));
    return {};
}

std::string WriteVideoEncoder(const TOnvifVideoEncoderConfiguration& encoder)
{
    const std::string size = WriteNumber("Width", encoder.resolution.width) + WriteNumber("Height", encoder.resolution.height);
    const std::string rates = WriteNumber("FrameRateLimit", encoder.frameRateLimit) +
                              WriteNumber("EncodingInterval", encoder.encodingInterval) +
                              WriteNumber("BitrateLimit", encoder.bitRateLimit);
    const std::string multicast =
        Element("Address", Element("Type", "IPv4") + TextElement("IPv4Address", encoder.multicastAddress)) +
        WriteNumber("Port", encoder.multicastPort) + WriteNumber("TTL", encoder.multicastTtl) +
        Element("AutoStart", BoolText(encoder.multicastAutoStart));
    return SchemaElement("Name", EscapeDeviceText(encoder.name)) + SchemaElement("UseCount", "1") +
           WriteEncoding(encoder.encoding) + SchemaElement("Resolution", size) +
           SchemaElement("Quality", FormatInt32(encoder.quality)) + SchemaElement("RateControl", rates) +
           WriteCodecSection(encoder) + SchemaElement("Multicast", multicast) +
           SchemaElement("SessionTimeout", EscapeDeviceText(encoder.sessionTimeout));
}

} // namespace

bool CQVOnvifClient::PostToMedia(std::string_view operation, std::string_view content)
{
    return Post({m_mediaPath, kMediaService, operation, content});
}

bool CQVOnvifClient::SendGetVideoSources()
{
    return PostToMedia("GetVideoSources");
}

OnvifReply CQVOnvifClient::ReadGetVideoSources(std::vector<TOnvifVideoSource>& sources, size_t capacity)
{
    return ReadReply(IntoList(sources, "VideoSources", capacity, ReadVideoSource));
}

bool CQVOnvifClient::SendGetProfiles()
{
    return PostToMedia("GetProfiles");
}

OnvifReply CQVOnvifClient::ReadGetProfiles(std::vector<TOnvifProfile>& profiles, size_t capacity)
{
    return ReadReply(IntoList(profiles, "Profiles", capacity, ReadProfile));
}

bool CQVOnvifClient::SendGetStreamUri(const TOnvifProfile& profile, OnvifTransport transport)
{
    const std::string setup = SchemaElement("Stream", "RTP-Unicast") + SchemaElement("Transport", WriteProtocol(transport));
    return PostToMedia("GetStreamUri", Element("StreamSetup", setup) + TextElement("ProfileToken", profile.token));
}

OnvifReply CQVOnvifClient::ReadGetStreamUri(std::string& uri)
{
    return ReadReply([&](const CQVXMLNode& response) {
        const CQVXMLNode* media = response.FindNode("MediaUri");
        const std::string text = media ? media->GetChildValue("Uri") : "";
        if (!text.empty())
            uri = DecodeEntities(text);
        return !text.empty();
    });
}

bool CQVOnvifClient::SendGetVideoEncoderConfigurations()
{
    return PostToMedia("GetVideoEncoderConfigurations");
}

OnvifReply CQVOnvifClient::ReadGetVideoEncoderConfigurations(std::vector<TOnvifVideoEncoderConfiguration>& configurations,
                                                             size_t capacity)
{
    return ReadReply(IntoList(configurations, "Configurations", capacity, ReadVideoEncoder));
}

bool CQVOnvifClient::SendSetVideoEncoderConfiguration(const TOnvifVideoEncoderConfiguration& configuration)
{
    const std::string content =
        Element("Configuration", WriteVideoEncoder(configuration), Attribute("token", configuration.token)) +
        Element("ForcePersistence", "true");
    const std::string prefixes = Attribute("xmlns:xsi", kXmlSchemaInstance) + Attribute("xmlns:xsd", kXmlSchema);
    return Post({m_mediaPath, kMediaService, "SetVideoEncoderConfiguration", content, {}, prefixes});
}

bool CQVOnvifClient::SendGetVideoEncoderConfigurationOptions(const TOnvifProfile* profile,
                                                             const TOnvifVideoEncoderConfiguration* configuration)
{
    return PostToMedia("GetVideoEncoderConfigurationOptions",
                       (profile ? TextElement("ProfileToken", profile->token) : "") +
                           (configuration ? TextElement("ConfigurationToken", configuration->token) : ""));
}

OnvifReply CQVOnvifClient::ReadGetVideoEncoderConfigurationOptions(std::vector<TOnvifVideoEncoderOptions>& options,
                                                                   size_t capacity)
{
    return ReadReply(IntoList(options, "Options", capacity, ReadOptions));
}
