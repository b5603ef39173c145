/*
 * Moves a frozen clock on while real threads run, by polling through WaitUntil, so the limits here
 * are real time.
 */
#include "support/Threads/ClockSteps.h"

#include "System/Thread/QVThread.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/Clock.h"

#include <atomic>

namespace test
{

bool AdvanceUntil(platform::TestClock& clock, std::chrono::microseconds step, const std::function<bool()>& condition,
                  std::chrono::milliseconds limit)
{
    return WaitUntil(
        [&] {
            if (condition())
                return true;
            if (CQVThread::HaveAllSeenClockMoves())
                clock.Advance(step);
            return false;
        },
        limit);
}

bool HoldUpWhileTheClockJumps(platform::TestClock& clock, std::chrono::microseconds length)
{
    // Taken before the thread starts, so that a pause noticed from here on shows as a different
    // count.
    const uint32_t pauses = ThreadPauses::Count();
    std::atomic<int> steps = 0;
    CQVThread sleeper("sleeper", [&] { return ++steps < 0; });
    sleeper.SetIdleTimeout(20);
    if (!sleeper.Start() || !WaitUntil([&] { return steps >= 3; })) // asleep, and due soon
        return false;
    // This returns once the process runs again, so the clock jumps after the real pause.
    HoldUpThisProcess(std::chrono::milliseconds(1500));
    clock.Advance(length);
    return WaitUntil([&] { return ThreadPauses::Count() != pauses; });
}

} // namespace test
