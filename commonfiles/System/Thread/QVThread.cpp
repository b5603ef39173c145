#include "System/Thread/QVThread.h"

#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "System/Text/Format.h"
#include "System/Thread/Deadlock.h"
#include "System/Thread/HotCode.h"
#include "System/Thread/IdleDeadline.h"
#include "System/Thread/Sleeper.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/Clock.h"
#include "platform/Threads.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t kIdleWithoutInputMs = 10;
constexpr uint32_t kIdleWithInputMs = 250;
constexpr uint32_t kShortestWatchedMs = 100; // a shorter idle sleep keeps its own timer, which is exact

thread_local CQVThread* t_current = nullptr;

// The moves of a TestClock, told to the threads that sleep until a time on that clock. They outlive the threads that still
// run while the process ends.
struct ClockMoves
{
    std::atomic<uint32_t> count{0};
    WakeSource source;
};

ClockMoves& TestClockMoves()
{
    static ClockMoves* const moves = [] {
        platform::SetTestClockListener([] {
            ++TestClockMoves().count;
            TestClockMoves().source.Notify();
        });
        return new ClockMoves;
    }();
    return *moves;
}

constexpr int64_t kNoWait = -1;

// The workers that run, for HaveAllSeenClockMoves. Like the moves, they outlive the threads that run while the process ends.
struct Workers
{
    std::mutex mutex;
    std::vector<const CQVThread*> running;
};

Workers& RunningWorkers()
{
    static Workers* const workers = new Workers;
    return *workers;
}

class WorkerListing
{
public:
    explicit WorkerListing(const CQVThread* thread) : m_thread(thread)
    {
        const std::lock_guard lock(RunningWorkers().mutex);
        RunningWorkers().running.push_back(thread);
    }
    ~WorkerListing()
    {
        const std::lock_guard lock(RunningWorkers().mutex);
        std::erase(RunningWorkers().running, m_thread);
    }
    WorkerListing(const WorkerListing&) = delete;
    WorkerListing& operator=(const WorkerListing&) = delete;

private:
    const CQVThread* m_thread;
};

thread_local std::atomic<int64_t>* t_waitSeen = nullptr; // that of the worker that runs the caller

// A wait within a worker's step, and the moves of the platform's clock that it has seen: those before it began, and for a wait
// for a time on that clock, which each move ends, those before its last look.
class WaitMark
{
public:
    WaitMark() : m_seen(t_waitSeen), m_outer(m_seen ? m_seen->load() : kNoWait) { Saw(); }
    ~WaitMark()
    {
        if (m_seen)
            *m_seen = m_outer;
    }
    WaitMark(const WaitMark&) = delete;
    WaitMark& operator=(const WaitMark&) = delete;

    void Saw()
    {
        if (m_seen)
            *m_seen = TestClockMoves().count;
    }

private:
    std::atomic<int64_t>* m_seen;
    int64_t m_outer;
};

// A sleep of at most `limit` ms, which tells of a hold-up should it end a second late. Only the sleep is timed, so that what the
// wait does around it (a condition that takes a busy lock) is not taken for one. It tells before the wait answers, since a
// thread held up here may carry what came meanwhile.
template <class Sleep>
void TimedSleep(uint32_t limit, Sleep sleep)
{
    if (limit == 0 || limit == platform::kWaitForever)
        return sleep();
    const auto due = ThreadPauses::Clock::now() + std::chrono::milliseconds(limit);
    sleep();
    ThreadPauses::NoteWake(due, ThreadPauses::Clock::now());
}

// The one loop behind every wait. `attempt(wakesSeen, milliseconds)` answers whether the thing waited for is there, and
// otherwise may sleep that long, in a TimedSleep. It runs at least once, and once more after a stop or the time-out, without
// time to sleep.
template <class Attempt>
CQVThread::WaitResult Await(const Sleeper& sleeper, uint32_t milliseconds, Attempt attempt)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (uint32_t remaining = milliseconds;;)
    {
        const uint32_t wakesSeen = sleeper.GetWakeCount();
        const bool stopped = CQVThread::IsCurrentStopRequested();
        const uint32_t limit = stopped ? 0 : remaining;
        const bool ready = attempt(wakesSeen, limit);
        if (ready)
            return CQVThread::WaitResult::Ready;
        if (stopped)
            return CQVThread::WaitResult::Interrupted;
        if (remaining == 0)
            return CQVThread::WaitResult::TimedOut;
        if (milliseconds != platform::kWaitForever)
            remaining = std::max<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0);
    }
}

