/*
 * Times packets by one delay that only falls until Restart.
 */
#include "Network/Protocols/RTP/Server/RtpPacer.h"

#include <algorithm>

int64_t RtpPacer::GetDue(int64_t mediaTime, int64_t ready)
{
    const int64_t delay = ready - mediaTime;
    // With bound 10, delays 50 then 30 leave 40.
    m_delay = std::min(m_delay.value_or(delay), delay + m_bound);
    return std::max(mediaTime + *m_delay, ready);
}
