// Choosing the stream settings, keeping them within what the model offers, and handing them to the objects.
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVListPeriphBasic.h"

namespace
{

constexpr std::array kFirstStreamPriority{kCodecH264, kCodecMxPEG, kCodecMJPEG, kCodecMPEG4};
constexpr std::array kSecondStreamPriority{kCodecMxPEG, kCodecMJPEG, kCodecH264, kCodecMPEG4};
constexpr std::array kAudioPriority{kCodecG711Mu, kCodecG711A, kCodecG726, kCodecPCM};

constexpr int32_t kDefaultQuality = 50;
constexpr int32_t kDefaultFrameRate = 12;
constexpr int32_t kDefaultGov = 12;
constexpr uint32_t kMaxGov = 100;
constexpr int32_t kDefaultCbrBitRate = 1024;
constexpr int32_t kSecondStreamWidth = 640;
constexpr int32_t kSecondStreamMaxWidth = 800;

// Empty when the model offers none.
std::string ChooseVideoCodec(const CQVPeriphDescriptor& descriptor, int stream, std::string_view except = {})
{
    for (const std::string_view codec : stream == 0 ? kFirstStreamPriority : kSecondStreamPriority)
    {
        if (codec != except && descriptor.HasVideoCodec(stream, codec))
            return std::string(codec);
    }
    return {};
}

// Everything but the resolution and the rotation.
const TVideoCodecCaps& ChooseVideoDefaults(const CQVPeriphDescriptor& descriptor, int stream, TVideoSettings& settings)
{
    settings.codec = ChooseVideoCodec(descriptor, stream);
    const TVideoCodecCaps& caps = FindVideoCodecCaps(descriptor.video, stream, settings.codec);
    settings.quality = kDefaultQuality;
    settings.frameRate = ChooseNearestValue(caps.frameRates, kDefaultFrameRate);
    settings.gov = kDefaultGov;
    settings.maxBitRate = ChooseNearestValue(caps.maxBitRates, 0);
    settings.vbr = true;
    settings.vbrQuality = kDefaultQuality;
    settings.cbrBitRate = ChooseNearestValue(caps.cbrBitRates, kDefaultCbrBitRate);
    settings.cbrPriority = true;
    return caps;
}

ResolutionId ChooseSecondResolution(const TCapabilityList& offered, const TResolution& first)
{
    const float ratio =
        first.width == 0 || first.height == 0 ? 1.0F : static_cast<float>(first.width) / static_cast<float>(first.height);
    const auto ofWidth = [ratio](int32_t width) {
        return TResolution{width, static_cast<int32_t>(static_cast<float>(width) / ratio)};
    };
    return ChooseResolution(offered, ofWidth(kSecondStreamWidth), ofWidth(kSecondStreamMaxWidth), ratio);
}

// As unsigned numbers: "undefined" (-1) lies above every bound.
int32_t ClampToRange(int32_t value, TValueRange range)
{
    if (range.min != TValueRange::kOpen && static_cast<uint32_t>(value) < static_cast<uint32_t>(range.min))
        return range.min;
    return static_cast<int32_t>(std::min(static_cast<uint32_t>(value), static_cast<uint32_t>(range.max)));
}

int32_t KeepOrNearest(int32_t value, const TCapabilityList& offered)
{
    return CapabilityListContains(value, offered) ? value : ChooseNearestValue(offered, value);
}

int32_t ValidateBitRate(int32_t value, const TCapabilityList& offered, TValueRange range)
{
    return range == TValueRange() ? KeepOrNearest(value, offered) : ClampToRange(value, range);
}

// Unlike CapabilityListContains, this does not take an empty entry for the value -1.
bool Offers(const TCapabilityList& offered, int32_t value)
{
    return value != TCapabilityList::kEmpty && CapabilityListContains(value, offered);
}

void ValidateVideo(const TVideoCodecCaps& caps, TVideoSettings& settings)
{
    if (!Offers(caps.resolutions, settings.resolution) &&
        (settings.resolution != kNoResolution || settings.resolutionText.empty()))
        settings.SetResolution(ChooseNearestResolution(caps.resolutions, ParseResolution(settings.resolutionText)));
    settings.frameRate = KeepOrNearest(settings.frameRate, caps.frameRates);
    settings.gov = static_cast<int32_t>(std::clamp(static_cast<uint32_t>(settings.gov), 1U, kMaxGov));
    if (settings.maxBitRate != 0)
        settings.maxBitRate = ValidateBitRate(settings.maxBitRate, caps.maxBitRates, caps.maxBitRateRange);
    else if (!Offers(caps.maxBitRates, 0))
        settings.maxBitRate = GetMaxCapabilityValue(caps.maxBitRates);
    if (caps.vbrCbr == BitRateControl::VariableOnly || caps.vbrCbr == BitRateControl::ConstantOnly)
        settings.vbr = caps.vbrCbr == BitRateControl::VariableOnly;
    settings.cbrBitRate = ValidateBitRate(settings.cbrBitRate, caps.cbrBitRates, caps.cbrBitRateRange);
}

// Empty settings come out as the defaults.
TAudioSettings ValidateAudio(const TAudioCaps& audio, TAudioSettings settings)
{
    const auto isOffered = [&](std::string_view codec) { return !codec.empty() && FindAudioCodecCaps(audio, codec).supported; };
    if (!isOffered(settings.codec))
    {
        const auto best = std::ranges::find_if(kAudioPriority, isOffered);
        settings.codec = best == kAudioPriority.end() ? "" : *best;
    }
    const TAudioCodecCaps& caps = FindAudioCodecCaps(audio, settings.codec);
    if (!Offers(caps.sampleRates, settings.frequency))
        settings.frequency = GetMaxCapabilityValue(caps.sampleRates);
    if (!Offers(caps.bitRates, settings.bitRate))
        settings.bitRate = GetMaxCapabilityValue(caps.bitRates);
    settings.channels = 1;
    return settings;
}

// The device learns the port of a kind of object from the first one, and imposes it on the others. An object that is still on a
// standard web port follows the device's. So does a speaker with none, as one from a file that did not keep its port: a video's
// port of 0 is one still to be learnt from the device's answer, and stays so.
enum class UnsetPort
{
    StaysUnset,
    FollowsDevice
};

template <class Flux>
void ApplyPort(Flux& flux, uint16_t& portOfKind, uint16_t httpPort, UnsetPort unset = UnsetPort::StaysUnset)
{
    const uint16_t own = flux.GetPort();
    const bool follows = own == 80 || own == 443 || (own == 0 && unset == UnsetPort::FollowsDevice);
    if (portOfKind == 0)
        portOfKind = follows ? httpPort : own;
    flux.SetPort(portOfKind);
}

template <class Flux, class Settings>
void SyncFrom(const Flux* flux, Settings& settings, uint16_t& port)
{
    if (!flux)
        return;
    if (!flux->GetSettings().codec.empty())
        settings = flux->GetSettings();
    port = flux->GetPort();
}

} // namespace

