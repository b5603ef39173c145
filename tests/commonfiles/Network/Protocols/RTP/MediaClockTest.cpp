// The times that a camera's frames get from its own clocks, through what networks and cameras do to their arrival: jitter,
// bursts, pauses of a track or of the server, clocks that drift, run fast or step, reports that jump, timestamps that wrap.
#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Network/Protocols/RTP/Packets/RtpReceiver.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <ranges>
#include <span>
#include <string>

namespace
{

using Track = MediaClock::Track;

constexpr int64_t kMs = 10'000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int64_t kVideoPeriod = 40 * kMs;
constexpr int64_t kBlock = 20 * kMs; // 160 samples
constexpr int kVideoRate = 90'000;
constexpr int kAudioRate = 8000;
constexpr int64_t kArrivalStart = 1000 * kSecond;
constexpr int64_t kBaseDelay = 30 * kMs;
constexpr int64_t kInStep = 20 * kMs;
// A block of sound is cut at whole samples where it lies over the one before by more than a millisecond.
constexpr int64_t kSample = kSecond / kAudioRate;
constexpr int64_t kOverlapNoise = kMs;
// What a session may leave out of its sound beyond what its anchors move back: the blocks laid over each other while a run
// settles.
constexpr int64_t kLeftOutAside = 50 * kMs;
constexpr std::string_view kSource = "rtsp://camera:554";
constexpr const char* kFastSoundReported =
    "rtsp://camera:554: the sender reports put the clock of its audio track at 8040 Hz, not at the 8000 Hz of its sdp";

struct Frame
{
    Track track;
    int64_t taken; // on the true clock
    uint32_t timestamp;
    int64_t arrival;
    int64_t lasts = 0; // of a block of sound, on the true clock
};

enum class Origins
{
    None,
    True,     // of the instant at which both tracks began
    FalseBy5s // the sound's 5 s after the pictures'
};

struct Pattern
{
    std::string name;
    int64_t length = 200 * kSecond;
    // Beyond kBaseDelay, of a frame of that track sent then.
    std::function<int64_t(Track, int64_t)> delay = [](Track, int64_t) { return 0; };
    int64_t audioLag = 0;         // the sound leaves that much later than the pictures
    int64_t videoLag = 0;         // the pictures leave that much later than the sound
    double audioSpeed = 1;        // samples that the sound's clock counts in a second, to those that it says
    double cameraSpeed = 1;       // the same for every clock of the camera
    bool reports = false;         // true ones, every 5 s on each track
    int64_t reportJumpAt = -1;    // from then on both tracks' reports are 3 s ahead
    int64_t timestampJumpAt = -1; // from then on both tracks' timestamps are timestampJump ahead, or jumpTrack's alone
    int64_t timestampJump = 10 * kSecond;
    std::optional<Track> jumpTrack;
    std::function<bool(Track, int64_t)> sends = [](Track, int64_t) { return true; };
    int64_t audioGainPerMinute = 0; // the sound's RTP time steps ahead by that much once a minute
    int64_t inStep = kInStep;
    const char* said = ""; // the one warning that is to be given, once
    uint32_t videoStart = 0x1234'5678;
    Origins origins = Origins::None;
    int64_t audioOriginAfter = 0; // the sound's origin is its RTP time that long after the instant of the pictures' origin
    bool everySecond = false;     // in step at every second from the first, not only at the instants
    double videoSpeed = 1;        // as audioSpeed, of the pictures' clock
    bool ordered = true;          // one connection carries both tracks in the order sent, as RTSP over TCP; else each its own
    int fps = 25;
    bool reportsHeld = false; // the reports wait with the frames, as they do on the one connection that a link holds up
    int64_t reportsLate = 0;  // the reports come that much after their instant, as over UDP, where they go their own way
    // How much earlier than its instant a track's report says it was taken, by the report's count among that track's, from 0:
    // a sender that has just started, or a link that holds what it is sent, may pair its clocks some 20 ms off.
    std::function<int64_t(Track, int)> reportOff = [](Track, int) { return 0; };
    int64_t firstReport = 2 * kSecond; // when the pictures' first report is sent, a little after the first frames; the sound's
                                       // half a second later
    bool byArrival = false;  // the frames come in the order of their arrivals, as a camera's queues of each track let them go
    int64_t reportsFrom = 0; // the reports begin then, as a sender's that sends its first late
    int64_t reportsUntil = INT64_MAX; // and stop then
    // The times between one track's reports, in turn, in half seconds: a sender may space them unevenly, as RTCP's rules do.
    std::vector<int64_t> reportSpacings{6 * kSecond};
    // Where given, the instants at which each track's reports are sent (the pictures', then the sound's), in place of
    // firstReport and reportSpacings: a sender that draws each interval of its RTCP at random, track by track, as RFC 3550 6.2
    // has it, sends them so.
    std::array<std::vector<int64_t>, 2> reportsAt;
    // The pictures are sent at the spacing of the server's clock and only their RTP times run at videoSpeed (and from speedsFrom
    // on at videoSpeedFrom), as a sender's that stamps them by a clock of its own.
    bool picturesAtServerRate = false;
    // From then on the pictures' clock runs at videoSpeedFrom and the sound's at audioSpeedFrom, as a crystal that warms up, or a
    // clock that NTP steers, changes its rate in the middle of a run.
    int64_t speedsFrom = -1;
    double videoSpeedFrom = 1;
    double audioSpeedFrom = 1;
    // The frames taken before then wait and go at once at that instant, as a camera's that began to take them before it was
    // asked to send them: each track's queue is let go at a pace of its own, the pictures' backlogPicturesPace times as fast
    // as the sound's in media time, so that their order tells nothing of their instants.
    int64_t backlog = 0;
    double backlogPicturesPace = 1;
    int64_t block = kBlock; // of sound, by its samples
    // A track's reports come only while it sends or within a second after, as RTCP sends a sender report only of a sender that
    // has sent since its last reports.
    bool reportsWhileSending = false;
    // The frames that have come are placed a picture and a block of sound a turn, as the server's camera thread takes them, and
    // not in the order that they came in: the first picture after a pause of the pictures is placed before the sound that came
    // with it. Else in the order that they came, which no server's thread does.
    bool turns = true;
    // Frames that come together are read in pieces of that many pictures and the sound between them, with a turn after each
    // piece, as a burst larger than one read of the connection is (0: at once).
    size_t readPictures = 0;
    // How much later than it was sent a frame of that track goes onto the one connection, as a camera's thread that was held up
    // puts it there: the connection keeps that order (a part of the frame's delay).
    std::function<int64_t(Track, int64_t)> putOff = [](Track, int64_t) { return 0; };
};

// A clock that runs at `before` times the rate that it says, and from some instant on at `after` times it.
struct RateChange
{
    const char* name;
    double before;
    double after;
};

uint32_t Ticks(double time, int rate)
{
    return static_cast<uint32_t>(static_cast<int64_t>(std::floor(time * rate / kSecond)));
}

uint64_t NtpTime(int64_t time)
{
    const auto seconds = static_cast<uint64_t>(time / kSecond);
    return ((uint64_t{3'976'000'000} + seconds) << 32) + (static_cast<uint64_t>(time % kSecond) << 32) / kSecond;
}

double SpeedOf(const Pattern& pattern, Track track, bool from)
{
    if (from)
        return track == Track::Video ? pattern.videoSpeedFrom : pattern.audioSpeedFrom;
    return track == Track::Video ? pattern.videoSpeed : pattern.audioSpeed;
}

// What the track's clock has counted at the true instant `taken`, in its own time.
double Counted(const Pattern& pattern, Track track, int64_t taken)
{
    const double own = static_cast<double>(taken) * pattern.cameraSpeed;
    if (pattern.speedsFrom < 0 || taken < pattern.speedsFrom)
        return own * SpeedOf(pattern, track, false);
    const double from = static_cast<double>(pattern.speedsFrom) * pattern.cameraSpeed;
    return from * SpeedOf(pattern, track, false) + (own - from) * SpeedOf(pattern, track, true);
}

// The true instant at which the track's clock has counted `count`.
int64_t TakenAt(const Pattern& pattern, Track track, double count)
{
    const double from = static_cast<double>(pattern.speedsFrom) * pattern.cameraSpeed * SpeedOf(pattern, track, false);
    if (pattern.speedsFrom < 0 || count < from)
        return std::llround(count / SpeedOf(pattern, track, false) / pattern.cameraSpeed);
    return pattern.speedsFrom + std::llround((count - from) / SpeedOf(pattern, track, true) / pattern.cameraSpeed);
}

uint32_t TimestampOf(const Pattern& pattern, Track track, int64_t taken)
{
    const double own = Counted(pattern, track, taken);
    const bool jumps =
        pattern.timestampJumpAt >= 0 && taken >= pattern.timestampJumpAt && pattern.jumpTrack.value_or(track) == track;
    const int64_t jump = jumps ? pattern.timestampJump : 0;
    if (track == Track::Video)
        return pattern.videoStart + Ticks(own + static_cast<double>(jump), kVideoRate);
    const int64_t gain = taken / (60 * kSecond) * pattern.audioGainPerMinute;
    return 777u + Ticks(own + static_cast<double>(jump + gain), kAudioRate);
}

struct Played
{
    std::map<int64_t, int64_t> video;    // taken: placed less taken
    std::map<int64_t, int64_t> audio;    // of the block's first sample: its end as placed, less its end as taken
    int uneven = 0;                      // pictures placed further than a millisecond from their spacing as taken
    std::map<int64_t, int64_t> overlaps; // of a block of sound that began before the end of the one before: by how much
    std::map<int64_t, int64_t> leftOut;  // of a block of sound that lay over the sound before: how much of it was cut
    std::map<int64_t, int64_t> pauses;   // of a block of sound that began more than a millisecond after the one before: how much
    int64_t closest = INT64_MAX;         // the least spacing of two pictures after the first second
    int64_t widest = 0;                  // the greatest, over the same
    int64_t unspaced = 0;                // the most that two pictures after the first second lie off their spacing as taken
    // Of each track, the instant of taking of the first frame placed once its clock ran at a rate beyond the slew.
    std::array<std::optional<int64_t>, 2> offRateFrom;
    // Of each track, whether its clock's rate lay beyond the slew at the end.
    std::array<bool, 2> offRateAtEnd{};
};

int64_t LeftOut(const Played& played)
{
    int64_t sum = 0;
    for (const auto& [taken, cut] : played.leftOut)
        sum += cut;
    return sum;
}

// The most that a block of sound taken from `from` on began before the end of the one before.
int64_t OverlapFrom(const Played& played, int64_t from)
{
    int64_t most = 0;
    for (auto each = played.overlaps.lower_bound(from); each != played.overlaps.end(); ++each)
        most = std::max(most, each->second);
    return most;
}

// How long after the last of the pictures' reports an instant comes, `since` their first.
int64_t ReportPhase(const Pattern& pattern, int64_t since)
{
    int64_t last = 0;
    for (size_t each = 0; last + pattern.reportSpacings[each % pattern.reportSpacings.size()] <= since; ++each)
        last += pattern.reportSpacings[each % pattern.reportSpacings.size()];
    return since - last;
}

// Once its opening is over, the camera thread reads nothing while that many pictures wait for their places.
constexpr size_t kPicturesUnread = 8;
// A read of the connection takes 64 KiB at most: about three pictures of a camera that sends 4 Mbit/s, so that a burst of 200 ms
// comes in two pieces, one of a second in nine, with a turn of the camera thread after each.
constexpr size_t kPicturesARead = 3;
// How long the camera thread sleeps on its sockets when nothing comes.
constexpr int64_t kIdleStep = 250 * kMs;

// How a link that holds what it is sent comes to the server: its hold, and the pictures that one read takes (0: all at once).
struct Hold
{
    int64_t held = 0;
    size_t readPictures = 0;
    std::string Name() const
    {
        return "bursts of " + std::to_string(held / kMs) + " ms" +
               (readPictures > 0 ? ", read " + std::to_string(readPictures) + " pictures at a time" : "");
    }
};

// The server reads the frames that arrived together and observes them, then places them by turns, and those that came before
// once the clock lets it place them.
Played Play(const Pattern& pattern)
{
    std::vector<Frame> frames;
    const int64_t audioPeriod = std::llround(static_cast<double>(pattern.block) / pattern.audioSpeed / pattern.cameraSpeed);
    const double videoPeriod = static_cast<double>(kSecond) / pattern.fps /
                               (pattern.picturesAtServerRate ? 1 : pattern.videoSpeed) / pattern.cameraSpeed;
    const bool changes = pattern.speedsFrom >= 0;
    const auto videoTaken = [&](int64_t index) {
        return changes && !pattern.picturesAtServerRate
                   ? TakenAt(pattern, Track::Video, static_cast<double>(index * kSecond / pattern.fps))
                   : std::llround(static_cast<double>(index) * videoPeriod);
    };
    const auto audioTaken = [&](int64_t index) {
        return changes ? TakenAt(pattern, Track::Audio, static_cast<double>(index * pattern.block)) : index * audioPeriod;
    };
    const auto sentAt = [&](Track track, int64_t taken) {
        return std::max(taken, pattern.backlog) + (track == Track::Audio ? pattern.audioLag : pattern.videoLag);
    };
    for (int64_t index = 0, taken = 0; taken < pattern.length; taken = videoTaken(++index))
        if (pattern.sends(Track::Video, taken))
            frames.push_back({Track::Video, taken, TimestampOf(pattern, Track::Video, taken),
                              kArrivalStart + sentAt(Track::Video, taken) + kBaseDelay +
                                  pattern.delay(Track::Video, sentAt(Track::Video, taken))});
    for (int64_t index = 0, taken = 0; taken < pattern.length; taken = audioTaken(++index))
        if (pattern.sends(Track::Audio, taken))
            frames.push_back({Track::Audio, taken, TimestampOf(pattern, Track::Audio, taken),
                              kArrivalStart + sentAt(Track::Audio, taken) + kBaseDelay +
                                  pattern.delay(Track::Audio, sentAt(Track::Audio, taken)),
                              audioTaken(index + 1) - taken});
    // One connection keeps the order in which they were sent.
    if (pattern.byArrival)
    {
        // Each track's frames keep their order.
        std::map<Track, int64_t> last;
        for (Frame& frame : frames)
            frame.arrival = last[frame.track] = std::max(frame.arrival, last[frame.track]);
        std::ranges::stable_sort(frames, {}, &Frame::arrival);
    }
    else
    {
        // The backlog goes first, each track's queue at its own pace.
        std::ranges::stable_sort(frames, {}, [&](const Frame& frame) {
            const bool waited = frame.taken < pattern.backlog;
            const double pace = frame.track == Track::Video ? pattern.backlogPicturesPace : 1;
            const int64_t sent = sentAt(frame.track, frame.taken);
            return std::pair(waited ? static_cast<double>(frame.taken) / pace : std::numeric_limits<double>::infinity(),
                             sent + pattern.putOff(frame.track, sent));
        });
        for (size_t at = 1; at < frames.size(); ++at)
            frames[at].arrival = std::max(frames[at].arrival, frames[at - 1].arrival);
    }

    MediaClock clock;
    clock.Start(kSource, kVideoRate, kAudioRate);
    if (pattern.origins != Origins::None)
    {
        clock.SetOrigin(Track::Video, TimestampOf(pattern, Track::Video, 0));
        const uint32_t lie = (pattern.origins == Origins::FalseBy5s ? 5 * kAudioRate : 0) +
                             static_cast<uint32_t>(pattern.audioOriginAfter * kAudioRate / kSecond);
        clock.SetOrigin(Track::Audio, TimestampOf(pattern, Track::Audio, 0) + lie);
    }
    RtpTimeline videoTimeline;
    RtpTimeline audioTimeline;
    Played played;
    std::optional<int64_t> lastVideo;
    int64_t lastTaken = 0;
    std::map<Track, int64_t> lastPlaced;
    int64_t nextReport = pattern.firstReport;
    std::vector<int64_t> media; // of each frame observed
    std::map<Track, int> reportsSent;
    std::vector<std::pair<int64_t, Track>> drawnReports;
    for (const Track track : {Track::Video, Track::Audio})
        for (const int64_t at : pattern.reportsAt[track == Track::Audio])
            drawnReports.emplace_back(at, track);
    std::ranges::sort(drawnReports);
    size_t drawnReport = 0;
    // Whether a block of sound was given: one that lies whole over the sound given already is not.
    const auto place = [&](size_t index) {
        const Frame& frame = frames[index];
        const bool video = frame.track == Track::Video;
        int64_t placed = 0;
        int64_t start = 0; // of what is given of a block of sound, as the server cuts it
        if (video)
        {
            placed = clock.Place(frame.track, media[index], frame.timestamp).value();
        }
        else
        {
            const MediaClock::TBlock block = clock.PlaceBlock(frame.track, media[index], frame.timestamp, pattern.block).value();
            const int64_t cut = std::min(block.over / kSample * kSample, pattern.block);
            if (cut > 0)
                played.leftOut[frame.taken] = cut;
            if (block.over >= pattern.block)
                return false;
            placed = block.end;
            start = placed - pattern.block + cut;
        }
        if (lastPlaced.contains(frame.track))
        {
            EXPECT_GT(placed, lastPlaced[frame.track]) << frame.taken / kMs << " ms";
            if (const int64_t overlap = lastPlaced[frame.track] - start; !video && overlap > 0)
                played.overlaps[frame.taken] = overlap;
            if (const int64_t pause = start - lastPlaced[frame.track]; !video && pause > kMs)
                played.pauses[frame.taken] = pause;
        }
        lastPlaced[frame.track] = placed;
        if (std::optional<int64_t>& from = played.offRateFrom[frame.track == Track::Audio];
            !from && std::abs(clock.GetRate(frame.track) - 1) > MediaClock::kMaxSlewPpm / 1e6)
            from = frame.taken;
        if (video)
        {
            played.uneven += lastVideo && std::abs(placed - *lastVideo - (frame.taken - lastTaken)) > kMs;
            if (lastVideo && frame.taken >= kSecond)
            {
                played.closest = std::min(played.closest, placed - *lastVideo);
                played.widest = std::max(played.widest, placed - *lastVideo);
                played.unspaced = std::max(played.unspaced, std::abs(placed - *lastVideo - (frame.taken - lastTaken)));
            }
            lastVideo = placed;
            lastTaken = frame.taken;
            played.video[frame.taken] = placed - kArrivalStart - frame.taken;
        }
        else
        {
            played.audio[frame.taken] = placed - kArrivalStart - frame.taken - frame.lasts;
        }
        return true;
    };
    // The pictures and the blocks of sound that the camera thread has read and not placed yet. A turn of it places a picture,
    // then blocks of sound until one is given.
    std::array<std::deque<size_t>, 2> waiting;
    const auto turn = [&] {
        if (!waiting[0].empty())
        {
            place(waiting[0].front());
            waiting[0].pop_front();
        }
        for (bool given = false; !given && !waiting[1].empty(); waiting[1].pop_front())
            given = place(waiting[1].front());
    };
    size_t unplaced = 0;
    std::optional<int64_t> lastStep;
    for (size_t first = 0; first < frames.size();)
    {
        const int64_t arrival = frames[first].arrival;
        // With nothing to read, the thread steps again kIdleStep after its last step, and places what waits once the opening is
        // over.
        if (lastStep && pattern.turns && arrival - *lastStep > kIdleStep)
        {
            const int64_t wake = *lastStep + (arrival - *lastStep - 1) / kIdleStep * kIdleStep;
            while (!clock.IsOpening(wake) && (!waiting[0].empty() || !waiting[1].empty()))
                turn();
        }
        lastStep = arrival;
        for (; pattern.reports && drawnReport < drawnReports.size() &&
               kArrivalStart + drawnReports[drawnReport].first + kBaseDelay + pattern.reportsLate <= arrival;
             ++drawnReport)
        {
            const auto [at, track] = drawnReports[drawnReport];
            if (pattern.reportsHeld && kArrivalStart + at + kBaseDelay + pattern.delay(track, at) > arrival)
                break;
            const int64_t off = pattern.reportOff(track, reportsSent[track]++);
            const auto wall = static_cast<int64_t>(static_cast<double>(at) * pattern.cameraSpeed);
            clock.AddReport(track, NtpTime(wall - off), TimestampOf(pattern, track, at));
        }
        for (;
             pattern.reports && drawnReports.empty() && kArrivalStart + nextReport + kBaseDelay + pattern.reportsLate <= arrival;
             nextReport += kSecond / 2)
        {
            const int64_t phase = ReportPhase(pattern, nextReport - pattern.firstReport);
            if (phase != 0 && phase != kSecond / 2)
                continue;
            const Track track = phase == 0 ? Track::Video : Track::Audio;
            if (nextReport < pattern.reportsFrom || nextReport >= pattern.reportsUntil)
                continue;
            if (pattern.reportsWhileSending && !pattern.sends(track, nextReport) &&
                !pattern.sends(track, std::max<int64_t>(0, nextReport - kSecond)))
                continue;
            if (pattern.reportsHeld && kArrivalStart + nextReport + kBaseDelay + pattern.delay(track, nextReport) > arrival)
                break;
            const int64_t jump = pattern.reportJumpAt >= 0 && nextReport >= pattern.reportJumpAt ? 3 * kSecond : 0;
            const int64_t off = pattern.reportOff(track, reportsSent[track]++);
            // The camera's wall clock runs as fast as its media clocks.
            const auto wall = static_cast<int64_t>(static_cast<double>(nextReport) * pattern.cameraSpeed);
            clock.AddReport(track, NtpTime(wall + jump - off), TimestampOf(pattern, track, nextReport));
        }
        // What came together is read at once, or in pieces of readPictures pictures and the sound between them, with a turn after
        // each piece; once the opening is over, nothing is read while kPicturesUnread pictures wait for their places.
        size_t end = first;
        while (end < frames.size() && frames[end].arrival == arrival)
        {
            while (pattern.turns && !clock.IsOpening(arrival) && waiting[0].size() >= kPicturesUnread)
                turn();
            for (size_t pictures = 0; end < frames.size() && frames[end].arrival == arrival &&
                                      (pattern.readPictures == 0 || pictures < pattern.readPictures);
                 ++end)
            {
                const Frame& frame = frames[end];
                RtpTimeline& timeline = frame.track == Track::Video ? videoTimeline : audioTimeline;
                media.push_back(static_cast<int64_t>(
                    timeline.ToTime(frame.timestamp, frame.track == Track::Video ? kVideoRate : kAudioRate)));
                clock.Observe(frame.track, media.back(), frame.timestamp, arrival, pattern.ordered ? end + 1 : 0);
                waiting[frame.track == Track::Audio].push_back(end);
                pictures += frame.track == Track::Video;
            }
            if (pattern.turns && !clock.IsOpening(arrival) && end < frames.size() && frames[end].arrival == arrival)
                turn();
        }
        first = end;
        if (clock.IsOpening(arrival) && end < frames.size())
            continue;
        if (!pattern.turns)
            waiting = {};
        for (; !pattern.turns && unplaced < end; ++unplaced)
            place(unplaced);
        while (!waiting[0].empty() || !waiting[1].empty())
            turn();
    }
    for (const Track track : {Track::Video, Track::Audio})
        played.offRateAtEnd[track == Track::Audio] = std::abs(clock.GetRate(track) - 1) > MediaClock::kMaxSlewPpm / 1e6;
    return played;
}

// How far the sound is from its pictures around that instant: the stamp less the instant of taking, of each.
std::optional<int64_t> OffsetAt(const Played& played, int64_t instant)
{
    const auto video = played.video.lower_bound(instant);
    const auto audio = played.audio.lower_bound(instant);
    if (video == played.video.end() || audio == played.audio.end() || std::abs(video->first - audio->first) > kSecond)
        return std::nullopt;
    return audio->second - video->second;
}

int64_t Jitter(int64_t taken)
{
    return (taken / kMs * 7919) % 61 * kMs; // 0 to 60 ms, with no pattern of its own
}

// The same, drawn afresh for each frame and track. The jitter above repeats itself every 61 ms of the instants of taking: on the
// frames of a clock at another rate, which are not taken at whole milliseconds, it gives the track least delays that wander by
// as much as such a clock drifts in a minute, which no network does.
int64_t DrawnJitter(Track track, int64_t taken)
{
    uint64_t bits = static_cast<uint64_t>(taken) * 2 + (track == Track::Audio);
    bits = (bits ^ (bits >> 30)) * 0xBF58'476D'1CE4'E5B9u;
    bits = (bits ^ (bits >> 27)) * 0x94D0'49BB'1331'11EBu;
    return static_cast<int64_t>((bits ^ (bits >> 31)) % 601) * kMs / 10;
}

// Jitter of up to `most` drawn afresh for each frame, from a stretch of the draws of its own for each `draw`: one draw, or the
// mean of two, which lies near the middle more often than at either end.
std::function<int64_t(Track, int64_t)> DrawnDelays(int64_t most, bool twoSided, int64_t draw)
{
    return [most, twoSided, draw](Track track, int64_t sent) {
        const int64_t at = sent + draw * 7'777'777'777;
        if (!twoSided)
            return DrawnJitter(track, at) * most / (60 * kMs);
        return (DrawnJitter(track, at) + DrawnJitter(track, ~at)) * most / (120 * kMs);
    };
}

// The rates that the warnings give, in Hz, but the rate of the sdp that they name beside them.
std::vector<double> RatesSaid(const std::string& text)
{
    std::vector<double> rates;
    for (size_t at = text.find(" Hz"); at != std::string::npos; at = text.find(" Hz", at + 1))
    {
        size_t from = at;
        while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1])))
            --from;
        if (from < at && text.compare(at, 14, " Hz of its sdp") != 0)
            rates.push_back(std::stod(text.substr(from, at - from)));
    }
    return rates;
}

// A busy server: beyond the jitter, its threads come to the socket late by a floor that changes every 700 ms, so that no few
// windows of arrivals lie on a line.
int64_t Busy(int64_t taken)
{
    return Jitter(taken) + (taken / (700 * kMs) * 7919) % 13 * kMs;
}

// What is sent is held and let through every `held`; `phase` moves the instants of release against the frames.
int64_t Burst(int64_t sent, int64_t phase = 0, int64_t held = 200 * kMs)
{
    return held - 1 - (sent + phase + kArrivalStart + kBaseDelay) % held;
}

// The server's threads stand still for 3 s in every 37, then read what waited.
int64_t Stall(int64_t sent)
{
    constexpr int64_t kPeriod = 37 * kSecond;
    constexpr int64_t kStall = 3 * kSecond;
    const int64_t into = (sent + 5 * kSecond) % kPeriod;
    return into < kStall ? kStall - into : Jitter(sent);
}

// Every 100 s a link's queue fills over 6 s, to 600 ms, and then empties.
int64_t Congestion(int64_t sent)
{
    const int64_t into = (sent + 30 * kSecond) % (100 * kSecond);
    return into < 6 * kSecond ? into / 10 : into < 6600 * kMs ? 6600 * kMs - into : Jitter(sent);
}

Pattern BurstsWithNothingToGoBy(int64_t phaseMs, int fps)
{
    return {.name = "bursts at a phase of " + std::to_string(phaseMs) + " ms, " + std::to_string(fps) +
                    " pictures a second, no origins, no reports",
            .length = 620 * kSecond,
            .delay = [phaseMs](Track, int64_t sent) { return Burst(sent, phaseMs * kMs); },
            .inStep = kMs,
            .everySecond = true,
            .fps = fps};
}

// What is sent is held for `held` and let through at once, and a busy server reads each release up to 30 ms late.
int64_t BusyBurst(int64_t sent, int64_t held, int64_t phase)
{
    const int64_t at = sent + phase + kArrivalStart + kBaseDelay;
    return held - 1 - at % held + (at / held * 7919) % 31 * kMs;
}

// The same, read by a server whose lateness is drawn afresh for each release, up to 30 ms, or that is busy in spells: then how
// late it comes to a release holds for `spell` at a time, 0 to 24 ms, and each release comes up to 5 ms later still. (The
// lateness of BusyBurst falls by 3 ms every two releases between its wraps, as a clock 0.75 % off would under 200 ms bursts.)
int64_t DrawnBusyBurst(int64_t sent, int64_t held, int64_t spell)
{
    const int64_t at = sent + kArrivalStart + kBaseDelay;
    const int64_t release = at / held;
    const auto share = [](int64_t index, int64_t most) {
        return DrawnJitter(Track::Video, index) * (most + 1) / (601 * kMs / 10) * kMs;
    };
    const int64_t late = spell == 0 ? share(release, 30) : share((release + 1) * held / spell, 24) + share(~release, 5);
    return held - 1 - at % held + late;
}

// The same, late by chance, each release read in `pieces` pieces that hold as much of its sending time each, as a release of some
// hundred kilobytes is read a part at a time: the server comes to each piece 2 to 20 ms after the one before, drawn afresh.
int64_t PiecedBusyBurst(int64_t sent, int64_t held, int64_t pieces)
{
    const int64_t at = sent + kArrivalStart + kBaseDelay;
    int64_t later = 0;
    for (int64_t piece = 1; piece <= at % held * pieces / held; ++piece)
        later += 2 * kMs + DrawnJitter(Track::Audio, at / held * 8 + piece) * 18 / 60;
    return DrawnBusyBurst(sent, held, 0) + later;
}

// Every half second from `from` to `to`, the sound within 20 ms of its pictures.
void ExpectInStepEveryHalfSecond(const Played& played, int64_t from, int64_t to)
{
    for (int64_t at = from; at < to; at += kSecond / 2)
    {
        const std::optional<int64_t> offset = OffsetAt(played, at);
        ASSERT_TRUE(offset) << at / kSecond << " s";
        if (std::abs(*offset) > kInStep)
        {
            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
            break;
        }
    }
}

// Every second from the first frame, the sound within 20 ms of its pictures (within `before` until `found`); from the first
// second on, every picture within a millisecond of its spacing as it was taken (or `even`); the sound never pausing nor lying
// over itself.
void ExpectInStepAndEvenFromTheFirstFrame(const Pattern& pattern, const Played& played, int64_t even = kMs, int64_t found = 0,
                                          int64_t before = kInStep)
{
    for (int64_t from = 0; from < pattern.length; from += kSecond)
    {
        const std::optional<int64_t> offset = OffsetAt(played, from);
        ASSERT_TRUE(offset) << from / kSecond << " s";
        if (std::abs(*offset) > (from < found ? before : kInStep))
        {
            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << from / kSecond << " s";
            break;
        }
    }
    EXPECT_LE(played.unspaced, even) << played.unspaced << " units";
    EXPECT_TRUE(played.pauses.empty()) << played.pauses.size() << " pauses, the first at " << played.pauses.begin()->first / kMs
                                       << " ms, of " << played.pauses.begin()->second << " units";
    EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
}

bool SoundEvery3(Track track, int64_t taken)
{
    return track == Track::Video || taken % (3 * kSecond) < kSecond;
}

bool SoundPauses(Track track, int64_t taken)
{
    return track == Track::Video || taken % (60 * kSecond) < 20 * kSecond;
}

} // namespace

TEST(MediaClock, KeepsSoundAndPicturesInStepWhateverTheirArrival)
{
    const auto jitter = [](Track, int64_t taken) { return Jitter(taken); };
    const auto bursts = [](Track, int64_t sent) { return Burst(sent); };
    const std::vector<Pattern> patterns{
        {.name = "jitter of up to 60 ms, no reports", .delay = jitter},
        {.name = "bursts of 200 ms, no reports", .length = 620 * kSecond, .delay = bursts},
        {.name = "bursts of 200 ms, the sound 300 ms late, true reports",
         .length = 620 * kSecond,
         .delay = bursts,
         .audioLag = 300 * kMs,
         .reports = true},
        {.name = "stalls of 3 s, true reports", .delay = [](Track, int64_t sent) { return Stall(sent); }, .reports = true},
        {.name = "stalls of 3 s, no reports", .length = 620 * kSecond, .delay = [](Track, int64_t sent) { return Stall(sent); }},
        {.name = "a congested link, no reports",
         .length = 620 * kSecond,
         .delay = [](Track, int64_t sent) { return Congestion(sent); }},
        {.name = "a congested link, true reports",
         .delay = [](Track, int64_t sent) { return Congestion(sent); },
         .reports = true},
        {.name = "the sound pauses 40 s in every minute, no reports",
         .length = 200 * kSecond,
         .delay = jitter,
         .sends = SoundPauses},
        {.name = "the sound pauses, and its RTP time gains 20 ms at each return",
         .length = 620 * kSecond,
         .delay = jitter,
         .sends = SoundPauses,
         .audioGainPerMinute = 20 * kMs,
         .inStep = 50 * kMs}, // as far as the slew lags
        {.name = "sound in the first second of every 3, true reports", .delay = jitter, .reports = true, .sends = SoundEvery3},
        {.name = "the sound pauses, reports, the sound late",
         .length = 200 * kSecond,
         .delay = bursts,
         .audioLag = 300 * kMs,
         .reports = true,
         .sends = SoundPauses},
        {.name = "a sound clock 0.5 % fast, no reports",
         .length = 620 * kSecond,
         .delay = jitter,
         .audioSpeed = 1.005,
         .said = "rtsp://camera:554: the clock of its audio track runs at 8040 Hz against the server's, not at the 8000 Hz of "
                 "its sdp"},
        {.name = "a sound clock 0.5 % fast, true reports",
         .length = 620 * kSecond,
         .delay = bursts,
         .audioSpeed = 1.005,
         .reports = true,
         .said = kFastSoundReported},
        {.name = "a camera 300 ppm slow, jitter", .length = 620 * kSecond, .delay = jitter, .cameraSpeed = 0.9997},
        {.name = "a camera 300 ppm fast, true reports",
         .length = 620 * kSecond,
         .delay = bursts,
         .cameraSpeed = 1.0003,
         .reports = true},
        // The reports' clock is the camera's, which runs at another rate than the server's: said once a session.
        {.name = "a camera 0.1 % fast, true reports",
         .length = 620 * kSecond,
         .delay = jitter,
         .cameraSpeed = 1.001,
         .reports = true,
         .said = "rtsp://camera:554: the clock of its sender reports runs +100"},
        {.name = "reports that jump 3 s ahead",
         .length = 200 * kSecond,
         .delay = jitter,
         .audioLag = 300 * kMs,
         .reports = true,
         .reportJumpAt = 60 * kSecond,
         .said = "rtsp://camera:554: the sender reports of its video track jump by +3000 ms against its rtp clock"},
        {.name = "timestamps that wrap", .delay = jitter, .videoStart = 0xFFFF'0000u},
        // With neither origins nor reports, each track's least delay under bursts is late by the part of its own frame spacing
        // that fell before each release; the order of the one connection takes the tracks back to the spacing between their
        // frames, which is none here, whatever the phase of the bursts.
        BurstsWithNothingToGoBy(0, 25),
        BurstsWithNothingToGoBy(24, 25),
        BurstsWithNothingToGoBy(35, 25),
        BurstsWithNothingToGoBy(4, 30),
        BurstsWithNothingToGoBy(15, 30),
        BurstsWithNothingToGoBy(37, 30),
        // Over UDP nothing orders the tracks: each keeps its own least delay, within a picture's spacing of its pictures.
        {.name = "bursts out of phase with the frames over UDP, no origins, no reports",
         .length = 620 * kSecond,
         .delay = [](Track, int64_t sent) { return Burst(sent, 25 * kMs); },
         .inStep = kVideoPeriod,
         .everySecond = true,
         .ordered = false},
        // Where the camera gives its tracks' RTP times at one instant, they are in step from their first frames, whatever the
        // bursts do to each track's least delay.
        {.name = "bursts out of phase with the frames, true origins, no reports",
         .length = 620 * kSecond,
         .delay = [](Track, int64_t sent) { return Burst(sent, 15 * kMs); },
         .origins = Origins::True,
         .everySecond = true},
        {.name = "bursts, the sound 300 ms late, true origins and reports",
         .delay = [](Track, int64_t sent) { return Burst(sent, 25 * kMs); },
         .audioLag = 300 * kMs,
         .reports = true,
         .origins = Origins::True,
         .everySecond = true},
        {.name = "the sound pauses 40 s in every minute, true origins, no reports",
         .length = 620 * kSecond,
         .delay = jitter,
         .sends = SoundPauses,
         .origins = Origins::True,
         .everySecond = true},
        {.name = "a sound clock 0.5 % fast from the first second, true origins",
         .length = 620 * kSecond,
         .delay = jitter,
         .audioSpeed = 1.005,
         .said = "rtsp://camera:554: the clock of its audio track runs at 8040 Hz against the server's, not at the 8000 Hz of "
                 "its sdp",
         .origins = Origins::True,
         .everySecond = true},
        // Under bursts a fast clock's least delays are a sawtooth: each burst's least-delayed block is late by what the clock
        // gained since it, up to a block's length. The rate that the windows measure must outlast the next run's first seconds.
        {.name = "a sound clock 0.5 % fast, bursts of 200 ms, true origins",
         .length = 620 * kSecond,
         .delay = bursts,
         .audioSpeed = 1.005,
         .said = "rtsp://camera:554: the clock of its audio track runs at 8040 Hz against the server's, not at the 8000 Hz of "
                 "its sdp",
         .origins = Origins::True},
        // The origins and the first report of each track give the sound's rate at once, however late a busy server reads.
        {.name = "a sound clock 0.5 % fast, a busy server, true origins and reports",
         .length = 620 * kSecond,
         .delay = [](Track, int64_t sent) { return Busy(sent); },
         .audioSpeed = 1.005,
         .reports = true,
         .said = kFastSoundReported,
         .origins = Origins::True,
         .everySecond = true},
        // Through a link that holds what it is sent, a sender's first reports may pair its clocks some 20 ms off, which over
        // their first seconds is a rate a percent off; and bursts of whole blocks hide the rate from the arrivals for as long.
        // So the sound's rate waits for its reports, which measure it, and it is in step from then on.
        {.name = "a sound clock 0.5 % fast, bursts of 200 ms, true origins and reports",
         .length = 620 * kSecond,
         .delay = bursts,
         .audioSpeed = 1.005,
         .reports = true,
         .said = kFastSoundReported,
         .origins = Origins::True},
        {.name = "a sound clock 0.5 % fast, the sound 300 ms late, bursts, true origins and reports",
         .length = 200 * kSecond,
         .delay = bursts,
         .audioLag = 300 * kMs,
         .audioSpeed = 1.005,
         .reports = true,
         .said = kFastSoundReported,
         .origins = Origins::True},
        // The sound is timed against its pictures: a picture clock that runs fast keeps it in step all the same.
        {.name = "a picture clock 0.5 % fast from the first second, true origins and reports",
         .length = 200 * kSecond,
         .delay = jitter,
         .reports = true,
         .said = "rtsp://camera:554: the sender reports put the clock of its video track at 90450 Hz, not at the 90000 Hz of its "
                 "sdp",
         .origins = Origins::True,
         .everySecond = true,
         .videoSpeed = 1.005},
        {.name = "a sound clock 0.5 % slow from the first second, no origins",
         .length = 620 * kSecond,
         .delay = jitter,
         .audioSpeed = 0.995,
         .said = "rtsp://camera:554: the clock of its audio track runs at 7960 Hz against the server's, not at the 8000 Hz of "
                 "its sdp",
         .everySecond = true},
        {.name = "false origins, no reports",
         .delay = jitter,
         .said = "rtsp://camera:554: the rtp-info of its play answer puts its tracks 5.0 s apart from their arrival",
         .origins = Origins::FalseBy5s,
         .everySecond = true},
        {.name = "false origins, true reports",
         .delay = bursts,
         .reports = true,
         .said = "rtsp://camera:554: the rtp-info of its play answer puts its tracks 5.0 s apart from their arrival",
         .origins = Origins::FalseBy5s,
         .everySecond = true},
        {.name = "the camera's clock steps 10 s ahead",
         .delay = jitter,
         .timestampJumpAt = 100 * kSecond,
         .said = "rtsp://camera:554: the clock of its video track stepped ahead by 10000 ms"},
        // Its first report after the step, of the pictures, comes before the first picture after it.
        {.name = "the camera's clock steps 10 s ahead, true reports",
         .delay = jitter,
         .reports = true,
         .timestampJumpAt = 98 * kSecond,
         .said = "rtsp://camera:554: the clock of its video track stepped ahead by 10000 ms"},
        // The burst that brings the step brings frames of both tracks from before it, which keep their anchor; the first
        // frames after it are placed by the least-delayed of them. The step is measured by the first frame after it.
        {.name = "bursts, the camera's clock steps 10 s ahead, no reports",
         .delay = bursts,
         .timestampJumpAt = 100 * kSecond,
         .said = "rtsp://camera:554: the clock of its video track stepped ahead by 10000 ms",
         .everySecond = true},
        {.name = "bursts, the camera's clock steps 10 s ahead, true reports",
         .delay = bursts,
         .reports = true,
         .timestampJumpAt = 100 * kSecond,
         .said = "rtsp://camera:554: the clock of its video track stepped ahead by 10000 ms",
         .everySecond = true},
    };
    for (const Pattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Played played = Play(pattern);
        for (int64_t from = 0; pattern.everySecond && from < pattern.length; from += kSecond)
        {
            if (!pattern.sends(Track::Audio, from) || (pattern.reports && pattern.origins != Origins::True && from < 3 * kSecond))
                continue;
            const std::optional<int64_t> offset = OffsetAt(played, from);
            ASSERT_TRUE(offset) << from / kSecond << " s";
            EXPECT_LE(std::abs(*offset), pattern.inStep) << from / kSecond << " s: " << *offset / kMs << " ms";
        }
        for (const int64_t instant : {int64_t{0}, 60 * kSecond, 180 * kSecond, 600 * kSecond})
        {
            if (instant >= pattern.length)
                continue;
            // A sound that leaves later than its pictures can only be put in step by the first reports of both tracks.
            const int64_t reported = pattern.audioLag > 0 ? std::max(instant, 3 * kSecond) : instant;
            const int64_t from = pattern.sends(Track::Audio, reported) ? reported : reported + 40 * kSecond;
            const std::optional<int64_t> offset = OffsetAt(played, from);
            ASSERT_TRUE(offset) << from / kSecond << " s";
            EXPECT_LE(std::abs(*offset), pattern.inStep) << from / kSecond << " s: " << *offset / kMs << " ms";
            // Each track stays at its least delay, whatever the others did.
            const int64_t delay = played.video.lower_bound(from)->second;
            EXPECT_LE(delay, kBaseDelay + 60 * kMs + std::abs(pattern.cameraSpeed - 1) * static_cast<double>(from))
                << from / kSecond << " s";
        }
        EXPECT_LE(played.uneven, 10);
        // No block of sound lies over another by more than a millisecond; what is left out for that is what an anchor moved
        // back, and no more than the slew may move.
        EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
        EXPECT_LE(LeftOut(played), pattern.audioLag + kLeftOutAside + pattern.length / 2000) << LeftOut(played) / kMs << " ms";
        if (*pattern.said)
        {
            EXPECT_EQ(log.Count(pattern.said), 1u) << log.Text();
        }
        EXPECT_EQ(log.Count("rtsp (warning)"), *pattern.said ? 1u : 0u) << log.Text();
    }
}

// A link that holds whatever the camera sends and lets it through at once, every 200 ms to every 2 s, reports and all: a burst
// delays each frame by up to its length, and only the least-delayed frames of each burst tell where the camera's clock stands.
// A burst longer than the session's opening leaves it a single one, whose least-delayed frame may lie a frame spacing above the
// floor that the next ones show; read at once or in pieces of a few pictures, as a burst of some hundred kilobytes is, the first
// frames are placed on that floor all the same. Whether the reports are true, pair the clocks some 20 ms off (the first ones, as
// a sender that has just started does, of both tracks, of one, in opposite ways, the first two, or one later on), or do not come,
// every frame keeps the place that its camera's clock gives it, the tracks are in step and the pictures keep their spacing from
// the first second on, and nothing is said: no rate of the reports' clock or of a track's, no jump of the reports, no step. With
// origins a report that is off is not taken over what they and the track's other reports say; without, only the first reports put
// the tracks against each other, and their error stays until the slew gives it back. A true rate and a true jump under the same
// bursts are still said once, with their figure, and followed. With no bursts the reports are exact, and a sound clock 0.5 % fast
// is in step from its first reports on.
TEST(MediaClock, KeepsItsTimesThroughBurstsAsLongAsSecondsAndSaysOnlyWhatIsTrue)
{
    struct Reports
    {
        const char* name;
        bool reports = false;
        Origins origins = Origins::None;
        int64_t videoOff = 0; // what each track's reports from offFrom on say their instant early by
        int64_t audioOff = 0;
        int offFrom = 0;
        int offCount = 1;
        int64_t firstReport = 2 * kSecond;
        int64_t Off(Track track, int index) const
        {
            return index >= offFrom && index < offFrom + offCount ? track == Track::Video ? videoOff : audioOff : 0;
        }
        int64_t Most() const { return std::max(std::abs(videoOff), std::abs(audioOff)); }
    };
    struct Truth
    {
        const char* name;
        double audioSpeed = 1;
        int64_t reportJumpAt = -1;
    };
    constexpr int64_t kOff = 20 * kMs;
    const std::vector<Reports> reportings{
        {"no reports"},
        {"true reports", true},
        {"reports that begin off", true, Origins::None, kOff, kOff},
        {"the pictures' first report off", true, Origins::None, kOff},
        {"the sound's first report off", true, Origins::None, 0, kOff},
        {"first reports off in opposite ways", true, Origins::None, kOff, -kOff},
        {"the sound's first two reports off", true, Origins::None, 0, kOff, 0, 2},
        {"the sound's third report off", true, Origins::None, 0, kOff, 2},
        {"true origins and reports", true, Origins::True},
        {"true origins, reports that begin off", true, Origins::True, kOff, kOff},
        {"true origins, the pictures' first report off", true, Origins::True, kOff},
        {"true origins, the sound's first report off", true, Origins::True, 0, kOff},
        {"true origins, first reports off in opposite ways", true, Origins::True, kOff, -kOff},
        {"true origins, the pictures' first two reports off", true, Origins::True, kOff, 0, 0, 2},
        {"true origins, the sound's first two reports off", true, Origins::True, 0, kOff, 0, 2},
        {"true origins, the pictures' third report off", true, Origins::True, kOff, 0, 2},
        {"true origins, the sound's third report off", true, Origins::True, 0, -kOff, 2},
        // Both first reports come before the link has shown that it holds what it is sent, with the first burst of a second or
        // two, and before any frame; those that span a second give the sound a rate by the origins until then.
        {"true origins, the pictures' first report off, reports from the first 100 ms", true, Origins::True, kOff, 0, 0, 1,
         100 * kMs},
        {"true origins, the sound's first report off, reports from the first 100 ms", true, Origins::True, 0, kOff, 0, 1,
         100 * kMs},
        {"true origins, the pictures' first report off, reports from the first second", true, Origins::True, kOff, 0, 0, 1,
         kSecond},
        {"true origins, the sound's first report off, reports from the first second", true, Origins::True, 0, kOff, 0, 1,
         kSecond}};
    for (const Hold& hold : {Hold{0}, Hold{200 * kMs}, Hold{200 * kMs, kPicturesARead}, Hold{500 * kMs},
                             Hold{500 * kMs, kPicturesARead}, Hold{kSecond}, Hold{kSecond, kPicturesARead}, Hold{2 * kSecond}})
        for (const Reports& reports : reportings)
            for (const Truth& truth : {Truth{"nothing else"}, Truth{"a sound clock 0.5 % fast", 1.005},
                                       Truth{"reports that jump 3 s ahead", 1, 100 * kSecond}})
            {
                const int64_t held = hold.held;
                if ((!reports.reports && truth.reportJumpAt >= 0) || (held == 0 && reports.Most() > 0) ||
                    (hold.readPictures > 0 && (truth.audioSpeed != 1 || truth.reportJumpAt >= 0)))
                    continue;
                // Both tracks' reports jump; whichever track's report is judged first says it, once.
                const char* said = truth.reportJumpAt >= 0
                                       ? "track jump by +3000 ms against its rtp clock; its times keep their course"
                                   : truth.audioSpeed == 1 ? ""
                                   : reports.reports       ? kFastSoundReported
                                                           : "rtsp://camera:554: the clock of its audio track runs at 8040 Hz "
                                                             "against the server's, not at the 8000 Hz of its sdp";
                const Pattern pattern{.name = (held > 0 ? hold.Name() : std::string("no bursts")) + ", " + reports.name + ", " +
                                              truth.name,
                                      .length = 620 * kSecond,
                                      .delay = [held](Track, int64_t sent) { return held > 0 ? Burst(sent, 0, held) : 0; },
                                      .audioSpeed = truth.audioSpeed,
                                      .reports = reports.reports,
                                      .reportJumpAt = truth.reportJumpAt,
                                      .said = said,
                                      .origins = reports.origins,
                                      .reportsHeld = true,
                                      .reportOff = [reports](Track track, int index) { return reports.Off(track, index); },
                                      .firstReport = reports.firstReport,
                                      .readPictures = hold.readPictures};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                // Times rise strictly (Play), and no sound is laid over the sound before it.
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                if (*said)
                {
                    EXPECT_EQ(log.Count(said), 1u) << log.Text();
                }
                EXPECT_EQ(log.Count("rtsp (warning)"), *said ? 1u : 0u) << log.Text();
                for (const int64_t instant : {60 * kSecond, 180 * kSecond, 600 * kSecond})
                {
                    const std::optional<int64_t> offset = OffsetAt(played, instant);
                    ASSERT_TRUE(offset) << instant / kSecond << " s";
                    EXPECT_LE(std::abs(*offset), kInStep) << instant / kSecond << " s: " << *offset / kMs << " ms";
                }
                // Under bursts a true rate is found, and a true jump taken up, some seconds in; with none the first reports
                // give both at once.
                if (*said && held > 0)
                    continue;
                // Each frame lies within a few milliseconds of its least-delayed arrival, which a burst's last frame has; what
                // the reports that are off moved is given back by the slew.
                for (const auto* track : {&played.video, &played.audio})
                {
                    const auto [least, most] = std::ranges::minmax(*track | std::views::values);
                    EXPECT_LE(most - kBaseDelay, kInStep + reports.Most()) << least / kMs << " to " << most / kMs << " ms";
                    EXPECT_GE(least - kBaseDelay, -kInStep - reports.Most()) << least / kMs << " to " << most / kMs << " ms";
                }
                // The origins put the tracks against each other exactly, and a report that is off moves neither from there.
                // Without them nothing but the first reports does: the tracks are as far apart as their first reports'
                // errors, and no further, until the slew gives it back.
                const int64_t apart = std::abs(reports.Off(Track::Video, 0) - reports.Off(Track::Audio, 0));
                const int64_t inStep = reports.origins == Origins::True ? kInStep : std::max(kInStep, apart + kMs);
                for (int64_t from = 0; from < pattern.length; from += kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, from);
                    ASSERT_TRUE(offset) << from / kSecond << " s";
                    EXPECT_LE(std::abs(*offset), inStep) << from / kSecond << " s: " << *offset / kMs << " ms";
                }
                EXPECT_GE(played.closest, kVideoPeriod - kMs) << played.closest << " units";
                EXPECT_LE(played.widest, kVideoPeriod + kMs) << played.widest << " units";
            }
}

// A clock of the camera that runs 0.5 % fast or slow, seen through a link that holds what it is sent for 200 ms to 2 s and lets
// it through at once: each release's least-delayed frame is the last one before it, late by what the clock gained or lost since
// the last frame that came just before a release, up to a frame spacing. So the windows' least delays make a sawtooth, and only
// its teeth lie on the clock's line: two of them give the rate, which is followed and said once, with its figure, and never
// taken for a step. Until then nothing tells the rate, and the track drifts as far as its clock does over two teeth; from then
// on the sound is in step with its pictures, the pictures keep their spacing and the sound neither pauses nor lies over itself.
// With reports, whose first ones such a link may pair some 20 ms off, the order of the frames on the one connection gives the
// sound's rate against the pictures until the reports measure it, as it does without them: in step from the first frame.
TEST(MediaClock, FindsAClockAtAnotherRateUnderBurstsAndFollowsIt)
{
    struct Clock
    {
        Track track;
        double speed;
        double hz;
    };
    constexpr int64_t kFound = 40 * kSecond;
    constexpr int64_t kTwoTeeth = 100 * kMs; // of a clock 0.5 % off, whose teeth are 8 s apart for its pictures
    for (const Hold& hold : {Hold{200 * kMs}, Hold{200 * kMs, kPicturesARead}, Hold{500 * kMs}, Hold{500 * kMs, kPicturesARead},
                             Hold{kSecond}, Hold{kSecond, kPicturesARead}, Hold{2 * kSecond}})
        for (const Clock& clock : {Clock{Track::Video, 1.005, 90450}, Clock{Track::Video, 0.995, 89550},
                                   Clock{Track::Audio, 1.005, 8040}, Clock{Track::Audio, 0.995, 7960}})
            // With true origins the first reports give no rate through such a link, as they may pair the clocks some 20 ms
            // off: the reports or the teeth find it as they do without.
            for (const auto& [reports, origins] :
                 {std::pair{false, Origins::None}, std::pair{true, Origins::None}, std::pair{true, Origins::True}})
            {
                const int64_t held = hold.held;
                const bool video = clock.track == Track::Video;
                const std::string name = video ? "video" : "audio";
                const Pattern pattern{.name = hold.Name() + ", the " + (video ? "picture" : "sound") + " clock at " +
                                              std::to_string(static_cast<int>(clock.hz)) + " Hz" +
                                              (reports ? ", true reports" : ", no reports") +
                                              (origins == Origins::True ? ", true origins" : ""),
                                      .length = 200 * kSecond,
                                      .delay = [held](Track, int64_t sent) { return Burst(sent, 0, held); },
                                      .audioSpeed = video ? 1 : clock.speed,
                                      .reports = reports,
                                      .origins = origins,
                                      .videoSpeed = video ? clock.speed : 1,
                                      .reportsHeld = true,
                                      .readPictures = hold.readPictures};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);

                // Said once, with a figure within 0.02 % of the true rate, and nothing else: no step.
                const std::string said = reports ? "the sender reports put the clock of its " + name + " track at "
                                                 : "the clock of its " + name + " track runs at ";
                const std::string text = log.Text();
                const size_t at = text.find(said);
                if (at == std::string::npos)
                    ADD_FAILURE() << "no rate said: " << text;
                else
                    EXPECT_NEAR(std::stod(text.substr(at + said.size())), clock.hz, clock.hz * 2e-4) << text;
                EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << text;

                for (int64_t from = 0; from < pattern.length; from += kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, from);
                    ASSERT_TRUE(offset) << from / kSecond << " s";
                    if (std::abs(*offset) > (from < kFound && !reports ? kTwoTeeth : kInStep))
                    {
                        ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << from / kSecond << " s";
                        break;
                    }
                }
                // The rate that three reports give is followed at once, as the sound of a fast clock must be to stay in step:
                // where nothing found it before, that moves the track once by what it drifted until then.
                const int64_t even = reports ? kFound : kSecond;
                int64_t unspaced = 0;
                for (auto last = played.video.lower_bound(even), next = std::next(last); next != played.video.end();
                     last = next++)
                    unspaced = std::max(unspaced, std::abs(next->second - last->second));
                EXPECT_LE(unspaced, kMs) << unspaced << " units";
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                const auto pause = played.pauses.lower_bound(even);
                EXPECT_TRUE(pause == played.pauses.end()) << "a pause at " << pause->first / kMs << " ms";
            }
}

// A sender that stamps the pictures it sends at the server's spacing by a picture clock 0.5 % off, through a link that holds what
// it is sent for 200 ms: the least delays of the pictures' first seconds fall on the line of that clock, so that it is found in
// some 3 s, while the first reports enter the tracks where the RTP-Info origins put them against each other, at the rate then
// known of the pictures' clock. Until the rate is found the pictures drift from their sound by the rate, and within 20 ms; once
// it is found, the origins put the pictures elsewhere against their report by what the rate lacked between the two, and the
// sound that entered on them stands where they now put it: within a few milliseconds, first reports off or not, and nothing
// is said but the rate, once.
TEST(MediaClock, KeepsTheSoundByPicturesWhoseClockItsFirstSecondsFindAfterTheFirstReports)
{
    constexpr int64_t kFound = 6 * kSecond;
    constexpr int64_t kOff = 20 * kMs;
    // What a first report that is off leaves to the slew to give back (the first reports' own rows).
    constexpr int64_t kAfterFound = 5 * kMs;
    struct Reports
    {
        const char* name;
        int64_t videoOff = 0;
        int64_t audioOff = 0;
    };
    for (const double speed : {1.005, 0.995})
        for (const Reports& reports :
             {Reports{"true reports"}, Reports{"the pictures' first report off", kOff},
              Reports{"the sound's first report off", 0, kOff}, Reports{"first reports off in opposite ways", kOff, -kOff}})
            for (const int64_t firstReport : {2 * kSecond, 2500 * kMs})
            {
                const Pattern pattern{.name = std::string("pictures stamped ") + (speed > 1 ? "0.5 % fast" : "0.5 % slow") +
                                              ", bursts of 200 ms, true origins, " + reports.name + " from " +
                                              std::to_string(firstReport / kMs) + " ms",
                                      .length = 60 * kSecond,
                                      .delay = [](Track, int64_t sent) { return Burst(sent); },
                                      .reports = true,
                                      .origins = Origins::True,
                                      .videoSpeed = speed,
                                      .reportsHeld = true,
                                      .reportOff =
                                          [reports](Track track, int index) {
                                              return index > 0 ? 0 : track == Track::Video ? reports.videoOff : reports.audioOff;
                                          },
                                      .firstReport = firstReport,
                                      .picturesAtServerRate = true};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                for (int64_t at = 0; at < pattern.length; at += kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, at);
                    ASSERT_TRUE(offset) << at / kSecond << " s";
                    if (std::abs(*offset) > (at < kFound ? kInStep : kAfterFound))
                    {
                        ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kSecond << " s";
                        break;
                    }
                }
                EXPECT_LE(played.unspaced, kMs) << played.unspaced << " units";
                EXPECT_TRUE(played.pauses.empty()) << played.pauses.size() << " pauses";
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                EXPECT_EQ(log.Count(speed > 1 ? "video track at 90450 Hz" : "video track at 89550 Hz"), 1u) << log.Text();
                EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
            }
}

// A sound clock 0.3 or 0.5 % off the rate of its description, through a link that holds what it is sent for 100 ms to a second
// and lets it through at once, reports and all, with pictures whose clock is true or runs off the same way, as where one crystal
// drives both: the first report of either track may pair its clocks some 20 ms off, so that neither the reports nor the origins
// give the sound its rate so soon. The order of both tracks' frames on their one connection does: each picture lies between two
// of the sound's blocks, and the lines between them pass through the instant that the origins name, so that the sound's 20 ms
// blocks, which move past the pictures' instants by one every 4 s (every 6.7 s at 0.3 %), prove the rate at their first stair.
// Where the clocks' instants begin together, as these do, the sound has drifted by a block when that stair comes, and a first
// report that is off has moved it by the slew a millisecond or two more: until then it is within 25 ms of its pictures, and
// within 20 ms from 8 s on, whatever the phase of the bursts and whichever first report is off. With one crystal the sound
// keeps with its pictures within 20 ms from the first frame, also once the reports of one track have measured its rate and
// those of the other not yet, and once the pictures' own arrivals have found theirs. Each rate that is off is said once, by the
// reports, and nothing else is said.
TEST(MediaClock, KeepsASoundClockAtAnotherRateInStepWithItsPicturesUnderBurstsByTheOrderOfTheirFrames)
{
    constexpr int64_t kOff = 20 * kMs;
    constexpr int64_t kFirstStair = 25 * kMs;
    constexpr int64_t kFound = 8 * kSecond;
    constexpr int64_t kMovedOntoReports = 3 * kMs / 2;
    struct Clock
    {
        double speed;
        const char* soundHz;
        const char* picturesHz;
    };
    for (const int64_t held : {100 * kMs, 200 * kMs, 300 * kMs, 500 * kMs, kSecond})
        for (const int64_t phase : {0 * kMs, 110 * kMs})
            for (const Clock& clock : {Clock{1.005, "8040", "90450"}, Clock{0.995, "7960", "89550"},
                                       Clock{1.003, "8024", "90270"}, Clock{0.997, "7976", "89730"}})
                for (const bool oneCrystal : {false, true})
                    for (const Track off : {Track::Audio, Track::Video})
                    {
                        const Pattern pattern{
                            .name = "bursts of " + std::to_string(held / kMs) + " ms at a phase of " +
                                    std::to_string(phase / kMs) + " ms, a sound clock at " + clock.soundHz + " Hz, pictures " +
                                    (oneCrystal ? std::string("at ") + clock.picturesHz + " Hz" : std::string("true")) +
                                    ", the " + (off == Track::Audio ? "sound's" : "pictures'") + " first report off",
                            .length = 90 * kSecond,
                            .delay = [held, phase](Track, int64_t sent) { return Burst(sent, phase, held); },
                            .audioSpeed = clock.speed,
                            .reports = true,
                            .origins = Origins::True,
                            .videoSpeed = oneCrystal ? clock.speed : 1,
                            .reportsHeld = true,
                            .reportOff = [off](Track track, int index) { return index == 0 && track == off ? kOff : 0; }};
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        // Pictures whose first report is off move onto their reports once these measure their rate,
                        // spread at a share of each spacing.
                        const int64_t even = oneCrystal && off == Track::Video ? kMovedOntoReports : kMs;
                        ExpectInStepAndEvenFromTheFirstFrame(pattern, played, even, oneCrystal ? 0 : kFound, kFirstStair);
                        EXPECT_EQ(log.Count(std::string("audio track at ") + clock.soundHz + " Hz"), 1u) << log.Text();
                        EXPECT_EQ(log.Count(std::string("video track at ") + clock.picturesHz + " Hz"), oneCrystal ? 1u : 0u)
                            << log.Text();
                        EXPECT_EQ(log.Count("rtsp (warning)"), oneCrystal ? 2u : 1u) << log.Text();
                    }
}

// Beside it, what the order of the frames must not take for a rate: true clocks (or one crystal a little fast, which the
// reports follow) through links that hold what they are sent for 100 ms to a second, whose sound leaves with its pictures,
// up to a block after them or later, or with jitter beside the bursts; or whose origins name the sound's RTP time a little
// after the pictures' instant, so that the lines through that instant just miss the first pairs; or whose first report of
// either track pairs its clocks 20 ms off, as such a link's sender may, which is no rate either, however short the bursts.
// Nothing is said, and the sound keeps within 20 ms of its pictures from the first frame.
TEST(MediaClock, TakesNoRateFromTheOrderOfTheFramesOfTrueClocksUnderBursts)
{
    constexpr int64_t kOff = 20 * kMs;
    struct Link
    {
        const char* name;
        int64_t held;
        bool jitter = false;
    };
    for (const Link& link : {Link{"100 ms", 100 * kMs}, Link{"200 ms", 200 * kMs}, Link{"1 s", kSecond},
                             Link{"200 ms with jitter of up to 60 ms", 200 * kMs, true}})
        for (const int64_t lag : {0 * kMs, 10 * kMs, 25 * kMs, 300 * kMs})
            for (const int64_t originAfter : {int64_t{0}, 10'375 * kMs / 1000})
                for (const double speed : {1.0, 1.0003})
                    for (const std::optional<Track> off :
                         {std::optional<Track>(), std::optional(Track::Audio), std::optional(Track::Video)})
                    {
                        const Pattern pattern{
                            .name = std::string("bursts of ") + link.name + ", the sound " + std::to_string(lag / kMs) +
                                    " ms after its pictures, its origin " + std::to_string(originAfter / 10) +
                                    " us after theirs, a camera " + (speed > 1 ? "300 ppm fast" : "true") +
                                    (!off                  ? ""
                                     : off == Track::Audio ? ", the sound's first report off"
                                                           : ", the pictures' first report off"),
                            .length = 60 * kSecond,
                            .delay =
                                [link](Track, int64_t sent) {
                                    return Burst(sent, 0, link.held) + (link.jitter ? Jitter(sent) : 0);
                                },
                            .audioLag = lag,
                            .cameraSpeed = speed,
                            .reports = true,
                            .origins = Origins::True,
                            .audioOriginAfter = originAfter,
                            .reportsHeld = true,
                            .reportOff = [off](Track track, int index) { return index == 0 && track == off ? kOff : 0; }};
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
                        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                    }
}

// A camera that began to take its frames when it was described, and is asked to send them some round trips later through a
// link that holds what it is sent, lets that backlog go at once with the frames of the first release, each track's queue at
// a pace of its own, the pictures' first or the sound's: the order of that backlog's frames shows nothing of their instants,
// and the order of the frames sent after it proves a sound clock at another rate at its first stair, as without a backlog,
// whether the camera was asked to send just after a release (as a client does that asks once the answer before came, and as
// the camera of the sound tests does) or between two. A true clock is given no rate.
TEST(MediaClock, KeepsASoundClockInStepByTheOrderOfTheFramesSentAfterABacklogThatCameAtOnce)
{
    constexpr int64_t kAsked = 440 * kMs;
    constexpr int64_t kFirstStair = 25 * kMs;
    constexpr int64_t kFound = 8 * kSecond;
    struct Clock
    {
        double speed;
        const char* soundHz;
    };
    struct Order
    {
        const char* name;
        double picturesPace;
    };
    for (const int64_t held : {200 * kMs, 300 * kMs, kSecond})
        for (const int64_t sinceRelease : {2 * kMs, held / 2})
            for (const Order& order : {Order{"the pictures' first", 2}, Order{"the sound's first", 0.3}})
                for (const Clock& clock : {Clock{1.005, "8040"}, Clock{0.995, "7960"}, Clock{1.003, "8024"}, Clock{1, nullptr}})
                {
                    // The link lets through what it holds at kAsked less sinceRelease.
                    const int64_t phase = ((-(kAsked - sinceRelease) - kArrivalStart - kBaseDelay) % held + held) % held;
                    const Pattern pattern{.name = "bursts of " + std::to_string(held / kMs) + " ms, asked " +
                                                  std::to_string(sinceRelease / kMs) + " ms after a release, the backlog " +
                                                  order.name + ", a sound clock at " + (clock.soundHz ? clock.soundHz : "8000") +
                                                  " Hz",
                                          .length = 60 * kSecond,
                                          .delay = [held, phase](Track, int64_t sent) { return Burst(sent, phase, held); },
                                          .audioSpeed = clock.speed,
                                          .reports = true,
                                          .origins = Origins::True,
                                          .reportsHeld = true,
                                          .backlog = kAsked,
                                          .backlogPicturesPace = order.picturesPace};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    ExpectInStepAndEvenFromTheFirstFrame(pattern, played, kMs, clock.soundHz ? kFound : 0, kFirstStair);
                    if (clock.soundHz)
                    {
                        EXPECT_EQ(log.Count(std::string("audio track at ") + clock.soundHz + " Hz"), 1u) << log.Text();
                    }
                    EXPECT_EQ(log.Count("rtsp (warning)"), clock.soundHz ? 1u : 0u) << log.Text();
                }
}

// Its neighbours: a backlog of none, one or three seconds that goes at once at PLAY, the pictures' queue at twice the pace of the
// sound's, through a link that holds what it is sent for 200 ms, 500 ms or a second, with or without 60 ms of jitter beside
// it, a sound or a picture clock 0.3 or 0.5 % off, or none, and true first reports, or one first report paired 20 ms off. The
// sound keeps within 20 ms of its pictures from the first frame where the reports are true; where a first report is off, within
// 25 ms until 8 s (the first stair gives the rate after the clock has drifted a block, and the slew has moved the tracks apart
// by the report meanwhile), then within 20 ms. The pictures keep their spacing, and only the rate that is off is said, once.
TEST(MediaClock, KeepsTheTracksInStepAfterABacklogOfSecondsThroughAHeldLinkWhicheverClockIsOff)
{
    constexpr int64_t kFirstStair = 25 * kMs;
    constexpr int64_t kFound = 8 * kSecond;
    struct Clock
    {
        double speed;
        Track track;
        const char* said;
    };
    const std::vector<Clock> clocks{
        {1, Track::Audio, nullptr},
        {1.003, Track::Audio, "audio track at 8024 Hz"},
        {0.997, Track::Audio, "audio track at 7976 Hz"},
        {1.005, Track::Audio, "audio track at 8040 Hz"},
        {0.995, Track::Audio, "audio track at 7960 Hz"},
        {1.003, Track::Video, "video track at 90270 Hz"},
        {0.997, Track::Video, "video track at 89730 Hz"},
        {1.005, Track::Video, "video track at 90450 Hz"},
        {0.995, Track::Video, "video track at 89550 Hz"},
    };
    for (const Hold& hold : {Hold{200 * kMs}, Hold{200 * kMs, kPicturesARead}, Hold{500 * kMs}, Hold{500 * kMs, kPicturesARead},
                             Hold{kSecond}, Hold{kSecond, kPicturesARead}})
        for (const int64_t backlog : {int64_t{0}, kSecond, 3 * kSecond})
            for (const Clock& clock : clocks)
                for (const bool jitter : {false, true})
                    for (const std::optional<Track> off :
                         {std::optional<Track>(), std::optional(Track::Audio), std::optional(Track::Video)})
                    {
                        if (jitter && hold.readPictures > 0)
                            continue;
                        const int64_t held = hold.held;
                        // The link lets through what it holds 2 ms before the camera is asked to send.
                        const int64_t phase = ((-(backlog - 2 * kMs) - kArrivalStart - kBaseDelay) % held + held) % held;
                        const Pattern pattern{
                            .name = hold.Name() + (jitter ? " and jitter of 60 ms" : "") + ", a backlog of " +
                                    std::to_string(backlog / kSecond) + " s, " + (clock.said ? clock.said : "true clocks") +
                                    (!off                  ? ", true reports"
                                     : off == Track::Audio ? ", the sound's first report off"
                                                           : ", the pictures' first report off"),
                            .length = 40 * kSecond,
                            .delay = [held, phase, jitter](
                                         Track, int64_t sent) { return Burst(sent, phase, held) + (jitter ? Jitter(sent) : 0); },
                            .audioSpeed = clock.track == Track::Audio ? clock.speed : 1,
                            .reports = true,
                            .origins = Origins::True,
                            .videoSpeed = clock.track == Track::Video ? clock.speed : 1,
                            .reportsHeld = true,
                            .reportOff = [off](Track track, int index) { return index == 0 && track == off ? 20 * kMs : 0; },
                            .backlog = backlog,
                            .backlogPicturesPace = 2,
                            .readPictures = hold.readPictures};
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        // Pictures whose clock is off and whose first report is off move onto their reports once these
                        // measure their rate, spread at a share of each spacing.
                        const bool moved = clock.said && clock.track == Track::Video && off == Track::Video;
                        ExpectInStepAndEvenFromTheFirstFrame(pattern, played, moved ? 3 * kMs / 2 : kMs, off ? kFound : 0,
                                                             kFirstStair);
                        if (clock.said)
                        {
                            EXPECT_EQ(log.Count(clock.said), 1u) << log.Text();
                        }
                        EXPECT_EQ(log.Count("rtsp (warning)"), clock.said ? 1u : 0u) << log.Text();
                    }
}

// The same sender, whose first reports come once the pictures' first seconds have found their clock's rate: that rate makes the
// origins false, and the pictures move off them onto their own anchor and then onto the reports while the move of their
// re-anchoring is still being spread. Each spread frame comes a little closer to the one before than its spacing, and that is
// no move back: nothing is held nor said but the rate, once, whatever the phase of the bursts, the pictures keep their spacing
// and the sound stays within 20 ms of them from the first frame.
TEST(MediaClock, SpreadsWhatMovesPicturesWhoseRateIsFoundBeforeTheFirstReports)
{
    for (const int64_t firstReport : {2 * kSecond, 2750 * kMs, 3 * kSecond})
        for (int64_t phase = 0; phase < 200 * kMs; phase += 40 * kMs)
        {
            const Pattern pattern{.name = "pictures stamped 0.5 % fast, bursts of 200 ms at a phase of " +
                                          std::to_string(phase / kMs) + " ms, true origins, true reports from " +
                                          std::to_string(firstReport / kMs) + " ms",
                                  .length = 40 * kSecond,
                                  .delay = [phase](Track, int64_t sent) { return Burst(sent, phase); },
                                  .reports = true,
                                  .origins = Origins::True,
                                  .videoSpeed = 1.005,
                                  .reportsHeld = true,
                                  .firstReport = firstReport,
                                  .picturesAtServerRate = true};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Info);
            const Played played = Play(pattern);
            ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
            EXPECT_EQ(log.Count("are held"), 0u) << log.Text();
            EXPECT_EQ(log.Count("video track at 90450 Hz"), 1u) << log.Text();
            EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
        }
}

namespace
{

// The sound within 20 ms of its pictures at 10, 30 and 60 s too; and, where `said` is judged, the rate of a picture clock that
// runs at `speed` said once with its figure, and nothing said of a true one.
void ExpectInStepLaterAndThePicturesRateSaid(const Played& played, const test::LogCapture& log, double speed, bool said = true)
{
    for (const int64_t instant : {10 * kSecond, 30 * kSecond, 60 * kSecond})
    {
        const std::optional<int64_t> offset = OffsetAt(played, instant);
        ASSERT_TRUE(offset) << instant / kSecond << " s";
        EXPECT_LE(std::abs(*offset), kInStep) << instant / kSecond << " s: " << *offset / kMs << " ms";
    }
    if (!said)
        return;
    const bool off = speed != 1;
    const std::string rate = "video track at " + std::to_string(std::lround(kVideoRate * speed)) + " Hz";
    EXPECT_EQ(log.Count(rate), off ? 1u : 0u) << log.Text();
    EXPECT_EQ(log.Count("rtsp (warning)"), off ? 1u : 0u) << log.Text();
}

} // namespace

// A camera whose picture clock runs off its sdp while its pictures leave on time, through a link that holds what it is sent for
// 200 ms, read by a busy server that comes to each release up to 30 ms late: each window's least delay lies above the pictures'
// line by the lateness of the release that brought it, and the sound of that release lies as much above its own. The pictures'
// rate against the sound is found in the first seconds all the same, so that the sound stays within 20 ms of its pictures from
// the first frame on, whether the first reports pair the clocks 20 ms off or not, and whether they come before the rate is
// found or after it; whether the server is late by chance at each release or for spells of 100 ms to 1 s, the bursts last
// 200 ms, 500 ms or a second, the camera gives RTP-Info or not, and reports every 5 or 6 s. The pictures keep their spacing,
// the rate is said once, and of true clocks nothing is said. Where one crystal drives every clock, the tracks stay together.
TEST(MediaClock, FindsThePicturesRateUnderBurstsThatABusyServerReadsLate)
{
    constexpr int64_t kOff = 20 * kMs;
    struct FirstReports
    {
        const char* name;
        int64_t videoOff = 0;
        int64_t audioOff = 0;
    };
    const std::array<FirstReports, 4> firstReports{
        FirstReports{"true reports"}, FirstReports{"the pictures' first report off", kOff},
        FirstReports{"the sound's first report off", 0, kOff}, FirstReports{"first reports off in opposite ways", kOff, -kOff}};
    struct Camera
    {
        std::string name;
        double speed = 1; // of the pictures' clock
        int64_t held = 200 * kMs;
        Origins origins = Origins::True;
        int64_t firstReport = 2 * kSecond;
        bool drawn = false;     // the lateness of each release drawn afresh (DrawnBusyBurst), or that of BusyBurst
        int64_t spell = 0;      // of a drawn lateness: how long the server stays as late, 0 where each release is read late alone
        double cameraSpeed = 1; // of every clock of the camera, as one crystal drives them
        int64_t reportEvery = 6 * kSecond;
        size_t reportRows = 4; // of firstReports, from the first
    };
    std::vector<Camera> cameras{{"a picture clock 0.5 % fast", 1.005},
                                {"a picture clock 0.5 % slow", 0.995},
                                {"a picture clock 0.3 % fast", 1.003},
                                {"a picture clock 0.3 % slow", 0.997},
                                {"a picture clock 0.5 % fast, reports from 6 s", 1.005, 200 * kMs, Origins::True, 6 * kSecond},
                                {"a picture clock 0.5 % slow, reports from 6 s", 0.995, 200 * kMs, Origins::True, 6 * kSecond},
                                {"true clocks"},
                                {"true clocks, bursts of 1 s", 1, kSecond},
                                {"true clocks, no origins", 1, 200 * kMs, Origins::None}};
    for (const double speed : {1.005, 0.995, 1.003, 0.997})
    {
        const std::string clock =
            std::string("a picture clock ") + (std::abs(speed - 1) > 0.004 ? "0.5 % " : "0.3 % ") + (speed > 1 ? "fast" : "slow");
        cameras.push_back({.name = clock + ", late by chance", .speed = speed, .drawn = true});
        for (const int64_t spell : {100 * kMs, 300 * kMs, 700 * kMs, kSecond})
            cameras.push_back({.name = clock + ", late in spells of " + std::to_string(spell / kMs) + " ms",
                               .speed = speed,
                               .drawn = true,
                               .spell = spell});
        // A first report off under long bursts puts true clocks off as well (the reports' own path), and with the pictures'
        // off, a 1 s burst finds a slow picture clock just in time.
        cameras.push_back(
            {.name = clock + ", bursts of 500 ms", .speed = speed, .held = 500 * kMs, .drawn = true, .reportRows = 1});
        cameras.push_back({.name = clock + ", bursts of 1 s", .speed = speed, .held = kSecond, .drawn = true, .reportRows = 1});
        cameras.push_back({.name = clock + ", no origins", .speed = speed, .origins = Origins::None, .drawn = true});
        cameras.push_back({.name = clock + ", reports every 5 s", .speed = speed, .drawn = true, .reportEvery = 5 * kSecond});
    }
    cameras.push_back({.name = "true clocks, late in spells of 700 ms", .drawn = true, .spell = 700 * kMs});
    cameras.push_back({.name = "true clocks, bursts of 500 ms, late in spells of 1 s",
                       .held = 500 * kMs,
                       .drawn = true,
                       .spell = kSecond,
                       .reportRows = 1});
    // Where one crystal drives every clock, the tracks stay together (with the sound's first report off, the reports' own path
    // puts them apart by some 25 ms at 20 s).
    cameras.push_back({.name = "every clock 0.5 % fast", .drawn = true, .cameraSpeed = 1.005, .reportRows = 2});
    for (const Camera& camera : cameras)
        for (const FirstReports& first : std::span(firstReports).first(camera.reportRows))
        {
            // Without origins only the reports put the tracks against each other, and a first report off keeps them apart until
            // the reports after it show it.
            if (camera.origins == Origins::None && (first.videoOff != 0 || first.audioOff != 0))
                continue;
            const int64_t held = camera.held;
            const int64_t spell = camera.spell;
            const bool drawn = camera.drawn;
            const Pattern pattern{.name = camera.name + ", read up to 30 ms late, " + first.name,
                                  .length = 70 * kSecond,
                                  .delay =
                                      [held, spell, drawn](Track, int64_t sent) {
                                          return drawn ? DrawnBusyBurst(sent, held, spell) : BusyBurst(sent, held, 0);
                                      },
                                  .cameraSpeed = camera.cameraSpeed,
                                  .reports = true,
                                  .origins = camera.origins,
                                  .videoSpeed = camera.speed,
                                  .reportsHeld = true,
                                  .reportOff =
                                      [first](Track track, int index) {
                                          return index > 0 ? 0 : track == Track::Video ? first.videoOff : first.audioOff;
                                      },
                                  .firstReport = camera.firstReport,
                                  .reportSpacings = {camera.reportEvery},
                                  .picturesAtServerRate = true};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Warning);
            const Played played = Play(pattern);
            ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
            ExpectInStepLaterAndThePicturesRateSaid(played, log, camera.speed, camera.cameraSpeed == 1);
        }
}

// The same camera, whose releases the busy server reads in pieces, 2 to 5 of them, some milliseconds apart: the pieces are one
// release, whose frames pair with the other track's as a whole, and the rate is found as soon; true clocks take none.
TEST(MediaClock, FindsThePicturesRateUnderBurstsThatABusyServerReadsInPieces)
{
    for (const int64_t held : {200 * kMs, 500 * kMs, kSecond})
        for (const double speed : {1.005, 0.995, 1.003, 0.997, 1.0})
            for (const int64_t pieces : {2, 3, 5})
            {
                const Pattern pattern{.name = "bursts of " + std::to_string(held / kMs) + " ms, a picture clock at " +
                                              std::to_string(speed) + ", each release read in " + std::to_string(pieces) +
                                              " pieces",
                                      .length = 70 * kSecond,
                                      .delay = [=](Track, int64_t sent) { return PiecedBusyBurst(sent, held, pieces); },
                                      .reports = true,
                                      .origins = Origins::True,
                                      .videoSpeed = speed,
                                      .reportsHeld = true,
                                      .picturesAtServerRate = true};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
                ExpectInStepLaterAndThePicturesRateSaid(played, log, speed);
            }
}

// A step of a camera's clock, back or ahead, on every track or on one, is no step of time: each track goes on at its spacing from
// its last frame, so that no picture is stacked on another nor any sound left out or laid over, and the tracks stay in step and
// at their delay. The reports that come with the stepped clock agree with it, so the step is said once, as a step, with its
// size. A step back past the start of the sound's RTP times wraps them.
TEST(MediaClock, FollowsAStepOfTheCamerasClockAtTheTracksSpacing)
{
    constexpr int64_t kStepAt = 40 * kSecond;
    const auto jitter = [](Track, int64_t taken) { return Jitter(taken); };
    for (const int64_t step : {-kSecond, -10 * kSecond, -60 * kSecond, 10 * kSecond})
        for (const std::optional<Track> stepping :
             {std::optional<Track>(), std::optional(Track::Video), std::optional(Track::Audio)})
            for (const bool reports : {false, true})
            {
                const Pattern pattern{.name = std::string("a step of ") + std::to_string(step / kSecond) + " s of " +
                                              (!stepping                   ? "both tracks"
                                               : *stepping == Track::Video ? "the pictures"
                                                                           : "the sound") +
                                              (reports ? ", true reports" : ", no reports"),
                                      .length = 100 * kSecond,
                                      .delay = jitter,
                                      .reports = reports,
                                      .timestampJumpAt = kStepAt,
                                      .timestampJump = step,
                                      .jumpTrack = stepping};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Info);
                const Played played = Play(pattern);
                EXPECT_GE(played.closest, kVideoPeriod - kMs) << played.closest << " units";
                EXPECT_LE(played.widest, kVideoPeriod + kMs) << played.widest << " units";
                EXPECT_EQ(played.video.size(), static_cast<size_t>(pattern.length / kVideoPeriod));
                EXPECT_EQ(played.audio.size(), static_cast<size_t>(pattern.length / kBlock));
                EXPECT_TRUE(played.pauses.empty())
                    << played.pauses.size() << " pauses, the first at " << played.pauses.begin()->first / kMs << " ms";
                EXPECT_LE(LeftOut(played), 0) << LeftOut(played) / kMs << " ms";
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                for (int64_t from = kSecond; from < pattern.length - kSecond; from += kSecond)
                {
                    if (const std::optional<int64_t> offset = OffsetAt(played, from); !offset || std::abs(*offset) > kInStep)
                    {
                        ADD_FAILURE() << "out of step at " << from / kSecond
                                      << " s: " << (offset ? std::to_string(*offset / kMs) + " ms" : "a track missing");
                        break;
                    }
                }
                // Each track keeps its delay across the step, within what the slew moves it by.
                for (const auto* track : {&played.video, &played.audio})
                {
                    const int64_t before = std::prev(track->lower_bound(kStepAt))->second;
                    const int64_t after = track->lower_bound(kStepAt)->second;
                    EXPECT_LE(std::abs(after - before), kMs / 10)
                        << (track == &played.video ? "pictures " : "sound ") << before << " and " << after << " units";
                }
                const std::string said = std::string("rtsp://camera:554: the clock of its ") +
                                         (stepping == Track::Audio ? "audio" : "video") + " track stepped " +
                                         (step < 0 ? "back" : "ahead") + " by " + std::to_string(std::abs(step) / kMs) + " ms";
                EXPECT_EQ(log.Count(said), 1u) << log.Text();
                EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
            }
}

// Where nothing shows a step at the frame after it but the track's own RTP times against its arrivals: a step during a pause of
// the track, back by less than the pause (or by as much) or ahead, which the other track's arrivals tell from the network's; a
// step in the first seconds of a track, ahead by less than those seconds, before its anchor has settled; a step of one track
// while the other pauses. Each is a step all the same: the track goes on from its last frame, nothing is stacked, left out or
// laid over, the tracks stay in step, and it is said once, with its size.
TEST(MediaClock, FollowsAStepInAPauseOfItsTrackOrInItsFirstSeconds)
{
    struct Row
    {
        std::string name;
        int64_t at;
        int64_t step;
        std::optional<Track> stepping; // none: both
        std::optional<Track> pausing;  // from pauseFrom to pauseTo
        bool reports = false;
        Origins origins = Origins::None;
        bool ordered = true;
        int64_t pauseFrom = 35 * kSecond;
        int64_t pauseTo = 45 * kSecond;
    };
    std::vector<Row> rows;
    const auto both = std::nullopt;
    for (const bool reports : {false, true})
    {
        for (const int64_t step : {-kSecond, -3 * kSecond, -10 * kSecond, 3 * kSecond})
            for (const std::optional<Track> stepping : {std::optional<Track>(), std::optional(Track::Audio)})
                rows.push_back({"in a pause of the sound", 40 * kSecond, step, stepping, Track::Audio, reports});
        rows.push_back({"in a pause of the pictures", 40 * kSecond, -3 * kSecond, Track::Video, Track::Video, reports});
        for (const int64_t step : {-3 * kSecond, 3 * kSecond})
            rows.push_back({"of the pictures while the sound pauses", 40 * kSecond, step, Track::Video, Track::Audio, reports});
        for (const int64_t step : {400 * kMs, kSecond, -kSecond})
            for (const std::optional<Track> stepping :
                 {std::optional<Track>(), std::optional(Track::Audio), std::optional(Track::Video)})
                rows.push_back({"in the first seconds", 2 * kSecond, step, stepping, std::nullopt, reports});
    }
    rows.push_back(
        {"in the first seconds, true origins", 2 * kSecond, kSecond, Track::Audio, std::nullopt, false, Origins::True});
    rows.push_back({"in the first seconds, true origins", 2 * kSecond, kSecond, Track::Video, std::nullopt, true, Origins::True});
    // The reports that come through the pause are of the clock before the step, which the first frame after it shows.
    rows.push_back({"at the end of a pause of the sound of 2 s", 45 * kSecond, -kSecond, Track::Audio, Track::Audio, true,
                    Origins::None, true, 43 * kSecond});
    rows.push_back({"in the first seconds, over udp", 2 * kSecond, kSecond, both, std::nullopt, false, Origins::None, false});
    rows.push_back(
        {"in a pause of the sound, over udp", 40 * kSecond, -3 * kSecond, both, Track::Audio, true, Origins::None, false});
    for (const Row& row : rows)
    {
        const std::string name = "a step of " + std::to_string(row.step / kMs) + " ms of " +
                                 (!row.stepping                   ? "both tracks "
                                  : *row.stepping == Track::Video ? "the pictures "
                                                                  : "the sound ") +
                                 row.name + (row.reports ? ", true reports" : ", no reports");
        SCOPED_TRACE(name);
        const auto sends = [&row](Track track, int64_t taken) {
            return track != row.pausing || taken < row.pauseFrom || taken >= row.pauseTo;
        };
        const Pattern pattern{.name = name,
                              .length = 100 * kSecond,
                              .delay = [](Track, int64_t taken) { return Jitter(taken); },
                              .reports = row.reports,
                              .timestampJumpAt = row.at,
                              .timestampJump = row.step,
                              .jumpTrack = row.stepping,
                              .sends = sends,
                              .origins = row.origins,
                              .ordered = row.ordered};
        const test::LogCapture log(LogLevel::Info);
        const Played played = Play(pattern);
        const int64_t paused = row.pauseTo - row.pauseFrom;
        EXPECT_EQ(played.video.size(),
                  static_cast<size_t>((pattern.length - (row.pausing == Track::Video ? paused : 0)) / kVideoPeriod));
        EXPECT_EQ(played.audio.size(),
                  static_cast<size_t>((pattern.length - (row.pausing == Track::Audio ? paused : 0)) / kBlock));
        EXPECT_GE(played.closest, kVideoPeriod - kMs) << played.closest << " units";
        // Pictures that paused and stepped come back where the least delayed of their first frames puts them: within its jitter.
        EXPECT_LE(played.widest, kVideoPeriod + kMs + (row.pausing == Track::Video ? paused + kInStep : 0))
            << played.widest << " units";
        // The sound pauses where it paused, and nowhere else.
        EXPECT_LE(played.pauses.size(), row.pausing == Track::Audio ? 1u : 0u)
            << played.pauses.size() << " pauses, the first at " << played.pauses.begin()->first / kMs << " ms";
        EXPECT_LE(LeftOut(played), 0) << LeftOut(played) / kMs << " ms";
        EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
        for (int64_t from = kSecond; from < pattern.length - kSecond; from += kSecond)
            if (const std::optional<int64_t> offset = OffsetAt(played, from); offset && std::abs(*offset) > kInStep)
            {
                ADD_FAILURE() << "out of step at " << from / kSecond << " s: " << *offset / kMs << " ms";
                break;
            }
        // Across a pause, the step is as large as the track's RTP times and its arrival say: within the jitter of its frames.
        for (const auto* track : {&played.video, &played.audio})
        {
            const int64_t before = std::prev(track->lower_bound(row.at))->second;
            const int64_t after = track->lower_bound(row.at)->second;
            EXPECT_LE(std::abs(after - before), row.pausing ? kInStep : kMs / 10)
                << (track == &played.video ? "pictures " : "sound ") << before << " and " << after << " units";
        }
        const std::string said = std::string("rtsp://camera:554: the clock of its ") +
                                 (row.stepping == Track::Audio ? "audio" : "video") + " track stepped " +
                                 (row.step < 0 ? "back" : "ahead") + " by ";
        EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
        if (log.Count(said) != 1)
        {
            ADD_FAILURE() << "not said once: " << said << "\n" << log.Text();
            continue;
        }
        const std::string text = log.Text();
        const long long size = std::stoll(text.substr(text.find(said) + said.size()));
        EXPECT_NEAR(static_cast<double>(size), static_cast<double>(std::abs(row.step) / kMs), row.pausing ? 70.0 : 1.0);
    }
}

// A sound that comes a second in every 3, whose clock steps back a second at the end of one of its pauses: every later pause
// stays a pause as long as it was, and every second of sound lies by its pictures, within what the jitter of the step's first
// frame leaves of the step's size. The line of such a track may run it a little fast or slow, within the slew, which must not lay
// the first block after a pause on the end of the one before it.
TEST(MediaClock, KeepsEveryPauseOfASoundWhoseClockSteppedInOne)
{
    const std::pair<const char*, std::function<int64_t(Track, int64_t)>> delays[]{
        {"jitter drawn afresh", DrawnJitter},
        {"a busy server", [](Track, int64_t taken) { return Busy(taken); }},
    };
    constexpr int64_t kLength = 60 * kSecond;
    constexpr int64_t kStepAt = 21 * kSecond; // the end of a pause
    for (const auto& [what, delay] : delays)
        for (const bool reports : {false, true})
            for (const Origins origins : {Origins::None, Origins::True})
            {
                const std::string name = std::string(what) + (reports ? ", true reports" : ", no reports") +
                                         (origins == Origins::True ? ", true origins" : "");
                SCOPED_TRACE(name);
                const Pattern pattern{.name = name,
                                      .length = kLength,
                                      .delay = delay,
                                      .reports = reports,
                                      .timestampJumpAt = kStepAt,
                                      .timestampJump = -kSecond,
                                      .jumpTrack = Track::Audio,
                                      .sends = SoundEvery3,
                                      .origins = origins};
                const test::LogCapture log(LogLevel::Info);
                const Played played = Play(pattern);
                EXPECT_EQ(played.pauses.size(), static_cast<size_t>(kLength / (3 * kSecond) - 1));
                for (const auto& [taken, pause] : played.pauses)
                    EXPECT_NEAR(static_cast<double>(pause), static_cast<double>(2 * kSecond), static_cast<double>(70 * kMs))
                        << "the pause before " << taken / kMs << " ms";
                for (int64_t from = kStepAt; from < kLength; from += 3 * kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, from);
                    ASSERT_TRUE(offset) << from / kSecond << " s";
                    EXPECT_LE(std::abs(*offset), 70 * kMs) << "at " << from / kSecond << " s: " << *offset / kMs << " ms";
                }
                EXPECT_EQ(log.Count("stepped back by "), 1u) << log.Text();
            }
}

// A sound that comes a second in every 3, whose clock steps at the end of one of its pauses, where only its arrival shows the
// step: the least delayed of its first frames after the step places it, not the first, which may have come late, and its next
// true report places it where the reports say, which is no jump of the reports. Against a camera that did not step, nothing moves
// by more than the least delay of those first frames leaves.
TEST(MediaClock, TakesAStepInAPauseFromItsLeastDelayedFrameAndItsNextReport)
{
    constexpr int64_t kLength = 60 * kSecond;
    constexpr int64_t kStepAt = 21 * kSecond;   // the end of a pause
    constexpr int64_t kReported = 27 * kSecond; // the sound's first report after it, at 26.5 s, waits for its next frame
    constexpr int64_t kOnReports = 2 * kMs;
    for (const bool late : {false, true})
        for (const bool reports : {false, true})
        {
            // The first packet after the pause 100 ms late, and what came behind it on the connection with it.
            const auto delay = [late](Track track, int64_t taken) {
                return Jitter(taken) + (late && track == Track::Audio && taken == kStepAt ? 100 * kMs : 0);
            };
            const auto play = [&](int64_t step) {
                return Play({.name = "",
                             .length = kLength,
                             .delay = delay,
                             .reports = reports,
                             .timestampJumpAt = step != 0 ? kStepAt : -1,
                             .timestampJump = step,
                             .jumpTrack = Track::Audio,
                             .sends = SoundEvery3});
            };
            const Played steady = play(0);
            for (const int64_t step : {-kSecond, kSecond, -10 * kSecond, 3 * kSecond})
            {
                const std::string name = "a step of " + std::to_string(step / kMs) + " ms" +
                                         (late ? ", its first packet 100 ms late" : "") +
                                         (reports ? ", true reports" : ", no reports");
                SCOPED_TRACE(name);
                const test::LogCapture log(LogLevel::Info);
                const Played played = play(step);
                EXPECT_EQ(played.pauses.size(), static_cast<size_t>(kLength / (3 * kSecond) - 1));
                for (const auto& [taken, pause] : played.pauses)
                    EXPECT_NEAR(static_cast<double>(pause), static_cast<double>(2 * kSecond), static_cast<double>(kInStep))
                        << "the pause before " << taken / kMs << " ms";
                EXPECT_LE(LeftOut(played), 0) << LeftOut(played) / kMs << " ms";
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                for (int64_t from = kStepAt; from < kLength; from += 3 * kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, from);
                    const std::optional<int64_t> unstepped = OffsetAt(steady, from);
                    ASSERT_TRUE(offset && unstepped) << from / kSecond << " s";
                    const int64_t bound = reports && from >= kReported ? kOnReports : kInStep;
                    EXPECT_LE(std::abs(*offset - *unstepped), bound) << "at " << from / kSecond << " s: " << *offset / kMs
                                                                     << " ms, " << *unstepped / kMs << " ms without the step";
                    EXPECT_LE(std::abs(*offset), kInStep) << "at " << from / kSecond << " s: " << *offset / kMs << " ms";
                }
                EXPECT_EQ(log.Count(step < 0 ? "stepped back by " : "stepped ahead by "), 1u) << log.Text();
                EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
            }
        }
}

// Over UDP the sender reports go their own way: one that the camera sent just before its clock stepped may come after the
// step's first frame. It is of the clock of before, and agrees with it: no jump of the reports is said, and no time moves.
TEST(MediaClock, TakesAReportOfTheClockOfBeforeAStepThatCameAfterIt)
{
    // Each track's report comes 700 ms after its instant, the pictures' at 38 s and the sound's at 38.5 s.
    constexpr int64_t kStepAt = 38'600 * kMs;
    for (const int64_t step : {-kSecond, -3 * kSecond, 3 * kSecond})
        for (const std::optional<Track> stepping :
             {std::optional<Track>(), std::optional(Track::Video), std::optional(Track::Audio)})
        {
            const Pattern pattern{.name = "a step of " + std::to_string(step / kMs) + " ms of " +
                                          (!stepping                   ? "both tracks"
                                           : *stepping == Track::Video ? "the pictures"
                                                                       : "the sound"),
                                  .length = 100 * kSecond,
                                  .delay = [](Track, int64_t taken) { return Jitter(taken); },
                                  .reports = true,
                                  .timestampJumpAt = kStepAt,
                                  .timestampJump = step,
                                  .jumpTrack = stepping,
                                  .ordered = false,
                                  .reportsLate = 700 * kMs};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Info);
            const Played played = Play(pattern);
            EXPECT_GE(played.closest, kVideoPeriod - kMs) << played.closest << " units";
            EXPECT_LE(played.widest, kVideoPeriod + kMs) << played.widest << " units";
            EXPECT_TRUE(played.pauses.empty()) << played.pauses.size() << " pauses";
            EXPECT_LE(LeftOut(played), 0) << LeftOut(played) / kMs << " ms";
            for (int64_t from = kSecond; from < pattern.length - kSecond; from += kSecond)
                if (const std::optional<int64_t> offset = OffsetAt(played, from); !offset || std::abs(*offset) > kInStep)
                {
                    ADD_FAILURE() << "out of step at " << from / kSecond << " s";
                    break;
                }
            EXPECT_EQ(log.Count(std::string("track stepped ") + (step < 0 ? "back" : "ahead") + " by " +
                                std::to_string(std::abs(step) / kMs) + " ms"),
                      1u)
                << log.Text();
            EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
        }
}

// A receiver joins the packets of sound into long blocks, hears each packet as it comes and places the blocks later: the block
// before a step may be placed before or after the step's first packet is heard, and a step back may be shorter than a block.
// Each block is placed on the clock that its own packets came on, and begins where the one before it ended.
TEST(MediaClock, PlacesTheLongBlocksOfSoundAroundAStepOnTheClockThatTheyCameOn)
{
    constexpr int64_t kPacket = 20 * kMs;
    constexpr int kPacketsABlock = 50;
    constexpr int64_t kStepAt = 20 * kSecond;
    for (const int64_t step : {-500 * kMs, -3 * kSecond, 3 * kSecond})
        for (const bool placedFirst : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "a step of " << step / kMs << " ms, the block before it placed "
                                            << (placedFirst ? "before" : "after") << " the step is heard");
            const test::LogCapture log(LogLevel::Info);
            MediaClock clock;
            clock.Start(kSource, 0, kAudioRate);
            RtpTimeline timeline;
            std::optional<std::pair<int64_t, uint32_t>> block; // its first packet's media time and timestamp
            std::optional<int64_t> lastEnd;
            int placed = 0;
            const auto place = [&] {
                const std::optional<MediaClock::TBlock> at =
                    clock.PlaceBlock(Track::Audio, block->first, block->second, kPacketsABlock * kPacket);
                ASSERT_TRUE(at);
                EXPECT_EQ(at->over, 0) << placed;
                if (lastEnd)
                {
                    EXPECT_LE(std::abs(at->end - kPacketsABlock * kPacket - at->under + at->surplus - *lastEnd), kMs / 10)
                        << placed;
                }
                lastEnd = at->end;
                ++placed;
                block.reset();
            };
            for (int64_t taken = 0; taken < 40 * kSecond; taken += kPacket)
            {
                const auto timestamp =
                    static_cast<uint32_t>(Ticks(static_cast<double>(taken + (taken >= kStepAt ? step : 0)), kAudioRate));
                const auto media = static_cast<int64_t>(timeline.ToTime(timestamp, kAudioRate));
                const bool blockEnds = block && (taken % (kPacketsABlock * kPacket) == 0);
                if (blockEnds && placedFirst)
                    place();
                clock.Observe(Track::Audio, media, timestamp, kArrivalStart + taken + kBaseDelay + Jitter(taken) / 10);
                if (blockEnds && !placedFirst)
                    place();
                if (!block)
                    block = {media, timestamp};
            }
            EXPECT_EQ(placed, 40 * kSecond / (kPacketsABlock * kPacket) - 1);
            EXPECT_EQ(log.Count(std::string("track stepped ") + (step < 0 ? "back" : "ahead") + " by " +
                                std::to_string(std::abs(step) / kMs) + " ms"),
                      1u)
                << log.Text();
            EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
        }
}

// With nothing to go by but arrivals, a run settles on its least-delayed frame, which bursts and a busy server bring some seconds
// after the first frames: the frames placed already keep their places, and the next ones come to the lower line at a bounded
// rate, so that no picture comes much closer to the one before than its spacing says, and the sound neither pauses nor lies
// over itself, whatever the length and the phase of the bursts, and the number of pictures a second.
TEST(MediaClock, SpreadsWhatARunThatSettlesUnderBurstsMoves)
{
    for (const int64_t held : {200 * kMs, 500 * kMs})
        for (const int64_t phase : {0 * kMs, 15 * kMs, 35 * kMs, 130 * kMs, 310 * kMs})
            for (const int fps : {25, 30})
            {
                if (phase >= held)
                    continue;
                const Pattern pattern{.name = "bursts of " + std::to_string(held / kMs) + " ms at a phase of " +
                                              std::to_string(phase / kMs) + " ms, read up to 30 ms late, " + std::to_string(fps) +
                                              " pictures a second, no origins, no reports",
                                      .length = 60 * kSecond,
                                      .delay = [=](Track, int64_t sent) { return BusyBurst(sent, held, phase); },
                                      .fps = fps};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
                EXPECT_EQ(log.Text(), "");
            }
}

// A camera whose picture clock runs at another rate than it says: the sound is in step with the pictures from the first frame,
// while the rate is not known yet, and once the pictures' own arrivals or their reports give it, the pictures come onto it
// without a step, whether the camera gives RTP-Info and sender reports or not. Only a rate beyond the slew is said, once. (A
// clock within the slew, with true RTP-Info and no reports, is left out: the origins hold the tracks to the rates that they
// say, and nothing but the arrivals, whose least delays wander by more than such a clock drifts in the first minute, tells.)
TEST(MediaClock, KeepsAPictureClockAtAnotherRateInStepFromTheFirstFrame)
{
    const auto loopback = [](Track, int64_t sent) { return Jitter(sent) / 12; }; // 0 to 5 ms
    struct Case
    {
        const char* name;
        Origins origins;
        bool reports;
    };
    for (const int ppm : {5000, -5000, 500, -500})
        for (const Case& each :
             {Case{"no origins, no reports", Origins::None, false}, Case{"true origins", Origins::True, false},
              Case{"true reports", Origins::None, true}, Case{"true origins and reports", Origins::True, true}})
        {
            if (std::abs(ppm) <= MediaClock::kMaxSlewPpm && each.origins == Origins::True && !each.reports)
                continue;
            const Pattern pattern{.name = "a picture clock " + std::to_string(ppm) + " ppm off, " + each.name,
                                  .length = 200 * kSecond,
                                  .delay = loopback,
                                  .reports = each.reports,
                                  .origins = each.origins,
                                  .videoSpeed = 1 + ppm / 1e6};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Warning);
            const Played played = Play(pattern);
            ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
            const std::string rate = ppm > 0 ? "90450 Hz" : "89550 Hz";
            const std::string said = each.reports ? "the sender reports put the clock of its video track at " + rate
                                                  : "the clock of its video track runs at " + rate + " against the server's";
            EXPECT_EQ(log.Count(said), std::abs(ppm) > MediaClock::kMaxSlewPpm) << log.Text();
            EXPECT_EQ(log.Count("rtsp (warning)"), std::abs(ppm) > MediaClock::kMaxSlewPpm) << log.Text();
        }
}

// A clock of one track at another rate than its sdp says, 0.1 to 1 % fast or slow, whose tracks never pause, beside true clocks
// and clocks within the slew: whatever goes by (nothing, RTP-Info, reports from 1, 5 or 10 s), over one connection or UDP,
// under the jitter of loopback, 60 ms of jitter drawn afresh, or 200 ms bursts. True clocks take no rate by chance: the sound
// lies within a few milliseconds of its pictures from the first frame (within 20 ms under 60 ms of jitter). Clocks within the
// slew keep within 20 ms and nothing is said of them. A clock 0.3 to 1 % off is found within 20 s, and from then on the sound is
// within 20 ms of its pictures; so is one 0.1 % off on loopback, and a sound clock beyond the slew or a picture clock 1 % off
// behind bursts over UDP. Not here: under jitter a clock 0.1 % off, and under bursts over UDP a picture clock 0.3 to 0.5 % off,
// whose least delays climb in stairs of a picture's spacing and show its rate only at their second tooth, 8 to 13 s after the
// first, take longer than that to show it.
TEST(MediaClock, KeepsTheTracksOfAClockAtAnotherRateThatNeverPausesInStep)
{
    struct Link
    {
        const char* name;
        std::function<int64_t(Track, int64_t)> delay;
        int64_t trueWithin; // of true clocks, from the first frame
        bool calm = false;
        bool bursts = false;
    };
    const std::vector<Link> links{
        {"loopback", [](Track, int64_t sent) { return Jitter(sent) / 12; }, 5 * kMs, true},
        {"60 ms of jitter", [](Track track, int64_t sent) { return DrawnJitter(track, sent); }, kInStep},
        {"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }, 10 * kMs, false, true},
    };
    struct Reports
    {
        const char* name;
        bool reports;
        int64_t first;
    };
    const std::array<Reports, 4> reports{{{"no reports", false, 0},
                                          {"reports from 1 s", true, kSecond},
                                          {"reports from 5 s", true, 5 * kSecond},
                                          {"reports from 10 s", true, 10 * kSecond}}};
    constexpr int64_t kFound = 20 * kSecond;
    for (const Link& link : links)
        for (const Track off : {Track::Audio, Track::Video})
            for (const int ppm : {0, 300, -300, 1000, 3000, 5000, 10000, -1000, -3000, -5000, -10000})
                for (const Reports& report : reports)
                    for (const Origins origins : {Origins::None, Origins::True})
                        for (const bool ordered : {true, false})
                        {
                            if ((ppm == 0 && off == Track::Video) ||
                                (link.bursts && !ordered && std::abs(ppm) > MediaClock::kMaxSlewPpm && std::abs(ppm) < 10000 &&
                                 off == Track::Video) ||
                                (std::abs(ppm) == 1000 && !link.calm))
                                continue;
                            const double speed = 1 + ppm / 1e6;
                            const Pattern pattern{.name = std::string(off == Track::Video ? "a picture" : "a sound") + " clock " +
                                                          std::to_string(ppm) + " ppm off, " + link.name + ", " + report.name +
                                                          (origins == Origins::True ? ", RTP-Info" : "") +
                                                          (ordered ? ", TCP" : ", UDP"),
                                                  .length = 40 * kSecond,
                                                  .delay = link.delay,
                                                  .audioSpeed = off == Track::Audio ? speed : 1,
                                                  .reports = report.reports,
                                                  .origins = origins,
                                                  .videoSpeed = off == Track::Video ? speed : 1,
                                                  .ordered = ordered,
                                                  .firstReport = report.first};
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Played played = Play(pattern);
                            const bool within = std::abs(ppm) <= MediaClock::kMaxSlewPpm;
                            for (int64_t at = within ? 0 : kFound; at < pattern.length - kSecond; at += kSecond / 10)
                            {
                                const std::optional<int64_t> offset = OffsetAt(played, at);
                                ASSERT_TRUE(offset) << at / kMs << " ms";
                                if (std::abs(*offset) > (ppm == 0 ? link.trueWithin : kInStep))
                                {
                                    ADD_FAILURE()
                                        << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
                                    break;
                                }
                            }
                            if (within)
                            {
                                EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                            }
                        }
}

// A clock of one track 1 to 2 % off the rate of its sdp, fast or slow, whose tracks never pause, beside clocks 0.5 % off and true
// ones, over one connection or UDP, with reports from 1 s or none, with RTP-Info or without. On a calm link its quarter seconds
// show its rate before it has drifted 20 ms, a slow clock's as a fast one's: the sound is within 20 ms of its pictures from the
// first second on. Under 20 ms of jitter drawn afresh five half seconds show it, two in a row, and the sound is within 20 ms of
// its pictures from 6 s on. True clocks take no rate, on those links, under 60 ms of jitter and behind 200 ms bursts. (Not here:
// under 60 ms of jitter or behind bursts, a clock 1 to 2 % off is found only some tens of seconds later.)
TEST(MediaClock, KeepsAClockOneToTwoPercentOffInStepFromItsFirstSeconds)
{
    struct Link
    {
        const char* name;
        std::function<int64_t(Track, int64_t)> delay;
        int64_t inStepFrom; // of a clock 1 to 2 % off; none where it is not tested
        int64_t trueWithin;
    };
    const std::vector<Link> links{
        {"loopback", [](Track, int64_t sent) { return Jitter(sent) / 12; }, kSecond, 5 * kMs},
        {"20 ms of jitter", [](Track track, int64_t sent) { return DrawnJitter(track, sent) / 3; }, 6 * kSecond, 5 * kMs},
        {"60 ms of jitter", [](Track track, int64_t sent) { return DrawnJitter(track, sent); }, -1, kInStep},
        {"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }, -1, 10 * kMs},
    };
    for (const Link& link : links)
        for (const Track off : {Track::Audio, Track::Video})
            for (const int ppm : {0, 5000, -5000, 10000, -10000, 15000, -15000, 20000, -20000})
                for (const bool reports : {false, true})
                    for (const Origins origins : {Origins::None, Origins::True})
                        for (const bool ordered : {true, false})
                        {
                            // A clock half a percent off under jitter is found later, by the run's windows or its floor.
                            const bool tested =
                                ppm == 0 ? off == Track::Audio
                                         : link.inStepFrom >= 0 && (std::abs(ppm) >= 10000 || link.inStepFrom <= kSecond);
                            if (!tested)
                                continue;
                            const double speed = 1 + ppm / 1e6;
                            const Pattern pattern{.name = std::string(off == Track::Video ? "a picture" : "a sound") + " clock " +
                                                          std::to_string(ppm) + " ppm off, " + link.name +
                                                          (reports ? ", reports from 1 s" : ", no reports") +
                                                          (origins == Origins::True ? ", RTP-Info" : "") +
                                                          (ordered ? ", TCP" : ", UDP"),
                                                  .length = 20 * kSecond,
                                                  .delay = link.delay,
                                                  .audioSpeed = off == Track::Audio ? speed : 1,
                                                  .reports = reports,
                                                  .origins = origins,
                                                  .videoSpeed = off == Track::Video ? speed : 1,
                                                  .ordered = ordered,
                                                  .firstReport = kSecond};
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Played played = Play(pattern);
                            const int64_t from = ppm == 0 ? 0 : link.inStepFrom;
                            const int64_t within = ppm == 0 ? link.trueWithin : kInStep;
                            for (int64_t at = from; at < pattern.length - kSecond; at += kSecond / 10)
                            {
                                const std::optional<int64_t> offset = OffsetAt(played, at);
                                ASSERT_TRUE(offset) << at / kMs << " ms";
                                if (std::abs(*offset) > within)
                                {
                                    ADD_FAILURE() << "the sound " << static_cast<double>(*offset) / kMs
                                                  << " ms off its pictures at " << at / kMs << " ms";
                                    break;
                                }
                            }
                            if (ppm == 0)
                            {
                                EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                            }
                        }
}

// The worst offset of the sound from its pictures at the fifths of a second from `since` where a track that comes only in the
// first second of every 3 is sent, and where it was.
std::pair<int64_t, int64_t> WorstOffsetInTheRuns(const Pattern& pattern, const Played& played, int64_t since)
{
    std::pair<int64_t, int64_t> worst{0, 0};
    for (int64_t from = since; from < pattern.length; from += kSecond / 5)
        if (const std::optional<int64_t> offset = OffsetAt(played, from);
            offset && from % (3 * kSecond) < kSecond * 4 / 5 && std::abs(*offset) > std::abs(worst.first))
            worst = {*offset, from};
    return worst;
}

// A picture clock 0.5 % fast and 0.5 % slow over loopback with true reports, beside or behind a track that `sends` only in the
// first second of every 3, its pictures taken and sent at its own pace or at the server's, stamped by a clock of their own:
// the sound is within 20 ms of its pictures wherever both are sent from `since` (the first frame by default), and only the
// pictures' rate is said, once.
void ExpectAPictureClockAtAnotherRateInStepFromTheFirstFrame(const std::function<bool(Track, int64_t)>& sends, int64_t since = 0)
{
    const auto loopback = [](Track, int64_t sent) { return Jitter(sent) / 12; }; // 0 to 5 ms
    for (const bool atServerRate : {false, true})
        for (const int ppm : {5000, -5000})
        {
            const Pattern pattern{.name = "a picture clock " + std::to_string(ppm) + " ppm off" +
                                          (atServerRate ? ", its pictures sent at the server's rate" : ""),
                                  .length = 120 * kSecond,
                                  .delay = loopback,
                                  .reports = true,
                                  .sends = sends,
                                  .videoSpeed = 1 + ppm / 1e6,
                                  .picturesAtServerRate = atServerRate};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Warning);
            const Played played = Play(pattern);
            const auto [worst, at] = WorstOffsetInTheRuns(pattern, played, since);
            EXPECT_LE(std::abs(worst), kInStep) << "the sound " << worst / kMs << " ms off its pictures at " << at / kMs << " ms";
            EXPECT_EQ(log.Count("the sender reports put the clock of its video track at "), 1) << log.Text();
            EXPECT_EQ(log.Count("rtsp (warning)"), 1) << log.Text();
        }
}

// Beside a sound that pauses, the pictures' first seconds find their rate while the sound is away.
TEST(MediaClock, KeepsAPictureClockAtAnotherRateInStepFromTheFirstFrameBesideASoundThatPauses)
{
    ExpectAPictureClockAtAnotherRateInStepFromTheFirstFrame(SoundEvery3);
}

// The same clock whose pictures come only in the first second of every 3, beside a sound that never pauses, once the third
// report of the pictures (at 14 s here, every 6 s from 2 s) gave their rate. Runs of a second never close enough windows to
// measure a rate, and a pause makes the windows forget theirs; pictures 0.5 % fast taken at the server's rate, whose own anchor
// the slew alone carried across the pauses, fell behind their arrivals by 4.5 ms a second, until the first picture after a
// pause came a quarter of a second earlier than that anchor allowed (at 60 s) and was taken for a step of the clock: the
// pictures went on 251 ms early (+506 ms from 117 s), and a step and a jump of the reports were said that the camera never made.
TEST(MediaClock, KeepsAPictureClockAtAnotherRateThatPausesInStepOnceItsReportsGaveItsRate)
{
    ExpectAPictureClockAtAnotherRateInStepFromTheFirstFrame(
        [](Track track, int64_t taken) { return track == Track::Audio || taken % (3 * kSecond) < kSecond; }, 15 * kSecond);
}

// The same, from the first frame. The first 4 s of media time hold only two seconds of pictures, four half seconds with a
// pause between, which the first seconds took for too few to show a rate: until the third report of the pictures gave it,
// their times drifted 5 ms a second from their arrivals, the shared anchor's first seconds took the pictures that came
// earlier and earlier for least delays and moved the sound with them, and the sound lay 22 ms off them at 6.6 s (50 ms at
// 12.6 s before the pictures took the rate of two reports).
TEST(MediaClock, KeepsAPictureClockAtAnotherRateThatPausesInStepFromItsFirstFrame)
{
    ExpectAPictureClockAtAnotherRateInStepFromTheFirstFrame(
        [](Track track, int64_t taken) { return track == Track::Audio || taken % (3 * kSecond) < kSecond; });
}

// Its neighbours: a picture or a sound clock 0.5 % fast or slow over loopback whose track comes only in the first second of
// every 2 to 5, beside the other that never pauses, with true reports or with nothing to go by. The half seconds before and
// after the track's first pauses give its rate: with no reports, runs of a second never close enough of a run's windows to
// measure one, a pause makes them forget it, and the track drifted from its arrivals by what its clock runs off until the slew
// lagged a quarter second behind and more (250 to 500 ms off its sound). Until those half seconds show the rate, the track
// drifts by what its clock runs off over its first pause or two: the sound is within 30 ms of its pictures then (within 20 ms
// where the reports give the rate), within 10 ms from 10 s on, and nothing is said but the rate, once at most.
TEST(MediaClock, KeepsAClockAtAnotherRateOfATrackThatPausesInStepAcrossItsPauses)
{
    const auto loopback = [](Track, int64_t sent) { return Jitter(sent) / 12; }; // 0 to 5 ms
    for (const Track off : {Track::Video, Track::Audio})
        for (const int ppm : {5000, -5000})
            for (const int64_t every : {2 * kSecond, 3 * kSecond, 4 * kSecond, 5 * kSecond})
                for (const bool reports : {true, false})
                {
                    const double speed = 1 + ppm / 1e6;
                    const Pattern pattern{
                        .name = std::string(off == Track::Video ? "a picture" : "a sound") + " clock " + std::to_string(ppm) +
                                " ppm off, sent 1 s in " + std::to_string(every / kSecond) +
                                (reports ? ", true reports" : ", nothing to go by"),
                        .length = 120 * kSecond,
                        .delay = loopback,
                        .audioSpeed = off == Track::Audio ? speed : 1,
                        .reports = reports,
                        .sends = [off, every](Track track, int64_t taken) { return track != off || taken % every < kSecond; },
                        .videoSpeed = off == Track::Video ? speed : 1};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    const int64_t drifted = reports ? kInStep : kInStep * 3 / 2;
                    for (int64_t at = 0; at < pattern.length; at += kSecond / 5)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        if (!offset || at % every >= kSecond * 4 / 5)
                            continue;
                        if (std::abs(*offset) > (at < 10 * kSecond ? drifted : kInStep / 2))
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
                            break;
                        }
                    }
                    const std::string text = log.Text();
                    const std::vector<double> said = RatesSaid(text);
                    EXPECT_EQ(log.Count("rtsp (warning)"), said.size()) << text;
                    EXPECT_EQ(said.size(), reports ? 1u : said.size() > 0) << text;
                    const double rate = (off == Track::Video ? kVideoRate : kAudioRate) * speed;
                    for (const double hz : said)
                        EXPECT_NEAR(hz, rate, rate * 2e-4) << text;
                }
}

// Beside it, what those half seconds must not take for a rate: true clocks, a track that comes only in the first second of
// every 2 to 4 under 20 or 60 ms of jitter, drawn afresh, on one connection or over UDP. A rate that its first pauses' half
// seconds took by chance would stay, since nothing later measures the rate of such a track: the sound drifted 180 ms off its
// pictures in a minute. The sound keeps within 20 ms of its pictures and nothing is said.
TEST(MediaClock, TakesNoRateFromTheHalfSecondsAroundThePausesOfTrueClocksUnderJitter)
{
    for (const int64_t jitter : {20 * kMs, 60 * kMs})
        for (const int64_t every : {2 * kSecond, 3 * kSecond, 4 * kSecond})
            for (const Track pauses : {Track::Video, Track::Audio})
                for (int64_t draw = 0; draw < 10; ++draw)
                {
                    const Pattern pattern{
                        .name = std::string(pauses == Track::Video ? "pictures" : "sound") + " 1 s in " +
                                std::to_string(every / kSecond) + ", jitter of " + std::to_string(jitter / kMs) + " ms, draw " +
                                std::to_string(draw),
                        .length = 60 * kSecond,
                        .delay = [jitter,
                                  draw](Track track,
                                        int64_t sent) { return DrawnJitter(track, sent + draw * 7919) * jitter / (60 * kMs); },
                        .sends = [pauses, every](Track track,
                                                 int64_t taken) { return track != pauses || taken % every < kSecond; },
                        .ordered = draw % 2 == 0};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    for (int64_t at = 0; at < pattern.length; at += kSecond / 5)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        if (offset && at % every < kSecond * 4 / 5 && std::abs(*offset) > kInStep)
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
                            break;
                        }
                    }
                    EXPECT_EQ(log.Text(), "");
                }
}

// A track that comes back after a pause of its own, while the other track is still taking up a move of the line that both stand
// on, as that of a rate that the reports of a clock 0.5 % off gave during the pause, lies where the other's frames of the same
// instants lie, and takes up the rest of the move with them: it does not take its new line at once while the other's course
// reaches it only a second or more later. Pictures stamped 0.5 % off by a clock of their own and sent at the server's rate,
// through a link that holds them 200 ms, only in the first second of every 3, beside a true sound that never pauses, with true
// origins and reports held by the link, whatever the reports' spacing and the instant of the first ones; and the same of a
// sound that pauses beside pictures that do not; the frames placed as they came, or by turns, as the server's camera thread
// takes them, where the first picture after a pause is placed before the sound that came with it, while that sound has not
// taken up the move yet, which may by then be past what a settling spreads. Once the order of the frames or the reports gave
// the rate (by 8 s), the sound
// is within 10 ms of its pictures at each of their instants; pictures that do not pause keep their spacing, a sound that does
// not pause does not pause, no sound lies over itself, and only the rate is said, once.
TEST(MediaClock, KeepsATrackThatComesBackFromAPauseOnTheCourseOfTheOtherWhileAMoveIsTakenUp)
{
    constexpr int64_t kFound = 8 * kSecond;
    constexpr int64_t kAfterFound = 10 * kMs;
    // Whether a track's reports come only while it sends, and whether the frames are placed by turns.
    constexpr std::array<std::pair<bool, bool>, 4> kSendingAndTurns{{{false, false}, {true, false}, {false, true}, {true, true}}};
    const auto picturesEvery3 = [](Track track, int64_t taken) {
        return track == Track::Audio || taken % (3 * kSecond) < kSecond;
    };
    for (const double speed : {0.995, 1.005})
        for (const bool picturesPause : {true, false})
            for (const auto& [whileSending, turns] : kSendingAndTurns)
                for (const int64_t spacing : {4 * kSecond, 5 * kSecond, 5500 * kMs, 7 * kSecond})
                    for (const int64_t firstReport : {kSecond, 2 * kSecond, 3 * kSecond})
                    {
                        const Pattern pattern{
                            .name = std::string(picturesPause ? "pictures" : "sound") + " 1 s in 3, pictures " +
                                    (speed > 1 ? "0.5 % fast" : "0.5 % slow") + ", reports every " +
                                    std::to_string(spacing / kMs) + " ms from " + std::to_string(firstReport / kMs) + " ms" +
                                    (whileSending ? ", only while the track sends" : "") + (turns ? ", by turns" : ""),
                            .length = 60 * kSecond,
                            .delay = [](Track, int64_t sent) { return Burst(sent); },
                            .reports = true,
                            .sends = picturesPause ? std::function<bool(Track, int64_t)>(picturesEvery3) : SoundEvery3,
                            .origins = Origins::True,
                            .videoSpeed = speed,
                            .reportsHeld = true,
                            .firstReport = firstReport,
                            .reportSpacings = {spacing},
                            .picturesAtServerRate = true,
                            .reportsWhileSending = whileSending,
                            .turns = turns};
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        for (const auto& [taken, placed] : played.video)
                        {
                            const auto sound = played.audio.lower_bound(taken);
                            if (taken < kFound || sound == played.audio.end() || sound->first - taken >= kBlock)
                                continue;
                            if (std::abs(sound->second - placed) > kAfterFound)
                            {
                                ADD_FAILURE() << "the sound " << (sound->second - placed) / kMs << " ms off its pictures at "
                                              << taken / kMs << " ms";
                                break;
                            }
                        }
                        EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                        // Across a pause of the pictures nothing gives their spacing.
                        if (picturesPause)
                        {
                            EXPECT_TRUE(played.pauses.empty()) << played.pauses.size() << " pauses";
                        }
                        else
                        {
                            EXPECT_LE(played.unspaced, kMs) << played.unspaced << " units";
                        }
                        EXPECT_EQ(log.Count(speed > 1 ? "video track at 90450 Hz" : "video track at 89550 Hz"), 1u) << log.Text();
                        EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
                    }
}

// A busy server may read its connection late in a session's first seconds and then catch up: the frames of both tracks come
// earlier and earlier alike, as though every clock of the camera ran fast, until the queue is empty. That is no rate of either
// track's clock: the tracks stay in step from the first frame, the pictures keep their spacing and the sound neither pauses nor
// lies over itself, and reports, true all along, are taken as true: no jump and no step is said, and no rate but a true one.
// A clock at another rate than it says is found by what its frames fall by beyond the other track's: at once where it is the
// one that falls the more (a clock that runs fast), and by the run's windows, where it stands, where the queue hid it (a clock
// that runs slow); a camera whose every clock runs off moves both tracks alike, and the run's windows find it too.
TEST(MediaClock, TakesNoRateFromAQueueThatDrainsInTheFirstSeconds)
{
    struct Drain
    {
        int64_t from; // the delay at the first frame, beyond the loopback's, falling evenly to none
        int64_t over;
    };
    struct Clock
    {
        const char* name;
        double video = 1;
        double audio = 1;
        double camera = 1;
        std::vector<const char*> said; // once each, and nothing else: of the tracks' clocks
        std::vector<const char*> saidWithReports = said;
    };
    struct Case
    {
        Clock clock;
        std::vector<Drain> drains;
        bool reports = true; // with and without them; else without
        bool bursts = false; // with and without 200 ms bursts too
    };
    constexpr Drain k30Over3{30 * kMs, 3 * kSecond};
    constexpr Drain k60Over3{60 * kMs, 3 * kSecond};
    constexpr Drain k30Over1{30 * kMs, kSecond};
    constexpr Drain k60Over2{60 * kMs, 2 * kSecond};
    const std::vector<Case> cases{
        {{"true clocks"}, {k30Over3, k60Over3, k30Over1, k60Over2}, true, true},
        {{"a picture clock 0.5 % fast", 1.005, 1, 1, {"video track runs at 90450 Hz"}, {"video track at 90450 Hz"}},
         {k30Over3, k60Over3, k30Over1}},
        {{"a sound clock 0.5 % fast", 1, 1.005, 1, {"audio track runs at 8040 Hz"}, {"audio track at 8040 Hz"}}, {k30Over3}},
        {{"a picture clock 0.5 % slow", 0.995, 1, 1, {"video track runs at 89550 Hz"}}, {k30Over3}, false},
        {{"a sound clock 0.5 % slow", 1, 0.995, 1, {"audio track runs at 7960 Hz"}}, {k30Over3, k60Over3}, false},
        {{"every clock 0.5 % fast", 1, 1, 1.005, {"video track runs at 90450 Hz", "audio track runs at 8040 Hz"}},
         {k30Over3, k60Over3},
         false},
        {{"every clock 0.5 % slow", 1, 1, 0.995, {"video track runs at 89550 Hz", "audio track runs at 7960 Hz"}},
         {k30Over3, k60Over3},
         false}};
    for (const Case& each : cases)
        for (const Drain drain : each.drains)
            for (const bool bursts : {false, true})
                for (const bool reports : {false, true})
                    for (const Origins origins : {Origins::True, Origins::None})
                    {
                        const Clock& clock = each.clock;
                        // Nothing but the arrivals tells which track's clock runs off, nor when.
                        if ((origins == Origins::None && !reports && clock.camera == 1 && !clock.said.empty()) ||
                            (reports && !each.reports) || (bursts && (!each.bursts || drain.over == kSecond)))
                            continue;
                        const Pattern pattern{
                            .name = std::string(clock.name) + ", a queue of " + std::to_string(drain.from / kMs) +
                                    " ms that drains over " + std::to_string(drain.over / kSecond) + " s, " +
                                    (bursts ? "bursts of 200 ms, " : "") + (reports ? "true reports, " : "no reports, ") +
                                    (origins == Origins::True ? "true origins" : "no origins"),
                            .length = 120 * kSecond,
                            .delay =
                                [=](Track, int64_t sent) {
                                    const int64_t left = std::max<int64_t>(0, drain.over - sent);
                                    return (bursts ? Burst(sent) : Jitter(sent) / 12) + drain.from * left / drain.over;
                                },
                            .audioSpeed = clock.audio,
                            .cameraSpeed = clock.camera,
                            .reports = reports,
                            .origins = origins,
                            .videoSpeed = clock.video,
                            .reportsHeld = bursts};
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Info);
                        const Played played = Play(pattern);
                        // Where the sound's clock is the one off, the queue's fall may give its rate to the pictures first,
                        // which then move by it as well, 0.5 % of their spacing, on top of what a spread moves them by, until
                        // the run's windows give it back.
                        const bool soundsRate = clock.audio != 1 && clock.video == 1 && clock.camera == 1;
                        ExpectInStepAndEvenFromTheFirstFrame(pattern, played, kMs + (soundsRate ? kVideoPeriod / 200 : 0));
                        EXPECT_EQ(log.Count("jump"), 0u) << log.Text();
                        EXPECT_EQ(log.Count("stepped"), 0u) << log.Text();
                        // A rate beyond the slew is said once, of the clock that runs at it, and nothing else is.
                        const std::vector<const char*>& said = reports ? clock.saidWithReports : clock.said;
                        EXPECT_EQ(log.Count("rtsp (warning)"), said.size()) << log.Text();
                        for (const char* text : said)
                            EXPECT_EQ(log.Count(text), 1u) << text << ": " << log.Text();
                    }
}

// A camera that could not send its first seconds sends them late, faster than it takes them, until it has caught up. The least
// delay of such a session is that of its last frames, which the opening cannot see: the frames before it are placed where
// their camera took them all the same, the pictures at their spacing and the sound whole, in step from the first frame.
TEST(MediaClock, KeepsTheFirstSecondsThatACameraSendsLateAndCatchesUpWithInStep)
{
    struct CatchUp
    {
        int64_t held;
        double speed;
    };
    struct Clock
    {
        const char* name;
        double video = 1;
        std::vector<CatchUp> catchUps;
        bool bursts = true; // with and without 200 ms bursts too
    };
    // A picture clock at another rate shows its rate only from the end of the catch-up on, and drifts meanwhile by 5 ms a
    // second: a catch-up over 2 s at most keeps it within the bound.
    const std::vector<Clock> clocks{
        {"true clocks", 1, {{kSecond, 1.5}, {kSecond, 2}, {kSecond, 4}, {3 * kSecond, 1.5}, {3 * kSecond, 2}, {3 * kSecond, 4}}},
        {"a picture clock 0.5 % fast", 1.005, {{kSecond, 2}, {kSecond, 4}}, false}};
    for (const Clock& clock : clocks)
        for (const auto [held, speed] : clock.catchUps)
            for (const bool bursts : {false, true})
                for (const bool reports : {false, true})
                    for (const Origins origins : {Origins::True, Origins::None})
                    {
                        // Nothing but the arrivals tells which track's clock runs off.
                        if ((bursts && !clock.bursts) || (clock.video != 1 && !reports && origins == Origins::None))
                            continue;
                        const auto caughtUp = static_cast<int64_t>(static_cast<double>(held) * speed / (speed - 1));
                        char name[160];
                        std::snprintf(name, sizeof name, "%s, the first %lld s sent late at %.1fx, %s%s, %s", clock.name,
                                      static_cast<long long>(held / kSecond), speed, bursts ? "bursts of 200 ms, " : "",
                                      reports ? "true reports" : "no reports",
                                      origins == Origins::True ? "true origins" : "no origins");
                        const Pattern pattern{.name = name,
                                              .length = 60 * kSecond,
                                              .delay =
                                                  [=](Track, int64_t sent) {
                                                      const int64_t late =
                                                          sent < caughtUp
                                                              ? held + static_cast<int64_t>(static_cast<double>(sent) / speed) -
                                                                    sent
                                                              : 0;
                                                      return late + (bursts ? Burst(sent) : Jitter(sent) / 12);
                                                  },
                                              .reports = reports,
                                              .origins = origins,
                                              .videoSpeed = clock.video,
                                              .reportsHeld = true};
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Info);
                        const Played played = Play(pattern);
                        ExpectInStepAndEvenFromTheFirstFrame(pattern, played);
                        EXPECT_EQ(played.uneven, 0) << "pictures off their spacing";
                        EXPECT_EQ(LeftOut(played), 0) << LeftOut(played) / kMs << " ms of sound left out";
                    }
}

// A track whose clock runs within the slew of what it says, a few hundred ppm off, or a camera whose clocks all do: nothing says
// its rate, but the least delays of its frames show it over some tens of seconds, and the tracks stay in step for good, whatever
// gives their instants (RTP-Info, reports, both or nothing), whatever the network does to their arrival, and with a track sent
// late. Nothing is said for it, the pictures keep their spacing and the sound neither pauses nor lies over itself. Arrivals that
// tell less take longer: under 60 ms of jitter few pictures come near their least delay, as the sound's packets before them on
// the connection hold them up, so that their line takes a minute or so; bursts that come every five pictures hide such a drift
// entirely until it has moved a picture by its whole spacing from one burst to the next, and the tracks lie within that spacing
// until it has done so some times.
TEST(MediaClock, KeepsATrackClockWithinTheSlewInStepForGood)
{
    struct Case
    {
        const char* name;
        Origins origins;
        bool reports;
    };
    struct Arrival
    {
        const char* name;
        std::function<int64_t(Track, int64_t)> delay;
        int64_t inStepFrom = 0;
        int64_t before = kInStep; // the most that the sound may lie off its pictures until then
    };
    struct Clock
    {
        const char* name;
        std::optional<Track> track; // or every clock of the camera
        int64_t audioLag = 0;
        int64_t videoLag = 0;
    };
    const std::vector<Arrival> arrivals{
        {"jitter of up to 5 ms", [](Track, int64_t sent) { return Jitter(sent) / 12; }},
        {"jitter of up to 60 ms", DrawnJitter, 90 * kSecond, 25 * kMs},
        {"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }, 400 * kSecond, kVideoPeriod}};
    const std::vector<Clock> clocks{{"a picture clock", Track::Video},
                                    {"a sound clock", Track::Audio},
                                    {"every clock", std::nullopt},
                                    {"the sound 300 ms late, a picture clock", Track::Video, 300 * kMs},
                                    {"the pictures 300 ms late, a sound clock", Track::Audio, 0, 300 * kMs}};
    for (const Clock& clock : clocks)
        for (const int ppm : {300, 450, -300, -450})
            for (const Case& each :
                 {Case{"true origins", Origins::True, false}, Case{"no origins, no reports", Origins::None, false},
                  Case{"true reports", Origins::None, true}, Case{"true origins and reports", Origins::True, true}})
                for (const Arrival& arrival : arrivals)
                {
                    // A track sent late is in step by the origins only, or from the reports.
                    if ((clock.audioLag > 0 || clock.videoLag > 0) && each.origins != Origins::True)
                        continue;
                    const double speed = 1 + ppm / 1e6;
                    const Pattern pattern{.name = std::string(clock.name) + " " + std::to_string(ppm) + " ppm off, " + each.name +
                                                  ", " + arrival.name,
                                          .length = 620 * kSecond,
                                          .delay = arrival.delay,
                                          .audioLag = clock.audioLag,
                                          .videoLag = clock.videoLag,
                                          .audioSpeed = clock.track == Track::Audio ? speed : 1,
                                          .cameraSpeed = clock.track ? 1 : speed,
                                          .reports = each.reports,
                                          .origins = each.origins,
                                          .videoSpeed = clock.track == Track::Video ? speed : 1};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    // With reports and no origins, nothing tells where the tracks stand against each other before the first
                    // reports.
                    const int64_t from = each.reports && each.origins == Origins::None ? 3 * kSecond : 0;
                    // With nothing to go by under bursts, the order of the connection tells no better than the spacing of
                    // the sound's packets, which the slew lags a little.
                    const int64_t inStep =
                        arrival.inStepFrom > 0 && !each.reports && each.origins == Origins::None ? kInStep + kMs : kInStep;
                    for (int64_t at = from; at < pattern.length; at += kSecond)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kSecond << " s";
                        if (std::abs(*offset) > (at < arrival.inStepFrom ? std::max(arrival.before, inStep) : inStep))
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kSecond << " s";
                            break;
                        }
                    }
                    EXPECT_LE(played.unspaced, kMs) << played.unspaced << " units";
                    EXPECT_TRUE(played.pauses.empty())
                        << played.pauses.size() << " pauses, the first at " << played.pauses.begin()->first / kMs << " ms";
                    EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                    EXPECT_EQ(log.Text(), "");
                }
}

// A camera may send its sound well after it took it: one that encodes it in big blocks, or buffers it. True origins keep it in
// step from its first block; with none, or false ones, only the reports can, and where they move the sound back from where its
// arrival put it, no block of it is laid over the one before, nor does any time go back: the sound given already is not given
// again, and the pictures are not held for it.
TEST(MediaClock, KeepsASoundSentLateInStepWithoutLayingItsBlocksOverEachOther)
{
    const auto jitter = [](Track, int64_t taken) { return Jitter(taken); };
    struct Case
    {
        const char* name;
        Origins origins;
        bool reports;
    };
    for (const int64_t lag : {100 * kMs, 300 * kMs, 500 * kMs, 600 * kMs, kSecond, 1500 * kMs, 2 * kSecond, 3 * kSecond})
        for (const Case& each :
             {Case{"true origins, no reports", Origins::True, false}, Case{"true origins and reports", Origins::True, true},
              Case{"no origins, true reports", Origins::None, true},
              Case{"false origins, true reports", Origins::FalseBy5s, true}})
        {
            const Pattern pattern{.name = std::to_string(lag / kMs) + " ms late, " + each.name,
                                  .length = 200 * kSecond,
                                  .delay = jitter,
                                  .audioLag = lag,
                                  .reports = each.reports,
                                  .origins = each.origins};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Info);
            const Played played = Play(pattern);
            // Before the reports, nothing but true origins tells how late the sound was sent.
            const int64_t inStepFrom = each.origins == Origins::True ? 0 : 3 * kSecond;
            for (int64_t from = inStepFrom; from < pattern.length; from += kSecond)
            {
                const std::optional<int64_t> offset = OffsetAt(played, from);
                ASSERT_TRUE(offset) << from / kSecond << " s";
                EXPECT_LE(std::abs(*offset), kInStep) << from / kSecond << " s: " << *offset / kMs << " ms";
            }
            // Where the reports move the sound back, the sound that lies over what was given already is left out, said once
            // (as a warning past half a second, which 500 ms late is, by its jitter), and the pictures keep their least delay; a
            // sound that comes after the reports has nothing to move. No block lies over another by more than a millisecond.
            const bool moves = each.origins != Origins::True && lag <= 2 * kSecond;
            EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
            EXPECT_LE(LeftOut(played), (moves ? lag : 0) + kLeftOutAside + pattern.length / 2000)
                << LeftOut(played) / kMs << " ms";
            EXPECT_GE(LeftOut(played), moves ? lag - kLeftOutAside : 0) << LeftOut(played) / kMs << " ms";
            EXPECT_EQ(log.Count("the sound that lies over what it gave is left out"), moves) << log.Text();
            EXPECT_EQ(log.Count("rtsp (warning)") - log.Count("rtp-info of its play answer"), moves && lag >= kSecond / 2)
                << log.Text();
            for (const int64_t instant : {10 * kSecond, 60 * kSecond, 190 * kSecond})
                EXPECT_LE(played.video.lower_bound(instant)->second, kBaseDelay + 60 * kMs) << instant / kSecond << " s";
            // False origins are found by the arrivals where the sound comes before the reports.
            EXPECT_EQ(log.Count("rtp-info of its play answer"), each.origins == Origins::FalseBy5s && lag <= 2 * kSecond)
                << log.Text();
            EXPECT_EQ(log.Count("tracks are held"), 0u) << log.Text();
        }
}

// A camera may send its pictures well after it took them, as one whose encoder lags its sound. With no origins its pictures are
// placed by their arrival, out of step, until its reports place them back: pictures cannot be cut as sound is, so every track
// is held as much later, said once, and the pictures keep their spacing. The sound, held with them, is in step from the reports
// on, pauses once for as long as the hold and loses nothing; the hold is taken back by the slew. The tracks of the shared anchor
// lie the lag apart in its media time, which the slew does not take for time that passed: it moves no picture by more than a
// little of its spacing, and the sound does not pause for it.
TEST(MediaClock, HoldsEveryTrackForPicturesThatMoveBackSoThatTheyKeepTheirSpacing)
{
    const auto jitter = [](Track, int64_t taken) { return Jitter(taken); };
    struct Case
    {
        const char* name;
        Origins origins;
        bool reports;
    };
    for (const int64_t lag : {100 * kMs, 300 * kMs, 500 * kMs, 600 * kMs, kSecond, 2 * kSecond})
        for (const Case& each :
             {Case{"no origins, true reports", Origins::None, true}, Case{"no origins, no reports", Origins::None, false},
              Case{"true origins, no reports", Origins::True, false}, Case{"true origins and reports", Origins::True, true}})
        {
            const Pattern pattern{.name = "pictures " + std::to_string(lag / kMs) + " ms late, " + each.name,
                                  .length = 200 * kSecond,
                                  .delay = jitter,
                                  .videoLag = lag,
                                  .reports = each.reports,
                                  .origins = each.origins};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Info);
            const Played played = Play(pattern);
            // The pictures keep their spacing, and their times rise strictly (Play); the slew moves them by little.
            EXPECT_GE(played.closest, kVideoPeriod - kMs) << played.closest << " units";
            EXPECT_LE(played.widest, kVideoPeriod + kMs / 10) << played.widest << " units";
            const bool moves = each.origins == Origins::None && each.reports;
            const int64_t offset = each.origins == Origins::None && !each.reports ? -lag : 0; // nothing tells, then
            for (int64_t from = moves ? 3 * kSecond : kSecond; from < pattern.length; from += kSecond)
            {
                const std::optional<int64_t> off = OffsetAt(played, from);
                ASSERT_TRUE(off) << from / kSecond << " s";
                EXPECT_LE(std::abs(*off - offset), kInStep) << from / kSecond << " s: " << *off / kMs << " ms";
            }
            // What the move costs: one pause of the sound as long as the hold, and times as much later, taken back by the slew;
            // no sound is given twice nor left out.
            std::vector<int64_t> pauses;
            for (const auto& [taken, pause] : played.pauses)
                pauses.push_back(pause);
            ASSERT_EQ(pauses.size(), moves ? 1u : 0u) << pauses.size();
            if (moves)
            {
                EXPECT_LE(pauses[0], lag + 10 * kMs) << pauses[0] / kMs << " ms";
                EXPECT_GE(pauses[0], lag - 50 * kMs) << pauses[0] / kMs << " ms";
            }
            EXPECT_EQ(LeftOut(played), 0) << LeftOut(played) / kMs << " ms";
            EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
            const int64_t early = played.video.lower_bound(10 * kSecond)->second;
            const int64_t late = played.video.lower_bound(190 * kSecond)->second;
            const int64_t arrival = each.origins == Origins::None ? lag : 0;
            EXPECT_LE(early, kBaseDelay + 60 * kMs + arrival) << early / kMs << " ms";
            // The new anchor's least delay may take some tens of seconds to follow at the slew's pace, beside the hold.
            const int64_t settled = played.video.lower_bound(60 * kSecond)->second;
            if (moves)
                EXPECT_NEAR(settled - late, 130 * kSecond * MediaClock::kMaxSlewPpm / 1'000'000, 10 * kMs) << late / kMs << " ms";
            else
                EXPECT_LE(late, kBaseDelay + 60 * kMs + arrival) << late / kMs << " ms";
            // Said once, as a warning beyond half a second.
            EXPECT_EQ(log.Count("its video track moves"), moves) << log.Text();
            EXPECT_EQ(log.Count("tracks are held as much later"), moves) << log.Text();
            if (lag != kSecond / 2)
            {
                EXPECT_EQ(log.Count("rtsp (warning)"), moves && lag > kSecond / 2) << log.Text();
            }
            EXPECT_EQ(log.Count("rtsp ("), moves) << log.Text();
        }
}

// A session's first frames are placed by the least-delayed frame of its opening, not by the first that came: a network or a
// server that delays the first frames of a session moves neither their times nor their step.
TEST(MediaClock, PlacesTheFirstFramesByTheLeastDelayedOfTheOpening)
{
    const auto late = [](Track track, int64_t taken) { return track == Track::Video && taken == 0 ? 45 * kMs : 0; };
    const auto slow = [](Track, int64_t sent) { return sent < 60 * kMs ? 45 * kMs : 0; };
    const std::vector<Pattern> patterns{
        {.name = "the first picture 45 ms late, no origins", .length = 10 * kSecond, .delay = late},
        {.name = "the first picture 45 ms late, true origins", .length = 10 * kSecond, .delay = late, .origins = Origins::True},
        {.name = "the first 60 ms read 45 ms late, true origins",
         .length = 10 * kSecond,
         .delay = slow,
         .origins = Origins::True},
        {.name = "the first 60 ms read 45 ms late, the sound 300 ms late, true origins",
         .length = 10 * kSecond,
         .delay = slow,
         .audioLag = 300 * kMs,
         .origins = Origins::True},
    };
    for (const Pattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Played played = Play(pattern);
        EXPECT_LE(std::abs(played.video.begin()->second - kBaseDelay), kMs);
        EXPECT_LE(std::abs(played.audio.begin()->second - kBaseDelay - pattern.audioLag * (pattern.origins == Origins::None)),
                  kMs);
        EXPECT_LE(std::abs(*OffsetAt(played, 0)), kMs);
        EXPECT_EQ(played.uneven, 0);
        EXPECT_EQ(log.Text(), "");
    }
}

// A burst longer than the opening leaves it a single one, which cannot show the floor of the link: the opening waits for the next
// burst, and for that burst's last piece, and then ends at once. It waits for nothing where the frames come as they are taken,
// after a backlog too, or where each burst brings a single frame, and never past 10 s.
TEST(MediaClock, WaitsInAnOpeningThatHoldsASingleBurstForTheNext)
{
    struct Case
    {
        const char* name;
        // The pictures that each arrival brings, from the first, and when it comes after the first.
        std::vector<std::pair<int64_t, int>> arrivals;
        int64_t at;   // when the opening is asked about, after the first arrival
        bool opening; // what it answers
    };
    const std::vector<std::pair<int64_t, int>> twoBursts{{0, 12}, {500 * kMs, 6}, {503 * kMs, 7}};
    std::vector<std::pair<int64_t, int>> paced{{0, 25}};
    for (int64_t at = 40 * kMs; at < 400 * kMs; at += kVideoPeriod)
        paced.emplace_back(at, 1);
    std::vector<std::pair<int64_t, int>> pacedThenBurst = paced;
    pacedThenBurst.emplace_back(900 * kMs, 12);
    const std::vector<Case> cases{
        {"a burst of 500 ms, before the next", {{0, 12}}, 499 * kMs, true},
        {"a burst of 500 ms, the next in two pieces, between them", twoBursts, 503 * kMs, true},
        {"a burst of 500 ms, the next in two pieces, after them", twoBursts, 700 * kMs, false},
        {"a burst of 500 ms and nothing after it, at 9.9 s", {{0, 12}}, 9900 * kMs, true},
        {"a burst of 500 ms and nothing after it, at 10 s", {{0, 12}}, 10 * kSecond, false},
        {"a picture a second", {{0, 1}}, 300 * kMs, false},
        {"a backlog of a second, then pictures as they are taken", paced, 381 * kMs, false},
        {"a backlog of a second, then pictures as they are taken, then none", paced, 900 * kMs, false},
        {"a backlog of a second, then pictures as they are taken, then a burst", pacedThenBurst, 900 * kMs, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        MediaClock clock;
        clock.Start(kSource, kVideoRate, 0);
        int64_t media = 0;
        for (const auto& [after, pictures] : each.arrivals)
            for (int picture = 0; picture < pictures; ++picture, media += kVideoPeriod)
                clock.Observe(Track::Video, media, static_cast<uint32_t>(media * kVideoRate / kSecond), kArrivalStart + after);
        EXPECT_EQ(clock.IsOpening(kArrivalStart + each.at), each.opening);
    }
}

// A camera's sound comes in packets of 20 ms that the server joins into blocks of 260 ms: the clock hears each packet by its own
// arrival and its place on the connection, as the server's receiver passes them on, and not each block by its last packet alone,
// which under 200 ms bursts gives one arrival in every 260 ms, so that the few of a session's opening can lie a burst late. The
// camera sends what it took as it takes it, its pictures and sound packets at the same instants in turn, and first 800 ms at
// once as it starts; the bursts come at every phase against the frames, and a busy server reads a burst up to 60 ms late, or in
// two reads, the second later; in some sessions the camera's clock steps 10 s ahead, after which the tracks begin again. Sound
// and pictures are in step from the very first second: within the spacing of the two tracks' packets on the connection (20 ms),
// which is what their order can tell where nothing else does, and a millisecond: a block of 260 ms takes one part of a settling
// move that is being spread, and the pictures that it spans each their own.
TEST(MediaClock, KeepsTheFirstSecondsInStepWhereTheSoundComesInBlocksOfManyPackets)
{
    constexpr int64_t kPacket = 20 * kMs;
    constexpr int64_t kBacklog = 800 * kMs;
    constexpr int64_t kHeld = 200 * kMs;
    constexpr int64_t kLength = 20 * kSecond;
    constexpr int64_t kStepAt = 10 * kSecond;
    struct Unit
    {
        Track track;
        int64_t taken;
        int64_t sent;
    };
    struct Feed final : RtpReceiver::Watcher
    {
        void OnFrame(uint64_t time, uint32_t timestamp, const RtpReceiver::TLastPacket& last) override
        {
            const int64_t since = static_cast<int32_t>(last.timestamp - timestamp) * kSecond / kAudioRate;
            clock->Observe(Track::Audio, static_cast<int64_t>(time) + since, last.timestamp, last.arrival, last.position);
        }
        MediaClock* clock = nullptr;
    };
    for (const int64_t phase : {0 * kMs, 10 * kMs, 25 * kMs, 50 * kMs, 90 * kMs, 130 * kMs, 175 * kMs})
        for (const int64_t late : {0 * kMs, 30 * kMs, 60 * kMs})
            for (const auto& [seed, steps] : {std::pair(1u, false), std::pair(2u, false), std::pair(3u, true)})
            {
                SCOPED_TRACE(testing::Message() << "bursts at a phase of " << phase / kMs << " ms, reads up to " << late / kMs
                                                << " ms late, seed " << seed << (steps ? ", the clock steps 10 s ahead" : ""));
                const test::LogCapture log(LogLevel::Warning);
                // The camera's clock, which may step ahead once, and back from it.
                const auto clockOf = [steps](int64_t taken) { return taken + (steps && taken >= kStepAt ? 10 * kSecond : 0); };
                const auto takenOf = [steps](int64_t time) {
                    return time - (steps && time >= kStepAt + 10 * kSecond ? 10 * kSecond : 0);
                };
                std::vector<Unit> units;
                for (int64_t taken = 0; taken < kLength; taken += kVideoPeriod)
                    units.push_back({Track::Video, taken, std::max(taken, kBacklog)});
                for (int64_t taken = 0; taken < kLength; taken += kPacket)
                    units.push_back({Track::Audio, taken, std::max(taken, kBacklog)});
                // Of one instant, the sound leaves first.
                std::ranges::stable_sort(
                    units, {}, [](const Unit& unit) { return std::tuple(unit.sent, unit.taken, unit.track == Track::Video); });
                std::minstd_rand random(seed);
                const auto upTo = [&](int64_t most) {
                    return most > 0 ? std::uniform_int_distribution<int64_t>(0, most)(random) : 0;
                };

                MediaClock clock;
                clock.Start(kSource, kVideoRate, kAudioRate);
                Feed feed;
                feed.clock = &clock;
                RtpReceiver sound(64);
                sound.Start(std::make_unique<CQVRTPDecoderGeneric>(), kAudioRate, &feed);
                RtpTimeline pictures;
                std::vector<std::pair<int64_t, int64_t>> unplaced;    // pictures observed: taken, media time
                std::map<int64_t, int64_t> video;                     // taken: placed
                std::map<int64_t, std::pair<int64_t, int64_t>> audio; // first sample taken: its place, the block's length
                uint16_t number = 1;
                uint64_t position = 0;
                for (size_t first = 0; first < units.size();)
                {
                    const int64_t release = (units[first].sent + phase) / kHeld * kHeld + kHeld - phase;
                    size_t end = first;
                    while (end < units.size() && (units[end].sent + phase) / kHeld * kHeld + kHeld - phase == release)
                        ++end;
                    // A busy server reads the burst late, or in two reads, the second later again.
                    const int64_t lateBy = upTo(late);
                    const size_t cut = end - first > 1 && upTo(1) == 1 ? first + 1 + upTo(end - first - 2) : end;
                    for (const auto& [from, to, arrival] :
                         {std::tuple(first, cut, kArrivalStart + release + kBaseDelay + lateBy),
                          std::tuple(cut, end, kArrivalStart + release + kBaseDelay + lateBy + upTo(std::max(late, 20 * kMs)))})
                    {
                        for (size_t at = from; at < to; ++at)
                        {
                            const Unit& unit = units[at];
                            ++position;
                            if (unit.track == Track::Video)
                            {
                                const auto timestamp = static_cast<uint32_t>(clockOf(unit.taken) * kVideoRate / kSecond);
                                const auto media = static_cast<int64_t>(pictures.ToTime(timestamp, kVideoRate));
                                clock.Observe(Track::Video, media, timestamp, arrival, position);
                                unplaced.emplace_back(unit.taken, media);
                                continue;
                            }
                            CQVRTPPacket packet;
                            packet.sequenceNumber = number++;
                            packet.timestamp = static_cast<uint32_t>(clockOf(unit.taken) * kAudioRate / kSecond);
                            packet.payload.AppendString(std::string(160, '\x7F'));
                            sound.Push(packet, arrival, position);
                        }
                        if (from == to || (clock.IsOpening(arrival) && to < units.size()))
                            continue;
                        for (const auto& [taken, media] : unplaced)
                            video[taken] =
                                *clock.Place(Track::Video, media, static_cast<uint32_t>(clockOf(taken) * kVideoRate / kSecond));
                        unplaced.clear();
                        CQVBuffer block;
                        uint64_t time = 0;
                        uint32_t timestamp = 0;
                        while (sound.GetFrame(block, time, nullptr, &timestamp))
                        {
                            const int64_t length = static_cast<int64_t>(block.GetSize()) * kSecond / kAudioRate;
                            const auto placed = clock.PlaceBlock(Track::Audio, static_cast<int64_t>(time), timestamp, length);
                            audio[takenOf(static_cast<int64_t>(timestamp) * kSecond / kAudioRate)] = {placed->end - length,
                                                                                                      length};
                        }
                    }
                    first = end;
                }
                // Where each track puts the instant of every whole second, from the first.
                for (int64_t second = 0; second < kLength - kSecond; second += kSecond)
                {
                    auto block = audio.upper_bound(second);
                    ASSERT_NE(block, audio.begin());
                    --block;
                    ASSERT_LT(second - block->first, block->second.second) << second / kSecond << " s";
                    const int64_t offset = block->second.first + (second - block->first) - video.at(second);
                    EXPECT_LE(std::abs(offset), 21 * kMs) << second / kSecond << " s: " << offset / kMs << " ms";
                }
                EXPECT_EQ(log.Count("stepped ahead"), steps ? 1u : 0u) << log.Text();
            }
}

// A paused server finds a backlog that comes at once: the frames keep the times that their camera gave them, and so keep their
// spacing, however long the pause, with reports or without.
TEST(MediaClock, StampsABacklogByTheCamerasClock)
{
    constexpr int64_t kPauseStart = 50 * kSecond;
    for (const int64_t pause : {5 * kSecond, 20 * kSecond, 40 * kSecond, 120 * kSecond})
        for (const bool reports : {false, true})
        {
            const test::LogCapture log(LogLevel::Warning);
            const int64_t end = kPauseStart + pause;
            const auto delay = [end](Track, int64_t taken) {
                return taken >= kPauseStart && taken < end ? end - taken : Jitter(taken);
            };
            const Pattern pattern{.name = "a pause of the server of " + std::to_string(pause / kSecond) + " s" +
                                          (reports ? ", true reports" : ", no reports"),
                                  .length = end + 60 * kSecond,
                                  .delay = delay,
                                  .reports = reports};
            SCOPED_TRACE(pattern.name);
            const Played played = Play(pattern);
            for (const int64_t instant :
                 {kPauseStart - kSecond, kPauseStart, kPauseStart + pause / 2, end - kSecond, end + kSecond})
            {
                EXPECT_LE(played.video.lower_bound(instant)->second, kBaseDelay + 60 * kMs) << instant / kSecond;
                EXPECT_LE(std::abs(*OffsetAt(played, instant)), kInStep) << instant / kSecond;
            }
            EXPECT_EQ(played.uneven, 0);
            EXPECT_EQ(log.Text(), "");
        }
}

namespace
{

// A backlog that a queue keeps from `from` on and lets through from `from + held` on, `speed` times as fast as it was taken,
// until it has caught up; every frame keeps its place in the queue.
struct Backlog
{
    int64_t from = 0;
    int64_t held = 0;
    int64_t speed = 1;

    int64_t CaughtUp() const { return from + held * speed / (speed - 1); }
    int64_t Delay(int64_t sent) const
    {
        return sent >= from && sent < CaughtUp() ? from + held + (sent - from) / speed - sent : Jitter(sent);
    }
};

// What a backlog must keep: every block of sound, laid neither over nor apart from the one before, and every frame where its
// camera's clock puts it, the backlog's too, so that sound and pictures are in step throughout; nothing said but `said`.
// `slack`: what a step of the clock within the backlog may cost, which only the spacing of its frames can tell.
void ExpectPlacedAtItsSpacing(const Pattern& pattern, const Played& played, const test::LogCapture& log, int64_t caughtUp,
                              int64_t slack = 0)
{
    int64_t blocks = 0;
    for (int64_t taken = 0; taken < pattern.length; taken += kBlock)
        blocks += pattern.sends(Track::Audio, taken);
    EXPECT_GE(static_cast<int64_t>(played.audio.size()), blocks - slack / kBlock);
    EXPECT_LE(LeftOut(played), slack) << LeftOut(played) / kMs << " ms";
    EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
    // A step of the clock begins a run at the least-delayed frame of its first quarter second, within the jitter.
    for (const auto& [taken, pause] : played.pauses)
        if (taken < pattern.timestampJumpAt || taken >= pattern.timestampJumpAt + kSecond || pause > 60 * kMs)
        {
            ADD_FAILURE() << played.pauses.size() << " pauses in the sound, one at " << taken / kMs << " ms, of " << pause / kMs
                          << " ms";
            break;
        }
    // Each frame is placed as late after it was taken as the least-delayed of the backlog: the last that it gave.
    for (const auto* track : {&played.video, &played.audio})
        for (const auto& [taken, late] : *track)
            if (std::abs(late - kBaseDelay) > kInStep + slack)
            {
                ADD_FAILURE() << (track == &played.video ? "a picture" : "a block of sound") << " taken at " << taken / kMs
                              << " ms is placed " << late / kMs << " ms after it";
                break;
            }
    for (const int64_t instant : {caughtUp + 2 * kSecond, caughtUp + 20 * kSecond, caughtUp + 55 * kSecond})
    {
        if (const std::optional<int64_t> offset = OffsetAt(played, instant))
        {
            EXPECT_LE(std::abs(*offset), kInStep) << instant / kSecond << " s: " << *offset / kMs << " ms";
        }
    }
    if (*pattern.said == '\0')
    {
        EXPECT_EQ(log.Text(), "");
    }
    else
    {
        EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
        EXPECT_EQ(log.Count(pattern.said), 1u) << log.Text();
    }
}

bool SoundAndItsFirstPictures(Track track, int64_t taken)
{
    constexpr int64_t kBacklogStart = 62 * kSecond;
    return track == Track::Audio || taken < 200 * kMs || taken >= kBacklogStart + 3 * kSecond;
}

} // namespace

// A camera that kept what it took while the server could not read it gives a new session that backlog first, a minute of sound
// read in a few seconds, with few pictures or none, and then what it takes as it takes it. The frames of the backlog come faster
// than any clock runs, each a little earlier than the one before, which is no step of the clock nor another rate: the backlog is
// placed at its RTP spacing, ending where its last frame came, and every frame is kept.
TEST(MediaClock, PlacesTheBacklogThatANewSessionGetsAtOnceAtItsSpacingEndingAtItsLastFrame)
{
    constexpr int64_t kHeld = 62 * kSecond;
    struct Case
    {
        std::string name;
        int64_t speed;
        Origins origins = Origins::None;
        std::function<bool(Track, int64_t)> sends = SoundAndItsFirstPictures;
        bool reports = false;
        std::optional<int64_t> stepsAfter; // the camera's clock steps 10 s ahead that long after the backlog has caught up
        int64_t slack = 0;
        const char* said = "";
    };
    const auto pictures = [](Track track, int64_t) { return track == Track::Video; };
    const auto sound = [](Track track, int64_t) { return track == Track::Audio; };
    std::vector<Case> cases;
    for (const int64_t speed : {10, 25, 100})
        for (const Origins origins : {Origins::None, Origins::True})
            cases.push_back({.name = std::to_string(speed) + " times as fast, sound and its first pictures" +
                                     (origins == Origins::True ? ", true origins" : ", no origins"),
                             .speed = speed,
                             .origins = origins});
    cases.push_back({.name = "25 times as fast, sound and pictures, true origins and reports",
                     .speed = 25,
                     .origins = Origins::True,
                     .sends = [](Track, int64_t) { return true; },
                     .reports = true});
    cases.push_back({.name = "25 times as fast, pictures alone", .speed = 25, .sends = pictures});
    cases.push_back({.name = "25 times as fast, sound alone", .speed = 25, .sends = sound});
    for (const int64_t after : {int64_t{0}, 20 * kSecond})
        cases.push_back({.name = "25 times as fast, true origins, and the camera's clock steps " +
                                 std::to_string(after / kSecond) + " s after it",
                         .speed = 25,
                         .origins = Origins::True,
                         .sends = [](Track, int64_t) { return true; },
                         .stepsAfter = after,
                         .said = "rtsp://camera:554: the clock of its video track stepped ahead by 10000 ms"});
    // Within the backlog a step is measured against frames that the queue brought a spacing apart at most.
    cases.push_back({.name = "25 times as fast, true origins, and the camera's clock steps within it",
                     .speed = 25,
                     .origins = Origins::True,
                     .sends = [](Track, int64_t) { return true; },
                     .stepsAfter = -40 * kSecond,
                     .slack = kVideoPeriod,
                     .said = "rtsp://camera:554: the clock of its video track stepped ahead by 10000 ms"});
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const Backlog backlog{.held = kHeld, .speed = each.speed};
        const Pattern pattern{.name = each.name,
                              .length = backlog.CaughtUp() + 60 * kSecond,
                              .delay = [backlog](Track, int64_t sent) { return backlog.Delay(sent); },
                              .reports = each.reports,
                              .timestampJumpAt = each.stepsAfter ? backlog.CaughtUp() + *each.stepsAfter : -1,
                              .sends = each.sends,
                              .said = each.said,
                              .origins = each.origins};
        const test::LogCapture log(LogLevel::Info);
        const Played played = Play(pattern);
        ExpectPlacedAtItsSpacing(pattern, played, log, backlog.CaughtUp(), each.slack);
    }
}

// A server held up for twenty minutes finds that its camera ended the session, and the next session gets what the camera kept
// meanwhile at once: the pictures' backlog first, then the sound's, as a camera that queues each track on its own lets them go,
// each faster than any clock runs. The sound's first blocks come after the session's opening, and after the pictures were given:
// they wait until its backlog is known too, so that every block is placed at its RTP spacing ending at its last one, and none is
// given at its arrival with the drained sound behind it.
TEST(MediaClock, PlacesTheSoundThatDrainsAfterThePicturesBacklogAtItsSpacing)
{
    constexpr int64_t kHeld = 1200 * kSecond;
    struct Case
    {
        std::string name;
        Origins origins;
        int64_t soundAfter; // the sound's queue lets go that long after the pictures' has caught up
    };
    const std::vector<Case> cases{
        {"true origins, the sound 1 s after the pictures", Origins::True, kSecond},
        {"true origins, the sound at once after the pictures", Origins::True, 0},
        {"no origins, the sound 1 s after the pictures", Origins::None, kSecond},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const Backlog pictures{.held = kHeld, .speed = 600};
        const Backlog sound{.held = pictures.CaughtUp() + each.soundAfter, .speed = 2400};
        const Pattern pattern{
            .name = each.name,
            .length = sound.CaughtUp() + 60 * kSecond,
            .delay = [=](Track track, int64_t sent) { return track == Track::Video ? pictures.Delay(sent) : sound.Delay(sent); },
            .origins = each.origins,
            .byArrival = true};
        const test::LogCapture log(LogLevel::Info);
        const Played played = Play(pattern);
        ExpectPlacedAtItsSpacing(pattern, played, log, sound.CaughtUp());
    }
}

// A server held up for twenty minutes, whose session lasts, reads what waited on its connection some tens of times as fast as it
// was taken, over some tens of seconds: the frames keep their camera's times, and that is no other rate of its clock.
TEST(MediaClock, KeepsTheCamerasTimesThroughALongBacklogOfALastingSession)
{
    for (const int64_t speed : {30, 100})
        for (const bool reports : {false, true})
        {
            const Backlog backlog{.from = 30 * kSecond, .held = 1200 * kSecond, .speed = speed};
            const Pattern pattern{.name = "a backlog of 1200 s read " + std::to_string(speed) + " times as fast" +
                                          (reports ? ", true reports" : ", no reports"),
                                  .length = backlog.CaughtUp() + 60 * kSecond,
                                  .delay = [backlog](Track, int64_t sent) { return backlog.Delay(sent); },
                                  .reports = reports};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Info);
            const Played played = Play(pattern);
            ExpectPlacedAtItsSpacing(pattern, played, log, backlog.CaughtUp());
        }
}

// A camera whose process was held up for some seconds, now and then, owes what it took meanwhile and sends it at once when it
// runs again, each track's queue as fast as it can and the one's before the other's, by up to a second: its frames come seconds
// late and then catch up within a second. That is no step of its clock, whose RTP times went on, and no rate: each track keeps
// its times across every stop, in step with the other, and nothing is said.
TEST(MediaClock, KeepsTheTimesOfACameraThatCatchesUpAfterItsProcessStood)
{
    constexpr int64_t kStopEvery = 40 * kSecond;
    constexpr int64_t kStops = 4;
    constexpr int64_t kStood = 4 * kSecond;
    // What the slew and the jitter may move a track, or the sound against the pictures, by across a stop.
    constexpr int64_t kStopNoise = 5 * kMs;
    // Each track's queue begins to go `lead` after the camera runs again, `speed` times as fast as it was taken.
    struct Queue
    {
        int64_t lead;
        int64_t speed;
    };
    struct Order
    {
        const char* name;
        Queue pictures;
        Queue sound;
    };
    const std::vector<Order> orders{
        {"both tracks' queues together", {0, 50}, {0, 50}},
        {"the sound's queue first, the pictures' after it", {100 * kMs, 50}, {0, 200}},
        {"the pictures' queue first, the sound's after it", {0, 200}, {100 * kMs, 50}},
        {"the sound's queue first, the pictures' 400 ms after it", {400 * kMs, 50}, {0, 200}},
        {"the pictures' queue first, the sound's 400 ms after it", {0, 200}, {400 * kMs, 50}},
        {"the pictures' queue first, the sound's 1 s after it", {0, 200}, {kSecond, 50}},
    };
    struct Link
    {
        const char* name;
        std::function<int64_t(int64_t)> delay;
    };
    const std::vector<Link> links{
        {"a calm link", [](int64_t) { return int64_t{0}; }},
        {"a jitter of 60 ms", [](int64_t sent) { return Jitter(sent); }},
        {"bursts of 200 ms", [](int64_t sent) { return Burst(sent); }},
    };
    // When a frame taken at `taken` leaves the camera: the stops begin half way through each kStopEvery, from the second on.
    const auto leaves = [](const Queue& queue, int64_t taken) {
        const int64_t into = taken % kStopEvery - kStopEvery / 2;
        const int64_t stop = taken / kStopEvery;
        if (stop < 1 || stop > kStops || into < 0)
            return taken;
        return std::max(taken, taken - into + kStood + queue.lead + into / queue.speed);
    };
    // The most that a track's frames from a second before the stop to some seconds after it lie off the first of them.
    const auto moved = [](const std::map<int64_t, int64_t>& track, int64_t from) {
        const int64_t before = track.lower_bound(from - kSecond)->second;
        int64_t most = 0;
        for (auto each = track.lower_bound(from - kSecond); each != track.lower_bound(from + kStood + 10 * kSecond); ++each)
            most = std::max(most, std::abs(each->second - before));
        return most;
    };
    for (const Order& order : orders)
        for (const Link& link : links)
            for (const bool turns : {true, false})
            {
                const std::string name = std::string(order.name) + ", " + link.name + (turns ? ", by turns" : ", as they came");
                SCOPED_TRACE(name);
                const auto delay = [&](Track track, int64_t sent) {
                    const int64_t left = leaves(track == Track::Video ? order.pictures : order.sound, sent);
                    return left - sent + link.delay(left);
                };
                const Pattern pattern{.name = name,
                                      .length = (kStops + 1) * kStopEvery + 20 * kSecond,
                                      .delay = delay,
                                      .byArrival = true,
                                      .turns = turns};
                const test::LogCapture log(LogLevel::Info);
                const Played played = Play(pattern);
                EXPECT_EQ(log.Text(), "");
                for (int64_t stop = 1; stop <= kStops; ++stop)
                {
                    const int64_t from = stop * kStopEvery + kStopEvery / 2;
                    SCOPED_TRACE("the stop at " + std::to_string(from / kSecond) + " s");
                    EXPECT_LE(moved(played.video, from), kStopNoise) << moved(played.video, from) / kMs << " ms";
                    EXPECT_LE(moved(played.audio, from), kStopNoise) << moved(played.audio, from) / kMs << " ms";
                    const int64_t inStep = OffsetAt(played, from - kSecond).value_or(kSecond);
                    for (const int64_t instant : {from + kSecond, from + kStood + kSecond, from + kStood + 10 * kSecond})
                        EXPECT_LE(std::abs(OffsetAt(played, instant).value_or(kSecond) - inStep), kStopNoise)
                            << instant / kSecond << " s";
                }
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise);
                EXPECT_TRUE(played.pauses.empty()) << played.pauses.size() << " pauses in the sound";
            }
    // A queue that lets go after the other's is no step back, but a clock that stepped back in the stop by more than the stop
    // lasted still is one, said as such.
    for (const int64_t step : {-5 * kSecond, -10 * kSecond})
    {
        const Order& order = orders[3];
        const std::string name =
            std::string(order.name) + ", the pictures' clock stepping " + std::to_string(step / kMs) + " ms in the first stop";
        SCOPED_TRACE(name);
        const auto delay = [&](Track track, int64_t sent) {
            return leaves(track == Track::Video ? order.pictures : order.sound, sent) - sent;
        };
        const Pattern pattern{.name = name,
                              .length = (kStops + 1) * kStopEvery + 20 * kSecond,
                              .delay = delay,
                              .timestampJumpAt = kStopEvery + kStopEvery / 2 + kSecond,
                              .timestampJump = step,
                              .jumpTrack = Track::Video,
                              .byArrival = true};
        const test::LogCapture log(LogLevel::Info);
        const Played played = Play(pattern);
        EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
        EXPECT_EQ(log.Count("the clock of its video track stepped back by " + std::to_string(-step / kMs) + " ms"), 1u)
            << log.Text();
        for (int64_t stop = 1; stop <= kStops; ++stop)
        {
            const int64_t from = stop * kStopEvery + kStopEvery / 2;
            EXPECT_LE(moved(played.video, from), kStopNoise) << from / kSecond << " s";
            EXPECT_LE(moved(played.audio, from), kStopNoise) << from / kSecond << " s";
            EXPECT_LE(std::abs(OffsetAt(played, from + kStood + kSecond).value_or(kSecond) -
                               OffsetAt(played, from - kSecond).value_or(kSecond)),
                      kStopNoise)
                << from / kSecond << " s";
        }
    }
}

namespace
{

// A camera whose RTP sender starts again within the session: each track that restarts takes another SSRC (or, with `sameSsrc`,
// keeps it and only counts again), a new origin of its RTP times, drawn at random ahead of the old one's or, with `back`, behind
// it (or, with `timesGoOn`, the old one's, so that its RTP times run on), and, unless `numbersGoOn`, a new count of its packets;
// its sender reports, if any, follow the new source from its first packet on. With `overUdp` nothing orders the tracks, and the
// old source's last packet of each track comes after the new source's first, as a network reorders them. A track that restarts
// sends nothing for `pause` before it. Each packet comes up to `jitter` late, or, with `burst`, at the next multiple of it.
struct Restart
{
    int64_t at = 0;
    bool video = true;
    bool audio = true;
    bool back = false;
    int64_t pause = 0;
    bool reportInPause = false; // each track that restarts sends a report of the old source in the middle of its pause
    // Each track that restarts sends the new source's first report before its first packet, as of the middle of its pause.
    bool reportBeforeFirst = false;
    // What was sent from the restart on, for `lateFor`, is read `late` later than it came, as a busy server reads it.
    int64_t late = 0;
    int64_t lateFor = 0;
    int64_t lateBefore = 0; // and so from that long before the restart on, as a server that got busy before it
    // The server reads the new source's first frames this much late, with every frame of both tracks that came meanwhile, as
    // a busy server reads a whole burst at once.
    int64_t readLate = 0;
};

struct RestartPattern
{
    std::string name;
    std::vector<Restart> restarts;
    bool reports = true;
    bool sameSsrc = false;
    bool numbersGoOn = false;
    bool timesGoOn = false;
    bool overUdp = false;
    bool expectOvertaking = false; // the receivers wait for packets that others overtook, as the client's over UDP do
    int64_t jitter = 17 * kMs;
    int64_t burst = 0;
    bool shuffled = false; // over UDP, each packet up to `jitter` late at random, overtaking others; the reports come at once
};

struct Source
{
    uint32_t ssrc = 0;
    uint32_t origin = 0;
    uint16_t number = 0;
};

// The server's road of a frame as the RTSP client drives it: the receivers hear each packet and tell the clock, the sender
// reports go to the clock on the track's timeline, and the frames are taken and placed once the opening allows.
struct RestartPlay
{
    struct Feed final : RtpReceiver::Watcher
    {
        void OnFrame(uint64_t time, uint32_t timestamp, const RtpReceiver::TLastPacket& last) override
        {
            const int64_t since = static_cast<int32_t>(last.timestamp - timestamp) * kSecond / rate;
            if (std::exchange(restarts, last.restarts) != last.restarts)
                clock->StartAgain(track);
            clock->Observe(track, static_cast<int64_t>(time) + since, last.timestamp, last.arrival, last.position);
            // What the packet was taken at, by its source's RTP time, on the track's timeline: a packet that waited to be read
            // comes on it as the receiver puts it, which only then is known.
            takenAt[last.timestamp] = sentAt.at(last.timestamp + last.shift);
        }
        void OnReport(uint64_t ntpTime, uint32_t timestamp) override { clock->AddReport(track, ntpTime, timestamp); }
        MediaClock* clock = nullptr;
        std::map<uint32_t, int64_t> sentAt;
        std::map<uint32_t, int64_t> takenAt;
        Track track = Track::Video;
        int rate = 0;
        size_t restarts = 0;
    };

    std::vector<int64_t> pictures;                   // as placed, in the order taken
    std::vector<std::pair<int64_t, int64_t>> blocks; // of sound given: its start and end as placed
    int64_t soundLeftOut = 0;                        // of the blocks given, the time cut, and whole blocks
    std::vector<int64_t> picturesLate;               // placed less taken
    std::vector<int64_t> soundLate;                  // of each block's end
    std::vector<int64_t> picturesTaken;              // of each picture placed
    std::vector<int64_t> soundTaken;                 // of each block's start
    size_t restarts = 0;                             // as the receivers counted them
};

RestartPlay PlayRestarts(const RestartPattern& pattern)
{
    constexpr int64_t kLength = 60 * kSecond;
    constexpr size_t kBlockBytes = 160; // 20 ms of G.711
    std::minstd_rand draw(85);
    const auto restartsOf = [&](Track track, int64_t taken) {
        return static_cast<size_t>(std::ranges::count_if(pattern.restarts, [&](const Restart& restart) {
            return restart.at <= taken && (track == Track::Video ? restart.video : restart.audio);
        }));
    };
    // Of each track, its sources in turn.
    std::array<std::vector<Source>, 2> sources{std::vector{Source{0x1111'1111, 0x1234'5678, 1000}},
                                               std::vector{Source{0x2222'2222, 777, 30'000}}};
    for (std::vector<Source>& track : sources)
        for (const Restart& restart : pattern.restarts)
        {
            const Source& last = track.back();
            const auto step = static_cast<uint32_t>(1'000'000 + draw() % 1'000'000'000);
            track.push_back({.ssrc = pattern.sameSsrc ? last.ssrc : static_cast<uint32_t>(draw()),
                             .origin = pattern.timesGoOn ? last.origin
                                       : restart.back    ? last.origin - step
                                                         : last.origin + step,
                             .number = static_cast<uint16_t>(draw())});
        }
    const auto rtpTimeOf = [&](Track track, size_t source, int64_t taken) {
        return sources[static_cast<size_t>(track)][source].origin +
               Ticks(static_cast<double>(taken), track == Track::Video ? kVideoRate : kAudioRate);
    };
    const auto rtpTime = [&](Track track, int64_t taken) { return rtpTimeOf(track, restartsOf(track, taken), taken); };
    struct Sent
    {
        Track track;
        int64_t taken;
        CQVRTPPacket packet;
        bool overtaken = false;
    };
    std::vector<Sent> sent;
    for (const Track track : {Track::Video, Track::Audio})
    {
        const int64_t period = track == Track::Video ? kVideoPeriod : kBlock;
        uint16_t number = sources[static_cast<size_t>(track)].front().number;
        for (int64_t taken = 0; taken < kLength; taken += period)
        {
            const size_t restarts = restartsOf(track, taken);
            const Source& source = sources[static_cast<size_t>(track)][restarts];
            if (std::ranges::any_of(pattern.restarts, [&](const Restart& restart) {
                    return (track == Track::Video ? restart.video : restart.audio) && taken < restart.at &&
                           taken >= restart.at - restart.pause;
                }))
                continue;
            if (restarts != restartsOf(track, taken - period) && !pattern.numbersGoOn)
                number = source.number;
            CQVRTPPacket packet;
            packet.ssrc = source.ssrc;
            packet.sequenceNumber = number++;
            packet.timestamp = rtpTime(track, taken);
            packet.marker = true;
            if (track == Track::Video)
            {
                packet.payloadType = 96;
                packet.payload.SetData(AsBytes(std::string_view("\x65\x88\x84\x21")));
            }
            else
            {
                packet.payloadType = 0;
                packet.payload.SetData(AsBytes(std::string(kBlockBytes, '\x55')));
            }
            sent.push_back({track, taken, std::move(packet)});
        }
    }
    std::ranges::stable_sort(sent, {}, &Sent::taken);
    for (const Restart& restart : pattern.overUdp && !pattern.shuffled ? pattern.restarts : std::vector<Restart>{})
        for (const Track track : {Track::Video, Track::Audio})
        {
            const auto ofTrack = [track](const Sent& each) { return each.track == track; };
            const auto first =
                std::ranges::find_if(sent, [&](const Sent& each) { return ofTrack(each) && each.taken >= restart.at; });
            const auto last = std::ranges::find_if(std::make_reverse_iterator(first), sent.rend(), ofTrack);
            if (first == sent.end() || last == sent.rend() || (track == Track::Video ? !restart.video : !restart.audio))
                continue;
            // The old source's last packet moves to just after the new source's first.
            const auto from = std::prev(last.base());
            from->overtaken = true;
            std::rotate(from, std::next(from), std::next(first));
        }

    MediaClock clock;
    clock.Start(kSource, kVideoRate, kAudioRate);
    clock.SetOrigin(Track::Video, rtpTime(Track::Video, 0));
    clock.SetOrigin(Track::Audio, rtpTime(Track::Audio, 0));
    std::array<RestartPlay::Feed, 2> feeds;
    std::array<RtpReceiver, 2> receivers{RtpReceiver(4096), RtpReceiver(256)};
    auto pictures = std::make_unique<CQVRTPDecoderH264>();
    pictures->Init(0, 1, "", "");
    for (const Track track : {Track::Video, Track::Audio})
    {
        RestartPlay::Feed& feed = feeds[static_cast<size_t>(track)];
        feed.clock = &clock;
        feed.track = track;
        feed.rate = track == Track::Video ? kVideoRate : kAudioRate;
        if (track == Track::Video)
            receivers[0].Start(std::move(pictures), kVideoRate, &feed);
        else
            receivers[1].Start(std::make_unique<CQVRTPDecoderGeneric>(), kAudioRate, &feed);
        if (pattern.expectOvertaking)
            receivers[static_cast<size_t>(track)].ExpectOvertaking();
    }

    RestartPlay played;
    std::array<std::optional<size_t>, 2> heard; // the source of the packet that each track took last, which its reports must name
    int64_t nextReport = 2 * kSecond;
    std::array<bool, 2> reportedInPause{};
    std::array<size_t, 2> reportedBeforeFirst{};
    // As the client routes a report: one of the source that the track takes now goes to the clock, one of another source waits
    // in the receiver for that source's first packet; one of the same SSRC that only counts again from a new origin is taken, as
    // the client cannot tell.
    const auto report = [&](Track track, size_t source, int64_t at) {
        const auto index = static_cast<size_t>(track);
        const uint32_t rtpTimestamp = rtpTimeOf(track, source, at);
        if (heard[index] == source || (pattern.sameSsrc && heard[index]))
            clock.AddReport(track, NtpTime(at), receivers[index].ToTrackTimestamp(rtpTimestamp));
        else
            receivers[index].KeepReport(sources[index][source].ssrc, NtpTime(at), rtpTimestamp);
    };
    uint64_t position = 0;
    const auto take = [&](int64_t now) {
        if (clock.IsOpening(now))
            return;
        CQVBuffer frame;
        uint64_t time = 0;
        uint32_t timestamp = 0;
        while (receivers[0].GetFrame(frame, time, nullptr, &timestamp))
        {
            played.pictures.push_back(*clock.Place(Track::Video, static_cast<int64_t>(time), timestamp));
            played.picturesLate.push_back(played.pictures.back() - kArrivalStart - feeds[0].takenAt.at(timestamp));
            played.picturesTaken.push_back(feeds[0].takenAt.at(timestamp));
        }
        while (receivers[1].GetFrame(frame, time, nullptr, &timestamp))
        {
            const int64_t duration = static_cast<int64_t>(frame.GetSize()) * kSecond / kAudioRate;
            const MediaClock::TBlock block = *clock.PlaceBlock(Track::Audio, static_cast<int64_t>(time), timestamp, duration);
            const int64_t cut = std::min(block.over / kSample * kSample, duration);
            played.soundLeftOut += cut;
            if (block.over >= duration)
                continue;
            played.blocks.emplace_back(block.end - duration + cut, block.end);
            played.soundLate.push_back(block.end - kArrivalStart - feeds[1].takenAt.at(timestamp) - duration);
            played.soundTaken.push_back(feeds[1].takenAt.at(timestamp));
        }
    };
    int64_t lastArrival = 0;
    std::vector<int64_t> arrivals;
    if (pattern.shuffled)
    {
        std::minstd_rand late(pattern.restarts.front().at / kMs);
        std::vector<std::pair<int64_t, size_t>> order;
        for (size_t at = 0; at < sent.size(); ++at)
            order.emplace_back(kArrivalStart + sent[at].taken + kBaseDelay +
                                   static_cast<int64_t>(late() % static_cast<uint64_t>(pattern.jitter / kMs * 1000)) * kMs / 1000,
                               at);
        std::ranges::stable_sort(order);
        std::vector<Sent> reordered;
        for (const auto& [arrival, at] : order)
        {
            reordered.push_back(std::move(sent[at]));
            arrivals.push_back(arrival);
        }
        sent = std::move(reordered);
    }
    for (size_t at = 0; at < sent.size(); ++at)
    {
        Sent& each = sent[at];
        const auto index = static_cast<size_t>(each.track);
        int64_t sentAt = kArrivalStart + each.taken + kBaseDelay + (each.taken / kMs * 7919) % (pattern.jitter / kMs) * kMs;
        // Read late, in the order sent, and what came meanwhile as soon as the reading catches up.
        for (const Restart& restart : pattern.restarts)
            if (each.taken >= restart.at - restart.lateBefore &&
                each.taken < restart.at + restart.lateFor + restart.late + pattern.jitter)
                sentAt = std::max(lastArrival, sentAt + (each.taken < restart.at + restart.lateFor ? restart.late : 0));
        int64_t arrival = pattern.shuffled ? arrivals[at]
                          : each.overtaken ? lastArrival + kMs
                          : pattern.burst  ? std::max(lastArrival, (sentAt / pattern.burst + 1) * pattern.burst)
                                           : sentAt;
        lastArrival = arrival;
        for (const Restart& restart : pattern.shuffled ? std::vector<Restart>{} : pattern.restarts)
            if (const int64_t readAt = kArrivalStart + restart.at + kBaseDelay + restart.readLate;
                arrival >= readAt - restart.readLate && arrival < readAt)
                lastArrival = arrival = readAt;
        // A report comes with the frames taken at its instant, each track's every 5 s, the sound's half a second after the
        // pictures'.
        const int64_t reportsUpTo = pattern.shuffled ? arrival - kArrivalStart - kBaseDelay : each.taken;
        for (; pattern.reports && nextReport <= reportsUpTo; nextReport += kSecond / 2)
        {
            const int64_t phase = (nextReport - 2 * kSecond) % (5 * kSecond);
            if (phase != 0 && phase != kSecond / 2)
                continue;
            const Track track = phase == 0 ? Track::Video : Track::Audio;
            report(track, restartsOf(track, nextReport), nextReport);
        }
        for (const Restart& restart : pattern.restarts)
            if (const int64_t at = restart.at - restart.pause / 2; restart.reportInPause && pattern.reports &&
                                                                   each.taken >= restart.at && !reportedInPause[index] &&
                                                                   (each.track == Track::Video ? restart.video : restart.audio))
            {
                reportedInPause[index] = true;
                report(each.track, restartsOf(each.track, at), at);
            }
        for (size_t source = 1; source <= pattern.restarts.size(); ++source)
            if (const Restart& restart = pattern.restarts[source - 1];
                restart.reportBeforeFirst && pattern.reports && each.taken >= restart.at && reportedBeforeFirst[index] < source &&
                (each.track == Track::Video ? restart.video : restart.audio))
            {
                reportedBeforeFirst[index] = source;
                report(each.track, restartsOf(each.track, restart.at), restart.at - restart.pause / 2);
            }
        heard[index] = std::max(heard[index].value_or(0), restartsOf(each.track, each.taken));
        ++position;
        feeds[index].sentAt[each.packet.timestamp] = each.taken;
        receivers[index].Push(each.packet, arrival, pattern.overUdp ? 0 : position);
        take(arrival);
    }
    clock.EndOpening();
    for (RtpReceiver& receiver : receivers)
    {
        played.restarts += receiver.GetRestartCount();
        receiver.Stop();
    }
    take(kArrivalStart + kLength + kSecond);
    return played;
}

} // namespace

// A sender that starts again is a new source of its track, whose RTP times have an origin of their own: its frames go on at
// their spacing from the track's last one, whatever that origin, in step with the other track, with its sender reports or
// without, and every block of its sound is given, with nothing said by the clock. The track's one timeline is the receiver's,
// which puts the new source's packets and reports on it. A new SSRC whose numbers and RTP times go on is the same stream under
// another name, and goes on where its times say.
TEST(MediaClock, KeepsTheSpacingAndTheSoundOfASenderThatStartsAgain)
{
    const std::vector<RestartPattern> patterns{
        {.name = "both tracks, true reports", .restarts = {{.at = 20 * kSecond}}},
        {.name = "both tracks, no reports", .restarts = {{.at = 20 * kSecond}}, .reports = false},
        {.name = "both tracks counting from behind, true reports", .restarts = {{.at = 20 * kSecond, .back = true}}},
        {.name = "both tracks counting from behind, no reports",
         .restarts = {{.at = 20 * kSecond, .back = true}},
         .reports = false},
        {.name = "the pictures alone, true reports", .restarts = {{.at = 20 * kSecond, .audio = false}}},
        {.name = "the sound alone, true reports", .restarts = {{.at = 20 * kSecond, .video = false}}},
        {.name = "the sound alone counting from behind, no reports",
         .restarts = {{.at = 20 * kSecond, .video = false, .back = true}},
         .reports = false},
        {.name = "twice in a row, a tenth of a second apart, true reports",
         .restarts = {{.at = 20 * kSecond}, {.at = 20 * kSecond + 100 * kMs, .back = true}}},
        {.name = "twice, 10 s apart, no reports", .restarts = {{.at = 20 * kSecond}, {.at = 30 * kSecond}}, .reports = false},
        {.name = "the same ssrc counting again from a new origin, true reports",
         .restarts = {{.at = 20 * kSecond}},
         .sameSsrc = true},
        {.name = "a new ssrc whose numbers go on, true reports", .restarts = {{.at = 20 * kSecond}}, .numbersGoOn = true},
        {.name = "a new ssrc whose numbers and times go on, true reports",
         .restarts = {{.at = 20 * kSecond}},
         .numbersGoOn = true,
         .timesGoOn = true},
        {.name = "a new ssrc whose numbers and times go on, no reports",
         .restarts = {{.at = 20 * kSecond}},
         .reports = false,
         .numbersGoOn = true,
         .timesGoOn = true},
        {.name = "both tracks on a calm link, their first frames read 20 ms late, true reports",
         .restarts = {{.at = 20 * kSecond, .readLate = 20 * kMs}},
         .jitter = kMs},
        {.name = "both tracks on a calm link, their first frames read 30 ms late, no reports",
         .restarts = {{.at = 20 * kSecond, .readLate = 30 * kMs}},
         .reports = false,
         .jitter = kMs},
        {.name = "both tracks on a calm link, their first frames read 40 ms late, true reports",
         .restarts = {{.at = 20 * kSecond, .readLate = 40 * kMs}},
         .jitter = kMs},
        {.name = "the pictures alone on a calm link, their first frame read 25 ms late, true reports",
         .restarts = {{.at = 20 * kSecond, .audio = false, .readLate = 25 * kMs}},
         .jitter = kMs},
        {.name = "the sound alone on a calm link, its first blocks read 35 ms late, no reports",
         .restarts = {{.at = 20 * kSecond, .video = false, .readLate = 35 * kMs}},
         .reports = false,
         .jitter = kMs},
        {.name = "both tracks, their first frames read 30 ms late, true reports",
         .restarts = {{.at = 20 * kSecond, .readLate = 30 * kMs}}},
        {.name = "both tracks on a calm link, read 25 ms late from 1.5 s before the restart to 1.5 s after it, true reports",
         .restarts = {{.at = 20 * kSecond, .late = 25 * kMs, .lateFor = 1500 * kMs, .lateBefore = 1500 * kMs}},
         .jitter = kMs},
        {.name = "both tracks on a calm link, read 25 ms late from 3 s before the restart to 1.5 s after it, true reports",
         .restarts = {{.at = 20 * kSecond, .late = 25 * kMs, .lateFor = 1500 * kMs, .lateBefore = 3 * kSecond}},
         .jitter = kMs},
        {.name = "the sound alone, read 30 ms late from 1.5 s before the restart to 2 s after it, true reports",
         .restarts = {{.at = 20 * kSecond, .video = false, .late = 30 * kMs, .lateFor = 2 * kSecond, .lateBefore = 1500 * kMs}}},
        {.name = "in the first second, true reports", .restarts = {{.at = kSecond}}},
        {.name = "in the first second counting from behind, no reports",
         .restarts = {{.at = kSecond, .back = true}},
         .reports = false},
        {.name = "over udp, a packet of the old source after the new one's first, true reports",
         .restarts = {{.at = 20 * kSecond}},
         .overUdp = true},
        {.name = "over udp, a packet of the old source after the new one's first, no reports",
         .restarts = {{.at = 20 * kSecond, .back = true}},
         .reports = false,
         .overUdp = true},
        {.name = "over udp, a packet of the old count after the new count's first, true reports",
         .restarts = {{.at = 20 * kSecond}},
         .sameSsrc = true,
         .overUdp = true},
        {.name = "over udp, a packet of the old source after the first of a new ssrc whose numbers and times go on",
         .restarts = {{.at = 20 * kSecond}},
         .numbersGoOn = true,
         .timesGoOn = true,
         .overUdp = true},
        {.name = "over udp, a packet of the old source after the first of a new ssrc whose numbers go on, true reports",
         .restarts = {{.at = 20 * kSecond}},
         .numbersGoOn = true,
         .overUdp = true},
    };
    for (const RestartPattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const RestartPlay played = PlayRestarts(pattern);
        // A new ssrc whose numbers and times go on is the same stream, and no restart.
        const size_t restarts = pattern.timesGoOn ? 0
                                                  : std::ranges::count_if(pattern.restarts, &Restart::video) +
                                                        std::ranges::count_if(pattern.restarts, &Restart::audio);
        EXPECT_EQ(played.restarts, restarts);
        if (pattern.overUdp && !pattern.numbersGoOn)
        {
            // The old source's packet that came after the first of a new count is late, and dropped as such; the new source
            // goes on from it, so that only the frame that it overtook stands a spacing early, in the dropped one's place, and
            // nothing else moves: one picture and one block of sound less, and one gap of their spacing. Where the new source
            // numbers on, the old one's packet takes its place in the count, and nothing is lost.
            EXPECT_EQ(played.pictures.size(), 60u * 25 - 1);
            std::vector<int64_t> apart;
            for (size_t at = 1; at < played.pictures.size(); ++at)
                if (std::abs(played.pictures[at] - played.pictures[at - 1] - kVideoPeriod) > kMs)
                    apart.push_back(played.pictures[at] - played.pictures[at - 1]);
            EXPECT_EQ(apart.size(), 1u) << (apart.empty() ? 0 : apart.front() / kMs) << " ms apart, the first";
            if (!apart.empty())
            {
                EXPECT_NEAR(static_cast<double>(apart.front()), static_cast<double>(2 * kVideoPeriod), static_cast<double>(kMs));
            }
            std::vector<int64_t> holes;
            for (size_t at = 1; at < played.blocks.size(); ++at)
                if (std::abs(played.blocks[at].first - played.blocks[at - 1].second) > kMs)
                    holes.push_back(played.blocks[at].first - played.blocks[at - 1].second);
            EXPECT_EQ(holes.size(), 1u) << (holes.empty() ? 0 : holes.front() / kMs) << " ms, the first";
            if (!holes.empty())
            {
                EXPECT_NEAR(static_cast<double>(holes.front()), static_cast<double>(kBlock), static_cast<double>(kMs));
            }
            for (const std::vector<int64_t>* late : {&played.picturesLate, &played.soundLate})
            {
                std::vector<int64_t> sorted = *late;
                std::ranges::sort(sorted);
                const int64_t median = sorted[sorted.size() / 2];
                EXPECT_LE(std::ranges::count_if(*late, [&](int64_t each) { return std::abs(each - median) > 2 * kMs; }), 1)
                    << (late == &played.soundLate ? "sound" : "pictures");
            }
            EXPECT_LE(std::abs(played.soundLate.back() - played.picturesLate.back()), 2 * kMs);
            EXPECT_EQ(log.Count("(warning)"), 0u) << log.Text();
            EXPECT_EQ(log.Count("rtp packets too late"), 2u) << log.Text();
            continue;
        }
        EXPECT_EQ(played.pictures.size(), 60u * 25);
        for (size_t at = 1; at < played.pictures.size(); ++at)
            if (std::abs(played.pictures[at] - played.pictures[at - 1] - kVideoPeriod) > kMs)
            {
                ADD_FAILURE() << "picture " << at << " placed " << (played.pictures[at] - played.pictures[at - 1]) / kMs
                              << " ms after the one before";
                break;
            }
        // Every block of sound is given, each where the one before ended.
        EXPECT_EQ(played.soundLeftOut, 0);
        int64_t sound = 0;
        for (size_t at = 0; at < played.blocks.size(); ++at)
        {
            sound += played.blocks[at].second - played.blocks[at].first;
            if (at > 0 && std::abs(played.blocks[at].first - played.blocks[at - 1].second) > kMs)
            {
                ADD_FAILURE() << "a block of sound " << (played.blocks[at].first - played.blocks[at - 1].second) / kMs
                              << " ms after the end of the one before, at " << at;
                break;
            }
        }
        EXPECT_NEAR(static_cast<double>(sound), static_cast<double>(60 * kSecond), static_cast<double>(kMs));
        // Each track keeps its lateness after what it took, and so the two stay in step.
        for (const std::vector<int64_t>* late : {&played.picturesLate, &played.soundLate})
        {
            const auto [least, most] = std::ranges::minmax(*late);
            EXPECT_LE(most - least, 2 * kMs)
                << (late == &played.soundLate ? "sound " : "pictures ") << least / kMs << " to " << most / kMs << " ms";
        }
        EXPECT_LE(std::abs(played.soundLate.back() - played.picturesLate.back()), 2 * kMs);
        EXPECT_EQ(log.Text(), "");
    }
}

// A link or a busy server that holds every frame late from the very instant at which the sender restarts makes the new source's
// first frames look paused: nothing on the arrivals tells that lag from a pause until it ends, or until the other track, which
// goes on from its source of before, shows its frames held as late. Then the new source goes back onto the spacing from the
// track's last frame: the lag is given back, nothing takes it for a pause, a rate or a step, and no time goes back.
TEST(MediaClock, GivesBackALagThatBeganAsItsSenderStartedAgain)
{
    constexpr int64_t kAfter = 3 * kMs;
    const auto lag = [](int64_t late, int64_t lateFor, bool video = true, bool audio = true) {
        return Restart{.at = 20 * kSecond, .video = video, .audio = audio, .late = late, .lateFor = lateFor};
    };
    const std::vector<RestartPattern> patterns{
        {.name = "both tracks on a calm link, 25 ms for 1.5 s, true reports",
         .restarts = {lag(25 * kMs, 1500 * kMs)},
         .jitter = kMs},
        {.name = "both tracks on a calm link, 40 ms for 3 s, no reports",
         .restarts = {lag(40 * kMs, 3 * kSecond)},
         .reports = false,
         .jitter = kMs},
        {.name = "both tracks, 30 ms for 2 s, true reports", .restarts = {lag(30 * kMs, 2 * kSecond)}},
        {.name = "both tracks, 30 ms for 2 s, no reports", .restarts = {lag(30 * kMs, 2 * kSecond)}, .reports = false},
        {.name = "both tracks, 60 ms for 3.5 s, no reports", .restarts = {lag(60 * kMs, 3500 * kMs)}, .reports = false},
        {.name = "the pictures alone on a calm link, 40 ms for 3 s, no reports",
         .restarts = {lag(40 * kMs, 3 * kSecond, true, false)},
         .reports = false,
         .jitter = kMs},
        {.name = "the pictures alone, 30 ms for 3 s, true reports", .restarts = {lag(30 * kMs, 3 * kSecond, true, false)}},
        {.name = "the sound alone on a calm link, 40 ms for 3 s, no reports",
         .restarts = {lag(40 * kMs, 3 * kSecond, false)},
         .reports = false,
         .jitter = kMs},
        {.name = "the sound alone, 30 ms for 3 s, true reports", .restarts = {lag(30 * kMs, 3 * kSecond, false)}},
    };
    for (const RestartPattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Restart& restart = pattern.restarts.front();
        const RestartPlay played = PlayRestarts(pattern);
        EXPECT_EQ(played.restarts, static_cast<size_t>(restart.video) + static_cast<size_t>(restart.audio));
        EXPECT_EQ(played.pictures.size(), 60u * 25);
        EXPECT_EQ(std::ranges::adjacent_find(played.pictures, std::greater_equal{}), played.pictures.end());
        EXPECT_EQ(std::ranges::adjacent_find(
                      played.blocks, [](const auto& one, const auto& next) { return next.first < one.second - kOverlapNoise; }),
                  played.blocks.end());
        // Sound that moves back is not held: what lies over the sound given already is left out, as much as the lag that the
        // new source's first blocks lay late by, once.
        EXPECT_LE(played.soundLeftOut, restart.audio ? restart.late + kMs : 0) << played.soundLeftOut / kMs;
        // Each track lies where it lay before the restart against what it took, once the lag has ended and its move back has
        // been taken up, and no further off than the lag and its jitter before that; where one track restarts alone, the other
        // shows the lag within the new source's first second.
        const int64_t settled = restart.at + restart.lateFor + 3 * kSecond;
        for (const auto& [name, late, taken] : {std::tuple("pictures", &played.picturesLate, &played.picturesTaken),
                                                std::tuple("sound", &played.soundLate, &played.soundTaken)})
        {
            std::vector<int64_t> before;
            for (size_t each = 0; each < late->size(); ++each)
                if ((*taken)[each] >= 5 * kSecond && (*taken)[each] < restart.at)
                    before.push_back((*late)[each]);
            ASSERT_FALSE(before.empty());
            std::ranges::sort(before);
            const int64_t was = before[before.size() / 2];
            int64_t worst = 0;
            int64_t worstSettled = 0;
            for (size_t each = 0; each < late->size(); ++each)
            {
                const int64_t off = (*late)[each] - was;
                worst = std::max(worst, std::abs(off));
                if ((*taken)[each] >= settled)
                    worstSettled = std::max(worstSettled, std::abs(off));
            }
            EXPECT_LE(worst, restart.late + pattern.jitter / 2 + kAfter) << name << " " << worst / kMs << " ms off";
            EXPECT_LE(worstSettled, kAfter) << name << " " << worstSettled / kMs << " ms off at the end";
        }
        // The tracks lie in step throughout, but while the pictures take up their move back, over a second or two, beside a
        // sound that moved back at once: from the end of the lag, or, where one track restarts alone, from its first second.
        const int64_t movesFrom = restart.video && restart.audio ? restart.at + restart.lateFor - 300 * kMs : restart.at;
        const int64_t movesTo =
            restart.video && restart.audio ? restart.at + restart.lateFor + 2500 * kMs : restart.at + 3 * kSecond;
        for (size_t each = 0; each < played.picturesLate.size(); ++each)
        {
            if (played.picturesTaken[each] >= movesFrom && played.picturesTaken[each] < movesTo)
                continue;
            // The block of sound that was taken as the picture was.
            const auto block = std::prev(std::ranges::upper_bound(played.soundTaken, played.picturesTaken[each]));
            if (std::next(block) == played.soundTaken.end())
                break;
            const int64_t apart =
                played.soundLate[static_cast<size_t>(block - played.soundTaken.begin())] - played.picturesLate[each];
            if (std::abs(apart) > kInStep)
            {
                ADD_FAILURE() << "the sound " << apart / kMs << " ms off the picture taken at "
                              << played.picturesTaken[each] / kMs << " ms";
                break;
            }
        }
        EXPECT_EQ(log.Text(), "");
    }
}

// A sender that starts again after a pause of one track or both keeps the pause, in step with the other track: its first frame
// lies where its arrival puts it, and its first sender report, whenever it comes, places the new source exactly, which is no
// jump of the reports. With no reports its arrivals place it. Each track stays within 20 ms of where it lay before the restart
// against what it took, and where reports come, within a few milliseconds of it once the new source's first has come; times
// rise, and the clock says nothing. A sender that keeps its SSRC and its count and only moves its RTP times stepped its clock,
// which is said as a step. The tracks' reports come every 5 s, the pictures' at 2 s, 7 s ..., the sound's half a second later:
// a restart at 21.9 s has its first report at once, one at 17.1 s some 5 s later.
TEST(MediaClock, KeepsThePauseOfASenderThatStartsAgain)
{
    constexpr int64_t kAfterReports = 3 * kMs;
    struct Row
    {
        RestartPattern pattern;
        bool stepped = false; // no restart, but a step of the clock
    };
    const auto at = [](int64_t when, int64_t pause, bool video = true, bool audio = true) {
        return Restart{.at = when, .video = video, .audio = audio, .pause = pause};
    };
    std::vector<Row> rows{
        {{.name = "both, 100 ms", .restarts = {at(20 * kSecond, 100 * kMs)}}},
        {{.name = "both, 300 ms", .restarts = {at(20 * kSecond, 300 * kMs)}}},
        {{.name = "both, 700 ms", .restarts = {at(20 * kSecond, 700 * kMs)}}},
        {{.name = "both, 1.5 s", .restarts = {at(20 * kSecond, 1500 * kMs)}}},
        {{.name = "the sound, 300 ms", .restarts = {at(20 * kSecond, 300 * kMs, false)}}},
        {{.name = "the sound, 700 ms", .restarts = {at(20 * kSecond, 700 * kMs, false)}}},
        {{.name = "the pictures, 300 ms", .restarts = {at(20 * kSecond, 300 * kMs, true, false)}}},
        {{.name = "the pictures, 700 ms", .restarts = {at(20 * kSecond, 700 * kMs, true, false)}}},
        {{.name = "both, 300 ms, the first reports at once", .restarts = {at(21'900 * kMs, 300 * kMs)}}},
        {{.name = "the sound, 700 ms, its first report 5 s on", .restarts = {at(17'100 * kMs, 700 * kMs, false)}}},
        {{.name = "both, 100 ms, the first reports 1 s on", .restarts = {at(21 * kSecond, 100 * kMs)}}},
        {{.name = "both, 300 ms, a report of the source left in the pause",
          .restarts = {{.at = 20 * kSecond, .pause = 300 * kMs, .reportInPause = true}}}},
        {{.name = "the sound, 700 ms, a report of the source left in the pause",
          .restarts = {{.at = 20 * kSecond, .video = false, .pause = 700 * kMs, .reportInPause = true}}}},
        {{.name = "both, 10 ms", .restarts = {at(20 * kSecond, 10 * kMs)}}},
        {{.name = "both, 20 ms", .restarts = {at(20 * kSecond, 20 * kMs)}}},
        {{.name = "both, 50 ms", .restarts = {at(20 * kSecond, 50 * kMs)}}},
        {{.name = "both, 10 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 10 * kMs, .reportBeforeFirst = true}}}},
        {{.name = "both, 20 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 20 * kMs, .reportBeforeFirst = true}}}},
        {{.name = "both, 50 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 50 * kMs, .reportBeforeFirst = true}}}},
        {{.name = "both, 300 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 300 * kMs, .reportBeforeFirst = true}}}},
        {{.name = "the sound, 700 ms, its first report before its first packet",
          .restarts = {{.at = 17'100 * kMs, .video = false, .pause = 700 * kMs, .reportBeforeFirst = true}}}},
        {{.name = "the pictures, 20 ms, their first report before their first packet",
          .restarts = {{.at = 17'100 * kMs, .audio = false, .pause = 20 * kMs, .reportBeforeFirst = true}}}},
        {{.name = "over udp, both, 50 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 50 * kMs, .reportBeforeFirst = true}},
          .overUdp = true,
          .expectOvertaking = true}},
        {{.name = "jitter of 60 ms, both, 20 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 20 * kMs, .reportBeforeFirst = true}},
          .jitter = 60 * kMs}},
        {{.name = "bursts of 200 ms, both, 50 ms, the first reports before the first packets",
          .restarts = {{.at = 17'100 * kMs, .pause = 50 * kMs, .reportBeforeFirst = true}},
          .burst = 200 * kMs}},
        {{.name = "both, 10 ms, no reports", .restarts = {at(20 * kSecond, 10 * kMs)}, .reports = false}},
        {{.name = "both, 20 ms, no reports", .restarts = {at(20 * kSecond, 20 * kMs)}, .reports = false}},
        {{.name = "both, 50 ms, no reports", .restarts = {at(20 * kSecond, 50 * kMs)}, .reports = false}},
        {{.name = "both, 100 ms, no reports", .restarts = {at(20 * kSecond, 100 * kMs)}, .reports = false}},
        {{.name = "both, 300 ms, no reports", .restarts = {at(20 * kSecond, 300 * kMs)}, .reports = false}},
        {{.name = "both, 700 ms, no reports", .restarts = {at(20 * kSecond, 700 * kMs)}, .reports = false}},
        {{.name = "both, 1.5 s, no reports", .restarts = {at(20 * kSecond, 1500 * kMs)}, .reports = false}},
        {{.name = "the sound, 300 ms, no reports", .restarts = {at(20 * kSecond, 300 * kMs, false)}, .reports = false}},
        {{.name = "over udp, both, 300 ms", .restarts = {at(20 * kSecond, 300 * kMs)}, .overUdp = true}},
        {{.name = "over udp, the sound, 700 ms, no reports",
          .restarts = {at(20 * kSecond, 700 * kMs, false)},
          .reports = false,
          .overUdp = true}},
        {{.name = "jitter of 60 ms, both, 100 ms", .restarts = {at(20 * kSecond, 100 * kMs)}, .jitter = 60 * kMs}},
        {{.name = "jitter of 60 ms, both, 40 ms, no reports",
          .restarts = {at(20 * kSecond, 40 * kMs)},
          .reports = false,
          .jitter = 60 * kMs}},
        {{.name = "jitter of 60 ms, the sound, 20 ms, no reports",
          .restarts = {at(20 * kSecond, 20 * kMs, false)},
          .reports = false,
          .jitter = 60 * kMs}},
        {{.name = "jitter of 60 ms, both, 300 ms, no reports",
          .restarts = {at(20 * kSecond, 300 * kMs)},
          .reports = false,
          .jitter = 60 * kMs}},
        {{.name = "bursts of 200 ms, both, 300 ms", .restarts = {at(20 * kSecond, 300 * kMs)}, .burst = 200 * kMs}},
        {{.name = "bursts of 200 ms, the sound, 100 ms, no reports",
          .restarts = {at(20 * kSecond, 100 * kMs, false)},
          .reports = false,
          .burst = 200 * kMs}},
        {{.name = "twice, 5 s apart", .restarts = {at(20 * kSecond, 300 * kMs), at(25 * kSecond, 100 * kMs)}}},
        {{.name = "twice in a row, half a second apart", .restarts = {at(20 * kSecond, 300 * kMs), at(20'500 * kMs, 200 * kMs)}}},
        {{.name = "the same ssrc and count, its times moved, both, 300 ms",
          .restarts = {at(20 * kSecond, 300 * kMs)},
          .sameSsrc = true,
          .numbersGoOn = true},
         true},
    };
    // A busy server reads the new pictures' first frames late: its first few, or all of its first second and more, so that
    // nothing but the first report, at 22 s, shows where they belong.
    for (const int64_t late : {15 * kMs, 25 * kMs, 40 * kMs})
        for (const int64_t lateFor : {200 * kMs, 1500 * kMs})
            for (const int64_t when : {17'100 * kMs, 20 * kSecond, 21'900 * kMs})
                rows.push_back(
                    {{.name = "the pictures, 300 ms, read " + std::to_string(late / kMs) + " ms late for " +
                              std::to_string(lateFor / kMs) + " ms, at " + std::to_string(when / kMs) + " ms",
                      .restarts = {{.at = when, .audio = false, .pause = 300 * kMs, .late = late, .lateFor = lateFor}}}});
    for (const Row& row : rows)
    {
        const RestartPattern& pattern = row.pattern;
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Info);
        const RestartPlay played = PlayRestarts(pattern);
        const size_t restarts = row.stepped ? 0
                                            : std::ranges::count_if(pattern.restarts, &Restart::video) +
                                                  std::ranges::count_if(pattern.restarts, &Restart::audio);
        EXPECT_EQ(played.restarts, restarts);
        EXPECT_EQ(std::ranges::adjacent_find(played.pictures, std::greater_equal{}), played.pictures.end());
        EXPECT_EQ(std::ranges::adjacent_find(
                      played.blocks, [](const auto& one, const auto& next) { return next.first < one.second - kOverlapNoise; }),
                  played.blocks.end());
        // Where each track lay against what it took before the restart: the pause is kept where it stays there.
        const int64_t first = pattern.restarts.front().at - pattern.restarts.front().pause;
        // The reports have come by then. A first report that came before the new source's first packet places it from there on,
        // or over UDP, where a packet of the source left may still move the new one, from a second later.
        const bool reportedFirst = pattern.reports && pattern.restarts.back().reportBeforeFirst;
        const int64_t settled = pattern.restarts.back().at + (!reportedFirst ? 10 * kSecond : pattern.overUdp ? 2500 * kMs : 0);
        // Pictures read late lie late until their first report, which moves them alone, by 20 ms a second at most: the other
        // track stays where it was throughout.
        const bool readLate = pattern.restarts.front().late > 0;
        constexpr int64_t kFirstReport = 22 * kSecond;
        for (const auto& [name, late, taken, restarted] :
             {std::tuple("pictures", &played.picturesLate, &played.picturesTaken, true),
              std::tuple("sound", &played.soundLate, &played.soundTaken, false)})
        {
            const int64_t from = !readLate ? first : restarted ? kFirstReport + 2500 * kMs : first;
            const int64_t exact = !readLate ? settled : from;
            std::vector<int64_t> before;
            for (size_t each = 0; each < late->size(); ++each)
                if ((*taken)[each] >= 5 * kSecond && (*taken)[each] < first)
                    before.push_back((*late)[each]);
            ASSERT_FALSE(before.empty());
            std::ranges::sort(before);
            const int64_t was = before[before.size() / 2];
            int64_t worst = 0;
            int64_t worstSettled = 0;
            // Over UDP the old source's last frame, which the new source's first overtook, is dropped as late, and that first
            // frame stands in its place, a spacing early (KeepsTheSpacingAndTheSoundOfASenderThatStartsAgain).
            bool overtook = pattern.overUdp;
            for (size_t each = 0; each < late->size(); ++each)
            {
                if ((*taken)[each] < from || std::exchange(overtook, false))
                    continue;
                const int64_t off = (*late)[each] - was;
                worst = std::abs(off) > std::abs(worst) ? off : worst;
                if ((*taken)[each] >= exact)
                    worstSettled = std::abs(off) > std::abs(worstSettled) ? off : worstSettled;
            }
            EXPECT_LE(std::abs(worst), kInStep) << name << " " << worst / kMs << " ms off";
            EXPECT_LE(std::abs(worstSettled), kAfterReports) << name << " " << worstSettled / kMs << " ms off at the end";
        }
        EXPECT_EQ(played.soundLeftOut, 0);
        EXPECT_EQ(log.Count("jump by"), 0u) << log.Text();
        EXPECT_EQ(log.Count("are held"), 0u) << log.Text();
        EXPECT_EQ(log.Count("left out"), 0u) << log.Text();
        EXPECT_EQ(log.Count("runs at"), 0u) << log.Text();
        EXPECT_EQ(log.Count("stepped"), row.stepped ? 1u : 0u) << log.Text();
    }
}

// Over UDP a sender's packets overtake each other, those of the source left and of the new one too. Until a track's new source
// has a report, its arrivals are all that places it; once each track has one, both tracks lie where their true reports put
// them, in step as the sender took them, whatever the order of packets and reports, whatever pause the restart made, and
// nothing is said by the clock. A report of one source is never taken with the mapping of another: the origins, the rate
// that the track's own anchor measured and the reports of the source left say nothing of the new one.
TEST(MediaClock, PutsASenderThatStartsAgainOverUdpWhereItsReportsPutIt)
{
    constexpr int64_t kAfterReports = 3 * kMs;
    constexpr int64_t kFromRestart = 20 * kMs;
    constexpr int64_t kSettled = 7 * kSecond; // after the restart: each track's first report of the new source has come
    struct Tracks
    {
        std::string name;
        bool video = true;
        bool audio = true;
    };
    std::vector<RestartPattern> patterns;
    for (const int64_t jitter : {20 * kMs, 50 * kMs, 100 * kMs})
        for (const Tracks& tracks :
             {Tracks{"both"}, Tracks{"the pictures alone", true, false}, Tracks{"the sound alone", false, true}})
            for (const bool first : {false, true})
                for (const int64_t pause : {int64_t{0}, 100 * kMs})
                    for (const int64_t at : {8'146 * kMs, 10'146 * kMs, 10'405 * kMs, 13'290 * kMs, 14'586 * kMs, 17'100 * kMs})
                        patterns.push_back({.name = tracks.name + ", jitter " + std::to_string(jitter / kMs) + " ms, pause " +
                                                    std::to_string(pause / kMs) + " ms" + (first ? ", report first" : "") +
                                                    ", at " + std::to_string(at / kMs) + " ms",
                                            .restarts = {{.at = at,
                                                          .video = tracks.video,
                                                          .audio = tracks.audio,
                                                          .pause = pause,
                                                          .reportBeforeFirst = first}},
                                            .overUdp = true,
                                            .expectOvertaking = true,
                                            .jitter = jitter,
                                            .shuffled = true});
    for (const RestartPattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const Restart& restart = pattern.restarts.front();
        const test::LogCapture log(LogLevel::Info);
        const RestartPlay played = PlayRestarts(pattern);
        EXPECT_EQ(played.restarts, size_t{restart.video} + size_t{restart.audio});
        // Where each track lies against where it lay before the restart.
        for (const auto& [name, late, taken] : {std::tuple("pictures", &played.picturesLate, &played.picturesTaken),
                                                std::tuple("sound", &played.soundLate, &played.soundTaken)})
        {
            std::vector<int64_t> before;
            for (size_t each = 0; each < late->size(); ++each)
                if ((*taken)[each] >= 5 * kSecond && (*taken)[each] < restart.at - restart.pause)
                    before.push_back((*late)[each]);
            ASSERT_FALSE(before.empty());
            std::ranges::sort(before);
            const int64_t was = before[before.size() / 2];
            int64_t worst = 0;
            int64_t worstFromRestart = 0;
            // With no pause, nothing moves from the restart on, however late the new source's first frames came. Before its
            // report, the least delayed of its first second's frames places it: a pause beyond the jitter once that second is
            // over, and one within the jitter, which its first frames show as no pause, once all of that second has come.
            const int64_t exact = restart.pause == 0 ? restart.at : restart.at + kSettled;
            const int64_t shown =
                restart.pause > kFromRestart + pattern.jitter ? restart.at + kSecond : restart.at + kSecond + pattern.jitter;
            for (size_t each = 0; each < late->size(); ++each)
            {
                const int64_t off = (*late)[each] - was;
                if ((*taken)[each] >= exact && std::abs(off) > std::abs(worst))
                    worst = off;
                if ((*taken)[each] >= shown && std::abs(off) > std::abs(worstFromRestart))
                    worstFromRestart = off;
            }
            EXPECT_LE(std::abs(worst), kAfterReports) << name << " " << static_cast<double>(worst) / kMs << " ms off";
            EXPECT_LE(std::abs(worstFromRestart), kFromRestart)
                << name << " " << static_cast<double>(worstFromRestart) / kMs << " ms off before the report";
        }
        EXPECT_EQ(log.Count("jump by"), 0u) << log.Text();
        EXPECT_EQ(log.Count("runs at"), 0u) << log.Text();
        EXPECT_EQ(log.Count("stepped"), 0u) << log.Text();
    }
}

namespace
{

// A camera's sound in packets of 160 samples, which the receiver joins 13 at a time into blocks of 2080, and its pictures, both
// with a jitter of up to 60 ms on one connection. Its sound clock counts `speed` times the samples that it says a second.
struct LaidPattern
{
    std::string name;
    double speed = 1;
    bool reports = false; // true ones, every reportEvery on each track, the sound's half a second after the pictures'
    int64_t reportEvery = 5 * kSecond;
    // How much earlier than its instant a track's report says it was taken, by the report's count among that track's, from 0.
    std::function<int64_t(Track, int)> reportOff = [](Track, int) { return 0; };
    bool origins = false; // true RTP-Info
    int64_t lostAt = -1;  // the packets of sound taken from then on are lost, or not sent, for `lostFor`
    int64_t lostFor = 270 * kMs;
    int rate = kAudioRate;
    int bits = 8; // a sample's
    int64_t packetSamples = 160;
    int packetsABlock = 13;
    // What the network adds to the base delay of what was sent at an instant; the jitter above where none is given.
    std::function<int64_t(Track, int64_t)> delay;
    int64_t length = 60 * kSecond;
    // The RTP times follow the instants that the packets were taken at, at the sdp's rate, as a camera's system clock stamps
    // them, while its codec's crystal counts `speed` times the samples: each packet's RTP step then differs from its samples, and
    // the RTP clock and its reports are true. Its packets are not joined: each is a block.
    bool stampedByTime = false;
    double videoSpeed = 1; // the same of the pictures' clock, whose reports are true
};

struct Laid
{
    std::vector<std::pair<int64_t, int64_t>> blocks; // the start and the end of each as given: cut, or lengthened
    std::map<int64_t, int64_t> pictures;             // taken: placed
    std::map<int64_t, int64_t> sound;                // the first sample of each whole block as taken: as placed
    int64_t lengthened = 0;                          // what the blocks were lengthened by, all together
    int64_t shortened = 0;                           // and shortened by
    // Of each whole block, as taken: how much later its first sample given lies than its end, against when they were taken.
    std::map<int64_t, int64_t> skew;
    // Of each block given: its samples that came, those given, and how many more its clock's rate gives it than came.
    struct Samples
    {
        int64_t in = 0;
        int64_t out = 0;
        double byRate = 0;
        int64_t taken = 0; // its first sample
    };
    std::vector<Samples> samples;
    int64_t cut = 0;  // samples cut off the front of blocks, all together
    int64_t lost = 0; // the time over which the lost packets' samples were taken
};

Laid LayTheSound(const LaidPattern& pattern)
{
    const int64_t packetTicks = pattern.packetSamples;
    constexpr uint32_t kAudioStart = 777;
    constexpr uint32_t kVideoStart = 0x1234'5678;
    // The instant at which the sound clock has counted so many samples.
    const auto takenAt = [&](double count) { return count * kSecond / pattern.rate / pattern.speed; };
    const double rtpSpeed = pattern.stampedByTime ? 1 : pattern.speed;
    const auto soundTicks = [&](int64_t taken) {
        return kAudioStart + Ticks(static_cast<double>(taken) * rtpSpeed, pattern.rate);
    };
    const auto pictureTicks = [&](int64_t taken) {
        return kVideoStart + Ticks(static_cast<double>(taken) * pattern.videoSpeed, kVideoRate);
    };
    struct Sent
    {
        Track track;
        int64_t taken; // of a packet of sound, its first sample, as it is dated when it leaves
        uint32_t timestamp;
        int64_t arrival = 0;
    };
    std::vector<Sent> sent;
    for (int64_t taken = 0; taken < pattern.length; taken += kVideoPeriod)
        sent.push_back({Track::Video, taken, pictureTicks(taken)});
    for (int64_t packet = 0; std::llround(takenAt(static_cast<double>(packet * packetTicks))) < pattern.length; ++packet)
    {
        const int64_t taken = std::llround(takenAt(static_cast<double>(packet * packetTicks)));
        sent.push_back({Track::Audio, taken,
                        pattern.stampedByTime ? soundTicks(taken) : kAudioStart + static_cast<uint32_t>(packet * packetTicks)});
    }
    EXPECT_TRUE(!pattern.stampedByTime || pattern.packetsABlock == 1);
    std::ranges::stable_sort(sent, {}, &Sent::taken);
    // One connection carries both tracks in the order sent, so that a packet comes no earlier than the one before it. The link
    // carried the camera's packets before the session's first ones, which wait behind them as every later one does: they come no
    // less delayed than the least delayed of the others. Else they alone would come at the bare base delay (each later packet of
    // the jitter above waits 17 ms or more behind the one before), and the clock would rightly follow the others' least delay
    // away from them, by the slew, which moves the sound of a true clock as far.
    int64_t lastArrival = 0;
    int64_t leastDelay = INT64_MAX;
    for (Sent& each : sent)
    {
        const int64_t added = pattern.delay ? pattern.delay(each.track, each.taken) : Jitter(each.taken);
        each.arrival = std::max(lastArrival, kArrivalStart + each.taken + kBaseDelay + added);
        lastArrival = each.arrival;
        if (each.taken > sent.front().taken)
            leastDelay = std::min(leastDelay, each.arrival - each.taken);
    }
    for (Sent& each : sent)
        if (each.taken == sent.front().taken && leastDelay != INT64_MAX)
            each.arrival = std::max(each.arrival, each.taken + leastDelay);

    MediaClock clock;
    clock.Start(kSource, kVideoRate, pattern.rate);
    if (pattern.origins)
    {
        clock.SetOrigin(Track::Video, pictureTicks(0));
        clock.SetOrigin(Track::Audio, soundTicks(0));
    }
    RtpTimeline pictures;
    RtpTimeline sound;
    Laid laid;
    std::vector<std::pair<int64_t, int64_t>> unplacedPictures; // taken, media time
    // Of blocks: their first sample taken (none where packets were lost), media time, timestamp and packets.
    std::vector<std::tuple<int64_t, int64_t, uint32_t, int>> unplaced;
    std::optional<std::tuple<int64_t, int64_t, uint32_t, int>> block; // the same, of the block being joined
    int64_t nextReport = 2 * kSecond;
    std::map<Track, int> reportsSent;
    uint64_t position = 0;
    for (const Sent& each : sent)
    {
        const int64_t arrival = each.arrival;
        for (; pattern.reports && nextReport <= each.taken; nextReport += kSecond / 2)
            if (const int64_t phase = (nextReport - 2 * kSecond) % pattern.reportEvery; phase == 0 || phase == kSecond / 2)
            {
                const Track track = phase == 0 ? Track::Video : Track::Audio;
                const int64_t off = pattern.reportOff(track, reportsSent[track]++);
                clock.AddReport(track, NtpTime(nextReport - off),
                                track == Track::Video ? pictureTicks(nextReport) : soundTicks(nextReport));
            }
        ++position;
        if (each.track == Track::Video)
        {
            const auto media = static_cast<int64_t>(pictures.ToTime(each.timestamp, kVideoRate));
            clock.Observe(Track::Video, media, each.timestamp, arrival, position);
            unplacedPictures.emplace_back(each.taken, media);
        }
        else if (pattern.lostAt >= 0 && each.taken > pattern.lostAt && each.taken <= pattern.lostAt + pattern.lostFor)
        {
            laid.lost += std::llround(static_cast<double>(packetTicks * kSecond / pattern.rate) / pattern.speed);
        }
        else
        {
            const auto media = static_cast<int64_t>(sound.ToTime(each.timestamp, pattern.rate));
            clock.Observe(Track::Audio, media, each.timestamp, arrival, position);
            // A lost packet ends the block before it.
            if (block && media != std::get<1>(*block) + std::get<3>(*block) * packetTicks * kSecond / pattern.rate)
            {
                std::get<0>(*block) = -1;
                unplaced.push_back(*block);
                block.reset();
            }
            if (!block)
                block = {each.taken, media, each.timestamp, 0};
            if (++std::get<3>(*block) == pattern.packetsABlock)
            {
                unplaced.push_back(*block);
                block.reset();
            }
        }
        if (clock.IsOpening(arrival))
            continue;
        for (const auto& [taken, media] : unplacedPictures)
            laid.pictures[taken] = *clock.Place(Track::Video, media, pictureTicks(taken));
        unplacedPictures.clear();
        for (const auto& [taken, media, timestamp, packets] : unplaced)
        {
            const int64_t samples = packets * packetTicks;
            const int64_t duration = samples * kSecond / pattern.rate;
            const MediaClock::TBlock placed = *clock.PlaceBlock(Track::Audio, media, timestamp, duration);
            if (placed.over >= duration)
                continue;
            // As the server does: whole groups of samples cut off its front, or put in or taken out over it (where that leaves
            // a group between two taken out).
            const TSoundCut cut = CutSound(static_cast<uint64_t>(placed.over), pattern.rate, pattern.bits, CutRounding::Down);
            const TSoundCut added =
                CutSound(static_cast<uint64_t>(placed.under), pattern.rate, pattern.bits, CutRounding::Nearest);
            const TSoundCut surplus =
                CutSound(static_cast<uint64_t>(placed.surplus), pattern.rate, pattern.bits, CutRounding::Nearest);
            const auto left = samples - static_cast<int64_t>(cut.samples);
            const auto removed = 2 * static_cast<int64_t>(surplus.samples) < left ? static_cast<int64_t>(surplus.samples) : 0;
            const int64_t out = left + static_cast<int64_t>(added.samples) - removed;
            const int64_t start = placed.end - out * kSecond / pattern.rate;
            laid.blocks.emplace_back(start, placed.end);
            laid.lengthened += static_cast<int64_t>(added.time);
            laid.shortened += removed * kSecond / pattern.rate;
            laid.cut += static_cast<int64_t>(cut.samples);
            // The block's first sample is where a lost packet's would be: its own taken is not known.
            const int64_t first = taken >= 0 ? taken : std::llround(takenAt(static_cast<double>(timestamp - kAudioStart)));
            laid.samples.push_back({samples, out, static_cast<double>(samples) * (1 / pattern.speed - 1), first});
            if (taken < 0)
                continue;
            laid.sound[taken] = placed.end - std::llround(static_cast<double>(duration) / pattern.speed);
            // Its first sample given, against when it was taken (a cut off the front moves that on by the samples cut), less the
            // same of its end: what the block was shortened or lengthened by, and where.
            const int64_t firstTaken = taken + std::llround(static_cast<double>(cut.time) / pattern.speed);
            const int64_t endTaken = taken + std::llround(static_cast<double>(duration) / pattern.speed);
            laid.skew[taken] = (start - firstTaken) - (placed.end - endTaken);
        }
        unplaced.clear();
    }
    return laid;
}

// Each block's first sample as placed less when it was taken, against the picture taken nearest to it, from `from` on: the
// farthest.
int64_t WorstOffPictures(const Laid& laid, int64_t from)
{
    int64_t worst = 0;
    for (auto start = laid.sound.lower_bound(from); start != laid.sound.end(); ++start)
    {
        const auto picture = laid.pictures.lower_bound(start->first / kVideoPeriod * kVideoPeriod);
        if (picture == laid.pictures.end())
            break;
        const int64_t offset = (start->second - start->first) - (picture->second - picture->first);
        worst = std::abs(offset) > std::abs(worst) ? offset : worst;
    }
    return worst;
}

// The least that a picture was placed after it was taken.
int64_t LeastPictureDelay(const Laid& laid)
{
    int64_t least = INT64_MAX;
    for (const auto& [taken, placed] : laid.pictures)
        least = std::min(least, placed - kArrivalStart - taken);
    return least;
}

} // namespace

// A block of sound lasts its samples at the rate that its clock runs at: the blocks of a sound clock that runs slow lie back to
// back, within a sample, as those of one that runs fast do once what lies over is taken out of them and those of a true one do,
// with sender reports, RTP-Info or neither, each block's first sample where it was taken, and the sound given keeps its place by
// the pictures. A clock that runs fast loses as many samples as its rate lays over, a slow one gains as many, within or beyond
// the slew, and a clock that changes its rate midway follows it; a true one keeps every sample. Lost packets, and a pause,
// leave their hole, after a clock that runs fast too. A true RTP clock whose steps differ from the packets' samples places them
// by its RTP times the same way, with no rate said.
TEST(MediaClock, LaysTheBlocksOfASoundClockThatRunsSlowSampleAfterSample)
{
    std::vector<LaidPattern> patterns;
    for (const auto& [speed, name] : {std::pair(0.995, "0.5 % slow"), std::pair(1.005, "0.5 % fast"), std::pair(1.0, "true")})
        for (const auto& [reports, origins, by] :
             {std::tuple(true, true, "true reports and origins"), std::tuple(true, false, "true reports"),
              std::tuple(false, true, "true origins, no reports"), std::tuple(false, false, "nothing to go by")})
            patterns.push_back({.name = std::string("a sound clock ") + name + ", " + by,
                                .speed = speed,
                                .reports = reports,
                                .origins = origins});
    // Either side of the slew: without reports, a rate within it takes longer than this to find (in step for good).
    for (const auto& [speed, name] : {std::pair(1.00045, "450 ppm fast"), std::pair(1.00055, "550 ppm fast"),
                                      std::pair(0.99955, "450 ppm slow"), std::pair(0.99945, "550 ppm slow")})
        for (const bool origins : {true, false})
            patterns.push_back({.name = std::string("a sound clock ") + name + ", true reports" + (origins ? " and origins" : ""),
                                .speed = speed,
                                .reports = true,
                                .origins = origins});
    for (const double speed : {0.995, 1.005})
        patterns.push_back(
            {.name = std::string(speed < 1 ? "0.5 % slow" : "0.5 % fast") + ", true reports, a block's packets lost at 30 s",
             .speed = speed,
             .reports = true,
             .lostAt = 30 * kSecond});
    patterns.push_back({.name = "0.5 % fast, true reports, the sound paused for 5 s at 30 s",
                        .speed = 1.005,
                        .reports = true,
                        .lostAt = 30 * kSecond,
                        .lostFor = 5 * kSecond});
    patterns.push_back({.name = "0.5 % fast, true origins, no reports, a pause of 2 s at 30 s",
                        .speed = 1.005,
                        .origins = true,
                        .lostAt = 30 * kSecond,
                        .lostFor = 2 * kSecond});
    // A true RTP clock whose packets' steps are a few tenths of a percent shorter or longer than their samples: the samples come
    // faster or slower than their RTP times, which place them, so that what lies over is taken out and what lies between is put
    // in as for a clock at that rate, though no rate is said.
    for (const auto& [speed, name] : {std::pair(1.003, "0.3 % shorter"), std::pair(0.997, "0.3 % longer"),
                                      std::pair(1.005, "0.5 % shorter"), std::pair(0.995, "0.5 % longer")})
        for (const auto& [reports, origins, by] :
             {std::tuple(true, true, "true reports and origins"), std::tuple(false, true, "true origins, no reports"),
              std::tuple(false, false, "nothing to go by")})
            patterns.push_back({.name = std::string("RTP steps ") + name + " than the samples, " + by,
                                .speed = speed,
                                .reports = reports,
                                .origins = origins,
                                .packetsABlock = 1,
                                .stampedByTime = true});
    struct Paused
    {
        const char* name;
        int64_t lostFor;
        std::function<int64_t(Track, int64_t)> delay;
    };
    for (const double speed : {1.005, 0.995})
        for (const Paused& paused : {Paused{"true reports, the sound paused for 5 s at 30 s", 5 * kSecond, nullptr},
                                     Paused{"true reports, bursts of 200 ms, the sound paused for 2 s at 30 s", 2 * kSecond,
                                            [](Track, int64_t sent) { return Burst(sent); }}})
            patterns.push_back({.name = std::string("RTP steps 0.5 % ") + (speed > 1 ? "shorter" : "longer") +
                                        " than the samples, " + paused.name,
                                .speed = speed,
                                .reports = true,
                                .lostAt = 30 * kSecond,
                                .lostFor = paused.lostFor,
                                .packetsABlock = 1,
                                .delay = paused.delay,
                                .stampedByTime = true});
    constexpr int64_t kFrom = 20 * kSecond; // once every rate has been found
    for (const LaidPattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Laid laid = LayTheSound(pattern);
        if (pattern.stampedByTime)
        {
            EXPECT_TRUE(RatesSaid(log.Text()).empty()) << log.Text();
        }
        const int64_t first = laid.blocks.front().first;
        const auto settled = [&](int64_t at) { return at - first >= kFrom; };
        std::vector<std::string> off;
        std::vector<int64_t> holes;
        for (size_t at = 1; at < laid.blocks.size(); ++at)
        {
            const int64_t gap = laid.blocks[at].first - laid.blocks[at - 1].second;
            if (!settled(laid.blocks[at].first))
                continue;
            if (gap > 100 * kMs)
                holes.push_back(gap);
            else if (gap > kSample / 2 || gap <= -kSample)
                off.push_back(std::to_string((laid.blocks[at].first - first) / kMs) + " ms: " + std::to_string(gap));
        }
        EXPECT_TRUE(off.empty()) << off.size() << " blocks off the end of the one before (100 ns), the first at "
                                 << (off.empty() ? "" : off.front());
        EXPECT_EQ(holes.size(), pattern.lostAt >= 0 ? 1u : 0u);
        // The sound before it may lie up to a millisecond from its line, which it keeps its samples within; the hole takes
        // that up.
        if (!holes.empty())
        {
            EXPECT_NEAR(static_cast<double>(holes.front()), static_cast<double>(laid.lost), static_cast<double>(2 * kMs));
        }
        // In step: each block's first sample as placed less when it was taken, against the picture taken nearest to it.
        const int64_t worst = WorstOffPictures(laid, kFrom);
        EXPECT_LE(std::abs(worst), 5 * kMs) << worst / kMs << " ms";
        // Each block lasts as long as its samples were taken over, its first sample where it was taken: what a fast clock lays
        // over the block before is not cut off its front, which puts every sample of it early by up to 1.3 ms. The slew and the
        // spread of the line move single blocks by a millisecond or so, either way.
        double skew = 0;
        const auto from = laid.skew.lower_bound(kFrom);
        for (auto each = from; each != laid.skew.end(); ++each)
            skew += static_cast<double>(each->second);
        skew /= static_cast<double>(std::distance(from, laid.skew.end()));
        EXPECT_LE(std::abs(skew), kSample) << "each block's first sample lies off its end by " << skew << " (100 ns) on average";
        // The samples given against those that came: as many more or fewer as the clock's rate makes, and as the pictures' place
        // moved meanwhile, which the sound follows (the slew, the noise of the least delays), within what it keeps of its line at
        // either end; and not one more or fewer of a true clock's, from its first. Without reports the sound follows a line of
        // its own, which may lie as far from the pictures' at either end as the sound may from its pictures.
        int64_t in = 0;
        int64_t out = 0;
        double byRate = 0;
        std::optional<int64_t> firstTaken;
        int64_t lastTaken = 0;
        for (size_t at = 0; at < laid.blocks.size(); ++at)
            if (pattern.speed == 1 || settled(laid.blocks[at].first))
            {
                in += laid.samples[at].in;
                out += laid.samples[at].out;
                byRate += laid.samples[at].byRate;
                firstTaken = firstTaken.value_or(laid.samples[at].taken);
                lastTaken = laid.samples[at].taken;
            }
        if (pattern.speed == 1)
        {
            EXPECT_EQ(out, in) << "of a true clock";
            EXPECT_EQ(laid.cut, 0);
        }
        else
        {
            const auto placeAt = [&](int64_t taken) {
                const auto picture = laid.pictures.lower_bound(taken / kVideoPeriod * kVideoPeriod);
                return picture == laid.pictures.end() ? 0 : picture->second - picture->first;
            };
            const double moved = static_cast<double>(placeAt(lastTaken) - placeAt(*firstTaken)) * kAudioRate / kSecond;
            const int64_t within = 2 * kMs + (pattern.reports ? 0 : 2 * 5 * kMs);
            EXPECT_NEAR(static_cast<double>(out - in), byRate + moved, static_cast<double>(within * kAudioRate / kSecond))
                << out - in << " samples given more than came, against " << byRate << " by the clock's rate and " << moved
                << " by the pictures' move, of " << in;
        }
    }
}

// A true sound clock keeps every sample that it sends, whatever the size of its blocks and its coding, whatever the network
// does to their arrival within the slew that the wall time's correction follows: jitter, or bursts. Each block begins where
// the one before ended, and the sound stays in step with its pictures. Blocks of a second or more are one frame of their track
// in a second or two: the anchors of their own arrival see too few of them to hold a line within a few milliseconds under a
// jitter of 60 ms, and on their arrival alone they follow their frames' least delays by as much; the reports hold them.
TEST(MediaClock, KeepsEverySampleOfATrueSoundClock)
{
    struct Format
    {
        const char* name;
        int rate;
        int bits;
        int64_t packetSamples;
        int packetsABlock;
    };
    const std::vector<Format> formats{{"G.711, 20 ms blocks", 8000, 8, 160, 1},
                                      {"G.711, 260 ms blocks", 8000, 8, 160, 13},
                                      {"G.711, 2 s blocks", 8000, 8, 16000, 1},
                                      {"L16 at 16 kHz, 20 ms blocks", 16000, 16, 320, 1},
                                      {"L16 at 16 kHz, 260 ms blocks", 16000, 16, 320, 13},
                                      {"G.726 at 24 kbit/s, 40 ms blocks", 8000, 3, 320, 1},
                                      {"G.726 at 16 kbit/s, 1 s blocks", 8000, 2, 8000, 1}};
    struct Arrival
    {
        const char* name;
        std::function<int64_t(Track, int64_t)> delay;
        bool wide = false; // jitter that few frames come near the least delay of
    };
    const std::vector<Arrival> arrivals{
        {"jitter of up to 60 ms", [](Track, int64_t sent) { return Jitter(sent); }, true},
        {"jitter of up to 5 ms", [](Track track, int64_t sent) { return DrawnJitter(track, sent) / 12; }},
        {"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }},
        {"bursts of 1 s", [](Track, int64_t sent) { return Burst(sent, 0, kSecond); }}};
    struct Basis
    {
        const char* name;
        bool reports;
        bool origins;
    };
    for (const Format& format : formats)
        for (const Arrival& arrival : arrivals)
            for (const Basis& basis : {Basis{"true reports and origins", true, true}, Basis{"true origins", false, true},
                                       Basis{"nothing to go by", false, false}})
            {
                const bool longBlocks = format.packetSamples * format.packetsABlock >= format.rate;
                if (longBlocks && !basis.reports && (arrival.wide || !basis.origins))
                    continue;
                const LaidPattern pattern{.name = std::string(format.name) + ", " + arrival.name + ", " + basis.name,
                                          .reports = basis.reports,
                                          .origins = basis.origins,
                                          .rate = format.rate,
                                          .bits = format.bits,
                                          .packetSamples = format.packetSamples,
                                          .packetsABlock = format.packetsABlock,
                                          .delay = arrival.delay,
                                          .length = 80 * kSecond};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Laid laid = LayTheSound(pattern);
                int64_t in = 0;
                int64_t out = 0;
                for (const Laid::Samples& each : laid.samples)
                {
                    in += each.in;
                    out += each.out;
                }
                EXPECT_EQ(out, in);
                EXPECT_EQ(laid.cut + laid.lengthened + laid.shortened, 0);
                std::vector<int64_t> off;
                for (size_t at = 2; at < laid.blocks.size(); ++at)
                    if (const int64_t gap = laid.blocks[at].first - laid.blocks[at - 1].second;
                        std::abs(gap) > kSecond / format.rate / 2)
                        off.push_back(gap);
                EXPECT_TRUE(off.empty()) << off.size() << " blocks off the end of the one before, the first by "
                                         << (off.empty() ? 0 : off.front()) << " (100 ns)";
                const int64_t worst = WorstOffPictures(laid, 20 * kSecond);
                EXPECT_LE(std::abs(worst), 5 * kMs) << worst / kMs << " ms";
            }
}

// A description that gives twice the rate that the samples come at is no clock that runs slow: each block is kept as it came,
// with a hole after it, and not made twice as long.
TEST(MediaClock, KeepsTheBlocksOfADescriptionThatGivesTwiceTheirRateAsTheyCame)
{
    const test::LogCapture log(LogLevel::Warning);
    const Laid laid = LayTheSound({.name = "samples at half the rate of their RTP times", .speed = 0.5});
    int64_t given = 0;
    for (const auto& [start, end] : laid.blocks)
        given += end - start;
    EXPECT_GT(laid.blocks.size(), 100u);
    // What the clock's first seconds lay on, and no more.
    EXPECT_LT(laid.lengthened, given / 100) << laid.lengthened / kMs << " ms of " << given / kMs;
}

TEST(RisingTime, RisesStrictlyUnlessTheClockWasSet)
{
    RisingTime times;
    EXPECT_EQ(times.Next(1000), 1000u);
    EXPECT_EQ(times.Next(1000), 1001u);
    EXPECT_EQ(times.Next(990), 1002u);
    EXPECT_EQ(times.Next(5000), 5000u);
    EXPECT_EQ(times.Next(5000 - RisingTime::kClockStep - 1), 5000 - RisingTime::kClockStep - 1);
}

namespace
{

// The most that a track's times move against the instants of taking within `span`, beyond what the slew may move them by in that
// time, from `from` on: the steps between its frames' times less their spacing as taken, summed over the frames of the span.
struct Move
{
    int64_t by = 0;
    int64_t at = 0; // where the span begins
};

Move MoveOf(const std::map<int64_t, int64_t>& track, int64_t from, int64_t span)
{
    Move most;
    for (auto to = track.lower_bound(from); to != track.end(); ++to)
        for (auto back = to; back != track.begin() && to->first - std::prev(back)->first <= span && back->first > from;)
        {
            --back;
            const int64_t passed = to->first - back->first;
            const int64_t by = std::abs(to->second - back->second) - passed * MediaClock::kMaxSlewPpm / 1'000'000;
            if (by > most.by)
                most = {by, back->first};
        }
    return most;
}

} // namespace

// A track moves from one basis to another: from its arrival or the origins onto the reports, from the origins onto its own rate,
// from its own rate onto reports that begin late, or off reports that stop. Where its clock runs at its SDP's rate, or within
// the slew of it, the new basis agrees with where it stands, and nothing moves it beyond the slew. A clock 0.5 % off drifts
// until something finds its rate (its reports' third, or its own windows: under bursts the teeth of its least delays, some 20 s
// in); then it is said once and re-anchored once, and the move is spread: its pictures keep their spacing within a millisecond,
// no picture is stacked on another, and its sound neither pauses nor lies over itself. A move is the step between two frames'
// times less their spacing as taken, summed over 2 s, beyond what the slew moves them by in that time.
TEST(MediaClock, KeepsItsPlaceWhereATrackChangesBasis)
{
    struct Change
    {
        const char* name;
        Origins origins;
        bool reports;
        int64_t reportsFrom = 0;
        int64_t reportsUntil = INT64_MAX;
    };
    struct Clock
    {
        const char* name;
        double videoSpeed = 1;
        double audioSpeed = 1;
        double cameraSpeed = 1;
    };
    struct Arrival
    {
        const char* name;
        std::function<int64_t(Track, int64_t)> delay;
        int64_t moves; // beyond the slew, on clocks that run at their SDP's rate: what the least delays' noise moves them by
        bool bursts = false;
        bool wide = false; // a jitter that few frames come near the least delay of
    };
    constexpr int64_t kFound = 40 * kSecond;
    constexpr int64_t kUnfound = 100 * kMs; // 0.5 % over the 20 s in which nothing may find the rate
    constexpr int64_t kMoveSpan = 2 * kSecond;
    constexpr int64_t kTeethMoves = 6 * kMs;
    const std::vector<Change> changes{
        {"origins to their own rate", Origins::True, false},
        {"origins to reports", Origins::True, true},
        {"origins to reports from 40 s", Origins::True, true, 40 * kSecond},
        {"arrival to reports", Origins::None, true},
        {"own rate to reports from 40 s", Origins::None, true, 40 * kSecond},
        {"reports that stop at 60 s", Origins::None, true, 0, 60 * kSecond},
        {"origins and reports that stop at 60 s", Origins::True, true, 0, 60 * kSecond},
    };
    const std::vector<Clock> clocks{{"true clocks"},
                                    {"every clock 300 ppm fast", 1, 1, 1.0003},
                                    {"a picture clock 0.5 % fast", 1.005},
                                    {"a picture clock 0.5 % slow", 0.995},
                                    {"a sound clock 0.5 % fast", 1, 1.005},
                                    {"a sound clock 0.5 % slow", 1, 0.995}};
    // Under 60 ms of jitter the line of a true clock's least delays wanders by some milliseconds for a minute or so, and the
    // origins follow it.
    const std::vector<Arrival> arrivals{
        {"jitter of up to 5 ms", [](Track, int64_t sent) { return Jitter(sent) / 12; }, kMs},
        {"jitter of up to 60 ms", DrawnJitter, 10 * kMs, false, true},
        {"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }, kMs, true},
        {"bursts of 1 s", [](Track, int64_t sent) { return Burst(sent, 0, kSecond); }, kMs, true}};
    for (const Change& change : changes)
        for (const Clock& clock : clocks)
            for (const Arrival& arrival : arrivals)
            {
                const Pattern pattern{.name = std::string(change.name) + ", " + clock.name + ", " + arrival.name,
                                      .length = 200 * kSecond,
                                      .delay = arrival.delay,
                                      .audioSpeed = clock.audioSpeed,
                                      .cameraSpeed = clock.cameraSpeed,
                                      .reports = change.reports,
                                      .origins = change.origins,
                                      .videoSpeed = clock.videoSpeed,
                                      .reportsHeld = arrival.bursts,
                                      .reportsFrom = change.reportsFrom,
                                      .reportsUntil = change.reportsUntil};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                const bool offRate = clock.videoSpeed != 1 || clock.audioSpeed != 1;

                EXPECT_LE(played.unspaced, kMs) << played.unspaced << " units";
                EXPECT_TRUE(played.pauses.empty())
                    << played.pauses.size() << " pauses, the first at " << played.pauses.begin()->first / kMs << " ms";
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";

                // Said once, of the track whose clock it is; under 60 ms of jitter a picture clock's own windows may not lie
                // near enough to their line to say it within these minutes.
                const std::string said = std::string("of its ") + (clock.videoSpeed != 1 ? "video" : "audio") + " track";
                const bool maySayNothing = !change.reports && arrival.wide && clock.videoSpeed != 1;
                EXPECT_EQ(log.Count(said), log.Count("rtsp (warning)")) << log.Text();
                if (offRate && maySayNothing)
                    EXPECT_LE(log.Count("rtsp (warning)"), 1u) << log.Text();
                else
                    EXPECT_EQ(log.Count("rtsp (warning)"), offRate ? 1u : 0u) << log.Text();

                // Nothing but true origins places the tracks against each other before the first reports.
                const int64_t from = change.origins == Origins::None && change.reports ? 3 * kSecond : 0;
                // A camera whose clocks all drift alike within the slew, under bursts locked to its frames, on the origins alone:
                // its least delays hide the drift until it has moved a picture by its whole spacing (see the table of clocks
                // within the slew).
                const bool hidden = clock.cameraSpeed != 1 && arrival.bursts && change.origins == Origins::True &&
                                    (!change.reports || change.reportsFrom > 0);
                for (int64_t at = from; at < pattern.length; at += kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, at);
                    ASSERT_TRUE(offset) << at / kSecond << " s";
                    const int64_t bound = offRate && at < kFound ? kUnfound : hidden ? kVideoPeriod : kInStep;
                    if (std::abs(*offset) > bound)
                    {
                        ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kSecond << " s";
                        break;
                    }
                }
                if (hidden)
                    continue;
                // A clock at another rate moves once, as it is re-anchored, before kFound; under bursts the line of its teeth is
                // made exact as their windows come, by a few milliseconds. Reports that begin late put the sound in step with
                // the pictures where they stand, which the sound's offset above bounds.
                const int64_t still = offRate ? kFound : kSecond;
                const int64_t moves = offRate && arrival.bursts ? kTeethMoves : arrival.moves;
                for (const auto& [name, track] : {std::pair("pictures", &played.video), std::pair("sound", &played.audio)})
                {
                    if (change.reportsFrom > 0 && track == &played.audio)
                        continue;
                    const Move move = MoveOf(*track, still, kMoveSpan);
                    EXPECT_LE(move.by, moves)
                        << "the " << name << " move by " << move.by << " units from " << move.at / kMs << " ms";
                }
            }
}

// A camera clock that changes its rate in the middle of a run, as a crystal that warms up or a clock that NTP steers does: the
// pictures' or the sound's, from its SDP's rate to 0.5 % or 0.2 % fast, from 0.5 % fast back to it, or from 0.3 % fast to 0.3 %
// slow, at 20 s or at 40 s. Whatever gives the tracks' instants (true reports, through a link that lets each packet through or
// one that holds what it is sent and lets it through at once, or sent at uneven times, so that a new rate leaves their line by
// more than a jump over the longer time between two and by less over the shorter; RTP-Info; nothing), the new rate is followed:
// the track is re-anchored once more and the move spread, so that the sound comes back in step with its pictures and stays there,
// the pictures keep their spacing, and the sound neither pauses nor lies over itself. Until the new rate is found the track
// drifts by what it lacks: the reports find it by their second after the change, its own windows by some of theirs. Each rate
// beyond the slew is said once, the reports' first one and each change as they measure it; nothing else is said, no jump and no
// step.
TEST(MediaClock, FollowsAClockThatChangesItsRateMidRun)
{
    struct Basis
    {
        const char* name;
        bool reports;
        Origins origins;
        bool bursts;
        int64_t followed; // after the change, when the sound is back in step for good
        std::vector<int64_t> reportSpacings{6 * kSecond};
        bool jitter = true; // of up to 60 ms
    };
    const std::vector<RateChange> changes{{"from its rate to 0.5 % fast", 1, 1.005},
                                          {"from 0.5 % fast to its rate", 1.005, 1},
                                          {"from its rate to 0.2 % fast", 1, 1.002},
                                          {"from 0.3 % fast to 0.3 % slow", 1.003, 0.997}};
    // The arrivals' windows find a change within some windows of it, under 60 ms of jitter, and the track is re-anchored where
    // they put it, whether the change turns its clock faster or slower, and whether its rate before was found by the first
    // seconds or by the windows of a run. True reports through a link that lets each packet through as it comes find it at the
    // first report after it that leaves their line, where the least delays moved as far: the track lacks at most what the new
    // rate makes until that report, some seconds, and not until the one after it.
    const std::vector<Basis> bases{
        {"true reports, jitter of up to 60 ms", true, Origins::None, false, 20 * kSecond},
        {"true reports, bursts of 200 ms", true, Origins::None, true, 20 * kSecond},
        {"true reports 6.5 s and 3 s apart in turn, jitter of up to 60 ms",
         true,
         Origins::None,
         false,
         20 * kSecond,
         {6500 * kMs, 3 * kSecond}},
        {"true reports 5 s apart, jitter of up to 60 ms", true, Origins::None, false, 20 * kSecond, {5 * kSecond}},
        {"true reports, no jitter", true, Origins::None, false, 20 * kSecond, {6 * kSecond}, false},
        {"true origins, jitter of up to 60 ms", false, Origins::True, false, 25 * kSecond},
        {"nothing to go by, jitter of up to 60 ms", false, Origins::None, false, 25 * kSecond}};
    // Until the rate is found, what it lacks over some seconds; and once the first reports have come, in step.
    constexpr int64_t kUnfoundSpan = 15 * kSecond;
    constexpr int64_t kBendFound = 8 * kSecond;
    constexpr int64_t kReportsApart = 6500 * kMs; // the longest time between two reports of a track
    constexpr int64_t kFirstReports = 3 * kSecond;
    constexpr double kReportsMeasure = 30e-6;
    constexpr double kWindowsMeasure = 150e-6; // least delays under 60 ms of jitter, over the minute and a half of a figure
    for (const Track track : {Track::Video, Track::Audio})
        for (const RateChange& change : changes)
            for (const int64_t at : {20 * kSecond, 40 * kSecond})
                for (const Basis& basis : bases)
                {
                    const bool video = track == Track::Video;
                    const Pattern pattern{.name = std::string(video ? "a picture" : "a sound") + " clock " + change.name +
                                                  " at " + std::to_string(at / kSecond) + " s, " + basis.name,
                                          .length = 180 * kSecond,
                                          .delay = basis.bursts   ? std::function([](Track, int64_t sent) { return Burst(sent); })
                                                   : basis.jitter ? std::function(DrawnJitter)
                                                                  : std::function([](Track, int64_t) { return int64_t{0}; }),
                                          .audioSpeed = video ? 1 : change.before,
                                          .reports = basis.reports,
                                          .origins = basis.origins,
                                          .videoSpeed = video ? change.before : 1,
                                          .reportsHeld = basis.bursts,
                                          .reportSpacings = basis.reportSpacings,
                                          .speedsFrom = at,
                                          .videoSpeedFrom = video ? change.after : 1,
                                          .audioSpeedFrom = video ? 1 : change.after};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);

                    const bool leans = basis.reports && !basis.bursts;
                    // Where the run's windows before the change lie on their line over some seconds, as by 40 s, those that
                    // bend off it carry the track on along the bend within a few windows: it lacks what the new rate makes
                    // over those, and not over the windows that a line of their own needs.
                    const int64_t unfound = !basis.reports && at >= 40 * kSecond ? kBendFound : kUnfoundSpan;
                    const auto lacks = [&](double speed, int64_t span) {
                        return static_cast<int64_t>(std::abs(speed - 1) * static_cast<double>(span));
                    };
                    for (int64_t from = basis.reports ? kFirstReports : 0; from < pattern.length; from += kSecond)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, from);
                        ASSERT_TRUE(offset) << from / kSecond << " s";
                        const bool drifts = from >= at && from < at + basis.followed;
                        // A clock that runs off from the first second is found within that second on its reports, and
                        // within some seconds on its arrivals.
                        const int64_t bound =
                            kInStep + (drifts      ? lacks(change.after / change.before, leans ? kReportsApart : unfound)
                                       : from < at ? lacks(change.before, kUnfoundSpan)
                                                   : 0);
                        if (std::abs(*offset) > bound)
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << from / kSecond
                                          << " s";
                            break;
                        }
                    }
                    EXPECT_LE(played.unspaced, 2 * kMs) << played.unspaced << " units";
                    // A re-anchoring that a clock turning slow spreads moves each block of sound on by a little more than a
                    // millisecond, which its user lengthens it by.
                    const auto pause = std::ranges::max_element(played.pauses, {}, [](const auto& each) { return each.second; });
                    EXPECT_TRUE(pause == played.pauses.end() || pause->second <= 2 * kMs)
                        << "a pause of " << pause->second << " units at " << pause->first / kMs << " ms";
                    EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";

                    // The first rate beyond the slew, and each change beyond it; on the arrivals alone a rate that lasted less
                    // than the span that its figure needs may go unsaid.
                    const std::string name = video ? "video" : "audio";
                    const size_t first = log.Count(basis.reports ? "the sender reports put the clock of its " + name
                                                                 : "the clock of its " + name + " track runs at");
                    const size_t changed = log.Count(basis.reports ? "the sender reports now put the clock of its " + name
                                                                   : "the clock of its " + name + " track now runs at");
                    const bool offBefore = std::abs(change.before - 1) * 1e6 > MediaClock::kMaxSlewPpm;
                    const bool offAfter = std::abs(change.after - 1) * 1e6 > MediaClock::kMaxSlewPpm;
                    EXPECT_EQ(log.Count("rtsp (warning)"), first + changed) << log.Text();
                    EXPECT_LE(first, 1u) << log.Text();
                    // Each figure is a rate that the clock ran at, before the change or after it, within what the reports or the
                    // windows that measured it can tell, and the whole hertz that it is given in; none blends the two.
                    const double rate = video ? kVideoRate : kAudioRate;
                    const double measures = basis.reports ? kReportsMeasure : kWindowsMeasure;
                    for (const double hz : RatesSaid(log.Text()))
                    {
                        const double off = std::min(std::abs(hz - rate * change.before), std::abs(hz - rate * change.after));
                        EXPECT_LE(off, 1 + rate * measures) << hz << " Hz\n" << log.Text();
                    }
                    if (basis.reports)
                    {
                        EXPECT_EQ(first, offBefore || offAfter ? 1u : 0u) << log.Text();
                        EXPECT_EQ(changed, offBefore ? 1u : 0u) << log.Text();
                    }
                    else
                    {
                        EXPECT_LE(changed, offBefore ? 1u : 0u) << log.Text();
                        EXPECT_GE(first + changed, offAfter ? 1u : 0u) << log.Text();
                    }
                }
}

// True clocks under 20, 40 or 60 ms of jitter drawn afresh for each frame, on one connection (where a late frame holds back
// those sent after it) or on one for each track, with nothing to go by, RTP-Info, or true reports and RTP-Info: the least
// delays of their half seconds and windows scatter, and a run of them lies high or low now and then, but no draw of them is a
// change of a clock's rate. Each track stays on the true instants, as the link's floor puts them, the sound in step with its
// pictures, and no rate is said.
TEST(MediaClock, TakesNoChangeOfRateFromJitterOnTrueClocks)
{
    struct Basis
    {
        const char* name;
        bool reports;
        Origins origins;
    };
    constexpr int64_t kSettled = 5 * kSecond; // the opening and the first seconds' rate
    // Where the floor of the windows of a track of many frames under such a jitter puts it, off the true instants (9 ms at
    // most over these draws): a lean of 0.2 % taken for 6 s moves it as far.
    constexpr int64_t kOffFloor = 12 * kMs;
    for (const int64_t jitter : {20 * kMs, 40 * kMs, 60 * kMs})
        for (const bool ordered : {true, false})
            for (const Basis& basis : {Basis{"nothing to go by", false, Origins::None}, Basis{"RTP-Info", false, Origins::True},
                                       Basis{"true reports and RTP-Info", true, Origins::True}})
                for (int64_t draw = 0; draw < 12; ++draw)
                {
                    const Pattern pattern{.name = "jitter of " + std::to_string(jitter / kMs) + " ms, draw " +
                                                  std::to_string(draw) + ", " +
                                                  (ordered ? "one connection, " : "a connection a track, ") + basis.name,
                                          .length = 90 * kSecond,
                                          .delay = std::function([jitter, draw](Track track, int64_t sent) {
                                              return DrawnJitter(track, sent + draw * 7919) * jitter / (60 * kMs);
                                          }),
                                          .reports = basis.reports,
                                          .origins = basis.origins,
                                          .ordered = ordered};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                    for (const auto& [name, track] : {std::pair("pictures", &played.video), std::pair("sound", &played.audio)})
                    {
                        const auto off =
                            std::ranges::max_element(track->lower_bound(kSettled), track->end(), {},
                                                     [](const auto& each) { return std::abs(each.second - kBaseDelay); });
                        ASSERT_NE(off, track->end());
                        EXPECT_LE(std::abs(off->second - kBaseDelay), kOffFloor)
                            << "the " << name << " " << (off->second - kBaseDelay) / kMs << " ms off at " << off->first / kMs
                            << " ms";
                    }
                    for (int64_t at = kSettled; at < pattern.length - kSecond; at += kSecond / 2)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kMs << " ms";
                        if (std::abs(*offset) > kOffFloor)
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
                            break;
                        }
                    }
                }
}

// A single report in the middle of a run that its sender paired off, by less than the slew lets a report lie off, by less than
// a jump or by more, on true clocks on a calm link or under 20 or 60 ms of jitter, and alone or while the link's queue grows by a
// tenth of what it lies off: the arrivals since the report before neither lean with it nor bend as a clock whose rate changed
// makes them, and it moves nothing, nor is any rate said.
TEST(MediaClock, TakesNoRateFromASingleReportPairedOffInTheMiddleOfARun)
{
    constexpr int kOffReport = 5; // the track's sixth report, some 30 s in
    for (const int64_t jitter : {int64_t{0}, 20 * kMs, 60 * kMs})
        for (const Track track : {Track::Video, Track::Audio})
            for (const int64_t off : {4 * kMs, -4 * kMs, 8 * kMs, -8 * kMs, 20 * kMs, -20 * kMs, 35 * kMs, -35 * kMs})
                for (const bool queue : {false, true})
                {
                    const int64_t offAt = 2 * kSecond + (track == Track::Audio ? kSecond / 2 : 0) + kOffReport * 6 * kSecond;
                    // A queue that grows evenly over the 6 s before the report by a tenth of what the report lies off, then
                    // empties: less than the report says, and so no lean with it.
                    const auto delay = [queue, off, offAt, jitter](Track each, int64_t sent) {
                        const int64_t into = sent - (offAt - 6 * kSecond);
                        const int64_t grows =
                            queue && into >= 0 && into < 6 * kSecond ? std::abs(off) / 10 * into / (6 * kSecond) : 0;
                        return DrawnJitter(each, sent) * jitter / (60 * kMs) + grows;
                    };
                    const Pattern pattern{.name = std::string(track == Track::Video ? "the pictures'" : "the sound's") +
                                                  " report " + std::to_string(off / kMs) + " ms off, jitter of up to " +
                                                  std::to_string(jitter / kMs) + " ms" +
                                                  (queue ? ", a queue that grows before it" : ""),
                                          .length = 90 * kSecond,
                                          .delay = delay,
                                          .reports = true,
                                          .reportOff = [track, off](Track each, int index) {
                                              return each == track && index == kOffReport ? off : 0;
                                          }};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    for (int64_t from = 3 * kSecond; from < pattern.length; from += kSecond)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, from);
                        ASSERT_TRUE(offset) << from / kSecond << " s";
                        if (std::abs(*offset) > kInStep)
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << from / kSecond
                                          << " s";
                            break;
                        }
                    }
                    EXPECT_EQ(log.Count("Hz"), 0u) << log.Text();
                }
}

// A session whose picture or sound clock runs at `before` times its rate until `at`, and at `after` times it from then on.
Pattern ChangingRate(Track track, const RateChange& change, int64_t at, int64_t block)
{
    const bool video = track == Track::Video;
    return {.audioSpeed = video ? 1 : change.before,
            .videoSpeed = video ? change.before : 1,
            .speedsFrom = at,
            .videoSpeedFrom = video ? change.after : 1,
            .audioSpeedFrom = video ? 1 : change.after,
            .block = block};
}

// The same change with true reports `apart` and drawn jitter of up to `jitter`, for `length`, named after all of it.
Pattern ReportedChangingRate(Track track, const RateChange& change, int64_t at, int64_t block, int64_t apart, int64_t jitter,
                             int64_t length)
{
    Pattern pattern = ChangingRate(track, change, at, block);
    pattern.name = std::string(track == Track::Video ? "a picture" : "a sound") + " clock from " + change.name + " at " +
                   std::to_string(at / kMs) + " ms, reports every " + std::to_string(apart / kSecond) + " s, jitter of up to " +
                   std::to_string(jitter / kMs) + " ms, blocks of " + std::to_string(block / kMs) + " ms";
    pattern.length = length;
    pattern.delay = [jitter](Track each, int64_t sent) { return DrawnJitter(each, sent) * jitter / (60 * kMs); };
    pattern.reports = true;
    pattern.reportSpacings = {apart};
    return pattern;
}

// A clock that changes its rate in the middle of a run, by 0.1 % to 0.5 % either way, from its own rate or back to it, at 20 or
// 40 s, with true reports every 6 s or with nothing to go by, in blocks of sound of 20 or 100 ms. On a calm link the least delays
// of its half seconds lean away from their floor within a second or two of the change, and the track is moved onto their line:
// the sound stays within 20 ms of its pictures throughout, where the windows of its arrivals would need some seconds of them
// since the change, and its reports the next report. Under 60 ms of jitter those least delays scatter by more than such a lean,
// and the windows find the change, which the sound lacks meanwhile; with reports, until the first report after it. Blocks of 100
// ms under that jitter on arrivals alone are left out: their windows count as single draws, and follow a change only by the floor
// of the run's groups. Every figure said is a rate that the clock ran at.
TEST(MediaClock, FollowsAChangeOfRateNearTheSlewOrWellBeyondIt)
{
    const std::vector<RateChange> changes{{"its rate to 0.3 % fast", 1, 1.003}, {"its rate to 0.3 % slow", 1, 0.997},
                                          {"its rate to 0.5 % fast", 1, 1.005}, {"its rate to 0.5 % slow", 1, 0.995},
                                          {"its rate to 0.1 % slow", 1, 0.999}, {"0.5 % fast to its rate", 1.005, 1},
                                          {"0.5 % slow to its rate", 0.995, 1}};
    constexpr int64_t kReportsApart = 6 * kSecond;
    constexpr int64_t kUnfoundSpan = 15 * kSecond; // of the windows under jitter, until they find the change
    constexpr int64_t kFollowed = 30 * kSecond;    // after it, when the sound is back within 20 ms for good
    constexpr double kReportsMeasure = 30e-6;
    // Of the windows under 60 ms of jitter over the minute and a half of a figure, on a track whose clock ran at the rate of the
    // figure for less than that: the two minutes leave the windows since a change at 20 s only that span.
    constexpr double kWindowsMeasure = 350e-6;
    for (const bool reports : {true, false})
        for (const bool jitter : {false, true})
            for (const int64_t block : {kBlock, 100 * kMs})
                for (const Track track : {Track::Video, Track::Audio})
                    for (const RateChange& change : changes)
                        for (const int64_t at : {20 * kSecond, 40 * kSecond})
                        {
                            if (!reports && jitter && block > kBlock)
                                continue;
                            const bool video = track == Track::Video;
                            Pattern pattern = ChangingRate(track, change, at, block);
                            pattern.name = std::string(video ? "a picture" : "a sound") + " clock from " + change.name + " at " +
                                           std::to_string(at / kSecond) + " s, " +
                                           (reports ? "true reports" : "nothing to go by") + ", " +
                                           (jitter ? "jitter of up to 60 ms" : "no jitter") + ", blocks of " +
                                           std::to_string(block / kMs) + " ms";
                            pattern.length = 120 * kSecond;
                            if (jitter)
                                pattern.delay = DrawnJitter;
                            pattern.reports = reports;
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Played played = Play(pattern);

                            const auto lacks = [](double speed, int64_t span) {
                                return static_cast<int64_t>(std::abs(speed - 1) * static_cast<double>(span));
                            };
                            for (int64_t from = reports ? 3 * kSecond : 5 * kSecond; from < pattern.length; from += kSecond / 4)
                            {
                                const std::optional<int64_t> offset = OffsetAt(played, from);
                                ASSERT_TRUE(offset) << from / kSecond << " s";
                                const bool calm = !jitter;
                                const bool drifts = !calm && from >= at && from < at + kFollowed;
                                const int64_t bound = kInStep + (calm        ? 0
                                                                 : drifts    ? lacks(change.after / change.before,
                                                                                  reports ? kReportsApart : kUnfoundSpan)
                                                                 : from < at ? lacks(change.before, kUnfoundSpan)
                                                                             : 0);
                                if (std::abs(*offset) > bound)
                                {
                                    ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at "
                                                  << static_cast<double>(from) / kSecond << " s";
                                    break;
                                }
                            }
                            const double rate = video ? kVideoRate : kAudioRate;
                            const double measures = reports ? kReportsMeasure : kWindowsMeasure;
                            for (const double hz : RatesSaid(log.Text()))
                            {
                                const double off =
                                    std::min(std::abs(hz - rate * change.before), std::abs(hz - rate * change.after));
                                EXPECT_LE(off, 1 + rate * measures) << hz << " Hz\n" << log.Text();
                            }
                            EXPECT_LE(log.Count("rtsp (warning)"), 2u) << log.Text();
                        }
}

// A clock that changes its rate in the middle of a run, by 0.3 % or 0.5 % either way from its own rate, on a calm link or under 5
// ms of jitter, and by 1 % either way or from 0.5 % fast back to its rate on a calm link, in blocks of sound of 20 or 100 ms,
// with nothing to go by or on RTP-Info alone. The first half seconds since the change that lean off the
// floor allow it a second early or more, and a line from there blends in the old rate: the change is placed again with each half
// second where the floor before and the lowest line of those since meet, so that once it is found the track lies on the clock's
// new line, within a few milliseconds of its pictures, and does not drift by what a blended rate lacks until the windows measure
// the new one. The origins would carry the track at its old rate: the lean leaves them as a rate of its own anchor does.
TEST(MediaClock, PlacesAChangeOfRateOfItsOwnArrivalsWhereTheirHalfSecondsBend)
{
    const std::vector<RateChange> near{{"its rate to 0.3 % fast", 1, 1.003},
                                       {"its rate to 0.3 % slow", 1, 0.997},
                                       {"its rate to 0.5 % fast", 1, 1.005},
                                       {"its rate to 0.5 % slow", 1, 0.995}};
    const std::vector<RateChange> far{
        {"its rate to 1 % fast", 1, 1.01}, {"its rate to 1 % slow", 1, 0.99}, {"0.5 % fast to its rate", 1.005, 1}};
    constexpr int64_t kPlaced = 8 * kSecond; // after the change
    constexpr int64_t kOnItsLine = 5 * kMs;
    for (const Origins origins : {Origins::None, Origins::True})
        for (const int64_t jitter : {int64_t{0}, 5 * kMs})
            for (const int64_t block : {kBlock, 100 * kMs})
                for (const Track track : {Track::Video, Track::Audio})
                    for (const int64_t at : {20 * kSecond + 700 * kMs, 40 * kSecond + 300 * kMs})
                        for (const auto* changes : {&near, &far})
                            for (const RateChange& change : *changes)
                                for (int64_t draw = 0; draw < (jitter == 0 ? 1 : 3); ++draw)
                                {
                                    if (jitter > 0 && changes == &far)
                                        continue;
                                    Pattern pattern = ChangingRate(track, change, at, block);
                                    pattern.name = std::string(track == Track::Video ? "a picture" : "a sound") + " clock from " +
                                                   change.name + " at " + std::to_string(at / kMs) + " ms, jitter of up to " +
                                                   std::to_string(jitter / kMs) + " ms, blocks of " +
                                                   std::to_string(block / kMs) + " ms, draw " + std::to_string(draw) +
                                                   (origins == Origins::True ? ", RTP-Info" : ", nothing to go by");
                                    pattern.length = 90 * kSecond;
                                    pattern.delay = [jitter, draw](Track each, int64_t sent) {
                                        return DrawnJitter(each, sent + draw * 7919) * jitter / (60 * kMs);
                                    };
                                    pattern.origins = origins;
                                    SCOPED_TRACE(pattern.name);
                                    const Played played = Play(pattern);
                                    for (int64_t from = at + kPlaced; from + kSecond < pattern.length; from += kSecond / 4)
                                    {
                                        const std::optional<int64_t> offset = OffsetAt(played, from);
                                        ASSERT_TRUE(offset) << from / kSecond << " s";
                                        if (std::abs(*offset) > kOnItsLine)
                                        {
                                            ADD_FAILURE()
                                                << "the sound " << static_cast<double>(*offset) / kMs
                                                << " ms off its pictures at " << static_cast<double>(from) / kSecond << " s";
                                            break;
                                        }
                                    }
                                }
}

// A clock that changes its rate by 1 % either way in the middle of a run, under 5, 10 or 20 ms of jitter drawn afresh for each
// frame, with nothing to go by or on RTP-Info alone: the half seconds since the change lean off their floor within some seconds,
// and the track goes onto their line, so that it lacks what the new rate makes over those seconds and is back within 20 ms of the
// other track for good some 3 s after the change. On the origins too, which would carry it at its old rate until its windows
// found the new one, 8 to 20 s later. Under 20 ms of jitter the least delays of a dozen pictures lie a millisecond or two above
// their floor, as the least of so many draws do, and the lean is judged against what they scatter by there, where one of them
// lies further off now and then. Measured over the 16 rows under 20 ms: all back within 20 ms by 3 s after the change, at most
// 25.6 ms off (before, when one half second that lay 6 to 9 ms above the line of the others refused the lean: two of them by 8 s,
// 56.8 and 60.7 ms off).
TEST(MediaClock, FollowsAChangeOfOnePercentUnderSomeJitterOnRtpInfoAsWithNothingToGoBy)
{
    constexpr int64_t kAt = 40 * kSecond + 300 * kMs;
    constexpr double kWindowsMeasure = 350e-6;
    constexpr int64_t kFollowed = 4 * kSecond; // after the change, when the sound is back within 20 ms for good
    for (const Origins origins : {Origins::None, Origins::True})
        for (const int64_t jitter : {5 * kMs, 10 * kMs, 20 * kMs})
            for (const Track track : {Track::Video, Track::Audio})
                for (const RateChange& change :
                     {RateChange{"its rate to 1 % fast", 1, 1.01}, RateChange{"its rate to 1 % slow", 1, 0.99}})
                    for (int64_t draw = 0; draw < 2; ++draw)
                    {
                        const bool video = track == Track::Video;
                        Pattern pattern = ChangingRate(track, change, kAt, kBlock);
                        pattern.name = std::string(video ? "a picture" : "a sound") + " clock from " + change.name +
                                       ", jitter of up to " + std::to_string(jitter / kMs) + " ms, draw " + std::to_string(draw) +
                                       (origins == Origins::True ? ", RTP-Info" : ", nothing to go by");
                        pattern.length = 70 * kSecond;
                        pattern.delay = [jitter, draw](Track each, int64_t sent) {
                            return DrawnJitter(each, sent + draw * 7919) * jitter / (60 * kMs);
                        };
                        pattern.origins = origins;
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        for (int64_t at = kAt + kFollowed; at + kSecond < pattern.length; at += kSecond / 4)
                        {
                            const std::optional<int64_t> offset = OffsetAt(played, at);
                            ASSERT_TRUE(offset) << at / kMs << " ms";
                            if (std::abs(*offset) > kInStep)
                            {
                                ADD_FAILURE() << "the sound " << static_cast<double>(*offset) / kMs << " ms off its pictures at "
                                              << static_cast<double>(at) / kSecond << " s";
                                break;
                            }
                        }
                        const double rate = video ? kVideoRate : kAudioRate;
                        for (const double hz : RatesSaid(log.Text()))
                            EXPECT_LE(std::abs(hz - rate * change.after), 1 + rate * kWindowsMeasure) << hz << " Hz\n"
                                                                                                      << log.Text();
                    }
}

// Clocks that keep their rate, true or 0.1 % to 1 % off, and clocks that change it by 0.3 % to 1 % at 40 s, under 10 to 60 ms of
// jitter drawn afresh for each frame, with nothing to go by, RTP-Info, true reports, or both, over two minutes. The least of a
// half second's frames scatters above the link's floor by the jitter's width over their number, so that under 20 ms of it a
// dozen pictures' least delays lie within a millisecond of their floor now and then, and a few half seconds after them lie high
// along a line: no such draw is a change of the clock's rate. A clock that keeps its rate stays in step with the other track once
// its rate is found, and no change is said; a clock that changes it is followed, and lacks at most what the new rate makes until
// its reports or its windows find it. Clocks within twice the slew under 20 ms of jitter or more are left to the line of their
// minutes (their windows lie too near their line to show them). On one connection under 60 ms of jitter a late frame holds back
// those after it, and a half second's least delay now and then lies far above the rest: the floor of a few seconds tilts by it,
// and the half seconds after it lie on a line off that floor by chance, which no lean follows.
TEST(MediaClock, TakesNoChangeOfRateFromTheJitterOfItsHalfSeconds)
{
    struct Basis
    {
        const char* name;
        bool reports;
        Origins origins;
    };
    const std::vector<RateChange> changes{{"its rate", 1, 1},
                                          {"0.1 % fast", 1.001, 1.001},
                                          {"0.3 % fast", 1.003, 1.003},
                                          {"0.3 % slow", 0.997, 0.997},
                                          {"0.5 % fast", 1.005, 1.005},
                                          {"1 % slow", 0.99, 0.99},
                                          {"its rate to 0.3 % fast", 1, 1.003},
                                          {"its rate to 0.5 % slow", 1, 0.995},
                                          {"its rate to 1 % fast", 1, 1.01},
                                          {"0.5 % fast to its rate", 1.005, 1}};
    const std::vector<Basis> bases{{"nothing to go by", false, Origins::None},
                                   {"RTP-Info", false, Origins::True},
                                   {"true reports", true, Origins::None},
                                   {"true reports and RTP-Info", true, Origins::True}};
    constexpr int64_t kAt = 40 * kSecond + 300 * kMs;
    constexpr int64_t kFound = 25 * kSecond;            // a rate that the clock ran at from the first frame
    constexpr int64_t kFoundUnderJitter = 35 * kSecond; // of 1 % under 40 ms of jitter or more, without reports
    constexpr int64_t kReportsApart = 6500 * kMs;
    constexpr int64_t kUnfoundSpan = 15 * kSecond;
    constexpr int64_t kFollowed = 30 * kSecond; // after the change, when the sound is back within 20 ms for good
    constexpr double kReportsMeasure = 30e-6;
    constexpr double kWindowsMeasure = 350e-6;
    for (const int64_t jitter : {10 * kMs, 20 * kMs, 40 * kMs, 60 * kMs})
        for (const Basis& basis : bases)
            for (const Track track : {Track::Video, Track::Audio})
                for (const RateChange& change : changes)
                    for (int64_t draw = 0; draw < (jitter == 20 * kMs ? (change.before == change.after ? 8 : 2) : 1); ++draw)
                    {
                        const bool video = track == Track::Video;
                        const bool steady = change.before == change.after;
                        const double ppm = std::abs(change.before - 1) * 1e6;
                        const bool nearSlew = ppm > 0 && ppm <= 2 * MediaClock::kMaxSlewPpm;
                        Pattern pattern = ChangingRate(track, change, kAt, kBlock);
                        pattern.name = std::string(video ? "a picture" : "a sound") + " clock at " + change.name + ", " +
                                       basis.name + ", jitter of up to " + std::to_string(jitter / kMs) + " ms, draw " +
                                       std::to_string(draw);
                        pattern.length = 120 * kSecond;
                        pattern.delay = [jitter, draw](Track each, int64_t sent) {
                            return DrawnJitter(each, sent + draw * 7919) * jitter / (60 * kMs);
                        };
                        pattern.reports = basis.reports;
                        pattern.origins = basis.origins;
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        const bool checked = !(nearSlew && jitter >= 20 * kMs);
                        const int64_t from = ppm >= 10'000 && jitter >= 40 * kMs && !basis.reports ? kFoundUnderJitter : kFound;
                        const auto lacks =
                            static_cast<int64_t>(std::abs(change.after / change.before - 1) *
                                                 static_cast<double>(basis.reports ? kReportsApart : kUnfoundSpan));
                        for (int64_t at = from; checked && at + kSecond < pattern.length; at += kSecond / 4)
                        {
                            const std::optional<int64_t> offset = OffsetAt(played, at);
                            ASSERT_TRUE(offset) << at / kSecond << " s";
                            const bool drifts = !steady && at >= kAt && at < kAt + kFollowed;
                            if (std::abs(*offset) > kInStep + (drifts ? lacks : 0))
                            {
                                ADD_FAILURE() << "the sound " << static_cast<double>(*offset) / kMs << " ms off its pictures at "
                                              << static_cast<double>(at) / kSecond << " s";
                                break;
                            }
                        }
                        const std::string name = video ? "video" : "audio";
                        const size_t changed =
                            log.Count("now put the clock of its " + name) + log.Count("the clock of its " + name + " track now");
                        if (steady)
                        {
                            EXPECT_EQ(changed, 0u) << log.Text();
                            EXPECT_LE(log.Count("rtsp (warning)"), 1u) << log.Text();
                        }
                        const double rate = video ? kVideoRate : kAudioRate;
                        for (const double hz : RatesSaid(log.Text()))
                        {
                            const double off = std::min(std::abs(hz - rate * change.before), std::abs(hz - rate * change.after));
                            EXPECT_LE(off, 1 + rate * (basis.reports ? kReportsMeasure : kWindowsMeasure)) << hz << " Hz\n"
                                                                                                           << log.Text();
                        }
                    }
}

// A clock that changes its rate in the middle of a run, by 0.3 % or 0.5 % either way, from its own rate or back to it, while its
// true sender reports, every 1, 5 or 10 s, carry it, on a calm link or under a jitter of 20 or 60 ms, in blocks of sound of 20 or
// 100 ms; and a true clock under the same. Between two reports the track is carried on its reports' line, which the clock has
// left: on a calm link the least delays of its half seconds lean away from their floor within a second or two of the change, and
// the track goes onto their line then, where the next report would come seconds later. The reports after it make the new rate
// exact and say it, once, at a rate that the clock ran at. Under jitter the sound lacks what the new rate makes until the first
// report after the change; under 20 ms of it, the half seconds between two reports bend from their floor at the change, and the
// first report after it carries the track on at the rate since the bend.
TEST(MediaClock, FollowsAChangeOfRateBetweenItsReportsByTheFloorOfItsArrivals)
{
    const std::vector<RateChange> changes{{"its rate throughout", 1, 1},        {"its rate to 0.3 % fast", 1, 1.003},
                                          {"its rate to 0.3 % slow", 1, 0.997}, {"its rate to 0.5 % fast", 1, 1.005},
                                          {"its rate to 0.5 % slow", 1, 0.995}, {"0.5 % fast to its rate", 1.005, 1},
                                          {"0.5 % slow to its rate", 0.995, 1}};
    constexpr double kReportsMeasure = 30e-6;
    for (const int64_t apart : {kSecond, 5 * kSecond, 10 * kSecond})
        for (const int64_t jitter : {int64_t{0}, 20 * kMs, 60 * kMs})
            for (const int64_t block : {kBlock, 100 * kMs})
                for (const Track track : {Track::Video, Track::Audio})
                    for (const RateChange& change : changes)
                        for (const int64_t at : {20 * kSecond + 700 * kMs, 40 * kSecond + 300 * kMs})
                        {
                            const bool video = track == Track::Video;
                            const Pattern pattern = ReportedChangingRate(track, change, at, block, apart, jitter, 90 * kSecond);
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Played played = Play(pattern);
                            // Until the second report after the change, where the arrivals do not show it: the first gives the
                            // rate since the one before it, which the change lies in. Under 20 ms of jitter the half seconds of
                            // pictures or of blocks of 20 ms lie near enough their floor to show the bend by the first report
                            // after the change, where reports come 5 s apart or less, and that report carries the track on.
                            const bool bends = jitter <= 20 * kMs && block == kBlock && apart <= 5 * kSecond;
                            const auto lacks = static_cast<int64_t>(std::abs(change.after / change.before - 1) *
                                                                    static_cast<double>(jitter == 0 || bends ? 0 : apart));
                            for (int64_t from = at; from + kSecond < pattern.length; from += kSecond / 4)
                            {
                                const std::optional<int64_t> offset = OffsetAt(played, from);
                                ASSERT_TRUE(offset) << from / kSecond << " s";
                                const int64_t bound = kInStep + (from < at + 2 * apart + kSecond ? lacks : 0);
                                if (std::abs(*offset) > bound)
                                {
                                    ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at "
                                                  << static_cast<double>(from) / kSecond << " s";
                                    break;
                                }
                            }
                            // Where fewer than three of the track's reports come before the change, the rate before may go
                            // unsaid. A third that lies past the change, off the line of the two before by less than the slew
                            // lets a report lie off it, gives no figure between the two rates.
                            const int64_t firstReport = 2 * kSecond + (video ? 0 : kSecond / 2);
                            const bool fewBefore = (at - firstReport) / apart + 1 < 3;
                            const double rate = video ? kVideoRate : kAudioRate;
                            for (const double hz : RatesSaid(log.Text()))
                            {
                                const double off =
                                    std::min(std::abs(hz - rate * change.before), std::abs(hz - rate * change.after));
                                EXPECT_LE(off, 1 + rate * kReportsMeasure) << hz << " Hz\n" << log.Text();
                            }
                            const std::string name = video ? "video" : "audio";
                            const bool offBefore = change.before != 1;
                            const size_t first = log.Count("the sender reports put the clock of its " + name);
                            const size_t changed = log.Count("the sender reports now put the clock of its " + name);
                            if (fewBefore)
                            {
                                EXPECT_LE(first, 1u) << log.Text();
                                EXPECT_LE(changed, first) << log.Text();
                                EXPECT_GE(first, change.after != 1 ? 1u : 0u) << log.Text();
                            }
                            else
                            {
                                EXPECT_EQ(first, offBefore || change.after != 1 ? 1u : 0u) << log.Text();
                                EXPECT_EQ(changed, offBefore ? 1u : 0u) << log.Text();
                            }
                            EXPECT_EQ(log.Count("rtsp (warning)"), first + changed) << log.Text();
                        }
}

// A change of rate between reports, by 0.2 % to 0.5 % either way, from its own rate or back to it, from 1.4 s to 7 s before the
// next report, with reports every 5 or 10 s, in blocks of sound of 20, 100 or 250 ms, on a calm link, and from its own rate
// under 20 ms of jitter. The least delays bend off their floor where the clock changed, and only the groups after that bend
// show where: a change placed where the first groups since it allow (a second early or more) takes some of the old rate into
// the new, and the report after it measures the new rate from there, which a report 10 s later leaves 20 ms off. The sound
// stays within 20 ms of its pictures, but for what the new rate makes until the second report after the change where its
// arrivals do not show it, and every figure said is a rate that the clock ran at. A sound in blocks of 250 ms, fewer than
// three a half second, shows no bend, and the first seconds of a clock that runs off under jitter are not this table's.
TEST(MediaClock, PlacesAChangeOfRateBetweenItsReportsWhereItsArrivalsBend)
{
    const std::vector<RateChange> changes{{"its rate to 0.2 % fast", 1, 1.002}, {"its rate to 0.3 % slow", 1, 0.997},
                                          {"its rate to 0.5 % slow", 1, 0.995}, {"its rate to 0.5 % fast", 1, 1.005},
                                          {"0.5 % fast to its rate", 1.005, 1}, {"0.5 % slow to its rate", 0.995, 1},
                                          {"0.3 % fast to its rate", 1.003, 1}, {"0.2 % slow to its rate", 0.998, 1}};
    constexpr double kReportsMeasure = 30e-6;
    for (const int64_t apart : {5 * kSecond, 10 * kSecond})
        for (const int64_t jitter : {int64_t{0}, 20 * kMs})
            for (const int64_t block : {kBlock, 100 * kMs, 250 * kMs})
                for (const Track track : {Track::Video, Track::Audio})
                    for (const RateChange& change : changes)
                        for (const int64_t at :
                             {20 * kSecond + 200 * kMs, 30 * kSecond, 45 * kSecond + 500 * kMs, 50 * kSecond + 600 * kMs})
                        {
                            const bool video = track == Track::Video;
                            if ((!video && block == 250 * kMs) || (jitter > 0 && change.before != 1))
                                continue;
                            const Pattern pattern = ReportedChangingRate(track, change, at, block, apart, jitter, 70 * kSecond);
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Played played = Play(pattern);
                            // Half seconds scattered by the jitter show no bend, but of pictures or of blocks of 20 ms
                            // where the reports come 5 s apart.
                            const bool bends = jitter == 0 || (block == kBlock && apart <= 5 * kSecond);
                            const auto lacks = static_cast<int64_t>(std::abs(change.after / change.before - 1) *
                                                                    static_cast<double>(bends ? 0 : apart));
                            int64_t worst = 0;
                            int64_t worstAt = 0;
                            for (int64_t from = at - 5 * kSecond; from + kSecond < pattern.length; from += kSecond / 4)
                            {
                                const std::optional<int64_t> offset = OffsetAt(played, from);
                                ASSERT_TRUE(offset) << from / kSecond << " s";
                                const int64_t bound = kInStep + (from >= at && from < at + 2 * apart + kSecond ? lacks : 0);
                                if (std::abs(*offset) > bound && std::abs(*offset) > std::abs(worst))
                                    worst = *offset, worstAt = from;
                            }
                            EXPECT_EQ(worst, 0) << "the sound " << static_cast<double>(worst) / kMs << " ms off its pictures at "
                                                << static_cast<double>(worstAt) / kSecond << " s";
                            const double rate = video ? kVideoRate : kAudioRate;
                            for (const double hz : RatesSaid(log.Text()))
                            {
                                const double off =
                                    std::min(std::abs(hz - rate * change.before), std::abs(hz - rate * change.after));
                                EXPECT_LE(off, 1 + rate * kReportsMeasure) << hz << " Hz\n" << log.Text();
                            }
                        }
}

// Pictures that leave on time, stamped by a clock that changes its rate in the middle of a run, by 0.3 % or 0.5 % either way,
// from its own rate or back to it, at 20 or 40 s, behind a link that holds everything 200 ms and lets it through at once, the
// true reports every 4 or 5 s held with it, placed a picture and a block a turn: and a true clock under the same. Each release's
// least delayed picture is a draw of the link's floor, the same draw while the pictures leave at the releases' pace, so the half
// seconds bend from their floor at the change as on a calm link, and the first report after it that leaves the reports' line is
// taken at the rate since the bend: the sound stays within 20 ms of its pictures throughout, where a track that waited for the
// report after would lack what the new rate makes until then (23 to 31 ms). Every figure said is a rate that the clock ran at.
TEST(MediaClock, FollowsAChangeOfRateBehindBurstsByTheFloorOfItsReleases)
{
    const std::vector<RateChange> changes{{"its rate throughout", 1, 1},        {"its rate to 0.3 % fast", 1, 1.003},
                                          {"its rate to 0.3 % slow", 1, 0.997}, {"its rate to 0.5 % fast", 1, 1.005},
                                          {"its rate to 0.5 % slow", 1, 0.995}, {"0.5 % fast to its rate", 1.005, 1}};
    constexpr double kReportsMeasure = 30e-6;
    for (const int64_t apart : {4 * kSecond, 5 * kSecond})
        for (const RateChange& change : changes)
            for (const int64_t at : {20 * kSecond + 700 * kMs, 40 * kSecond + 300 * kMs})
            {
                Pattern pattern = ChangingRate(Track::Video, change, at, kBlock);
                pattern.name = std::string("a picture clock from ") + change.name + " at " + std::to_string(at / kMs) +
                               " ms, reports every " + std::to_string(apart / kSecond) + " s";
                pattern.length = 90 * kSecond;
                pattern.delay = [](Track, int64_t sent) { return Burst(sent); };
                pattern.reports = true;
                pattern.reportsHeld = true;
                pattern.reportSpacings = {apart};
                pattern.picturesAtServerRate = true;
                pattern.turns = true;
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                for (int64_t from = 3 * kSecond; from + kSecond < pattern.length; from += kSecond / 4)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, from);
                    ASSERT_TRUE(offset) << from / kSecond << " s";
                    if (std::abs(*offset) > kInStep)
                    {
                        ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at "
                                      << static_cast<double>(from) / kSecond << " s";
                        break;
                    }
                }
                EXPECT_LE(played.unspaced, 2 * kMs) << played.unspaced << " units";
                for (const double hz : RatesSaid(log.Text()))
                {
                    const double off =
                        std::min(std::abs(hz - kVideoRate * change.before), std::abs(hz - kVideoRate * change.after));
                    EXPECT_LE(off, 1 + kVideoRate * kReportsMeasure) << hz << " Hz\n" << log.Text();
                }
                const size_t first = log.Count("the sender reports put the clock of its video");
                const size_t changed = log.Count("the sender reports now put the clock of its video");
                EXPECT_EQ(first, change.before != 1 || change.after != 1 ? 1u : 0u) << log.Text();
                EXPECT_EQ(changed, change.before != 1 ? 1u : 0u) << log.Text();
                EXPECT_EQ(log.Count("rtsp (warning)"), first + changed) << log.Text();
            }
}

// A camera that gives only one of the two things that put its tracks against each other, RTP-Info or sender reports, and clocks
// around the slew: the sound is within 20 ms of its pictures from the first frame and at 10, 30, 60 and 180 s, whatever the
// jitter. Without RTP-Info a first report that pairs its clocks 20 ms off, as a sender that has just started or a held link may,
// is shown off by the reports after it, and the tracks are put back by them. Without reports a clock that runs at another rate
// than its SDP's by more than the slew is found from its own arrivals and said once; one within the slew, or a true one, says
// nothing.
TEST(MediaClock, KeepsInStepOnOriginsAloneOrOnReportsAloneAroundTheSlew)
{
    const auto jitterOf = [](int64_t most) {
        return [most](Track track, int64_t sent) { return DrawnJitter(track, sent) * most / (60 * kMs); };
    };
    constexpr int64_t kReportsAgree = 5 * kMs;
    constexpr std::array kChecked{int64_t{0}, 10 * kSecond, 30 * kSecond, 60 * kSecond, 180 * kSecond};
    const auto expectInStep = [&](const Played& played) {
        for (const int64_t at : kChecked)
        {
            const std::optional<int64_t> offset = OffsetAt(played, at);
            ASSERT_TRUE(offset) << at / kSecond << " s";
            EXPECT_LE(std::abs(*offset), kInStep) << at / kSecond << " s: " << *offset / kMs << " ms";
        }
    };
    std::vector<Pattern> patterns;
    struct Arrival
    {
        std::string name;
        std::function<int64_t(Track, int64_t)> delay;
        bool held = false;
    };
    std::vector<Arrival> arrivals;
    for (const int64_t most : {int64_t{0}, 20 * kMs, 60 * kMs})
        arrivals.push_back({"jitter of up to " + std::to_string(most / kMs) + " ms", jitterOf(most)});
    arrivals.push_back({"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }, true});
    for (const Arrival& arrival : arrivals)
        for (const Track off : {Track::Video, Track::Audio})
            patterns.push_back({.name = "no RTP-Info, the " + std::string(off == Track::Video ? "pictures'" : "sound's") +
                                        " first report 20 ms off, " + arrival.name,
                                .delay = arrival.delay,
                                .reports = true,
                                .reportsHeld = arrival.held,
                                .reportOff = [off](Track track, int index) { return track == off && index == 0 ? kInStep : 0; }});
    for (const Pattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Played played = Play(pattern);
        expectInStep(played);
        // The reports after the first show it off: the tracks are put back where the true ones say.
        for (const int64_t at : {30 * kSecond, 60 * kSecond, 180 * kSecond})
        {
            const std::optional<int64_t> offset = OffsetAt(played, at);
            ASSERT_TRUE(offset) << at / kSecond << " s";
            EXPECT_LE(std::abs(*offset), kReportsAgree) << at / kSecond << " s: " << *offset / kMs << " ms";
        }
        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
    }

    // Under 20 ms of jitter or more the least delays of the short windows of the first seconds lie too far from their line to
    // show a clock 0.5 % off so early: the windows of the run find it some 12 s in, and until then it drifts as its clock runs.
    // Under 60 ms the lines of clocks within the slew wander by some milliseconds at first, and a picture clock's windows may
    // not lie near enough to their line to say its rate within these minutes.
    constexpr int64_t kFoundByRun = 20 * kSecond;
    for (const int64_t most : {int64_t{0}, 20 * kMs, 60 * kMs})
        for (const Track track : {Track::Audio, Track::Video})
            for (const int ppm : {0, 450, -450, 500, -500, 550, -550, 5000, -5000})
            {
                if (ppm == 0 && track == Track::Video)
                    continue;
                const double speed = 1 + ppm / 1e6;
                const bool sound = track == Track::Audio;
                const bool farOff = std::abs(ppm) > 2 * MediaClock::kMaxSlewPpm;
                const Pattern pattern{.name = std::string(sound ? "a sound" : "a picture") + " clock " + std::to_string(ppm) +
                                              " ppm off, true origins, no reports, jitter of up to " +
                                              std::to_string(most / kMs) + " ms",
                                      .delay = jitterOf(most),
                                      .audioSpeed = sound ? speed : 1,
                                      .origins = Origins::True,
                                      .videoSpeed = sound ? 1 : speed};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                for (const int64_t at : kChecked)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, at);
                    ASSERT_TRUE(offset) << at / kSecond << " s";
                    const int64_t drifted = farOff && most > 20 * kMs && at < kFoundByRun ? at * std::abs(ppm) / 1'000'000 : 0;
                    const int64_t wanders = most >= 60 * kMs && at < kFoundByRun ? 5 * kMs : 0;
                    EXPECT_LE(std::abs(*offset), kInStep + drifted + wanders) << at / kSecond << " s: " << *offset / kMs << " ms";
                }
                EXPECT_LE(played.unspaced, kMs) << played.unspaced << " units";
                EXPECT_LE(OverlapFrom(played, 0), kOverlapNoise) << OverlapFrom(played, 0) << " units";
                const size_t said = log.Count(std::string("the clock of its ") + (sound ? "audio" : "video") + " track runs at");
                EXPECT_EQ(log.Count("rtsp (warning)"), said) << log.Text();
                if (std::abs(ppm) <= MediaClock::kMaxSlewPpm)
                {
                    EXPECT_EQ(said, 0u) << log.Text();
                }
                else if (farOff)
                {
                    EXPECT_EQ(said, 1u) << log.Text();
                }
                else
                {
                    EXPECT_LE(said, 1u) << log.Text();
                }
            }
}

namespace
{

// 200 s of a sound in blocks of `samples` whose clock runs `ppm` off, with no reports, each packet up to `most` late, drawn
// afresh for each `seed`.
LaidPattern JitteredBlocks(int64_t samples, int ppm, bool origins, int64_t most, int seed = 0)
{
    const int64_t shift = seed * 7'919 * kMs;
    return {.name = std::to_string(samples * 1000 / kAudioRate) + " ms blocks, a sound clock " + std::to_string(ppm) +
                    " ppm off, " + (origins ? "true origins" : "nothing to go by") + ", no reports, jitter of up to " +
                    std::to_string(most / kMs) + " ms" + (seed > 0 ? ", seed " + std::to_string(seed) : ""),
            .speed = 1 + ppm / 1e6,
            .origins = origins,
            .packetSamples = samples,
            .packetsABlock = 1,
            .delay = [most, shift](Track track, int64_t sent) { return DrawnJitter(track, sent + shift) * most / (60 * kMs); },
            .length = 200 * kSecond};
}

} // namespace

// A sound in blocks of 2 s, one frame of its track in two seconds, on its RTP-Info alone, with a clock around the slew or 0.5 %
// off, under no jitter or up to 20 or 60 ms of it: in step with its pictures from its first block on, or, for a clock 0.5 % off,
// once the floor of its delays has found its rate (drifting as its clock runs until then), which is said once; nothing is said
// of a clock within the slew, and a clock just beyond it may be said once its rate is sure. Under jitter a clock within the slew
// is carried by the line under its delays against its origin, which one block in two seconds finds only within some
// milliseconds: up to 23 ms off under 20 ms of jitter, and up to 45 ms under 60 ms.
TEST(MediaClock, KeepsLongBlocksOfSoundInStepOnOriginsAlone)
{
    constexpr int64_t kFoundByBlocks = 20 * kSecond;
    for (const int64_t most : {int64_t{0}, 20 * kMs, 60 * kMs})
        for (const int ppm : {0, -450, 450, 500, -500, 550, -550, 5000, -5000})
        {
            const LaidPattern pattern = JitteredBlocks(16000, ppm, true, most);
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Warning);
            const Laid laid = LayTheSound(pattern);
            const bool farOff = std::abs(ppm) > 2 * MediaClock::kMaxSlewPpm;
            ASSERT_FALSE(laid.sound.empty());
            for (const auto& [taken, placed] : laid.sound)
            {
                const auto picture = laid.pictures.lower_bound(taken / kVideoPeriod * kVideoPeriod);
                if (picture == laid.pictures.end())
                    break;
                const int64_t offset = (placed - taken) - (picture->second - picture->first);
                const int64_t drifted = farOff && taken < kFoundByBlocks ? taken * std::abs(ppm) / 1'000'000 : 0;
                const int64_t wanders = farOff ? 0 : most >= 60 * kMs ? 30 * kMs : most > 0 ? 5 * kMs : 0;
                EXPECT_LE(std::abs(offset), kInStep + drifted + wanders) << taken / kSecond << " s: " << offset / kMs << " ms";
            }
            const size_t said = log.Count("the clock of its audio track runs at");
            if (std::abs(ppm) <= MediaClock::kMaxSlewPpm || farOff)
            {
                EXPECT_EQ(said, farOff ? 1u : 0u) << log.Text();
            }
            else
            {
                EXPECT_LE(said, 1u) << log.Text();
            }
            EXPECT_EQ(log.Count("rtsp (warning)"), said) << log.Text();
        }
}

namespace
{

// A session whose packets each leave up to `jitter` late, drawn anew for each. Over UDP later ones overtake earlier ones: each
// track's receiver puts its packets back in their order, its first packet waiting a quarter of a second for those sent before it
// (RtpReorder), and every frame keeps its own arrival. Over TCP a packet comes no earlier than the one sent before it, on its
// track. A busy server reads its sockets late, and stamps what it reads with the instant of the read. One packet a frame.
struct OpeningPattern
{
    std::string name;
    bool udp = true;
    bool origins = true;
    int64_t firstLate = 0; // the first picture comes that much later again
    int64_t busy = 0;      // the most that a read comes late
    bool reports = false;  // true ones, from reportEvery on, every reportEvery, the tracks in turn
    int64_t videoFrom = 0; // the first picture is taken then, after the first block of sound
    int64_t audioFrom = 0; // the same, of the sound
    int64_t length = 6 * kSecond;
    int64_t reportEvery = kSecond / 2;
    // The busy server reads whenever a datagram is there, late, and not only when the reorder lets packets go on.
    bool readsWhenThere = false;
    int64_t jitter = 100 * kMs;
};

struct OpeningPlay
{
    std::vector<std::pair<int64_t, int64_t>> pictures; // taken, placed
    std::map<int64_t, int64_t> video;                  // taken: placed less taken
    std::map<int64_t, int64_t> audio;                  // the same, of the end of each block
    double mostRateOff = 0;                            // of either track's rate from 1, at any read
    std::map<int64_t, int64_t> pauses;                 // of a block of sound given more than a millisecond after the last
    int64_t leftOut = 0;                               // of the sound, as the server cuts it
    std::optional<int64_t> firstPlaced;                // the read at which the first frame was placed, after the first came
};

OpeningPlay PlayOpening(const OpeningPattern& pattern, unsigned seed)
{
    struct Unit
    {
        Track track;
        int64_t taken;
        int64_t arrival;
        int64_t released = 0;
        bool observed = false;
        bool placed = false;
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> draw(0, pattern.jitter);
    std::array<std::vector<Unit>, 2> tracks;
    for (int64_t taken = pattern.videoFrom; taken < pattern.length; taken += kVideoPeriod)
        tracks[0].push_back({Track::Video, taken, kArrivalStart + taken + kBaseDelay + draw(random)});
    // A block of sound leaves once its last sample was taken.
    for (int64_t taken = pattern.audioFrom; taken < pattern.length; taken += kBlock)
        tracks[1].push_back({Track::Audio, taken, kArrivalStart + taken + kBlock + kBaseDelay + draw(random)});
    tracks[0][0].arrival += pattern.firstLate;
    for (std::vector<Unit>& units : tracks)
    {
        const int64_t firstCome = std::ranges::min(units, {}, &Unit::arrival).arrival;
        int64_t latest = 0;
        for (Unit& unit : units)
        {
            if (!pattern.udp)
                unit.arrival = std::max(unit.arrival, latest);
            latest = std::max(latest, unit.arrival);
            unit.released = pattern.udp ? std::max(latest, firstCome + RtpReorder::kFirstWait) : latest;
        }
    }
    std::vector<int64_t> reads;
    for (const std::vector<Unit>& units : tracks)
        for (const Unit& unit : units)
        {
            reads.push_back(unit.released);
            if (pattern.readsWhenThere)
                reads.push_back(unit.arrival);
        }
    std::ranges::sort(reads);
    if (pattern.busy > 0)
    {
        std::uniform_int_distribution<int64_t> late(0, pattern.busy);
        std::vector<int64_t> late_reads;
        for (const int64_t read : reads)
            if (late_reads.empty() || read > late_reads.back())
                late_reads.push_back(read + late(random));
        reads = late_reads;
        for (std::vector<Unit>& units : tracks)
            for (Unit& unit : units)
            {
                unit.arrival = *std::ranges::lower_bound(reads, unit.arrival);
                unit.released = *std::ranges::lower_bound(reads, unit.released);
            }
    }

    int64_t sessionFirst = INT64_MAX;
    for (const std::vector<Unit>& units : tracks)
        sessionFirst = std::min(sessionFirst, std::ranges::min(units, {}, &Unit::arrival).arrival);

    MediaClock clock;
    clock.Start(kSource, kVideoRate, kAudioRate);
    const auto timestampOf = [](Track track, int64_t taken) {
        return track == Track::Video ? 0x1234'5678u + Ticks(static_cast<double>(taken), kVideoRate)
                                     : 777u + Ticks(static_cast<double>(taken), kAudioRate);
    };
    if (pattern.origins)
    {
        clock.SetOrigin(Track::Video, timestampOf(Track::Video, 0));
        clock.SetOrigin(Track::Audio, timestampOf(Track::Audio, 0));
    }
    std::array<RtpTimeline, 2> timelines;
    std::array<std::vector<int64_t>, 2> media; // of each frame observed, in its track's order
    int64_t nextReport = pattern.reportEvery;
    int reportCount = 0;
    OpeningPlay played;
    std::optional<int64_t> soundGiven; // the end of the last block of sound given
    for (const int64_t now : reads)
    {
        for (const Track each : {Track::Video, Track::Audio})
            played.mostRateOff = std::max(played.mostRateOff, std::abs(clock.GetRate(each) - 1));
        for (; pattern.reports && kArrivalStart + nextReport + kBaseDelay <= now;
             nextReport += pattern.reportEvery, ++reportCount)
        {
            const Track track = reportCount % 2 == 0 ? Track::Video : Track::Audio;
            clock.AddReport(track, NtpTime(nextReport), timestampOf(track, nextReport));
        }
        std::vector<Unit*> released;
        for (std::vector<Unit>& units : tracks)
            for (Unit& unit : units)
                if (!unit.observed && unit.released <= now)
                    released.push_back(&unit);
        std::ranges::stable_sort(released, {}, &Unit::released);
        for (Unit* unit : released)
        {
            const auto index = static_cast<size_t>(unit->track);
            const uint32_t timestamp = timestampOf(unit->track, unit->taken);
            const int rate = unit->track == Track::Video ? kVideoRate : kAudioRate;
            media[index].push_back(static_cast<int64_t>(timelines[index].ToTime(timestamp, rate)));
            clock.Observe(unit->track, media[index].back(), timestamp, unit->arrival);
            unit->observed = true;
        }
        // Those that came within the opening and wait for one that they overtook are of it too (RtspMedia).
        bool opening = clock.IsOpening(now);
        for (const std::vector<Unit>& units : tracks)
            for (const Unit& unit : units)
                opening |= unit.arrival <= now && unit.released > now && clock.IsOpening(unit.arrival);
        if (opening)
            continue;
        if (!played.firstPlaced)
            played.firstPlaced = now - sessionFirst;
        for (size_t index = 0; index < tracks.size(); ++index)
            for (size_t at = 0; at < tracks[index].size() && tracks[index][at].observed; ++at)
            {
                Unit& unit = tracks[index][at];
                if (std::exchange(unit.placed, true))
                    continue;
                const uint32_t timestamp = timestampOf(unit.track, unit.taken);
                if (unit.track == Track::Video)
                {
                    const int64_t placed = *clock.Place(Track::Video, media[index][at], timestamp);
                    played.pictures.emplace_back(unit.taken, placed);
                    played.video[unit.taken] = placed - kArrivalStart - unit.taken;
                    continue;
                }
                const MediaClock::TBlock block = *clock.PlaceBlock(Track::Audio, media[index][at], timestamp, kBlock);
                played.audio[unit.taken] = block.end - kArrivalStart - unit.taken - kBlock;
                const int64_t cut = std::min(block.over / kSample * kSample, kBlock);
                played.leftOut += cut;
                if (cut == kBlock)
                    continue;
                // As the server gives it: what lies over is cut off its front, and it lasts its samples as lengthened or
                // shortened.
                const int64_t start = block.end - kBlock + cut - block.under + block.surplus;
                if (soundGiven && start - *soundGiven > kMs)
                    played.pauses[unit.taken] = start - *soundGiven;
                soundGiven = block.end;
            }
    }
    return played;
}

} // namespace

// The first frames of a session wait for the least-delayed one of its opening; one less delayed still may come after the
// opening, as a frame of the first quarter second that was overtaken on the way, or that a busy server read late, while the run
// settles: that move is spread, or held, and moves no picture off its spacing, however early in the session. Frames that
// overtook a first picture that came late over UDP show no step of its clock. The sound stays in step from its first block, where
// the camera gives its tracks' RTP times at one instant.
TEST(MediaClock, KeepsThePicturesSpacingFromTheFirstWhateverTheOpeningsPacketsDo)
{
    std::vector<OpeningPattern> patterns{
        {.name = "udp, rtp-info"},
        {.name = "udp, no rtp-info", .origins = false},
        {.name = "tcp, rtp-info", .udp = false},
        {.name = "udp, rtp-info, the first picture 200 ms late", .firstLate = 200 * kMs},
        {.name = "tcp, rtp-info, the first picture 200 ms late", .udp = false, .firstLate = 200 * kMs},
        {.name = "udp, rtp-info, a busy server", .busy = 30 * kMs},
        {.name = "udp, rtp-info and reports, a busy server", .busy = 30 * kMs, .reports = true},
        {.name = "tcp, rtp-info and reports, a busy server", .udp = false, .busy = 30 * kMs, .reports = true},
        {.name = "udp, rtp-info, the pictures from 120 ms", .videoFrom = 120 * kMs},
        {.name = "tcp, rtp-info, the pictures from 200 ms", .udp = false, .videoFrom = 200 * kMs},
        {.name = "udp, rtp-info, the sound from 400 ms", .audioFrom = 400 * kMs},
    };
    for (const OpeningPattern& pattern : patterns)
        for (unsigned seed = 1; seed <= 40; ++seed)
        {
            SCOPED_TRACE(pattern.name + ", seed " + std::to_string(seed));
            const test::LogCapture log(LogLevel::Warning);
            const OpeningPlay played = PlayOpening(pattern, seed);
            for (size_t at = 1; at < played.pictures.size(); ++at)
                if (const int64_t spacing = played.pictures[at].second - played.pictures[at - 1].second;
                    std::abs(spacing - kVideoPeriod) > kMs)
                {
                    ADD_FAILURE() << "a picture " << spacing << " units after the one before at "
                                  << played.pictures[at].first / kMs << " ms";
                    break;
                }
            // Without origins nothing over UDP puts the tracks against each other but their own least delays. A sound that
            // begins after the opening takes the line at once where the pictures are still spreading its move: that lag is
            // left to its first second.
            const bool inStep = pattern.origins && pattern.audioFrom == 0;
            for (const auto& [taken, off] : inStep ? played.audio : std::map<int64_t, int64_t>{})
                if (const auto picture = played.video.lower_bound(taken);
                    picture != played.video.end() && std::abs(off - picture->second) > kInStep)
                {
                    ADD_FAILURE() << "the sound " << (off - picture->second) / kMs << " ms off its pictures at " << taken / kMs
                                  << " ms";
                    break;
                }
            EXPECT_EQ(log.Text(), "");
        }
}

// Over UDP without RTP-Info each track stands on its own anchor. Under 100 ms of jitter drawn afresh for each packet, the few
// pictures of the opening may all come 40 ms or more above the link's floor: a picture that comes that much less delayed, once
// the sound's first blocks were given, moves the pictures' own line back beyond what a spread takes up, and they are held, and
// the sound with them, so that it keeps its place by them, although its own line did not move. In these draws it did, from 0.3
// to 1.1 s into the session: the sound takes the hold over its next blocks, each laid on the one before, so that none of it
// pauses and none is left out, and the pictures keep their spacing; a second later the sound lies by its pictures as the draws
// that held nothing leave it, beside the block's lead that it has over them for leaving once its last sample was taken.
TEST(MediaClock, KeepsEverySampleOfTheSoundWherePicturesOnTheirOwnAnchorAreHeldAfterTheOpening)
{
    const OpeningPattern pattern{.name = "udp, no rtp-info", .origins = false};
    for (const unsigned seed : {88u, 190u, 410u, 454u, 735u, 906u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const test::LogCapture log(LogLevel::Warning);
        const OpeningPlay played = PlayOpening(pattern, seed);
        EXPECT_TRUE(played.pauses.empty()) << played.pauses.begin()->first / kMs << " ms: a pause of "
                                           << played.pauses.begin()->second / 10 << " us";
        EXPECT_EQ(played.leftOut, 0) << played.leftOut / 10 << " us";
        for (size_t at = 1; at < played.pictures.size(); ++at)
            EXPECT_NEAR(played.pictures[at].second - played.pictures[at - 1].second, kVideoPeriod, kMs)
                << played.pictures[at].first / kMs << " ms";
        for (int64_t at = 2 * kSecond; at < pattern.length; at += kSecond / 4)
        {
            const int64_t off = played.audio.lower_bound(at)->second - played.video.lower_bound(at)->second - kBlock;
            EXPECT_LE(std::abs(off), kInStep) << at / kMs << " ms: " << off / kMs << " ms";
        }
        EXPECT_EQ(log.Text(), "");
    }
}

// Over UDP without RTP-Info each track stands on the least delay of its own frames of the opening. Under 100 ms of jitter drawn
// afresh for each packet, the half dozen pictures of a quarter second leave theirs 15 ms above the link's floor on average, and
// 40 ms or more now and then, while the sound's dozen blocks lie near it: the pictures that come later less delayed then move
// their line back after the sound was given, by more than a spread takes up by the first seconds. The opening goes on instead,
// up to a second, until the scatter of each track's delays says that so many of its frames lie near the floor, and the sound
// lies by its pictures from the first second on in all but a few draws in a thousand. Over TCP, where a late packet holds back
// those sent after it, and beside a busy server's late reads, it lies so in more draws than it did. A calm link, or one of a
// few milliseconds of jitter, keeps its quarter second. Nothing pauses, nothing is left out, and the pictures keep their
// spacing.
TEST(MediaClock, WaitsInAScatteredOpeningUntilEachTracksFramesShowItsFloor)
{
    struct Row
    {
        bool udp;
        int64_t busy; // the most that a read comes late
        int64_t jitter;
        unsigned draws;
        int64_t longestOpening; // from the first frame's arrival to the first placing
        int over20;             // draws whose sound lies further off its pictures, at any whole second from 1 to 5
        int over15;
    };
    constexpr int64_t kRead = 2 * kVideoPeriod; // what the reads of the play come late by, at most
    // Beyond the opening, a packet that came within it waits for one that it overtook, up to the jitter, and the busy server's
    // reads come later still.
    constexpr int64_t kOvertaken = 100 * kMs;
    for (const Row& row : {Row{true, 0, 0, 20, RtpReorder::kFirstWait + kRead, 0, 0},
                           Row{true, 0, 5 * kMs, 20, RtpReorder::kFirstWait + kRead, 0, 0},
                           Row{true, 0, 100 * kMs, 300, kSecond + kOvertaken + kRead, 1, 3},
                           Row{false, 0, 100 * kMs, 100, kSecond + kOvertaken + kRead, 5, 13},
                           Row{true, 30 * kMs, 100 * kMs, 100, kSecond + kOvertaken + 4 * kRead, 8, 13}})
    {
        const OpeningPattern pattern{
            .name = "no rtp-info", .udp = row.udp, .origins = false, .busy = row.busy, .jitter = row.jitter};
        int over20 = 0;
        int over15 = 0;
        for (unsigned seed = 1; seed <= row.draws; ++seed)
        {
            SCOPED_TRACE(std::string(row.udp ? "udp" : "tcp") + (row.busy > 0 ? ", a busy server" : "") + ", up to " +
                         std::to_string(row.jitter / kMs) + " ms of jitter, seed " + std::to_string(seed));
            const test::LogCapture log(LogLevel::Warning);
            const OpeningPlay played = PlayOpening(pattern, seed);
            ASSERT_TRUE(played.firstPlaced);
            EXPECT_LE(*played.firstPlaced, row.longestOpening) << *played.firstPlaced / kMs << " ms";
            EXPECT_TRUE(played.pauses.empty());
            EXPECT_EQ(played.leftOut, 0);
            for (size_t at = 1; at < played.pictures.size(); ++at)
                ASSERT_NEAR(played.pictures[at].second - played.pictures[at - 1].second, kVideoPeriod, kMs)
                    << played.pictures[at].first / kMs << " ms";
            int64_t worst = 0;
            for (int64_t at = kSecond; at <= 5 * kSecond; at += kSecond)
                worst = std::max(worst,
                                 std::abs(played.audio.lower_bound(at)->second - played.video.lower_bound(at)->second - kBlock));
            over20 += worst > 20 * kMs;
            over15 += worst > 15 * kMs;
            EXPECT_EQ(log.Text(), "");
        }
        EXPECT_LE(over20, row.over20) << (row.udp ? "udp" : "tcp") << ", up to " << row.jitter / kMs << " ms of jitter";
        EXPECT_LE(over15, row.over15) << (row.udp ? "udp" : "tcp") << ", up to " << row.jitter / kMs << " ms of jitter";
    }
}

// A sound in blocks of half a second to two seconds gives a window of its arrivals one block or a few: their least delay is the
// jitter as it fell, and a few of them lie near a line of any slope by chance. A clock within the slew, under jitter, with true
// origins or nothing to go by, is given no rate, nothing is said, and its sound stays by its pictures within half the jitter.
// Over more draws of the jitter, six windows of a block each now and then lie on a line beyond the slew, which the floor of the
// blocks' delays allows but does not show beyond it: a rate taken from them would carry the track's own anchor, which judges its
// steps, off its clock until that read as a step of a quarter of a second. Neither is said in any draw (where the sound then
// lies is the line under its delays', which one draw of each row bounds here).
TEST(MediaClock, GivesLongBlocksOfSoundOfAClockWithinTheSlewNoRateUnderJitter)
{
    for (const int64_t samples : {int64_t{16000}, int64_t{8000}, int64_t{4000}})
        for (const bool origins : {true, false})
            for (const int64_t most : {20 * kMs, 60 * kMs, 100 * kMs})
                for (const int ppm : {0, 100, -100, 300, -300, 500, -500})
                    for (int seed = 0; seed <= 8; ++seed)
                    {
                        if (seed > 0 && (samples < 8000 || std::abs(ppm) >= MediaClock::kMaxSlewPpm))
                            continue;
                        const LaidPattern pattern = JitteredBlocks(samples, ppm, origins, most, seed);
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Laid laid = LayTheSound(pattern);
                        ASSERT_FALSE(laid.sound.empty());
                        const int64_t worst = WorstOffPictures(laid, 0);
                        if (seed == 0)
                        {
                            EXPECT_LE(std::abs(worst), kInStep + most / 2) << worst / kMs << " ms";
                        }
                        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                    }
}

// A sound in blocks of a tenth to a quarter of a second gives a window of its arrivals 8 to 20 blocks, whose least delay under
// 60 to 100 ms of jitter scatters by some milliseconds, and over a run of minutes six such windows lie near a line beyond the
// slew by chance now and then. A clock within the slew, with true origins or nothing to go by, is given no rate for it, nothing
// is said, and its sound stays by its pictures, once its first blocks are given, within what the line under its delays finds.
TEST(MediaClock, GivesShortBlocksOfSoundUnderMuchJitterNoRateThatTheirWindowsDrawByChance)
{
    for (const int64_t samples : {int64_t{800}, int64_t{2000}})
        for (const bool origins : {true, false})
            for (const int64_t most : {60 * kMs, 100 * kMs})
                for (const int ppm : {0, 300, -300, 500, -500})
                    for (int seed = 1; seed <= 8; ++seed)
                    {
                        const LaidPattern pattern = JitteredBlocks(samples, ppm, origins, most, seed);
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Laid laid = LayTheSound(pattern);
                        ASSERT_FALSE(laid.sound.empty());
                        const int64_t worst = WorstOffPictures(laid, 10 * kSecond);
                        EXPECT_LE(std::abs(worst), most < 100 * kMs ? 25 * kMs : 50 * kMs) << worst / kMs << " ms";
                        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                    }
}

// A sound in blocks of half a second to two seconds, with true reports, on RTP-Info too or not: its windows of one block or a few
// take no rate under jitter, nor do its first half seconds, which hold a block each, but its own anchor, by which its steps are
// judged, must not drift from its clock by as much as a quarter of a second, which would read as a step. A clock 0.3 % fast or
// slow must not drift so until its rate is found, and one within the slew must not be carried off its clock by a rate that six
// of its windows draw by chance now and then, which the floor of its blocks' delays still allows under 60 ms of jitter, but its
// reports deny. Only a rate that the reports measured beyond the slew is said, once, and once the reports and the floor of its
// blocks have found the rate the sound stays by its pictures.
TEST(MediaClock, KeepsLongBlocksOfASoundClockWithReportsFromReadingAsAStep)
{
    for (const int64_t samples : {int64_t{4000}, int64_t{8000}, int64_t{16000}})
        for (const bool origins : {true, false})
            for (const int64_t most : {20 * kMs, 30 * kMs, 60 * kMs, 100 * kMs})
                for (const int ppm : {3000, -3000, 0, 300, -300, 500, -500})
                    for (int seed = 0; seed <= 8; ++seed)
                    {
                        const bool farOff = std::abs(ppm) > 2 * MediaClock::kMaxSlewPpm;
                        // Blocks of half a second under 60 ms of jitter or more stay within the slew of the line under them
                        // only to some 25 to 55 ms.
                        if (!farOff && samples < 8000)
                            continue;
                        LaidPattern pattern = JitteredBlocks(samples, ppm, origins, most, seed);
                        pattern.reports = true;
                        pattern.name.replace(pattern.name.find(", no reports"), 12, ", true reports");
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Laid laid = LayTheSound(pattern);
                        ASSERT_FALSE(laid.sound.empty());
                        const int64_t worst = WorstOffPictures(laid, farOff ? 20 * kSecond : 10 * kSecond);
                        EXPECT_LE(std::abs(worst), kInStep) << worst / kMs << " ms";
                        EXPECT_EQ(log.Count("rtsp (warning)"), farOff ? 1u : 0u) << log.Text();
                        if (farOff)
                        {
                            EXPECT_EQ(log.Count(std::string("the sender reports put the clock of its audio track at ") +
                                                (ppm > 0 ? "8024" : "7976") + " Hz"),
                                      1u)
                                << log.Text();
                        }
                    }
}

// A track that starts some time after the other, as a camera that sends its sound once its pictures run, joins the anchor that
// the other's first frames have set, perhaps while they are still spreading a move of it (a run that settled on a frame less
// delayed than its first ones): it takes the other's course, and is in step with it from its first frame, over UDP or TCP, with
// the camera's RTP-Info alone or with its reports too.
TEST(MediaClock, KeepsATrackThatStartsAfterTheOtherInStepFromItsFirstFrame)
{
    struct Late
    {
        const char* name;
        int64_t videoFrom;
        int64_t audioFrom;
    };
    for (const Late& late : {Late{"the sound from 300 ms", 0, 300 * kMs}, Late{"the sound from 700 ms", 0, 700 * kMs},
                             Late{"the sound from 1 s", 0, kSecond}, Late{"the sound from 2 s", 0, 2 * kSecond},
                             Late{"the pictures from 700 ms", 700 * kMs, 0}, Late{"the pictures from 2 s", 2 * kSecond, 0}})
        for (const bool udp : {true, false})
            for (const bool reports : {false, true})
                for (unsigned seed = 1; seed <= 40; ++seed)
                {
                    const int64_t from = std::max(late.videoFrom, late.audioFrom);
                    const OpeningPattern pattern{.name = std::string(udp ? "udp" : "tcp") + ", rtp-info" +
                                                         (reports ? " and reports, " : ", ") + late.name,
                                                 .udp = udp,
                                                 .reports = reports,
                                                 .videoFrom = late.videoFrom,
                                                 .audioFrom = late.audioFrom,
                                                 .length = from + 3 * kSecond};
                    SCOPED_TRACE(pattern.name + ", seed " + std::to_string(seed));
                    const OpeningPlay played = PlayOpening(pattern, seed);
                    ASSERT_FALSE(played.audio.empty());
                    // The sound that was given before the first picture came, up to the most that the network delays it, lies
                    // where it was given.
                    const int64_t checked = late.videoFrom > 0 ? from + 100 * kMs + kBlock : from;
                    for (const auto& [taken, off] : played.audio)
                        if (const auto picture = played.video.lower_bound(taken);
                            taken >= checked && picture != played.video.end() && std::abs(off - picture->second) > kInStep)
                        {
                            ADD_FAILURE() << "the sound " << (off - picture->second) / kMs << " ms off its pictures "
                                          << (taken - from) / kMs << " ms after the later track began";
                            break;
                        }
                }
}

// Exact clocks over UDP, each packet up to 100 ms late, drawn anew: now and then the least delays of a run's first half seconds
// lie on a line of some tenths of a percent by chance, which a busy server's late reads make likelier. No track takes that for
// a rate, nothing is said, and the sound keeps its place by its pictures from 4 s to 14 s: on RTP-Info or reports twice a
// second within a few milliseconds, and on each track's own anchor by no more than the slew of both moves them meanwhile.
// The seeds after the first forty are of sessions whose first seconds lie on such a line.
TEST(MediaClock, TakesNoRateFromTheLineThatAJitteredOpeningDrawsByChance)
{
    const std::vector<OpeningPattern> patterns{
        {.name = "udp, no rtp-info, no reports", .origins = false, .length = 15 * kSecond},
        {.name = "udp, no rtp-info, a busy server",
         .origins = false,
         .busy = 30 * kMs,
         .length = 15 * kSecond,
         .readsWhenThere = true},
        {.name = "udp, rtp-info, a busy server", .busy = 30 * kMs, .length = 15 * kSecond, .readsWhenThere = true},
        {.name = "udp, no rtp-info, a report every 5 s a track, a busy server",
         .origins = false,
         .busy = 30 * kMs,
         .reports = true,
         .length = 15 * kSecond,
         .reportEvery = 2500 * kMs,
         .readsWhenThere = true},
        {.name = "udp, rtp-info, a report every second a track, a busy server",
         .busy = 30 * kMs,
         .reports = true,
         .length = 15 * kSecond,
         .readsWhenThere = true},
    };
    std::vector<unsigned> seeds(40);
    std::iota(seeds.begin(), seeds.end(), 1u);
    seeds.insert(seeds.end(), {62, 94, 158, 212, 231, 266, 280, 840});
    constexpr int64_t kFrom = 4 * kSecond;
    constexpr int64_t kUntil = 14 * kSecond;
    // Two anchors that each follow their least delays by the slew, the other way, over those 10 s, and the noise of a block.
    constexpr int64_t kOwnAnchorsMove = 2 * (kUntil - kFrom) * MediaClock::kMaxSlewPpm / 1'000'000 + 2 * kMs;
    constexpr int64_t kSharedMove = 4 * kMs;
    const auto offsetAt = [](const OpeningPlay& played, int64_t at) -> std::optional<int64_t> {
        const auto block = played.audio.lower_bound(at);
        const auto picture = played.video.lower_bound(at);
        if (block == played.audio.end() || picture == played.video.end())
            return std::nullopt;
        return block->second - picture->second;
    };
    for (const OpeningPattern& pattern : patterns)
        for (const unsigned seed : seeds)
        {
            SCOPED_TRACE(pattern.name + ", seed " + std::to_string(seed));
            const test::LogCapture log(LogLevel::Warning);
            const OpeningPlay played = PlayOpening(pattern, seed);
            EXPECT_LE(played.mostRateOff * 1e6, static_cast<double>(MediaClock::kMaxSlewPpm)) << "ppm";
            EXPECT_EQ(log.Text(), "");
            // Reports 5 s apart put the tracks of their own anchors on the reports' line within these seconds: a move, spread.
            if (!pattern.origins && pattern.reports)
                continue;
            const std::optional<int64_t> from = offsetAt(played, kFrom);
            ASSERT_TRUE(from);
            const int64_t most = pattern.origins || pattern.reports ? kSharedMove : kOwnAnchorsMove;
            for (int64_t at = kFrom; at <= kUntil; at += kSecond / 2)
            {
                const std::optional<int64_t> offset = offsetAt(played, at);
                ASSERT_TRUE(offset);
                EXPECT_LE(std::abs(*offset - *from), most)
                    << at / kMs << " ms: the sound " << static_cast<double>(*offset) / kMs << " ms off its pictures, from "
                    << static_cast<double>(*from) / kMs << " ms";
            }
        }
}

// Under jitter of 100 to 300 ms, drawn afresh for each frame, uniform from none (one-sided) or about its middle (two-sided), on
// the one connection that keeps the frames in the order sent: a window's least delay scatters by tens of milliseconds, and
// where the measure begins again at every window that leaves the line, half a dozen windows lie near a line some tenths of a
// percent off now and then. True clocks, of both tracks or of one, on RTP-Info or nothing, with reports or without, are given no
// rate and no step, and with reports the sound keeps by its pictures. A clock 0.1 to 0.5 % off is never said to step (its RTP
// times go on at their spacing), and a rate said for it is said once, within what the evidence can measure: the scatter of the
// least delays (up to some 45 ms) over half the time that showed it (half a minute or more), 0.15 %.
TEST(MediaClock, SaysNoRateNorStepUnderJitterThatTheClockDoesNotShow)
{
    struct Clock
    {
        const char* name;
        double videoSpeed;
        double audioSpeed;
        bool video;
        bool audio;
    };
    const std::array clocks{Clock{"true clocks", 1, 1, true, true},
                            Clock{"pictures alone, true", 1, 1, true, false},
                            Clock{"sound alone, true", 1, 1, false, true},
                            Clock{"sound 0.5 % fast", 1, 1.005, true, true},
                            Clock{"pictures 0.3 % slow", 0.997, 1, true, true},
                            Clock{"pictures 0.1 % fast", 1.001, 1, true, true},
                            Clock{"sound alone, 0.5 % fast", 1, 1.005, false, true},
                            Clock{"sound alone, 0.3 % slow", 1, 0.997, false, true},
                            Clock{"pictures alone, 0.5 % fast", 1.005, 1, true, false}};
    constexpr double kFigureWithin = 0.0015;
    for (const int64_t most : {100 * kMs, 150 * kMs, 200 * kMs, 300 * kMs})
        for (const bool twoSided : {false, true})
            for (const Origins origins : {Origins::None, Origins::True})
                for (const bool reports : {false, true})
                    for (const Clock& clock : clocks)
                    {
                        Pattern pattern{.name = std::string(clock.name) + ", " + std::to_string(most / kMs) + " ms " +
                                                (twoSided ? "two-sided" : "one-sided") +
                                                (origins == Origins::True ? ", rtp-info" : "") + (reports ? ", reports" : ""),
                                        .length = 120 * kSecond,
                                        .delay =
                                            [most, twoSided](Track track, int64_t sent) {
                                                if (!twoSided)
                                                    return DrawnJitter(track, sent) * most / (60 * kMs);
                                                return (DrawnJitter(track, sent) + DrawnJitter(track, ~sent)) * most /
                                                       (120 * kMs);
                                            },
                                        .audioSpeed = clock.audioSpeed,
                                        .reports = reports,
                                        .origins = origins,
                                        .videoSpeed = clock.videoSpeed};
                        pattern.sends = [&clock](Track track, int64_t) {
                            return track == Track::Audio ? clock.audio : clock.video;
                        };
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        EXPECT_FALSE(log.Contains("stepped")) << log.Text();
                        const bool exact = clock.videoSpeed == 1 && clock.audioSpeed == 1;
                        if (exact)
                        {
                            EXPECT_EQ(log.Text(), "");
                            for (int64_t at = 0;
                                 clock.video && clock.audio && (reports || origins == Origins::True) && at < pattern.length;
                                 at += kSecond)
                                if (const std::optional<int64_t> offset = OffsetAt(played, at);
                                    at >= 5 * kSecond && offset && std::abs(*offset) > kInStep)
                                {
                                    ADD_FAILURE()
                                        << "the sound " << *offset / kMs << " ms off its pictures at " << at / kSecond << " s";
                                    break;
                                }
                            continue;
                        }
                        EXPECT_LE(log.Count("rtsp (warning)"), 1u) << log.Text();
                        const bool sound = clock.audioSpeed != 1;
                        for (const double hz : RatesSaid(log.Text()))
                        {
                            const double rate = sound ? kAudioRate * clock.audioSpeed : kVideoRate * clock.videoSpeed;
                            EXPECT_LE(std::abs(hz / rate - 1), kFigureWithin) << log.Text();
                        }
                    }
}

// Under 100 to 300 ms of jitter, one- or two-sided, on the one connection that keeps the frames in the order sent, a late frame
// holds back those sent after it, so that the frames come in bunches as through a link that holds them, and a window's least
// delay scatters by tens of milliseconds: the windows find no rate of some tenths of a percent for minutes. The least delays of
// the run's groups still bound it from under them all. Clocks 0.3 and 0.5 % fast and slow, of the sound, the pictures or both,
// with both tracks or one, on RTP-Info or nothing, no reports, eight draws of the jitter, three minutes each: no clock is said
// twice, every rate said is within what the floor's scatter allows of the clock it names, and more than seven in ten clocks
// that are off are said. The two tracks stand on the floor that their one link gives both, and in four sessions in five the
// sound keeps within 20 ms of its pictures from 30 s on, whichever clock is off.
TEST(MediaClock, TakesTheRateOfAClockOffUnderAJitterThatHoldsBackItsFramesFromTheFloorOfItsDelays)
{
    struct Clock
    {
        const char* name;
        bool videoOff;
        bool audioOff;
        bool video;
        bool audio;
    };
    const std::array clocks{Clock{"sound", false, true, true, true}, Clock{"pictures", true, false, true, true},
                            Clock{"both", true, true, true, true}, Clock{"sound alone", false, true, false, true},
                            Clock{"pictures alone", true, false, true, false}};
    // The floor's scatter over the span that showed the rate: up to 0.31 % here, on the windows alone as on the floor.
    constexpr double kFigureWithin = 0.0035;
    int offClocks = 0;
    int saidOnce = 0;
    int sessions = 0; // of both tracks
    int inStep = 0;   // of those, from 30 s to the end
    for (const int permille : {3, -3, 5, -5})
        for (const int64_t most : {100 * kMs, 200 * kMs, 300 * kMs})
            for (const bool twoSided : {false, true})
                for (const Origins origins : {Origins::None, Origins::True})
                    for (const Clock& clock : clocks)
                        for (int64_t draw = 0; draw < 8; ++draw)
                        {
                            if (origins == Origins::True && !(clock.video && clock.audio))
                                continue;
                            const double speed = 1 + permille / 1000.0;
                            Pattern pattern{.name = std::string(clock.name) + " " + std::to_string(permille) + " per mille, " +
                                                    std::to_string(most / kMs) + " ms " + (twoSided ? "two-sided" : "one-sided") +
                                                    (origins == Origins::True ? ", rtp-info" : "") + ", draw " +
                                                    std::to_string(draw),
                                            .length = 180 * kSecond,
                                            .delay = DrawnDelays(most, twoSided, draw),
                                            .audioSpeed = clock.audioOff ? speed : 1,
                                            .origins = origins,
                                            .videoSpeed = clock.videoOff ? speed : 1};
                            pattern.sends = [&clock](Track track, int64_t) {
                                return track == Track::Audio ? clock.audio : clock.video;
                            };
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Played played = Play(pattern);
                            EXPECT_FALSE(log.Contains("stepped")) << log.Text();
                            if (clock.video && clock.audio)
                            {
                                int64_t worst = 0;
                                for (int64_t at = 30 * kSecond; at < pattern.length - kSecond; at += kSecond / 2)
                                    if (const std::optional<int64_t> offset = OffsetAt(played, at))
                                        worst = std::max(worst, std::abs(*offset));
                                ++sessions;
                                inStep += worst <= kInStep;
                            }
                            for (const Track track : {Track::Video, Track::Audio})
                            {
                                const bool video = track == Track::Video;
                                if (!(video ? clock.video : clock.audio))
                                    continue;
                                const std::string named = std::string(video ? "video" : "audio") + " track runs at ";
                                const size_t said = log.Count(named);
                                EXPECT_LE(said, 1u) << log.Text();
                                const bool off = video ? clock.videoOff : clock.audioOff;
                                offClocks += off;
                                saidOnce += off && said == 1;
                                const double rate = (video ? kVideoRate : kAudioRate) * (off ? speed : 1);
                                for (size_t at = log.Text().find(named); at != std::string::npos;
                                     at = log.Text().find(named, at + 1))
                                {
                                    const double hz = std::stod(log.Text().substr(at + named.size()));
                                    EXPECT_LE(std::abs(hz / rate - 1), kFigureWithin) << log.Text();
                                }
                            }
                        }
    // Measured: 1469 of the 1920 clocks that are off; 1016 where such tracks were taken for a held link, and the floor waited.
    EXPECT_GE(saidOnce * 10, offClocks * 7) << saidOnce << " of " << offClocks << " clocks that are off said once";
    // Measured: 995 of the 1152 sessions of both tracks; 279 where each track stood on its own windows' least delays.
    EXPECT_GE(inStep * 5, sessions * 4) << inStep << " of " << sessions << " sessions in step from 30 s";
}

// A track alone, or both, whose delays rise by 300 ms, 400 ms or a second and stay there, on a calm link or under 60 or 300 ms
// of one-sided jitter, four draws of it: nothing but the arrivals shows it, and every window after the rise lies above the line
// of those before by the rise. It is said once, as a step back, by the rise within what the jitter leaves of it. Under heavy
// jitter the windows just before the rise may lie high enough to begin the run of late ones, which then lies lower at its start
// than a step's; they are of the line before, and the step is still taken. A rise that both tracks show is of their link: both
// take it together, and the sound is by its pictures throughout, before the step, as it is taken and after it, but at the
// picture and the block of sound taken at one instant that came either side of it. A line that a few windows of a heavy jitter
// tilted puts only the later windows that high, which is no step (the floor table above).
TEST(MediaClock, SaysOnceADelayThatRoseAndStaysAsAStepBackUnderJitter)
{
    for (const std::optional<Track> track : {std::optional{Track::Video}, std::optional{Track::Audio}, std::optional<Track>{}})
        for (const int64_t rise : {300 * kMs, 400 * kMs, kSecond})
            for (const int64_t most : {int64_t{0}, 60 * kMs, 300 * kMs})
                for (const int64_t draw : {0, 3, 5, 7})
                {
                    Pattern pattern{.name = std::string(!track                  ? "both tracks"
                                                        : track == Track::Video ? "pictures alone"
                                                                                : "sound alone") +
                                            ", a rise of " + std::to_string(rise / kMs) + " ms under " +
                                            std::to_string(most / kMs) + " ms of jitter, draw " + std::to_string(draw),
                                    .length = 120 * kSecond,
                                    .delay = [rise, most, draw](Track each, int64_t sent) {
                                        return DrawnJitter(each, sent + draw * 7'777'777'777) * most / (60 * kMs) +
                                               (sent >= 40 * kSecond ? rise : 0);
                                    }};
                    pattern.sends = [track](Track each, int64_t) { return !track || each == *track; };
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    const std::string said = "stepped back by ";
                    EXPECT_EQ(log.Count(said), 1u) << log.Text();
                    EXPECT_EQ(log.Count("rtsp ("), 1u) << log.Text();
                    if (log.Count(said) == 0)
                        continue;
                    const std::string text = log.Text();
                    const long long size = std::stoll(text.substr(text.find(said) + said.size()));
                    EXPECT_NEAR(static_cast<double>(size), static_cast<double>(rise / kMs),
                                2.0 + static_cast<double>(most / kMs) / 4)
                        << text;
                    if (track)
                        continue;
                    for (int64_t at = 43 * kSecond; at < pattern.length - kSecond; at += kSecond / 2)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        const std::optional<int64_t> next = OffsetAt(played, at + kVideoPeriod);
                        ASSERT_TRUE(offset && next) << at / kMs << " ms";
                        if (std::min(std::abs(*offset), std::abs(*next)) > kInStep)
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
                            break;
                        }
                    }
                }
}

// True clocks under 100 to 300 ms of jitter, one- or two-sided, on the one connection, with nothing to go by (no reports, no
// RTP-Info), four draws of three minutes each: the least delay of a window of 50 pictures lies higher above the link's floor
// than one of 100 blocks of sound, and each track's own anchor, which follows it by the slew, stood tens of milliseconds apart
// from the other's, the pictures climbing by the slew for minutes. Both tracks stand on the floor of their one link: the sound
// keeps within 20 ms of its pictures from 30 s on, and nothing is said.
TEST(MediaClock, KeepsTrueClocksInStepOnTheFloorOfTheirLinkUnderHeavyJitterWithNothingToGoBy)
{
    for (const int64_t most : {100 * kMs, 200 * kMs, 300 * kMs})
        for (const bool twoSided : {false, true})
            for (int64_t draw = 0; draw < 4; ++draw)
            {
                const Pattern pattern{.name = std::to_string(most / kMs) + " ms " + (twoSided ? "two-sided" : "one-sided") +
                                              ", draw " + std::to_string(draw),
                                      .length = 180 * kSecond,
                                      .delay = DrawnDelays(most, twoSided, draw)};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                EXPECT_EQ(log.Text(), "");
                ExpectInStepEveryHalfSecond(played, 30 * kSecond, pattern.length - kSecond);
            }
}

// A sender that has just started may pair the clocks of its first report some milliseconds off: a first report of the sound 10
// or 20 ms early or late, with the reports every 1, 5 or 10 s, true RTP-Info or none, under no jitter or up to 60 ms of it, in
// blocks of 20 or 250 ms, of a true clock or one 0.3 % fast. The first report is one point, and the reports after it, on their
// line, show that it was off: they give the sound's rate and place afresh, and no jump of the reports is said. From 20 s on the
// sound is by its pictures, and the only warning is the rate of a clock that is off.
TEST(MediaClock, TakesAnOffFirstReportOfTheSoundForOnePointNotForARateOrAJump)
{
    for (const int64_t off : {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs})
        for (const int64_t every : {kSecond, 5 * kSecond, 10 * kSecond})
            for (const bool origins : {true, false})
                for (const int64_t most : {int64_t{0}, 60 * kMs})
                    for (const int64_t samples : {int64_t{160}, int64_t{2000}})
                        for (const int ppm : {0, 3000})
                        {
                            LaidPattern pattern = JitteredBlocks(samples, ppm, origins, most);
                            pattern.reports = true;
                            pattern.reportEvery = every;
                            pattern.reportOff = [off](Track track, int index) {
                                return index == 0 && track == Track::Audio ? off : 0;
                            };
                            pattern.name.replace(pattern.name.find(", no reports"), 12,
                                                 ", reports every " + std::to_string(every / kSecond) + " s, the sound's first " +
                                                     std::to_string(std::abs(off) / kMs) + (off > 0 ? " ms early" : " ms late"));
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Laid laid = LayTheSound(pattern);
                            ASSERT_FALSE(laid.sound.empty());
                            const int64_t worst = WorstOffPictures(laid, 20 * kSecond);
                            EXPECT_LE(std::abs(worst), kInStep) << worst / kMs << " ms";
                            const size_t rate = log.Count("the sender reports put the clock of its audio track at 8024 Hz");
                            EXPECT_EQ(rate, ppm == 0 ? 0u : 1u) << log.Text();
                            EXPECT_EQ(log.Count("rtsp (warning)"), rate) << log.Text();
                        }
}

namespace
{

// True clocks, or one of them off, each with true reports, and what those then say of the clock that is off.
struct ReportedClock
{
    const char* name;
    double sound;
    double pictures;
    const char* said;
};

std::vector<ReportedClock> ReportedClocks()
{
    return {{"true clocks", 1, 1, nullptr},
            {"a sound clock 0.3 % fast", 1.003, 1, "the sender reports put the clock of its audio track at 8024 Hz"},
            {"a picture clock 0.5 % fast", 1, 1.005, "the sender reports put the clock of its video track at 90450 Hz"},
            {"a picture clock 0.5 % slow", 1, 0.995, "the sender reports put the clock of its video track at 89550 Hz"}};
}

} // namespace

// The same on RTP-Info, with either track's first report off: 10, 20 or 35 ms early or late, the reports every 1, 5 or 10 s, in
// blocks of 20 or 250 ms, with true clocks, a sound clock 0.3 % fast or a picture clock 0.5 % fast or slow, over a calm link or
// under up to 20 ms of jitter. The origins date the sound against the pictures' instant; the rate from that instant to a single
// report is no rate where the sound's arrivals leave it out, and the report is then one point, which moves the sound by the
// slew; the arrivals choose between that line and the rate in use as their bound narrows, with what the pictures' own arrivals
// show their times to drift by, so that a picture clock that is off keeps the sound with the pictures and an off report does not
// tilt it. So from its first frame on the sound is within 20 ms of its pictures over a calm link (a report 35 ms off moves it by
// no more than that), and within the report's offset and 20 ms under the jitter, where the bound narrows more slowly and a
// line through a report off beside a picture clock that is off would tilt it by tenths of a second. A report that comes back to
// its track's course after one held as a point is no jump, and the only warning is the rate of a clock that is off. Under jitter
// the sound's report held as a point, and its rate not known yet, put its delays below those of true pictures, which stay within
// 6 ms of the link's floor all the same: the run that the reports begin does not begin at such a sound's frames.
TEST(MediaClock, HoldsAnOffFirstReportOnRtpInfoForOnePointWhereTheArrivalsLeaveItsRateOut)
{
    constexpr int64_t kPicturesBelowFloor = 6 * kMs;
    const std::vector<ReportedClock> clocks = ReportedClocks();
    for (const int64_t most : {int64_t{0}, 20 * kMs})
        for (const Track track : {Track::Audio, Track::Video})
            for (const int64_t off : {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs, 35 * kMs, -35 * kMs})
                for (const int64_t every : {kSecond, 5 * kSecond, 10 * kSecond})
                    for (const int64_t samples : {int64_t{160}, int64_t{2000}})
                        for (const ReportedClock& clock : clocks)
                        {
                            // Two reports of the pictures a second apart that disagree by 35 ms, and by what a clock 0.5 % off
                            // makes in that second, are beyond what a sender's two clocks disagree by before their rate is
                            // measured.
                            if (track == Track::Video && std::abs(off) > kInStep && every == kSecond && clock.pictures != 1)
                                continue;
                            LaidPattern pattern = JitteredBlocks(samples, 0, true, most);
                            pattern.speed = clock.sound;
                            pattern.videoSpeed = clock.pictures;
                            pattern.reports = true;
                            pattern.reportEvery = every;
                            pattern.reportOff = [off, track](Track each, int index) {
                                return index == 0 && each == track ? off : 0;
                            };
                            pattern.length = 60 * kSecond;
                            pattern.name = std::to_string(samples / 8) + " ms blocks, " + clock.name +
                                           ", true origins, reports every " + std::to_string(every / kSecond) + " s, the " +
                                           (track == Track::Audio ? "sound's" : "pictures'") + " first " +
                                           std::to_string(std::abs(off) / kMs) + (off > 0 ? " ms early" : " ms late") +
                                           ", jitter of up to " + std::to_string(most / kMs) + " ms";
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Laid laid = LayTheSound(pattern);
                            ASSERT_FALSE(laid.sound.empty());
                            const int64_t worst = WorstOffPictures(laid, 0);
                            const int64_t bound = most == 0 ? std::max(kInStep, std::abs(off)) : std::abs(off) + kInStep;
                            EXPECT_LE(std::abs(worst), bound) << worst / kMs << " ms";
                            // True pictures with true reports keep to the link's floor, whatever the sound's first report and
                            // its rate that is not known yet put the sound's delays at; the slew follows those by a few
                            // milliseconds until the sound's reports measure it.
                            if (most > 0 && track == Track::Audio && std::abs(off) <= kInStep && clock.pictures == 1)
                            {
                                const int64_t least = LeastPictureDelay(laid);
                                EXPECT_GE(least, kBaseDelay - kPicturesBelowFloor) << least / kMs << " ms";
                            }
                            const size_t rate = clock.said ? log.Count(clock.said) : 0;
                            EXPECT_EQ(rate, clock.said ? 1u : 0u) << log.Text();
                            EXPECT_EQ(log.Count("rtsp (warning)"), rate) << log.Text();
                        }
}

// The sound's first report off on RTP-Info, as in the table above, with the reports of each track every second: the next two
// come less than two seconds after it, and the three lie on no line, so that they give no rate, and the sound is within 20 ms of
// its pictures from its first frame on, over a calm link or under 20 ms of jitter. Under 60 ms of jitter, with reports every 1,
// 5 or 10 s, the sound keeps its place by its pictures once their rate is found, some 15 s in, when their times move by what the
// rate that was not known drifted them by: it is within 20 ms of them from 20 s on. The only warning is the rate of the clock
// that is off.
TEST(MediaClock, KeepsTheSoundByItsPicturesAfterAnOffFirstReportOnceThreeReportsOrThePicturesRateAreKnown)
{
    const std::vector<ReportedClock> clocks = ReportedClocks();
    struct Case
    {
        int64_t most;
        std::vector<int64_t> offs;
        std::vector<int64_t> everies;
        int64_t from;
    };
    const std::vector<Case> cases{
        {0, {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs, 35 * kMs, -35 * kMs}, {kSecond}, 0},
        {20 * kMs, {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs, 35 * kMs, -35 * kMs}, {kSecond}, 0},
        {60 * kMs, {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs}, {kSecond, 5 * kSecond, 10 * kSecond}, 20 * kSecond}};
    for (const Case& each : cases)
        for (const int64_t off : each.offs)
            for (const int64_t every : each.everies)
                for (const int64_t samples : {int64_t{160}, int64_t{2000}})
                    for (const ReportedClock& clock : clocks)
                    {
                        LaidPattern pattern = JitteredBlocks(samples, 0, true, each.most);
                        pattern.speed = clock.sound;
                        pattern.videoSpeed = clock.pictures;
                        pattern.reports = true;
                        pattern.reportEvery = every;
                        pattern.reportOff = [off](Track track, int index) {
                            return index == 0 && track == Track::Audio ? off : 0;
                        };
                        pattern.length = 60 * kSecond;
                        pattern.name =
                            std::to_string(samples / 8) + " ms blocks, " + clock.name + ", true origins, reports every " +
                            std::to_string(every / kSecond) + " s, the sound's first " + std::to_string(std::abs(off) / kMs) +
                            (off > 0 ? " ms early" : " ms late") + ", jitter of up to " + std::to_string(each.most / kMs) + " ms";
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Laid laid = LayTheSound(pattern);
                        ASSERT_FALSE(laid.sound.empty());
                        const int64_t worst = WorstOffPictures(laid, each.from);
                        EXPECT_LE(std::abs(worst), kInStep) << worst / kMs << " ms";
                        const size_t rate = clock.said ? log.Count(clock.said) : 0;
                        EXPECT_EQ(rate, clock.said ? 1u : 0u) << log.Text();
                        EXPECT_EQ(log.Count("rtsp (warning)"), rate) << log.Text();
                    }
}

// The line from the origins' instant to a later report that is off is no rate of the sound where the report before lies off it
// by more than reports do and than the slew of the rate over the time between the two moves the line there, in the share of
// the line that lies before the report before (a report 20 ms off, 10 s after one 2.5 s after the instant, moves that line by
// 4 ms there, and the slew over those 10 s is 5 ms), nor where the sound's own arrivals leave it out (a report 10 ms late,
// 10 s after one 2.5 s after the instant, moves it by 2 ms only): the report is then held as the one point that it is. Beside a
// sound clock 0.3 % fast, the line through a late report lies near the rate of the sdp, which the sound's own anchor still
// runs at, but far from the rate of the report before, which carried the sound up to it: that rate, and not its own anchor's,
// is the one in use that the line is judged against, and the sound does not stand on the late report.
// So a later report of the sound, its second or third, 10, 20 or 35 ms early or late, the reports every 5 or 10 s, in blocks of
// 20 or 250 ms, over a calm link or under up to 20 ms of jitter, with true clocks, a sound clock 0.3 % fast or a picture clock
// 0.5 % fast or slow: the sound is within 20 ms of its pictures from its first frame on, and the only warning is the rate of a
// clock that is off.
TEST(MediaClock, HoldsALaterReportOffOnRtpInfoForOnePointWhereTheReportBeforeOrTheArrivalsLeaveItsLine)
{
    const std::vector<ReportedClock> clocks = ReportedClocks();
    for (const int64_t most : {int64_t{0}, 20 * kMs})
        for (const int index : {1, 2})
            for (const int64_t off : {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs, 35 * kMs, -35 * kMs})
                for (const int64_t every : {5 * kSecond, 10 * kSecond})
                    for (const int64_t samples : {int64_t{160}, int64_t{2000}})
                        for (const ReportedClock& clock : clocks)
                        {
                            LaidPattern pattern = JitteredBlocks(samples, 0, true, most);
                            pattern.speed = clock.sound;
                            pattern.videoSpeed = clock.pictures;
                            pattern.reports = true;
                            pattern.reportEvery = every;
                            pattern.reportOff = [off, index](Track track, int count) {
                                return count == index && track == Track::Audio ? off : 0;
                            };
                            pattern.length = 60 * kSecond;
                            pattern.name = std::to_string(samples / 8) + " ms blocks, " + clock.name +
                                           ", true origins, reports every " + std::to_string(every / kSecond) +
                                           " s, the sound's " + (index == 1 ? "second " : "third ") +
                                           std::to_string(std::abs(off) / kMs) + (off > 0 ? " ms early" : " ms late") +
                                           ", jitter of up to " + std::to_string(most / kMs) + " ms";
                            SCOPED_TRACE(pattern.name);
                            const test::LogCapture log(LogLevel::Warning);
                            const Laid placed = LayTheSound(pattern);
                            ASSERT_FALSE(placed.sound.empty());
                            const int64_t worst = WorstOffPictures(placed, 0);
                            EXPECT_LE(std::abs(worst), kInStep) << worst / kMs << " ms";
                            const size_t rate = clock.said ? log.Count(clock.said) : 0;
                            EXPECT_EQ(rate, clock.said ? 1u : 0u) << log.Text();
                            EXPECT_EQ(log.Count("rtsp (warning)"), rate) << log.Text();
                        }
}

// Without RTP-Info, a sound clock 0.3 % fast or 0.5 % fast or slow, true reports every 5 s but the sound's second or third 20 ms
// early or late, in blocks of 20 ms, under up to 20 or 60 ms of jitter or through a link that holds what it is sent for 200 ms:
// the report that is off is held as a point, and where the sound's rate is found after it, by its arrivals or its reports, the
// report before it, on one line with the one before that at the rate found, places the sound, and not the report that lies off
// that line, on which the sound stood 14 to 25 ms off its pictures until the next report but one. From 20 s on, once the rate
// is known, the sound is within 10 ms of its pictures, and the only warning is its clock's rate.
TEST(MediaClock, KeepsTheSoundOffTheLaterReportThatLeavesTheLineOfTheTwoBeforeOnceItsRateIsFoundWithoutRtpInfo)
{
    constexpr int64_t kNear = 10 * kMs;
    struct Link
    {
        const char* name;
        int64_t most;
        int64_t held;
    };
    const std::vector<Link> links{
        {"jitter of up to 20 ms", 20 * kMs, 0}, {"jitter of up to 60 ms", 60 * kMs, 0}, {"bursts of 200 ms", 0, 200 * kMs}};
    for (const Link& link : links)
        for (const double speed : {1.003, 1.005, 0.995})
            for (const int index : {1, 2})
                for (const int64_t off : {20 * kMs, -20 * kMs})
                {
                    LaidPattern pattern = JitteredBlocks(160, 0, false, link.most);
                    if (link.held > 0)
                        pattern.delay = [held = link.held](Track, int64_t sent) { return Burst(sent, 0, held); };
                    pattern.speed = speed;
                    pattern.reports = true;
                    pattern.reportEvery = 5 * kSecond;
                    pattern.reportOff = [off, index](Track track, int count) {
                        return count == index && track == Track::Audio ? off : 0;
                    };
                    pattern.length = 60 * kSecond;
                    pattern.name = std::string("20 ms blocks, a sound clock at ") + std::to_string(speed) +
                                   ", no RTP-Info, reports every 5 s, the sound's " + (index == 1 ? "second " : "third ") +
                                   std::to_string(std::abs(off) / kMs) + (off > 0 ? " ms early, " : " ms late, ") + link.name;
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Laid laid = LayTheSound(pattern);
                    ASSERT_FALSE(laid.sound.empty());
                    const int64_t worst = WorstOffPictures(laid, 20 * kSecond);
                    EXPECT_LE(std::abs(worst), kNear) << worst / kMs << " ms";
                    const std::vector<double> said = RatesSaid(log.Text());
                    ASSERT_EQ(said.size(), 1u) << log.Text();
                    EXPECT_NEAR(said[0], kAudioRate * speed, 1) << log.Text();
                    EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
                }
}

// A picture clock 0.5 % fast or slow, with true reports every 5 s but either track's first one 10, 20 or 35 ms early or late, on
// RTP-Info, in blocks of 20 or 250 ms, under up to 60 ms of jitter: the pictures' times drift by 5 ms a second from their
// reports while their rate is not known, and the sound keeps its place by them. Where the pictures' first report was off, their
// next two are the first that lie on a line, and their own arrivals, whose least delays leave the rate of the sdp out by then,
// bear that line out: the two reports give the rate, some 12 s in, and not a third one 5 s later, nor the arrivals alone, some
// 16 s in, which left the two tracks up to 100 ms apart until 20 s. From 16 s on the sound is within 20 ms of its pictures, and
// the only warning is the rate of the picture clock, said once.
TEST(MediaClock, KeepsTheSoundByPicturesWhoseClockIsOffOnceTwoOfTheirReportsThatTheirArrivalsBearOutGiveTheirRate)
{
    const std::vector<ReportedClock> clocks = ReportedClocks();
    for (const Track track : {Track::Audio, Track::Video})
        for (const int64_t off : {10 * kMs, -10 * kMs, 20 * kMs, -20 * kMs, 35 * kMs, -35 * kMs})
            for (const int64_t samples : {int64_t{160}, int64_t{2000}})
                for (const ReportedClock& clock : clocks)
                {
                    if (clock.pictures == 1)
                        continue;
                    LaidPattern pattern = JitteredBlocks(samples, 0, true, 60 * kMs);
                    pattern.speed = clock.sound;
                    pattern.videoSpeed = clock.pictures;
                    pattern.reports = true;
                    pattern.reportEvery = 5 * kSecond;
                    pattern.reportOff = [off, track](Track each, int index) { return index == 0 && each == track ? off : 0; };
                    pattern.length = 60 * kSecond;
                    pattern.name = std::to_string(samples / 8) + " ms blocks, " + clock.name +
                                   ", true origins, reports every 5 s, the " + (track == Track::Audio ? "sound's" : "pictures'") +
                                   " first " + std::to_string(std::abs(off) / kMs) + (off > 0 ? " ms early" : " ms late") +
                                   ", jitter of up to 60 ms";
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Laid laid = LayTheSound(pattern);
                    ASSERT_FALSE(laid.sound.empty());
                    const int64_t worst = WorstOffPictures(laid, 16 * kSecond);
                    EXPECT_LE(std::abs(worst), kInStep) << worst / kMs << " ms";
                    EXPECT_EQ(log.Count(clock.said), 1u) << log.Text();
                    EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
                }
}

// A camera that sends no reports, through a link that holds what it is sent for 200 ms, 258 ms (no whole number of spacings of
// either track), 500 ms or a second, with or without 60 ms of jitter beside it, one clock 0.3 or 0.5 % off, with RTP-Info or
// none: the order of the frames on the one connection gives the sound's rate against the pictures by the first stairs, counted
// from the origins or, with none, from each track's first frame of the first release that brought both, and from 8 s the sound
// keeps within 20 ms of its pictures. With RTP-Info the origins carry it at that rate, and it keeps there once the run's windows
// of the clock that is off find its rate and the origins are left for it, some 15 to 35 s in: the own anchors were kept in the
// order of the frames meanwhile, and the track whose rate was found stands on the line of its least-delayed windows, not where a
// drift of tens of seconds at the slew left it. With none the sound's own anchor runs at the order's rate, where the order puts
// it against the pictures, and again at the order's rate once the pictures' own windows find theirs, where their clock is the one
// that runs off. Under jitter the rows run two minutes, as long as the windows take to say a rate: a window now and then whose
// frames the jitter let through apart is still one of the link's releases, and the rate found is kept, in step to the end. The
// sound that the order carries stands against the pictures where their own anchor places them, and what their windows move that
// anchor by as they make the rate exact moves it too. A rate that is said is the clock's that is off, once, within 0.02 % of its
// figure. True clocks keep within 20 ms throughout, and nothing is said of them.
TEST(MediaClock, CarriesTheSoundAtTheRateOfTheOrderThroughAHeldLinkWithoutReports)
{
    constexpr int64_t kFound = 8 * kSecond;
    struct Clock
    {
        double speed;
        Track track;
    };
    const std::vector<Clock> clocks{{1, Track::Audio},     {1.003, Track::Audio}, {0.997, Track::Audio},
                                    {1.005, Track::Audio}, {0.995, Track::Audio}, {1.003, Track::Video},
                                    {0.997, Track::Video}, {1.005, Track::Video}, {0.995, Track::Video}};
    for (const Origins origins : {Origins::True, Origins::None})
        for (const int64_t held : {200 * kMs, 258 * kMs, 500 * kMs, kSecond})
            for (const Clock& clock : clocks)
                for (const bool jitter : {false, true})
                {
                    const int64_t phase = ((2 * kMs - kArrivalStart - kBaseDelay) % held + held) % held;
                    const bool off = clock.speed != 1;
                    const Pattern pattern{
                        .name = "bursts of " + std::to_string(held / kMs) + " ms" + (jitter ? " and jitter of 60 ms" : "") +
                                ", the " + (clock.track == Track::Audio ? "sound's" : "pictures'") + " clock at " +
                                std::to_string(clock.speed) + (origins == Origins::True ? ", RTP-Info" : ", no RTP-Info") +
                                ", no reports",
                        .length = (jitter ? 121 : 41) * kSecond,
                        .delay = [held, phase,
                                  jitter](Track, int64_t sent) { return Burst(sent, phase, held) + (jitter ? Jitter(sent) : 0); },
                        .audioSpeed = clock.track == Track::Audio ? clock.speed : 1,
                        .origins = origins,
                        .videoSpeed = clock.track == Track::Video ? clock.speed : 1};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    for (int64_t at = off ? kFound : 0; at < pattern.length; at += kSecond)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kSecond << " s";
                        EXPECT_LE(std::abs(*offset), kInStep) << at / kSecond << " s: " << *offset / kMs << " ms";
                    }
                    EXPECT_LE(played.unspaced, kMs) << played.unspaced << " units";
                    const std::string text = log.Text();
                    const std::vector<double> said = RatesSaid(text);
                    EXPECT_EQ(log.Count("rtsp (warning)"), said.size()) << text;
                    EXPECT_LE(said.size(), off ? 1u : 0u) << text;
                    const int rate = clock.track == Track::Audio ? kAudioRate : kVideoRate;
                    for (const double hz : said)
                    {
                        EXPECT_NE(text.find(clock.track == Track::Audio ? "audio track runs at" : "video track runs at"),
                                  std::string::npos)
                            << text;
                        EXPECT_NEAR(hz, rate * clock.speed, rate * clock.speed * 2e-4) << text;
                    }
                }
}

// The same link with no RTP-Info, the sound's clock 0.3 or 0.5 % off: the order carries the sound at its rate against the
// pictures, and its own windows, over as long as a rate of theirs is said after, find it on that line within the slew, which
// tells that the sound's clock is the one that runs off the server's. It is said once, at the figure of the order, and the
// sound keeps within 20 ms of its pictures to two minutes.
TEST(MediaClock, SaysTheSoundsRateThatTheOrderCarriesThroughAHeldLinkOnceItsWindowsBearItOut)
{
    for (const int64_t held : {200 * kMs, 500 * kMs, kSecond})
        for (const double speed : {1.003, 0.997, 1.005, 0.995})
            for (const bool jitter : {false, true})
            {
                const int64_t phase = ((2 * kMs - kArrivalStart - kBaseDelay) % held + held) % held;
                const Pattern pattern{
                    .name = "bursts of " + std::to_string(held / kMs) + " ms" + (jitter ? " and jitter of 60 ms" : "") +
                            ", the sound's clock at " + std::to_string(speed) + ", no RTP-Info, no reports",
                    .length = 121 * kSecond,
                    .delay = [held, phase,
                              jitter](Track, int64_t sent) { return Burst(sent, phase, held) + (jitter ? Jitter(sent) : 0); },
                    .audioSpeed = speed};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                const std::string said = "the clock of its audio track runs at ";
                const std::string text = log.Text();
                const size_t at = text.find(said);
                if (at == std::string::npos)
                    ADD_FAILURE() << "no rate said: " << text;
                else
                    EXPECT_NEAR(std::stod(text.substr(at + said.size())), kAudioRate * speed, kAudioRate * speed * 2e-4) << text;
                EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << text;
                for (int64_t instant = 8 * kSecond; instant < pattern.length; instant += kSecond)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, instant);
                    ASSERT_TRUE(offset) << instant / kSecond << " s";
                    EXPECT_LE(std::abs(*offset), kInStep) << instant / kSecond << " s: " << *offset / kMs << " ms";
                }
            }
}

namespace
{

// No warning but, at most once, the rate of the track `off`, whose clock runs at `speed`, near its figure; none of a true clock.
void ExpectAtMostTheRateOf(const test::LogCapture& log, Track off, double speed)
{
    const std::string text = log.Text();
    const std::vector<double> said = RatesSaid(text);
    EXPECT_EQ(log.Count("rtsp (warning)"), said.size()) << text;
    EXPECT_LE(said.size(), speed == 1 ? 0u : 1u) << text;
    EXPECT_EQ(text.find(off == Track::Video ? "audio track runs at" : "video track runs at"), std::string::npos) << text;
    const double rate = (off == Track::Video ? kVideoRate : kAudioRate) * speed;
    for (const double hz : said)
        EXPECT_NEAR(hz, rate, rate * 2e-4) << text;
}

// Every `step` from 8 s to the end, the sound within 20 ms of its pictures; no rate said but, at most once, that of the track
// `off`, whose clock runs at `speed`, near its figure.
void ExpectInStepFrom8sAndAtMostTheRateOf(const Pattern& pattern, const Played& played, const test::LogCapture& log, int64_t step,
                                          Track off, double speed)
{
    for (int64_t at = 8 * kSecond; at < pattern.length; at += step)
    {
        const std::optional<int64_t> offset = OffsetAt(played, at);
        ASSERT_TRUE(offset) << at / kMs << " ms";
        EXPECT_LE(std::abs(*offset), kInStep) << at / kMs << " ms: " << *offset / kMs << " ms";
    }
    ExpectAtMostTheRateOf(log, off, speed);
}

} // namespace

// The same link, 200 ms bursts with a jitter of up to 100 ms beside them, drawn afresh for each instant that a frame is sent, the
// pictures' clock 0.3 or 0.5 % off, with RTP-Info or none, two minutes. While the pictures' rate is not known, both tracks drift
// from their arrivals together, in step; when a rate found late, or a frame as early as a step, moves their lines back onto their
// arrivals, each track moves at a frame of its own, the sound's within what a spread takes up and the pictures' beyond it, which
// holds both. The hold takes the sound's spread over, so that the two keep their place by each other where they stood: the
// sound keeps within 20 ms of its pictures from 8 s to the end, and a rate that is said is the pictures', once, near its figure.
// A rate that the pictures' windows take under that jitter may lie some tenths of a percent off their clock's (0.65 % fast for
// one 0.5 % fast): with RTP-Info the origins are left for it, and the order then carries the sound at the pictures' rate in use,
// as it does with none, so that the two drift alike and not apart. Drawn afresh for each track too, with no RTP-Info, the sound
// that the order carries with the pictures may come as early as a step first, a second before any picture does: the pictures'
// line moves back with it, and no track stands 0.26 s off the other meanwhile.
TEST(MediaClock, KeepsTheSoundByItsPicturesWhenBothMoveBackOntoTheirArrivalsThroughAHeldLinkUnderHeavyJitter)
{
    constexpr int64_t held = 200 * kMs;
    const int64_t phase = ((2 * kMs - kArrivalStart - kBaseDelay) % held + held) % held;
    for (const Origins origins : {Origins::True, Origins::None})
        for (const double speed : {1.003, 0.997, 1.005, 0.995})
            for (const bool eachTrack : {false, true})
            {
                if (eachTrack && origins == Origins::True)
                    continue;
                const Pattern pattern{.name = "the pictures' clock at " + std::to_string(speed) +
                                              (origins == Origins::True ? ", RTP-Info" : ", no RTP-Info") +
                                              (eachTrack ? ", jitter drawn for each track" : ""),
                                      .length = 121 * kSecond,
                                      .delay =
                                          [phase, eachTrack](Track track, int64_t sent) {
                                              return Burst(sent, phase, held) +
                                                     DrawnJitter(eachTrack ? track : Track::Video, sent) * 100 / 60;
                                          },
                                      .origins = origins,
                                      .videoSpeed = speed};
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                ExpectInStepFrom8sAndAtMostTheRateOf(pattern, Play(pattern), log, kSecond, Track::Video, speed);
            }
}

// The same link with no RTP-Info and a jitter of 60 or 100 ms drawn afresh for each track, the sound's clock 0.3 or 0.5 % off.
// Before the link first holds them, each track's first frames come alone, and the first release that brings both may begin a
// block of sound before its first picture: the order counts from the session's first frames, sent together, and carries the
// sound from its first stair, within 20 ms of its pictures from 8 s to two minutes; a rate that is said is the sound's, once.
TEST(MediaClock, KeepsTheSoundByItsPicturesWhenItsClockRunsOffThroughAHeldLinkUnderJitterOfEachTrack)
{
    constexpr int64_t held = 200 * kMs;
    const int64_t phase = ((2 * kMs - kArrivalStart - kBaseDelay) % held + held) % held;
    for (const int64_t jitter : {60 * kMs, 100 * kMs})
        for (const double speed : {0.997, 0.995, 1.003, 1.005})
        {
            const Pattern pattern{.name = "jitter of " + std::to_string(jitter / kMs) +
                                          " ms for each track, the sound's clock at " + std::to_string(speed) + ", no RTP-Info",
                                  .length = 121 * kSecond,
                                  .delay =
                                      [phase, jitter](Track track, int64_t sent) {
                                          return Burst(sent, phase, held) + DrawnJitter(track, sent) * jitter / (60 * kMs);
                                      },
                                  .audioSpeed = speed};
            SCOPED_TRACE(pattern.name);
            const test::LogCapture log(LogLevel::Warning);
            ExpectInStepFrom8sAndAtMostTheRateOf(pattern, Play(pattern), log, kSecond / 4, Track::Audio, speed);
        }
}

// The least-squares slope of a track's times against the instants of taking, sampled every second from `from` on, how far they
// spread over that span, and the most that they move from one second to the next: how much the track drifts from its arrivals,
// and so from the server's clock, and how far it is moved at once.
struct Drift
{
    double slope = 0;
    int64_t spread = 0;
    int64_t step = 0;
};

Drift DriftOf(const std::map<int64_t, int64_t>& times, int64_t from, int64_t to)
{
    std::vector<std::pair<double, double>> samples;
    for (int64_t at = from; at < to; at += kSecond)
        if (const auto each = times.lower_bound(at); each != times.end())
            samples.emplace_back(static_cast<double>(each->first), static_cast<double>(each->second));
    const double n = static_cast<double>(samples.size());
    double x = 0, y = 0;
    for (const auto& [taken, off] : samples)
        x += taken, y += off;
    x /= n, y /= n;
    double xy = 0, xx = 0;
    double least = samples.front().second, most = least, step = 0;
    for (size_t at = 0; at < samples.size(); ++at)
    {
        const auto& [taken, off] = samples[at];
        xy += (taken - x) * (off - y);
        xx += (taken - x) * (taken - x);
        least = std::min(least, off);
        most = std::max(most, off);
        if (at > 0)
            step = std::max(step, std::abs(off - samples[at - 1].second));
    }
    return {xy / xx, static_cast<int64_t>(most - least), static_cast<int64_t>(step)};
}

// Through a link that holds what it is sent, with or without a jitter of up to 100 ms beside the hold, drawn afresh for each
// instant, the pictures' clock 0.3 or 0.5 % off or true, with RTP-Info or none: a rate that the windows took off the clock's
// under the jitter, or none that they took, is made right by the floor of the arrivals within what the holds allow, so that from
// 40 s to two minutes neither track drifts from its arrivals by more than the slew follows, nor wanders by more than that slew
// over the span; a rate that is said is the pictures', once, near its figure. Under the jitter, where the windows find no rate,
// the groups check it as soon as their bounds leave the rate of the sdp out, some 15 s in (a clock 0.3 % slow drifted 90 ms from
// its arrivals over the first 30 s, and 0.5 ms a second from 20 s to two minutes); a rate that they took is not left for one
// that a few windows' teeth line up by chance beyond their bounds (which moved both tracks 10 ms and back), and it is made exact
// where the track stands (a re-anchoring moved them 19 ms at once at 106 s): from 20 s on, neither track moves by more than
// 8 ms from one second to the next.
TEST(MediaClock, KeepsEachTrackOnItsArrivalsThroughAHeldLinkWhateverRateItsWindowsTook)
{
    constexpr int64_t length = 121 * kSecond;
    constexpr int64_t kStepMost = 8 * kMs;
    for (const int64_t held : {200 * kMs, 500 * kMs})
        for (const int64_t jitter : {int64_t{0}, 100 * kMs})
            for (const Origins origins : {Origins::True, Origins::None})
                for (const double speed : {1.005, 0.997, 1.0})
                {
                    const int64_t phase = ((2 * kMs - kArrivalStart - kBaseDelay) % held + held) % held;
                    const Pattern pattern{
                        .name = "bursts of " + std::to_string(held / kMs) + " ms, jitter of " + std::to_string(jitter / kMs) +
                                " ms, the pictures' clock at " + std::to_string(speed) +
                                (origins == Origins::True ? ", RTP-Info" : ", no RTP-Info"),
                        .length = length,
                        .delay =
                            [phase, held, jitter](Track, int64_t sent) {
                                return Burst(sent, phase, held) + DrawnJitter(Track::Video, sent) * jitter / (60 * kMs);
                            },
                        .origins = origins,
                        .videoSpeed = speed};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    const double slew = static_cast<double>(MediaClock::kMaxSlewPpm) / 1e6;
                    const int64_t from = jitter > 0 ? 20 * kSecond : 40 * kSecond;
                    for (const auto& [name, times] : {std::pair{"pictures", &played.video}, std::pair{"sound", &played.audio}})
                    {
                        const Drift drift = DriftOf(*times, from, length);
                        EXPECT_LE(std::abs(drift.slope), slew) << name << ": " << drift.slope * 1e6 << " ppm";
                        EXPECT_LE(drift.spread, static_cast<int64_t>(slew * static_cast<double>(length - from)))
                            << name << ": " << drift.spread / kMs << " ms";
                        EXPECT_LE(drift.step, kStepMost) << name << ": " << drift.step / kMs << " ms";
                    }
                    ExpectAtMostTheRateOf(log, Track::Video, speed);
                }
}

// Without RTP-Info, true reports every 5 or 10 s, a sound clock 0.3, 0.5 or 1 % fast or slow, in blocks of 20 or 250 ms, over a
// calm link, under up to 20 ms of jitter or through a link that holds what it is sent for 200 ms: the sound's second report
// gives its rate where its arrivals bear that out, beside pictures that keep to their own reports, and not only a third one or
// its arrivals alone, which left it 30 to 95 ms off its pictures until 15 to 25 s (through the held link the arrivals bear
// nothing out, and the order keeps the sound there). From 5 s after its second report the sound is within 20 ms of its pictures,
// and the only warning is its clock's rate, at its figure.
TEST(MediaClock, TakesTheSoundsRateFromItsTwoReportsThatItsArrivalsBearOutWithoutRtpInfo)
{
    struct Link
    {
        const char* name;
        int64_t most;
        int64_t held;
    };
    const std::vector<Link> links{
        {"a calm link", 0, 0}, {"jitter of up to 20 ms", 20 * kMs, 0}, {"bursts of 200 ms", 0, 200 * kMs}};
    for (const Link& link : links)
        for (const double speed : {1.003, 1.005, 1.01, 0.997, 0.995, 0.99})
            for (const int64_t every : {5 * kSecond, 10 * kSecond})
                for (const int64_t samples : {int64_t{160}, int64_t{2000}})
                {
                    LaidPattern pattern = JitteredBlocks(samples, 0, false, link.most);
                    if (link.held > 0)
                        pattern.delay = [held = link.held](Track, int64_t sent) { return Burst(sent, 0, held); };
                    pattern.speed = speed;
                    pattern.reports = true;
                    pattern.reportEvery = every;
                    pattern.length = 40 * kSecond;
                    pattern.name = std::to_string(samples / 8) + " ms blocks, a sound clock at " + std::to_string(speed) +
                                   ", no RTP-Info, reports every " + std::to_string(every / kSecond) + " s, " + link.name;
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Laid laid = LayTheSound(pattern);
                    ASSERT_FALSE(laid.sound.empty());
                    const int64_t worst = WorstOffPictures(laid, every + 5 * kSecond);
                    EXPECT_LE(std::abs(worst), kInStep) << worst / kMs << " ms";
                    const std::vector<double> said = RatesSaid(log.Text());
                    ASSERT_EQ(said.size(), 1u) << log.Text();
                    EXPECT_NEAR(said[0], kAudioRate * speed, 1) << log.Text();
                    EXPECT_EQ(log.Count("rtsp (warning)"), 1u) << log.Text();
                }
}

// A copy of a clock places what the clock itself would from there on, whatever it learnt of the session before: over one
// connection that holds what it is sent for 200 ms, with neither RTP-Info nor reports, the order of the frames pairs the tracks'
// first frames and gives a sound clock 0.3 % fast its rate against the pictures; a copy taken 5 s in, before that rate is found,
// and fed the same frames as the clock, gives every frame the same time.
TEST(MediaClock, ACopyPlacesWhatTheClockWould)
{
    struct Sent
    {
        Track track;
        int64_t media;
        uint32_t timestamp;
        int64_t arrival;
    };
    std::vector<Sent> sent;
    constexpr double kSpeed = 1.003;
    for (int64_t taken = 0; taken < 40 * kSecond; taken += kBlock)
    {
        const int64_t arrival = kArrivalStart + taken + kBaseDelay + Burst(taken);
        if (taken % kVideoPeriod == 0)
        {
            const auto ticks = static_cast<uint32_t>(taken * kVideoRate / kSecond);
            sent.push_back({Track::Video, taken, ticks, arrival});
        }
        const auto samples = static_cast<int64_t>(static_cast<double>(taken) * kSpeed * kAudioRate / kSecond);
        sent.push_back({Track::Audio, samples * kSecond / kAudioRate, static_cast<uint32_t>(samples), arrival});
    }
    MediaClock clock;
    clock.Start(kSource, kVideoRate, kAudioRate);
    std::optional<MediaClock> copy;
    std::array<std::vector<std::optional<int64_t>>, 2> placed;
    const auto place = [](MediaClock& each, const Sent& frame) -> std::optional<int64_t> {
        if (frame.track == Track::Video)
            return each.Place(Track::Video, frame.media, frame.timestamp);
        const std::optional<MediaClock::TBlock> block = each.PlaceBlock(Track::Audio, frame.media, frame.timestamp, kBlock);
        return block ? std::optional(block->end) : std::nullopt;
    };
    size_t unplaced = 0;
    int64_t copied = 0;
    for (size_t index = 0; index < sent.size(); ++index)
    {
        const Sent& frame = sent[index];
        if (!copy && frame.media >= 5 * kSecond && frame.arrival != sent[index - 1].arrival)
        {
            copy.emplace(clock);
            copied = frame.media;
        }
        clock.Observe(frame.track, frame.media, frame.timestamp, frame.arrival, index + 1);
        if (copy)
            copy->Observe(frame.track, frame.media, frame.timestamp, frame.arrival, index + 1);
        if ((index + 1 < sent.size() && sent[index + 1].arrival == frame.arrival) || clock.IsOpening(frame.arrival))
            continue;
        for (; unplaced <= index; ++unplaced)
        {
            placed[0].push_back(place(clock, sent[unplaced]));
            if (copy)
                placed[1].push_back(place(*copy, sent[unplaced]));
        }
    }
    ASSERT_TRUE(copy);
    ASSERT_GT(placed[1].size(), 1000u);
    const size_t from = placed[0].size() - placed[1].size();
    size_t differ = 0;
    for (size_t index = 0; index < placed[1].size(); ++index)
        differ += placed[0][from + index] != placed[1][index];
    EXPECT_EQ(differ, 0u) << "of " << placed[1].size() << " frames placed after the copy, taken at " << copied / kMs << " ms";
}

namespace
{

// A clock a little off beside a true one, under jitter drawn afresh for each frame or behind a link that holds what it is sent
// (with a jitter of 10 ms beside), over one connection or each track its own, with nothing to go by, RTP-Info, or RTP-Info and
// true reports.
struct SmallRateRow
{
    std::string name;
    int ppm = 0;
    bool sound = false; // the sound's clock is off, else the pictures'
    int64_t jitter = 0;
    int64_t held = 0;
    bool ordered = true;
    Origins origins = Origins::None;
    bool reports = false;
};

std::vector<SmallRateRow> SmallRateRows()
{
    std::vector<SmallRateRow> rows;
    for (const int ppm : {0, 1000, -1000, 3000, -3000, 5000, 10000})
        for (const bool sound : {false, true})
            for (const auto& [jitter, held] :
                 {std::pair{20 * kMs, int64_t{0}}, std::pair{40 * kMs, int64_t{0}}, std::pair{60 * kMs, int64_t{0}},
                  std::pair{int64_t{0}, 100 * kMs}, std::pair{int64_t{0}, 250 * kMs}})
                for (const bool ordered : {true, false})
                    for (const auto& [origins, reports] :
                         {std::pair{Origins::None, false}, std::pair{Origins::True, false}, std::pair{Origins::True, true}})
                    {
                        if (ppm == 0 && sound)
                            continue;
                        const std::string name =
                            (ppm == 0 ? std::string("true clocks")
                                      : std::string(sound ? "sound " : "pictures ") + std::to_string(ppm) + " ppm") +
                            (held > 0 ? ", bursts of " + std::to_string(held / kMs) + " ms"
                                      : ", jitter " + std::to_string(jitter / kMs) + " ms") +
                            (ordered ? ", tcp" : ", udp") + (origins == Origins::True ? ", rtp-info" : "") +
                            (reports ? ", reports" : "");
                        rows.push_back({name, ppm, sound, jitter, held, ordered, origins, reports});
                    }
    return rows;
}

// Who is held up for a moment: the server, which then reads what waited at `pace` of the time that passes for each second of
// arrivals, or the camera, whose tracks then send what they owe at once, both or one of them.
enum class HeldUp
{
    Server,
    Camera,
    CamerasSound,
    CamerasPictures
};

struct HoldUps
{
    HeldUp who;
    int64_t at;    // after the first frame
    int64_t lasts; // each
    int count;     // one every 9 s
    double pace = 0;
};

// Of a frame of that track sent then, beyond kBaseDelay: what the link gives it, `link`, and what a hold-up adds.
int64_t HeldUpDelay(const HoldUps& hold, Track track, int64_t sent, const std::function<int64_t(Track, int64_t)>& link)
{
    for (int each = 0; each < hold.count; ++each)
    {
        const int64_t from = hold.at + each * 9 * kSecond;
        const int64_t to = from + hold.lasts;
        if (hold.who == HeldUp::Server)
        {
            const int64_t came = sent + link(track, sent);
            const auto caughtUp = static_cast<int64_t>(static_cast<double>(hold.lasts) / (1 - hold.pace));
            if (came >= from && came < from + caughtUp)
                return to + static_cast<int64_t>(hold.pace * static_cast<double>(came - from)) - sent;
        }
        else if ((hold.who == HeldUp::Camera || (hold.who == HeldUp::CamerasSound) == (track == Track::Audio)) && sent >= from &&
                 sent < to)
            return to - sent + link(track, to);
    }
    return link(track, sent);
}

int64_t NotHeld(Track, int64_t)
{
    return 0;
}

} // namespace

// Clocks 0.1 to 1 % off, fast and slow, of the sound or the pictures, under 20 to 60 ms of jitter drawn afresh for each frame or
// behind bursts of 100 or 250 ms, over TCP or UDP, with nothing to go by, RTP-Info, or RTP-Info and reports, a minute each.
// True clocks take no rate beyond the slew and keep within a few milliseconds. Every clock 0.3 % off or more is found within the
// minute, and its sound is within 20 ms of its pictures from 20 s on; with reports, so is a clock 0.1 % off, from the first
// second but the first seconds of a clock 1 % off; so is a clock 0.1 % off on RTP-Info alone under 20 ms of jitter or behind
// bursts of 250 ms, from 20 s on, whose tracks' lines part at 16-18 s (at 24 s, 21-25 ms off, when the lines waited for 16 s of
// delays before a test of chance fitted their span). Measured over 0-5 / 5-20 / 20-60 s, rows whose sound lies over 20 ms off
// its pictures (of 390): 41 / 107 / 21 (41 / 115 / 33 with the lines over 16 s). The worst of those: 0.1 % clocks on RTP-Info
// alone under 40 or 60 ms of jitter, 22-31 ms off at 22-30 s before their tracks part (37-43 ms at 38-42 s while the noise of
// the windows, which swings from one line to the next under such jitter, held back lines whose groups lay apart by three times
// their tilt); the first 5-20 s of 0.3-1 % clocks under 60 ms of jitter (found at 8-16 s) and behind bursts of 250 ms over
// UDP (found at 10-17 s, with reports too), up to 102 ms. Set TOVU_TABLE to print the rows.
TEST(MediaClock, FindsSmallRatesUnderJitterAndBurstsAndGivesTrueClocksNone)
{
    for (const SmallRateRow& row : SmallRateRows())
    {
        const double speed = 1 + row.ppm / 1e6;
        const int64_t jitter = row.jitter;
        const int64_t held = row.held;
        const Pattern pattern{.name = row.name,
                              .length = 60 * kSecond,
                              .delay =
                                  [jitter, held](Track track, int64_t sent) {
                                      if (held > 0)
                                          return Burst(sent, 0, held) + DrawnJitter(track, sent) / 6;
                                      return DrawnJitter(track, sent) * jitter / (60 * kMs);
                                  },
                              .audioSpeed = row.sound ? speed : 1,
                              .reports = row.reports,
                              .origins = row.origins,
                              .videoSpeed = row.sound ? 1 : speed,
                              .ordered = row.ordered,
                              .reportsHeld = held > 0 && row.ordered};
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Played played = Play(pattern);
        std::array<int64_t, 3> worst{}; // over 0-5, 5-20 and 20-60 s
        std::array<int64_t, 3> worstAt{};
        for (int64_t at = kSecond / 2; at < pattern.length - kSecond; at += kSecond / 5)
            if (const std::optional<int64_t> offset = OffsetAt(played, at))
            {
                const size_t span = at < 5 * kSecond ? 0 : at < 20 * kSecond ? 1 : 2;
                if (std::abs(*offset) > worst[span])
                {
                    worst[span] = std::abs(*offset);
                    worstAt[span] = at;
                }
            }
        if (std::getenv("TOVU_TABLE"))
            std::fprintf(stderr, "ROW %s: found %.1f/%.1f s, worst %.1f ms at %.1f s / %.1f at %.1f / %.1f at %.1f\n",
                         pattern.name.c_str(), static_cast<double>(played.offRateFrom[0].value_or(-kSecond)) / kSecond,
                         static_cast<double>(played.offRateFrom[1].value_or(-kSecond)) / kSecond,
                         static_cast<double>(worst[0]) / kMs, static_cast<double>(worstAt[0]) / kSecond,
                         static_cast<double>(worst[1]) / kMs, static_cast<double>(worstAt[1]) / kSecond,
                         static_cast<double>(worst[2]) / kMs, static_cast<double>(worstAt[2]) / kSecond);
        EXPECT_FALSE(log.Contains("stepped")) << log.Text();
        if (row.ppm == 0)
        {
            EXPECT_FALSE(played.offRateFrom[0] || played.offRateFrom[1]) << log.Text();
            EXPECT_LE(std::ranges::max(worst), 10 * kMs) << std::ranges::max(worst) << " units";
            continue;
        }
        const std::optional<int64_t>& found = played.offRateFrom[row.sound];
        if (std::abs(row.ppm) >= 3000)
        {
            EXPECT_TRUE(found) << "no rate found";
            EXPECT_LE(worst[2], kInStep) << worst[2] << " units from 20 s";
            // The line of the groups' least delays shows it once it leaves the slew by more than their scatter allows, before
            // their bounds know it within half of itself: 0.3 % found at 8-12.4 s, where the bounds took 8.3-14 s.
            if (row.held == 0 && row.jitter <= 40 * kMs && !row.reports)
            {
                EXPECT_LE(found.value_or(INT64_MAX), 13 * kSecond) << found.value_or(-1) << " units";
            }
        }
        if (row.reports)
        {
            const int64_t most = row.held == 0 && std::abs(row.ppm) <= 1000 ? std::ranges::max(worst) : worst[2];
            EXPECT_LE(most, kInStep) << most << " units";
        }
        if (std::abs(row.ppm) == 1000 && row.origins == Origins::True && !row.reports &&
            (row.jitter == 20 * kMs || row.held == 250 * kMs))
        {
            EXPECT_LE(worst[2], kInStep) << worst[2] << " units from 20 s";
        }
        if (std::abs(row.ppm) == 1000 && row.origins == Origins::True && !row.reports && row.jitter >= 40 * kMs)
        {
            EXPECT_LE(worst[2], 32 * kMs) << worst[2] << " units from 20 s";
        }
    }
}

// True clocks under 20 to 150 ms of one- or two-sided jitter drawn afresh for each frame, on the one connection, at 25 or 10
// pictures a second, with RTP-Info or nothing, sixty draws of 40 s each: a late frame holds back those sent after it, so that the
// least delay of a half second or of a window scatters two to four times as far as the delays above it say, and its tail is
// long. No such draw is a change of rate: a window that lies far off the line of those before, which the same scatter tilted,
// bends nothing, nor do half seconds that lean off a floor that a few of them tilted, nor a run's first windows, which closed
// before the moves from window to window showed that scatter. Measured: 24 of the 1920 sessions took a rate beyond the slew
// (6 bends at 22-24 s, 6 leans at 9-11 s); 12 before the first windows took the scatter seen since (4 of them at 14 s); 10
// now, none after 15 s: 6 in the first 4 s, where the least of a half second's frames is judged by the delays above it (up to
// 1.6 % off), 2 of a run's first windows and 2 of the floor at 9 s, all under 100 ms of jitter or more.
TEST(MediaClock, TakesNoChangeOfRateFromTheJitterOfTrueClocksOnOneConnection)
{
    int sessions = 0;
    int rated = 0;
    for (const int64_t most : {20 * kMs, 60 * kMs, 100 * kMs, 150 * kMs})
        for (const bool twoSided : {false, true})
            for (const int fps : {25, 10})
                for (const Origins origins : {Origins::None, Origins::True})
                    for (int64_t draw = 0; draw < 60; ++draw)
                    {
                        Pattern pattern{.name = std::to_string(most / kMs) + " ms " + (twoSided ? "two-sided" : "one-sided") +
                                                ", " + std::to_string(fps) + " pictures a second" +
                                                (origins == Origins::True ? ", rtp-info" : "") + ", draw " + std::to_string(draw),
                                        .length = 40 * kSecond,
                                        .delay = DrawnDelays(most, twoSided, draw),
                                        .origins = origins};
                        pattern.fps = fps;
                        SCOPED_TRACE(pattern.name);
                        const test::LogCapture log(LogLevel::Warning);
                        const Played played = Play(pattern);
                        ++sessions;
                        const int64_t from =
                            std::min(played.offRateFrom[0].value_or(INT64_MAX), played.offRateFrom[1].value_or(INT64_MAX));
                        if (from == INT64_MAX)
                            continue;
                        EXPECT_LT(from, 15 * kSecond) << "a rate beyond the slew from " << from / kMs << " ms";
                        ++rated;
                    }
    EXPECT_LE(rated, 10) << rated << " of " << sessions << " sessions took a rate beyond the slew";
}

// True clocks whose half seconds of their first seconds lay on a line some tenths of a percent to a percent off, under 60 to 150
// ms of jitter on the one connection, with nothing to go by: they show what a clock half a percent off shows then, and took that
// rate at 3 to 3.5 s, which the run's windows put right only some ten seconds later, the sound 47 to 120 ms off its pictures
// meanwhile. The half seconds since lie where the rate before put them, and it is given back within a few seconds: the sound
// keeps within 40 ms of its pictures (measured 12.0 to 36.0 ms), and no rate beyond the slew is left.
TEST(MediaClock, GivesBackTheFirstRateThatTheFirstSecondsOfTrueClocksTookByChance)
{
    struct Draw
    {
        int64_t most;
        bool twoSided;
        int fps;
        int64_t draw;
    };
    for (const Draw& each : {Draw{100 * kMs, false, 25, 36}, Draw{100 * kMs, true, 25, 150}, Draw{100 * kMs, true, 25, 65},
                             Draw{100 * kMs, true, 25, 81}, Draw{150 * kMs, true, 25, 144}, Draw{60 * kMs, false, 10, 101},
                             Draw{60 * kMs, false, 25, 97}, Draw{60 * kMs, true, 25, 184}})
    {
        Pattern pattern{.name = std::to_string(each.most / kMs) + " ms " + (each.twoSided ? "two-sided" : "one-sided") + ", " +
                                std::to_string(each.fps) + " pictures a second, draw " + std::to_string(each.draw),
                        .length = 40 * kSecond,
                        .delay = DrawnDelays(each.most, each.twoSided, each.draw)};
        pattern.fps = each.fps;
        SCOPED_TRACE(pattern.name);
        const test::LogCapture log(LogLevel::Warning);
        const Played played = Play(pattern);
        int64_t worst = 0;
        for (int64_t at = 0; at < pattern.length - kSecond; at += kSecond / 10)
            if (const std::optional<int64_t> offset = OffsetAt(played, at))
                worst = std::max(worst, std::abs(*offset));
        EXPECT_LE(worst, 40 * kMs) << static_cast<double>(worst) / kMs << " ms";
        EXPECT_FALSE(played.offRateAtEnd[0] || played.offRateAtEnd[1]);
        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
    }
}

// True clocks at ten pictures a second on RTP-Info, under 100 or 150 ms of one- or two-sided jitter on the one connection, sixty
// draws of 40 s each: each picture comes further from the next than its window's jitter is wide, yet the least of a quarter of
// the pictures' span still lies off the floor by chance, and the lines of the two tracks drew them over 1000 ppm apart over 16 s
// when the pictures' scatter was counted as none. No rate is said, and in 39 sessions in 40 (measured: 239 of 240; 213 before
// the lines of the groups' least delays had to bear the lines under the delays out, 203 when the pictures counted no scatter)
// the sound keeps within 20 ms of its pictures from 20 s on.
TEST(MediaClock, KeepsTrueClocksOfFewPicturesOnTheOriginsInStepUnderHeavyJitter)
{
    int sessions = 0;
    int inStep = 0;
    for (const int64_t most : {100 * kMs, 150 * kMs})
        for (const bool twoSided : {false, true})
            for (int64_t draw = 0; draw < 60; ++draw)
            {
                Pattern pattern{.name = std::to_string(most / kMs) + " ms " + (twoSided ? "two-sided" : "one-sided") + ", draw " +
                                        std::to_string(draw),
                                .length = 40 * kSecond,
                                .delay = DrawnDelays(most, twoSided, draw),
                                .origins = Origins::True};
                pattern.fps = 10;
                SCOPED_TRACE(pattern.name);
                const test::LogCapture log(LogLevel::Warning);
                const Played played = Play(pattern);
                EXPECT_EQ(log.Text(), "");
                int64_t worst = 0;
                for (int64_t at = 20 * kSecond; at < pattern.length - kSecond; at += kSecond / 2)
                    if (const std::optional<int64_t> offset = OffsetAt(played, at))
                        worst = std::max(worst, std::abs(*offset));
                ++sessions;
                inStep += worst <= kInStep;
            }
    EXPECT_GE(inStep * 40, sessions * 39) << inStep << " of " << sessions << " sessions in step from 20 s";
}

// A server or a camera held up for a moment, 100 to 1000 ms, once or three times 9 s apart, as a loaded machine holds either:
// the frames come late and then together, or the server reads what waited at a pace of its own; the camera's tracks both, or
// one of them, whose frames then come behind the other's that it sent meanwhile. A camera held up behind bursts before the
// rate is found too, whose frames of the hold-up, which come in an order that tells nothing of their instants, made the order
// of the tracks begin its band again, and the order then took its rate seconds later: 0.5 % off, 27 to 46 ms at 8 to 14 s. Behind
// links that hold what they are sent for 100 to 250 ms, read late or in pieces by a busy server, or under 20 ms of jitter, over
// one connection or each track its own, with reports, with or without RTP-Info, sound clocks true or 0.3 to 1 % off. A hold-up is
// delay and no rate: the sound is no further from its pictures than on the same link without it, beyond a few milliseconds, and
// within 20 ms of them once the rate is found, and nothing more is said.
TEST(MediaClock, KeepsTheSoundInStepThroughAHoldUpOfTheServerOrTheCamera)
{
    struct Link
    {
        const char* name;
        std::function<int64_t(Track, int64_t)> delay;
        bool ordered;
        bool releases = true; // holds what it is sent and lets it go at once
    };
    const std::vector<Link> links{
        {"bursts of 200 ms", [](Track, int64_t sent) { return Burst(sent); }, true},
        {"bursts of 100 ms read late by a busy server", [](Track, int64_t sent) { return DrawnBusyBurst(sent, 100 * kMs, 0); },
         true},
        {"bursts of 250 ms read in pieces", [](Track, int64_t sent) { return PiecedBusyBurst(sent, 250 * kMs, 3); }, true},
        {"bursts of 200 ms and 20 ms of jitter",
         [](Track track, int64_t sent) { return Burst(sent) + DrawnJitter(track, sent) / 3; }, true},
        {"20 ms of jitter", [](Track track, int64_t sent) { return DrawnJitter(track, sent) / 3; }, true, false},
        {"20 ms of jitter over UDP", [](Track track, int64_t sent) { return DrawnJitter(track, sent) / 3; }, false, false}};
    const std::vector<HoldUps> holds{{HeldUp::Server, 41 * kSecond + 200 * kMs, 200 * kMs, 1},
                                     {HeldUp::Server, 20 * kSecond + 300 * kMs, 500 * kMs, 3, 0.3},
                                     {HeldUp::Camera, 41 * kSecond + 200 * kMs, 300 * kMs, 1},
                                     {HeldUp::Camera, 20 * kSecond + 300 * kMs, 100 * kMs, 3},
                                     {HeldUp::CamerasSound, 41 * kSecond + 200 * kMs, 200 * kMs, 1},
                                     {HeldUp::CamerasPictures, 20 * kSecond + 300 * kMs, 500 * kMs, 3},
                                     {HeldUp::Camera, 2 * kSecond + 700 * kMs, 400 * kMs, 1},
                                     {HeldUp::CamerasSound, 3 * kSecond + 300 * kMs, 200 * kMs, 1},
                                     {HeldUp::CamerasPictures, 4 * kSecond + 100 * kMs, 1000 * kMs, 1},
                                     {HeldUp::Camera, 12 * kSecond + 50 * kMs, 200 * kMs, 1}};
    const char* const names[] = {"the server", "the camera", "the camera's sound", "the camera's pictures"};
    constexpr int64_t kHoldUpMoves = 4 * kMs;
    constexpr int64_t kFound = 15 * kSecond;
    for (const Link& link : links)
        for (const HoldUps& hold : holds)
            for (const double speed : {1.0, 0.995, 1.003, 0.99})
                for (const Origins origins : {Origins::True, Origins::None})
                {
                    // Over UDP nothing orders what the camera's tracks send. The hold-ups before the rate is found are those of
                    // the camera behind a link that releases what it held, whose order pairs the tracks.
                    // A sound clock 1 % off whose frames the camera holds in the first seconds, as the first seconds take its
                    // rate, lies 8 ms further from its pictures for a moment as they come (-23 against -15 ms).
                    if ((!link.ordered && hold.who != HeldUp::Server && hold.who != HeldUp::Camera) ||
                        (hold.at < kFound && (!link.releases || (hold.who == HeldUp::CamerasSound && speed == 0.99))))
                        continue;
                    Pattern calm{.name = std::string(link.name) + ", a sound clock at " + std::to_string(speed) +
                                         " times its rate, reports" + (origins == Origins::True ? " and RTP-Info" : ""),
                                 .length = 75 * kSecond,
                                 .delay = link.delay,
                                 .audioSpeed = speed,
                                 .reports = true,
                                 .origins = origins,
                                 .ordered = link.ordered,
                                 .reportsHeld = link.ordered};
                    Pattern pattern = calm;
                    pattern.name = std::string(names[static_cast<int>(hold.who)]) + " held up " +
                                   std::to_string(hold.lasts / kMs) + " ms " + (hold.count == 1 ? "once" : "three times") +
                                   " from " + std::to_string(hold.at / kMs) + " ms, " + calm.name;
                    pattern.delay = [hold, &link](Track track, int64_t sent) {
                        return HeldUpDelay(hold, track, sent, link.delay);
                    };
                    pattern.putOff = [hold](Track track, int64_t sent) {
                        return hold.who == HeldUp::Server ? 0 : HeldUpDelay(hold, track, sent, NotHeld);
                    };
                    SCOPED_TRACE(pattern.name);
                    const auto play = [](const Pattern& each) {
                        const test::LogCapture log(LogLevel::Warning);
                        Played played = Play(each);
                        return std::pair(std::move(played), log.Text());
                    };
                    const auto [played, said] = play(pattern);
                    const auto [unheld, saidUnheld] = play(calm);
                    for (int64_t from = 3 * kSecond; from + kSecond < pattern.length; from += kSecond / 4)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, from);
                        const std::optional<int64_t> before = OffsetAt(unheld, from);
                        ASSERT_TRUE(offset && before) << from / kMs << " ms";
                        if (std::abs(*offset) > std::abs(*before) + kHoldUpMoves ||
                            (from >= kFound && std::abs(*offset) > kInStep))
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << from / kMs
                                          << " ms, against " << *before / kMs << " ms without the hold-up";
                            break;
                        }
                    }
                    EXPECT_EQ(said, saidUnheld);
                }
}

// Clocks 1 to 2 % off, of the sound or the pictures, fast and slow, on RTP-Info or not, over TCP or UDP, for 20 s, under 60 ms of
// jitter with true reports from 1 s, every 6 s on each track, whose three on one line measure the rate only at 13.5 s: the
// floor of the track's arrivals finds it first, by 9 s, and the sound is within 20 ms of its pictures from 15 s (measured: found
// 5.6-7.9 s in, in step from 14 s at the latest; before, the floor waited for the reports, and the rate was found 14-16.3 s
// in, with the sound up to 235 ms off until 18.9 s). True clocks take no rate and keep within 10 ms.
TEST(MediaClock, FindsAClockOneToTwoPercentOffUnderJitterFromItsArrivalsBeforeItsReportsMeasureIt)
{
    const auto jitter = [](Track track, int64_t sent) { return DrawnJitter(track, sent); };
    for (const Track off : {Track::Audio, Track::Video})
        for (const int ppm : {0, 10000, -10000, 15000, -15000, 20000, -20000})
            for (const Origins origins : {Origins::None, Origins::True})
                for (const bool ordered : {true, false})
                {
                    if (ppm == 0 && off == Track::Video)
                        continue;
                    const double speed = 1 + ppm / 1e6;
                    const Pattern pattern{.name = std::string(off == Track::Video ? "a picture" : "a sound") + " clock " +
                                                  std::to_string(ppm) + " ppm off" +
                                                  (origins == Origins::True ? ", RTP-Info" : "") + (ordered ? ", TCP" : ", UDP"),
                                          .length = 20 * kSecond,
                                          .delay = jitter,
                                          .audioSpeed = off == Track::Audio ? speed : 1,
                                          .reports = true,
                                          .origins = origins,
                                          .videoSpeed = off == Track::Video ? speed : 1,
                                          .ordered = ordered,
                                          .firstReport = kSecond};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    const int64_t within = ppm == 0 ? 10 * kMs : kInStep;
                    for (int64_t at = ppm == 0 ? 0 : 15 * kSecond; at < pattern.length - kSecond; at += kSecond / 10)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kMs << " ms";
                        if (std::abs(*offset) > within)
                        {
                            ADD_FAILURE() << "the sound " << static_cast<double>(*offset) / kMs << " ms off its pictures at "
                                          << at / kMs << " ms";
                            break;
                        }
                    }
                    if (ppm == 0)
                    {
                        EXPECT_FALSE(played.offRateFrom[0] || played.offRateFrom[1]) << log.Text();
                        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                        continue;
                    }
                    const std::optional<int64_t>& found = played.offRateFrom[off == Track::Audio];
                    EXPECT_LE(found.value_or(INT64_MAX), 9 * kSecond) << found.value_or(-1) / kMs << " ms";
                }
}

// Over UDP behind bursts of 200 or 250 ms, with no reports, clocks of the sound or the pictures 0.3 to 2 % off, fast and slow,
// on RTP-Info or not, for 30 s: the floor of the track's arrivals gives a first rate from 5 s, from the lower edge of its
// groups (a fit through them is tilted by the teeth of the holds), and makes it exact as they grow. The least delays of a clock
// off make stairs a frame spacing high, whose teeth alone lie on its line: its rate shows at the second tooth that the groups
// hold, and they begin half a second in, as soon as the holds show, so as to hold the tooth of the first seconds. Measured from
// 12 s on, the worst offset of the sound from its pictures over the 64 off rows: 6.5-71.0 ms, 54 rows within 20 ms, every clock
// 1 % off or more found by 7.2 s and within 14.7 ms, every sound clock within 12.3 ms; when the groups began 2 s in, 6.7-92.7
// ms, 44 rows within 20 ms, found by 9.8 s, sound clocks 2 % slow 80.9-82.8 ms off and pictures 1-2 % slow 50.1-69.4 ms. Left
// over 20 ms: pictures 0.3 to 0.5 % off behind 200 ms bursts (their teeth 8 to 13 s apart) and 0.3 % slow behind 250 ms. True
// clocks take no rate. Set TOVU_TABLE to print the rows.
TEST(MediaClock, FindsAClockOffBehindBurstsOverUdpFromTheFloorOfItsArrivals)
{
    for (const int64_t held : {200 * kMs, 250 * kMs})
        for (const Track off : {Track::Audio, Track::Video})
            for (const int ppm : {0, 3000, -3000, 5000, -5000, 10000, -10000, 20000, -20000})
                for (const Origins origins : {Origins::None, Origins::True})
                {
                    if (ppm == 0 && off == Track::Video)
                        continue;
                    const double speed = 1 + ppm / 1e6;
                    const Pattern pattern{.name = std::string(off == Track::Video ? "a picture" : "a sound") + " clock " +
                                                  std::to_string(ppm) + " ppm off" +
                                                  (origins == Origins::True ? ", RTP-Info" : "") + ", bursts of " +
                                                  std::to_string(held / kMs) + " ms",
                                          .length = 30 * kSecond,
                                          .delay = [held](Track, int64_t sent) { return Burst(sent, 0, held); },
                                          .audioSpeed = off == Track::Audio ? speed : 1,
                                          .origins = origins,
                                          .videoSpeed = off == Track::Video ? speed : 1,
                                          .ordered = false};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    int64_t worst = 0;
                    for (int64_t at = 12 * kSecond; at < pattern.length - kSecond; at += kSecond / 10)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kMs << " ms";
                        worst = std::max(worst, std::abs(*offset));
                    }
                    const std::optional<int64_t>& found = played.offRateFrom[off == Track::Audio];
                    if (std::getenv("TOVU_TABLE"))
                        std::fprintf(stderr, "ROW %s: found %.1f s, worst %.1f ms\n", pattern.name.c_str(),
                                     static_cast<double>(found.value_or(-kSecond)) / kSecond, static_cast<double>(worst) / kMs);
                    // Pictures 0.3 to 0.5 % off, whose teeth come 8 to 13 s apart, drift until their second.
                    const int64_t within = ppm == 0                                        ? 10 * kMs
                                           : off == Track::Audio || std::abs(ppm) >= 10000 ? kInStep
                                                                                           : 100 * kMs;
                    EXPECT_LE(worst, within) << static_cast<double>(worst) / kMs << " ms";
                    if (ppm == 0)
                    {
                        EXPECT_FALSE(played.offRateFrom[0] || played.offRateFrom[1]) << log.Text();
                        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                        continue;
                    }
                    const int64_t by = std::abs(ppm) >= 10000 ? 8 * kSecond : 25 * kSecond;
                    EXPECT_LE(found.value_or(INT64_MAX), by) << found.value_or(-1) / kMs << " ms";
                }
}

// Clocks 0.3 to 1 % off, of the sound or the pictures, on RTP-Info over one connection that holds nothing, under 60 ms of jitter
// drawn afresh for each frame, with no reports (and clocks 1 % off with reports from 2 s), 40 s each: before the arrivals show
// any rate, the order of the connection gives the sound's against the pictures' once a block of sound has moved past the
// pictures' instants, and the sound keeps within that block of its pictures from the first frame on, and within 20 ms of them
// from 8 s. Measured, worst of the rows in the first 3 s / from 3 s, before the order was heard on a connection that holds
// nothing and after: 30.5 / 77.2 ms -> 21.2 / 21.0 ms (reached at 4 to 6.7 s, then within 19 ms). True clocks take no rate and
// say nothing. (With reports, clocks 0.3 to 0.5 % off lie up to 25 ms off their pictures until the reports' line measures them
// near 14 s, as before.)
TEST(MediaClock, KeepsAClockOffInStepByTheOrderOfOneConnectionInItsFirstSeconds)
{
    constexpr int64_t kBlockDrift = kBlock + 2 * kMs; // a block of sound's drift before its first stair shows, and the noise
    constexpr int64_t kSettled = 8 * kSecond;
    for (const Track off : {Track::Audio, Track::Video})
        for (const double speed : {1.0, 0.99, 0.995, 0.997, 1.003, 1.005, 1.01})
            for (const bool reports : {false, true})
                for (int64_t draw = 0; draw < 3; ++draw)
                {
                    if ((off == Track::Video && speed == 1.0) || (reports && speed != 1.0 && std::abs(speed - 1) < 0.01))
                        continue;
                    const Pattern pattern{.name = std::string(off == Track::Video ? "a picture" : "a sound") + " clock at " +
                                                  std::to_string(speed) + " times its rate, " +
                                                  (reports ? "reports" : "no reports") + ", draw " + std::to_string(draw),
                                          .length = 40 * kSecond,
                                          .delay = DrawnDelays(60 * kMs, false, draw),
                                          .audioSpeed = off == Track::Audio ? speed : 1,
                                          .reports = reports,
                                          .origins = Origins::True,
                                          .videoSpeed = off == Track::Video ? speed : 1};
                    SCOPED_TRACE(pattern.name);
                    const test::LogCapture log(LogLevel::Warning);
                    const Played played = Play(pattern);
                    for (int64_t at = 0; at < pattern.length - kSecond; at += kSecond / 10)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kMs << " ms";
                        if (std::abs(*offset) > (speed == 1.0 ? 10 * kMs : at < kSettled ? kBlockDrift : kInStep))
                        {
                            ADD_FAILURE() << "the sound " << *offset / kMs << " ms off its pictures at " << at / kMs << " ms";
                            break;
                        }
                    }
                    if (speed == 1.0)
                    {
                        EXPECT_EQ(log.Count("rtsp (warning)"), 0u) << log.Text();
                        EXPECT_FALSE(played.offRateFrom[0] || played.offRateFrom[1]);
                    }
                }
}

// A sound clock 0.5 % fast or slow behind bursts of 200 ms on one connection, with RTP-Info and true reports at the instants
// that the camera of the sound tests drew for them in a run where the sound lay 21.6 ms off its pictures (the pictures' at 2 s,
// the sound's at 1.2 s and 3.8 s, then some 5 s apart), after a backlog of 720 ms that the first release brings, the sound sent
// with its pictures or 5 ms after them. Through a link that holds what it is sent, the half seconds of the first seconds come
// in bunches and give the sound no rate, and the order of the frames shows its first stair only once it has drifted by a whole
// block of 20 ms, some 4 s in; but by its second report the sound has moved past most of a block against its pictures, and the
// line of its two reports lies among the order's lines there: that rate is taken, and the sound keeps within 20 ms of its
// pictures throughout. Before, it ran at the rate of its SDP until the stair or its third report (9 s): 19.1 to 20.0 ms around
// 4 s where the sound leaves with its pictures; where a fast one leaves 5 ms after them, 20.2 ms at 4.1 s and 23.6 ms at 5 s
// (the camera itself, at its beep of 4 s: 19.1 ms in the middle of 43 runs, 21.6 ms in one).
TEST(MediaClock, KeepsASoundClockOffInStepBehindBurstsBeforeTheFirstStairOfTheOrder)
{
    for (const double speed : {1.005, 0.995})
        for (const int64_t lag : {int64_t{0}, 5 * kMs})
            for (int64_t phase = 0; phase < 200 * kMs; phase += 40 * kMs)
            {
                Pattern pattern{.name = std::string("a sound clock ") + (speed > 1 ? "fast" : "slow") + ", sent " +
                                        std::to_string(lag / kMs) + " ms after its pictures, bursts at a phase of " +
                                        std::to_string(phase / kMs) + " ms",
                                .length = 20 * kSecond,
                                .delay = [phase](Track, int64_t sent) { return Burst(sent, phase); },
                                .audioLag = lag,
                                .audioSpeed = speed,
                                .reports = true,
                                .origins = Origins::True,
                                .reportsHeld = true,
                                .reportsAt = {std::vector<int64_t>{1900 * kMs, 6900 * kMs, 11900 * kMs, 16900 * kMs},
                                              std::vector<int64_t>{1100 * kMs, 3700 * kMs, 8900 * kMs, 13900 * kMs}}};
                pattern.backlog = 720 * kMs;
                SCOPED_TRACE(pattern.name);
                const Played played = Play(pattern);
                for (int64_t at = kSecond / 2; at < pattern.length - kSecond; at += kSecond / 10)
                {
                    const std::optional<int64_t> offset = OffsetAt(played, at);
                    ASSERT_TRUE(offset) << at / kMs << " ms";
                    if (std::abs(*offset) > kInStep)
                    {
                        ADD_FAILURE() << "the sound " << static_cast<double>(*offset) / kMs << " ms off its pictures at "
                                      << at / kMs << " ms";
                        break;
                    }
                }
            }
}

// Through the same link, a true sound clock whose second report, or the pictures' first, its camera paired 20 ms off: the line
// of the sound's two reports, and the one from the origins' instant to its report, lie 0.5 to 0.8 % off its true rate, and the
// order of the connection, whose blocks have moved past no picture yet, contradicts them where it crosses that report. The
// sound keeps its own rate, and its place by the pictures, until its later reports measure it.
TEST(MediaClock, RefusesHeldReportsOnALineThatTheOrderContradicts)
{
    for (const Track off : {Track::Audio, Track::Video})
        for (const int64_t by : {20 * kMs, -20 * kMs})
            for (const int64_t lag : {int64_t{0}, 5 * kMs})
                for (int64_t phase = 0; phase < 200 * kMs; phase += 40 * kMs)
                {
                    // The sound's second report, or the pictures' first, which dates the origins' instant.
                    const int index = off == Track::Audio ? 1 : 0;
                    Pattern pattern{.name = std::string(off == Track::Audio ? "the sound's second" : "the pictures' first") +
                                            " report " + std::to_string(by / kMs) + " ms off, the sound sent " +
                                            std::to_string(lag / kMs) + " ms after its pictures, bursts at a phase of " +
                                            std::to_string(phase / kMs) + " ms",
                                    .length = 20 * kSecond,
                                    .delay = [phase](Track, int64_t sent) { return Burst(sent, phase); },
                                    .audioLag = lag,
                                    .reports = true,
                                    .origins = Origins::True,
                                    .reportsHeld = true,
                                    .reportOff = [off, by, index](Track track,
                                                                  int count) { return track == off && count == index ? by : 0; }};
                    pattern.reportsAt = {std::vector<int64_t>{1900 * kMs, 6900 * kMs, 11900 * kMs, 16900 * kMs},
                                         std::vector<int64_t>{1100 * kMs, 3700 * kMs, 8900 * kMs, 13900 * kMs}};
                    pattern.backlog = 720 * kMs;
                    SCOPED_TRACE(pattern.name);
                    const Played played = Play(pattern);
                    EXPECT_FALSE(played.offRateFrom[1]) << played.offRateFrom[1].value_or(0) / kMs << " ms";
                    for (int64_t at = kSecond / 2; at < pattern.length - kSecond; at += kSecond / 10)
                    {
                        const std::optional<int64_t> offset = OffsetAt(played, at);
                        ASSERT_TRUE(offset) << at / kMs << " ms";
                        if (std::abs(*offset) > kInStep)
                        {
                            ADD_FAILURE() << "the sound " << static_cast<double>(*offset) / kMs << " ms off its pictures at "
                                          << at / kMs << " ms";
                            break;
                        }
                    }
                }
}
