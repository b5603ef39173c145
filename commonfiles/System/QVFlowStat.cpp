/*
 * Keeps two tallies for each direction, one that transfers and resets empty and one that the rate
 * calculation empties, so neither disturbs the other. Adding bytes feeds both with relaxed
 * atomics, and the mutex guards just the smoothing state.
 */
#include "System/QVFlowStat.h"

#include "platform/Clock.h"

#include <utility>

void CQVFlowStat::Direction::Add(size_t bytes)
{
    count.fetch_add(static_cast<uint32_t>(bytes), std::memory_order_relaxed);
    bytesSinceRate.fetch_add(bytes, std::memory_order_relaxed);
}

uint64_t CQVFlowStat::Direction::UpdateRate(uint32_t windowSeconds)
{
    const uint32_t now = platform::Tick32();
    // The unsigned subtraction stays right when the tick wraps. Within the same millisecond the
    // bytes are left for the next call, and the previous rate is returned.
    if (const uint32_t elapsedMs = now - std::exchange(rateTick, now); elapsedMs != 0)
    {
        // The old rate weighs as much as the window, the new bytes as much as the time elapsed.
        // From 0, with a 5 s window, 125000 bytes in 1000 ms give 1000000 / 6000 = 166 bits per
        // ms, returned as 166000.
        const uint64_t windowMs = uint64_t{windowSeconds} * 1000;
        bitsPerMs = (bitsPerMs * windowMs + bytesSinceRate.exchange(0, std::memory_order_relaxed) * 8) / (windowMs + elapsedMs);
    }
    return bitsPerMs * 1000;
}

CQVFlowStat::CQVFlowStat()
{
    m_received.rateTick = m_sent.rateTick = platform::Tick32();
}

void CQVFlowStat::AddReceived(size_t bytes)
{
    m_received.Add(bytes);
}

void CQVFlowStat::AddSent(size_t bytes)
{
    m_sent.Add(bytes);
}

void CQVFlowStat::TransferTo(CQVFlowStat& total)
{
    const Counts taken = TakeCounts();
    if (taken.received != 0)
        total.m_received.Add(taken.received);
    if (taken.sent != 0)
        total.m_sent.Add(taken.sent);
}

void CQVFlowStat::Reset()
{
    TakeCounts();
}

// A count that is nought is only read, so that an idle direction's line stays in the other cores' caches.
CQVFlowStat::Counts CQVFlowStat::TakeCounts()
{
    const auto take = [](std::atomic<uint32_t>& count) {
        return count.load(std::memory_order_relaxed) == 0 ? uint32_t{0} : count.exchange(0, std::memory_order_relaxed);
    };
    return {take(m_received.count), take(m_sent.count)};
}

CQVFlowStat::Counts CQVFlowStat::GetCounts() const
{
    return {m_received.count.load(std::memory_order_relaxed), m_sent.count.load(std::memory_order_relaxed)};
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
