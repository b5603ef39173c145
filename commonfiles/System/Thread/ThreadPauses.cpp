#include "System/Thread/ThreadPauses.h"

#include "System/Log.h"

#include <atomic>
#include <mutex>

namespace
{

struct Pauses
{
    std::mutex mutex;                                   // taken only by a thread that woke late
    std::atomic<ThreadPauses::Clock::rep> lastEnded{0}; // since the clock's epoch; 0 for none
    std::atomic<uint32_t> count{0};
};

Pauses& GetPauses()
{
    static Pauses pauses;
    return pauses;
}

} // namespace

// Every thread that slept through the pause wakes late: the ones after the first only move its end.
void ThreadPauses::NoteWake(Clock::time_point due, Clock::time_point woke)
{
    if (woke - due < kNoticed)
        return;
    Pauses& pauses = GetPauses();
    const std::lock_guard lock(pauses.mutex);
    const Clock::time_point lastEnded{Clock::duration(pauses.lastEnded.load())};
    if (pauses.lastEnded.load() != 0 && due <= lastEnded)
    {
        if (woke > lastEnded)
            pauses.lastEnded = woke.time_since_epoch().count();
        return;
    }
    pauses.lastEnded = woke.time_since_epoch().count();
    ++pauses.count;
    const double seconds = std::chrono::duration<double>(woke - due).count();
    QV_WARNING("system", "the server's threads were held up for %.1f s : the process was stopped, or the machine ran other work",
               seconds);
}

uint32_t ThreadPauses::Count()
{
    return GetPauses().count.load();
}
