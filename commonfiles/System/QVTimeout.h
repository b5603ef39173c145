// A deadline or a period on the platform's tick count, which tests can drive. It stays right across the 32-bit wrap of the ticks.
// A copyable value that any thread may use. One that was never started is expired.
#pragma once

#include <atomic>
#include <cstdint>

class CQVTimeout
{
public:
    CQVTimeout() = default;
    explicit CQVTimeout(uint32_t milliseconds) { Start(milliseconds); }
    CQVTimeout(const CQVTimeout& other) : m_period(other.m_period.load()) {}

    CQVTimeout& operator=(const CQVTimeout& other)
    {
        m_period = other.m_period.load();
        return *this;
    }

    void Start(uint32_t milliseconds);
    uint32_t Restart();            // the same duration again; returns the tick count
    void RestartAt(uint32_t tick); // the same, from a tick count that the caller has just read (platform::Tick32)

    bool IsExpired() const { return GetRemaining() == 0; }
    // At a tick count that the caller read a moment ago. A restart since then, with a later tick, is not taken for an expiry.
    bool IsExpiredAt(uint32_t tick) const;
    bool IsExpiredRestart(); // true once a period; the next period runs from this call
    // The ticks from `from` to `to` do not count: the period runs that much later, or from `to` if it began within them.
    void LeaveOut(uint32_t from, uint32_t to);

    uint32_t GetDuration() const { return m_period.load().duration; }
    uint32_t GetElapsed() const;
    uint32_t GetRemaining() const;

private:
    struct alignas(uint64_t) Period
    {
        uint32_t startTick;
        uint32_t duration;
    };

    std::atomic<Period> m_period{Period{0, 0}};
};
