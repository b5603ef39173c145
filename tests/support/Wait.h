// Tests wait for conditions, never for fixed times. The limit is real time, whatever the test does to the platform clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace test
{

// Only a failing test ever waits this long, so it can afford to be generous with a loaded machine.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// Waits until something listens on the TCP port, without connecting to it.
[[nodiscard]] bool WaitForListener(uint16_t port, std::chrono::milliseconds limit = kPatience);

// How often the threads of this process whose name begins with `prefix` have gone to sleep so far (their voluntary context
// switches): each sleep ends in one wake-up.
[[nodiscard]] uint64_t CountSleeps(std::string_view prefix);

// A thread that sleeps until it has work shows it only over time, so this is the one wait of a fixed length: as long as a thread
// that polls every `period` takes to wake `times` times. Under load it can only let a faulty test pass, never fail a sound one.
void WaitAsLongAsAPoller(int times, std::chrono::milliseconds period = std::chrono::milliseconds(250));

// Waits until the threads that `count` counts have not gone to sleep over two such periods, and gives their count then: where a
// check that they stay asleep starts, once what they had to do is done, however long the machine took to do it.
[[nodiscard]] uint64_t SettledSleeps(const std::function<uint64_t()>& count);

// Stops this whole process, as SIGSTOP or a machine busy with other work would, and a helper process lets it go on after that
// long: the one way to show what the threads make of a pause.
void HoldUpThisProcess(std::chrono::milliseconds duration);

} // namespace test
