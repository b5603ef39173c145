// A stream whose source's clock places its frames stamps each at the instant that it was given, however long its thread took
// between the placing and the push: a server that is held up under load, or that works through a backlog, moves no frame.
#include "Periphs/Audio/QVAudioBasic.h"
#include "System/QVTime.h"
#include "TestDrivers.h"
#include "support/Bubbles/Bubbles.h"

#include "platform/Clock.h"

namespace
{

using namespace std::chrono_literals;

constexpr int64_t kUnitsPerMicrosecond = 10;
constexpr auto kSpacing = 40ms;
constexpr auto kDelay = 100ms; // of each frame's instant before it is placed, as a network's

// How long the thread is held up between placing each frame and pushing it.
constexpr std::array kHeldUp{0ms, 8ms, 0ms, 30ms, 500ms, 0ms};

class StreamStamps : public testing::TestWithParam<bool> // sound, else pictures
{
protected:
    StreamStamps()
    {
        m_camera.ChooseDefaultSettings();
        m_camera.ApplySettings();
    }

    // The thread is held up between the frame's placing, when it hands its instant over, and its push.
    void Push(std::optional<int64_t> placed, std::chrono::microseconds heldUp = {})
    {
        CQVVideoBasic& video = *m_camera.GetVideoList(0)->GetHead();
        if (!GetParam())
            video.SetStampInstant(placed);
        m_clock.Advance(heldUp);
        if (GetParam())
        {
            m_sound->PushAudio(BubbleType::G711MuLaw, AsBytes(std::string_view("\x7F\x7F")), {8000, 8, 1}, 1, placed);
            return;
        }
        const uint8_t frame[] = {0, 0, 0, 1, 0x65, 0x88};
        video.PushH264({}, frame, 1);
        video.SetStampInstant(std::nullopt);
    }

    const CQVBubbleDistributor& Distributor() const
    {
        return GetParam() ? *m_sound->GetDistributor() : *m_camera.GetVideoList(0)->GetHead()->GetDistributor();
    }

    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    TestCamera m_camera;
    CQVAudioBasic* m_sound = m_camera.Attach(std::make_unique<CQVAudioGeneric>());
};

TEST_P(StreamStamps, KeepThePlacedInstantsHoweverLateTheFramesArePushed)
{
    std::vector<uint64_t> expected;
    for (const auto heldUp : kHeldUp)
    {
        m_clock.Advance(kSpacing);
        const int64_t placed = (platform::BootTimeUs() - std::chrono::microseconds(kDelay).count()) * kUnitsPerMicrosecond;
        expected.push_back(GetCurrentFileTime() - std::chrono::microseconds(kDelay).count() * kUnitsPerMicrosecond);
        Push(placed, heldUp);
    }
    // With no instant, a frame is stamped when it is pushed.
    m_clock.Advance(kSpacing);
    expected.push_back(GetCurrentFileTime());
    Push(std::nullopt);

    std::vector<uint64_t> stamped;
    for (const CQVBubble& bubble : test::ReadAll(Distributor()))
        stamped.push_back(bubble.GetTime());
    EXPECT_EQ(stamped, expected);
}

INSTANTIATE_TEST_SUITE_P(, StreamStamps, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Sound" : "Pictures"; });

} // namespace
