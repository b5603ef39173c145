// Replacing a device by one of another type. Recordings, rights and the automaton know objects by GUID, so those carry over.
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVListPeriphBasic.h"

namespace
{

// Nothing is copied unless both objects exist, so callers can pass on what a lookup returned
// without a test of their own.
void TakeIdentity(CQVObject* object, const CQVObject* old)
{
    if (!object || !old)
        return;
    object->SetGUID(old->GetGUID());
    object->SetName(old->GetName());
}

// A stream carries two GUIDs, its own and that of its connection point, and both must come over
// for whatever refers to either. The store settings are overwritten as a whole through the
// reference that GetStoreSettings returns.
void TakeStream(CQVFluxBasic* flux, const CQVFluxBasic* old)
{
    if (!flux || !old)
        return;
    TakeIdentity(flux, old);
    flux->GetConnectionPoint().SetGUID(old->GetConnectionPoint().GetGUID());
    flux->SetStored(old->IsStored());
    flux->GetStoreSettings() = old->GetStoreSettings();
}

// Pair by pair, while both lists last.
template <class Flux, class TakeMore>
void TakeStreams(const CQVListFlux<Flux>& list, const CQVListFlux<Flux>& oldList, TakeMore takeMore)
{
    // With three new streams and one old, only index 0 is paired: the other two keep the identity
    // they were created with. In the opposite case the identities of the surplus old streams are
    // not carried over.
    for (int index = 0; index < std::min(list.GetSize(), oldList.GetSize()); ++index)
    {
        TakeStream(list.GetAt(index), oldList.GetAt(index));
        takeMore(*list.GetAt(index), *oldList.GetAt(index));
    }
}

// All but the codec, which `caps` describes.
void TakeVideoSettings(TVideoSettings& settings, const TVideoSettings& old, const TVideoCodecCaps& caps,
                       const TCapabilityList& rotations)
{
    // A value that the new device does not offer leaves the present one alone. If the old rotation
    // is 90 and only 0 and 180 are offered, `settings.rotation` stays as it was.
    const auto takeIfOffered = [](int32_t& value, int32_t oldValue, const TCapabilityList& offered) {
        if (CapabilityListContains(oldValue, offered))
            value = oldValue;
    };
    takeIfOffered(settings.rotation, old.rotation, rotations);
    // The size is matched to the nearest one offered rather than dropped when it is missing. It is
    // parsed from the text because the text holds over the id.
    settings.SetResolution(ChooseNearestResolution(caps.resolutions, ParseResolution(old.resolutionText)));
    takeIfOffered(settings.quality, old.quality, caps.qualities);
    takeIfOffered(settings.frameRate, old.frameRate, caps.frameRates);
    settings.gov = old.gov;
    settings.maxBitRate = old.maxBitRate;
    settings.vbr = old.vbr;
    settings.vbrQuality = old.vbrQuality;
    settings.cbrBitRate = old.cbrBitRate;
    settings.cbrPriority = old.cbrPriority;
}

} // namespace

// The order matters: defaults come first, so that whatever the old device cannot supply still has
// a value, and objects are created before identities are handed out, since those go only to
// objects that exist. The children are taken over last, each by this same method.
void CQVPeriphBasic::TakeOverFrom(const CQVPeriphBasic& old)
{
    CopyConnection(old);
    ChooseDefaultSettings();
    if (m_autoDetecting)
        AutoDetect();
    m_profileIndex = kCustomProfile;
    TakeOverObjectKinds(old);

    // A change of display mode chooses the defaults anew, so it comes before the settings.
    if (old.m_displayMode != kNoDisplayMode && CapabilityListContains(old.m_displayMode, m_descriptor.video.displayModes))
        SetDisplayMode(old.m_displayMode);
    TakeOverSettings(old);
    ApplySettings();
    TakeOverIdentities(old);
    ApplySettings(); // the second streams take the identity of the first
    if (m_children && old.m_children)
        TakeOverChannels(old);
}

