/*
 * Waits by polling, and reads from /proc what the kernel knows of listeners and of sleeping
 * threads. WaitUntil carries the other waits for a condition, while HoldUpThisProcess stops all
 * threads at once.
 */
#include "support/Wait.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

namespace test
{
namespace
{

bool IsListening(uint16_t port)
{
    constexpr unsigned kListenState = 0x0A;
    // thread-self shows the network namespace of the calling thread, which may have left that of
    // the process.
    for (const char* path : {"/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6"})
    {
        std::ifstream table(path);
        for (std::string line; std::getline(table, line);)
        {
            unsigned localPort = 0;
            unsigned state = 0;
            // "0: 0100007F:1F90 00000000:0000 0A" gives port 0x1F90, which is 8080, and state
            // 0x0A. The heading does not match and is skipped.
            if (std::sscanf(line.c_str(), " %*d: %*[0-9A-F]:%x %*s %x", &localPort, &state) != 2)
                continue;
            if (state != kListenState)
                break; // listeners come first
            if (localPort == port)
                return true;
        }
    }
    return false;
}

} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the deadline, so even a limit of zero tries it once.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return true;
}

bool WaitForListener(uint16_t port, std::chrono::milliseconds limit)
{
    return WaitUntil([port] { return IsListening(port); }, limit);
}

uint64_t CountSleeps(std::string_view prefix)
{
    uint64_t sleeps = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::string name;
        if (!std::getline(std::ifstream(task.path() / "comm"), name) || !name.starts_with(prefix))
            continue; // a thread that has just ended leaves nothing to read
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
        {
            unsigned long long count = 0;
            // The match starts at the beginning of the line, so "nonvoluntary_ctxt_switches" is
            // not counted.
            if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %llu", &count) == 1)
                sleeps += count;
        }
    }
    return sleeps;
}

void WaitAsLongAsAPoller(int times, std::chrono::milliseconds period)
{
    std::this_thread::sleep_for(times * period);
}

uint64_t SettledSleeps(const std::function<uint64_t()>& count)
{
    uint64_t last = count();
    // Over two periods, so that a doze of one period that began just before the wait cannot pass for the sleep after the work.
    std::ignore = WaitUntil([&] {
        WaitAsLongAsAPoller(2);
        const uint64_t now = count();
        // Compares with the count before and stores the new one in a single step: 5, 7, 7 ends at
        // the second 7.
        return std::exchange(last, now) == now;
    });
    return last;
}

// The helper calls only what a forked child of a process with threads may call.
void HoldUpThisProcess(std::chrono::milliseconds duration)
{
    const auto microseconds = static_cast<useconds_t>(std::chrono::microseconds(duration).count());
    const pid_t helper = fork();
    if (helper == 0)
    {
        usleep(microseconds);
        kill(getppid(), SIGCONT);
        _exit(0);
    }
    if (helper < 0)
        return;
    // Every thread stops here, but the helper is a process of its own and runs on to send SIGCONT.
    raise(SIGSTOP);
    // Collects the helper, which would otherwise stay as a zombie.
    waitpid(helper, nullptr, 0);
}

} // namespace test
