/*
 * Drives ffmpeg and ffprobe as child processes and turns what they write into clips, pictures and
 * text. MakeClip and ReadH264Clip share one path: PacketOutputs makes ffmpeg write each packet to
 * a numbered file next to a list of times, and ReadPackets joins the two into frames, moving the
 * codec's configuration into Clip::config. The temporary folder belongs to the caller and must
 * live until ReadPackets returns. A nonzero exit code becomes an exception in RunOrThrow.
 */
#include "support/Clips.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace test
{
namespace
{

using namespace std::literals;

// It also matches the tail of a 4-byte start code. The sv suffix keeps the zeros, at which a plain
// C string would end.
constexpr std::string_view kShortStartCode = "\0\0\1"sv;

void Extend(Arguments& arguments, const Arguments& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
}

std::string RunOrThrow(const Arguments& command, std::string_view input = {})
{
    // A program that overruns the time limit is killed and gives 137, so it throws here too.
    RunResult result = RunProgram(command, input);
    if (result.exitCode != 0)
        throw std::runtime_error(command.front() + " failed: " + result.errors);
    return std::move(result.output);
}

Arguments EncoderArguments(const ClipOptions& options)
{
    if (options.codec == ClipCodec::Mjpeg)
        return {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "3", "-huffman", "default"};

    // The scene-change thresholds keep the encoders from adding key frames at cuts, so these
    // follow keyInterval alone: with 10, frames 0, 10 and 20 of 30 are keys. Without B pictures,
    // packets come in presentation order, unless encoderOptions says otherwise.
    Arguments arguments{"-pix_fmt", "yuv420p", "-g", std::to_string(options.keyInterval), "-bf", "0"};
    if (options.codec == ClipCodec::Mpeg4)
        Extend(arguments, {"-c:v", "mpeg4", "-q:v", "3", "-sc_threshold", "1000000000"});
    else
        Extend(arguments, {"-c:v", "libx264", "-preset", "superfast", "-profile:v", "main", "-sc_threshold", "0"});
    return arguments;
}

void AddH264Frame(Clip& clip, std::string_view packet, bool inBandConfig)
{
    ClipFrame frame;
    std::string config;
    for (const std::string& unit : SplitNalUnits(packet))
    {
        // The low five bits hold the type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS) and 0x65 gives
        // 5, a slice of an IDR picture. front() is valid because SplitNalUnits drops empty units.
        const int type = unit.front() & 0x1F;
        const bool isConfig = type == 7 || type == 8;
        const std::string framed = "\0\0\0\1"s + unit;
        if (isConfig)
            config += framed;
        if (!isConfig || inBandConfig)
            frame.bytes += framed;
        frame.key |= type == 5;
    }
    // The first configuration found stays; later ones are dropped from the frames unless
    // inBandConfig keeps them there.
    if (clip.config.empty())
        clip.config = config;
    clip.frames.push_back(std::move(frame));
}

void AddMpeg4Frame(Clip& clip, std::string_view packet, bool inBandConfig)
{
    const size_t picture = packet.find("\0\0\1\xB6"sv);
    // The headers end at the group header (B3) or, without one, at the picture (B6): npos is the
    // largest size_t, so min then picks the picture. A group header stays with its frame.
    const size_t configEnd = std::min(packet.find("\0\0\1\xB3"sv), picture);
    if (clip.config.empty())
        clip.config = packet.substr(0, configEnd);
    // The top two bits after the picture's start code are its coding type, and 0 is an intra
    // picture: 0x10 makes a key frame, 0x50 does not.
    clip.frames.push_back({std::string(packet.substr(inBandConfig ? 0 : configEnd)), (packet.at(picture + 4) & 0xC0) == 0});
}

// The presentation times of the packets, in the order of the packets, from ffmpeg's "framecrc" lines: stream, dts, pts, ...
// A packet without one (a raw stream's) takes its place in the order of the packets.
std::vector<int64_t> ReadPresentationTimes(const std::string& path)
{
    constexpr int64_t kNoTime = INT64_MIN;
    std::vector<int64_t> times;
    const std::string lines = ReadFile(path);
    for (size_t start = 0, end = 0; start < lines.size(); start = end + 1)
    {
        end = std::min(lines.find('\n', start), lines.size());
        const std::string line = lines.substr(start, end - start);
        // In a line without commas `first` is npos, and first + 1 wraps to 0; the second search
        // then fails as well and the line is skipped.
        const size_t first = line.find(',');
        const size_t second = line.find(',', first + 1);
        if (line.starts_with('#') || second == std::string::npos)
            continue;
        // stoll skips the padding and stops at the next comma: "0, 1, 2, 1" gives 2.
        const int64_t time = std::stoll(line.substr(second + 1));
        times.push_back(time == kNoTime ? std::ssize(times) : time);
    }
    return times;
}

// Each packet into a file of its own, and the list of the packets with their presentation times.
Arguments PacketOutputs(const TempDir& folder)
{
    // One run feeds both outputs through tee, so line i of the list belongs to file i;
    // start_number=0 makes the file names match the index in ReadPackets.
    return {"-map", "0", "-f", "tee",
            "[f=image2:start_number=0]" + folder.Path("%d") + "|[f=framecrc]" + folder.Path("frames.crc")};
}

Clip ReadPackets(const TempDir& folder, ClipCodec codec, bool inBandConfig)
{
    const std::vector<int64_t> presentationTimes = ReadPresentationTimes(folder.Path("frames.crc"));
    // Subtracting the earliest time makes `shown` start at 0: times 2, 5, 3, 4 become 0, 3, 1, 2.
    // This takes one tick for one frame.
    const int64_t first = presentationTimes.empty() ? 0 : *std::ranges::min_element(presentationTimes);
    Clip clip;
    for (size_t i = 0; i < presentationTimes.size(); ++i)
    {
        std::string packet = ReadFile(folder.Path(std::to_string(i)));
        if (packet.empty())
            throw std::runtime_error("ffmpeg made too few frames");
        if (codec == ClipCodec::H264)
            AddH264Frame(clip, packet, inBandConfig);
        else if (codec == ClipCodec::Mpeg4)
            AddMpeg4Frame(clip, packet, inBandConfig);
        else
            clip.frames.push_back({std::move(packet), true});
        clip.frames.back().shown = static_cast<int>(presentationTimes[i] - first);
    }
    return clip;
}

} // namespace

std::string Clip::Stream() const
{
    std::string stream = config;
    for (const ClipFrame& frame : frames)
        stream += frame.bytes;
    return stream;
}

Clip MakeClip(const ClipOptions& options)
{
    // A source that already has options continues them with a colon: "testsrc2" becomes
    // "testsrc2=size=320x240:rate=25", and "color=c=gray" becomes
    // "color=c=gray:size=320x240:rate=25".
    std::string graph = options.source + (options.source.find('=') == std::string::npos ? "=" : ":") +
                        "size=" + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        ":rate=" + std::to_string(options.rate);
    if (!options.filter.empty())
        graph += "," + options.filter;

    const TempDir folder;
    Arguments arguments{"-f", "lavfi", "-i", graph, "-frames:v", std::to_string(options.frames), "-threads", "1"};
    Extend(arguments, EncoderArguments(options));
    Extend(arguments, options.encoderOptions);
    Extend(arguments, PacketOutputs(folder));
    RunFfmpeg(arguments);
    Clip clip = ReadPackets(folder, options.codec, options.inBandConfig);
    if (std::ssize(clip.frames) != options.frames)
        throw std::runtime_error("ffmpeg made too few frames");
    return clip;
}

Clip ReadH264Clip(const std::string& path)
{
    const TempDir folder;
    Arguments arguments{"-f", "h264", "-i", path, "-c", "copy"};
    Extend(arguments, PacketOutputs(folder));
    RunFfmpeg(arguments);
    return ReadPackets(folder, ClipCodec::H264, false);
}

std::string MakeJpeg(int width, int height, const std::string& source)
{
    // Most sources round their size down to even.
    const std::string exactSize = "scale=" + std::to_string(width) + ":" + std::to_string(height);
    return MakeClip(
               {.codec = ClipCodec::Mjpeg, .width = width, .height = height, .frames = 1, .source = source, .filter = exactSize})
        .Stream();
}

std::vector<std::string> SplitNalUnits(std::string_view stream)
{
    std::vector<std::string> units;
    for (size_t start = stream.find(kShortStartCode); start != std::string_view::npos;)
    {
        start += kShortStartCode.size();
        const size_t next = stream.find(kShortStartCode, start);
        // For the last unit `next` is npos and substr cuts the oversized count at the end. In 00
        // 00 00 01 67 AA 00 00 00 01 68 the first unit is cut as 67 AA 00; its zero belongs to the
        // next 4-byte start code and is stripped. A NAL unit itself never ends in a zero byte.
        std::string_view unit = stream.substr(start, next - start);
        while (unit.ends_with('\0'))
            unit.remove_suffix(1);
        if (!unit.empty())
            units.emplace_back(unit);
        start = next;
    }
    return units;
}

std::string RunFfmpeg(const Arguments& arguments, std::string_view input)
{
    Arguments command{"ffmpeg", "-nostdin", "-v", "error", "-y", "-filter_threads", "1"};
    Extend(command, arguments);
    return RunOrThrow(command, input);
}

std::vector<std::string> DecodeWithFfmpeg(std::string_view bytes, int width, int height, const std::string& format)
{
    const TempDir folder;
    WriteFile(folder.Path("input"), bytes);
    Arguments arguments{"-xerror", "-err_detect", "explode", "-threads", "1"};
    if (!format.empty())
        Extend(arguments, {"-f", format});
    Extend(arguments,
           {"-i", folder.Path("input"), "-fps_mode", "passthrough", "-s", std::to_string(width) + "x" + std::to_string(height),
            "-sws_flags", "neighbor", "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
    const std::string raw = RunFfmpeg(arguments);

    std::vector<std::string> pictures;
    // Starting from size_t keeps the product out of int; 320x240 gives 230400 bytes a picture.
    const size_t size = size_t{3} * width * height;
    for (size_t offset = 0; offset + size <= raw.size(); offset += size)
        pictures.push_back(raw.substr(offset, size));
    return pictures;
}

std::string Probe(std::string_view bytes, const std::string& entries)
{
    const TempDir folder;
    WriteFile(folder.Path("input"), bytes);
    return RunOrThrow({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", entries, "-of",
                       "csv=p=0", folder.Path("input")});
}

double Psnr(std::string_view a, std::string_view b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    const auto* left = reinterpret_cast<const uint8_t*>(a.data());
    const auto* right = reinterpret_cast<const uint8_t*>(b.data());
    int64_t squares = 0;
    for (size_t i = 0, size = a.size(); i < size; ++i)
        squares += (left[i] - right[i]) * (left[i] - right[i]);
    // Equal pictures would divide by zero, hence the fixed 99. If every byte is off by 1, squares
    // equals the size and the result is about 48.1.
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / static_cast<double>(squares));
}

} // namespace test
