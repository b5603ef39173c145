#include "System/Thread/ThreadPauses.h"

#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "System/Thread/QVThread.h"
#include "platform/Threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace
{

// How many pauses were noted, apart from the watch: every stream's step reads it, and a lone word in the program's own data is
// one line to fetch after a sleep, where the watch's would be the guard of its construction, its pointer and its own line.
constinit std::atomic<uint32_t> g_count{0};

void Say(const std::optional<PauseTally::TSaid>& said)
{
    if (!said)
        return;
    QV_WARNING("system",
               "the server's threads were held up for %.1f s, thread '%s' the longest, of %u that woke late : the process was "
               "stopped, or the machine ran other work",
               std::chrono::duration<double>(said->length).count(), said->longest.c_str(), said->threads);
}

// A worker's own name, which the system would cut; the system's for any other thread.
std::string CurrentName()
{
    if (const CQVThread* thread = CQVThread::Current())
        return thread->GetName();
    std::string name = platform::CurrentThreadName();
    return name.empty() ? std::to_string(platform::CurrentThreadId()) : name;
}

struct Watch
{
    std::mutex mutex; // taken by a thread that woke late, by any thread while a hold-up is unsaid, and by the watch's thread
    std::condition_variable settling;
    PauseTally tally;
    std::atomic<bool> unsaid{false}; // so that the wakes on time look no further while there is nothing to say
    std::thread thread;
    bool unstartable = false;

    static Watch& Get()
    {
        static Watch* const watch = new Watch; // threads that still run while the process ends use it
        return *watch;
    }

    // Under the lock.
    void Changed()
    {
        unsaid = tally.SettlesAt().has_value();
        g_count = tally.Count();
    }

    // Under the lock. Should the thread not start, the wakes of the other threads say the hold-up once it has settled.
    void StartThread()
    {
        if (thread.joinable() || unstartable)
            return;
        try
        {
            thread = std::thread([this] { Run(); });
        }
        catch (const std::system_error& error)
        {
            unstartable = true;
            QV_ERROR("system", "the pause watch cannot start (%s): a hold-up is said at the next wake of a thread", error.what());
        }
    }

    [[noreturn]] void Run()
    {
        CQVExceptionHandler::SetThreadHandlers();
        platform::NameCurrentThread("CQVPauseWatch");
        std::unique_lock lock(mutex);
        for (;;)
        {
            const std::optional<PauseTally::TimePoint> settles = tally.SettlesAt();
            if (!settles)
            {
                settling.wait(lock);
                continue;
            }
            if (settling.wait_until(lock, *settles) != std::cv_status::timeout)
                continue;
            const std::optional<PauseTally::TSaid> said = tally.Settle(PauseTally::Clock::now());
            Changed();
            lock.unlock();
            Say(said);
            lock.lock();
        }
    }
};

} // namespace

void ThreadPauses::NoteWake(Clock::time_point due, Clock::time_point woke)
{
    Watch& watch = Watch::Get();
    const bool late = PauseTally::IsLate(due, woke);
    if (!late && !watch.unsaid.load(std::memory_order_relaxed))
        return;
    const std::string name = late ? CurrentName() : std::string();
    std::optional<PauseTally::TSaid> said;
    {
        const std::lock_guard lock(watch.mutex);
        if (late)
            said = watch.tally.Note(due, woke, name);
        if (!said)
            said = watch.tally.Settle(woke);
        watch.Changed();
        if (late)
        {
            watch.StartThread();
            watch.settling.notify_one();
        }
    }
    Say(said);
}

uint32_t ThreadPauses::Count()
{
    return g_count.load();
}

void ThreadPauses::SayUnsettled()
{
    Watch& watch = Watch::Get();
    std::optional<PauseTally::TSaid> said;
    {
        const std::lock_guard lock(watch.mutex);
        said = watch.tally.Flush();
        watch.Changed();
    }
    Say(said);
}
