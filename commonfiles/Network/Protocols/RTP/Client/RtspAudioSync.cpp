#include "Network/Protocols/RTP/Client/RtspAudioSync.h"

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/Log.h"
#include "System/Text/Format.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int64_t kTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kMillisecond = kTimeUnitsPerSecond / 1000;
// How far two reports of one track may disagree with its RTP clock: a sender reads its two clocks at nearly the same instant,
// and they drift apart by far less than a thousandth.
constexpr int64_t kReportTolerance = 20 * kMillisecond;
constexpr int64_t kReportDriftShare = 1000;

long long RoundToMilliseconds(int64_t time)
{
    return static_cast<long long>((time + (time < 0 ? -kMillisecond : kMillisecond) / 2) / kMillisecond);
}

// Of a signed count of NTP units, 2^-32 s each.
int64_t NtpUnitsToTime(int64_t units)
{
    return static_cast<int64_t>((static_cast<__int128>(units) * kTimeUnitsPerSecond) >> 32);
}

} // namespace

void RtspAudioSync::Start(int videoClockRate, int audioClockRate, std::string_view source)
{
    *this = RtspAudioSync{};
    m_video.clockRate = videoClockRate;
    m_audio.clockRate = audioClockRate;
    m_source = source;
}

std::optional<int64_t> RtspAudioSync::TTrackClock::GetWallTime(uint32_t rtpTimestamp) const
{
    if (!report || clockRate <= 0)
        return std::nullopt;
    const int64_t ticks = static_cast<int32_t>(rtpTimestamp - report->rtpTimestamp);
    return report->wallTime + ticks * kTimeUnitsPerSecond / clockRate;
}

// The NTP times are counted from the session's first, so that they may wrap, as they do in 2036.
void RtspAudioSync::AddReport(Track track, uint64_t ntpTime, uint32_t rtpTimestamp)
{
    if (m_unusable)
        return;
    if (!m_firstNtpTime)
        m_firstNtpTime = ntpTime;
    TTrackClock& clock = GetClock(track);
    const TReport report{.wallTime = NtpUnitsToTime(static_cast<int64_t>(ntpTime - *m_firstNtpTime)),
                         .rtpTimestamp = rtpTimestamp};
    if (const std::optional<int64_t> expected = clock.GetWallTime(rtpTimestamp))
    {
        const int64_t error = report.wallTime - *expected;
        const int64_t tolerance = kReportTolerance + std::abs(report.wallTime - clock.report->wallTime) / kReportDriftShare;
        if (std::abs(error) > tolerance)
            return GiveUp(
                Format("its %s track's report is %lld ms off the time of its rtp clock", clock.name, RoundToMilliseconds(error)));
    }
    clock.report = report;
}

void RtspAudioSync::Watch(TTrackClock& clock, uint32_t rtpTimestamp, int64_t arrival)
{
    if (const std::optional<int64_t> taken = clock.GetWallTime(rtpTimestamp))
        clock.delay.Watch(arrival - *taken, arrival);
}

void RtspAudioSync::AddVideoFrame(uint32_t rtpTimestamp, int64_t arrival)
{
    if (!m_unusable)
        Watch(m_video, rtpTimestamp, arrival);
}

// A block arrives with its last sample, whose picture is the one that it is set by.
int64_t RtspAudioSync::AddAudioBlock(uint32_t rtpTimestamp, int64_t duration, int64_t arrival)
{
    duration = std::max<int64_t>(duration, 0);
    if (!m_unusable)
        Watch(m_audio, rtpTimestamp, arrival - duration);
    const int64_t target = GetTarget().value_or(0);
    const int64_t step = duration / 2;
    m_shift += std::clamp(target - m_shift, -step, step);
    return m_shift;
}

std::optional<int64_t> RtspAudioSync::GetTarget()
{
    if (m_unusable || !m_video.delay.IsSet() || !m_audio.delay.IsSet())
        return std::nullopt;
    const int64_t target = m_video.delay.Get() - m_audio.delay.Get();
    if (std::abs(target) <= kMaxShift)
        return target;
    GiveUp(Format("they put its sound %lld ms from its arrival", RoundToMilliseconds(target)));
    return std::nullopt;
}

void RtspAudioSync::GiveUp(const std::string& reason)
{
    m_unusable = true;
    QV_WARNING(kRtspLog, "%s: the camera's sender reports cannot be used, %s; its sound keeps the times of its arrival",
               m_source.c_str(), reason.c_str());
}
