// A lock or a thread stop that takes two minutes is a deadlock. The way out is to crash, so that the watchdog restarts the
// server.
#pragma once

#include "System/QVTimeout.h"

#include <condition_variable>
#include <mutex>
#include <string_view>

// False when `done` still does not hold after two minutes of the platform clock. Any condition variable and its lock.
template <class Changed, class Lock, class Predicate>
[[nodiscard]] bool WaitUnlessDeadlocked(Changed& changed, Lock& lock, Predicate done)
{
    constexpr uint32_t kDeadlockMs = 120'000;
    if (done())
        return true;
    const CQVTimeout limit(kDeadlockMs);
    while (!changed.wait_for(lock, std::chrono::seconds(1), done))
    {
        if (limit.IsExpired())
            return false;
    }
    return true;
}

// Writes the line at once, then tells the application, which normally ends the process.
void ReportDeadlock(std::string_view line);
