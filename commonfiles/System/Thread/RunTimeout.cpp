#include "System/Thread/RunTimeout.h"

#include "System/Thread/ThreadPauses.h"
#include "platform/Clock.h"

void RunTimeout::Start(uint32_t milliseconds)
{
    m_timeout.Start(milliseconds);
    m_lastLook = platform::Tick32();
    m_pausesSeen = ThreadPauses::Count();
}

bool RunTimeout::IsExpired() const
{
    const uint32_t tick = platform::Tick32();
    Look(tick);
    return m_timeout.IsExpired();
}

bool RunTimeout::IsExpiredAt(uint32_t tick) const
{
    Look(tick);
    return m_timeout.IsExpiredAt(tick);
}

// A tick read before the last look (at the start of a step that then started the time-out) has nothing new to leave out.
void RunTimeout::Look(uint32_t tick) const
{
    if (static_cast<int32_t>(tick - m_lastLook) <= 0)
        return;
    const uint32_t pauses = ThreadPauses::Count();
    if (pauses != m_pausesSeen)
        m_timeout.LeaveOut(m_lastLook, tick);
    m_pausesSeen = pauses;
    m_lastLook = tick;
}