// With `onClock`, a move of a test's clock ends the wait as its time-out would. Without a test's clock nothing moves it, and the
// wait keeps off the moves' shared list.
CQVThread::WaitResult AwaitDescriptor(Sleeper& sleeper, platform::PollItem item, uint32_t milliseconds, bool onClock)
{
    onClock = onClock && platform::IsTestClockAlive();
    std::vector<platform::PollItem> items;
    items.reserve(2);
    items.push_back(item);
    std::optional<WakeSource::Subscription> moves;
    if (onClock)
        moves.emplace(TestClockMoves().source, sleeper);
    const uint32_t movesSeen = TestClockMoves().count;
    bool moved = false;
    platform::WaitResult polled = platform::WaitResult::TimedOut;
    const CQVThread::WaitResult result = Await(sleeper, milliseconds, [&](uint32_t wakesSeen, uint32_t limit) {
        moved = onClock && TestClockMoves().count != movesSeen;
        if (moved)
            return true;
        TimedSleep(limit, [&] { polled = sleeper.Poll(wakesSeen, items, limit); });
        return polled != platform::WaitResult::TimedOut;
    });
    if (moved)
        return CQVThread::WaitResult::TimedOut;
    return polled == platform::WaitResult::Failed ? polled : result;
}

} // namespace

struct CQVThread::State
{
    std::function<bool()> onStart;
    std::function<bool()> onStep;
    std::function<void()> onStop;
    std::function<bool()> onInput;
    Sleeper sleeper;
    IdleDeadline idleDeadline{sleeper}; // the worker's
    bool inputEndedSleep = false;       // the worker's: what it waits on ended its last idle sleep, not the time-out
    bool warmsHotCode = false;          // set while stopped (SetWarmsHotCode)

    std::mutex lifecycle; // held through Start and Stop, and never taken by the worker
    std::thread worker;
    std::atomic<bool> started{false};
    uint32_t nextSleepMs = platform::kWaitForever; // the worker's alone
    std::atomic<uint32_t> gatherMs{0};
    std::vector<platform::PollItem> polled; // the worker's own copy of `descriptors`
    bool sleepsOnClock = false;             // the worker's: its step named a time on the platform's clock
    uint32_t clockMovesSeen = 0;            // the worker's: when its step began
    // The worker's, from its first sleep on the platform's clock to its end. Kept rather than taken and given back at each sleep,
    // which took the lock of one list that all such threads share twice a sleep; a move of a test's clock then also wakes the
    // thread while it sleeps on something else, and its step finds nothing new.
    std::optional<WakeSource::Subscription> clockMoves;
    // Written by the worker, read by HaveAllSeenClockMoves: whether its last step that ended named a time on the platform's
    // clock and the moves that it had seen when it began, whether it is in a step, and the moves that the wait within the step
    // has seen (kNoWait outside one).
    std::atomic<bool> namedClock{false};
    std::atomic<uint32_t> clockMovesTaken{0};
    std::atomic<bool> inStep{false};
    std::atomic<int64_t> waitSeen{kNoWait};
    // Written by the platform's clock as the worker reads it: the moves that its last read within the step saw, kNoClockRead
    // before its first.
    std::atomic<uint64_t> clockRead{kNoClockRead};

    static constexpr uint64_t kNoClockRead = UINT64_MAX;

