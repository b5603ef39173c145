// The end of a wait that is made of several polls. It follows real time, as they do, whatever a TestClock says.
// A value with no thread of its own.
#pragma once

#include "platform/Poll.h"

#include <algorithm>
#include <chrono>

namespace platform
{

class Deadline
{
public:
    explicit Deadline(TimeoutMs timeoutMs)
        : m_endless(timeoutMs == kWaitForever),
          m_end(m_endless ? Clock::time_point() : Clock::now() + std::chrono::milliseconds(timeoutMs))
    {
    }

    // A time-out for Poll: kWaitForever when there is no end.
    TimeoutMs RemainingMs() const
    {
        if (m_endless)
            return kWaitForever;
        return static_cast<TimeoutMs>(
            std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(m_end - Clock::now()).count()));
    }

    bool HasPassed() const { return RemainingMs() == 0; }

private:
    using Clock = std::chrono::steady_clock;

    bool m_endless;
    Clock::time_point m_end;
};

} // namespace platform
