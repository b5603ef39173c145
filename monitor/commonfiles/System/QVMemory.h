// The process-wide count of live objects and of the memory that byte buffers hold. Any thread may call it; its lock is taken
// last.
#pragma once

#include <cstdint>
#include <mutex>

namespace Monitor
{

class CQVMemory
{
public:
    struct TFigures
    {
        int64_t liveObjects = 0;
        uint64_t total = 0; // bytes held now
        uint64_t peak = 0;
        uint64_t largest = 0; // single block
        float rate = 0;       // allocations a second
    };

    static CQVMemory& Get();

    void CountObjects(int change);
    void Allocate(uint64_t capacity);
    void Free(uint64_t capacity);
    TFigures GetFigures() const;

private:
    mutable std::mutex m_lock;
    TFigures m_figures;
    uint32_t m_windowCount = 0;
    int64_t m_windowStart = 0;
};

} // namespace Monitor
