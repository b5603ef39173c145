/*
 * Both rates divide a total by the time between the oldest and newest entries taken, not by the
 * window or the time up to now, so a rate keeps its last value when nothing more arrives.
 */
#include "System/Values/QVStat.h"

#include "platform/Clock.h"

void CQVStat::SetWindow(uint32_t milliseconds)
{
    const std::scoped_lock lock(m_lock);
    m_windowMs = milliseconds;
    m_samples.clear();
}

void CQVStat::AddSample(float value)
{
    const std::scoped_lock lock(m_lock);
    const uint32_t now = platform::Tick32();
    // Unsigned subtraction keeps the age right when the tick wraps: from 0xFFFFFFF0 to 0x10 is 32.
    while (m_windowMs != 0 && !m_samples.empty() && now - m_samples.front().tick > m_windowMs)
        m_samples.pop_front();
    m_samples.push_back({now, value});
}

float CQVStat::GetRate() const
{
    const std::scoped_lock lock(m_lock);
    const auto spanMs = m_samples.empty() ? 0 : static_cast<int32_t>(m_samples.back().tick - m_samples.front().tick);
    if (spanMs == 0)
        return 0;

    double sum = 0;
    for (const TStat& sample : m_samples)
        sum += sample.value;
    return static_cast<float>(1000 * sum / spanMs);
}

float CQVEventRate::GetRate() const
{
    // Pairs with the release in Count, so the ticks of the events counted here are visible.
    const uint64_t count = m_count.load(std::memory_order_acquire);
    if (count < 2)
        return 0;
    const uint32_t newest = m_ticks[(count - 1) % kKept].load(std::memory_order_relaxed);
    const uint64_t first = count > kRead ? count - kRead : 0;
    uint64_t oldest = count - 1;
    uint32_t spanMs = 0;
    for (uint64_t index = count - 1; index-- > first;)
    {
        const uint32_t age = newest - m_ticks[index % kKept].load(std::memory_order_relaxed);
        if (age > kWindowMs)
            break;
        oldest = index;
        spanMs = age;
    }
    if (spanMs == 0)
        return 0;
    // Counts the intervals, not the events: three events at 0, 500 and 1000 ms give 2 per second.
    return static_cast<float>(1000.0 * static_cast<double>(count - 1 - oldest) / spanMs);
}
