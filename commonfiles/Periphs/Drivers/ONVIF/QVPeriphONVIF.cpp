/*
 * Answers questions about the device's capabilities from the descriptor, builds the video, audio,
 * I/O and PTZ objects that work on it, and fits requested encoder settings into the ranges the
 * device reported. On a video server, each channel device receives its share of the server's
 * capabilities and a copy of its channel record in slot 0, which is where GetProfile looks. Videos
 * and channel devices are refused until the device is configured.
 */
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"

#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "Periphs/Drivers/ONVIF/QVModuleIOONVIF.h"
#include "Periphs/Drivers/ONVIF/QVPTZONVIF.h"
#include "Periphs/Drivers/ONVIF/QVVideoONVIF.h"

#include <numeric>

namespace
{

constexpr int32_t kHighQuality = 70;
constexpr int32_t kMediumQuality = 50;
constexpr int32_t kLowQuality = 30;

CodecNames ListAudioCodecs(const TAudioCaps& audio)
{
    CodecNames codecs(kAudioCodecs.begin(), kAudioCodecs.end());
    std::erase_if(codecs, [&](std::string_view codec) { return !FindAudioCodecCaps(audio, codec).supported; });
    return codecs;
}

// Unlike std::clamp, it bears with a device whose minimum lies above its maximum.
int32_t Limit(int32_t value, TOnvifRange range)
{
    // The maximum is applied last and so wins: with a range of 10 to 5 each value gives 5. With 1
    // to 25, 40 gives 25 and 0 gives 1.
    return std::min(std::max(value, range.min), range.max);
}

} // namespace

CQVPeriphONVIF::CQVPeriphONVIF()
{
    GetDescriptor().identity = {kCameraType, "ONVIF (V2.0)", {}};
    BuildDescriptor(true);
    SetAutoDetecting(true);
}

// These objects read our members, and a preview may have started them without the device.
CQVPeriphONVIF::~CQVPeriphONVIF()
{
    // Done here because the base destructor runs only after this class's own members are
    // destroyed.
    ClearPTZList();
    ClearModuleIOList();
    GetVideoList(0)->Clear();
    GetVideoList(1)->Clear();
}

CodecNames CQVPeriphONVIF::GetVideoCodecs(int stream) const
{
    CodecNames codecs{kCodecMJPEG, kCodecMxPEG, kCodecMPEG4, kCodecH264};
    std::erase_if(codecs, [&](std::string_view codec) { return !GetDescriptor().HasVideoCodec(stream, codec); });
    return codecs;
}

TCapabilityList CQVPeriphONVIF::GetResolutions(int stream, std::string_view codec) const
{
    return FindVideoCodecCaps(GetDescriptor().video, stream, codec).resolutions;
}

TCapabilityList CQVPeriphONVIF::GetQualities(int /*stream*/, std::string_view /*codec*/) const
{
    // These are levels, not values on the device's scale; GetQualityForLevel converts them.
    return {kHighQuality, kMediumQuality, kLowQuality};
}

TCapabilityList CQVPeriphONVIF::GetFrameRates(int /*stream*/, std::string_view /*codec*/) const
{
    // 0 asks for the highest rate. The list is the same for every device, and ClampFrameRate
    // brings the choice into the reported range.
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30};
}

CodecNames CQVPeriphONVIF::GetAudioInCodecs() const
{
    return ListAudioCodecs(GetDescriptor().audioIn);
}

CodecNames CQVPeriphONVIF::GetAudioOutCodecs() const
{
    return ListAudioCodecs(GetDescriptor().audioOut);
}

TPTZCaps CQVPeriphONVIF::GetPTZCaps() const
{
    return {.panTilt = GetDescriptor().ptz.panTilt,
            .zoom = GetDescriptor().ptz.zoom,
            .relative = true,
            .continuous = true,
            .absolute = true,
            .preposition = m_canUsePreposition};
}

void CQVPeriphONVIF::SetMultiChannel(bool several)
{
    GetDescriptor().identity.type = several ? kServerType : kCameraType;
}

void CQVPeriphONVIF::CreateObjects(bool allChannels)
{
    CQVPeriphBasic::CreateObjects(allChannels);
    // The emptiness test keeps a repeated call from adding a second module.
    if (GetDescriptor().HasIO() && GetModuleIOList().IsEmpty())
        CreateModuleIO();
}

