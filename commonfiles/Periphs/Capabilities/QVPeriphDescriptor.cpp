/*
 * Answers what a model can do by finding the entry of a codec and testing its flag or its lists. A
 * lookup always yields a valid reference, because an unknown codec name leads to the spare entry.
 * The questions about codec support rule that entry out by its address, whereas those about lists
 * and modes read it like any other. Whether there is video or audio at all also depends on a
 * channel count. Reset and CopyCapabilities are the two methods here that change the descriptor.
 */
#include "Periphs/Capabilities/QVPeriphDescriptor.h"

namespace
{

// A template so that one body serves const and non-const callers. An unlisted name makes the index
// 4, the size of the table, which selects the spare; stream 5 is read as 1 and stream -1 as 0, so
// the third slot is out of reach.
template <class Video>
auto& FindVideoEntry(Video& video, int stream, std::string_view codec)
{
    const size_t index = std::ranges::find(kVideoCodecs, codec) - kVideoCodecs.begin();
    return index < video.codecs.size() ? video.codecs[index][std::clamp(stream, 0, 1)] : video.spare;
}

template <class Audio>
auto& FindAudioEntry(Audio& audio, std::string_view codec)
{
    const size_t index = std::ranges::find(kAudioCodecs, codec) - kAudioCodecs.begin();
    return index < audio.codecs.size() ? audio.codecs[index] : audio.spare;
}

bool HasValues(const TCapabilityList& list)
{
    return !IsCapabilityListEmpty(list);
}

// The spare lies outside `codecs`, so a flag set there does not count.
bool HasAnyCodec(const TAudioCaps& audio)
{
    return std::ranges::any_of(audio.codecs, &TAudioCodecCaps::supported);
}

bool HasCodec(const TAudioCaps& audio, std::string_view codec)
{
    const TAudioCodecCaps& entry = FindAudioEntry(audio, codec);
    // The address is compared because a caller can set `supported` in the spare through
    // FindAudioCodecCaps; the flag alone would then report an unknown codec as supported.
    return &entry != &audio.spare && entry.supported;
}

// Copies member by member so that the target keeps its own spare.
void CopyAudio(const TAudioCaps& source, TAudioCaps& target)
{
    target.channelCount = source.channelCount;
    target.codecs = source.codecs;
}

} // namespace

// The reference points into `video` and must not outlive it. All unknown names share one spare, so
// what is written under one of them is read back under another.
TVideoCodecCaps& FindVideoCodecCaps(TVideoCaps& video, int stream, std::string_view codec)
{
    return FindVideoEntry(video, stream, codec);
}

const TVideoCodecCaps& FindVideoCodecCaps(const TVideoCaps& video, int stream, std::string_view codec)
{
    return FindVideoEntry(video, stream, codec);
}

TAudioCodecCaps& FindAudioCodecCaps(TAudioCaps& audio, std::string_view codec)
{
    return FindAudioEntry(audio, codec);
}

const TAudioCodecCaps& FindAudioCodecCaps(const TAudioCaps& audio, std::string_view codec)
{
    return FindAudioEntry(audio, codec);
}

// Default values make each list empty, each range open and each flag false. Unlike
// CopyCapabilities, this clears the spares too.
void CQVPeriphDescriptor::Reset()
{
    video = {};
    audioIn = {};
    audioOut = {};
    ptz = {};
    io = {};
    sipAudioIn = false;
    sipAudioOut = false;
}

void CQVPeriphDescriptor::CopyCapabilities(const CQVPeriphDescriptor& other)
{
    // Assigning the whole struct would overwrite the spare, so it is set aside first and put back
    // afterwards.
    const TVideoCodecCaps spare = video.spare;
    video = other.video;
    video.spare = spare;
    CopyAudio(other.audioIn, audioIn);
    CopyAudio(other.audioOut, audioOut);
    ptz = other.ptz;
    io = other.io;
    sipAudioIn = other.sipAudioIn;
    sipAudioOut = other.sipAudioOut;
}

bool CQVPeriphDescriptor::HasVideo(int stream) const
{
    // A channel count of 0 hides the codecs, even if some are marked as supported.
    return video.channelCount > 0 &&
           std::ranges::any_of(kVideoCodecs, [&](std::string_view codec) { return HasVideoCodec(stream, codec); });
}

