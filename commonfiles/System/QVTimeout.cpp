/*
 * Measures elapsed time as the unsigned difference between the current tick and a start tick,
 * which stays right when the counter wraps. Start tick and duration share one atomic, so a reader
 * gets a matching pair. Start replaces the pair outright, while the restarts and LeaveOut derive a
 * new pair from the old one and publish it by compare-exchange.
 */
#include "System/QVTimeout.h"

#include "platform/Clock.h"

#include <algorithm>

void CQVTimeout::Start(uint32_t milliseconds)
{
    m_period = {platform::Tick32(), milliseconds};
}

uint32_t CQVTimeout::Restart()
{
    const uint32_t now = platform::Tick32();
    RestartAt(now);
    return now;
}

void CQVTimeout::RestartAt(uint32_t tick)
{
    Period period = m_period;
    // A failed exchange reloads the period, so a duration set meanwhile by Start is kept.
    while (!m_period.compare_exchange_weak(period, {tick, period.duration}))
    {
    }
}

void CQVTimeout::LeaveOut(uint32_t from, uint32_t to)
{
    // For 100 to 150, a start at 80 becomes 130, one at 120 becomes 150, and one at 150 stays.
    Period period = m_period;
    for (;;)
    {
        const bool beganBefore = static_cast<int32_t>(period.startTick - from) < 0;
        const bool beganWithin = !beganBefore && static_cast<int32_t>(period.startTick - to) < 0;
        if (!beganBefore && !beganWithin)
            return;
        const uint32_t start = beganBefore ? period.startTick + (to - from) : to;
        if (m_period.compare_exchange_weak(period, {start, period.duration}))
            return;
    }
}

// Here and below the period is read before the clock: a restart in between would otherwise look 49 days old.
bool CQVTimeout::IsExpiredRestart()
{
    Period period = m_period;
    const uint32_t now = platform::Tick32();
    // With a duration above 0, one of the threads that saw the same expired period wins the
    // exchange; the others get false.
    return now - period.startTick >= period.duration && m_period.compare_exchange_strong(period, {now, period.duration});
}

uint32_t CQVTimeout::GetElapsed() const
{
    const Period period = m_period;
    return platform::Tick32() - period.startTick;
}

uint32_t CQVTimeout::GetRemaining() const
{
    const Period period = m_period;
    return period.duration - std::min(period.duration, platform::Tick32() - period.startTick);
}

bool CQVTimeout::IsExpiredAt(uint32_t tick) const
{
    const Period period = m_period;
    const uint32_t elapsed = tick - period.startTick;
    const bool restartedSince = static_cast<int32_t>(elapsed) < 0;
    return period.duration == 0 || (!restartedSince && elapsed >= period.duration);
}
