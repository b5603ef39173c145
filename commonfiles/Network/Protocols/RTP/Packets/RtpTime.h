// Between RTP timestamps, which count ticks of a payload's clock in 32 bits, and the server's times in units of 100 ns.
// Pure functions and constants, for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Both take half a tick off, and give 0 where that would go below zero or the clock rate is not positive.
uint64_t RtpTicksToTime(uint64_t ticks, int clockRate);
uint32_t TimeToRtpTimestamp(uint64_t time, int clockRate);

// A cut into a block of sound, at whole groups of samples whose codes fill whole bytes (8 samples of G.726 at 24 kbit/s, 1 of
// G.711 or L16): how many samples it leaves out, the bytes that they fill, and how long they last.
struct TSoundCut
{
    uint64_t samples = 0;
    size_t bytes = 0;
    uint64_t time = 0; // in units of 100 ns
};

enum class CutRounding
{
    Down,   // leaves out no more than the span, so that no sound is lost that lies beyond it
    Nearest // to the group whose edge lies nearest to the span's end
};

// Of the first `span` (in units of 100 ns) of a block at `clockRate` samples a second, `bitsPerTick` bits each (of every
// channel); nothing where either is not positive.
TSoundCut CutSound(uint64_t span, int clockRate, int bitsPerTick, CutRounding rounding);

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
