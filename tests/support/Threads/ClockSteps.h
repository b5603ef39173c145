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

} // namespace test
