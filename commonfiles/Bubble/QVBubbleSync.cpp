#include "Bubble/QVBubbleSync.h"

#include "System/QVTime.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr uint64_t kClockDisagreement = 5 * kFileTimePerSecond;
constexpr uint64_t kTooEarly = 5 * kFileTimePerSecond;

} // namespace

uint64_t CQVBubbleSync::Now()
{
    return GetCurrentFileTime();
}

void CQVBubbleSync::Update(const CQVBubble& bubble, bool restart)
{
    const auto timestamp = static_cast<uint64_t>(bubble.GetTimestamp());
    const uint64_t timestampStep = timestamp - std::exchange(m_lastTimestamp, timestamp);
    const uint64_t utcStep = bubble.GetTime() - std::exchange(m_lastUtcTime, bubble.GetTime());
    if (restart || m_mediaTime == 0)
    {
        Resync();
        return;
    }
    // The producer's clock is the smoother one, as long as it does not jump.
    const uint64_t disagreement = std::min(timestampStep - utcStep, utcStep - timestampStep);
    m_mediaTime += bubble.IsStamped() && disagreement <= kClockDisagreement ? timestampStep : utcStep;
}

bool CQVBubbleSync::IsDue() const
{
    return Now() >= m_mediaTime + m_offset;
}

uint32_t CQVBubbleSync::GetDelayMs() const
{
    const uint64_t due = m_mediaTime + m_offset;
    const uint64_t delay = due - std::min(due, Now());
    return static_cast<uint32_t>(std::min<uint64_t>(FileTimeToMilliseconds(delay + kFileTimePerMillisecond - 1), UINT32_MAX));
}

bool CQVBubbleSync::IsTooEarly(bool restart)
{
    if (m_mediaTime + m_offset < Now() + kTooEarly)
        return false;
    if (restart)
        Resync();
    return true;
}

void CQVBubbleSync::Resync()
{
    m_mediaTime = m_lastUtcTime;
    SetOffset(m_mediaTime);
}

void CQVBubbleSync::SetOffset(uint64_t mediaTime)
{
    m_offset = Now() - mediaTime;
}