    // Between steps, one that sleeps on the clock has looked at it once a step that began after the move has ended. Within a
    // step, any worker that works on may be about to look at the clock, and one that waits has looked unless it sleeps on the
    // clock and the wait began, or a wait for a time on the clock last looked, before the move. A step that has read the clock
    // sleeps on it too, whatever the step before named, since its wait may be the slice of a time-out that it counts on the
    // clock: it has looked once it has read the clock again.
    bool IsBehindClock(uint32_t moves, uint64_t platformMoves) const
    {
        if (!inStep)
            return namedClock && clockMovesTaken != moves;
        const int64_t seen = waitSeen;
        const uint64_t read = clockRead;
        return seen == kNoWait || (namedClock && seen != moves) || (read != kNoClockRead && read != platformMoves);
    }

    std::mutex mutex; // guards what follows
    std::condition_variable workerChanged;
    uint32_t id = 0; // known a moment after Start
    bool running = false;
    std::list<WakeSource::Subscription> subscriptions;
    std::vector<platform::PollItem> descriptors;
    std::optional<uint32_t> idleTimeoutMs;

    uint32_t AwaitId(std::unique_lock<std::mutex>& lock)
    {
        workerChanged.wait(lock, [this] { return id != 0 || !running; });
        return id;
    }

    template <class Change>
    void Announce(Change change)
    {
        const std::lock_guard lock(mutex);
        change();
        workerChanged.notify_all();
    }
};

CQVThread::CQVThread(std::string_view name, std::function<bool()> onStep) : m_state(std::make_unique<State>())
{
    CQVObject::SetName(name);
    SetOnStep(std::move(onStep));
}

CQVThread::~CQVThread()
{
    Stop();
}

void CQVThread::SetOnStart(std::function<bool()> onStart)
{
    m_state->onStart = std::move(onStart);
}

void CQVThread::SetOnStep(std::function<bool()> onStep)
{
    m_state->onStep = std::move(onStep);
}

void CQVThread::SetOnStop(std::function<void()> onStop)
{
    m_state->onStop = std::move(onStop);
}

void CQVThread::SetOnInput(std::function<bool()> onInput)
{
    m_state->onInput = std::move(onInput);
}

void CQVThread::SetWarmsHotCode(bool warms)
{
    m_state->warmsHotCode = warms;
}

bool CQVThread::Start()
{
    if (IsCurrent())
        return true;
    const std::lock_guard lock(m_state->lifecycle);
    if (m_state->started)
        return true;

    m_state->sleeper.Resume();
    m_state->started = true;
    m_state->Announce([this] {
        m_state->id = 0;
        m_state->running = true;
    });
    try
    {
        m_state->worker = std::thread(&CQVThread::ThreadMain, this);
    }
    catch (const std::system_error&)
    {
        m_state->Announce([this] { m_state->running = false; });
        m_state->started = false;
    }
    return m_state->started;
}

void CQVThread::RequestStop()
{
    if (!IsStarted())
        return;
    m_state->sleeper.Stop();
}

// The stop lives in the sleeper, so that no sleep of the worker can begin after it.
bool CQVThread::IsStopRequested() const
{
    return m_state->sleeper.IsStopped();
}

void CQVThread::Stop(uint32_t milliseconds)
{
    if (IsCurrent())
        return RequestStop();
    {
        const std::lock_guard lock(m_state->lifecycle);
        if (!m_state->started)
            return;
        RequestStop();
        AwaitEnd(milliseconds);
        m_state->worker.join();
        m_state->started = false;
    }
    if (m_state->onStop)
        m_state->onStop();
}

void CQVThread::AwaitEnd(uint32_t milliseconds)
{
    std::unique_lock lock(m_state->mutex);
    const uint32_t id = m_state->AwaitId(lock);
    QV_INFO("system", "stop(%d) thread '%s' with id '%d'", milliseconds, GetName().c_str(), id);

    const auto hasEnded = [this] { return !m_state->running; };
    if (m_state->workerChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), hasEnded))
        return;

    const std::string line = Format("terminate(%d) forced thread '%s' with id '%d'", milliseconds, GetName().c_str(), id);
    QV_ERROR("system", "%s", line.c_str());
    if (WaitUnlessDeadlocked(m_state->workerChanged, lock, hasEnded))
        return;
    lock.unlock();
    ReportDeadlock(line);
}