// An object is created only if the old device had one of its kind and the new descriptor supports
// it. Without this step TakeOverIdentities would find an empty list to pair, and the GUIDs of the
// old audio, speaker, module or call would be lost.
void CQVPeriphBasic::TakeOverObjectKinds(const CQVPeriphBasic& old)
{
    if (!old.m_modules.IsEmpty() && m_descriptor.HasIO())
        CreateModuleIO();
    if (!old.m_audios.IsEmpty() && m_descriptor.HasAudioIn())
        CreateAudio();
    if (!old.m_speakers.IsEmpty() && m_descriptor.HasAudioOut())
        CreateAudioSpeaker();
    // CreateSIP runs only when both conditions hold; otherwise `call` is null and the body is
    // skipped. The audio input and speaker are made here because TakeOverIdentities copies their
    // identities one by one.
    if (CQVSIPBasic* call = !old.m_calls.IsEmpty() && m_descriptor.HasSIPAudio() ? CreateSIP() : nullptr)
    {
        call->CreateAudioIn();
        call->CreateSpeaker();
    }
}

void CQVPeriphBasic::TakeOverSettings(const CQVPeriphBasic& old)
{
    m_useSecondStream = old.m_useSecondStream;
    m_rebuildSecondStream = old.m_rebuildSecondStream;
    m_videoPorts = old.m_videoPorts;
    m_audioInPort = old.m_audioInPort;
    m_audioOutPort = old.m_audioOutPort;
    for (const int stream : {0, 1})
    {
        // The codec is set before the other values, and the capabilities are then looked up with
        // `settings.codec` rather than the old name, so that they describe the codec this stream
        // really has.
        SetStreamCodec(stream, old.m_videoSettings[stream].codec);
        TVideoSettings& settings = m_videoSettings[stream];
        TakeVideoSettings(settings, old.m_videoSettings[stream], FindVideoCodecCaps(m_descriptor.video, stream, settings.codec),
                          m_descriptor.video.rotations);
    }
    // A codec that the new device lacks is passed over, and the one already in place remains.
    if (m_descriptor.HasAudioInCodec(old.m_audioInSettings.codec))
        m_audioInSettings.codec = old.m_audioInSettings.codec;
    if (m_descriptor.HasAudioOutCodec(old.m_audioOutSettings.codec))
        m_audioOutSettings.codec = old.m_audioOutSettings.codec;
}

void CQVPeriphBasic::TakeOverIdentities(const CQVPeriphBasic& old)
{
    const auto nothingMore = [](const auto&, const auto&) {};
    // Only the first streams are paired here. The callback runs after TakeStream, so `video`
    // already bears the old GUID when ReplaceVideo is called.
    TakeStreams(m_firstStreams, old.m_firstStreams, [this](CQVVideoBasic& video, const CQVVideoBasic& oldVideo) {
        video.SetReferenceImage(oldVideo.GetReferenceImage());
        if (CQVPTZBasic* manager = GetPTZ())
            manager->ReplaceVideo(&video, &video); // the steps that show it learn its new GUID
    });
    TakeStreams(m_audios, old.m_audios, nothingMore);
    TakeStreams(m_speakers, old.m_speakers, nothingMore);
    TakeStreams(m_modules, old.m_modules, [](CQVModuleIOBasic& module, const CQVModuleIOBasic& oldModule) {
        // The count is that of the new module, and TakeIdentity skips an index for which either
        // side gives no point.
        for (int index = 0; index < module.GetPointCount(); ++index)
            TakeIdentity(module.GetPoint(index), oldModule.GetPoint(index));
    });
    TakeStreams(m_calls, old.m_calls, [](CQVSIPBasic& call, const CQVSIPBasic& oldCall) {
        call.SetPort(oldCall.GetPort());
        TakeStream(call.GetAudioIn(), oldCall.GetAudioIn());
        TakeStream(call.GetSpeaker(), oldCall.GetSpeaker());
    });
}

// By channel number: the old list is in the order in which its channels were enabled.
void CQVPeriphBasic::TakeOverChannels(const CQVPeriphBasic& old)
{
    // Channel numbers stay the same, with no renumbering to fill gaps. If the old device used
    // channels 0, 2 and 5 and the limit is now 4, channels 0 and 2 are enabled and 5 is dropped.
    for (int channel = 0; channel < std::min(m_descriptor.video.channelCount, kMaxChannels); ++channel)
    {
        if (!old.m_channelUsed[channel])
            continue;
        EnableChannel(channel);
        // The child is looked up after EnableChannel has run. If either device has no child for
        // the channel, the channel stays enabled with its defaults.
        CQVPeriphBasic* child = FindChannel(channel);
        if (const CQVPeriphBasic* oldChild = old.FindChannel(channel); child && oldChild)
            child->TakeOverFrom(*oldChild);
    }
}
