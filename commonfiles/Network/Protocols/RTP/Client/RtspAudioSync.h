// Puts the sound of one RTSP session on the clock of its pictures, by the camera's RTCP sender reports (RFC 3550 6.4.1).
//
// Every frame is stamped with the time of its arrival, and a camera may send its sound ahead of its pictures or behind them:
// its coder of pictures may take longer, or its sender may pace each track its own way. Each track's sender reports tell at
// which instant of the camera's wall clock a frame was taken. The pictures keep the times of their arrival; a block of sound is
// given the time at which its picture would have arrived, had one been taken with its last sample. Each track's delay from the
// camera's clock to ours is its smallest over the last seconds (RtpDelayFloor), so the correction is the pictures' delay less
// the sound's, and it stays as steady as those floors.
//
// Until both tracks have a report, and for a camera that sends none, the sound keeps the time of its arrival. The correction
// never exceeds kMaxShift, and moves by at most half a block from one block to the next, so that times neither run backwards
// nor jump. Reports that contradict each other (a jump, or a clock at another rate than the SDP names), or that would put the
// sound further than kMaxShift from its arrival, are unusable: that is said once, and the sound goes back to the time of its
// arrival until the next session.
//
// Times in units of 100 ns. A value, used on the thread of its owner alone.
#pragma once

#include "Network/Protocols/RTP/Packets/RtpTime.h"

#include <cstdint>
#include <optional>
#include <string>

class RtspAudioSync
{
public:
    static constexpr int64_t kMaxShift = 10'000'000; // a second

    enum class Track
    {
        Video,
        Audio
    };

    // For each session; `source` names it in the log.
    void Start(int videoClockRate, int audioClockRate, std::string_view source);

    // `ntpTime` as the report gives it, in NTP format.
    void AddReport(Track track, uint64_t ntpTime, uint32_t rtpTimestamp);
    void AddVideoFrame(uint32_t rtpTimestamp, int64_t arrival);
    // How much later than its arrival a block of sound that has just come is to be stamped; negative for earlier.
    // `rtpTimestamp` is its first sample's.
    [[nodiscard]] int64_t AddAudioBlock(uint32_t rtpTimestamp, int64_t duration, int64_t arrival);

    bool IsUnusable() const { return m_unusable; }

private:
    struct TReport
    {
        int64_t wallTime = 0; // since the session's first report
        uint32_t rtpTimestamp = 0;
    };

    struct TTrackClock
    {
        std::optional<int64_t> GetWallTime(uint32_t rtpTimestamp) const;

        const char* name = "";
        int clockRate = 0;
        std::optional<TReport> report;
        RtpDelayFloor delay; // from the camera's wall clock to the arrivals
    };

    TTrackClock& GetClock(Track track) { return track == Track::Video ? m_video : m_audio; }
    void Watch(TTrackClock& clock, uint32_t rtpTimestamp, int64_t arrival);
    std::optional<int64_t> GetTarget();
    void GiveUp(const std::string& reason);

    TTrackClock m_video{.name = "video"};
    TTrackClock m_audio{.name = "audio"};
    std::optional<uint64_t> m_firstNtpTime;
    int64_t m_shift = 0; // given to the last block
    bool m_unusable = false;
    std::string m_source;
};
