// Questioning the device, and turning its answers into channels and capabilities.
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/QVListPeriphBasic.h"

namespace
{

constexpr size_t kMaxProfiles = 32;

// From the least wanted encoding to the most wanted, for the first stream and for the second.
using Preference = std::array<OnvifEncoding, 3>;
// A later place earns a higher rank in Score: H264 is worth 3 for the first stream but 2 for the
// second, where JPEG is worth 3.
constexpr std::array kPreferences{Preference{OnvifEncoding::Jpeg, OnvifEncoding::Mpeg4, OnvifEncoding::H264},
                                  Preference{OnvifEncoding::Mpeg4, OnvifEncoding::H264, OnvifEncoding::Jpeg}};

// Ties a codec's name to its encoding in a profile and to the member that holds its options, so
// that KeepRanges and FillChannelCapabilities can loop over the codecs instead of repeating code
// for each.
struct TCodecRow
{
    std::string_view codec;
    OnvifEncoding encoding;
    TOnvifEncodingOptions TOnvifVideoEncoderOptions::*options;
};

constexpr TCodecRow kCodecRows[] = {{kCodecH264, OnvifEncoding::H264, &TOnvifVideoEncoderOptions::h264},
                                    {kCodecMPEG4, OnvifEncoding::Mpeg4, &TOnvifVideoEncoderOptions::mpeg4},
                                    {kCodecMJPEG, OnvifEncoding::Jpeg, &TOnvifVideoEncoderOptions::jpeg}};

// What detection gathers for one video source. The record is kept in m_channels, while the options
// serve only to fill in ranges and capabilities. Both are indexed by stream, 0 or 1.
struct TDetectedChannel
{
    TOnvifChannel record;
    std::array<TOnvifVideoEncoderOptions, 2> options;

