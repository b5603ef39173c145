// The wall time that the frames of the sources' clocks are dated by: the machine's wall clock, read against the boot time
// (platform::BootTimeUs, the ticks and the time that the machine spent suspended), whose steps it follows by at most
// kMaxSlewPpm. The boot time does not step, and runs on through a suspend as the wall clock does, so the wall clock less the
// boot time moves only where somebody or a time service set the clock (a clock that runs off its rate and is steered moves
// both alike). While the two agree within what a reading is off by, the wall clock is taken as it reads, and a wall clock
// whose rate runs up to kMaxSlewPpm off the boot time is followed as it runs. A step of up to kLargestSlewed is not taken at
// once: the course goes on from where it stood and moves towards the wall clock by kMaxSlewPpm of the boot time (a step of
// 2 s in about 67 minutes), so that a recording's times neither jump nor go back, no file ends there, and every track of every
// source, whose frames are all dated here, stays in step with the others. A larger step, as of a clock set by hand, is the
// clock that was set: the course takes it at once, as the stores then do too. Each step of kSaidStep or more is said once.
// A wall clock that runs off the boot time by more than kMaxSlewPpm, as one that a broken time service steers, is one that no
// slew follows: the course, slewing towards it, falls further behind. Once it lies kSaidStep further from the wall clock than
// it came to since the last step, that is said once, the wall clock is taken at once, and from then on as it reads, until the
// clock steps again, so that the times neither lag the wall clock without end nor catch it up by one large unsaid step.
// A suspend of the machine is no step, and moves nothing; one of kSaidStep or more is said once.
//
// The instants given are on the boot time, as the arrivals of the frames that the media clocks place are, so that a suspend is
// to them what a process held up is, which their clocks bridge.
//
// One process-wide course (Shared) serves every stream's thread; a test makes its own. Reading it takes no lock: the course is
// a sequence of four values that a writer replaces whole, and a reader that met a writer reads again. A reading moves the
// course only where its clocks were read close together, so that a thread that lost the processor between them, or a suspend
// that fell between them, moves nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

class WallCourse
{
    struct TReading
    {
        int64_t tick = 0; // of the boot time, at the wall clock's reading
        uint64_t wall = 0;
        int64_t suspended = 0; // since the machine started, in the same units
        bool close = false;
    };
    static TReading ReadClocks();

public:
    static constexpr int64_t kMaxSlewPpm = 500;
    static constexpr int64_t kUnitsPerSecond = 10'000'000; // of FILETIME, and of the boot time that is given
    static constexpr int64_t kReadingNoise = kUnitsPerSecond / 10'000;
    static constexpr int64_t kLargestSlewed = 10 * kUnitsPerSecond;
    static constexpr int64_t kSaidStep = kUnitsPerSecond / 100;

    // The wall time (FILETIME) less the boot time (in the same units) to date an instant by, from a reading of the wall clock
    // that gave `wall` at `tick` of the boot time, when the machine had been suspended for `suspended` (same units) since it
    // started. `close`: the reading's clocks were read close together.
    int64_t Follow(int64_t tick, uint64_t wall, int64_t suspended, bool close);

    // The wall time (FILETIME) of an instant of the boot time (in the units above), on the shared course: the wall clock is read
    // between two readings of the boot time that lie close together, so that a thread that loses the processor between the two
    // clocks moves nothing. Now is the instant of the reading itself: what everything that the server stamps is dated by, so
    // that a camera's frames, its events and what has no clock of its own keep one time after the wall clock was set.
    static uint64_t WallTimeOf(int64_t tick);
    static uint64_t Now();

    static WallCourse& Shared();

private:
    struct TState
    {
        int64_t fromTick = 0;  // of the boot time
        int64_t offset = 0;    // of the course at fromTick
        int64_t target = 0;    // what the wall clock less the boot time read last
        int64_t suspended = 0; // when the course last moved or said a suspend
        int64_t nearest = 0;   // the least that the course lay from the wall clock since the wall clock last stepped
        bool readAsIs = false; // the wall clock ran off beyond the slew, and is taken as it reads
    };

    static int64_t OffsetAt(const TState& state, int64_t tick);
    std::optional<TState> Read(uint64_t& version) const;
    bool Write(uint64_t version, const TState& state);
    static void SayStep(int64_t step, bool slewed);
    static void SaySuspend(int64_t slept);
    static void SayRunsOff(int64_t behind);

    std::atomic<uint64_t> m_version{0}; // odd while a writer replaces the values; 0 before the first reading
    std::atomic<int64_t> m_fromTick{0};
    std::atomic<int64_t> m_offset{0};
    std::atomic<int64_t> m_target{0};
    std::atomic<int64_t> m_suspended{0};
    std::atomic<int64_t> m_nearest{0};
    std::atomic<bool> m_readAsIs{false};
};
