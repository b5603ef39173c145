// What motion detection adds to the decoding of a 1080p, 25 frames/s, 4 Mbit/s stream. It should stay below a tenth.
#include "Bubble/Filters/Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "support/Clips.h"

#include <cstdio>
#include <ctime>

int main()
{
    const test::Clip clip = test::MakeClip({.width = 1920,
                                            .height = 1080,
                                            .frames = 250,
                                            .keyInterval = 50,
                                            .encoderOptions = {"-b:v", "4M", "-preset", "veryfast"}});

    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const auto images = std::make_shared<CQVBubbleImageBuffer>();
    CQVBubbleFilterVideoDecoder decoder;
    decoder.Configure(1, 0, 0, 0);
    CQVBubbleFilterAnalyseDetection motion;
    motion.SetDecodedInput(images);

    std::clock_t decoding = 0;
    std::clock_t analysing = 0;
    for (const test::ClipFrame& frame : clip.frames)
    {
        CQVBubbleH264 bubble;
        bubble.Stamp({});
        bubble.SetFrame(AsBytes(clip.config), AsBytes(frame.bytes));

        const std::clock_t start = std::clock();
        if (CQVBubble picture; decoder.Decode(bubble, picture))
            images->Add(picture);
        const std::clock_t decoded = std::clock();
        motion.ThreadStep();
        decoding += decoded - start;
        analysing += std::clock() - decoded;
        clock.Advance(std::chrono::milliseconds(40));
    }
    std::printf("decoding %.0f ms, analysis %.1f ms: %.3f of the decoding\n", 1e3 * decoding / CLOCKS_PER_SEC,
                1e3 * analysing / CLOCKS_PER_SEC, static_cast<double>(analysing) / decoding);
}
