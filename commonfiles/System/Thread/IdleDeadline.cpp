#include "System/Thread/IdleDeadline.h"

#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "System/Thread/Sleeper.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/Poll.h"
#include "platform/Threads.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The deadlines that fall this close to the nearest are met with it, in one wake of the watcher.
constexpr std::chrono::milliseconds kGathered{5};

struct IdleWatcher
{
    std::mutex mutex; // guards `entries`, and is held while a sleeper is woken, so that its entry outlives the wake
    std::vector<IdleDeadline*> entries;
    std::thread thread;
    bool unstartable = false;

    // The deadline that the watcher sleeps until, kNone while it looks at the entries: an entry armed before that has to wake
    // it, so that the look that follows takes the new deadline in.
    std::atomic<int64_t> nextNs{IdleDeadline::kNone};
    std::atomic<uint32_t> calls{0};

    static IdleWatcher& Get()
    {
        static IdleWatcher* const watcher = new IdleWatcher; // threads that still run while the process ends use it
        return *watcher;
    }

    static int64_t Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(IdleDeadline::Clock::now().time_since_epoch()).count();
    }

    // False when the watcher's thread could not be started: every sleep then keeps a timer of its own.
    bool Join(IdleDeadline& entry)
    {
        const std::lock_guard lock(mutex);
        if (!thread.joinable() && !unstartable)
        {
            try
            {
                thread = std::thread([this] { Run(); });
            }
            catch (const std::system_error& error)
            {
                unstartable = true;
                QV_ERROR("system", "the idle watcher cannot start (%s): idle threads keep timers of their own", error.what());
            }
        }
        if (!thread.joinable())
            return false;
        entries.push_back(&entry);
        return true;
    }

    void Leave(IdleDeadline& entry)
    {
        const std::lock_guard lock(mutex);
        std::erase(entries, &entry);
    }

    void Call()
    {
        ++calls;
        platform::WakeOneOn(calls);
    }

    [[noreturn]] void Run()
    {
        CQVExceptionHandler::SetThreadHandlers();
        platform::NameCurrentThread("CQVIdleWatch");
        for (;;)
        {
            const uint32_t callsSeen = calls;
            nextNs = IdleDeadline::kNone;
            const int64_t next = WakeDue();
            nextNs = next;
            if (next == IdleDeadline::kNone)
            {
                platform::SleepWhileEquals(calls, callsSeen, platform::kWaitForever);
                continue;
            }
            const auto due = IdleDeadline::Clock::time_point(std::chrono::nanoseconds(next));
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - IdleDeadline::Clock::now());
            platform::SleepWhileEquals(calls, callsSeen, static_cast<uint32_t>(std::max<int64_t>(wait.count(), 0)));
            // The threads that it watches do not look at the clock after a sleep that their input ended; it does so for them.
            ThreadPauses::NoteWake(due, IdleDeadline::Clock::now());
        }
    }

    // Wakes the sleepers whose deadline has come, or nearly; answers the nearest of the others.
    int64_t WakeDue()
    {
        const std::lock_guard lock(mutex);
        const int64_t soon = Now() + std::chrono::nanoseconds(kGathered).count();
        int64_t next = IdleDeadline::kNone;
        for (IdleDeadline* entry : entries)
        {
            int64_t due = entry->m_dueNs;
            if (due > soon)
                next = std::min(next, due);
            else if (due != IdleDeadline::kNone && entry->m_dueNs.compare_exchange_strong(due, IdleDeadline::kNone))
                entry->m_sleeper.Wake();
        }
        return next;
    }
};

IdleDeadline::~IdleDeadline()
{
    if (m_watched)
        IdleWatcher::Get().Leave(*this);
}

bool IdleDeadline::Arm(Clock::time_point due)
{
    IdleWatcher& watcher = IdleWatcher::Get();
    if (!m_watched && !(m_watched = watcher.Join(*this)))
        return false;
    const int64_t dueNs = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    m_dueNs = dueNs;
    if (dueNs < watcher.nextNs)
        watcher.Call();
    return true;
}

void IdleDeadline::Disarm()
{
    m_dueNs = kNone;
}
