// When each packet that the RTSP server sends to one client should leave: at one delay after its media time, as a camera sends
// it, the same for all the tracks of the client. Frames that came in a burst, and the later packets of a block of sound (which
// all came with its last sample), would otherwise reach the client sooner after their media time than the packets before them.
// A client that takes its clock from the least delay of a track's recent packets (RFC 3550 A.8, as RTP players do) then moves
// that track's times after the sender reports have lined the tracks up, and keeps them out of step until the next report. And a
// client that dates every track by the arrival of the connection's first packet (GStreamer's over TCP) has them in step only if
// they all leave at one delay: a track that the camera's link holds longer than the others, as sound that comes in bursts of a
// second, must not leave later than they do, nor they sooner than it.
//
// The delay is that of the first packet of any track, which the tracks' first frames share (they begin together, once the
// slowest of them is in hand): one that comes later than it allows leaves at once, and a later delay is not taken up, since the
// client would follow it too. No packet waits longer than the bound: past it the delay comes down to that of the packet, as it
// does when a clock runs at another rate than it says. Media times in units of 100 ns on the clock that the tracks share, from
// any origin that they share, and the others on the platform's ticks. A value, used on the thread of its owner alone.
#pragma once

#include <cstdint>
#include <optional>

class RtpPacer
{
public:
    static constexpr int64_t kBound = 10'000'000; // 1 s: more than a block of sound lasts, plus a burst of the camera's link

    explicit RtpPacer(int64_t bound = kBound) : m_bound(bound) {}

    void Restart() { m_delay.reset(); }

    // When the packet of this media time, in hand since `ready`, is due: never before `ready`, nor more than the bound after it.
    [[nodiscard]] int64_t GetDue(int64_t mediaTime, int64_t ready);

    std::optional<int64_t> GetDelay() const { return m_delay; }

private:
    int64_t m_bound;
    std::optional<int64_t> m_delay; // of the packets after their media time
};
