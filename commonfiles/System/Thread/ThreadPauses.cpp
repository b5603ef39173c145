#include "System/Thread/ThreadPauses.h"

#include "System/Log.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace
{

// The threads wake one after the other once a pause ends, and the first to run need not be the one that was due first: the line
// waits until the others have had that long to tell when they were due.
constexpr std::chrono::milliseconds kSettle{100};

struct Pauses
{
    std::mutex mutex;                      // taken only by a thread that woke late, and by the one that says the pause
    ThreadPauses::Clock::time_point began; // the earliest due of those that slept through the last pause
    ThreadPauses::Clock::time_point ended; // their latest wake
    ThreadPauses::Clock::time_point firstWoke;
    std::atomic<bool> unsaid{false};
    std::atomic<uint32_t> count{0};
};

Pauses& GetPauses()
{
    static Pauses pauses;
    return pauses;
}

// Under the lock; the length of the pause to say, if it is time.
std::optional<double> TakeSettled(Pauses& pauses, ThreadPauses::Clock::time_point now)
{
    if (!pauses.unsaid || now - pauses.firstWoke < kSettle)
        return std::nullopt;
    pauses.unsaid = false;
    return std::chrono::duration<double>(pauses.ended - pauses.began).count();
}

} // namespace

// Every thread that slept through the pause wakes late: the first makes it known at once, the others widen it.
void ThreadPauses::NoteWake(Clock::time_point due, Clock::time_point woke)
{
    Pauses& pauses = GetPauses();
    const bool late = woke - due >= kNoticed;
    if (!late && !pauses.unsaid.load(std::memory_order_relaxed))
        return;
    std::optional<double> said;
    {
        const std::lock_guard lock(pauses.mutex);
        if (late && pauses.count != 0 && due <= pauses.ended)
        {
            pauses.began = std::min(pauses.began, due);
            pauses.ended = std::max(pauses.ended, woke);
        }
        else if (late)
        {
            said = TakeSettled(pauses, woke + kSettle); // one before it that was never said
            pauses.began = due;
            pauses.ended = woke;
            pauses.firstWoke = woke;
            pauses.unsaid = true;
            ++pauses.count;
        }
        if (!said)
            said = TakeSettled(pauses, woke);
    }
    if (said)
        QV_WARNING("system",
                   "the server's threads were held up for %.1f s : the process was stopped, or the machine ran other work",
                   *said);
}

uint32_t ThreadPauses::Count()
{
    return GetPauses().count.load();
}