    const TOnvifProfile& GetProfile(int stream) const { return record.streams[stream].profile; }
    // At least 1, even when no profile was found for the first stream.
    int CountStreams() const { return GetProfile(1).present ? 2 : 1; }
};

// Audio and PTZ add a point each and can outweigh the encoding: for the first stream, MPEG4 with
// both scores 2 + 2 = 4 and beats bare H264 at 3. An encoding outside the preference ranks 0.
ptrdiff_t Score(const TOnvifProfile& profile, const Preference& preference)
{
    const auto found = std::ranges::find(preference, profile.videoEncoder.encoding);
    const ptrdiff_t rank = found == preference.end() ? 0 : found - preference.begin() + 1;
    return rank + profile.audioEncoder.present + profile.ptz.present;
}

// Of equal profiles the earlier is taken.
TOnvifChannel AssignProfiles(const TOnvifVideoSource& source, const std::vector<TOnvifProfile>& profiles)
{
    TOnvifChannel channel{true, source.token, {}};
    for (const int stream : {0, 1})
    {
        // Starting at 0 with a strict comparison means that a profile scoring 0 is never chosen,
        // and that the first of equals stays.
        ptrdiff_t best = 0;
        for (const TOnvifProfile& profile : profiles)
        {
            // The first stream is settled before the second, which may not reuse its profile. With
            // a single fitting profile the second stream stays empty, and CountStreams gives 1.
            const bool taken = stream == 1 && profile.token == channel.streams[0].profile.token;
            const bool fits = profile.videoEncoder.present && profile.videoSource.sourceToken == source.token;
            if (const ptrdiff_t score = Score(profile, kPreferences[stream]); fits && !taken && score > best)
            {
                best = score;
                channel.streams[stream].profile = profile;
            }
        }
    }
    return channel;
}

// Quality and the codec profile names are kept whatever the encoding. The other ranges come only
// from the options of the encoding the stream's profile uses, and stay as they were if no row
// matches.
void KeepRanges(const TOnvifVideoEncoderOptions& options, TOnvifStreamProfile& stream)
{
    stream.quality = options.quality;
    stream.h264Profile = options.h264Profile;
    stream.mpeg4Profile = options.mpeg4Profile;
    for (const TCodecRow& row : kCodecRows)
    {
        if (row.encoding == stream.profile.videoEncoder.encoding)
            stream.ranges = (options.*row.options).ranges;
    }
}

// Reads the client's current fault, so it is called right after the failed request. Only a refused
// login and an unexpected answer carry the detail along.
CQVPeriphBasic::TDetectionFailure DescribeFailure(const CQVOnvifClient& client)
{
    // Translated on display.
    const TLinkFault& fault = client.GetFault();
    switch (fault.code)
    {
    case LinkFault::UnknownHost:
    case LinkFault::Refused:
    case LinkFault::NoRoute:
    case LinkFault::Closed: return {"Le périphérique refuse la connexion", {}};
    case LinkFault::TimedOut: return {"Le périphérique ne répond pas", {}};
    case LinkFault::Unauthorized: return {"Nom d'utilisateur ou mot de passe refusé", fault.detail};
    default: break;
    }
    return {"Réponse inattendue du périphérique", fault.detail};
}

bool AskForOptions(CQVOnvifClient& client, TDetectedChannel& channel, int stream)
{
    std::vector<TOnvifVideoEncoderOptions> options;
    if (!client.SendGetVideoEncoderConfigurationOptions(&channel.GetProfile(stream), nullptr) ||
        !client.Await([&] { return client.ReadGetVideoEncoderConfigurationOptions(options, 1); }))
        return false;
    // An empty list is no failure: the options keep their defaults and detection goes on.
    if (!options.empty())
        channel.options[stream] = options.front();
    KeepRanges(channel.options[stream], channel.record.streams[stream]);
    return true;
}

TCapabilityList ListResolutions(const std::vector<TOnvifSize>& sizes)
{
    TCapabilityList ids;
    for (const auto [width, height] : sizes)
    {
        // Sizes without a known id are dropped, and a size listed twice gives one entry.
        if (const ResolutionId id = FindResolutionIdBySize(width, height);
            id != kNoResolution && !CapabilityListContains(id, ids))
            ids.Add(id);
    }
    SortResolutions(ids);
    return ids;
}

// `inUse` says that it is the encoding of the stream's profile, whose ranges the stream keeps to.
TVideoCodecCaps DescribeCodec(const TOnvifEncodingOptions& options, OnvifEncoding encoding, bool inUse)
{
    TVideoCodecCaps caps{.supported = options.present, .resolutions = ListResolutions(options.resolutions)};
    // Other codecs get no bit rates, since KeepRanges stores ranges for the encoding in use alone
    // and ClampBitRate limits to those. JPEG gets the range but no list of rates.
    if (const TOnvifRange bitRate = options.ranges.bitRate; inUse && bitRate.OffersChoice())
    {
        caps.maxBitRateRange = {bitRate.min, bitRate.max};
        if (encoding != OnvifEncoding::Jpeg)
            FillBitRates(caps.maxBitRates, caps.maxBitRateRange, false);
    }
    return caps;
}

void FillChannelCapabilities(const TDetectedChannel& channel, CQVPeriphDescriptor& descriptor)
{
    // Both capabilities follow from the first stream's profile, the one that PTZ requests are sent
    // for.
    descriptor.ptz.panTilt = channel.GetProfile(0).ptz.present;
    descriptor.ptz.zoom = channel.GetProfile(0).ptz.present;
    descriptor.video.streamCount = channel.CountStreams();
    for (int stream = 0; stream < channel.CountStreams(); ++stream)
    {
        for (const auto& [codec, encoding, options] : kCodecRows)
        {
            FindVideoCodecCaps(descriptor.video, stream, codec) = DescribeCodec(
                channel.options[stream].*options, encoding, encoding == channel.GetProfile(stream).videoEncoder.encoding);
        }
    }
}

} // namespace

// Everything learned from the device, collected before any member is changed, so that a detection
// failing halfway leaves the old state whole.
struct CQVPeriphONVIF::TDetection
{
    TOnvifCapabilities capabilities;
    std::vector<TDetectedChannel> channels;
};

bool CQVPeriphONVIF::AutoDetect()
{
    // A channel sends no request; it only reports whether it is configured.
    if (IsChannel())
        return IsConfigured();
    // Cleared first so that an earlier failure doesn't outlive a successful detection.
    m_detectionFailure = {};
    const std::optional<TDetection> detection = Question(m_detectionFailure);
    if (detection)
        Adopt(*detection);
    return detection.has_value();
}

