#include "Store/StoreClock.h"

#include "System/QVTime.h"
#include "platform/Clock.h"

#include <cstdlib>

namespace
{

constexpr int64_t kStepMs = 60'000;
constexpr int64_t kTrustForwardAfterMs = 15 * 60'000;

int64_t GetOffsetMs()
{
    return platform::WallTimeMs() - platform::TickMs();
}

} // namespace

void StoreClock::Reset()
{
    m_seenOffsetMs = m_trustedOffsetMs = GetOffsetMs();
    m_pendingSince.reset();
}

void StoreClock::Check()
{
    const int64_t tick = platform::TickMs();
    const int64_t offset = platform::WallTimeMs() - tick;
    if (std::abs(offset - m_seenOffsetMs) > kStepMs)
        m_pendingSince = tick;
    m_seenOffsetMs = offset;

    // A drift, or a step back, counts at once; a step forward once the clock has kept it.
    if (offset <= m_trustedOffsetMs + kStepMs || (m_pendingSince && tick - *m_pendingSince >= kTrustForwardAfterMs))
    {
        m_trustedOffsetMs = offset;
        m_pendingSince.reset();
    }
}

uint64_t StoreClock::GetTrustedNow() const
{
    const int64_t wall = platform::WallTimeMs();
    return UnixMsToFileTime(std::min(wall, platform::TickMs() + m_trustedOffsetMs));
}
