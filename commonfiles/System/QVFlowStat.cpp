#include "System/QVFlowStat.h"

#include "platform/Clock.h"

#include <utility>

void CQVFlowStat::Direction::Add(size_t bytes)
{
    count += static_cast<uint32_t>(bytes);
    bytesSinceRate += bytes;
}

uint64_t CQVFlowStat::Direction::UpdateRate(uint32_t windowSeconds)
{
    const uint32_t now = platform::Tick32();
    if (const uint32_t elapsedMs = now - std::exchange(rateTick, now); elapsedMs != 0)
    {
        const uint64_t windowMs = uint64_t{windowSeconds} * 1000;
        bitsPerMs = (bitsPerMs * windowMs + std::exchange(bytesSinceRate, 0) * 8) / (windowMs + elapsedMs);
    }
    return bitsPerMs * 1000;
}

CQVFlowStat::CQVFlowStat()
{
    m_received.rateTick = m_sent.rateTick = platform::Tick32();
}

void CQVFlowStat::AddReceived(size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    m_received.Add(bytes);
}

void CQVFlowStat::AddSent(size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    m_sent.Add(bytes);
}

void CQVFlowStat::TransferTo(CQVFlowStat& total)
{
    const Counts taken = TakeCounts();
    const std::lock_guard lock(total.m_mutex);
    total.m_received.Add(taken.received);
    total.m_sent.Add(taken.sent);
}

void CQVFlowStat::Reset()
{
    TakeCounts();
}

CQVFlowStat::Counts CQVFlowStat::TakeCounts()
{
    const std::lock_guard lock(m_mutex);
    return {std::exchange(m_received.count, 0), std::exchange(m_sent.count, 0)};
}

CQVFlowStat::Counts CQVFlowStat::GetCounts() const
{
    const std::lock_guard lock(m_mutex);
    return {m_received.count, m_sent.count};
}

uint64_t CQVFlowStat::GetReceiveRate(uint32_t windowSeconds)
{
    const std::lock_guard lock(m_mutex);
    return m_received.UpdateRate(windowSeconds);
}

uint64_t CQVFlowStat::GetSendRate(uint32_t windowSeconds)
{
    const std::lock_guard lock(m_mutex);
    return m_sent.UpdateRate(windowSeconds);
}
