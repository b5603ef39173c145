// The end of one thread's idle sleep, kept by a watcher that the whole process shares, so that the sleep itself needs no timer.
//
// A thread whose input keeps coming (a camera's socket, 25 times a second) sleeps far less than its idle time-out each time. Were
// the time-out given to the poll, the kernel would arm and cancel a timer at every one of those sleeps. Such a thread arms its
// deadline here instead and sleeps without a time-out: the watcher wakes it should the deadline come first. The watcher sleeps
// until the nearest deadline, which the threads push on as they sleep again, so it runs a few times a second however many
// threads it watches, and arming makes no system call unless the new deadline comes before every other.
//
// A deadline is kept to within a few milliseconds, and may end the sleep that early: fit for time-outs of a tenth of a second
// and more. Only the thread that owns the entry arms and disarms it. The watcher and its thread live as long as the process,
// since threads still run while it ends; an entry leaves it as it is destroyed, and no wake-up reaches its sleeper after that.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class Sleeper;

class IdleDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    explicit IdleDeadline(Sleeper& sleeper) : m_sleeper(sleeper) {}
    ~IdleDeadline();
    IdleDeadline(const IdleDeadline&) = delete;
    IdleDeadline& operator=(const IdleDeadline&) = delete;

    // The sleeper is woken (Sleeper::Wake) at `due`, unless the deadline is armed again or disarmed first. False when the
    // process could not start the watcher: the sleep then needs a timer of its own.
    [[nodiscard]] bool Arm(Clock::time_point due);
    void Disarm();

private:
    friend struct IdleWatcher;
    static constexpr int64_t kNone = INT64_MAX;

    Sleeper& m_sleeper;
    std::atomic<int64_t> m_dueNs{kNone}; // on Clock, since its epoch
    bool m_watched = false;              // the owner's: whether the watcher knows this entry
};
