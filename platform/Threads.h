// What the system knows of a thread: its id, its name and its priority; and the cheapest way to put one to sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

// The number that ps and debuggers show. A signal handler may ask.
uint32_t CurrentThreadId();

// The system keeps the first 15 characters; those outside ASCII become '?'.
void NameCurrentThread(std::string_view name);
// The name that the system keeps, as above.
std::string CurrentThreadName();

// `steps` above (or below) the priority of the process. Going up needs a privilege, so it usually answers false.
bool SetThreadPriority(uint32_t threadId, int steps);

// Sleeps until another thread calls WakeOneOn with the same word, or for at most `milliseconds` of real time; it may also end
// early for no reason. The check that the word still holds `expected` and the sleep are one step, so a change made and
// announced by another thread just before is never missed. One system call, with no lock to take again on the way out.
void SleepWhileEquals(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t milliseconds);
void WakeOneOn(const std::atomic<uint32_t>& word);

} // namespace platform
