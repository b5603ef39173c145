// What motion detection adds to the decoding of a 1080p, 25 frames/s, 4 Mbit/s stream. It should stay below a tenth. With B
// pictures, also what the decoder saves by leaving out the frames that neither detection nor any other reader takes.
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "support/Clips.h"

#include <cstdio>
#include <ctime>

namespace
{

struct Pass
{
    double decodingMs = 0;
    double analysingMs = 0;
    int pictures = 0;
};

double Milliseconds(std::clock_t ticks)
{
    return 1e3 * static_cast<double>(ticks) / CLOCKS_PER_SEC;
}

// As a camera's pipeline decodes and detects, one frame every 40 ms.
Pass Detect(const test::Clip& clip, bool leavingOut)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const auto images = std::make_shared<CQVBubbleImageBuffer>();
    CQVBubbleFilterVideoDecoder decoder;
    decoder.ConfigureForCamera(leavingOut ? images : nullptr);
    CQVBubbleFilterAnalyseDetection motion;
    motion.SetDecodedInput(images);

    std::clock_t decoding = 0;
    std::clock_t analysing = 0;
    Pass pass;
    for (const test::ClipFrame& frame : clip.frames)
    {
        CQVBubbleH264 bubble;
        bubble.Stamp({});
        bubble.SetFrame(AsBytes(clip.config), AsBytes(frame.bytes));

        const std::clock_t start = std::clock();
        if (CQVBubble picture; decoder.Decode(bubble, picture))
        {
            images->Add(picture);
            ++pass.pictures;
        }
        const std::clock_t decoded = std::clock();
        motion.ThreadStep();
        decoding += decoded - start;
        analysing += std::clock() - decoded;
        clock.Advance(std::chrono::milliseconds(40));
    }
    pass.decodingMs = Milliseconds(decoding);
    pass.analysingMs = Milliseconds(analysing);
    return pass;
}

test::Clip MakeCameraClip(const test::Arguments& reordering)
{
    test::Arguments options{"-b:v", "4M", "-preset", "veryfast"};
    options.insert(options.end(), reordering.begin(), reordering.end());
    return test::MakeClip({.width = 1920, .height = 1080, .frames = 250, .keyInterval = 50, .encoderOptions = options});
}

} // namespace

int main()
{
    const Pass plain = Detect(MakeCameraClip({}), true);
    std::printf("decoding %.0f ms, analysis %.1f ms: %.3f of the decoding\n", plain.decodingMs, plain.analysingMs,
                plain.analysingMs / plain.decodingMs);

    // The best of three each way, since other work on the machine only ever adds.
    const test::Clip reordered = MakeCameraClip({"-bf", "2", "-b-pyramid", "none"});
    Pass whole{1e300}, lighter{1e300};
    for (int run = 0; run < 3; ++run)
    {
        const Pass each = Detect(reordered, false);
        const Pass less = Detect(reordered, true);
        whole = each.decodingMs < whole.decodingMs ? each : whole;
        lighter = less.decodingMs < lighter.decodingMs ? less : lighter;
    }
    std::printf(
        "with B pictures: every frame decoded %.0f ms (%d pictures), those nobody takes left out %.0f ms (%d): %.1f %% less\n",
        whole.decodingMs, whole.pictures, lighter.decodingMs, lighter.pictures,
        100 * (1 - lighter.decodingMs / whole.decodingMs));
}