CQVPeriphBasic* CQVPeriphONVIF::CreateChild(int channel)
{
    // Null unless this is a configured server and detection described the channel.
    if (!GetChildList() || !IsConfigured() || channel < 0 || channel >= std::ssize(m_channelDescriptors))
        return nullptr;
    // HandOverChannel reads the index from the child, so attaching comes first. Defaults are
    // chosen last, once the child holds its channel's capabilities.
    auto* child = static_cast<CQVPeriphONVIF*>(AttachChannel(NewChannelDevice(), channel));
    HandOverChannel(*child);
    child->ClearPTZList(); // it was made for the server's capabilities
    child->ChooseDefaultSettings();
    return child;
}

void CQVPeriphONVIF::HandOverChannel(CQVPeriphONVIF& child) const
{
    const int channel = child.GetChannelIndex();
    const CQVPeriphDescriptor& server = GetDescriptor();
    CQVPeriphDescriptor& descriptor = child.GetDescriptor();
    descriptor.CopyCapabilities(m_channelDescriptors[channel]);
    descriptor.video.channelCount = 1;
    descriptor.audioIn = server.audioIn;
    // The comparison gives 1 or 0: with two audio inputs on the server, channels 0 and 1 get one
    // each and channel 2 gets none.
    descriptor.audioIn.channelCount = channel < server.audioIn.channelCount;
    descriptor.audioOut = server.audioOut;
    descriptor.audioOut.channelCount = channel < server.audioOut.channelCount;
    descriptor.sipAudioIn = server.sipAudioIn && channel < server.audioIn.channelCount;
    descriptor.sipAudioOut = server.sipAudioOut && channel < server.audioOut.channelCount;
    // The relays stay with the server.
    descriptor.io = {};
    // GetPTZCaps reads pan, tilt and zoom back from the child's descriptor, so this has to follow
    // CopyCapabilities.
    descriptor.ptz = child.GetPTZCaps();
    child.m_channels[0] = m_channels[channel];
}

CQVVideoBasic* CQVPeriphONVIF::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    // A server has no video of its own; its channel devices do.
    CQVVideoBasic* video =
        IsConfigured() && !GetChildList() ? Attach(std::make_unique<CQVVideoONVIF>(*this), listIndex) : nullptr;
    if (video)
    {
        // Both numbers count from 1, while the list and channel indexes count from 0.
        video->SetStreamId(listIndex + 1);
        video->SetChannel(GetChannelIndex() + 1);
    }
    return video;
}

CQVAudioBasic* CQVPeriphONVIF::CreateAudio()
{
    return Attach(std::make_unique<CQVAudioGeneric>());
}

CQVModuleIOBasic* CQVPeriphONVIF::CreateModuleIO()
{
    return Attach(std::make_unique<CQVModuleIOONVIF>(*this));
}

CQVPTZBasic* CQVPeriphONVIF::CreatePTZ()
{
    return GetDescriptor().HasPTZ() ? Attach(std::make_unique<CQVPTZONVIF>(*this)) : nullptr;
}

void CQVPeriphONVIF::ConfigureClient(CQVOnvifClient& client) const
{
    client.SetSecure(IsSSL());
    client.SetAddress(GetAddress(), GetPort());
    client.SetAuthentication(IsPasswordRequired(), GetUser(), GetPassword());
}

int32_t CQVPeriphONVIF::GetQualityForLevel(int number, int32_t level) const
{
    const auto [min, max] = GetProfile(number).quality;
    // The difference is taken in 64 bits so that a wide range can't overflow. A range of 0 to 100
    // gives a margin of 10, hence 10, 50 and 90 for low, medium and high; 1 to 5 gives a margin of
    // 0, hence 1, 3 and 5.
    const auto margin = static_cast<int32_t>((int64_t{max} - min) / 10);
    if (level == kLowQuality)
        return min + margin;
    // Any level other than low or high counts as medium.
    return level == kHighQuality ? max - margin : std::midpoint(min, max);
}

int32_t CQVPeriphONVIF::ClampFrameRate(int number, int32_t frameRate) const
{
    const TOnvifRange range = GetProfile(number).ranges.frameRate;
    return frameRate == 0 ? range.max : Limit(frameRate, range);
}

int32_t CQVPeriphONVIF::ClampBitRate(int number, int32_t bitRate) const
{
    return Limit(bitRate, GetProfile(number).ranges.bitRate);
}

int32_t CQVPeriphONVIF::ClampGovLength(int number, int32_t length) const
{
    return Limit(length, GetProfile(number).ranges.govLength);
}
