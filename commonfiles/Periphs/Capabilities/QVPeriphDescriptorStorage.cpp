/*
 * Saves and loads a descriptor in two forms, a binary blob of fixed layout and an XML tree of
 * named nodes. Exchange chooses: an archive that has a tree gets the blob, any other gets the
 * nodes. In both forms one description of the fields serves saving and loading, so the two
 * directions cannot drift apart. Loading a blob first resets the capabilities, whereas loading the
 * nodes changes only what it finds. The blob carries `video`, the nodes carry `videoXML`, and both
 * use the same audio, PTZ and SIP fields.
 */
#include "Periphs/Capabilities/QVPeriphDescriptor.h"
#include "System/Buffer/ByteIO.h"
#include "System/Config/SettingsArchive.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr uint32_t kBlobVersion = 2;
constexpr size_t kWord = 4;
// In words: 2 counts and 2 lists of 32 make 66, and each of the 4 x 3 codec slots takes 201, so 66
// + 12 x 201 = 2478 words, or 9912 bytes.
constexpr size_t kVideoBlockSize = 9912;
// One count, then 4 codecs of a flag and two lists, 65 words each: 261 words, or 1044 bytes.
constexpr size_t kAudioBlockSize = 1044;
constexpr size_t kPTZBlockSize = 7 * kWord;
constexpr size_t kIOBlockSize = 5 * kWord;
constexpr size_t kSIPBlockSize = 2 * kWord;
// Ties the block sizes to the published total. It does not see the walk itself, so a field added
// to WalkBlob needs its block size changed by hand.
static_assert(kWord + kVideoBlockSize + 2 * kAudioBlockSize + kPTZBlockSize + kIOBlockSize + kSIPBlockSize ==
              CQVPeriphDescriptor::kBlobSize);

// The order is that of TVideoCapsXML::codecs and not of kVideoCodecs, so an index into one table
// must not be used with the other.
constexpr std::array kXmlVideoCodecs{"mjpeg", "mxpeg", "mpeg4", "h264", "h265"};
// Must stay in the order of kAudioCodecs, because ExchangeAudio uses the same index for the name
// and for the entry in `codecs`.
constexpr std::array kXmlAudioCodecs{"pcm", "g711m", "g711a", "g726"};
constexpr std::array kXmlStreams{"stream1", "stream2"};

// The blob is described once, as a walk over the fields; a writer or a reader is what walks.

struct BlobWriter
{
    CQVBuffer& blob;

    // Writing has no shortage of input, so the walk runs to its end and a saved blob has all its
    // blocks.
    static bool Block(size_t /*size*/) { return true; }
    // Flags, enums and numbers each take one 32-bit word. An empty entry of -1 goes out as
    // 0xFFFFFFFF and comes back as -1 through the signed read.
    void Field(ConfigInteger auto value) { blob.AppendUInt32(static_cast<uint32_t>(value)); }
    void Field(const TCapabilityList& list)
    {
        // Writes the empty entries too, which gives every list the same 128 bytes and keeps later
        // fields at fixed offsets.
        std::ranges::for_each(list.entries, [this](int32_t value) { Field(value); });
    }
    // A fold over the comma operator runs from left to right, so the order of the arguments is the
    // order in the blob.
    void operator()(const auto&... fields) { (Field(fields), ...); }
};

struct BlobReader
{
    ByteReader reader;

    // Asked once before each block, so a block is read whole or not at all.
    bool Block(size_t size) const { return reader.Remaining() >= size; }
    template <ConfigInteger T>
    void Field(T& value)
    {
        value = static_cast<T>(reader.I32());
    }
    void Field(TCapabilityList& list)
    {
        std::ranges::generate(list.entries, [this] { return reader.I32(); });
    }
    void operator()(auto&... fields) { (Field(fields), ...); }
};

// The order of these calls is the file format: moving, adding or dropping a field makes existing
// blobs load wrongly. When a block is missing the walk stops, and the remaining fields keep what
// they held before.
void WalkBlob(auto& descriptor, auto& walk)
{
    if (!walk.Block(kVideoBlockSize))
        return;
    auto& video = descriptor.video;
    walk(video.channelCount, video.streamCount, video.displayModes, video.rotations);
    // Goes through all three slots, including the reserved one, since its bytes are part of the
    // layout.
    for (auto& codec : video.codecs)
    {
        for (auto& slot : codec)
        {
            walk(slot.supported, slot.maxStreams, slot.resolutions, slot.qualities, slot.frameRates, slot.gov);
            walk(slot.maxBitRates, slot.maxBitRateRange.min, slot.maxBitRateRange.max, slot.vbrCbr, slot.vbrQualities);
            walk(slot.cbrBitRates, slot.cbrBitRateRange.min, slot.cbrBitRateRange.max, slot.cbrPriority);
        }
    }
    for (auto* audio : {&descriptor.audioIn, &descriptor.audioOut})
    {
        if (!walk.Block(kAudioBlockSize))
            return;
        walk(audio->channelCount);
        for (auto& codec : audio->codecs)
            walk(codec.supported, codec.sampleRates, codec.bitRates);
    }
    if (!walk.Block(kPTZBlockSize))
        return;
    auto& ptz = descriptor.ptz;
    walk(ptz.panTilt, ptz.zoom, ptz.relative, ptz.continuous, ptz.absolute, ptz.preposition, ptz.center);
    if (!walk.Block(kIOBlockSize))
        return;
    auto& io = descriptor.io;
    walk(io.inputs, io.outputs, io.configurable, io.analogInputs, io.analogOutputs);
    if (walk.Block(kSIPBlockSize))
        walk(descriptor.sipAudioIn, descriptor.sipAudioOut);
}

