#include "platform/Threads.h"

#include <algorithm>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace platform
{

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::gettid());
}

void NameCurrentThread(std::string_view name)
{
    constexpr size_t kLongestName = 15;
    std::string shown(name.substr(0, kLongestName));
    std::ranges::replace_if(
        shown, [](unsigned char c) { return c >= 0x80; }, '?');
    ::pthread_setname_np(::pthread_self(), shown.c_str());
}

bool SetThreadPriority(uint32_t threadId, int steps)
{
    constexpr int kNicePerStep = 5;
    const int processNice = ::getpriority(PRIO_PROCESS, ::getpid());
    return ::setpriority(PRIO_PROCESS, threadId, processNice - steps * kNicePerStep) == 0;
}

} // namespace platform
