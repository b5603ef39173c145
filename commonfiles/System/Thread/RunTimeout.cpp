#include "System/Thread/RunTimeout.h"

#include "System/Thread/ThreadPauses.h"
#include "platform/Clock.h"

RunTimeout::RunTimeout() : m_lastLook(platform::Tick32()), m_pausesSeen(ThreadPauses::Count()) {}

bool RunTimeout::IsExpired() const
{
    Look(platform::Tick32());
    return m_timeout.IsExpired();
}

bool RunTimeout::IsExpiredAt(uint32_t tick) const
{
    Look(tick);
    return m_timeout.IsExpiredAt(tick);
}

uint32_t RunTimeout::GetRemaining() const
{
    Look(platform::Tick32());
    return m_timeout.GetRemaining();
}

// A tick read before the last look (at the start of a step that has looked since) has nothing new to leave out.
void RunTimeout::Look(uint32_t tick) const
{
    const uint32_t last = m_lastLook.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(tick - last) <= 0)
        return;
    const uint32_t pauses = ThreadPauses::Count();
    if (pauses != m_pausesSeen.exchange(pauses, std::memory_order_relaxed))
        m_timeout.LeaveOut(last, tick);
    m_lastLook.store(tick, std::memory_order_relaxed);
}