// LoadBlob skips the version without testing it, so this runs on newly written blobs as well. A
// conversion rule therefore has to leave current codes alone, or a save and a load would change
// them. It is also handed the empty entries.
void ConvertOldCodes(TVideoCaps& video)
{
    const auto convert = [](TCapabilityList& list, auto rule) {
        std::ranges::transform(list.entries, list.entries.begin(), rule);
    };
    convert(video.rotations, ConvertOldRotation);
    for (auto& codec : video.codecs)
    {
        for (TVideoCodecCaps& slot : codec)
        {
            convert(slot.qualities, ConvertOldQuality);
            convert(slot.vbrQualities, ConvertOldQuality);
        }
    }
}

// The XML copy writes each list as its values joined by commas; what it lacks keeps its value, the end of a list included.
void ExchangeTexts(SettingsArchive& archive, std::string_view name, std::vector<std::string>& texts)
{
    std::string joined;
    if (!archive.IsLoading())
    {
        std::vector<std::string> kept = texts;
        // An empty text would put two commas side by side in the joined value.
        std::erase(kept, "");
        joined = JoinStrings(kept, ",");
    }
    archive.Value({"", name}, joined);
    if (!archive.IsLoading())
        return;
    std::vector<std::string> tokens = SplitString(joined, ", ");
    // The cap matters to ExchangeList, which copies these texts into an array of 32 entries
    // without a check of its own.
    tokens.resize(std::min(tokens.size(), TCapabilityList::kSize));
    // Only ever grows, so a shorter list replaces the front and leaves the tail: "x" loaded over
    // a, b, c gives x, b, c.
    texts.resize(std::max(texts.size(), tokens.size()));
    std::ranges::copy(tokens, texts.begin());
}

void ExchangeList(SettingsArchive& archive, std::string_view name, TCapabilityList& list)
{
    std::vector<std::string> texts;
    if (!archive.IsLoading())
        std::ranges::transform(list.GetValues(), std::back_inserter(texts), FormatInt32);
    ExchangeTexts(archive, name, texts);
    // Writes as many entries as there are texts: loading "15" over {30, 25, 20} gives {15, 25,
    // 20}.
    if (archive.IsLoading())
        std::ranges::transform(texts, list.entries.begin(), ParseInt32);
}

// A node that is saved only when `present`; a load takes it whenever it is there.
void Node(SettingsArchive& archive, std::string_view name, bool present, const std::function<void()>& content)
{
    if (archive.IsLoading() || present)
        archive.Section({"", name}, content);
}

// A codec is supported when the file has its node.
void CodecNode(SettingsArchive& archive, std::string_view name, bool& supported, const std::function<void()>& content)
{
    Node(archive, name, supported, [&] {
        // A load sets the flag but never clears it, so a codec without a node stays as it was. A
        // caller who wants missing nodes to mean "unsupported" must reset the descriptor first.
        if (archive.IsLoading())
            supported = true;
        content();
    });
}

template <ConfigInteger T>
void Number(SettingsArchive& archive, std::string_view name, T& value)
{
    // The detour through an int32_t lets flags, enums and counts share one archive type; `value`
    // is assigned only when the archive reports success.
    auto number = static_cast<int32_t>(value); // every number of the copy is signed
    if (archive.Value({"", name}, number))
        value = static_cast<T>(number);
}

void ExchangeVideoCodec(SettingsArchive& archive, std::string_view name, TVideoCapsXML::TCodec& codec)
{
    TVideoCodecCaps& caps = codec.caps;
    CodecNode(archive, name, caps.supported, [&] {
        Number(archive, "nbmaxstream", caps.maxStreams);
        // Resolutions travel as texts beside the codec; `caps.resolutions` is not part of this
        // form.
        ExchangeTexts(archive, "resolutions", codec.resolutions);
        ExchangeList(archive, "qualities", caps.qualities);
        ExchangeList(archive, "fps", caps.frameRates);
        Number(archive, "gov", caps.gov);
        ExchangeList(archive, "maxbitrates", caps.maxBitRates);
        Number(archive, "maxbitrates-min", caps.maxBitRateRange.min);
        Number(archive, "maxbitrates-max", caps.maxBitRateRange.max);
        Number(archive, "vbr-cbr", caps.vbrCbr);
        ExchangeList(archive, "vbr-qualities", caps.vbrQualities);
        ExchangeList(archive, "cbr-bitrates", caps.cbrBitRates);
        Number(archive, "cbr-bitrates-min", caps.cbrBitRateRange.min);
        Number(archive, "cbr-bitrates-max", caps.cbrBitRateRange.max);
        Number(archive, "cbr-priority", caps.cbrPriority);
    });
}

