/*
 * Adds up the byte counters of every adapter line in the kernel's table; parsing is apart from
 * reading, so it works on any text of that form.
 */
#include "platform/Traffic.h"

#include "platform/File.h"

#include <array>
#include <sstream>

namespace platform
{

std::optional<TrafficTotals> ReadTrafficTotals()
{
    const auto table = ReadWholeFile(NativeString("/proc/net/dev"));
    return table ? std::optional(ParseTrafficTotals(*table)) : std::nullopt;
}

TrafficTotals ParseTrafficTotals(const std::string& table)
{
    TrafficTotals totals;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string adapter;
        std::getline(fields >> std::ws, adapter, ':');
        std::array<uint64_t, 9> counters{}; // eight on what was received, bytes first; then the bytes sent
        for (uint64_t& counter : counters)
            fields >> counter;
        // The heading lines have no colon, so the name takes the whole line, the numbers fail to
        // read and the line is skipped.
        if (fields && adapter != "lo")
        {
            totals.receivedBytes += counters.front();
            totals.sentBytes += counters.back();
        }
    }
    return totals;
}

} // namespace platform
