#include "monitor/commonfiles/System/QVMemory.h"

#include "platform/Clock.h"

#include <algorithm>

namespace Monitor
{

CQVMemory& CQVMemory::Get()
{
    static constinit CQVMemory memory;
    return memory;
}

void CQVMemory::CountObjects(int change)
{
    const std::lock_guard guard(m_lock);
    m_figures.liveObjects += change;
}

void CQVMemory::Allocate(uint64_t capacity)
{
    constexpr int kWindowSeconds = 5;
    const std::lock_guard guard(m_lock);
    m_figures.total += capacity;
    m_figures.peak = std::max(m_figures.peak, m_figures.total);
    m_figures.largest = std::max(m_figures.largest, capacity);
    ++m_windowCount;
    if (const int64_t now = platform::TickMs(); now - m_windowStart >= kWindowSeconds * 1000)
    {
        m_figures.rate = static_cast<float>(m_windowCount) / kWindowSeconds;
        m_windowCount = 0;
        m_windowStart = now;
    }
}

void CQVMemory::Free(uint64_t capacity)
{
    const std::lock_guard guard(m_lock);
    m_figures.total -= capacity;
}

CQVMemory::TFigures CQVMemory::GetFigures() const
{
    const std::lock_guard guard(m_lock);
    return m_figures;
}

} // namespace Monitor
