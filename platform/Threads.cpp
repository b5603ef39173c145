#include "platform/Threads.h"

#include <algorithm>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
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

std::string CurrentThreadName()
{
    char name[16] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

bool SetThreadPriority(uint32_t threadId, int steps)
{
    constexpr int kNicePerStep = 5;
    const int processNice = ::getpriority(PRIO_PROCESS, ::getpid());
    return ::setpriority(PRIO_PROCESS, threadId, processNice - steps * kNicePerStep) == 0;
}

// The kernel reads the word as a plain 32-bit integer.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void SleepWhileEquals(const std::atomic<uint32_t>& word, uint32_t expected, uint32_t milliseconds)
{
    constexpr uint32_t kMsPerSecond = 1000;
    constexpr long kNsPerMs = 1'000'000;
    const timespec timeout{.tv_sec = milliseconds / kMsPerSecond, .tv_nsec = milliseconds % kMsPerSecond * kNsPerMs};
    ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void WakeOneOn(const std::atomic<uint32_t>& word)
{
    ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace platform