void CQVPeriphBasic::ChooseDefaultSettings()
{
    auto& [first, second] = m_videoSettings;
    const TVideoCodecCaps& firstCaps = ChooseVideoDefaults(m_descriptor, 0, first);
    first.SetResolution(GetLargestResolution(firstCaps.resolutions));
    const TVideoCodecCaps& secondCaps = ChooseVideoDefaults(m_descriptor, 1, second);
    second.SetResolution(ChooseSecondResolution(secondCaps.resolutions, ParseResolution(first.resolutionText)));
    m_audioInSettings = ValidateAudio(m_descriptor.audioIn, {});
    m_audioOutSettings = ValidateAudio(m_descriptor.audioOut, {});

    m_rebuildSecondStream = HasVirtualCameras() || (first.codec == kCodecMJPEG && firstCaps.maxStreams <= 1);
    m_useSecondStream = !m_rebuildSecondStream;
    if (m_ptzManagers.IsEmpty())
        CreatePTZ();
    m_videoPorts = {};
    m_audioInPort = 0;
    m_audioOutPort = 0;
}

void CQVPeriphBasic::GiveUpSecondStream()
{
    m_rebuildSecondStream |= m_useSecondStream;
    m_useSecondStream = false;
}

void CQVPeriphBasic::ValidateCodecs()
{
    auto& [first, second] = m_videoSettings;
    if (!m_descriptor.HasVideoCodec(0, first.codec))
        first.codec = ChooseVideoCodec(m_descriptor, 0);
    if (!m_descriptor.HasVideoCodec(1, second.codec))
        second.codec = ChooseVideoCodec(m_descriptor, 1);
    if (second.codec.empty())
        GiveUpSecondStream();

    const bool firstCodecServesBoth = FindVideoCodecCaps(m_descriptor.video, 1, first.codec).maxStreams >= 2;
    if (firstCodecServesBoth)
        return;
    if (const std::string other = ChooseVideoCodec(m_descriptor, 1, first.codec); !other.empty())
        second.codec = other;
    else
        GiveUpSecondStream();
}

void CQVPeriphBasic::ValidateSettings()
{
    m_videoSettings[1].rotation = m_videoSettings[0].rotation;
    if (HasVirtualCameras())
        m_useSecondStream = false;
    ValidateCodecs();
    if (m_useSecondStream)
        m_rebuildSecondStream = false;
    for (const int stream : {0, 1})
        ValidateVideo(FindVideoCodecCaps(m_descriptor.video, stream, m_videoSettings[stream].codec), m_videoSettings[stream]);
    m_audioInSettings = ValidateAudio(m_descriptor.audioIn, m_audioInSettings);
    m_audioOutSettings = ValidateAudio(m_descriptor.audioOut, m_audioOutSettings);
    if (m_children)
        std::ranges::for_each(*m_children, &CQVPeriphBasic::ValidateSettings);
    m_connectPoint.SetOwnerGUID(GetGUID());
    m_connectPoint.SetOwnerName(GetLabel());
}