void ExchangeVideo(SettingsArchive& archive, CQVPeriphDescriptor& descriptor)
{
    TVideoCapsXML& video = descriptor.videoXML;
    Number(archive, "nbchannel", video.channelCount);
    Number(archive, "nbmaxstream", video.maxStreamCount);
    ExchangeTexts(archive, "displaymodes", video.displayModes);
    ExchangeList(archive, "rotations", video.rotations);
    for (const int stream : {0, 1})
    {
        // On saving, `video` decides whether the stream gets a node, while the content comes from
        // `videoXML`. Loading fills `videoXML` and leaves `video` untouched.
        Node(archive, kXmlStreams[stream], descriptor.HasVideo(stream), [&] {
            for (size_t codec = 0; codec < kXmlVideoCodecs.size(); ++codec)
                ExchangeVideoCodec(archive, kXmlVideoCodecs[codec], video.codecs[codec][stream]);
        });
    }
}

// Unlike video, audio has no separate XML struct: a load writes straight into the capabilities
// that the Has... questions read.
void ExchangeAudio(SettingsArchive& archive, TAudioCaps& audio)
{
    Number(archive, "nbchannel", audio.channelCount);
    for (size_t index = 0; index < kXmlAudioCodecs.size(); ++index)
    {
        TAudioCodecCaps& codec = audio.codecs[index];
        CodecNode(archive, kXmlAudioCodecs[index], codec.supported, [&] {
            ExchangeList(archive, "frequencies", codec.sampleRates);
            ExchangeList(archive, "bitrates", codec.bitRates);
        });
    }
}

void ExchangeXml(SettingsArchive& archive, CQVPeriphDescriptor& descriptor)
{
    Node(archive, "video", descriptor.HasVideo(0), [&] { ExchangeVideo(archive, descriptor); });
    Node(archive, "audio-in", descriptor.HasAudioIn(), [&] { ExchangeAudio(archive, descriptor.audioIn); });
    // HasAudioOut looks at the channel count of audio-in, so without one this node is not saved,
    // even if talk-back codecs are set.
    Node(archive, "audio-out", descriptor.HasAudioOut(), [&] { ExchangeAudio(archive, descriptor.audioOut); });
    Node(archive, "ptz", descriptor.HasPTZ(), [&] {
        TPTZCaps& ptz = descriptor.ptz;
        Number(archive, "pan-tilt", ptz.panTilt);
        Number(archive, "zoom", ptz.zoom);
        Number(archive, "relative", ptz.relative);
        Number(archive, "continuous", ptz.continuous);
        Number(archive, "absolute", ptz.absolute);
        Number(archive, "preposition", ptz.preposition);
        Number(archive, "center", ptz.center);
    });
    Node(archive, "sip", descriptor.HasSIPAudio(), [&] {
        Number(archive, "audio-in", descriptor.sipAudioIn);
        Number(archive, "audio-out", descriptor.sipAudioOut);
    });
}

} // namespace

void CQVPeriphDescriptor::SaveBlob(CQVBuffer& blob) const
{
    BlobWriter writer{blob};
    writer(kBlobVersion);
    WalkBlob(*this, writer);
}

bool CQVPeriphDescriptor::LoadBlob(ByteSpan blob)
{
    // Blocks that a short blob lacks must end up as defaults and not as values of the model loaded
    // before.
    Reset();
    BlobReader reader{ByteReader(blob)};
    reader.reader.Skip(kWord); // every version has the same layout
    WalkBlob(*this, reader);
    ConvertOldCodes(video);
    // Reset leaves `videoXML` alone, so its two counts are brought in line here; its codecs,
    // display modes and rotations keep what they held.
    videoXML.channelCount = video.channelCount;
    videoXML.maxStreamCount = video.streamCount;
    // By now the capabilities have already been reset, so a caller that gets false does not have
    // its former values back.
    return blob.size() >= kWord;
}

void CQVPeriphDescriptor::SaveXML(CQVConfigFile& file) const
{
    SettingsArchive::Save(file, *this);
}

void CQVPeriphDescriptor::LoadXML(CQVConfigFile& file)
{
    SettingsArchive::Load(file, *this);
}

void CQVPeriphDescriptor::Exchange(SettingsArchive& archive)
{
    // Without a tree the archive is the XML copy, which gets named nodes and no blob.
    if (!archive.GetTree())
        return ExchangeXml(archive, *this);
    CQVBuffer blob;
    if (!archive.IsLoading())
        SaveBlob(blob);
    if (archive.Value({"DESCRIPTOR", ""}, blob))
        LoadBlob(blob);
}
