#include "System/WallCourse.h"

#include "System/Log.h"
#include "System/QVTime.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{

constexpr int64_t kMillion = 1'000'000;
// A wall clock runs off the boot time by less than this share of the time, as a clock that a broken time service steers does:
// more is a step.
constexpr int64_t kRunOffShare = 100;
constexpr int kReadAttempts = 64; // past them a writer that lost the processor holds the course, and the wall clock is read

} // namespace

auto WallCourse::ReadClocks() -> TReading
{
    // The readings take a microsecond or so; a pair further apart than this was cut by another thread, or by a suspend, and is
    // read again.
    constexpr int64_t kCloseUs = 20;
    constexpr int kReadings = 8;
    constexpr int64_t kUnitsPerMicrosecond = kUnitsPerSecond / kMillion;
    int64_t apart = std::numeric_limits<int64_t>::max();
    TReading reading;
    for (int attempt = 0; attempt < kReadings && apart > kCloseUs; ++attempt)
    {
        const int64_t before = platform::BootTimeUs();
        const uint64_t now = GetCurrentFileTime();
        const int64_t after = platform::BootTimeUs();
        if (after - before < apart)
        {
            apart = after - before;
            reading.tick = (before + after) * kUnitsPerMicrosecond / 2;
            reading.wall = now;
        }
    }
    reading.suspended = platform::SuspendedUs() * kUnitsPerMicrosecond;
    reading.close = apart <= kCloseUs;
    return reading;
}

uint64_t WallCourse::WallTimeOf(int64_t tick)
{
    const TReading reading = ReadClocks();
    return static_cast<uint64_t>(tick + Shared().Follow(reading.tick, reading.wall, reading.suspended, reading.close));
}

uint64_t WallCourse::Now()
{
    const TReading reading = ReadClocks();
    return static_cast<uint64_t>(reading.tick + Shared().Follow(reading.tick, reading.wall, reading.suspended, reading.close));
}

WallCourse& WallCourse::Shared()
{
    static WallCourse course;
    return course;
}

int64_t WallCourse::Follow(int64_t tick, uint64_t wall, int64_t suspended, bool close)
{
    const int64_t seen = static_cast<int64_t>(wall) - tick;
    uint64_t version = 0;
    const std::optional<TState> state = Read(version);
    if (!state)
    {
        if (close && version == 0)
            (void)Write(version, {.fromTick = tick, .offset = seen, .target = seen, .suspended = suspended});
        return seen;
    }
    int64_t used = OffsetAt(*state, tick);
    const int64_t step = seen - state->target;
    const bool stepped = std::abs(step) > kReadingNoise;
    const bool steppedFar = std::abs(step) >= kSaidStep;
    const int64_t slept = suspended - state->suspended;
    // A wall clock that is read as it is goes on so until it steps.
    const bool readAsIs = state->readAsIs && !steppedFar;
    if (close && (stepped || slept >= kSaidStep))
    {
        const int64_t behind = std::abs(seen - used);
        // A move faster than any clock runs off is a step, however small. Since the last step the course came no nearer the
        // wall clock than `nearest`: where the wall clock now lies that much further from it, by moves that no step made while
        // the course moved towards it by the slew, it runs off beyond the slew.
        const bool jumped = steppedFar || std::abs(step) > (tick - state->fromTick) / kRunOffShare + kReadingNoise;
        const int64_t nearest = jumped ? behind : std::min(state->nearest, behind);
        const bool runsOff = !readAsIs && !jumped && behind >= state->nearest + kSaidStep;
        const bool slewed = behind <= kLargestSlewed && !readAsIs && !runsOff;
        TState next = *state;
        next.suspended = suspended;
        if (stepped)
            next = slewed ? TState{tick, used, seen, suspended, nearest, false}
                          : TState{tick, seen, seen, suspended, 0, readAsIs || runsOff};
        if (Write(version, next))
        {
            if (slept >= kSaidStep)
                SaySuspend(slept);
            if (steppedFar)
                SayStep(step, slewed);
            if (runsOff)
                SayRunsOff(seen - used);
            used = OffsetAt(next, tick);
        }
    }
    return std::abs(seen - used) <= kReadingNoise || (readAsIs && close) ? seen : used;
}

int64_t WallCourse::OffsetAt(const TState& state, int64_t tick)
{
    const int64_t room = std::max<int64_t>(0, tick - state.fromTick) * kMaxSlewPpm / kMillion;
    return state.offset + std::clamp(state.target - state.offset, -room, room);
}

std::optional<WallCourse::TState> WallCourse::Read(uint64_t& version) const
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
    {
        version = m_version.load(std::memory_order_acquire);
        if (version == 0)
            return std::nullopt;
        if (version % 2 != 0)
            continue;
        const TState state{m_fromTick.load(std::memory_order_relaxed), m_offset.load(std::memory_order_relaxed),
                           m_target.load(std::memory_order_relaxed),   m_suspended.load(std::memory_order_relaxed),
                           m_nearest.load(std::memory_order_relaxed),  m_readAsIs.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_version.load(std::memory_order_relaxed) == version)
            return state;
    }
    return std::nullopt;
}

// Another thread that moves the course at the same instant saw the same step: only one of them writes it and says it.
bool WallCourse::Write(uint64_t version, const TState& state)
{
    if (version % 2 != 0 || !m_version.compare_exchange_strong(version, version + 1, std::memory_order_relaxed))
        return false;
    std::atomic_thread_fence(std::memory_order_release);
    m_fromTick.store(state.fromTick, std::memory_order_relaxed);
    m_offset.store(state.offset, std::memory_order_relaxed);
    m_target.store(state.target, std::memory_order_relaxed);
    m_suspended.store(state.suspended, std::memory_order_relaxed);
    m_nearest.store(state.nearest, std::memory_order_relaxed);
    m_readAsIs.store(state.readAsIs, std::memory_order_relaxed);
    m_version.store(version + 2, std::memory_order_release);
    return true;
}

void WallCourse::SayStep(int64_t step, bool slewed)
{
    const double seconds = static_cast<double>(std::abs(step)) / kUnitsPerSecond;
    const char* way = step > 0 ? "ahead" : "back";
    if (slewed)
        QV_WARNING(
            "system",
            "the server's wall clock stepped %s by %.3f s : the times of what is recorded keep their course and follow it by "
            "%d ppm, in step with it again in %.0f min",
            way, seconds, static_cast<int>(kMaxSlewPpm), seconds * kMillion / kMaxSlewPpm / 60);
    else
        QV_WARNING("system", "the server's wall clock stepped %s by %.3f s : the times of what is recorded take the step at once",
                   way, seconds);
}

void WallCourse::SaySuspend(int64_t slept)
{
    QV_WARNING("system", "the machine was suspended for %.3f s : the times of what is recorded go on by the wall clock at once",
               static_cast<double>(slept) / kUnitsPerSecond);
}

void WallCourse::SayRunsOff(int64_t behind)
{
    QV_WARNING("system",
               "the server's wall clock runs off its boot time by more than the %d ppm that the times of what is recorded "
               "follow, and has run %.3f s %s of them : they take it at once, and follow it as it reads",
               static_cast<int>(kMaxSlewPpm), static_cast<double>(std::abs(behind)) / kUnitsPerSecond,
               behind > 0 ? "ahead" : "back");
}
