// Between RTP timestamps, which count ticks of a payload's clock in 32 bits, and the server's times in units of 100 ns.
// Pure functions and constants, for any thread.
#pragma once

#include <cstdint>
#include <optional>

// Both take half a tick off, and give 0 where that would go below zero or the clock rate is not positive.
uint64_t RtpTicksToTime(uint64_t ticks, int clockRate);
uint32_t TimeToRtpTimestamp(uint64_t time, int clockRate);

// Follows the timestamps of one stream across their wraps. They may step back a little, as they do around B frames.
class RtpTimeline
{
public:
    uint64_t ToTime(uint32_t timestamp, int clockRate);

private:
    std::optional<int64_t> m_ticks;
};
