#include "Periphs/Capabilities/QVPeriphDescriptor.h"
#include "System/Config/QVConfigFile.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "Utils/Buffer/ByteIO.h"

namespace
{

constexpr uint32_t kBlobVersion = 2;
constexpr size_t kWord = 4;
constexpr size_t kVideoBlockSize = 9912;
constexpr size_t kAudioBlockSize = 1044;
constexpr size_t kPTZBlockSize = 7 * kWord;
constexpr size_t kIOBlockSize = 5 * kWord;
constexpr size_t kSIPBlockSize = 2 * kWord;
static_assert(kWord + kVideoBlockSize + 2 * kAudioBlockSize + kPTZBlockSize + kIOBlockSize + kSIPBlockSize ==
              CQVPeriphDescriptor::kBlobSize);

constexpr std::array kXmlVideoCodecs{"mjpeg", "mxpeg", "mpeg4", "h264", "h265"};
constexpr std::array kXmlAudioCodecs{"pcm", "g711m", "g711a", "g726"};
constexpr std::array kXmlStreams{"stream1", "stream2"};

// Each form is described once, as a walk over the fields; a writer or a reader is what walks.

struct BlobWriter
{
    CQVBuffer& blob;

    static bool Block(size_t /*size*/) { return true; }
    void Field(ConfigInteger auto value) { blob.AppendUInt32(static_cast<uint32_t>(value)); }
    void Field(const TCapabilityList& list)
    {
        std::ranges::for_each(list.entries, [this](int32_t value) { Field(value); });
    }
    void operator()(const auto&... fields) { (Field(fields), ...); }
};

struct BlobReader
{
    ByteReader reader;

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

void WalkBlob(auto& descriptor, auto& walk)
{
    if (!walk.Block(kVideoBlockSize))
        return;
    auto& video = descriptor.video;
    walk(video.channelCount, video.streamCount, video.displayModes, video.rotations);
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

struct XmlWriter
{
    CQVConfigFile& file;

    void Node(const char* name, bool present, auto content)
    {
        if (!present)
            return;
        const auto node = file.WriteNode(name);
        content();
    }
    void CodecNode(const char* name, bool supported, auto content) { Node(name, supported, content); }
    void operator()(const char* name, ConfigInteger auto value) { file.AddInt(name, value); }

    void operator()(const char* name, std::vector<std::string> texts)
    {
        std::erase(texts, "");
        file.AddString(name, JoinStrings(texts, ","));
    }

    void operator()(const char* name, const TCapabilityList& list)
    {
        std::vector<std::string> texts;
        std::ranges::transform(list.GetValues(), std::back_inserter(texts), FormatInt32);
        (*this)(name, std::move(texts));
    }
};

// What the file lacks keeps its value, the end of a list included.
struct XmlReader
{
    CQVConfigFile& file;

    void Node(const char* name, bool /*present*/, auto content)
    {
        if (const auto node = file.ReadNode(name))
            content();
    }

    void CodecNode(const char* name, bool& supported, auto content)
    {
        Node(name, true, [&] {
            supported = true;
            content();
        });
    }
    void operator()(const char* name, ConfigInteger auto& value) { file.GetInt(name, value); }

    void operator()(const char* name, std::vector<std::string>& texts)
    {
        const std::vector<std::string> tokens = ReadTokens(name);
        texts.resize(std::max(texts.size(), tokens.size()));
        std::ranges::copy(tokens, texts.begin());
    }
    void operator()(const char* name, TCapabilityList& list)
    {
        std::ranges::transform(ReadTokens(name), list.entries.begin(), ParseInt32);
    }

    std::vector<std::string> ReadTokens(const char* name)
    {
        std::vector<std::string> tokens = SplitString(file.GetStringOr(name), ", ");
        tokens.resize(std::min(tokens.size(), TCapabilityList::kSize));
        return tokens;
    }
};

void WalkXmlVideoCodec(const char* name, auto& codec, auto& walk)
{
    auto& caps = codec.caps;
    walk.CodecNode(name, caps.supported, [&] {
        walk("nbmaxstream", caps.maxStreams);
        walk("resolutions", codec.resolutions);
        walk("qualities", caps.qualities);
        walk("fps", caps.frameRates);
        walk("gov", caps.gov);
        walk("maxbitrates", caps.maxBitRates);
        walk("maxbitrates-min", caps.maxBitRateRange.min);
        walk("maxbitrates-max", caps.maxBitRateRange.max);
        walk("vbr-cbr", caps.vbrCbr);
        walk("vbr-qualities", caps.vbrQualities);
        walk("cbr-bitrates", caps.cbrBitRates);
        walk("cbr-bitrates-min", caps.cbrBitRateRange.min);
        walk("cbr-bitrates-max", caps.cbrBitRateRange.max);
        walk("cbr-priority", caps.cbrPriority);
    });
}

void WalkXmlVideo(auto& descriptor, auto& walk)
{
    auto& video = descriptor.videoXML;
    walk("nbchannel", video.channelCount);
    walk("nbmaxstream", video.maxStreamCount);
    walk("displaymodes", video.displayModes);
    walk("rotations", video.rotations);
    for (const int stream : {0, 1})
    {
        walk.Node(kXmlStreams[stream], descriptor.HasVideo(stream), [&] {
            for (size_t codec = 0; codec < kXmlVideoCodecs.size(); ++codec)
                WalkXmlVideoCodec(kXmlVideoCodecs[codec], video.codecs[codec][stream], walk);
        });
    }
}

void WalkXmlAudio(auto& audio, auto& walk)
{
    walk("nbchannel", audio.channelCount);
    for (size_t index = 0; index < kXmlAudioCodecs.size(); ++index)
    {
        auto& codec = audio.codecs[index];
        walk.CodecNode(kXmlAudioCodecs[index], codec.supported, [&] {
            walk("frequencies", codec.sampleRates);
            walk("bitrates", codec.bitRates);
        });
    }
}

void WalkXml(auto& descriptor, auto walk)
{
    walk.Node("video", descriptor.HasVideo(0), [&] { WalkXmlVideo(descriptor, walk); });
    walk.Node("audio-in", descriptor.HasAudioIn(), [&] { WalkXmlAudio(descriptor.audioIn, walk); });
    walk.Node("audio-out", descriptor.HasAudioOut(), [&] { WalkXmlAudio(descriptor.audioOut, walk); });
    walk.Node("ptz", descriptor.HasPTZ(), [&] {
        walk("pan-tilt", descriptor.ptz.panTilt);
        walk("zoom", descriptor.ptz.zoom);
        walk("relative", descriptor.ptz.relative);
        walk("continuous", descriptor.ptz.continuous);
        walk("absolute", descriptor.ptz.absolute);
        walk("preposition", descriptor.ptz.preposition);
        walk("center", descriptor.ptz.center);
    });
    walk.Node("sip", descriptor.HasSIPAudio(), [&] {
        walk("audio-in", descriptor.sipAudioIn);
        walk("audio-out", descriptor.sipAudioOut);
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
    Reset();
    BlobReader reader{ByteReader(blob)};
    reader.reader.Skip(kWord); // every version has the same layout
    WalkBlob(*this, reader);
    ConvertOldCodes(video);
    videoXML.channelCount = video.channelCount;
    videoXML.maxStreamCount = video.streamCount;
    return blob.size() >= kWord;
}

void CQVPeriphDescriptor::SaveXML(CQVConfigFile& file) const
{
    WalkXml(*this, XmlWriter{file});
}

void CQVPeriphDescriptor::LoadXML(CQVConfigFile& file)
{
    WalkXml(*this, XmlReader{file});
}
