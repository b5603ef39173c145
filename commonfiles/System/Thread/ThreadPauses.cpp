#include "System/Thread/ThreadPauses.h"

#include "System/Log.h"
#include "System/Thread/QVThread.h"
#include "platform/Threads.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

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
    std::string longest;  // the thread that was due first
    uint32_t threads = 0; // that woke late in it
    std::atomic<bool> unsaid{false};
    std::atomic<uint32_t> count{0};
};

Pauses& GetPauses()
{
    static Pauses pauses;
    return pauses;
}

struct TSaid
{
    double seconds = 0;
    std::string longest;
    uint32_t threads = 0;
};

// Under the lock; the pause to say, if it is time.
std::optional<TSaid> TakeSettled(Pauses& pauses, ThreadPauses::Clock::time_point now)
{
    if (!pauses.unsaid || now - pauses.firstWoke < kSettle)
        return std::nullopt;
    pauses.unsaid = false;
    return TSaid{std::chrono::duration<double>(pauses.ended - pauses.began).count(), pauses.longest, pauses.threads};
}

// A worker's own name, which the system would cut; the system's for any other thread.
std::string CurrentName()
{
    if (const CQVThread* thread = CQVThread::Current())
        return thread->GetName();
    std::string name = platform::CurrentThreadName();
    return name.empty() ? std::to_string(platform::CurrentThreadId()) : name;
}

} // namespace

// Every thread that slept through the pause wakes late: the first makes it known at once, the others widen it.
void ThreadPauses::NoteWake(Clock::time_point due, Clock::time_point woke)
{
    Pauses& pauses = GetPauses();
    const bool late = woke - due >= kNoticed;
    if (!late && !pauses.unsaid.load(std::memory_order_relaxed))
        return;
    std::optional<TSaid> said;
    {
        const std::lock_guard lock(pauses.mutex);
        if (late && pauses.count != 0 && due <= pauses.ended)
        {
            if (due < pauses.began)
                pauses.longest = CurrentName();
            pauses.began = std::min(pauses.began, due);
            pauses.ended = std::max(pauses.ended, woke);
            ++pauses.threads;
        }
        else if (late)
        {
            said = TakeSettled(pauses, woke + kSettle); // one before it that was never said
            pauses.began = due;
            pauses.ended = woke;
            pauses.firstWoke = woke;
            pauses.longest = CurrentName();
            pauses.threads = 1;
            pauses.unsaid = true;
            ++pauses.count;
        }
        if (!said)
            said = TakeSettled(pauses, woke);
    }
    if (said)
        QV_WARNING("system",
                   "the server's threads were held up for %.1f s, thread '%s' the longest, of %u that woke late : the process "
                   "was stopped, or the machine ran other work",
                   said->seconds, said->longest.c_str(), said->threads);
}

uint32_t ThreadPauses::Count()
{
    return GetPauses().count.load();
}
