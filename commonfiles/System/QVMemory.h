// The accounting allocator behind every CQVBuffer. There is one, which lives as long as the process. Any thread; no lock.
#pragma once

#include "System/QVObject.h"

#include <atomic>

class CQVMemory : public CQVObject
{
public:
    static CQVMemory& Instance();

    std::string_view GetClassName() const override { return "CQVMemory"; }

    // Aligned to 16 bytes; null when memory has run out.
    [[nodiscard]] void* Alloc(size_t size);
    void Free(void* address);

    uint64_t GetAllocated() const { return m_allocated; }
    uint64_t GetPeak() const { return m_peak; }
    uint64_t GetLargest() const { return m_largest; }

    // Allocations a second over the last finished window of 5 s. Only an allocation finishes a window.
    float GetAllocationRate() const { return m_rate; }

    void ResetPeaks();

private:
    void Account(size_t size);

    std::atomic<uint64_t> m_allocated{0};
    std::atomic<uint64_t> m_peak{0};
    std::atomic<uint64_t> m_largest{0};
    std::atomic<float> m_rate{0};
    std::atomic<uint32_t> m_windowCount{0};
    std::atomic<uint32_t> m_windowStart{0};
};
