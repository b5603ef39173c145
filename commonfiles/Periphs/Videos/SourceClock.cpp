#include "Periphs/Videos/SourceClock.h"

#include "platform/Clock.h"

namespace
{

constexpr int64_t kUnitsPerMicrosecond = 10;

} // namespace

void SourceClock::Start(std::string_view source)
{
    m_clock = MediaClock();
    m_timeline = RtpTimeline();
    m_clock.Start(source, m_clockRate, 0);
}

// Each frame comes whole, so it is observed and placed at once, by its own time.
std::optional<int64_t> SourceClock::PlaceOf(uint32_t ticks)
{
    const int64_t arrival = platform::BootTimeUs() * kUnitsPerMicrosecond;
    const auto media = static_cast<int64_t>(m_timeline.ToTime(ticks, m_clockRate));
    m_clock.Observe(MediaClock::Track::Video, media, ticks, arrival);
    return m_clock.Place(MediaClock::Track::Video, media, ticks);
}
