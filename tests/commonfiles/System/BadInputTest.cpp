#include "System/QVBadInput.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

// Drops that keep coming are one episode, however long it lasts; a quiet spell ends it, and the next drop opens another.
TEST(BadInput, SaysAnEpisodeOnceAtItsStartAndAtItsEnd)
{
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const test::LogCapture log(LogLevel::Error);
    CQVBadInput badInput;
    std::string label = "Entrance - 1";
    badInput.SetLabel([&] { return label; });

    for (int second = 0; second < 60; ++second)
    {
        badInput.Note(second % 3 == 0 ? "truncated jpeg" : "picture larger than 2 MiB");
        clock.Advance(1s);
        badInput.Step();
    }
    EXPECT_EQ(log.Count("bad input"), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("error) - stream Entrance - 1 : bad input from the camera, dropped : truncated jpeg")) << log.Text();

    clock.Advance(std::chrono::milliseconds(CQVBadInput::kQuietMs - 1000 - 1));
    badInput.Step();
    EXPECT_EQ(log.Count("bad input"), 1u);
    clock.Advance(1ms);
    label = "Hall - 1";
    badInput.Step();
    EXPECT_TRUE(log.Contains("stream Hall - 1 : end of bad input from the camera, 60 dropped in 59 s : 'truncated jpeg' (20), "
                             "'picture larger than 2 MiB' (40)"))
        << log.Text();
    EXPECT_FALSE(badInput.IsOpen());

    // A drop after the quiet spell, but before any frame looked, closes the old episode first.
    badInput.Note("truncated jpeg");
    clock.Advance(std::chrono::milliseconds(CQVBadInput::kQuietMs));
    badInput.Note("truncated jpeg");
    EXPECT_EQ(log.Count("bad input from the camera, dropped"), 3u);
    EXPECT_EQ(log.Count("end of bad input from the camera, 1 dropped in 0 s : 'truncated jpeg' (1)"), 1u) << log.Text();
    badInput.End();
    badInput.End();
    EXPECT_EQ(log.Count("end of bad input"), 3u);
}

} // namespace
