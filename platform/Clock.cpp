#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <optional>

namespace platform
{
namespace
{

constexpr int kFirstYearOfTm = 1900;

// A system clock that can be shifted or stopped.
class DrivenClock
{
public:
    explicit constexpr DrivenClock(clockid_t id) : m_id(id) {}

    int64_t NowUs() const { return SourceUs() + m_shiftUs.load(std::memory_order_relaxed); }
    void Advance(int64_t us) { m_shiftUs += us; }
    void Set(int64_t us) { m_shiftUs = us - SourceUs(); }
    void Freeze() { m_frozenUs = SourceUs(); }

    void Reset()
    {
        m_frozenUs = kRunning;
        m_shiftUs = 0;
    }

private:
    static constexpr int64_t kRunning = -1;

    int64_t SourceUs() const
    {
        if (const int64_t frozen = m_frozenUs.load(std::memory_order_relaxed); frozen != kRunning)
            return frozen;
        timespec now{};
        clock_gettime(m_id, &now);
        return now.tv_sec * 1'000'000 + now.tv_nsec / 1000;
    }

    clockid_t m_id;
    std::atomic<int64_t> m_frozenUs{kRunning};
    std::atomic<int64_t> m_shiftUs{0};
};

constinit DrivenClock g_ticks{CLOCK_MONOTONIC};
constinit DrivenClock g_wall{CLOCK_REALTIME};
constinit DrivenClock g_boot{CLOCK_BOOTTIME};
constinit std::atomic<void (*)()> g_testClockListener{nullptr};
constinit std::atomic<bool> g_testClockLives{false};
// Counted once a move has changed the clocks, and read before them, so that a read marked with a count has seen that move.
constinit std::atomic<uint64_t> g_testClockMoves{0};
constinit thread_local std::atomic<uint64_t>* t_readMark = nullptr;

void TellTestClockListener()
{
    g_testClockMoves.fetch_add(1, std::memory_order_release);
    if (void (*listener)() = g_testClockListener.load())
        listener();
}

int64_t ReadMarked(const DrivenClock& clock)
{
    std::atomic<uint64_t>* const mark = t_readMark;
    if (!mark || !g_testClockLives.load(std::memory_order_relaxed))
        return clock.NowUs();
    const uint64_t moves = g_testClockMoves.load(std::memory_order_acquire);
    const int64_t now = clock.NowUs();
    mark->store(moves, std::memory_order_relaxed);
    return now;
}

CivilTime Split(int64_t wallTimeMs, tm* (*split)(const time_t*, tm*))
{
    const int millisecond = static_cast<int>((wallTimeMs % 1000 + 1000) % 1000);
    const time_t seconds = wallTimeMs / 1000 - (wallTimeMs % 1000 < 0 ? 1 : 0);
    tm fields{};
    if (!split(&seconds, &fields))
        return {};
    return {.year = fields.tm_year + kFirstYearOfTm,
            .month = fields.tm_mon + 1,
            .day = fields.tm_mday,
            .hour = fields.tm_hour,
            .minute = fields.tm_min,
            .second = fields.tm_sec,
            .millisecond = millisecond,
            .dayOfWeek = fields.tm_wday,
            .dayOfYear = fields.tm_yday,
            .daylightSaving = fields.tm_isdst > 0,
            .utcOffsetSeconds = static_cast<int>(fields.tm_gmtoff)};
}

tm ToFields(const CivilTime& time)
{
    tm fields{};
    fields.tm_year = time.year - kFirstYearOfTm;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_isdst = -1;
    return fields;
}

int64_t Join(const CivilTime& time, time_t (*join)(tm*))
{
    tm fields = ToFields(time);
    return join(&fields) * 1000 + time.millisecond;
}

std::optional<int> OffsetAt(time_t utc)
{
    tm fields{};
    return localtime_r(&utc, &fields) ? std::optional(static_cast<int>(fields.tm_gmtoff)) : std::nullopt;
}

// The instant at which the offset from UTC changes, between `before` and `after`, which have different offsets.
time_t FindChange(time_t before, time_t after)
{
    const std::optional<int> offset = OffsetAt(before);
    while (after - before > 1)
    {
        const time_t middle = before + (after - before) / 2;
        (OffsetAt(middle) == offset ? before : after) = middle;
    }
    return after;
}

struct TLocalInstant
{
    time_t utc;
    bool skipped; // the change of the clocks passed over the local time, and `utc` is that change
};

// A local time that a change of the clocks repeats names the first of its two instants, and one that it skips names the
// change, whatever was converted before: mktime would choose by the offset of its previous call. A local time can only have
// one of the offsets in force a day either side of it.
std::optional<TLocalInstant> LocalToUtc(tm fields)
{
    constexpr time_t kDay = 86'400;
    const time_t asUtc = timegm(&fields);
    std::optional<time_t> first;
    std::optional<time_t> beforeChange; // by the later offset, which lands before the change that brings it
    std::optional<time_t> afterChange;  // by the earlier offset, which lands after the change that ends it
    for (const time_t probe : {asUtc - kDay, asUtc, asUtc + kDay})
    {
        const std::optional<int> offset = OffsetAt(probe);
        const std::optional<int> landed = offset ? OffsetAt(asUtc - *offset) : std::nullopt;
        if (!landed)
            return std::nullopt;
        const time_t candidate = asUtc - *offset;
        if (*landed == *offset)
            first = std::min(candidate, first.value_or(candidate));
        else if (*landed > *offset)
            afterChange = std::max(candidate, afterChange.value_or(candidate));
        else
            beforeChange = std::min(candidate, beforeChange.value_or(candidate));
    }
    if (first)
        return TLocalInstant{*first, false};
    if (beforeChange && afterChange && *beforeChange < *afterChange)
        return TLocalInstant{FindChange(*beforeChange, *afterChange), true};
    return std::nullopt;
}

} // namespace

int64_t TickUs()
{
    return ReadMarked(g_ticks);
}

int64_t BootTimeUs()
{
    return g_boot.NowUs();
}

int64_t WallTimeUs()
{
    return g_wall.NowUs();
}

CivilTime ToUtc(int64_t wallTimeMs)
{
    return Split(wallTimeMs, gmtime_r);
}

CivilTime ToLocal(int64_t wallTimeMs)
{
    return Split(wallTimeMs, localtime_r);
}

std::string TimeZoneName(int64_t wallTimeMs)
{
    const time_t seconds = wallTimeMs / 1000;
    tm fields{};
    return localtime_r(&seconds, &fields) && fields.tm_zone ? fields.tm_zone : "";
}

int64_t FromUtc(const CivilTime& time)
{
    return Join(time, timegm);
}

int64_t FromLocal(const CivilTime& time)
{
    if (const std::optional<TLocalInstant> instant = LocalToUtc(ToFields(time)))
        return instant->utc * 1000 + (instant->skipped ? 0 : time.millisecond);
    return Join(time, mktime);
}

TestClock::TestClock(Mode mode)
{
    g_testClockLives = true;
    if (mode == Mode::Frozen)
    {
        g_ticks.Freeze();
        g_wall.Freeze();
        g_boot.Freeze();
    }
}

TestClock::~TestClock()
{
    g_ticks.Reset();
    g_wall.Reset();
    g_boot.Reset();
    g_testClockLives = false;
    TellTestClockListener();
}

void TestClock::Advance(std::chrono::microseconds duration)
{
    g_ticks.Advance(duration.count());
    g_wall.Advance(duration.count());
    g_boot.Advance(duration.count());
    TellTestClockListener();
}

void TestClock::Suspend(std::chrono::microseconds duration)
{
    g_wall.Advance(duration.count());
    g_boot.Advance(duration.count());
    TellTestClockListener();
}

// The boot time runs with the ticks, so that the time suspended stays what it was.
void TestClock::SetTickMs(int64_t tickMs)
{
    const int64_t moved = tickMs * 1000 - g_ticks.NowUs();
    g_ticks.Advance(moved);
    g_boot.Advance(moved);
    TellTestClockListener();
}

void TestClock::SetWallTimeMs(int64_t wallTimeMs)
{
    g_wall.Set(wallTimeMs * 1000);
    TellTestClockListener();
}

void SetTestClockListener(void (*listener)())
{
    g_testClockListener = listener;
}

void MarkTestClockReads(std::atomic<uint64_t>* mark)
{
    t_readMark = mark;
}

bool IsTestClockAlive()
{
    return g_testClockLives.load(std::memory_order_relaxed);
}

uint64_t CountTestClockMoves()
{
    return g_testClockMoves.load(std::memory_order_acquire);
}

} // namespace platform