bool CQVPeriphDescriptor::HasVideoCodec(int stream, std::string_view codec) const
{
    const TVideoCodecCaps& entry = FindVideoEntry(video, stream, codec);
    return &entry != &video.spare && entry.supported;
}

bool CQVPeriphDescriptor::HasDisplayModes() const
{
    return HasValues(video.displayModes);
}

bool CQVPeriphDescriptor::HasRotations() const
{
    return HasValues(video.rotations);
}

// Like the list questions below, this looks neither at `supported` nor at whether the entry is the
// spare. A caller who needs a known, supported codec must ask HasVideoCodec as well.
bool CQVPeriphDescriptor::HasResolutions(int stream, std::string_view codec) const
{
    return HasValues(FindVideoEntry(video, stream, codec).resolutions);
}

bool CQVPeriphDescriptor::HasQualities(int stream, std::string_view codec) const
{
    return HasValues(FindVideoEntry(video, stream, codec).qualities);
}

bool CQVPeriphDescriptor::HasFrameRates(int stream, std::string_view codec) const
{
    return HasValues(FindVideoEntry(video, stream, codec).frameRates);
}

bool CQVPeriphDescriptor::HasMaxBitRates(int stream, std::string_view codec) const
{
    return HasValues(FindVideoEntry(video, stream, codec).maxBitRates);
}

bool CQVPeriphDescriptor::HasVbrQualities(int stream, std::string_view codec) const
{
    return HasValues(FindVideoEntry(video, stream, codec).vbrQualities);
}

bool CQVPeriphDescriptor::HasCbrBitRates(int stream, std::string_view codec) const
{
    return HasValues(FindVideoEntry(video, stream, codec).cbrBitRates);
}

bool CQVPeriphDescriptor::HasGov(int stream, std::string_view codec) const
{
    return FindVideoEntry(video, stream, codec).gov;
}

// Answers the mode itself and not a bool; as a scoped enum it has to be compared with
// BitRateControl::None.
BitRateControl CQVPeriphDescriptor::HasVbrCbr(int stream, std::string_view codec) const
{
    return FindVideoEntry(video, stream, codec).vbrCbr;
}

bool CQVPeriphDescriptor::HasCbrPriority(int stream, std::string_view codec) const
{
    return FindVideoEntry(video, stream, codec).cbrPriority;
}

bool CQVPeriphDescriptor::HasAudioIn() const
{
    return audioIn.channelCount > 0 && HasAnyCodec(audioIn);
}

// Many models declare talk-back codecs without a channel count of their own, so it is the audio-in count that decides.
bool CQVPeriphDescriptor::HasAudioOut() const
{
    return audioIn.channelCount > 0 && HasAnyCodec(audioOut);
}

// The channel count plays no part, so this can be true while HasAudioIn is false.
bool CQVPeriphDescriptor::HasAudioInCodec(std::string_view codec) const
{
    return HasCodec(audioIn, codec);
}

bool CQVPeriphDescriptor::HasAudioInSampleRates(std::string_view codec) const
{
    return HasValues(FindAudioEntry(audioIn, codec).sampleRates);
}

bool CQVPeriphDescriptor::HasAudioInBitRates(std::string_view codec) const
{
    return HasValues(FindAudioEntry(audioIn, codec).bitRates);
}

bool CQVPeriphDescriptor::HasAudioOutCodec(std::string_view codec) const
{
    return HasCodec(audioOut, codec);
}

bool CQVPeriphDescriptor::HasAudioOutSampleRates(std::string_view codec) const
{
    return HasValues(FindAudioEntry(audioOut, codec).sampleRates);
}

bool CQVPeriphDescriptor::HasAudioOutBitRates(std::string_view codec) const
{
    return HasValues(FindAudioEntry(audioOut, codec).bitRates);
}

bool CQVPeriphDescriptor::HasIO() const
{
    // The first two are counts and must be positive; in the other three any value but 0 is enough,
    // a negative one included.
    return io.inputs > 0 || io.outputs > 0 || io.configurable != 0 || io.analogInputs != 0 || io.analogOutputs != 0;
}