std::optional<CQVPeriphONVIF::TDetection> CQVPeriphONVIF::Question(TDetectionFailure& failure) const
{
    CQVOnvifClient client;
    ConfigureClient(client);
    TDetection detection;
    std::vector<TOnvifVideoSource> sources;
    std::vector<TOnvifProfile> profiles;
    // Each step runs only if the one before it succeeded, and all share one session. kMaxChannels
    // is also the size of m_channels, where DescribeChannels uses one slot per source.
    const bool answered = client.OpenSession(detection.capabilities) && client.SendGetVideoSources() &&
                          client.Await([&] { return client.ReadGetVideoSources(sources, kMaxChannels); }) &&
                          client.SendGetProfiles() &&
                          client.Await([&] { return client.ReadGetProfiles(profiles, kMaxProfiles); });
    if (!answered)
    {
        failure = DescribeFailure(client);
        return std::nullopt;
    }

    // Every source becomes a channel, in the order the device lists them, even if no profile fits
    // it. That order gives the channel index.
    for (const TOnvifVideoSource& source : sources)
        detection.channels.push_back({AssignProfiles(source, profiles), {}});
    for (const int stream : {0, 1})
    {
        for (TDetectedChannel& channel : detection.channels)
        {
            // A second stream without a profile is skipped. One failed request gives up the whole
            // detection.
            if (stream < channel.CountStreams() && !AskForOptions(client, channel, stream))
            {
                failure = DescribeFailure(client);
                return std::nullopt;
            }
        }
    }
    return detection;
}

void CQVPeriphONVIF::Adopt(const TDetection& detection)
{
    // Held until the function returns, so all the changes below are made under it.
    const Pause pause(*this);
    // The type is settled before the channels are described, because DescribeChannels and
    // RefreshChannelDevices act on whether there is a child list.
    SetMultiChannel(detection.channels.size() > 1);
    SetStoredType(GetIdentity().type);
    m_capabilities = detection.capabilities;
    m_canUsePreposition = true;

    // DescribeChannels counts channels and audio inputs upwards in this descriptor, so it must be
    // emptied first.
    GetDescriptor().Reset();
    GetDescriptor().io.outputs = m_capabilities.relayOutputs;
    DescribeChannels(detection);
    BuildDescriptor(false);
    SetConfigured(true);
    RefreshChannelDevices();
    // Defaults depend on the capabilities, so they are chosen only after the descriptor is
    // rebuilt, and applied last.
    ChooseDefaultSettings();
    ApplySettings();
}

void CQVPeriphONVIF::DescribeChannels(const TDetection& detection)
{
    CQVPeriphDescriptor& descriptor = GetDescriptor();
    m_channels = {};
    m_channelDescriptors.clear();
    for (const TDetectedChannel& channel : detection.channels)
    {
        // The running count doubles as the slot index: the first source goes to slot 0 and leaves
        // the count at 1.
        m_channels[descriptor.video.channelCount++] = channel.record;
        descriptor.audioIn.channelCount += channel.GetProfile(0).audioEncoder.present;
        // One descriptor is added per source, so the index matches that of m_channels;
        // HandOverChannel relies on it.
        if (GetChildList())
            FillChannelCapabilities(channel, m_channelDescriptors.emplace_back());
    }
    // Calling front() on an empty list would be undefined. A device without sources is left with
    // no channels.
    if (detection.channels.empty())
        return;
    const TDetectedChannel& first = detection.channels.front();
    // The device's own descriptor takes the streams of the first channel, on a server too.
    FillChannelCapabilities(first, descriptor);
    FindAudioCodecCaps(descriptor.audioIn, kCodecG711Mu).supported =
        first.GetProfile(0).audioEncoder.encoding == OnvifEncoding::G711;
}

// Those that an earlier detection led to keep their identities, and so their recordings.
void CQVPeriphONVIF::RefreshChannelDevices()
{
    if (!GetChildList())
        return;
    // GetChannelCount already gives the new count here. If a server went from four channels to
    // two, the videos of channels 2 and up are removed.
    for (int channel = GetChannelCount(); channel < kMaxChannels; ++channel)
        RemoveChannelVideos(channel);
    for (const auto& device : *GetChildList())
    {
        if (auto* child = dynamic_cast<CQVPeriphONVIF*>(device.get()))
        {
            // Each child is paused just for its own update, since HandOverChannel replaces the
            // descriptor and profiles it works from.
            const Pause pause(*child);
            HandOverChannel(*child);
        }
    }
}