void CQVPeriphBasic::ApplySettings()
{
    const Pause pause(*this);
    ValidateSettings();
    m_secondStreams.Clear();
    if (m_descriptor.HasVideo(0) && !HasVirtualCameras())
    {
        if (m_firstStreams.IsEmpty())
            CreateVideo(m_videoSettings[0].codec, 0);
        else
            SetStreamCodec(0, m_videoSettings[0].codec);
    }
    for (const auto& video : m_firstStreams)
        ApplyToStream(*video);
    for (const auto& audio : m_audios)
    {
        audio->SetSettings(m_audioInSettings);
        ApplyPort(*audio, m_audioInPort, GetPort());
    }
    for (const auto& speaker : m_speakers)
    {
        speaker->SetSettings(m_audioOutSettings);
        ApplyPort(*speaker, m_audioOutPort, GetPort(), UnsetPort::FollowsDevice);
    }
    for (const auto& call : m_calls)
    {
        if (CQVAudioBasic* audio = call->GetAudioIn())
            audio->SetSettings(m_audioInSettings);
        if (CQVAudioSpeakerBasic* speaker = call->GetSpeaker())
            speaker->SetSettings(m_audioOutSettings);
    }
    if (m_children)
        std::ranges::for_each(*m_children, &CQVPeriphBasic::ApplySettings);
}

void CQVPeriphBasic::ApplyToStream(CQVVideoBasic& video)
{
    CQVVideoBasic* second = m_useSecondStream ? CreateVideo(m_videoSettings[1].codec, 1) : nullptr;
    video.SetSettings(1, m_videoSettings[0], m_useSecondStream ? &m_videoSettings[1] : nullptr);
    ApplyPort(video, m_videoPorts[0], GetPort());
    video.SetCarriesAudioIn(true);
    video.SetCarriesAudioOut(true);
    if (!second)
        return;

    // Clients address both streams of a camera by one GUID.
    second->SetSettings(2, m_videoSettings[1], nullptr);
    second->SetGUID(video.GetGUID());
    second->SetName(video.GetName());
    second->GetConnectionPoint().SetGUID(video.GetConnectionPoint().GetGUID());
    ApplyPort(*second, m_videoPorts[1], GetPort());
    second->SetCarriesAudioIn(false);
    second->SetCarriesAudioOut(false);
}

bool CQVPeriphBasic::SetStreamCodec(int listIndex, std::string_view codec)
{
    std::string& current = GetVideoSettings(listIndex).codec;
    if (!m_descriptor.HasVideoCodec(listIndex, codec) || codec == current)
        return false;
    const Pause pause(*this);
    const std::string previous = std::exchange(current, std::string(codec));
    if (listIndex != 0 || m_firstStreams.IsEmpty())
        return false;
    const bool rebuilt = RebuildFirstStreams();
    if (!rebuilt)
        current = previous;
    return rebuilt;
}

bool CQVPeriphBasic::RebuildFirstStreams()
{
    const Pause pause(*this);
    auto lock = m_firstStreams.Lock();
    auto oldStreams = m_firstStreams.RemoveAll();
    lock.unlock();

    bool rebuilt = false;
    for (auto& old : oldStreams)
    {
        CQVVideoBasic* video = CreateVideo(m_videoSettings[0].codec, 0);
        if (!video)
        {
            const auto relock = m_firstStreams.Lock();
            m_firstStreams.Add(std::move(old));
            continue;
        }
        video->CopyFrom(*old, true);
        video->GetSettings().codec = m_videoSettings[0].codec;
        video->SetStored(old->IsStored());
        video->GetStoreSettings() = old->GetStoreSettings();
        if (CQVPTZBasic* manager = GetPTZ())
            manager->ReplaceVideo(old.get(), video);
        rebuilt = true;
    }
    return rebuilt;
}

void CQVPeriphBasic::AdoptDetectedModel(const std::function<void()>& adopt)
{
    const Pause pause(*this);
    adopt();
    ApplySettings();
}

void CQVPeriphBasic::SetDisplayMode(int mode)
{
    if (!m_descriptor.HasDisplayModes() || mode == m_displayMode)
        return;
    const Pause pause(*this);
    m_displayMode = mode;
    BuildDescriptor(true);
    ChooseDefaultSettings();
    ApplySettings();
    ValidateSettings();
}

void CQVPeriphBasic::SyncFromObjects()
{
    for (const int stream : {0, 1})
    {
        const CQVVideoBasic* video = GetVideoList(stream)->GetHead();
        SyncFrom(video, m_videoSettings[stream], m_videoPorts[stream]);
        if (video)
            m_videoSettings[stream].rotation = video->GetSettings().rotation;
    }
    SyncFrom(m_audios.GetHead(), m_audioInSettings, m_audioInPort);
    SyncFrom(m_speakers.GetHead(), m_audioOutSettings, m_audioOutPort);
    ValidateSettings();
    SetDisplayMode(m_displayMode); // for the multi-view drivers, which set their capabilities up there
}
