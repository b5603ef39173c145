#include "Periphs/Drivers/AXIS/AxisParameters.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr int kMaxIOPorts = 32;
constexpr std::array kDetectedCodecs{kCodecMJPEG, kCodecMPEG4, kCodecH264};

// What follows the key, to the end of the reply; nothing when the key is missing.
std::optional<std::string_view> After(std::string_view reply, std::string_view key)
{
    const size_t at = reply.find(key);
    return at == std::string_view::npos ? std::nullopt : std::optional(reply.substr(at + key.size()));
}

std::string_view TrimLineEnds(std::string_view text)
{
    const size_t first = text.find_first_not_of("\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

void ReadModelName(std::string_view reply, CQVPeriphDescriptor& found)
{
    const std::optional<std::string_view> rest = After(reply, "ProdShortName=");
    if (!rest)
        return;
    size_t end = rest->find('\r');
    if (end == std::string_view::npos)
        end = rest->find('\n');
    if (end != std::string_view::npos)
        found.identity.name = TrimLineEnds(rest->substr(0, end));
}

void ReadChannels(std::string_view reply, CQVPeriphDescriptor& found)
{
    if (const std::optional<std::string_view> rest = After(reply, "NbrOfSources="))
        found.video.channelCount = std::max(ParseInt32(*rest), 0);
}

void ReadRotations(std::string_view reply, CQVPeriphDescriptor& found)
{
    constexpr std::array<std::pair<std::string_view, int32_t>, 4> kRotations{
        {{"=0", 0}, {",90", 90}, {",180", 180}, {",270", 270}}};
    TCapabilityList rotations;
    for (const auto& [text, degrees] : kRotations)
    {
        if (Contains(reply, text))
            rotations.Add(degrees);
    }
    found.video.rotations = rotations;
}

void ReadCodecs(std::string_view reply, CQVPeriphDescriptor& found)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kFormats{
        {{"mjpeg", kCodecMJPEG}, {"mpeg4", kCodecMPEG4}, {"h264", kCodecH264}}};
    for (const auto& [format, codec] : kFormats)
    {
        if (!Contains(reply, format))
            continue;
        for (const int stream : {0, 1})
            FindVideoCodecCaps(found.video, stream, codec).supported = true;
    }
}

void ReadResolutions(std::string_view reply, CQVPeriphDescriptor& found)
{
    std::optional<std::string_view> rest = After(reply, "Resolution=");
    if (!rest)
        return;
    TCapabilityList sizes;
    for (size_t tokens = 0; tokens < TCapabilityList::kSize && rest; ++tokens)
    {
        const size_t comma = rest->find(',');
        std::string_view token = rest->substr(0, comma);
        rest = comma == std::string_view::npos ? std::nullopt : std::optional(rest->substr(comma + 1));
        token = token.substr(0, token.find_last_not_of("\r\n") + 1);
        const ResolutionId id = FindResolutionId(token);
        if (id != kNoResolution && !CapabilityListContains(id, sizes))
            sizes.Add(id);
    }
    SortResolutions(sizes);
    for (const int stream : {0, 1})
    {
        for (const std::string_view codec : kDetectedCodecs)
            FindVideoCodecCaps(found.video, stream, codec).resolutions = sizes;
    }
}

void ReadPtz(std::string_view reply, CQVPeriphDescriptor& found)
{
    if (Contains(reply, "PTZEnabled=true"))
        found.ptz.panTilt = found.ptz.zoom = true;
}

// The device can always speak, even without a microphone.
void ReadAudioSources(std::string_view reply, CQVPeriphDescriptor& found)
{
    const std::optional<std::string_view> rest = After(reply, "NbrOfSources=");
    if (!rest)
        return;
    found.audioIn.channelCount = std::max(ParseInt32(*rest), 0);
    found.audioOut.channelCount = 1;
}

void ReadAudioFormats(std::string_view reply, CQVPeriphDescriptor& found)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kFormats{
        {{"g711", kCodecG711Mu}, {"g726", kCodecG726}}};
    for (const auto& [format, codec] : kFormats)
    {
        if (Contains(reply, format))
            FindAudioCodecCaps(found.audioIn, codec).supported = FindAudioCodecCaps(found.audioOut, codec).supported = true;
    }
}

// The ports are numbered without gaps: the first that is not declared ends the list.
void ReadIOPorts(std::string_view reply, CQVPeriphDescriptor& found)
{
    TIOCaps io;
    for (int port = 0; port < kMaxIOPorts; ++port)
    {
        const std::string prefix = "IOPort.I" + FormatInt32(port) + ".";
        if (Contains(reply, prefix + "Configurable=yes"))
            ++io.configurable;
        else if (!Contains(reply, prefix + "Configurable=no"))
            break;
        else if (Contains(reply, prefix + "Direction=input"))
            ++io.inputs;
        else if (Contains(reply, prefix + "Direction=output"))
            ++io.outputs;
    }
    found.io = io;
}

} // namespace

const std::array<TAxisQuery, 9> kAxisQueries{{
    {"Brand.ProdShortName", true, ReadModelName},
    {"ImageSource.NbrOfSources", true, ReadChannels},
    {"Properties.Image.Rotation", true, ReadRotations},
    {"Properties.Image.Format", true, ReadCodecs},
    {"Properties.Image.Resolution", true, ReadResolutions},
    {"PTZ.ImageSource.I0.PTZEnabled", false, ReadPtz},
    {"AudioSource.NbrOfSources", false, ReadAudioSources},
    {"Properties.Audio.Format", false, ReadAudioFormats},
    {"IOPort", false, ReadIOPorts},
}};

bool IsAxisVersion3(std::string_view reply)
{
    return Contains(reply, "Properties.API.HTTP.Version=3");
}

void ReadAxisParameterReplies(std::string_view reply, CQVPeriphDescriptor& found)
{
    for (const TAxisQuery& query : kAxisQueries)
        query.read(reply, found);
}
