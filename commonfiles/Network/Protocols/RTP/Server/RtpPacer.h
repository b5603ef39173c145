// When each packet of one track that the RTSP server sends should leave: at one delay after its media time, as a camera sends
// it. Frames that came in a burst, and the later packets of a block of sound (which all came with its last sample), would
// otherwise reach the client sooner after their media time than the packets before them. A client that takes its clock from the
// least delay of a track's recent packets (RFC 3550 A.8, as RTP players do) then moves that track's times after the sender
// reports have lined the tracks up, and keeps them out of step until the next report.
//
// The delay is that of the first packet: one that comes later than it allows leaves at once, and a later delay is not taken up,
// since the client would follow it too. No packet waits longer than the bound: past it the delay comes down to that of the
// packet, as it does when a clock runs at another rate than it says. Times in units of 100 ns, media times on the track's RTP
// clock and the others on the platform's ticks. A value, used on the thread of its owner alone.
#pragma once

#include <cstdint>
#include <optional>

class RtpPacer
{
public:
    explicit RtpPacer(int64_t bound) : m_bound(bound) {}

    void Restart() { m_delay.reset(); }

    // When the packet of this media time, in hand since `ready`, is due: never before `ready`, nor more than the bound after it.
    [[nodiscard]] int64_t GetDue(int64_t mediaTime, int64_t ready);

    std::optional<int64_t> GetDelay() const { return m_delay; }

private:
    int64_t m_bound;
    std::optional<int64_t> m_delay; // of the packets after their media time
};
