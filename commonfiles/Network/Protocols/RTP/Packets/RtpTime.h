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

// The media time of what a sender sends, from each frame's own time (such as a camera's RTP time, which gives the exact spacing)
// and the instant at which the sender read it. The media time runs as the frames' own times do, back a little too, as around B
// frames, but across a jump of theirs (a step that leaves the readings' by more than 10 s) as their readings do, so that a client
// sees no gap where the source had none. Times in units of 100 ns. A value, used on the thread of its owner alone.
class RtpSenderTimeline
{
public:
    uint64_t Follow(uint64_t ownTime, uint64_t readTime);

private:
    struct TFrame
    {
        int64_t ownTime;
        int64_t readTime;
        int64_t mediaTime;
    };

    std::optional<TFrame> m_last;
};
