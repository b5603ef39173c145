// A time-out of silence that counts only the time that the process ran. What a peer sent while the process was held up (stopped,
// suspended, or behind other work of the machine) waits in a socket or with another thread, and is taken in once the process
// runs again: the peer was not silent all that time. So whenever ThreadPauses has noticed a hold-up since the last look, the time
// from that look to this one does not count. The owner looks at every step of its thread, a few times a second, so little more
// than the hold-up itself is left out; and a thread that wakes late notes it before its step looks (QVThread).
//
// Starts and looks (IsExpired, IsExpiredAt) on the owner's thread; restarts from any thread.
#pragma once

#include "System/QVTimeout.h"

#include <cstdint>

class RunTimeout
{
public:
    RunTimeout() = default; // expired, as a CQVTimeout that was never started
    explicit RunTimeout(uint32_t milliseconds) { Start(milliseconds); }

    void Start(uint32_t milliseconds);
    void Restart() { m_timeout.Restart(); }
    void RestartAt(uint32_t tick) { m_timeout.RestartAt(tick); } // a tick count that the caller has just read

    [[nodiscard]] bool IsExpired() const;
    // At a tick count that the caller read a moment ago; a restart since then, with a later tick, is no expiry.
    [[nodiscard]] bool IsExpiredAt(uint32_t tick) const;
    uint32_t GetDuration() const { return m_timeout.GetDuration(); }

private:
    void Look(uint32_t tick) const;

    mutable CQVTimeout m_timeout;
    mutable uint32_t m_lastLook = 0;
    mutable uint32_t m_pausesSeen = 0;
};
