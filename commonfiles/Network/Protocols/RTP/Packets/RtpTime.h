// Between RTP timestamps, which count ticks of a payload's clock in 32 bits, and the server's times in units of 100 ns.
// Pure functions and constants, for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class CQVBuffer;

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

// Lengthens a block of sound by the whole groups of samples nearest to `span`, each a repeat of a group of the block, spread
// evenly over it, so that its first and last samples stay where they are: what a clock that runs slow leaves between two blocks
// is filled as a resampler would, sample after sample. What was put in, as CutSound gives it.
TSoundCut StretchSound(CQVBuffer& block, uint64_t span, int clockRate, int bitsPerTick);
// Shortens a block of sound by the whole groups of samples nearest to `span`, taken out evenly over it and never its first or
// last: what a clock that runs fast lays over the block before is taken out as a resampler would, so that the block's first
// sample keeps its place. Nothing where that would leave less than one group between two taken out. What was taken out.
TSoundCut SqueezeSound(CQVBuffer& block, uint64_t span, int clockRate, int bitsPerTick);

// Follows the timestamps of one stream across their wraps. They may step back a little, as they do around B frames.
class RtpTimeline
{
public:
    uint64_t ToTime(uint32_t timestamp, int clockRate);

private:
    std::optional<int64_t> m_ticks;
};

// The media time of what a sender sends, which its RTP times count at the rate that its description gives: it runs with each
// frame's time on the clock that all the source's tracks share (a bubble's, which the media clock gave it in the server's time,
// corrected already), so that a client that counts at that rate stays in step with the sender reports, whatever rate the camera's
// own clock kept. The frame's own time (such as its camera's RTP time) places the frames that come out of order, as B frames
// do: a frame whose own time lies back from the highest so far, by no more than `reorder`, lies as far back from that frame's
// media time. And a step forward that agrees with the shared clock's to within a thousandth keeps its exact size, so that the
// blocks of a sound follow each other sample for sample. Any other step of the own times moves nothing. A jump of the
// shared clock that leaves the readings (the instants at which the sender read the frames) by more than 10 s (the server's clock
// was set) moves nothing either. A block of sound that begins where the one before it ended, to within a millisecond and a
// thousandth of its length, begins there, so that its RTP times run with the samples given, whatever its times round to.
// Every frame that its own time does not place back lies at least one tick of `clockRate` after the frame before it, so that
// the RTP times rise strictly: frames whose shared times lie closer than that (a stream's times that were made to rise a unit
// at a time, up to 10 ms behind) would otherwise share one RTP time, which a player takes for one instant.
// Times in units of 100 ns. A value, used on the thread of its owner alone.
class RtpSenderTimeline
{
public:
    explicit RtpSenderTimeline(int64_t reorder, int clockRate = 0);

    // `duration`: how long the frame lasts by its samples, for a block of sound; 0 for anything else.
    uint64_t Follow(uint64_t ownTime, uint64_t sharedTime, uint64_t readTime, uint64_t duration = 0);
    // How far after the end of the last block's samples, in the media time that the RTP times count, a block of sound that
    // begins at `sharedTime` begins (less than 0 where it begins before that end); nothing after a frame that is no such block.
    std::optional<int64_t> AfterLastBlock(uint64_t sharedTime) const;
    // The instant on the shared clock that the last media time stands for, as the sender reports date it.
    uint64_t GetSharedTime() const;

private:
    struct TFrame
    {
        int64_t ownTime;
        int64_t sharedTime;
        int64_t readTime;
        int64_t mediaTime;
        int64_t duration;
    };

    int64_t m_reorder;
    int64_t m_leastStep;  // one tick of the clock, rounded up
    int64_t m_offset = 0; // of the shared clock from the media time
    std::optional<TFrame> m_last;
    std::optional<TFrame> m_lead; // the frame with the highest own time, which the reordered ones follow
};
