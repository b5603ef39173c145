// How many bytes have gone through the machine's network adapters, the loopback excepted. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

// Only differences mean anything, and the totals fall when an adapter goes away.
struct TrafficTotals
{
    uint64_t receivedBytes = 0;
    uint64_t sentBytes = 0;
};

std::optional<TrafficTotals> ReadTrafficTotals();

// From the text of /proc/net/dev.
TrafficTotals ParseTrafficTotals(const std::string& table);

} // namespace platform
