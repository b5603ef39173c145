// Tests that drive a frozen TestClock through the product's timers move it in steps until what they wait for has happened.
#pragma once

#include "support/Wait.h"

#include <chrono>
#include <functional>

namespace platform
{
class TestClock;
}

namespace test
{

// Moves the clock a step at a time until `condition` holds, each step once the threads that sleep until a time on that clock
// have looked at the one before (CQVThread::HaveAllSeenClockMoves). A thread that a busy machine holds up thus sees the same
// times as on an idle one, where steps at each poll would add up while it waits for a processor.
[[nodiscard]] bool AdvanceUntil(platform::TestClock& clock, std::chrono::microseconds step,
                                const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// What the threads of a process that was stopped for `length` make of it: the process is held up for real (HoldUpThisProcess),
// long enough for a sleeping thread to notice it (ThreadPauses), while the clock jumps by `length`. It returns once the hold-up
// has been noticed.
[[nodiscard]] bool HoldUpWhileTheClockJumps(platform::TestClock& clock, std::chrono::microseconds length);

} // namespace test
