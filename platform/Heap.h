// The process's heap. Any thread may call this.
#pragma once

namespace platform
{

// Gives freed pages back to the system. The allocator by itself keeps the peak of every thread's arena for good.
void TrimHeap();

} // namespace platform
