// The sound of a camera put on its pictures' clock by its sender reports: what it does with good reports, with none, with one
// track's only, and with reports that it cannot use.
#include "Network/Protocols/RTP/Client/RtspAudioSync.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{

using Track = RtspAudioSync::Track;

constexpr int64_t kMs = 10'000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int64_t kVideoPeriod = 40 * kMs;
constexpr int64_t kBlock = 20 * kMs;
constexpr int kVideoRate = 90'000;
constexpr int kAudioRate = 8000;
constexpr int64_t kExpectedShift = 60 * kMs;
constexpr std::string_view kSource = "rtsp://camera:554";

uint32_t Ticks(int64_t time, int rate)
{
    return static_cast<uint32_t>(time * rate / kSecond);
}

// A camera that takes a picture every 40 ms and a block of sound every 20 ms. Its pictures arrive 100 ms after they were taken,
// its sound 40 ms after its last sample, so that the sound is to be stamped 60 ms later than it comes. Its RTP clocks and its
// wall clock each start at a value of their own.
struct Camera
{
    Camera() { sync.Start(kVideoRate, kAudioRate, kSource); }

    uint32_t VideoTimestamp(int64_t taken) const { return 0xF000'0000u + Ticks(taken, kVideoRate); }
    uint32_t AudioTimestamp(int64_t taken) const
    {
        const int64_t slow = std::max<int64_t>(taken - soundSlowsAt, 0);
        return 12'345u + audioJump + Ticks(taken - slow, kAudioRate) + Ticks(slow, kAudioRate / 2);
    }
    static uint64_t NtpTime(int64_t taken)
    {
        const auto seconds = static_cast<uint64_t>(taken / kSecond);
        return ((uint64_t{3'976'000'000} + seconds) << 32) + (static_cast<uint64_t>(taken % kSecond) << 32) / kSecond;
    }

    void Report(Track track, int64_t taken, int64_t ntpJump = 0)
    {
        sync.AddReport(track, NtpTime(taken + ntpJump), track == Track::Video ? VideoTimestamp(taken) : AudioTimestamp(taken));
    }

    // Until `end` on the camera's clock, with a report of each track that `reports` names every 5 s. Gives each block's shift,
    // and checks that the sound's times run on, by no more than half a block faster or slower than it came.
    std::vector<int64_t> Play(int64_t end, std::vector<Track> reports = {Track::Video, Track::Audio})
    {
        std::vector<int64_t> shifts;
        for (; now < end; now += kBlock)
        {
            if (now % (5 * kSecond) == 0)
                for (const Track track : reports)
                    Report(track, now);
            if (now % kVideoPeriod == 0)
                sync.AddVideoFrame(VideoTimestamp(now), kArrivalStart + now + videoDelay);
            const int64_t arrival = kArrivalStart + now + kBlock + audioDelay;
            const int64_t shift = sync.AddAudioBlock(AudioTimestamp(now), kBlock, arrival);
            if (lastStamp)
            {
                EXPECT_LE(std::abs(arrival + shift - *lastStamp - kBlock), kBlock / 2) << now / kMs << " ms";
            }
            lastStamp = arrival + shift;
            shifts.push_back(shift);
        }
        return shifts;
    }

    static constexpr int64_t kArrivalStart = 77 * kSecond;
    RtspAudioSync sync;
    int64_t now = 0;
    int64_t videoDelay = 100 * kMs;
    int64_t audioDelay = 40 * kMs;
    int64_t soundSlowsAt = std::numeric_limits<int64_t>::max() / 2;
    uint32_t audioJump = 0;
    std::optional<int64_t> lastStamp;
};

} // namespace

TEST(RtspAudioSync, PutsTheSoundWhereItsPicturesAreOnceBothTracksHaveAReport)
{
    const test::LogCapture log(LogLevel::Warning);
    Camera camera;
    for (const int64_t shift : camera.Play(6 * kSecond, {}))
        EXPECT_EQ(shift, 0);
    for (const int64_t shift : camera.Play(15 * kSecond, {Track::Video}))
        EXPECT_EQ(shift, 0);

    // The shift comes in steps of half a block, then holds, whatever the network adds to the delays now and then.
    const std::vector<int64_t> shifts = camera.Play(19 * kSecond);
    ASSERT_GE(shifts.size(), 7u);
    EXPECT_EQ(shifts[0], kBlock / 2);
    EXPECT_EQ(shifts[5], kExpectedShift);
    for (; camera.now < 30 * kSecond; camera.videoDelay = 100 * kMs + (camera.now % 3) * 20 * kMs)
        EXPECT_EQ(camera.Play(camera.now + kBlock).back(), kExpectedShift);

    // A new session starts from the times of arrival again.
    camera.sync.Start(kVideoRate, kAudioRate, kSource);
    camera.lastStamp.reset();
    for (const int64_t shift : camera.Play(36 * kSecond, {Track::Audio}))
        EXPECT_EQ(shift, 0);
    EXPECT_FALSE(camera.sync.IsUnusable());
    EXPECT_EQ(log.Text(), "");
}

// Whatever makes the reports unusable, the sound goes back to the times of its arrival by half a block at a time, and that is
// said once.
TEST(RtspAudioSync, GoesBackToTheArrivalsWhenTheReportsCannotBeUsed)
{
    struct Fault
    {
        const char* name;
        std::function<void(Camera&)> make;
        const char* said;
    };
    const std::vector<Fault> faults{
        {"a report that jumps", [](Camera& camera) { camera.Report(Track::Video, camera.now, 2 * 3600 * kSecond); },
         "its video track's report is 7200000 ms off the time of its rtp clock"},
        {"a sound clock that runs at half its rate", [](Camera& camera) { camera.soundSlowsAt = camera.now; },
         "its audio track's report is 1490 ms off the time of its rtp clock"},
        {"timestamps that jump ahead of the reports", [](Camera& camera) { camera.audioJump = 7200 * kAudioRate; },
         "they put its sound 7200060 ms from its arrival"},
        {"pictures that come far later than their sound", [](Camera& camera) { camera.videoDelay = 2 * kSecond; },
         "they put its sound 1960 ms from its arrival"},
    };
    for (const Fault& fault : faults)
    {
        SCOPED_TRACE(fault.name);
        const test::LogCapture log(LogLevel::Warning);
        Camera camera;
        camera.Play(7 * kSecond);
        ASSERT_EQ(camera.Play(camera.now + kBlock).back(), kExpectedShift);
        fault.make(camera);
        const std::vector<int64_t> shifts = camera.Play(25 * kSecond);
        EXPECT_TRUE(camera.sync.IsUnusable());
        EXPECT_EQ(shifts.back(), 0);
        EXPECT_EQ(log.Count("rtsp://camera:554: the camera's sender reports cannot be used, "), 1u) << log.Text();
        EXPECT_TRUE(log.Contains(fault.said)) << log.Text();
    }
}
