#include "System/QVRetryPace.h"

#include "System/Random.h"

#include <algorithm>
#include <bit>
#include <random>

namespace
{

// The spread only has to differ from peer to peer, not to be unpredictable: the secure source costs tens of microseconds a
// call on a thread whose caches are cold, and the knocker draws a pause for every knock.
uint32_t Spread(uint32_t width)
{
    thread_local std::minstd_rand generator(Random32());
    return std::uniform_int_distribution<uint32_t>(0, width)(generator);
}

} // namespace

uint32_t CQVRetryPace::WithJitter(uint32_t milliseconds)
{
    const uint32_t spread = milliseconds * kJitterPercent / 100;
    return milliseconds - spread + Spread(2 * spread);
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
