// Processor time of the steps that every 1080p camera pays for, the decoder's beside ffmpeg's own on the same clip.
// `video_bench --floor CLIP` only decodes an H.264 file as a camera's pipeline does, in a bare loop: bench/run's floor.
// `video_bench --paced CLIP [decoders [seconds [rounds]]]` decodes it on as many threads at once, each paced as a camera at 25
// frames/s, one frame every 40 ms or k frames back to back every k times 40 ms, beside the bare loop: what a decoder's waking
// costs.
// `video_bench --codecs` measures what a camera that records and detects costs in MJPEG over HTTP, RTP/JPEG, MxPEG and MPEG-4,
// beside ffmpeg's full decoding of the same stream.
#include "Network/Protocols/RTP/Packets/QVRTPDecoder.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "Video/Codecs/JpegCheck.h"
#include "Video/Codecs/MxPEGKeyFrames.h"
#include "Video/Codecs/QVDecoderMJPEG.h"
#include "Video/Codecs/QVDecoderMXPEG.h"
#include "Video/Codecs/QVDecoderVideo.h"
#include "Video/QVPicture.h"
#include "support/Bitmaps.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace
{

constexpr int kFrames = 250;
constexpr int kCameraSpeedLevel = 2; // what a camera's pipeline asks for

// The process's own clock is exact; the children's time comes in whole ticks, which the long ffmpeg runs make up for.
double ProcessorMs(int who)
{
    if (who == RUSAGE_SELF)
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return 1e3 * static_cast<double>(now.tv_sec) + 1e-6 * static_cast<double>(now.tv_nsec);
    }
    rusage usage{};
    getrusage(who, &usage);
    return 1e3 * static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-3 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The best of five, since other work on the machine only ever adds.
double Measure(const char* name, int frames, const std::function<void()>& work, int who = RUSAGE_SELF)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run)
    {
        const double start = ProcessorMs(who);
        work();
        best = std::min(best, (ProcessorMs(who) - start) / frames);
    }
    std::printf("%-44s %7.3f ms a frame\n", name, best);
    return best;
}

void MeasureStep(const char* name, const std::function<void()>& step)
{
    constexpr int kRepeats = 20;
    Measure(name, kRepeats, [&] {
        for (int i = 0; i < kRepeats; ++i)
            step();
    });
}

// Decodes the whole clip as a camera's pipeline does, or with every picture deblocked; the last picture stays for more steps.
TPicturePtr DecodeClip(const test::Clip& clip, bool deblockKeyFramesOnly)
{
    CQVDecoderH264 decoder;
    decoder.SetDeblockKeyFramesOnly(deblockKeyFramesOnly);
    decoder.Configure(0, 0, 0, kCameraSpeedLevel);
    decoder.Decode(AsBytes(clip.config));
    TFrameCounter counter = 0;
    TPicturePtr picture;
    for (const test::ClipFrame& frame : clip.frames)
    {
        decoder.Decode(AsBytes(frame.bytes));
        if (TPicturePtr next = decoder.GetPicture(counter))
            picture = std::move(next);
    }
    return picture;
}

int MeasureFloor(const std::string& path)
{
    const test::Clip clip = test::ReadH264Clip(path);
    const auto frames = static_cast<int>(clip.frames.size());
    bool ok = frames > 0;
    Measure("floor", std::max(frames, 1), [&] { ok = ok && DecodeClip(clip, true); });
    return ok ? 0 : 1;
}

constexpr int64_t kFrameNs = 40'000'000;

int64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

enum class EWait
{
    None,  // the bare loop
    Sleep, // as a camera's decoder, until its input has a frame
    Spin,  // on the processor, which keeps its clock and its caches to itself; one thread only, for comparison
};

struct Pacing
{
    const char* name;
    bool allDecoders; // else one thread
    int batch;        // frames decoded back to back at each wake-up
    EWait wait;
};