bool CQVThread::IsStarted() const
{
    return m_state->started;
}

bool CQVThread::IsRunning() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

void CQVThread::SetPriority(ThreadPriority priority)
{
    std::unique_lock lock(m_state->mutex);
    const uint32_t id = m_state->AwaitId(lock);
    if (m_state->running)
        platform::SetThreadPriority(id, static_cast<int>(priority));
}

void CQVThread::ThreadMain()
{
    CQVExceptionHandler::SetThreadHandlers();
    t_current = this;
    t_waitSeen = &m_state->waitSeen;
    platform::MarkTestClockReads(&m_state->clockRead);
    platform::NameCurrentThread(GetName());
    m_state->namedClock = false; // whatever it was in an earlier run
    const WorkerListing listing(this);
    QV_INFO("system", "start thread '%s' with id '%d'", GetName().c_str(), GetCurrentId());
    m_state->Announce([this] { m_state->id = GetCurrentId(); });

    if (!m_state->onStart || m_state->onStart())
        RunSteps();
    platform::MarkTestClockReads(nullptr);
    m_state->Announce([this] { m_state->running = false; });
}

void CQVThread::RunSteps()
{
    Sleeper& sleeper = m_state->sleeper;
    while (!IsStopRequested())
    {
        const uint32_t rousesSeen = sleeper.GetRouseCount();
        const uint32_t wakesSeen = sleeper.GetWakeCount();
        m_state->nextSleepMs = platform::kWaitForever;
        m_state->sleepsOnClock = false;
        m_state->clockMovesSeen = TestClockMoves().count;
        m_state->clockRead = State::kNoClockRead;
        m_state->inStep = true;
        const bool more = m_state->onStep && m_state->onStep();
        m_state->clockMovesTaken = m_state->clockMovesSeen;
        m_state->namedClock = m_state->sleepsOnClock;
        m_state->inStep = false;
        if (!more)
            Idle(wakesSeen, rousesSeen);
    }
}

void CQVThread::Idle(uint32_t wakesSeen, uint32_t rousesSeen)
{
    State& state = *m_state;
    if (const uint32_t gatherMs = std::min(state.gatherMs.load(), state.nextSleepMs); gatherMs > 0)
    {
        const auto due = ThreadPauses::Clock::now() + std::chrono::milliseconds(gatherMs);
        state.sleeper.Doze(rousesSeen, gatherMs);
        ThreadPauses::NoteWake(due, ThreadPauses::Clock::now());
        if (state.nextSleepMs != platform::kWaitForever)
            state.nextSleepMs -= gatherMs;
    }
    if (state.sleeper.GetWakeCount() != wakesSeen)
        return;

    std::unique_lock lock(state.mutex);
    const bool hasInput = !state.subscriptions.empty() || !state.descriptors.empty();
    const uint32_t idleMs = state.idleTimeoutMs.value_or(hasInput ? kIdleWithInputMs : kIdleWithoutInputMs);
    state.polled = state.descriptors;
    lock.unlock();

    // Either the clock has not moved since the step looked at it, or the move will wake the sleep.
    if (state.sleepsOnClock)
    {
        if (!state.clockMoves)
            state.clockMoves.emplace(TestClockMoves().source, state.sleeper);
        if (TestClockMoves().count != state.clockMovesSeen)
            return;
    }

    const uint32_t milliseconds = std::min(idleMs, state.nextSleepMs);
    const auto due = ThreadPauses::Clock::now() + std::chrono::milliseconds(milliseconds);
    // A thread whose descriptor woke it before its time-out is likely to see it come again first: the watcher keeps its deadline,
    // and it sleeps with no timer of its own. One that the time-out, or a wake, ended sleeps on an exact one.
    const bool watched = state.inputEndedSleep && milliseconds != platform::kWaitForever && milliseconds >= kShortestWatchedMs &&
                         state.idleDeadline.Arm(due);
    if (!watched)
        state.idleDeadline.Disarm();
    const uint32_t sleepMs = watched ? platform::kWaitForever : milliseconds;
    platform::WaitResult polled = platform::WaitResult::Failed;
    if (!state.polled.empty())
    {
        polled = PollWarming(wakesSeen, sleepMs);
        // An untimed sleep goes on as it was once the owner has taken its input: the watcher still keeps its deadline.
        while (polled == platform::WaitResult::Ready && sleepMs == platform::kWaitForever && state.onInput &&
               state.sleeper.GetWakeCount() == wakesSeen && !state.sleeper.IsStopped() && state.onInput())
            polled = PollWarming(wakesSeen, sleepMs);
    }
    // A poll that fails (the process is out of memory, say) sleeps all the same, rather than spin.
    if (polled == platform::WaitResult::Failed)
        state.sleeper.Sleep(wakesSeen, sleepMs);
    state.inputEndedSleep = polled == platform::WaitResult::Ready;
    // The watcher tells a hold-up of the process by its own sleeps, so a watched sleep that input ended needs no look at the
    // clock.
    if (milliseconds != platform::kWaitForever && !(watched && state.inputEndedSleep))
        ThreadPauses::NoteWake(due, ThreadPauses::Clock::now());
}

