// The process's heap. Any thread may call this.
#pragma once

namespace platform
{

// Gives freed pages back to the system. The allocator by itself keeps the peak of every thread's arena for good.
void TrimHeap();

// Once, first thing in main, before any thread starts. Every thread has an arena of its own, and the allocator, left to itself,
// raises the size of free room that it keeps at the top of each to twice the largest block freed, which trimming never reaches:
// after a burst of clients, each of their threads' arenas kept over a megabyte. With a fixed threshold an arena gives back
// what passes it as soon as it is freed.
void BoundHeap();

} // namespace platform
