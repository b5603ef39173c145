// A time-out of silence that counts only the time that the process ran. What a peer sent while the process was held up (stopped,
// suspended, or behind other work of the machine) waits in a socket or with another thread, and is taken in once the process
// runs again: the peer was not silent all that time. So whenever ThreadPauses has noticed a hold-up since the last look, the time
// from that look to this one does not count. Its owner looks often (at every step of its thread, a few times a second), so
// little more than the hold-up itself is left out, and a thread that wakes late notes it before its step looks (QVThread). One
// that looks only seldom gives its peer at most one more whole period after a hold-up.
//
// Any thread may start and restart it; the looks (IsExpired, IsExpiredAt, GetRemaining) come from one thread at a time.
#pragma once

#include "System/QVTimeout.h"

#include <atomic>
#include <cstdint>

class RunTimeout
{
public:
    RunTimeout(); // expired, as a CQVTimeout that was never started
    explicit RunTimeout(uint32_t milliseconds) : RunTimeout() { Start(milliseconds); }
    RunTimeout(const RunTimeout&) = delete;
    RunTimeout& operator=(const RunTimeout&) = delete;

    void Start(uint32_t milliseconds) { m_timeout.Start(milliseconds); }
    void Restart() { m_timeout.Restart(); }
    void RestartAt(uint32_t tick) { m_timeout.RestartAt(tick); } // a tick count that the caller has just read

    [[nodiscard]] bool IsExpired() const;
    // At a tick count that the caller read a moment ago; a restart since then, with a later tick, is no expiry.
    [[nodiscard]] bool IsExpiredAt(uint32_t tick) const;
    uint32_t GetRemaining() const;
    uint32_t GetDuration() const { return m_timeout.GetDuration(); }

private:
    void Look(uint32_t tick) const;

    mutable CQVTimeout m_timeout;
    mutable std::atomic<uint32_t> m_lastLook;
    mutable std::atomic<uint32_t> m_pausesSeen;
};
