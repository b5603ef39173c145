#include "System/QVMemory.h"

#include "platform/Clock.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Holds the size of the block, and is wide enough to keep the system allocator's alignment.
constexpr size_t kPrefixSize = 16;
constexpr uint32_t kRateWindowSeconds = 5;
constexpr auto kRelaxed = std::memory_order_relaxed;

void RaiseTo(std::atomic<uint64_t>& record, uint64_t value)
{
    for (uint64_t seen = record.load(kRelaxed); value > seen && !record.compare_exchange_weak(seen, value, kRelaxed);)
    {
    }
}

} // namespace

// Never destroyed: buffers are freed until the very end of the process.
CQVMemory& CQVMemory::Instance()
{
    alignas(CQVMemory) static std::byte storage[sizeof(CQVMemory)];
    static CQVMemory* const memory = std::construct_at(reinterpret_cast<CQVMemory*>(storage));
    return *memory;
}

void* CQVMemory::Alloc(size_t size)
{
    if (size > PTRDIFF_MAX - kPrefixSize)
        return nullptr;
    auto* block = static_cast<std::byte*>(std::malloc(size + kPrefixSize));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    Account(size);
    return block + kPrefixSize;
}

void CQVMemory::Free(void* address)
{
    if (!address)
        return;
    std::byte* block = static_cast<std::byte*>(address) - kPrefixSize;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    std::free(block);
    m_allocated.fetch_sub(size, kRelaxed);
}

void CQVMemory::Account(size_t size)
{
    RaiseTo(m_peak, m_allocated.fetch_add(size, kRelaxed) + size);
    RaiseTo(m_largest, size);
    m_windowCount.fetch_add(1, kRelaxed);

    // The start is read before the clock, so that a window which another thread has just opened cannot lie in our future.
    uint32_t start = m_windowStart.load(std::memory_order_acquire);
    const uint32_t now = platform::Tick32();
    if (now - start >= kRateWindowSeconds * 1000 && m_windowStart.compare_exchange_strong(start, now))
        m_rate = static_cast<float>(m_windowCount.exchange(0)) / kRateWindowSeconds;
}

void CQVMemory::ResetPeaks()
{
    m_peak = 0;
    m_largest = 0;
    m_rate = 0;
    m_windowCount = 0;
    m_windowStart = 0;
}
