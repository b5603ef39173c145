// A deadline on the monotonic tick count. It belongs to one thread, or to whoever holds its owner's lock.
#pragma once

#include "platform/Clock.h"

#include <algorithm>
#include <cstdint>

namespace Monitor
{

class CQVTimeout
{
public:
    CQVTimeout() = default; // expired
    explicit CQVTimeout(int64_t durationMs) { Start(durationMs); }

    void Start(int64_t durationMs)
    {
        m_durationMs = durationMs;
        Restart();
    }

    void Restart() { m_startMs = platform::TickMs(); }
    bool IsExpired() const { return GetRemainingMs() <= 0; }

    // For periodic work: true when it had expired, in which case the next period has begun.
    bool RestartIfExpired(int64_t durationMs)
    {
        const bool expired = IsExpired();
        if (expired)
            Start(durationMs);
        return expired;
    }

    // How long to wait for it, in one wait of at most `longestMs`.
    int GetWaitMs(int longestMs) const { return static_cast<int>(std::clamp<int64_t>(GetRemainingMs(), 0, longestMs)); }

private:
    int64_t GetRemainingMs() const { return m_durationMs - (platform::TickMs() - m_startMs); }

    int64_t m_startMs = 0;
    int64_t m_durationMs = 0;
};

} // namespace Monitor
