// Between RTP timestamps, which count ticks of a payload's clock in 32 bits, and the server's times in units of 100 ns.
// Pure functions and constants, for any thread.
#pragma once

#include <algorithm>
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

// The smallest delay between two clocks, over the last one to two windows of 5 s: it follows a drift between them, and no burst
// of late frames drags it along. Times in units of 100 ns. A value, used on the thread of its owner alone.
class RtpDelayFloor
{
public:
    void Watch(int64_t delay, int64_t arrival);
    bool IsSet() const { return m_set; }
    int64_t Get() const { return std::min(m_windowDelay, m_earlierDelay); } // 0 before the first delay

private:
    bool m_set = false;
    int64_t m_windowStart = 0;
    int64_t m_windowDelay = 0;  // the smallest in this window
    int64_t m_earlierDelay = 0; // in the one before
};

// What a sender makes of one source's frames, each with its own time (such as a camera's RTP time) and its arrival on the clock
// that all tracks share. The media time runs as the frames' own times do, and across a jump of theirs as their arrivals do, so
// that a client sees no gap where the source had none. The shared clock's time of a media time is the media time moved by the
// smallest delay of the last seconds' arrivals (RtpDelayFloor). Times in units of 100 ns.
// A value, used on the thread of its owner alone.
class RtpSenderTimeline
{
public:
    // The media time of the next frame.
    uint64_t Follow(uint64_t ownTime, uint64_t arrival);
    // Of a media time that Follow gave; 0 before the first frame.
    uint64_t GetSharedTime(uint64_t mediaTime) const;

private:
    struct TFrame
    {
        int64_t ownTime;
        int64_t arrival;
        int64_t mediaTime;
    };

    std::optional<TFrame> m_last;
    RtpDelayFloor m_delay;
};
