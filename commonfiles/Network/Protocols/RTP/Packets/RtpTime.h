// Between RTP timestamps, which count ticks of a payload's clock in 32 bits, and the server's times in units of 100 ns.
// Pure functions and constants, for any thread.
#pragma once

#include <cstdint>
#include <optional>

// Both take half a tick off, and give 0 where that would go below zero or the clock rate is not positive.
uint64_t RtpTicksToTime(uint64_t ticks, int clockRate);
uint32_t TimeToRtpTimestamp(uint64_t time, int clockRate);

// Follows the timestamps of one stream across their wraps. They may step back a little, as they do around B frames.
class RtpTimeline
{
public:
    uint64_t ToTime(uint32_t timestamp, int clockRate);

private:
    std::optional<int64_t> m_ticks;
};

// The media time of what a sender sends, from each frame's own time (such as a camera's RTP time, which gives the exact
// spacing), its time on the clock that all the source's tracks share (a bubble's, which the camera's clock gave it) and the
// instant at which the sender read it. The media time runs as the frames' own times do, back a little too, as around B frames.
// Where it has drifted from the shared clock by more than `resync` (a clock at another rate than it says), it steps back to it,
// so that a client keeps the tracks in step; a jump of the shared clock that leaves the readings by more than 10 s (the server's
// clock was set) moves nothing. Times in units of 100 ns. A value, used on the thread of its owner alone.
class RtpSenderTimeline
{
public:
    explicit RtpSenderTimeline(int64_t resync) : m_resync(resync) {}

    uint64_t Follow(uint64_t ownTime, uint64_t sharedTime, uint64_t readTime);

private:
    struct TFrame
    {
        int64_t ownTime;
        int64_t sharedTime;
        int64_t readTime;
        int64_t mediaTime;
    };

    int64_t m_resync;
    int64_t m_offset = 0; // of the shared clock from the media time
    std::optional<TFrame> m_last;
};
