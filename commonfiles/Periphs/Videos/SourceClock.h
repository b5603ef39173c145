// The times of a stream that is not carried by RTP but stamps its frames by a clock of its own, such as a count of milliseconds
// in a vendor's frame header. They go through the media clock as RTP timestamps do (MediaClock.h): the spacing is the source's,
// a run begins at its least-delayed frame, and the anchor follows the server's clock slowly, so that a burst or a stalled
// connection moves nothing. A stream whose source has no clock keeps the time of arrival (RisingTime).
//
// A value, on the stream's thread.
#pragma once

#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"

#include <string_view>

class SourceClock
{
public:
    explicit SourceClock(int clockRate) : m_clockRate(clockRate) {}

    // At each connection, which begins a new run. `source` names the stream in what the clock says.
    void Start(std::string_view source);

    // The instant of a frame that the source stamped with `ticks` of its clock, for CQVVideoBasic::SetStampInstant; nothing
    // while the clock cannot place it.
    std::optional<int64_t> PlaceOf(uint32_t ticks);

private:
    const int m_clockRate;
    MediaClock m_clock;
    RtpTimeline m_timeline;
};