platform::WaitResult CQVThread::PollWarming(uint32_t wakesSeen, uint32_t milliseconds)
{
    State& state = *m_state;
    const platform::WaitResult polled = state.sleeper.Poll(wakesSeen, state.polled, milliseconds);
    if (state.warmsHotCode && polled == platform::WaitResult::Ready)
        WarmHotCode();
    return polled;
}

// Each change below wakes the worker: it may be asleep on the old inputs, and a new one may already have work.
void CQVThread::WakeOn(const WakeSource& source)
{
    const std::lock_guard lock(m_state->mutex);
    if (std::ranges::any_of(m_state->subscriptions, [&](const auto& subscription) { return subscription.IsFor(source); }))
        return;
    m_state->subscriptions.remove_if([](const auto& subscription) { return subscription.HasOutlivedSource(); });
    m_state->subscriptions.emplace_back(source, m_state->sleeper);
    Wake();
}

void CQVThread::StopWakingOn(const WakeSource& source)
{
    const std::lock_guard lock(m_state->mutex);
    if (m_state->subscriptions.remove_if([&](const auto& subscription) { return subscription.IsFor(source); }) != 0)
        Wake();
}

void CQVThread::WakeOnReadable(int descriptor)
{
    const std::lock_guard lock(m_state->mutex);
    if (std::ranges::count(m_state->descriptors, descriptor, &platform::PollItem::descriptor) != 0)
        return;
    m_state->descriptors.push_back({.descriptor = descriptor});
    Wake();
}

void CQVThread::StopWakingOnReadable(int descriptor)
{
    const std::lock_guard lock(m_state->mutex);
    if (std::erase_if(m_state->descriptors, [&](const auto& item) { return item.descriptor == descriptor; }) != 0)
        Wake();
}

void CQVThread::StopWakingOnAnything()
{
    const std::lock_guard lock(m_state->mutex);
    if (m_state->subscriptions.empty() && m_state->descriptors.empty())
        return;
    m_state->subscriptions.clear();
    m_state->descriptors.clear();
    Wake();
}

void CQVThread::SetIdleTimeout(uint32_t milliseconds)
{
    const std::lock_guard lock(m_state->mutex);
    if (std::exchange(m_state->idleTimeoutMs, milliseconds) != milliseconds && !IsCurrent())
        Wake();
}

void CQVThread::Wake()
{
    m_state->sleeper.Rouse();
}

void CQVThread::SetGatherTime(uint32_t milliseconds)
{
    m_state->gatherMs = milliseconds;
}

uint32_t CQVThread::GetGatherTime() const
{
    return m_state->gatherMs;
}

void CQVThread::WakeWithin(uint32_t milliseconds)
{
    if (IsCurrent())
        m_state->nextSleepMs = std::min(m_state->nextSleepMs, milliseconds);
    else
        Wake();
}

