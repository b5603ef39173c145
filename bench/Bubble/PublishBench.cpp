// What it costs to publish one frame and have eight readers take it, for a small and a large frame. Building the frame, which
// copies it once out of the depacketiser, is timed apart.
#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/Typed/QVBubbleVideo.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace
{

// The best of several rounds, in nanoseconds a call.
template <class Work>
double Measure(int calls, Work work)
{
    std::chrono::duration<double, std::nano> best = std::chrono::hours(1);
    for (int round = 0; round < 10; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < calls; ++call)
            work();
        best = std::min<decltype(best)>(best, std::chrono::steady_clock::now() - start);
    }
    return best.count() / calls;
}

} // namespace

int main()
{
    for (const size_t size : {200, 200'000})
    {
        CQVBuffer frame(size);
        std::ranges::generate(frame, std::minstd_rand());
        CQVBubbleH264 bubble;
        const double build = Measure(500, [&] {
            bubble.Stamp({1, 1});
            bubble.SetFrame({}, frame);
        });
        bubble.SetKeyFrame(true);

        CQVBubbleDistributor distributor(25, 1000);
        std::array<CQVRingCursor, 8> cursors;
        std::array<CQVBubble, 8> copies;
        size_t missed = 0;
        const double publish = Measure(20'000, [&] {
            distributor.Add(bubble);
            for (size_t reader = 0; reader < cursors.size(); ++reader)
                missed += !distributor.ReadNextSynchronized(copies[reader], cursors[reader]);
        });
        if (missed != 0)
            return 1;
        std::printf("%7zu bytes: build %8.0f ns, publish to eight readers %5.0f ns\n", size, build, publish);
    }
}
