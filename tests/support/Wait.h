// Tests wait for conditions, never for fixed times. The limit is real time, whatever the test does to the platform clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace test
{

// Only a failing test ever waits this long, so it can afford to be generous with a loaded machine.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// Waits until something listens on the TCP port, without connecting to it.
[[nodiscard]] bool WaitForListener(uint16_t port, std::chrono::milliseconds limit = kPatience);

} // namespace test
