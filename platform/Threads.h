// What the system knows of a thread: its id, its name and its priority.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform
{

// The number that ps and debuggers show. A signal handler may ask.
uint32_t CurrentThreadId();

// The system keeps the first 15 characters; those outside ASCII become '?'.
void NameCurrentThread(std::string_view name);

// `steps` above (or below) the priority of the process. Going up needs a privilege, so it usually answers false.
bool SetThreadPriority(uint32_t threadId, int steps);

} // namespace platform
