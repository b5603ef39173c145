#include "support/Threads/ClockSteps.h"

#include "System/Thread/QVThread.h"
#include "platform/Clock.h"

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

} // namespace test
