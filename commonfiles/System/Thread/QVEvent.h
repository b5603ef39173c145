// A signal from one thread to others. Once set, it stays set.
#pragma once

#include "System/Thread/QVThread.h"

#include <mutex>

class CQVEvent
{
public:
    void Set()
    {
        // A waiter may destroy the event as soon as it sees it set, so it must not see that before we are done with it.
        const std::lock_guard lock(m_mutex);
        m_set = true;
        m_changed.Notify();
    }

    bool IsSet() const
    {
        const std::lock_guard lock(m_mutex);
        return m_set;
    }

    // False at the time-out, and when the calling CQVThread is asked to stop.
    [[nodiscard]] bool Wait(uint32_t milliseconds) const
    {
        return CQVThread::WaitUntil(
                   m_changed, [this] { return IsSet(); }, milliseconds) == CQVThread::WaitResult::Ready;
    }

    const WakeSource& GetWakeSource() const { return m_changed; }

private:
    mutable std::mutex m_mutex;
    bool m_set = false;
    WakeSource m_changed;
};
