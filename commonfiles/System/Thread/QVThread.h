// A named worker thread. It calls the start callback once, then the step callback until it is stopped. A step answers true when
// it did work and wants to run again at once, false to sleep until there is more:
//
//     CQVThread m_thread{"CQVMail", [this] { return SendNext(); }};
//     m_thread.WakeOn(m_queue.GetWakeSource());
//     m_thread.Start();
//
// An idle thread wakes at once for what its owner named, for Wake() and for a stop, and otherwise four times a second for its
// time-outs; one with nothing named wakes every 10 ms. An owner that knows when its time-outs are due sets the idle time-out to
// platform::kWaitForever and names the nearest from each step instead. It is never killed, so every wait inside a step must end
// on a stop: use the static waits below. It stops as it is destroyed. An owner whose step calls none of its own virtual functions
// keeps the thread as its last member, so that it stops while all that the step uses is whole; an owner whose threads call its
// virtual functions is a CQVStopFirst (QVStopFirst.h), stopped before the first of its destructors runs.
//
// Set the name and the callbacks while it is stopped. Everything else may be called from any thread.
#pragma once

#include "System/QVObject.h"
#include "System/Thread/WakeSource.h"
#include "platform/Poll.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

enum class ThreadPriority
{
    Lowest = -2,
    BelowNormal,
    Normal,
    AboveNormal,
    Highest
};

class CQVThread : public CQVObject
{
public:
    static constexpr uint32_t kDefaultStopMs = 1000;

    // How one of the static waits below ended: Interrupted when the calling thread was asked to stop.
    using WaitResult = platform::WaitResult;

    explicit CQVThread(std::string_view name = "unnamed", std::function<bool()> onStep = {});
    ~CQVThread() override;

    std::string_view GetClassName() const override { return "CQVThread"; }

    void SetOnStart(std::function<bool()> onStart); // on the worker; false ends it before the first step
    void SetOnStep(std::function<bool()> onStep);
    void SetOnStop(std::function<void()> onStop); // on the thread that calls Stop, once the worker has ended
    // On the worker, when a descriptor that it waits on ended a sleep whose time-out the process's watcher keeps (see Idle),
    // before any step: true when it took what came and has nothing to do until more comes, and the thread then sleeps again at
    // once, with no step. A wake, a stop and the watcher's time-out still end the sleep as always.
    void SetOnInput(std::function<bool()> onInput);
    // On the worker, as what it waits on ends a sleep: asks the processor for the code that recording runs for every frame
    // before anything runs (HotCode.h). For the threads that a frame wakes after tens of milliseconds asleep.
    void SetWarmsHotCode(bool warms);

    bool Start(); // true, too, when it is already started
    void RequestStop();

    // Returns when the worker has ended. Taking longer than `milliseconds` is logged; two minutes are a deadlock, which is
    // reported as a crash. Called by the worker itself, it only requests the stop.
    void Stop(uint32_t milliseconds = kDefaultStopMs);

    bool IsStopRequested() const;
    bool IsStarted() const; // from Start to Stop
    bool IsRunning() const; // started, and the worker has not ended yet
    bool IsCurrent() const { return Current() == this; }
    void SetPriority(ThreadPriority priority); // a wish, which the system may refuse

    // What ends the idle sleep. Naming a thing twice is harmless, and names outlast a stop. A descriptor wakes the thread for as
    // long as it is readable, hung up or in error; withdraw it before closing it.
    void WakeOn(const WakeSource& source);
    void StopWakingOn(const WakeSource& source);
    void WakeOnReadable(int descriptor);
    void StopWakingOnReadable(int descriptor);
    void StopWakingOnAnything();

    void Wake();                                // one more step, as soon as possible
    void SetIdleTimeout(uint32_t milliseconds); // the longest idle sleep, in place of the defaults

    // After a step that found nothing, the thread first sleeps this long through what it was named to wake on, so that its next
    // step takes several pieces of work at once. Wake() and a stop end that sleep. 0, the default, is no such sleep.
    void SetGatherTime(uint32_t milliseconds);
    uint32_t GetGatherTime() const;
    void WakeWithin(uint32_t milliseconds); // from a step: shortens the one sleep that follows it

    // The same, for a time counted on the platform's clock (a CQVTimeout, a tick, a date). Those who own nothing else that is
    // due sleep so until it; and a test that moves its TestClock wakes the thread at once to look again.
    void WakeWithinClock(uint32_t milliseconds);

    // The thread that runs the caller; null on any other, such as the main thread.
    static CQVThread* Current();
    static bool IsCurrentStopRequested();
    static uint32_t GetCurrentId();

    // Waits for any thread. On a CQVThread they end as soon as it is asked to stop; what is ready already wins over the stop.
    // They count real time, whatever a test does to the platform clock.
    static bool Sleep(uint32_t milliseconds); // false when cut short by a stop; 0 yields the processor
    // The same, for a time counted on the platform's clock: a move of a TestClock also ends it, after which the caller looks at
    // its time again. One wake-up for a pause of any length.
    static bool SleepOnClock(uint32_t milliseconds);
    // With `onClock`, the wait is a slice of a time counted on the platform's clock: a move of a TestClock also ends it, as
    // TimedOut, after which the caller looks at its time again.
    static WaitResult WaitReadable(int descriptor, uint32_t milliseconds, bool onClock = false);
    static WaitResult WaitWritable(int descriptor, uint32_t milliseconds, bool onClock = false);

    // Tests `condition` now and after every notification of `source`.
    static WaitResult WaitUntil(const WakeSource& source, const std::function<bool()>& condition, uint32_t milliseconds);
    static WaitResult WaitUntil(std::span<const WakeSource* const> sources, const std::function<bool()>& condition,
                                uint32_t milliseconds); // after every notification of any of them

    // Notified when a test moves the platform's clock: a wait for a time on that clock names it among its sources, and looks
    // at the time again when it wakes.
    static const WakeSource& GetClockMoves();

    // For a test that moves a TestClock a step at a time: whether every worker whose last step named a time on that clock has
    // ended a step that began after the last move, and every wait above for a time on that clock has looked at it again. A test
    // that moves the clock only then shows a thread that a busy machine holds up the same times as an idle machine would.
    static bool HaveAllSeenClockMoves();

private:
    struct State;

    void ThreadMain();
    void RunSteps();
    void Idle(uint32_t wakesSeen, uint32_t rousesSeen);
    platform::WaitResult PollWarming(uint32_t wakesSeen, uint32_t milliseconds);
    void AwaitEnd(uint32_t milliseconds);
    static Sleeper& CurrentSleeperOr(Sleeper& spare);

    std::unique_ptr<State> m_state;
};
