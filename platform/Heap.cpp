#include "platform/Heap.h"

#include <malloc.h>

namespace platform
{

namespace
{

constexpr int kTrimThresholdBytes = 128 * 1024; // also the size above which a block is mapped apart, as the allocator's default

} // namespace

void TrimHeap()
{
    ::malloc_trim(0);
}

void BoundHeap()
{
    ::mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
    ::mallopt(M_MMAP_THRESHOLD, kTrimThresholdBytes);
}

} // namespace platform
