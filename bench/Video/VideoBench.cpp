// Processor time of the steps that every 1080p camera pays for, the decoder's beside ffmpeg's own on the same clip.
// `video_bench --floor CLIP` only decodes an H.264 file as a camera's pipeline does, in a bare loop: bench/run's floor.
#include "Video/Codecs/QVDecoderMXPEG.h"
#include "Video/Codecs/QVDecoderVideo.h"
#include "support/Bitmaps.h"

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--floor")
        return MeasureFloor(argv[2]);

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