void CQVThread::WakeWithinClock(uint32_t milliseconds)
{
    if (IsCurrent())
        m_state->sleepsOnClock = true;
    WakeWithin(milliseconds);
}

CQVThread* CQVThread::Current()
{
    return t_current;
}

bool CQVThread::IsCurrentStopRequested()
{
    return t_current && t_current->IsStopRequested();
}

uint32_t CQVThread::GetCurrentId()
{
    thread_local const uint32_t id = platform::CurrentThreadId();
    return id;
}

Sleeper& CQVThread::CurrentSleeperOr(Sleeper& spare)
{
    return t_current ? t_current->m_state->sleeper : spare;
}

bool CQVThread::Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    Sleeper spare;
    Sleeper& sleeper = CurrentSleeperOr(spare);
    const WaitMark marked;
    const auto sleep = [&](uint32_t wakesSeen, uint32_t limit) {
        TimedSleep(limit, [&] { sleeper.Sleep(wakesSeen, limit); });
        return false;
    };
    return Await(sleeper, milliseconds, sleep) != CQVThread::WaitResult::Interrupted;
}

bool CQVThread::SleepOnClock(uint32_t milliseconds)
{
    Sleeper spare;
    Sleeper& sleeper = CurrentSleeperOr(spare);
    const uint32_t movesSeen = TestClockMoves().count;
    const WaitMark marked;
    const WakeSource::Subscription moves(TestClockMoves().source, sleeper);
    const auto sleep = [&](uint32_t wakesSeen, uint32_t limit) {
        if (TestClockMoves().count != movesSeen)
            return true;
        TimedSleep(limit, [&] { sleeper.Sleep(wakesSeen, limit); });
        return false;
    };
    return Await(sleeper, milliseconds, sleep) != CQVThread::WaitResult::Interrupted;
}

CQVThread::WaitResult CQVThread::WaitReadable(int descriptor, uint32_t milliseconds, bool onClock)
{
    Sleeper spare;
    const WaitMark marked;
    return AwaitDescriptor(CurrentSleeperOr(spare), {.descriptor = descriptor}, milliseconds, onClock);
}

CQVThread::WaitResult CQVThread::WaitWritable(int descriptor, uint32_t milliseconds, bool onClock)
{
    Sleeper spare;
    const WaitMark marked;
    return AwaitDescriptor(CurrentSleeperOr(spare), {.descriptor = descriptor, .wantRead = false, .wantWrite = true},
                           milliseconds, onClock);
}

const WakeSource& CQVThread::GetClockMoves()
{
    return TestClockMoves().source;
}

bool CQVThread::HaveAllSeenClockMoves()
{
    const uint32_t moves = TestClockMoves().count;
    const uint64_t platformMoves = platform::CountTestClockMoves();
    const std::lock_guard lock(RunningWorkers().mutex);
    return std::ranges::none_of(RunningWorkers().running,
                                [&](const CQVThread* thread) { return thread->m_state->IsBehindClock(moves, platformMoves); });
}

CQVThread::WaitResult CQVThread::WaitUntil(const WakeSource& source, const std::function<bool()>& condition,
                                           uint32_t milliseconds)
{
    const WakeSource* const sources[] = {&source};
    return WaitUntil(sources, condition, milliseconds);
}

CQVThread::WaitResult CQVThread::WaitUntil(std::span<const WakeSource* const> sources, const std::function<bool()>& condition,
                                           uint32_t milliseconds)
{
    Sleeper spare;
    Sleeper& sleeper = CurrentSleeperOr(spare);
    std::list<WakeSource::Subscription> subscriptions;
    for (const WakeSource* source : sources)
        subscriptions.emplace_back(*source, sleeper);
    const bool onClock = std::ranges::find(sources, &TestClockMoves().source) != sources.end();
    WaitMark marked;
    return Await(sleeper, milliseconds, [&](uint32_t wakesSeen, uint32_t limit) {
        if (onClock)
            marked.Saw();
        if (condition())
            return true;
        TimedSleep(limit, [&] { sleeper.Sleep(wakesSeen, limit); });
        return false;
    });
}