// Batches of 30 are longer than a key frame interval, and the analysis interval would never allow them: the limit.
constexpr std::array kPacings{
    Pacing{"bare loop, one thread", false, 1, EWait::None},
    Pacing{"one decoder, spinning to each frame", false, 1, EWait::Spin},
    Pacing{"one decoder, 1 a wake-up", false, 1, EWait::Sleep},
    Pacing{"one decoder, 5 a wake-up", false, 5, EWait::Sleep},
    Pacing{"all decoders, 1 a wake-up", true, 1, EWait::Sleep},
    Pacing{"all decoders, 2 a wake-up", true, 2, EWait::Sleep},
    Pacing{"all decoders, 3 a wake-up", true, 3, EWait::Sleep},
    Pacing{"all decoders, 5 a wake-up", true, 5, EWait::Sleep},
    Pacing{"all decoders, 30 a wake-up", true, 30, EWait::Sleep},
};

void WaitUntil(int64_t dueNs, EWait wait)
{
    if (wait == EWait::Spin)
    {
        while (MonotonicNs() < dueNs)
        {
        }
        return;
    }
    const timespec due{static_cast<time_t>(dueNs / 1'000'000'000), static_cast<long>(dueNs % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR)
    {
    }
}

// The decoder's first group of pictures fills its pools and caches, which a camera pays once.
constexpr int kWarmUpFrames = 10;

struct Used
{
    int64_t ns = 0;
    int frames = 0;
};

// One camera's decoder, whose first frame comes `offsetNs` after the start: the processor time of the frames after its warm-up.
Used DecodePaced(const test::Clip& clip, const Pacing& pacing, int frames, int64_t offsetNs)
{
    CQVDecoderH264 decoder;
    decoder.SetDeblockKeyFramesOnly(true);
    decoder.Configure(0, 0, 0, kCameraSpeedLevel);
    decoder.Decode(AsBytes(clip.config));
    TFrameCounter counter = 0;
    const int64_t start = MonotonicNs() + offsetNs;
    Used used;
    for (int index = 0; index < frames; index += pacing.batch)
    {
        // A batch starts once its last frame would have arrived.
        if (pacing.wait != EWait::None)
            WaitUntil(start + int64_t{index + pacing.batch - 1} * kFrameNs, pacing.wait);
        const int64_t before = ThreadCpuNs();
        const int end = std::min(frames, index + pacing.batch);
        for (int frame = index; frame < end; ++frame)
        {
            decoder.Decode(AsBytes(clip.frames[static_cast<size_t>(frame) % clip.frames.size()].bytes));
            (void)decoder.GetPicture(counter);
        }
        if (index >= kWarmUpFrames)
            used = {used.ns + ThreadCpuNs() - before, used.frames + end - index};
    }
    return used;
}

// Processor time a frame in ms, over `decoders` threads at once, their wake-ups spread evenly over the time of a batch.
double MeasurePacing(const test::Clip& clip, const Pacing& pacing, int decoders, int frames)
{
    std::vector<Used> used(static_cast<size_t>(decoders));
    std::vector<std::thread> threads;
    for (int index = 0; index < decoders; ++index)
        threads.emplace_back([&, index] {
            used[static_cast<size_t>(index)] = DecodePaced(clip, pacing, frames, kFrameNs * pacing.batch * index / decoders);
        });
    for (std::thread& thread : threads)
        thread.join();
    Used total;
    for (const Used& each : used)
        total = {total.ns + each.ns, total.frames + each.frames};
    return 1e-6 * static_cast<double>(total.ns) / std::max(total.frames, 1);
}

int ParseCount(int argc, char** argv, int index, int fallback)
{
    int value = fallback;
    if (index < argc)
        std::from_chars(argv[index], argv[index] + std::strlen(argv[index]), value);
    return std::max(value, 1);
}

int MeasurePaced(int argc, char** argv)
{
    const test::Clip clip = test::ReadH264Clip(argv[2]);
    if (clip.frames.empty())
        return 1;
    const int decoders = ParseCount(argc, argv, 3, 16);
    const int seconds = ParseCount(argc, argv, 4, 3);
    const int rounds = ParseCount(argc, argv, 5, 8);
    const int frames = std::max(seconds * static_cast<int>(1'000'000'000 / kFrameNs), 2 * kWarmUpFrames);
    // Short runs of each pacing in turn, so that a change of the machine's load falls on all of them: their median counts.
    std::array<std::vector<double>, kPacings.size()> figures;
    for (int round = 0; round < rounds; ++round)
        for (size_t index = 0; index < kPacings.size(); ++index)
        {
            const Pacing& pacing = kPacings[index];
            figures[index].push_back(MeasurePacing(clip, pacing, pacing.allDecoders ? decoders : 1, frames));
        }
    const auto median = [](std::vector<double> runs) {
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    };
    const double bare = median(figures[0]);
    std::printf("%d decoders, %d runs of %d s each: median (best to worst)\n", decoders, rounds, seconds);
    for (size_t index = 0; index < kPacings.size(); ++index)
    {
        const auto [best, worst] = std::minmax_element(figures[index].begin(), figures[index].end());
        const double typical = median(figures[index]);
        std::printf("%-38s %6.3f ms a frame (%.3f to %.3f), %5.2f times the bare loop\n", kPacings[index].name, typical, *best,
                    *worst, typical / bare);
    }
    return 0;
}

} // namespace

// What detection asks of a picture: a thumbnail of at most 45 columns, as MotionMeter makes it.
TImageSize GetThumbnailSize(TImageSize size)
{
    constexpr int kMostColumns = 45;
    const int factor = std::max(1, (size.width + kMostColumns - 1) / kMostColumns);
    return {size.width / factor, std::max(1, size.height / factor)};
}

// The detection's side of a JPEG: the picture that the image buffer hands it, and its thumbnail, decoded at an eighth.
bool TakeThumbnail(ByteSpan file, CQVBuffer& thumbnail, CQVBuffer& work)
{
    auto jpeg = std::make_shared<CQVJpeg>();
    if (!jpeg->Load(file))
        return false;
    const TImageSize size{jpeg->GetWidth(), jpeg->GetHeight()};
    const CQVPicture picture(std::move(jpeg), size);
    return picture.ToPacked(thumbnail, GetThumbnailSize(size), work);
}

// Detection at its default interval of 166 ms takes one frame in five of 25 a second; every frame is its upper bound.
constexpr std::array kAnalysedOneIn{1, 5};

struct CodecCase
{
    const char* name;
    double theirs; // ffmpeg's full decoding, ms a frame
    std::function<bool(int analysedOneIn)> ours;
};

void PrintCodecCase(const CodecCase& codec, int frames)
{
    std::printf("%s\n", codec.name);
    for (const int oneIn : kAnalysedOneIn)
    {
        bool ok = true;
        char label[64];
        std::snprintf(label, sizeof label, "  ours, one frame in %d analysed", oneIn);
        const double ours = Measure(label, frames, [&] { ok = codec.ours(oneIn) && ok; });
        std::printf("%-44s %7.2f%s\n", "  ratio to ffmpeg's decoding", ours / codec.theirs, ok ? "" : " (failed)");
    }
}

int MeasureCodecs()
{
    constexpr int kCodecFrames = 100;
    const test::ClipOptions motion{
        .width = 1920, .height = 1080, .frames = kCodecFrames, .keyInterval = 25, .filter = "scroll=h=0.004"};
    test::ClipOptions mjpegOptions = motion;
    mjpegOptions.codec = test::ClipCodec::Mjpeg;
    mjpegOptions.encoderOptions = {"-q:v", "4"};
    const test::Clip mjpeg = test::MakeClip(mjpegOptions);
    test::ClipOptions mpeg4Options = motion;
    mpeg4Options.codec = test::ClipCodec::Mpeg4;
    mpeg4Options.encoderOptions = {"-b:v", "4M"};
    const test::Clip mpeg4 = test::MakeClip(mpeg4Options);
    const test::TempDir folder;
    const auto ffmpegDecoding = [&](const std::string& name, const test::Arguments& input) {
        test::Arguments arguments{"-threads", "1"};
        arguments.insert(arguments.end(), input.begin(), input.end());
        arguments.insert(arguments.end(), {"-f", "null", "-"});
        return Measure(
            name.c_str(), kCodecFrames, [&] { test::RunFfmpeg(arguments); }, RUSAGE_CHILDREN);
    };

    // MJPEG over HTTP: a multipart stream, cut by the splitter.
    std::string multipart;
    for (const test::ClipFrame& frame : mjpeg.frames)
        multipart += "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(frame.bytes.size()) +
                     "\r\n\r\n" + frame.bytes + "\r\n";
    test::WriteFile(folder.Path("clip.mjpeg"), mjpeg.Stream());
    const double mjpegTheirs = ffmpegDecoding("ffmpeg, MJPEG", {"-f", "mjpeg", "-i", folder.Path("clip.mjpeg")});
    CQVBuffer thumbnail, work;
    const auto overHttp = [&](int oneIn) {
        CQVDecoderMJPEG splitter;
        splitter.Reset();
        int index = 0;
        bool ok = true;
        jpeg::ScanGuard guard;
        splitter.SetFrameHandler([&](ByteSpan frame, uint32_t) {
            ok = !guard.Check(frame) && ok; // as the stream publishes it
            if (index++ % oneIn == 0)
                ok = TakeThumbnail(frame, thumbnail, work) && ok;
        });
        constexpr size_t kReadSize = 64 * 1024;
        for (size_t at = 0; at < multipart.size(); at += kReadSize)
            splitter.Push(AsBytes(std::string_view(multipart).substr(at, kReadSize)));
        return ok && index == kCodecFrames;
    };

    // RTP/JPEG: each frame packetised once, ahead, then depacketised and detected as a camera's would be.
    std::vector<std::vector<CQVRTPPacket>> packets;
    CQVRTPEncoderJpeg packetiser;
    packetiser.Init(26, 1);
    std::string rebuilt;
    {
        CQVRTPDecoderJpeg depacketiser;
        depacketiser.Init(0, 0, 0);
        for (size_t index = 0; index < mjpeg.frames.size(); ++index)
        {
            packetiser.Packetise(AsBytes(mjpeg.frames[index].bytes), static_cast<uint32_t>(3600 * index));
            auto& frame = packets.emplace_back();
            for (CQVRTPPacket packet; packetiser.GetPacket(packet);)
            {
                depacketiser.PushPacket(packet);
                frame.push_back(packet);
            }
            CQVBuffer file;
            uint32_t timestamp = 0;
            if (depacketiser.GetFrame(file, timestamp))
                rebuilt += file.GetText();
        }
    }
    test::WriteFile(folder.Path("rebuilt.mjpeg"), rebuilt);
    const double rtpTheirs = ffmpegDecoding("ffmpeg, RTP/JPEG as rebuilt", {"-f", "mjpeg", "-i", folder.Path("rebuilt.mjpeg")});
    const auto overRtp = [&](int oneIn) {
        CQVRTPDecoderJpeg depacketiser;
        depacketiser.Init(0, 0, 0);
        int index = 0;
        bool ok = true;
        jpeg::ScanGuard guard;
        for (const auto& frame : packets)
        {
            for (const CQVRTPPacket& packet : frame)
                depacketiser.PushPacket(packet);
            CQVBuffer file;
            uint32_t timestamp = 0;
            if (!depacketiser.GetFrame(file, timestamp))
                return false;
            ok = !guard.Check(file) && ok;
            if (index++ % oneIn == 0)
                ok = TakeThumbnail(file, thumbnail, work) && ok;
        }
        return ok;
    };

    // MxPEG: the camera's frames, every macroblock sent, as files for ffmpeg's MxPEG decoder.
    std::vector<std::string> whole;
    for (size_t index = 0; index < mjpeg.frames.size(); ++index)
    {
        test::WriteFile(folder.Path("mxpeg" + std::to_string(index)), mjpeg.frames[index].bytes);
        whole.push_back(mjpeg.frames[index].bytes);
    }
    const double mxpegTheirs = ffmpegDecoding("ffmpeg, MxPEG", {"-f", "image2", "-c:v", "mxpeg", "-i", folder.Path("mxpeg%d")});
    // And as most cameras send it: a frame with every macroblock once a second, the others with the top quarter of the rows,
    // which a frame's scan codes first, so that a mask of those takes them from it.
    std::vector<std::string> partial;
    {
        constexpr int kColumns = 1920 / 16;
        constexpr int kRows = 1080 / 16 + 1;
        constexpr int kChangedRows = kRows / 4;
        std::string mask((kColumns * kRows + 7) / 8, '\0');
        for (int index = 0; index < kColumns * kChangedRows; ++index)
            mask[static_cast<size_t>(index / 8)] = static_cast<char>(mask[static_cast<size_t>(index / 8)] | 0x80 >> index % 8);
        const std::string payload = "MXM" + std::string(9, '\0') + mask;
        const size_t length = payload.size() + 2;
        const std::string comment =
            std::string("\xFF\xFE") + static_cast<char>(length >> 8) + static_cast<char>(length) + payload;
        for (size_t index = 0; index < mjpeg.frames.size(); ++index)
        {
            std::string frame = mjpeg.frames[index].bytes;
            if (index % 25 != 0)
                frame.insert(2, comment);
            test::WriteFile(folder.Path("partial" + std::to_string(index)), frame);
            partial.push_back(std::move(frame));
        }
    }
    // As a camera that keeps its own long refresh sends it: the first frame whole, the others the top quarter.
    std::vector<std::string> wholeOnce = partial;
    for (size_t index = 25; index < wholeOnce.size(); index += 25)
        wholeOnce[index] = partial[index + 1];
    const double partialTheirs =
        ffmpegDecoding("ffmpeg, MxPEG, partial frames", {"-f", "image2", "-c:v", "mxpeg", "-i", folder.Path("partial%d")});
    // The camera's decoder keeps each picture uncoded, and detection takes its thumbnail from the picture that the image buffer
    // hands it, reduced to 640 columns or fewer.
    const auto mxpegCamera = [&](const std::vector<std::string>& frames, int oneIn) {
        CQVDecoderMXPEG decoder;
        decoder.Reset();
        TFrameCounter counter = 0;
        bool ok = true;
        for (int index = 0; index < kCodecFrames; ++index)
        {
            decoder.Decode(AsBytes(frames[static_cast<size_t>(index)]));
            const TPicturePtr picture = decoder.GetPicture(counter);
            ok = picture && ok;
            if (!picture || index % oneIn != 0)
                continue;
            const TPicturePtr seen = picture->Reduced(4);
            ok = seen && seen->ToPacked(thumbnail, GetThumbnailSize(seen->GetImageSize()), work) && ok;
        }
        return ok;
    };

    // MPEG-4: every frame decoded, as the H.264 line does, and the thumbnail taken from the planes.
    test::WriteFile(folder.Path("clip.m4v"), mpeg4.Stream());
    const double mpeg4Theirs = ffmpegDecoding("ffmpeg, MPEG-4", {"-f", "m4v", "-i", folder.Path("clip.m4v")});
    const auto mpeg4Camera = [&](int oneIn) {
        CQVDecoderMPEG4 decoder;
        decoder.Configure(0, 0, 0);
        decoder.Decode(AsBytes(mpeg4.config));
        TFrameCounter counter = 0;
        int pictures = 0;
        bool ok = true;
        for (int index = 0; index < kCodecFrames; ++index)
        {
            decoder.Decode(AsBytes(mpeg4.frames[static_cast<size_t>(index)].bytes));
            const TPicturePtr picture = decoder.GetPicture(counter);
            pictures += picture != nullptr;
            if (picture && index % oneIn == 0)
                ok = picture->ToPacked(thumbnail, GetThumbnailSize(picture->GetImageSize()), work) && ok;
        }
        return ok && pictures > 0;
    };

    const std::array cases{
        CodecCase{"MJPEG over HTTP, 1080p", mjpegTheirs, overHttp}, CodecCase{"RTP/JPEG, 1080p", rtpTheirs, overRtp},
        CodecCase{"MxPEG, every macroblock sent, 1080p", mxpegTheirs, [&](int oneIn) { return mxpegCamera(whole, oneIn); }},
        CodecCase{"MxPEG, a quarter of the macroblocks between key frames, 1080p", partialTheirs,
                  [&](int oneIn) { return mxpegCamera(partial, oneIn); }},
        CodecCase{"MPEG-4, 1080p, 4 Mbit/s", mpeg4Theirs, mpeg4Camera}};
    for (const CodecCase& codec : cases)
        PrintCodecCase(codec, kCodecFrames);

    // The thumbnail alone, as detection takes it now, and from the JPEG decoded whole and halved to 640 columns or fewer; and the
    // walk of its scan that every JPEG of a camera passes before it is published.
    bool ok = true;
    // What an MxPEG stream pays to make its own whole pictures (MxPEGKeyFrames), 25 frames a second.
    for (const auto& [name, frames] : {std::pair{"  MxPEG stream's own whole pictures, a whole frame a second", &partial},
                                       std::pair{"  the same, the first frame whole only", &wholeOnce}})
        Measure(name, kCodecFrames, [&, frames = frames] {
            MxPEGKeyFrames keys;
            uint32_t tick = 0;
            int replaced = 0;
            for (const std::string& frame : *frames)
                replaced += keys.Take(AsBytes(frame), tick += 40) == MxPEGKeyFrames::Outcome::Replaced;
            ok = replaced == (frames == &partial ? 0 : 1) && ok; // 2 s apart
        });
    Measure("  MJPEG scan walked against its size, alone", kCodecFrames, [&] {
        for (const test::ClipFrame& frame : mjpeg.frames)
            ok = !jpeg::CheckScan(AsBytes(frame.bytes)) && ok;
    });
    Measure("  MJPEG thumbnail, decoded at an eighth", kCodecFrames, [&] {
        for (const test::ClipFrame& frame : mjpeg.frames)
            ok = TakeThumbnail(AsBytes(frame.bytes), thumbnail, work) && ok;
    });
    Measure("  MJPEG thumbnail, decoded whole", kCodecFrames, [&] {
        for (const test::ClipFrame& frame : mjpeg.frames)
        {
            CQVJpeg jpeg;
            CQVBitmap bitmap;
            ok = jpeg.Load(AsBytes(frame.bytes)) && jpeg.Decode(bitmap) && bitmap.Reduce(4) &&
                 bitmap.ResizeToBuffer(thumbnail, 44, 25, work) && ok;
        }
    });
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--floor")
        return MeasureFloor(argv[2]);
    if (argc >= 3 && std::string_view(argv[1]) == "--paced")
        return MeasurePaced(argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--codecs")
        return MeasureCodecs();

    // The cameras of bench/run: constant motion at 4 Mbit/s.
    const test::Clip clip =
        test::MakeClip({.width = 1920,
                        .height = 1080,
                        .frames = kFrames,
                        .keyInterval = 25,
                        .filter = "scroll=h=0.004",
                        .encoderOptions = {"-preset", "veryfast", "-bf", "0", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "4M"}});
    const test::TempDir folder;
    test::WriteFile(folder.Path("clip.h264"), clip.Stream());

    const auto runFfmpeg = [&] { test::RunFfmpeg({"-threads", "1", "-i", folder.Path("clip.h264"), "-f", "null", "-"}); };
    const double theirs = Measure("ffmpeg -threads 1 -f null", kFrames, runFfmpeg, RUSAGE_CHILDREN);
    TPicturePtr picture;
    const double light = Measure("H.264 decoding, key frames deblocked", kFrames, [&] { picture = DecodeClip(clip, true); });
    const double ours = Measure("H.264 decoding, no reader", kFrames, [&] { picture = DecodeClip(clip, false); });
    std::printf("%-44s %7.2f\n", "ratio, key frames deblocked", light / theirs);
    std::printf("%-44s %7.2f\n", "ratio", ours / theirs);

    CQVBitmap full, reduced;
    CQVBuffer packed, work;
    CQVJpeg jpeg;
    CQVDecoderMXPEG mxpeg;
    bool ok = picture != nullptr;
    MeasureStep("picture to 1920 x 1080 BGR", [&] { ok = ok && picture->ToBitmap(full); });
    MeasureStep("picture to 480 x 270 BGR", [&] { ok = ok && picture->ToBitmap(reduced, {480, 270}); });
    MeasureStep("480 x 270 resampled to 160 x 90", [&] { ok = ok && reduced.ResizeToBuffer(packed, 160, 90, work); });
    MeasureStep("480 x 270 resampled to 43 x 24", [&] { ok = ok && reduced.ResizeToBuffer(packed, 43, 24, work); });
    const TPicturePtr quarter = picture ? picture->Reduced(4) : nullptr;
    MeasureStep("picture to 43 x 24 straight from its planes", [&] {
        ok = ok && quarter && quarter->ToPacked(packed, {43, 24}, work);
    });
    MeasureStep("JPEG encoding, quality 70", [&] { ok = ok && jpeg.Encode(full, 70); });
    MeasureStep("JPEG decoding", [&] { ok = ok && jpeg.Decode(full); });
    MeasureStep("JPEG decoding at a quarter", [&] { ok = ok && jpeg.Decode(reduced, 2); });
    MeasureStep("MxPEG, every macroblock sent", [&] { mxpeg.Decode(jpeg.GetBytes()); });
    return ok ? 0 : 1;
}
