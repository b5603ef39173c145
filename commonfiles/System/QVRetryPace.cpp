#include "System/QVRetryPace.h"

#include "System/Random.h"

#include <algorithm>
#include <bit>

uint32_t CQVRetryPace::WithJitter(uint32_t milliseconds)
{
    const uint32_t spread = milliseconds * kJitterPercent / 100;
    return milliseconds - spread + RandomRange(0, 2 * spread);
}

uint32_t CQVRetryPace::Next()
{
    constexpr int kDoublings = std::bit_width(kLongestMs / kFirstMs);
    const uint32_t pause = std::min(kFirstMs << std::min(m_failures, kDoublings), kLongestMs);
    ++m_failures;
    return WithJitter(pause);
}

uint32_t CQVRetryPace::Slowest()
{
    return WithJitter(kLongestMs);
}
