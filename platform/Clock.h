// Every tick and every date of both programs comes from here, so that a test can drive them (TestClock).
// All functions are lock-free or re-entrant and may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace platform
{

// Monotonic time since the machine started. It stands still during a suspend.
int64_t TickUs();

// The ticks and the time that the machine spent suspended: it runs on through a suspend, as the wall clock and every peer's
// clock do, so that to what is timed by a peer's clock a suspend is a pause, not a step of that clock.
int64_t BootTimeUs();

// How long the machine was suspended since it started: its boot time less the ticks.
inline int64_t SuspendedUs()
{
    const int64_t ticks = TickUs();
    return BootTimeUs() - ticks;
}

inline int64_t TickMs()
{
    return TickUs() / 1000;
}

// Wraps every 49.7 days: compare two of them by unsigned subtraction only.
inline uint32_t Tick32()
{
    return static_cast<uint32_t>(TickMs());
}

// Time since 1970-01-01 UTC. It jumps when somebody sets the machine's clock.
int64_t WallTimeUs();

inline int64_t WallTimeMs()
{
    return WallTimeUs() / 1000;
}

inline int64_t WallTimeSeconds()
{
    return WallTimeUs() / 1'000'000;
}

// A date and a time of day as a calendar shows them.
struct CivilTime
{
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    // Filled by ToUtc and ToLocal, ignored by FromUtc and FromLocal.
    int dayOfWeek = 4; // 0 is Sunday
    int dayOfYear = 0; // 0 is 1 January
    bool daylightSaving = false;
    int utcOffsetSeconds = 0; // local time minus UTC

    bool operator==(const CivilTime&) const = default;
};

CivilTime ToUtc(int64_t wallTimeMs);

// By the time zone's rule for that date.
CivilTime ToLocal(int64_t wallTimeMs);

// The zone's abbreviation at that date, such as "CEST".
std::string TimeZoneName(int64_t wallTimeMs);

// Both give milliseconds since 1970 UTC. A field that is out of range carries into the next one. A local time that a change of
// the clocks repeats names the first of its two instants (the one of summer time, in autumn), and one that the change skips names
// the change itself: in spring, 02:30 in Paris is 03:00 summer time. Whatever was converted before.
int64_t FromUtc(const CivilTime& time);
int64_t FromLocal(const CivilTime& time);

inline CivilTime LocalNow()
{
    return ToLocal(WallTimeMs());
}

inline CivilTime UtcNow()
{
    return ToUtc(WallTimeMs());
}

// Today's local time minus UTC.
inline int UtcOffsetSeconds()
{
    return LocalNow().utcOffsetSeconds;
}

// Drives the clocks of the whole process for as long as it lives; one at a time. After each move it calls the listener below, so
// that a thread asleep until some tick looks at the time again. Its destructor puts the real clocks back, so stop the threads
// under test first.
class TestClock
{
public:
    enum class Mode
    {
        Running, // real time goes on, plus what Advance adds
        Frozen   // only Advance moves time
    };

    explicit TestClock(Mode mode = Mode::Running);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // Moves the ticks, the boot time and the wall time together.
    void Advance(std::chrono::microseconds duration);

    // The machine sleeps that long: the wall time and the boot time move, the ticks stand still.
    void Suspend(std::chrono::microseconds duration);

    // Each moves one clock and leaves the other; the boot time goes with the ticks.
    void SetTickMs(int64_t tickMs);
    void SetWallTimeMs(int64_t wallTimeMs);
};

// The one function that every move of a TestClock calls, on the thread that moved it; the threads' library names it.
void SetTestClockListener(void (*listener)());

// For a test that moves a TestClock a step at a time and must know who has seen a move: while a TestClock lives, each read of the
// ticks (what time-outs count) on the calling thread stores in `*mark` the count of moves that the read has seen. Null ends it.
void MarkTestClockReads(std::atomic<uint64_t>* mark);
uint64_t CountTestClockMoves(); // every move of every TestClock so far, its end included
bool IsTestClockAlive();

} // namespace platform
