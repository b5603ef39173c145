#include "Network/Protocols/RTP/Packets/MediaClock.h"

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/WallCourse.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <numeric>
#include <span>

namespace
{

// The scatter of the least of a window's delays, as the least of as many draws of the jitter that their mean shows
// (EarlyWindowNoise).
int64_t ScatterOfLeast(int64_t sum, int64_t frames, int64_t together, int64_t least)
{
    if (frames < 2 || 2 * together > frames)
        return 0;
    const int64_t aboveLeast = sum / frames - least;
    return 2 * aboveLeast / (frames + 1);
}

constexpr int64_t kSecond = 10'000'000;
constexpr int64_t kMillisecond = kSecond / 1000;
constexpr double kMillion = 1e6;

// The first seconds of a run, in media time, in which the anchor goes straight to the least-delayed frame.
constexpr int64_t kSettle = 4 * kSecond;
// The least delay is looked for over one to two of these windows of arrivals.
constexpr int64_t kWindow = 2 * kSecond;
// A frame that comes this much earlier than its anchor allows was not delayed less: its clock stepped ahead.
constexpr int64_t kJumpLimit = 250 * kMillisecond;
// A link may hold what it is sent for some seconds, and then let it through at once.
constexpr int64_t kLongestBurst = 2 * kWindow;
// A drift of the least delays is measured over at least this much media time, and beyond what the slew follows by twice the
// least delays' own unsteadiness.
constexpr int64_t kRateSpan = 8 * kSecond;
constexpr int64_t kDelayNoise = 10 * kMillisecond;
constexpr int64_t kRateSaidSpan = 90 * kSecond;
constexpr size_t kMaxPoints = 64;
constexpr size_t kLateWindows = 5;
constexpr size_t kSparsePoints = 6; // of a track whose windows hold a frame each
constexpr int kFewFrames = 8;       // in a window, whose least delay lies near the line only by chance
// The most that the least delay of a window of more frames scatters by and still lies near the line by more than chance: that of
// 25 pictures a second under 100 ms of jitter (2 ms), and not that of a sound in blocks of 100 ms under 60 ms of it (3 ms).
constexpr int64_t kWindowScatter = 5 * kMillisecond / 2;
constexpr size_t kLeastMovesKept = 32; // of the windows' least delays from one to the next, that tell their scatter
constexpr size_t kLeastMovesShown = 3; // of those, that show it at all (ScatterSeen)
// How far two reports of one track may disagree with its RTP clock: a sender reads its two clocks at nearly the same instant.
constexpr int64_t kReportTolerance = 20 * kMillisecond;
// How far a report may lie from the line of those before it and still be on it.
constexpr int64_t kReportNoise = 2 * kMillisecond;
// The last reports of a track that place it at a rate found since them.
constexpr size_t kReportsKept = 3;
constexpr int64_t kReportDriftShare = 1000;
constexpr int64_t kUnmeasuredDriftShare = 50;
constexpr int64_t kReportRateSpan = kSecond;      // before the reports' rate is used
constexpr int64_t kReportRateSaid = 10 * kSecond; // before it is said
// A report that leaves the line of its track's reports is of a clock whose rate changed where the track's least delay over the
// kLeanSpan of media time before it moved from the one before the report before it by as much as it lies off, within kEarlyNoise
// or half of that. The least delays are kept for it in half seconds, over more than the longest time between two reports.
constexpr int64_t kLeanSpan = 2 * kSecond;
constexpr size_t kRecentGroups = 30;
// How many times what the least delays of the half seconds between two reports scatter by, each, a bend of them must come nearer
// than a level line, to show a change of the clock's rate between the reports.
constexpr double kChangeChance = 9;
// The most that each of them may scatter about the bend: that of 25 pictures a second under 20 ms of jitter (about 2 ms), and not
// that under 60 ms of it (5 ms and more, and alike from one half second to the next on one connection, which a level line and a
// report paired off 20 ms fit as a bend by chance).
constexpr int64_t kBendScatter = 3 * kMillisecond;
// The least of them that bound the clock's rate.
constexpr size_t kRecentFloor = 4;
// A clock that changes its rate within a run shows it first in the least delays of its half seconds, where they lie on their
// floor as a calm link's do (half of those before a change within kLeanCalm of it), or as the least of their frames' draws under
// some jitter do (DrawnFloor): those since the change, kLeanAfter of them
// over kLeanAfterSpan at least, leave the floor of the kLeanBefore before it, at least, along a line, by more than any of those
// lay above it and than kEarlyNoise. The groups are kept over kLeanKept.
constexpr size_t kLeanBefore = 6;
constexpr size_t kLeanAfter = 4;
constexpr int64_t kLeanAfterSpan = 3 * kSecond / 2;
constexpr size_t kLeanKept = 40;
constexpr int64_t kLeanCalm = kMillisecond;
// The least of a group's frames lies above the link's floor by x or more with a chance of about exp(-x / s), where s is what it
// scatters by: groups since a change that lie above the floor before along a line by chance alone, all of them, are as unlikely
// as exp(-Σx / s). Over the changes that a run's groups allow in minutes, a lean is taken only beyond kLeanChance times s.
constexpr double kLeanChance = 15;
// Where a group before a change lies above their floor by more than a calm link's noise, their floor's slope lies off the
// clock's by chance as far as their scatter tilts it (the standard error of its slope): a lean is taken only beyond the slew
// and kLeanTilt times that tilt.
constexpr double kLeanTilt = 3;
// Under jitter the least delays of the groups before a change lie above their floor as their scatter draws them, and a lean is
// looked for only where that scatter is at most kLeanDrawnMost: beyond it, as on one connection under 100 ms of jitter, where a
// late frame holds back those after it over more than a group, the groups since lie along a line off the floor by chance.
constexpr int64_t kLeanDrawnMost = 4 * kMillisecond;
// Where they scatter by no more than the least of a dozen pictures does under some 20 ms of jitter (about 2 ms), one of the
// groups since a change may lie beyond a calm link's noise and that scatter, as a draw does now and then (LeanStrays). Beyond it,
// as behind bursts or under a jitter of a pattern of its own, one such group tells of groups since that follow no line.
constexpr int64_t kLeanStrayScatter = 5 * kMillisecond / 2;
constexpr int64_t kLeanPause = kWindow; // of media time between two groups, across which the clock did what it did unseen
// A report whose RTP time lies this much from the last frame's tells of a clock that the frames have not shown yet, as when the
// sender's clock steps and its report comes before its next frame: it is left, and the frames are waited for.
constexpr int64_t kReportAhead = MediaClock::kMaxTrackLag;
// A report that the sender made before its clock stepped may come after the step's first frame, by what a network reorders.
constexpr int64_t kLateReport = kSecond;
// A new source's first frame that its arrival puts less than this beyond one spacing after its track's last frame shows no pause:
// that much is what a link's jitter moves a frame by, and a sender's threads hand its packets over by.
constexpr int64_t kRestartNoise = 20 * kMillisecond;
// How much later than its first frame's arrival put it a new source's first report may place it (PlacesRestart).
constexpr int64_t kRestartLate = kSecond;
// How long the least delayed of a new source's frames goes on placing it, where its arrivals showed a pause: its frames are
// placed as they come once the session has opened, and a second holds enough of them that the least delayed lies near the
// track's least delay under a jitter of tens of milliseconds, where the few of a quarter of a second may all have come late.
constexpr int64_t kRestartSettle = kSecond;
// How long a new source's frames that await its first report are kept from the shared anchor: beyond two of the 5 s that a
// sender's reports are apart (RFC 3550 6.2), they are all that the anchor has of the track.
constexpr int64_t kRestartUnreported = 12 * kSecond;
// How long the jitter that a track's arrivals showed is remembered, in half seconds of its arrivals.
constexpr size_t kJitterGroups = 8;
// How many frames of a new source's first kRestartSettle must all have come late for it to show a pause within the jitter: the
// one or two blocks of a sound in long blocks are single draws of the jitter.
constexpr int64_t kRestartShown = 10;
// How long a track's last frames before a restart tell how late the link or the server's reading held them all: a lateness that
// every one of them shared lies in the way, not in the sender, and shows no pause of the new source. A second holds enough of
// them that under a jitter of tens of milliseconds the least delayed lies near the track's line, as for kRestartSettle.
constexpr int64_t kRestartLagSpan = kSecond;
// The short windows of a run's first seconds: their least delays lie on a line within kEarlyNoise, and a line that leaves the
// slew by more than twice that shows a rate that the slew cannot follow, if a clock can run at it.
constexpr int64_t kEarlyWindow = kSecond / 2;
constexpr size_t kEarlyPoints = 5;
constexpr size_t kEarlyLeastPoints = 3;
constexpr int64_t kEarlyPointsSpan = (kEarlyPoints - 1) * kEarlyWindow;
constexpr int64_t kPausedEarlySpan = 2 * kSettle;
constexpr double kPausedEarlyChance = 2;
constexpr int64_t kEarlyNoise = 4 * kMillisecond;
constexpr double kMaxEarlyDrift = 0.02;
// On a calm link, as loopback or a quiet LAN, the least delay of a half second of frames lies within a millisecond of its floor
// and of the line of the others: three such half seconds side by side (their least-delayed frames half a second apart at least)
// draw the clock's line, which leaves the slew beyond twice that millisecond as surely as five under kEarlyNoise do beyond twice
// theirs.
constexpr int64_t kCalmEarlyNoise = kMillisecond;
// Such a link's least delays are drawn from quarter seconds: three of them side by side show a clock 1 to 2 % off within its
// first second, before it has drifted 20 ms, and a clock half a percent off a quarter second later.
constexpr int64_t kCalmEarlyWindow = kSecond / 4;
// A quarter second of a few pictures has a least delay that scatters by up to kCalmEarlyNoise above the floor, and a line through
// a few of them lies as far off it: each lies within twice that of their line.
constexpr int64_t kCalmLineNoise = 2 * kCalmEarlyNoise;
// The furthest that the first seconds take a clock's rate from the rate of its sdp, as the ratio of the two, either way alike: a
// clock 2 % off, and what a line of a few half seconds may lie off its rate. A clock 2 % slow lies at a slope of 2.04 % of its
// delays, and one 2 % fast at 1.96 %.
constexpr double kMaxEarlyRate = 0.025;
// Whether a clock whose media time takes `ratio` of the server's time runs within kMaxEarlyRate of the rate of its sdp.
bool ClockCanRunAt(double ratio)
{
    return ratio > 0 && std::abs(1 / ratio - 1) <= kMaxEarlyRate;
}
// Releases of a link that holds what it is sent come a second apart where it holds them long: fewer of them show the pictures'
// line against the sound's, as long as they span a second and a half, against a wider noise.
constexpr size_t kLateReadPoints = 3;
constexpr int64_t kLateReadSpan = 3 * kSecond / 2;
// What the pictures' releases lie off their line against the sound's: the share of a release that each track's frames fill,
// and not the lateness of the read, which both share. Frames sent at a rate of their own leave it by steps of their spacing.
constexpr int64_t kLateReadNoise = 2 * kMillisecond;
// A line of the short windows is taken for a rate only beyond kEarlyChance times the spread that their least delays' scatter
// gives its slope: exact clocks under 100 ms of jitter, their packets overtaking each other, read at once or late, gave no
// such line in a thousand sessions of each kind.
constexpr double kEarlyChance = 4;
// A first rate of the half seconds is on trial for so long after it was taken (CheckEarlyRate), and given back where the half
// seconds since lie nearer the rate before by kEarlyTrialChance times their scatter (which is kEarlyTrialScatter times what
// their frames say, at least), once the two rates put them kEarlyTrialApart times that scatter apart.
constexpr int64_t kEarlyTrialSpan = 8 * kSecond;
constexpr double kEarlyTrialChance = 2;
constexpr int64_t kEarlyTrialScatter = 2;
constexpr double kEarlyTrialApart = 2 * kEarlyTrialChance;
// The frames of a run, in groups of at least kFloorFrames over kEarlyWindow of media time or more, whose least delays bound its
// clock's rate once there are kFloorGroups of them; at most kMaxPoints groups are kept, merged two by two.
constexpr int kFloorFrames = 3;
constexpr size_t kFloorGroups = 6;
// A first rate of a run's groups whose bounds are still wide is taken once their line leaves the slew by that many times what
// the scatter of their least delays about it lets the slope of as many groups stray by (the standard error of a line's slope).
// The least delays of neighbouring groups share some of the jitter, as a late frame holds back those sent after it: true
// clocks under 10 to 150 ms of jitter, in 2880 sessions of 40 s, drew lines of twelve groups or more up to 5.5 times that
// error beyond the slew, and never more.
constexpr double kFloorChance = 9;
// A rate is taken first from the groups of a run's first seconds only: later, a rate that changed within the run would lie on
// them blended with the one of before, which the run's windows tell apart (KeepSinceRateChange).
constexpr int64_t kFloorFirstSpan = 30 * kSecond;
// Through a link that holds what it is sent, the groups check the rate in use from then on: their bounds are as wide as the
// holds and the jitter beside make them, and leave a rate out only once they show it.
constexpr int64_t kHeldFirstSpan = 5 * kSecond;
// Where a link holds what it is sent and nothing orders the tracks, the groups of a run's floor begin that far in (FloorSettle).
constexpr int64_t kHeldSettle = kEarlyWindow;
// What a rough first rate of those groups must lie off their likeliest slope by, in ppm, to follow it: a step of the spacing
// of some microseconds a second, which nothing sees.
constexpr double kRoughRateStep = 50;
// Of a track with reports that have not measured its rate yet, the least that a first rate of the floor leaves the sdp's by: a
// clock so far off drifts from its reports by 10 ms in every 1.3 s until three of them lie on one line; one nearer is left to
// them, whose rate is exact, as the floor's under tens of milliseconds of jitter is not, and would stand in the way of their
// judging a report that its sender paired off.
constexpr double kReportedFloorDrift = 0.0075;
// Under a jitter whose least delays scatter by more than a calm link's, the windows find no rate of some tenths of a percent in
// minutes, and the groups take it later too, once they leave out twice the slew: a clock that changed its rate within the run
// lies on them blended with the one of before, but far nearer than the slew would follow it.
constexpr int64_t kLateFloorPpm = 2 * MediaClock::kMaxSlewPpm;
// A link that holds what it is sent lets a track's frames through in releases a tenth of a second or more of their media time
// apart; a jitter of some hundred milliseconds on one connection, where a late frame holds back those sent after it, brings
// them in bunches too, but some tens of milliseconds apart on average, and many alone.
constexpr int64_t kLinkRelease = 75 * kMillisecond;
// Two tracks of one camera come over one link, whose floor, the least that it delays a frame, is theirs alike: a track whose
// least delays of its last kPairKept half seconds scatter by more than a calm link's stands on their floor, so that the other
// stands on the same (PairedFloor). kPairGroups of them show it.
constexpr size_t kPairKept = 240;
constexpr size_t kPairGroups = 40;
constexpr int64_t kPairHeight = kDelayNoise;
constexpr int64_t kPairMoves = kDelayNoise;
// A catch-up in the opening: frames that came this long after others, less delayed than they by more than the noise.
constexpr int64_t kCatchUpSpan = 100 * kMillisecond;
constexpr int64_t kCatchUpNoise = 20 * kMillisecond;
constexpr int64_t kLongestOpening = 10 * kSecond;
// An opening whose frames of a track scatter so widely that its few least delays may lie well above the link's floor goes on
// until they show it within kOpeningDoubt, up to kScatteredOpening from the session's first frame (AwaitsFloor).
constexpr int64_t kScatteredOpening = kSecond;
constexpr int64_t kOpeningDoubt = 3 * kMillisecond;
constexpr size_t kOpeningDrawsShown = 3;
constexpr size_t kOpeningDrawsKept = 200;
constexpr int64_t kOpeningJitter = MediaClock::kOpening; // the widest jitter that the opening's frames are taken to be draws of
// Frames that come within kTogether of each other came together: a link that holds what it is sent brings as much media time at
// once as it held, far more than a server's thread that comes to its socket late gathers.
constexpr int64_t kTogether = 2 * kMillisecond;
// The pieces of one release come closer together than this share of the media time that a release brings, and hold some
// frames each.
constexpr int64_t kReleasePieceShare = 4;
constexpr int64_t kPieceFrames = 2;
constexpr int64_t kHeldBunch = 150 * kMillisecond;
// A link that holds what it is sent for less than that lets every frame of a track through with others of it: bunches of
// kHeldFrames or more, one after the other, over kHeldSpan of their media time. Under a jitter of some tens of milliseconds,
// as over TCP, a frame that came late holds back those sent after it as such a link does, but as often comes alone, or with
// one other, so that its bunches of several do not follow each other for a second.
constexpr int kHeldFrames = 3;
constexpr int64_t kHeldSpan = kSecond;
// A clock within the slew drifts from the other track by a few milliseconds in ten seconds (TDrift): the line under its delays is
// measured every kDriftEvery, once they span kDriftSpan, and taken once the tracks' lines move them apart by more than
// kDriftNoise over it, and still do kDriftHeld later: a picture's line under a jitter of 60 ms, which few of its frames come
// near, may lie that far off for some seconds on a true clock.
constexpr int64_t kDriftEvery = 2 * kSecond;
constexpr int64_t kDriftSpan = 8 * kSecond;
constexpr int64_t kDriftNoise = 8 * kMillisecond;
constexpr int64_t kDriftHeld = 4 * kSecond;
constexpr double kDriftChance = 3;
constexpr size_t kDriftMostPoints = 1024; // of its hull, which few delays make
// Over a short span the line under the delays rests on few frames near its ends, and a true clock's may lie off by chance: the
// tracks are apart only where the lines through the least delay of each kDriftGroup of their frames lie apart the same way, by
// more than kDriftTiltChance times what the scatter of those least delays about them tilts them by (FloorTilt), which grows as
// the span shortens. That second check stands beside the noise of the lines and kDriftHeld, and asks for two of that tilt.
constexpr int64_t kDriftGroup = kSecond / 2;
constexpr size_t kDriftLeastGroups = 4;
constexpr double kDriftTiltChance = 2;
// Groups' lines that part by this many times their tilt need no more than the calm noise beside them (DriftApart).
constexpr double kDriftSureChance = 3;
// A move that the line makes is taken up at half the pace of a settling one (kSpreadPpm), since a spread of the track's own
// course comes on top of it.
constexpr int64_t kDriftSpreadPpm = 10'000;
// A sender may send one track some seconds later than another, as a camera that encodes its sound in big blocks, or buffers
// it, does; origins that put their arrivals further apart are false.
constexpr int64_t kOriginTolerance = 4 * kSecond;
static_assert(kOriginTolerance <= MediaClock::kMaxTrackLag);
// A move of a track back onto another anchor beyond which what it costs is a warning: more than half a second of sound left
// out, or a pause as long in the sound that a hold leaves. The hold is taken back as the anchors' slew follows the server's
// clock, so that the pictures keep their spacing within it and the blocks of sound lie over each other by no more than that
// share of their length.
constexpr int64_t kHoldLeast = kSecond / 2;
constexpr int64_t kHoldNoise = kMillisecond / 10; // more than the slew moves a frame
constexpr int64_t kHoldSlewPpm = MediaClock::kMaxSlewPpm;
// What a block of sound may lie over the one before and still be given whole: the slew and the noise of the least delays move
// an anchor back by a fraction of a millisecond between blocks, which is no sound given twice.
constexpr int64_t kOverlapNoise = kMillisecond;
// Over how much time a track comes evenly to a line that moved from its course (Spread): the moves of bursts, of the first
// frames' jitter and of a rate found in the first seconds are some tens of milliseconds, so that a picture's spacing changes by a
// millisecond or so. More than kSpreadMost is a lag of a track, and less than kSpreadNoise what the slew moves a frame by.
constexpr int64_t kSettleSpread = kSecond;
constexpr int64_t kSpreadPpm = 20'000;
constexpr int64_t kSpreadMost = 40 * kMillisecond;
// A track whose clock is found to run at another rate than its line followed has drifted from its true place by what that rate
// lacked, and is re-anchored once: the move is spread as a settling one is, up to what no clock drifts before its rate is found.
constexpr int64_t kReanchorMost = kJumpLimit;
constexpr int64_t kSpreadNoise = kMillisecond / 10;
// How far a block of sound whose RTP times follow on from the last one given may lie after its end and still be laid on it: as
// far as a clock that runs at another rate than it says, within what a clock can, and a line that is taken up evenly move it.
constexpr double kLayOnShare = kMaxEarlyDrift + static_cast<double>(kSpreadPpm) / kMillion;
// What a block that is laid on may lie from its line and still keep every sample: more than the least delays' noise and the slew
// move a true clock's anchor by, either way, between two blocks. A track whose blocks are long comes seldom, and its line is
// known less closely between two of them: a share of the block's length is added, four times the slew's.
constexpr int64_t kLayOnKept = kMillisecond * 3 / 4;
constexpr int64_t kLayOnKeptPpm = 2000;
// A block of sound placed by its own anchor takes up to this share of its length of a hold that the other track began, laid on
// the block before it: a quarter, so that blocks of a fiftieth of a second take a hold of some tens of milliseconds within a
// tenth of a second or two, and those of a quarter second at once.
constexpr int64_t kHoldTakenShare = 4;
// How far a window of bursts moves its anchor onto the line of its least-delayed frames at most: the move is spread, and over
// less time than the next window comes in.
constexpr int64_t kBurstMove = kSpreadMost * 3 / 4;
static_assert(kBurstMove * kMillion / kSpreadPpm < kWindow);
// The frames of each track that are kept for the order of their connection: a burst's, and those that a depacketiser hands over
// a frame late.
constexpr size_t kSentKept = 32;
// The least media time that the order of both tracks' frames spans before the sound's rate against the pictures is taken from it.
constexpr int64_t kOrderSpan = kSecond;
// A sender's threads may hand its packets to the connection a few milliseconds out of the order of their instants.
constexpr int64_t kOrderNoise = 5 * kMillisecond;
// The band through the origins' instant gives a rate once the lines that it allows lie within this of its middle where it ends:
// at its first stair, that is the noise on either side, and a sound whose blocks keep their place against the pictures, as the
// stamps of a clock that is sent at the server's rate do, leaves half a block more.
constexpr int64_t kOrderWithin = 3 * kOrderNoise;
// The first seconds of a session on the origins over a connection that holds nothing, in which the order carries the sound of a
// clock that runs off before either track's arrivals show a rate.
constexpr int64_t kOrderFirstSeconds = 8 * kSecond;

long long ToMilliseconds(int64_t time)
{
    return static_cast<long long>((time + (time < 0 ? -kMillisecond : kMillisecond) / 2) / kMillisecond);
}

// Of a signed count of NTP units, 2^-32 s each.
int64_t NtpUnitsToTime(int64_t units)
{
    return static_cast<int64_t>((static_cast<__int128>(units) * kSecond) >> 32);
}

int64_t Scale(int64_t span, double ratio)
{
    return ratio == 1 ? span : std::llround(static_cast<double>(span) * ratio);
}

bool IsOffRate(double ratio)
{
    return std::abs(ratio - 1) * kMillion > MediaClock::kMaxSlewPpm;
}

// What is left, `passed` after it was made, of a move that is taken up evenly: over kSettleSpread, or at `ppm` of the time if
// that is longer.
int64_t LeftOfSpread(int64_t move, int64_t passed, int64_t ppm = kSpreadPpm)
{
    if (move == 0) // most frames, once a track has settled: nothing is being spread, and nothing to divide
        return 0;
    const int64_t over = std::max(kSettleSpread, std::abs(move) * static_cast<int64_t>(kMillion) / ppm);
    passed = std::max<int64_t>(0, passed);
    return passed >= over ? 0 : static_cast<int64_t>(static_cast<__int128>(move) * (over - passed) / over);
}

} // namespace

int64_t MediaClock::TAnchor::Line(int64_t media) const
{
    return base + Scale(media - baseMedia, ratio);
}

int64_t MediaClock::TAnchor::DelayOf(int64_t media, int64_t arrival) const
{
    return arrival - Scale(media - baseMedia, ratio);
}

// Until its reports measure it, the rate that the origins gave, or else that its arrivals showed, if any, is nearer than its
// SDP's.
double MediaClock::TTrack::RateInUse() const
{
    return orderRate > 0 ? orderRate : OwnRate();
}

double MediaClock::TTrack::OwnRate() const
{
    return reportedRate > 0 ? reportedRate : originRate > 0 ? originRate : clockRate / own.ratio;
}

// Since its clock left the reports' line, as its arrivals showed, the track runs at the rate that they showed (FollowReportLean).
std::optional<int64_t> MediaClock::TTrack::ReportLine(uint32_t rtpTimestamp) const
{
    if (!report)
        return std::nullopt;
    const double rate = RateInUse();
    const int64_t ticks = static_cast<int32_t>(rtpTimestamp - report->rtpTimestamp);
    const int64_t pivot = std::max<int64_t>(0, static_cast<int32_t>(reportLean.from - report->rtpTimestamp));
    if (reportLean.rate <= 0 || ticks <= pivot)
        return report->wallTime + std::llround(static_cast<double>(ticks) * kSecond / rate);
    return report->wallTime + std::llround(static_cast<double>(pivot) * kSecond / rate) +
           std::llround(static_cast<double>(ticks - pivot) * kSecond / reportLean.rate);
}

std::optional<int64_t> MediaClock::TTrack::GetWallTime(uint32_t rtpTimestamp) const
{
    if (!report)
        return std::nullopt;
    const double rate = RateInUse();
    const int64_t wall = *ReportLine(rtpTimestamp);
    // What the last report moved is given back by the slew's share of the time since it; what it moved by a rate that has been
    // found since is of that rate, and not kept.
    if (settle == 0)
        return wall;
    if (IsOffRate(rate / settleRate))
    {
        // The last report was held as a point off the course, and what it moved by the rate that carried the track to it is
        // of no use at the rate found since. Where the two reports before it lie on one line at that rate, within what reports
        // are off and the slew over the time between them, and the last lies off that line by more, its sender paired the
        // last one off: the track goes on the line of the report before it. Else the last one places it.
        const auto ofNow = [&](const TKeptReport& each) {
            return each.correction == correction && each.shiftTicks == shift.ticks;
        };
        if (lastReports.size() < kReportsKept || !std::ranges::all_of(lastReports, ofNow) ||
            lastReports.back().report.wallTime != report->wallTime)
            return wall;
        const TReport& first = lastReports[lastReports.size() - 3].report;
        const TReport& before = lastReports[lastReports.size() - 2].report;
        const int64_t firstOff = first.wallTime - *ReportLine(first.rtpTimestamp);
        const int64_t beforeOff = before.wallTime - *ReportLine(before.rtpTimestamp);
        const int64_t apart = before.wallTime - first.wallTime;
        const int64_t within = kReportNoise + apart * kMaxSlewPpm / static_cast<int64_t>(kMillion);
        if (std::abs(beforeOff - firstOff) > within || std::abs(beforeOff) <= within)
            return wall;
        return wall + beforeOff;
    }
    const int64_t given = std::max<int64_t>(0, wall - settleSince) * kMaxSlewPpm / static_cast<int64_t>(kMillion);
    return wall + (settle > 0 ? std::max<int64_t>(0, settle - given) : std::min<int64_t>(0, settle + given));
}

uint64_t MediaClock::WallTimeOf(int64_t placed)
{
    return WallCourse::WallTimeOf(placed);
}

MediaClock::MediaClock(const MediaClock& other)
{
    *this = other;
}

// The clocks kept from before steps are copied with the rest, so that a copy places what the original would.
MediaClock& MediaClock::operator=(const MediaClock& other)
{
    if (this == &other)
        return *this;
    std::vector<TBeforeStep> beforeSteps;
    for (const TBeforeStep& each : other.m_beforeSteps)
        beforeSteps.push_back({.clock = std::make_unique<MediaClock>(*each.clock),
                               .lastMedia = each.lastMedia,
                               .stepped = each.stepped,
                               .stepMedia = each.stepMedia,
                               .stepArrival = each.stepArrival,
                               .drained = each.drained});
    m_tracks = other.m_tracks;
    m_beforeSteps = std::move(beforeSteps);
    m_shared = other.m_shared;
    m_sharedBasis = other.m_sharedBasis;
    m_firstTrack = other.m_firstTrack;
    m_firstArrival = other.m_firstArrival;
    m_openedAt = other.m_openedAt;
    m_release = other.m_release;
    m_awaitedRelease = other.m_awaitedRelease;
    m_floorShownAt = other.m_floorShownAt;
    m_lastArrival = other.m_lastArrival;
    m_releaseStart = other.m_releaseStart;
    m_releaseFrom = other.m_releaseFrom;
    m_releaseSpans = other.m_releaseSpans;
    m_releaseTrackSpans = other.m_releaseTrackSpans;
    m_releasePieces = other.m_releasePieces;
    m_releasePieceFrames = other.m_releasePieceFrames;
    m_pieceFrames = other.m_pieceFrames;
    m_pieceTracks = other.m_pieceTracks;
    m_opened = other.m_opened;
    m_originsFalse = other.m_originsFalse;
    m_originsLeftForRate = other.m_originsLeftForRate;
    m_firstNtpTime = other.m_firstNtpTime;
    m_source = other.m_source;
    m_saidJump = other.m_saidJump;
    m_saidSharedRate = other.m_saidSharedRate;
    m_saidReportJump = other.m_saidReportJump;
    m_hold = other.m_hold;
    m_holdSince = other.m_holdSince;
    m_holdBegunBy = other.m_holdBegunBy;
    m_saidHold = other.m_saidHold;
    m_saidLeftOut = other.m_saidLeftOut;
    m_apartSince = other.m_apartSince;
    m_enteredBy = other.m_enteredBy;
    m_entry = other.m_entry;
    m_order = other.m_order;
    m_orderFromOrigins = other.m_orderFromOrigins;
    m_throughLeaving = other.m_throughLeaving;
    m_orderLeaving = other.m_orderLeaving;
    m_orderBefore = other.m_orderBefore;
    m_throughBefore = other.m_throughBefore;
    m_orderArrival = other.m_orderArrival;
    m_releaseLeftBand = other.m_releaseLeftBand;
    m_pairedMedia = other.m_pairedMedia;
    m_sessionFirst = other.m_sessionFirst;
    m_sessionMore = other.m_sessionMore;
    m_firstRelease = other.m_firstRelease;
    return *this;
}

MediaClock::~MediaClock() = default;

void MediaClock::Start(std::string_view source, int videoClockRate, int audioClockRate)
{
    *this = MediaClock{};
    m_source = source;
    Get(Track::Video).clockRate = std::max(videoClockRate, 0);
    Get(Track::Audio).clockRate = std::max(audioClockRate, 0);
}

void MediaClock::SetOrigin(Track track, uint32_t rtpTimestamp)
{
    if (TTrack& clock = Get(track); clock.IsThere())
        clock.origin = rtpTimestamp;
}

bool MediaClock::IsShared() const
{
    return m_sharedBasis != Basis::Own && m_sharedBasis == GetBasis();
}

auto MediaClock::GetBasis() const -> Basis
{
    if (IsInStep())
        return Basis::Reports;
    const bool origins = std::ranges::all_of(m_tracks, [](const TTrack& track) { return !track.IsThere() || track.originMedia; });
    return origins && !m_originsFalse && (Get(Track::Video).IsThere() || Get(Track::Audio).IsThere()) ? Basis::Origins
                                                                                                      : Basis::Own;
}

int64_t MediaClock::ToShared(const TTrack& track, Basis basis, int64_t media, uint32_t rtpTimestamp) const
{
    if (basis == Basis::Reports)
        return *track.GetWallTime(rtpTimestamp);
    const TDrift& drift = track.drift;
    const bool byOrder = track.orderRate > 0 && !IsInStep();
    if (!drift.taken)
        return Scale(media - *track.originMedia, byOrder ? track.clockRate / track.orderRate : track.own.ratio);
    return drift.baseShared + Scale(media - drift.baseMedia, track.own.ratio * drift.ratio) -
           LeftOfSpread(drift.owed, media - drift.owedSince, kDriftSpreadPpm);
}

bool MediaClock::IsInStep() const
{
    bool any = false;
    for (const TTrack& track : m_tracks)
    {
        if (track.IsThere() && !track.report)
            return false;
        any |= track.IsThere();
    }
    return any;
}

double MediaClock::GetRate(Track track) const
{
    const TTrack& clock = Get(track);
    return clock.own.ratio > 0 ? 1 / clock.own.ratio : 1;
}

// A report that disagrees with the track's frames, or whose RTP time lies further from its last frame than a frame can, may be of
// a clock that stepped after its last frame: it waits for the next frame, which shows the step, if any, so that a report that
// goes with the stepped clock is taken as it is, the session's first too. One that the sender made before the track's last step
// and that is judged after the step's first frame, as one that came later over UDP or waited through a pause, is of the clock of
// before: in the first second after the step, it agrees with the track's reports on the shift of before the step and not on the
// shift after it (where the track has no report yet, its RTP time lies nearer the track's last frame on that shift), and it is
// taken on that.
void MediaClock::AddReport(Track track, uint64_t ntpTime, uint32_t rtpTimestamp)
{
    TTrack& clock = Get(track);
    if (!clock.IsThere())
        return;
    if (const std::optional<uint32_t> before = OfClockBeforeStep(clock, ntpTime, rtpTimestamp))
    {
        TakeReport(clock, ntpTime, *before);
        return;
    }
    const uint32_t followed = rtpTimestamp + clock.shift.ticks;
    // A new source whose first frame has come is placed by its first report, which is of the source whose frames the track takes
    // now, as the client names it, before any more of its frames are placed by their arrival: at once, or, where none of them
    // was placed yet, as the first of them is, once the frames of the source left that still wait have their places on the line
    // of before (PlaceFreely).
    if (clock.restart && clock.stepByArrival)
    {
        clock.waitingReport.reset();
        if (clock.lastPlacedMedia.value_or(clock.restart->left) <= clock.restart->left)
            clock.restartReport = TWaitingReport{.ntpTime = ntpTime, .rtpTimestamp = rtpTimestamp};
        else
            TakeReport(clock, ntpTime, followed, true);
        return;
    }
    if (clock.own.set &&
        (AwayFromLastFrame(clock, followed) > kJumpLimit || (m_firstNtpTime && JumpOf(clock, ntpTime, followed))))
    {
        clock.waitingReport = TWaitingReport{.ntpTime = ntpTime, .rtpTimestamp = rtpTimestamp};
        return;
    }
    clock.waitingReport.reset();
    TakeReport(clock, ntpTime, followed, true);
}

void MediaClock::StartAgain(Track track)
{
    if (TTrack& clock = Get(track); clock.IsThere())
        clock.startsAgain = true;
}

int64_t MediaClock::AwayFromLastFrame(const TTrack& clock, uint32_t rtpTimestamp)
{
    return std::abs(int64_t{static_cast<int32_t>(rtpTimestamp - clock.lastTimestamp)}) * kSecond / clock.clockRate;
}

// The report's RTP time as the clock ran before the track's last step, where it is of that clock.
std::optional<uint32_t> MediaClock::OfClockBeforeStep(const TTrack& clock, uint64_t ntpTime, uint32_t rtpTimestamp) const
{
    if (!clock.shiftBeforeStep || clock.own.lastMedia - clock.steppedAt >= kLateReport)
        return std::nullopt;
    const uint32_t before = rtpTimestamp + clock.shiftBeforeStep->ticks;
    const uint32_t after = rtpTimestamp + clock.shift.ticks;
    const bool ofBefore = clock.report && m_firstNtpTime ? !JumpOf(clock, ntpTime, before) && JumpOf(clock, ntpTime, after)
                                                         : AwayFromLastFrame(clock, before) < AwayFromLastFrame(clock, after);
    return ofBefore ? std::optional(before) : std::nullopt;
}

bool MediaClock::IsAhead(const TTrack& clock, uint32_t rtpTimestamp)
{
    const int64_t ahead = static_cast<int32_t>(rtpTimestamp - clock.lastTimestamp) * kSecond / clock.clockRate;
    return clock.own.set && std::abs(ahead) > kReportAhead;
}

int64_t MediaClock::ReportWallTime(uint64_t ntpTime) const
{
    return NtpUnitsToTime(static_cast<int64_t>(ntpTime - *m_firstNtpTime));
}

// How far the report's wall time lies from where the track's times put its RTP time (its last report and its rate, with what that
// report moved given back by the slew), where that is beyond what the two clocks of a sender can disagree by, and so is how far
// it lies from the line of the last report: a report that comes back to the track's course after one that was held as a point
// off it shows that one's error, and reports of one track that agree on their line show no jump either.
// Where the order of the frames carries the sound at another rate than its reports measured, the rate is the one that its
// reports measured.
std::optional<int64_t> MediaClock::JumpOf(const TTrack& clock, uint64_t ntpTime, uint32_t rtpTimestamp) const
{
    std::optional<int64_t> expected = clock.GetWallTime(rtpTimestamp);
    if (!expected)
        return std::nullopt;
    // The order of the frames may carry the sound at another rate than the one that its reports measured, to keep it with
    // pictures whose own rate is not known yet: its reports are of its clock all the same, and lie on their own line, where a
    // report judged by the order's rate would read as a jump that holds the sound off its pictures once their rate is known.
    if (clock.orderRate > 0 && clock.reportedRate > 0)
        expected = clock.report->wallTime +
                   std::llround(static_cast<double>(static_cast<int32_t>(rtpTimestamp - clock.report->rtpTimestamp)) * kSecond /
                                clock.reportedRate);
    const int64_t wallTime = ReportWallTime(ntpTime);
    const int64_t error = wallTime - clock.correction - *expected;
    const int64_t since = wallTime - clock.correction - clock.report->wallTime;
    // Until two reports have measured the clock's rate, the SDP's may be some way off.
    const int64_t share = clock.reportedRate > 0 ? kReportDriftShare : kUnmeasuredDriftShare;
    const int64_t tolerance = kReportTolerance + std::abs(since) / share;
    const int64_t ticks = static_cast<int32_t>(rtpTimestamp - clock.report->rtpTimestamp);
    const int64_t onLine = clock.report->wallTime + std::llround(static_cast<double>(ticks) * kSecond / clock.RateInUse());
    if (std::abs(error) > tolerance && std::abs(wallTime - clock.correction - onLine) > tolerance)
        return error;
    return std::nullopt;
}

// The NTP times are counted from the session's first, so that they may wrap, as they do in 2036. The first report of a clock
// that stepped in a pause of its track, whose size its arrivals gave, gives the step's size exactly: what it moves the track's
// times by, within what an arrival can be off, is what the arrivals were off, and no jump of the reports. The track goes to where
// the report puts it, spread over its next frames as a re-anchoring is.
void MediaClock::TakeReport(TTrack& clock, uint64_t ntpTime, uint32_t rtpTimestamp, bool stepped)
{
    if (IsAhead(clock, rtpTimestamp))
        return;
    if (!m_firstNtpTime)
        m_firstNtpTime = ntpTime;
    const int64_t wallTime = ReportWallTime(ntpTime);
    TakeReportLean(clock, {.wallTime = wallTime - clock.correction, .rtpTimestamp = rtpTimestamp});
    const std::optional<int64_t> expected =
        clock.report ? clock.GetWallTime(rtpTimestamp) : WallTimeByOrigins(clock, wallTime - clock.correction, rtpTimestamp);
    const bool entering = !IsInStep() && (!m_originsFalse || m_originsLeftForRate) &&
                          std::ranges::all_of(m_tracks, [](const TTrack& track) { return track.IsThere() && track.origin; });
    m_enteredBy.reset();
    const bool ofStepByArrival = stepped && std::exchange(clock.stepByArrival, false);
    const std::optional<TRestart> restart = ofStepByArrival ? std::exchange(clock.restart, std::nullopt) : std::nullopt;
    const std::optional<int64_t> error = JumpOf(clock, ntpTime, rtpTimestamp);
    const bool measuresStep =
        ofStepByArrival && clock.report && (restart ? PlacesRestart(*restart, error) : !error || std::abs(*error) <= kJumpLimit);
    // A new source's place is no course to spread the track onto: it goes there, as after a pause, and its settling ends.
    if (restart && measuresStep)
        clock.stepArrival.reset();
    // Pictures that a busy server read late lie later than their report puts them. They cannot go back at once, and a hold
    // would take the other track with them: they are re-anchored, alone (MovesBackAlone).
    const bool movesBackAlone = restart && measuresStep && MovesBackAlone(clock, error);
    const bool changed = !measuresStep && TakeJump(clock, error, wallTime, rtpTimestamp);
    const TReport report{.wallTime = wallTime - clock.correction, .rtpTimestamp = rtpTimestamp};
    const double rate = clock.RateInUse(); // by which it was expected
    const bool lined = OnReportLine(clock);
    const bool leaned = TakeReportedRate(clock, report);
    // The two reports since the change lie on the clock's new line, which the next ones make exact.
    if (changed)
        clock.reportedRate = RateBetween(*clock.stretchStart, report);
    // A report that moves the track's times by less than a jump moves them by the slew, from where they stood; a rate that is
    // found anew is followed at once, as the sound of a clock that runs fast must be to stay in step. Where no origins put the
    // tracks against each other, only the reports do: the first report of three on one line places the track on that line, and
    // what reports off it moved is not kept (the move is spread, Spread), so that a first report that paired the clocks off
    // leaves the tracks apart only until the reports after it show it.
    clock.cameHeld = HeldAsPoint(clock);
    clock.settle = expected && !measuresStep && !leaned ? *expected - report.wallTime : 0;
    if (!clock.origin && !lined && OnReportLine(clock, report))
        clock.settle = 0;
    clock.settleSince = report.wallTime;
    clock.settleRate = rate;
    clock.rateAtReport = rate;
    clock.report = report;
    clock.lastReports.push_back({.report = report, .correction = clock.correction, .shiftTicks = clock.shift.ticks});
    if (clock.lastReports.size() > kReportsKept)
        clock.lastReports.erase(clock.lastReports.begin());
    clock.reanchors |= (measuresStep && !restart) || movesBackAlone;
    EndReportLean(clock);
    if (entering && IsInStep())
    {
        m_enteredBy = &clock == &Get(Track::Video) ? Track::Video : Track::Audio;
        StandOnOrigins();
    }
    RateByOrigins();
    FollowEntry();
    TakeOrderRate();
}

// A report that leaves the line of its track's reports by more than a jump may be of a clock whose rate changed since the last
// one, as a crystal that warms up or a clock that NTP steers does, where it lies no further off than a clock's rate makes over
// the time between them. It is taken up as a jump, and the next report tells: one that goes on from it at the rate in use, as
// exactly as reports do, shows that the reports jumped there, which is said then; one that leaves the line again the same way,
// even by less than a jump, shows a new rate, and the reports are taken as they are from the first of the two on, which begin the
// line of that rate; one that lies back on the line of before shows a single report that its sender paired off, which is left. A
// jump that follows a report that left the line the same way by less than a jump (TakeReportedRate) shows a new rate as well.
// True where the rate changed.
bool MediaClock::TakeJump(TTrack& clock, std::optional<int64_t> error, int64_t wallTime, uint32_t rtpTimestamp)
{
    const auto sayJump = [&](int64_t by) {
        if (!std::exchange(m_saidReportJump, true))
            QV_WARNING(kRtspLog,
                       "%s: the sender reports of its %s track jump by %+lld ms against its rtp clock; its times keep their "
                       "course",
                       m_source.c_str(), clock.name, ToMilliseconds(by));
    };
    const std::optional<TReport> off = std::exchange(clock.offReport, std::nullopt);
    const auto takeNewRate = [&] {
        clock.correction -= clock.offBy;
        clock.report = off;
        clock.stretchStart = off;
        clock.stretchLeft.reset();
        LeaveRatedLine(clock);
        clock.stretchReports = 1;
        clock.settle = 0;
        return true;
    };
    if (!error)
    {
        if (!off)
            return false;
        // Within a jump of the line that the jump put it on, but off it the same way by more than a report is: the new rate
        // made less than a jump over a shorter time since the last report, as a sender whose reports come at uneven times
        // makes it, and no jump of the reports, whose next one goes on from it as exactly as reports do.
        const std::optional<int64_t> expected = clock.GetWallTime(rtpTimestamp);
        const int64_t since = std::abs(wallTime - clock.correction - off->wallTime);
        const int64_t left = expected ? wallTime - clock.correction - *expected : 0;
        if (std::abs(left) > kReportNoise + since / kReportDriftShare && (left > 0) == (clock.offBy > 0))
            return takeNewRate();
        sayJump(clock.offBy);
        return false;
    }
    if (off && (*error > 0) == (clock.offBy > 0))
        return takeNewRate();
    if (off && std::abs(*error + clock.offBy) <= kReportTolerance)
    {
        clock.correction -= clock.offBy;
        return false;
    }
    const int64_t since = clock.report ? std::abs(wallTime - clock.correction - clock.report->wallTime) : 0;
    const bool rateLike = !off && clock.report && clock.reportedRate > 0 &&
                          static_cast<double>(std::abs(*error)) <=
                              static_cast<double>(kReportTolerance) + kMaxEarlyDrift * static_cast<double>(since);
    // The last report left the line the same way, by less than a jump (TakeReportedRate).
    if (rateLike && clock.stretchOff != 0 && (*error > 0) == (clock.stretchOff > 0))
    {
        clock.stretchStart = clock.report;
        clock.stretchLeft.reset();
        clock.stretchReports = 1;
        clock.stretchOff = 0;
        clock.settle = 0;
        return true;
    }
    clock.stretchOff = 0;
    // The arrivals since the report before moved as far, or bend from their floor as far: the clock's rate changed, and the
    // report is of its new line.
    if (rateLike && clock.stretchStart && clock.report->wallTime - clock.stretchStart->wallTime >= kReportRateSpan &&
        (LeansWith(clock, clock.report->rtpTimestamp, rtpTimestamp, *error) ||
         ChangeBetween(clock, clock.report->rtpTimestamp, rtpTimestamp, *error, RateBetween(*clock.stretchStart, *clock.report))))
        return false;
    if (rateLike)
    {
        clock.offReport = TReport{.wallTime = wallTime - clock.correction, .rtpTimestamp = rtpTimestamp};
        clock.offBy = *error;
    }
    else
    {
        sayJump(*error);
    }
    clock.correction += *error;
    clock.stretchStart.reset();
    clock.settle = 0;
    return false;
}

// The origins put the tracks against each other exactly, where a sender whose link holds what it sends may pair the clocks of its
// first reports some 20 ms off, and nothing tells which track's report it was: the track whose report put every track on the
// reports enters them where the origins put it against the other, and its reports move it from there by the slew, as the later
// reports of both tracks bring each to their line. Through a link that lets each packet through as it comes, a report is exact,
// and taken at once. The first reports may come before the first bunch, or before any frame, as in the burst that brings them:
// until the next report, the link that the bunch shows moves that track onto the origins' placement then.
void MediaClock::StandOnOrigins()
{
    if (!m_enteredBy)
        return;
    const Track track = *m_enteredBy;
    TTrack& clock = Get(track);
    const TTrack& other = Get(track == Track::Video ? Track::Audio : Track::Video);
    if ((m_originsFalse && !m_originsLeftForRate) || !clock.report || !other.report)
    {
        m_enteredBy.reset();
        return;
    }
    if (std::ranges::none_of(m_tracks, [](const TTrack& each) { return each.held; }) || !clock.own.set || !other.own.set ||
        !clock.originMedia || !other.originMedia)
        return;
    m_enteredBy.reset();
    // A rate that the origins gave the sound before the link showed itself is taken back first, so that the reports place the
    // tracks here as they will from now on.
    RateByOrigins();
    const int64_t onReports = *clock.GetWallTime(clock.lastTimestamp) - *other.GetWallTime(other.lastTimestamp);
    const int64_t onOrigins = ToShared(clock, Basis::Origins, clock.own.lastMedia, clock.lastTimestamp) -
                              ToShared(other, Basis::Origins, other.own.lastMedia, other.lastTimestamp);
    clock.settle += onOrigins - onReports;
    if (!other.origin)
        return;
    const int64_t reported = static_cast<int32_t>(other.report->rtpTimestamp - *other.origin);
    m_entry = TEntry{.track = track, .otherReported = reported * kSecond / other.clockRate, .otherRatio = other.own.ratio};
}

// The origins carry each track from its origin at the rate that is known of its clock, and so do the reports from the other
// track's report on: where the other track's clock is found at another rate after the entry, as a picture clock that runs fast
// is by its first seconds or its reports, the origins put that track elsewhere against its report than they did, by what the
// rate lacked between its origin and its report, and the track that entered stands where they now put it; else it would keep
// that drift and give it back by the slew alone. Where the entering track's own rate is found, its reports place it afresh
// (GetWallTime), and nothing is kept.
void MediaClock::FollowEntry()
{
    if (!m_entry)
        return;
    TTrack& clock = Get(m_entry->track);
    const TTrack& other = Other(clock);
    if (!clock.report || IsOffRate(clock.RateInUse() / clock.settleRate))
    {
        m_entry.reset();
        return;
    }
    const double ratio = other.clockRate / other.RateInUse();
    if (ratio == m_entry->otherRatio)
        return;
    clock.settle -= Scale(m_entry->otherReported, ratio) - Scale(m_entry->otherReported, m_entry->otherRatio);
    m_entry->otherRatio = ratio;
}

bool MediaClock::OnReportLine(const TTrack& clock, std::optional<TReport> last)
{
    if (!last)
        last = clock.report;
    return last && clock.stretchStart && clock.stretchReports >= 3 &&
           last->wallTime - clock.stretchStart->wallTime >= kReportRateSpan;
}

double MediaClock::RateBetween(const TReport& from, const TReport& to)
{
    const auto ticks = static_cast<double>(static_cast<uint32_t>(to.rtpTimestamp - from.rtpTimestamp));
    return ticks * kSecond / static_cast<double>(to.wallTime - from.wallTime);
}

// A track's reports give the rate of its clock once three of them lie on one line, within what a sender's reading of its two
// clocks and the slew allow: a sender's first report may pair them some milliseconds off, as one that has just started does, and
// a report off the line of those before it begins the stretch again from the one before it, so that no single report's error is
// taken for a rate, nor said. Until then the track keeps the rate that it had.
// Two reports in a row that leave the line the same way, the second the line that the first began, are of a clock whose rate
// changed before the first: the two give it at once, and the next ones make it exact.
bool MediaClock::TakeReportedRate(TTrack& clock, const TReport& report)
{
    bool again = false;
    bool leaned = false;
    bool offItsLine = false;
    std::optional<double> changedRate; // since the change, where the arrivals show when it was
    if (clock.stretchStart && clock.report && clock.report->wallTime - clock.stretchStart->wallTime >= kReportRateSpan)
    {
        const int64_t since = report.wallTime - clock.report->wallTime;
        const auto ticks = static_cast<double>(static_cast<int32_t>(report.rtpTimestamp - clock.report->rtpTimestamp));
        const double lineRate = RateBetween(*clock.stretchStart, *clock.report);
        const int64_t off = since - std::llround(ticks * kSecond / lineRate);
        const bool beyond = std::abs(off) > kReportNoise + std::abs(since) * kMaxSlewPpm / static_cast<int64_t>(kMillion);
        offItsLine = !beyond && std::abs(off) > kReportNoise;
        again = beyond && clock.stretchOff != 0 && (off > 0) == (clock.stretchOff > 0);
        // The arrivals tell a change only of a report that leaves the line: a bend of a few milliseconds over the seconds since
        // the report before, as one that lies off by less than the slew lets it would show, is what the least delays under some
        // jitter draw by chance now and then.
        if (beyond && !again)
        {
            const std::optional<int64_t> change =
                ChangeBetween(clock, clock.report->rtpTimestamp, report.rtpTimestamp, off, lineRate);
            leaned = change || (clock.reportedRate > 0 && LeansWith(clock, clock.report->rtpTimestamp, report.rtpTimestamp, off));
            // Its ticks since the change took what they took at the line's rate, and `off` more.
            const double changedTicks = change ? static_cast<double>(*change) * clock.clockRate / kSecond : 0;
            if (changedTicks > 0)
            {
                const double rate = changedTicks * kSecond / (changedTicks * kSecond / lineRate + static_cast<double>(off));
                if (std::abs(rate / lineRate - 1) <= kMaxEarlyDrift)
                    changedRate = rate;
            }
        }
        const bool leaves = beyond || leaned;
        clock.stretchOff = leaves && !again ? off : 0;
        if (leaves)
        {
            clock.stretchStart = clock.report;
            clock.stretchReports = 1;
            clock.stretchLeft = again ? std::nullopt : std::optional(report);
            LeaveRatedLine(clock);
        }
    }
    // Two reports that lie less than kReportRateSpan apart give no line to judge the next one by: the report between is judged
    // on the line from the stretch's start to this one instead, so that three reports give a rate only where they lie on one
    // line, and a first report that its sender paired off, as one that has just started does, begins no stretch of a rate.
    else if (clock.stretchStart && clock.report && clock.report->wallTime > clock.stretchStart->wallTime)
    {
        const auto ticks =
            static_cast<double>(static_cast<int32_t>(clock.report->rtpTimestamp - clock.stretchStart->rtpTimestamp));
        const int64_t since = clock.report->wallTime - clock.stretchStart->wallTime;
        const int64_t off = since - std::llround(ticks * kSecond / RateBetween(*clock.stretchStart, report));
        if (std::abs(off) > kReportNoise + std::abs(since) * kMaxSlewPpm / static_cast<int64_t>(kMillion))
        {
            clock.stretchStart = clock.report;
            clock.stretchReports = 1;
            clock.stretchLeft.reset();
            clock.stretchOff = 0;
            LeaveRatedLine(clock);
        }
    }
    if (!clock.stretchStart)
    {
        clock.stretchStart = report;
        clock.stretchReports = 0;
    }
    ++clock.stretchReports;
    if (clock.stretchLeft && clock.stretchLeft->wallTime - clock.stretchStart->wallTime <= 0)
        clock.stretchLeft.reset(); // of a stretch before this one
    // A stretch begun at the report before one that left the line of those before it measures from the one that left, once the
    // reports after it are enough: a clock whose rate changed did so between the two, and the one before is of the rate before.
    const TReport& from =
        clock.stretchLeft && clock.stretchReports >= 3 && report.wallTime - clock.stretchLeft->wallTime >= kReportRateSpan
            ? *clock.stretchLeft
            : *clock.stretchStart;
    const int64_t stretch = report.wallTime - from.wallTime;
    // A report that leans with the arrivals gives the rate since the one before, which the change lies in: short of the new
    // rate, it takes the most of what it lacks, and the next report, which leaves that line the same way, or goes on from it,
    // gives the rest.
    if (again || leaned)
        clock.reportedRate = RateBetween(*clock.stretchStart, report);
    // Where the arrivals show when it changed, the report and the reports' line there give the new rate, which the one before
    // would blend with the rate before.
    if (leaned && changedRate)
        clock.reportedRate = *changedRate;
    if ((clock.stretchReports < 3 || stretch < kReportRateSpan) && !leaned && !again && clock.report)
        TakeRateOfTwoReports(clock, *clock.report, report);
    if (clock.stretchReports < 3 || stretch < kReportRateSpan)
        return leaned;
    clock.reportedRate = RateBetween(from, report);
    if (stretch < kReportRateSaid)
        return false;
    // A report that lies off the stretch's line by more than reports are, though by less than the slew lets it, may lie past a
    // change of the clock's rate, and the stretch's figure would blend the rates before and after: the figure waits for the next
    // report, which goes on from the line, lies off it again as a sender whose reports are that far off does, or shows the
    // change.
    if (offItsLine && clock.rateSayWaited != from.wallTime)
    {
        clock.rateSayWaited = from.wallTime;
        return false;
    }
    // A rate that changes beyond the slew, once a stretch long enough for its figure shows it, is said as the first one is.
    if (IsOffRate(clock.reportedRate / clock.clockRate) && !std::exchange(clock.saidRate, true))
        QV_WARNING(kRtspLog, "%s: the sender reports put the clock of its %s track at %.0f Hz, not at the %d Hz of its sdp",
                   m_source.c_str(), clock.name, clock.reportedRate, clock.clockRate);
    else if (clock.ratedHz > 0 && IsOffRate(clock.reportedRate / clock.ratedHz))
        QV_WARNING(kRtspLog,
                   "%s: the sender reports now put the clock of its %s track at %.0f Hz, not at the %.0f Hz that they gave "
                   "before",
                   m_source.c_str(), clock.name, clock.reportedRate, clock.ratedHz);
    clock.ratedBeforeHz = std::exchange(clock.ratedHz, clock.reportedRate);
    return false;
}

// Until three of their reports lie on one line, the pictures run at the rate in use, and where their clock runs at another
// rate their times drift from their reports by it, 5 ms a second for a clock 0.5 % off, and the sound, which keeps its place by
// them, drifts with them or leaves them once its own reports measure its rate. Where a first report of theirs lay off, the line
// of three begins only at their second one, some 15 s in with reports every 5 s. Two reports on a line that the pictures' own
// arrivals bear out are enough there: where the least delays of their last half seconds leave the rate in use out, allow the
// rate of the two reports and put their likeliest line within twice the slew of it, that rate is taken, unsaid, and the next
// report on its line makes it three. A pair of which one was paired off by tens of milliseconds lies off that likeliest line
// by tenths of a percent over the seconds between them, and is left. Of a link that holds what it sends, the least delays are
// those of its releases, and bear nothing out. The sound's two reports give its rate the same way, where its pictures keep to
// their reports (PicturesKeepTheirReports): a sound clock 0.3 % off whose reports come every 10 s drifts 3 ms a second from its
// pictures until a third report, or its arrivals alone, give its rate.
void MediaClock::TakeRateOfTwoReports(TTrack& clock, const TReport& before, const TReport& last) const
{
    if (clock.reportedRate > 0 || last.wallTime - before.wallTime < kReportRateSpan)
        return;
    if (std::ranges::any_of(m_tracks, &TTrack::held))
    {
        TakeRateOfTwoHeldReports(clock, before, last);
        return;
    }
    if (&clock == &Get(Track::Audio) && !PicturesKeepTheirReports())
        return;
    const std::optional<TSlopes> slopes = RecentSlopes(clock);
    const double rate = RateBetween(before, last);
    const double inUse = clock.RateInUse();
    const double slope = clock.clockRate / rate - 1;
    const double slopeInUse = clock.clockRate / inUse - 1;
    if (slopes && IsOffRate(rate / inUse) && (slopeInUse < slopes->least || slopeInUse > slopes->most) &&
        slope >= slopes->least && slope <= slopes->most && std::abs(slope - slopes->likeliest) * kMillion <= 2 * kMaxSlewPpm)
        clock.reportedRate = rate;
}

// Of a link that holds what it sends, the least delays bear nothing out, and a first pair of reports may be paired some 20 ms
// off; but the order of the one connection tells where the sound stands against its pictures, and a pair of the sound's
// reports (or of the pictures') whose line it bears out against the other track's last report is taken: a sound clock 0.5 %
// off then keeps its place from its second report, rather than drifting by a whole block until the order shows its first stair.
void MediaClock::TakeRateOfTwoHeldReports(TTrack& clock, const TReport& before, const TReport& last) const
{
    const bool isSound = &clock == &Get(Track::Audio);
    const TTrack& other = Get(isSound ? Track::Video : Track::Audio);
    const double rate = RateBetween(before, last);
    if (!other.report || !IsOffRate(rate / clock.RateInUse()))
        return;
    const bool bears = isSound ? OrderBearsOut(last, rate, *other.report, other.RateInUse())
                               : OrderBearsOut(*other.report, other.RateInUse(), last, rate);
    if (bears)
        clock.reportedRate = rate;
}

// The band of the order holds the lines that pass between each picture and the blocks of sound on either side of it. While the
// pictures and the blocks keep one phase, as two true clocks of one camera do, the lines at a slope near theirs lie anywhere
// within a block's width, and a report paired 20 ms off would lie among them too: the band bears the reports out only where,
// at the rate in use, the sound has moved past most of a block against its pictures (the rate in use is leaving the band, as
// a clock that runs off makes it some seconds before its first stair), and the line that the two reports draw, each track
// carried from its report at its rate, lies among the band's lines where it crosses the sound's report, which are no further
// apart there than kOrderWithin.
bool MediaClock::OrderBearsOut(const TReport& sound, double soundRate, const TReport& pictures, double picturesRate) const
{
    const TTrack& soundTrack = Get(Track::Audio);
    const TTrack& picturesTrack = Get(Track::Video);
    const std::optional<int64_t> soundZero = OrderZero(soundTrack);
    const std::optional<int64_t> picturesZero = OrderZero(picturesTrack);
    if (!soundZero || !picturesZero || m_order.below.empty() || m_order.above.empty() || soundRate <= 0 || picturesRate <= 0 ||
        !soundTrack.own.set || !picturesTrack.own.set)
        return false;
    const auto mediaOf = [](const TTrack& clock, uint32_t rtpTimestamp) {
        return clock.own.lastMedia -
               int64_t{static_cast<int32_t>(clock.lastTimestamp - rtpTimestamp)} * kSecond / clock.clockRate;
    };
    // Media time per wall time of each track, and the slope of the sound's against the pictures', less 1.
    const double soundPace = soundRate / soundTrack.clockRate;
    const double picturesPace = picturesRate / picturesTrack.clockRate;
    const double slope = soundPace / picturesPace - 1;
    const double inUse =
        soundTrack.RateInUse() / soundTrack.clockRate / (picturesTrack.RateInUse() / picturesTrack.clockRate) - 1;
    if (std::abs(slope) > kMaxEarlyDrift)
        return false;
    // The pictures' media time at the sound's report, and the sound's there, both from where the order counts them.
    const auto picture = static_cast<double>(mediaOf(picturesTrack, pictures.rtpTimestamp) - *picturesZero) +
                         static_cast<double>(sound.wallTime - pictures.wallTime) * picturesPace;
    const auto own = static_cast<double>(mediaOf(soundTrack, sound.rtpTimestamp) - *soundZero);
    // Where the band's lines at that slope lie at the sound's report.
    const auto within = [&](double at) {
        double lowest = -1e18;
        double highest = 1e18;
        const auto narrow = [&](const TOrderBand& band) {
            for (const TPoint& point : band.below)
                lowest = std::max(lowest, static_cast<double>(point.delay) + at * (picture - static_cast<double>(point.media)));
            for (const TPoint& point : band.above)
                highest = std::min(highest, static_cast<double>(point.delay) + at * (picture - static_cast<double>(point.media)));
        };
        narrow(m_order);
        if (!m_orderFromOrigins.left && !m_orderFromOrigins.below.empty() && !m_orderFromOrigins.above.empty())
            narrow(m_orderFromOrigins);
        return std::pair{lowest, highest};
    };
    const auto [lowest, highest] = within(slope);
    const auto [lowestInUse, highestInUse] = within(inUse);
    const double line = own - picture;
    return highest - lowest <= static_cast<double>(kOrderWithin) &&
           highestInUse - lowestInUse <= static_cast<double>(kOrderWithin) && line >= lowest && line <= highest;
}

// The sound keeps its place by its pictures: it may leave the rate that carries it for its own reports' only where the
// pictures' times keep to their reports, by a rate that their reports measured or on the line of their last two.
bool MediaClock::PicturesKeepTheirReports() const
{
    const TTrack& pictures = Get(Track::Video);
    if (pictures.reportedRate > 0)
        return true;
    if (!pictures.report || !pictures.stretchStart ||
        pictures.report->wallTime - pictures.stretchStart->wallTime < kReportRateSpan)
        return false;
    return !IsOffRate(RateBetween(*pictures.stretchStart, *pictures.report) / pictures.RateInUse());
}

// The least delays, against the rate in use, of the kLeanSpan of media time before each report's: where the clock's rate changed
// between the two, they moved as the reports did, whatever paired one report off, and a single report that its sender paired off
// moves nothing of them. Of a link that holds what it sends, the least delays are those of its releases, and tell nothing.
bool MediaClock::LeansWith(const TTrack& clock, uint32_t from, uint32_t to, int64_t off) const
{
    if (std::ranges::any_of(m_tracks, &TTrack::held) || clock.recent.empty())
        return false;
    const auto mediaOf = [&](uint32_t rtpTimestamp) {
        return clock.own.lastMedia -
               int64_t{static_cast<int32_t>(clock.lastTimestamp - rtpTimestamp)} * kSecond / clock.clockRate;
    };
    const int64_t fromMedia = mediaOf(from);
    const int64_t toMedia = mediaOf(to);
    const double ratio = clock.clockRate / clock.RateInUse();
    const auto least = [&](int64_t end) -> std::optional<int64_t> {
        std::optional<int64_t> delay;
        int frames = 0;
        for (const TRecentGroup& group : clock.recent)
            if (group.media > end - kLeanSpan && group.media <= end)
            {
                const int64_t each = group.arrival - Scale(group.media - fromMedia, ratio);
                delay = std::min(delay.value_or(each), each);
                frames += group.frames;
            }
        return frames >= kFewFrames ? delay : std::nullopt;
    };
    if (clock.recent.front().media > fromMedia - kLeanSpan)
        return false;
    const std::optional<int64_t> before = least(fromMedia);
    const std::optional<int64_t> after = least(toMedia);
    if (!before || !after)
        return false;
    const int64_t moved = *after - *before;
    return (moved > 0) == (off > 0) && std::abs(moved - off) <= std::max(kEarlyNoise, std::abs(off) / 2);
}

// Against the rate of the reports' line, the least delays of the half seconds from the report `from` to `to` lie on their floor
// up to the change and move from there along a line by what the report `to` lies off, as a clock whose rate changed moves them:
// they lie nearer that bend than any level line does, by more than their own scatter about it could give by chance. Of a single
// report that its sender paired off, they stay level. Of a link that holds what it sends, each is its releases' least delayed
// frame, a draw of the link's floor, which holds while the frames leave at the releases' pace and bends with the clock as a calm
// link's floor does; frames that leave at a pace of their own saw by their spacing, past the scatter allowed. The result: the
// media time from the change to `to`.
std::optional<int64_t> MediaClock::ChangeBetween(const TTrack& clock, uint32_t from, uint32_t to, int64_t off,
                                                 double lineRate) const
{
    // Through a held link the first reports may pair the clocks some 20 ms off, and the first seconds' releases have not drawn
    // the floor yet: only a line that the reports have measured is bent.
    if (std::ranges::any_of(m_tracks, &TTrack::held) && clock.reportedRate <= 0)
        return std::nullopt;
    const auto mediaOf = [&](uint32_t rtpTimestamp) {
        return clock.own.lastMedia -
               int64_t{static_cast<int32_t>(clock.lastTimestamp - rtpTimestamp)} * kSecond / clock.clockRate;
    };
    const int64_t fromMedia = mediaOf(from);
    const int64_t toMedia = mediaOf(to);
    const double ratio = clock.clockRate / lineRate;
    std::vector<TPoint> groups;
    for (const TRecentGroup& group : clock.recent)
        if (group.media > fromMedia - kLeanSpan && group.media <= toMedia && group.frames >= kFloorFrames)
            groups.push_back({.media = group.media, .delay = group.arrival - Scale(group.media - fromMedia, ratio)});
    if (groups.size() < kFloorGroups || groups.front().media > fromMedia)
        return std::nullopt;
    // What the groups' delays scatter by about the bend at `change`, their level taken out; a level line where it is nothing.
    const auto scatter = [&](std::optional<int64_t> change) {
        const auto bend = [&](int64_t media) {
            return change && media > *change
                       ? static_cast<double>(off) * static_cast<double>(media - *change) / static_cast<double>(toMedia - *change)
                       : 0.0;
        };
        double sum = 0;
        double squares = 0;
        for (const TPoint& group : groups)
        {
            const double left = static_cast<double>(group.delay) - bend(group.media);
            sum += left;
            squares += left * left;
        }
        return squares - sum * sum / static_cast<double>(groups.size());
    };
    const double level = scatter(std::nullopt);
    std::optional<int64_t> best;
    double least = level;
    for (const TPoint& group : groups)
        if (group.media >= fromMedia && toMedia - group.media >= kEarlyWindow)
            if (const double each = scatter(group.media); each < least)
            {
                least = each;
                best = group.media;
            }
    const double each = least / static_cast<double>(groups.size() - 2);
    const auto calm = static_cast<double>(kBendScatter);
    if (!best || level - least < kChangeChance * each || each > calm * calm)
        return std::nullopt;
    // The earliest change that the bend puts within their scatter of its best: a change placed late takes more of a rate than
    // the clock changed by, which the next report would find the track past.
    for (const TPoint& group : groups)
        if (group.media >= fromMedia && group.media < *best && scatter(group.media) <= least + each)
            return toMedia - group.media;
    return toMedia - *best;
}

void MediaClock::NoteRecent(TTrack& clock, int64_t media, int64_t arrival)
{
    const int64_t index = media >= 0 ? media / kEarlyWindow : -((-media + kEarlyWindow - 1) / kEarlyWindow);
    const double ratio = clock.clockRate / clock.RateInUse();
    std::vector<TRecentGroup>& recent = clock.recent;
    if (!recent.empty() && recent.back().index == index)
    {
        TRecentGroup& group = recent.back();
        ++group.frames;
        if (arrival - Scale(media - group.media, ratio) < group.arrival)
        {
            group.media = media;
            group.arrival = arrival;
        }
        return;
    }
    if (!recent.empty() && recent.back().index > index)
        return; // a frame that came after later ones, whose group was closed
    recent.push_back({.index = index, .media = media, .arrival = arrival, .frames = 1});
    if (recent.size() > kRecentGroups)
        recent.erase(recent.begin());
}

// Between two reports a track is carried on its reports' line, which a clock whose rate changed has left: its least delays
// against that line show it first, as its own anchor's do on a calm link (FollowLean), where the next report may come seconds
// later. Those since the change lean away from the floor of those before along a line (LeanSince), and the track runs from
// where it left the floor at the rate of that line; the report after it, which lies on that line, goes on from it at that rate,
// and the one after that gives the new rate from two reports of it. A report that lies nearer the reports' line than the
// arrivals' leaves the arrivals' line. Nothing is said of it: the reports say the new rate, at their figure.
void MediaClock::FollowReportLean(TTrack& clock, int64_t media, uint32_t rtpTimestamp, int64_t arrival) const
{
    TReportLean& lean = clock.reportLean;
    // A step of the clock or a new source moves its arrivals against its media time at once, and no clock's rate does; and a new
    // source lies where its arrivals guessed until its first report places it, which may come seconds later (kRestartUnreported).
    const bool follows = clock.report && GetBasis() == Basis::Reports && !std::ranges::any_of(m_tracks, &TTrack::held) &&
                         clock.leastSpacing < kWindow / 2 && !clock.restart && !clock.stepArrival && !clock.startsAgain &&
                         (!clock.shiftBeforeStep || media - clock.steppedAt >= kLateReport) &&
                         (clock.steppedAt == 0 || media - clock.steppedAt >= kRestartUnreported);
    if (!follows)
    {
        lean = {};
        return;
    }
    const bool paused = lean.group.delay != kNoDelay && (media - lean.group.media > kLeanPause || media < *lean.since);
    if (!lean.since || paused)
    {
        lean.groups.clear();
        lean.tries.clear();
        lean.group = {.delay = kNoDelay};
        lean.frames = 0;
        lean.since = media;
        lean.lineRate = clock.RateInUse();
    }
    // Against one rate over the whole run, whatever the reports moved meanwhile: the floor is the link's, and a report that
    // lies off moves nothing of it.
    const int64_t index = media >= 0 ? media / kEarlyWindow : -((-media + kEarlyWindow - 1) / kEarlyWindow);
    const int64_t open = lean.group.media / kEarlyWindow;
    const int64_t delay = arrival - Scale(media - *lean.since, clock.clockRate / lean.lineRate);
    if (lean.group.delay != kNoDelay && index <= open)
    {
        if (index == open && delay < lean.group.delay)
            lean.group = {media, delay};
        lean.frames += index == open;
        lean.sum += index == open ? delay : 0;
        return;
    }
    if (lean.group.delay != kNoDelay && lean.frames >= kFloorFrames)
    {
        lean.group.noise = ScatterOfLeast(lean.sum, lean.frames, 0, lean.group.delay);
        lean.groups.push_back(lean.group);
        if (lean.groups.size() > kLeanKept)
            lean.groups.erase(lean.groups.begin());
        int64_t changed = 0;
        const auto takeLean = [&](int64_t at, double slope) {
            const double rate = 1 / (1 / lean.lineRate + slope / clock.clockRate);
            // A rate that the reports took since the change already carries the track.
            if (!IsOffRate(rate / clock.RateInUse()))
                return false;
            const int64_t since = media - at;
            lean.from =
                rtpTimestamp - static_cast<uint32_t>(std::llround(static_cast<double>(since) * clock.clockRate / kSecond));
            lean.rate = rate;
            return true;
        };
        const std::optional<TLine> leaned = LeanSince(lean.groups, lean.tries, changed);
        if (leaned && takeLean(leaned->origin.media, leaned->slope))
        {
            lean.reports = 0;
            lean.around.clear();
            lean.floor = FloorBefore(lean.groups, leaned->origin);
            std::ranges::copy_if(lean.groups, std::back_inserter(lean.around),
                                 [&](const TPoint& group) { return group.media > leaned->origin.media; });
        }
        else if (lean.rate > 0 && lean.reports == 0 && !lean.around.empty())
        {
            lean.around.push_back(lean.groups.back());
            if (lean.around.size() > kLeanKept)
                lean.around.erase(lean.around.begin());
        }
        if (leaned)
            std::erase_if(lean.groups, [&](const TPoint& group) { return group.media < changed; });
        // The change is placed where the groups since the lean was found bend off the floor, and not only where the first
        // of them allowed: a place too early takes groups of the old rate into the new one, and the report after the change
        // measures the new rate from that place.
        if (lean.rate > 0 && lean.reports == 0 && !lean.around.empty())
            if (const auto placed = PlaceLeanChange(lean.around, lean.floor))
                takeLean(placed->first, placed->second.slope);
    }
    lean.group = {media, delay};
    lean.frames = 1;
    lean.sum = delay;
}

// A report that lies nearer the line of the reports before it than the line that the arrivals showed since tells that the clock
// kept its rate: the track goes back onto the reports' line. One that lies nearer the arrivals' line gives the new rate from
// where the clock left the reports' line to it, which the track runs at until the next report.
void MediaClock::TakeReportLean(TTrack& clock, const TReport& report)
{
    TReportLean& lean = clock.reportLean;
    if (!clock.report)
    {
        lean = {};
        return;
    }
    if (lean.rate <= 0)
        return;
    const auto ticks = static_cast<double>(static_cast<int32_t>(report.rtpTimestamp - clock.report->rtpTimestamp));
    const int64_t onReports = clock.report->wallTime + std::llround(ticks * kSecond / clock.RateInUse());
    const int64_t onLean = *clock.ReportLine(report.rtpTimestamp);
    if (std::abs(report.wallTime - onLean) > std::abs(report.wallTime - onReports))
    {
        lean.rate = 0;
        return;
    }
    // The report and where the clock left the reports' line give its new rate more exactly than the least delays since did.
    const TReport left{.wallTime = *clock.ReportLine(lean.from), .rtpTimestamp = lean.from};
    if (++lean.reports == 1 && report.wallTime - left.wallTime >= kReportRateSpan)
        lean.rate = RateBetween(left, report);
}

// Two reports on the arrivals' line measure its rate themselves.
void MediaClock::EndReportLean(TTrack& clock)
{
    if (clock.reportLean.reports >= 2)
        clock.reportLean.rate = 0;
}

// How late above the track's own line its frames came, by each half second of their arrivals. The frames of a new source that
// its arrivals alone place tell nothing of the jitter: their place is a guess until its first report.
void MediaClock::NoteJitter(TTrack& clock, int64_t arrival)
{
    if (!clock.own.set || (clock.restart && clock.stepByArrival))
        return;
    const int64_t index = arrival / kEarlyWindow;
    const int64_t late = std::clamp(clock.own.lastDelay - clock.own.base, int64_t{0}, kJumpLimit);
    std::vector<TJitterGroup>& jitter = clock.jitter;
    if (jitter.empty() || jitter.back().index != index)
    {
        jitter.push_back({.index = index});
        if (jitter.size() > kJitterGroups)
            jitter.erase(jitter.begin());
    }
    jitter.back().late += late;
    ++jitter.back().frames;
    clock.lastLate.emplace_back(arrival, late);
    while (clock.lastLate.front().first < arrival - kRestartLagSpan)
        clock.lastLate.erase(clock.lastLate.begin());
}

// How late above its own line all of the track's frames of its last second came: what a link that got slower, or a server that
// reads late for a while, adds to every frame, whichever source sent it. Too few frames tell nothing of it.
int64_t MediaClock::LagOf(const TTrack& clock)
{
    if (static_cast<int64_t>(clock.lastLate.size()) < kRestartShown)
        return 0;
    return std::ranges::min(clock.lastLate, {}, &std::pair<int64_t, int64_t>::second).second;
}

// The jitter that the track's arrivals showed over its last seconds: twice how late above its line its frames came on the mean,
// the width of a jitter that spreads them evenly, which a few frames held long behind others do not widen.
int64_t MediaClock::JitterOf(const TTrack& clock)
{
    int64_t late = 0;
    int64_t frames = 0;
    for (const TJitterGroup& group : clock.jitter)
    {
        late += group.late;
        frames += group.frames;
    }
    return frames > 0 ? 2 * late / frames : 0;
}

// The report before one that left the line of a stretch may lie past a change of the clock's rate, within what reports are off:
// the rate that the stretch gave before it is the one before the change.
void MediaClock::LeaveRatedLine(TTrack& clock)
{
    if (clock.ratedBeforeHz > 0)
        clock.ratedHz = clock.ratedBeforeHz;
    clock.ratedBeforeHz = 0;
}

// The origins name one instant of every track, and the pictures' first report dates it on the source's wall clock, at the rate
// that is known of their clock: the sound's first report then gives its rate since that instant, where its reports alone need
// two that span kReportRateSpan, some seconds later. It is its rate against the pictures, which is what keeps them in step.
void MediaClock::RateByOrigins()
{
    const TTrack& pictures = Get(Track::Video);
    TTrack& sound = Get(Track::Audio);
    if (!pictures.report || !pictures.origin || !sound.report || !sound.origin || sound.reportedRate > 0)
        return;
    // A sender whose link holds what it sends may pair the clocks of its first reports some 20 ms off, which over these seconds
    // is a rate a percent off, and which nothing tells from a true rate so soon: its arrivals come a burst at a time. Its sound
    // keeps the rate of its own arrivals then, until its reports measure one.
    if (std::ranges::any_of(m_tracks, [](const TTrack& track) { return track.held; }))
    {
        sound.originRate = 0;
        return;
    }
    // Where each track's times stand, what its last report moved given back by the slew as it is, so that a first report of
    // both that paired the clocks off moves neither against the other. But where the pictures' last report moved nothing, or
    // what it moved is no longer kept since their rate was found (GetWallTime), their times stand on their reports' line, and
    // the sound's report is taken as it stands: a first report is a single point, which its sender may have paired some
    // milliseconds off, and the sound's reports after it, which lie on its clock's line, give the rate afresh over a longer
    // span. What the sound's times kept of its first report is no part of that line; else the rate that an off first report
    // gave would hold itself up, drift the sound by it over every span between its reports, and read as a jump of its reports
    // at last. Nor is where the sound stood, once the pictures' rate is found: it stood where their times did, which that rate
    // moves, and a line to it would carry the sound on at the drift of the rate that was not known.
    const int64_t instant = *pictures.GetWallTime(*pictures.origin);
    const bool picturesOnReports =
        std::abs(pictures.settle) <= kReportNoise || IsOffRate(pictures.RateInUse() / pictures.settleRate);
    const int64_t soundAt = picturesOnReports ? sound.report->wallTime : *sound.GetWallTime(sound.report->rtpTimestamp);
    const int64_t span = soundAt - instant;
    const int32_t ticks = static_cast<int32_t>(sound.report->rtpTimestamp - *sound.origin);
    if (span < kReportRateSpan || ticks <= 0)
        return;
    // Beyond what a clock can run at, the origins were not of one instant after all.
    const double rate = static_cast<double>(ticks) * kSecond / static_cast<double>(span);
    if (std::abs(rate / sound.clockRate - 1) > kMaxEarlyDrift)
        return;
    // The report before on the same line shows the report as true, where the sound's own arrivals allow that line too: the sound
    // goes onto it, and keeps nothing of a point before. A report that lies far after the one before tilts the line through the
    // instant only a little there, by less than reports are off, and the arrivals, which have bounded the rate since, tell it.
    if (OnOriginLine(sound, instant, rate) && OriginBoundAllows(sound, rate))
    {
        sound.originRate = rate;
        if (picturesOnReports)
            sound.settle = 0;
        return;
    }
    // Else the origins carry the sound at the rate held, and its report moves it from there by the slew.
    sound.originRate = OriginRateHeld(sound, rate);
    // A line taken within the slew of the rate that carried the sound to its report, where that rate was held on a point before
    // it, puts the sound on that report too: what the report moved it by is the distance from a course that was of the point
    // and of a rate not known, and not of the sound's clock; kept, it would hold the sound off its line for as long as the slew
    // takes to give it back, and the shared anchor, which follows the least delays of both tracks, would take the pictures
    // with it below the link's floor.
    if (sound.originRate == rate && picturesOnReports && sound.cameHeld)
        sound.settle = 0;
    if (sound.originRate == rate || !picturesOnReports)
        return;
    if (const std::optional<int64_t> placed = WallTimeByOrigins(sound, sound.report->wallTime, sound.report->rtpTimestamp))
    {
        sound.settle = *placed - sound.report->wallTime;
        sound.settleRate = sound.RateInUse();
    }
}

// Whether the sound's report before its last lies on the line from the origins' instant to the last, as exactly as reports do,
// or by as much as the slew of the rate over the time between the two reports moves the line there: in the share of the line
// that lies before the report before. A last report that its sender paired off tilts the line about the instant, and moves it
// at the report before by only that share of its error (a report 20 ms off, 10 s after one 2.5 s after the instant, by 4 ms):
// the slew over the whole time between them would take that line for the sound's rate.
bool MediaClock::OnOriginLine(const TTrack& sound, int64_t instant, double rate)
{
    const std::optional<TReport>& before = sound.stretchStart;
    if (!before || before->wallTime >= sound.report->wallTime)
        return false;
    const int32_t ticks = static_cast<int32_t>(before->rtpTimestamp - *sound.origin);
    const int64_t span = sound.report->wallTime - before->wallTime;
    const int64_t off = before->wallTime - instant - std::llround(static_cast<double>(ticks) * kSecond / rate);
    const int64_t sinceInstant = std::max<int64_t>(0, before->wallTime - instant);
    const int64_t last = std::max<int64_t>(1, sound.report->wallTime - instant);
    const auto slewed = static_cast<int64_t>(static_cast<__int128>(span) * kMaxSlewPpm * sinceInstant / last / 1'000'000);
    return ticks > 0 && std::abs(off) <= kReportNoise + slewed;
}

// Where the origins put the sound's first report on the wall clock of the pictures' reports, which date their instant: a first
// report that its sender paired off moves the sound from there by the slew alone, as a report off its track's line does, until
// the reports after it, or its arrivals, give its rate (OriginRateHeld).
std::optional<int64_t> MediaClock::WallTimeByOrigins(const TTrack& clock, int64_t wallTime, uint32_t rtpTimestamp) const
{
    const TTrack& pictures = Get(Track::Video);
    if (&clock != &Get(Track::Audio) || !clock.origin || !pictures.origin || !pictures.report ||
        (m_originsFalse && !m_originsLeftForRate) || std::ranges::any_of(m_tracks, &TTrack::held))
        return std::nullopt;
    const int32_t ticks = static_cast<int32_t>(rtpTimestamp - *clock.origin);
    const int64_t placed =
        *pictures.GetWallTime(*pictures.origin) + std::llround(static_cast<double>(ticks) * kSecond / clock.RateInUse());
    // Further from the report than a sender pairs its clocks off, the origins or the arrivals that placed the sound were off.
    return std::abs(placed - wallTime) <= kSpreadMost ? std::optional(placed) : std::nullopt;
}

// The slopes of the sound's delays that its own arrivals allow, with what the pictures' times drift by against theirs: what the
// sound must keep is its place by the pictures, which their rate in use places, and where their own least delays show that rate
// off, as a picture clock 0.5 % fast whose reports have not measured it yet, the line is the pictures' as much as the sound's.
// So the likeliest is taken with the pictures' drift at their likeliest, and where the pictures' bound leaves their rate in use
// out, the bound with what it leaves of that drift.
auto MediaClock::OriginBound(const TTrack& sound) const -> std::optional<TSlopes>
{
    const TTrack& pictures = Get(Track::Video);
    const std::optional<TSlopes> slopes = RecentSlopes(sound);
    const std::optional<TSlopes> seen = RecentSlopes(pictures);
    if (!slopes || !seen)
        return std::nullopt;
    const double placed = pictures.clockRate / pictures.RateInUse() - 1;
    const double drift = placed - seen->likeliest;
    TSlopes bound = *slopes;
    bound.likeliest += drift;
    if (placed < seen->least || placed > seen->most)
    {
        bound.least += placed - seen->most;
        bound.most += placed - seen->least;
    }
    return bound;
}

// Whether the sound's arrivals allow the rate `rate`: where they are too few, they tell nothing against it.
bool MediaClock::OriginBoundAllows(const TTrack& sound, double rate) const
{
    const std::optional<TSlopes> bound = OriginBound(sound);
    const double slope = sound.clockRate / rate - 1;
    return !bound || (slope >= bound->least && slope <= bound->most);
}

// A report is one point, and the rate from the origins' instant to it a line through a single report, which its sender may have
// paired some milliseconds off: over the seconds to a first report, 10 ms is a rate 0.4 % off. The line is taken where it lies
// within the slew of the rate that was in use when the report came, which carried the sound up to it: the rate that the
// origins gave by the report before, or the one of its own anchor before any; not that of its own anchor alone, which may not
// have found a clock that runs off yet, nor the rate that this report's line gave a moment ago, which would take the line at
// the next picture. Else the sound's own arrivals choose between the line and that rate, the report then held as the one point
// that it is (its settle, which the slew gives back): their bound (OriginBound) narrows half second after half second, and the
// sound is carried at the rate between the two that lies nearest their likeliest, within that bound, or where the bound leaves
// both out, at the rate nearest the line that it allows. The rate to carry the sound at.
double MediaClock::OriginRateHeld(const TTrack& sound, double rate) const
{
    const std::optional<TSlopes> bound = OriginBound(sound);
    const auto slopeOf = [&](double each) { return sound.clockRate / each - 1; };
    const double line = slopeOf(rate);
    const double inUse = slopeOf(sound.rateAtReport > 0 ? sound.rateAtReport : sound.clockRate / sound.own.ratio);
    if (!bound || std::abs(line - inUse) * kMillion <= kMaxSlewPpm)
        return rate;
    const TTrack& pictures = Get(Track::Video);
    const double drift = pictures.clockRate / pictures.RateInUse() - 1 - RecentSlopes(pictures)->likeliest;
    const double held = inUse + drift;
    const double from = std::max(std::min(line, held), bound->least);
    const double to = std::min(std::max(line, held), bound->most);
    const double slope = from <= to ? std::clamp(bound->likeliest, from, to) : std::clamp(line, bound->least, bound->most);
    return slope == line ? rate : sound.clockRate / (1 + slope);
}

// The slopes that the least delays of the track's last half seconds allow its clock's line, against the rate of its sdp: of
// those since a queue of either track drained, which fell faster than any clock runs.
auto MediaClock::RecentSlopes(const TTrack& clock) const -> std::optional<TSlopes>
{
    int64_t since = INT64_MIN;
    for (const TTrack& each : m_tracks)
        since = std::max(since, each.own.drainedAt.value_or(INT64_MIN));
    std::vector<TPoint> groups;
    for (const TRecentGroup& group : clock.recent)
        if (group.arrival > since)
            groups.push_back({.media = group.media, .delay = group.arrival - group.media});
    return groups.size() < kRecentFloor ? std::nullopt : FloorSlopes(groups);
}

// Frames that come together over more of their media time than a busy server gathers were held by the link, and so were those
// that come only in bunches of a few, one bunch after the other, for a second; a pause of the track comes between two bunches
// that follow no other.
void MediaClock::NoteBunch(TTrack& clock, int64_t media, int64_t arrival)
{
    if (!clock.own.set || arrival - clock.own.lastArrival > kTogether)
    {
        if (clock.bunchFrames < kHeldFrames || clock.gap > kJumpLimit)
            clock.bunchesSince = media;
        clock.bunchFrom = media;
        clock.bunchFrames = 0;
    }
    ++clock.bunchFrames;
    if (media - clock.bunchFrom >= kHeldBunch || (clock.bunchFrames >= kHeldFrames && media - clock.bunchesSince >= kHeldSpan))
        clock.held = true;
}

// Frames that come together, of either track, came in one release of a link that holds what it is sent, and were read as late.
// A release of some hundred kilobytes is read in pieces, which a busy server may come to some milliseconds apart: a gap shorter
// than a share of the media time that the last releases brought, up to kHeldBunch, is no new release. Where a track's frames in
// it came in pieces of several frames each over a bunch's length of its media time, that track was held as a bunch shows
// (NoteBunch, EndPiece); a queue that drains, and a track that is not held beside one that is, bring their frames one at a time.
void MediaClock::NoteRelease(Track track, int64_t media, int64_t arrival)
{
    const auto index = static_cast<size_t>(track);
    const int64_t gap = m_lastArrival ? arrival - *m_lastArrival : 0;
    const int64_t piece = std::min(std::ranges::max(m_releaseSpans) / kReleasePieceShare, kHeldBunch);
    const bool apart = !m_lastArrival || gap > kTogether;
    if (apart)
        EndPiece();
    if (!m_lastArrival || gap > std::max(kTogether, piece))
    {
        m_awaitedRelease = m_release == 1 && arrival - *m_firstArrival >= kOpening && AwaitsSecondRelease(arrival);
        ++m_release;
        std::ranges::rotate(m_releaseSpans, m_releaseSpans.begin() + 1);
        m_releaseSpans.back() = 0;
        m_releaseFrom = {};
        m_releaseTrackSpans = m_releasePieces = m_releasePieceFrames = {};
        m_releaseStart = arrival;
    }
    ++m_pieceFrames;
    m_pieceTracks[index] = true;
    if (!m_releaseFrom[index])
        m_releaseFrom[index] = media;
    // Each track's first frame of the session, where nothing of either came between them, was sent about together with the
    // other's, whether one release brought them or each came alone before the link began to hold them; the first release that
    // brings both after such frames may begin with a block of sound sent before its first picture.
    const size_t other = 1 - index;
    if (!m_sessionFirst[index] && !m_pairedMedia[0] && m_sessionFirst[other] && !m_sessionMore[other])
    {
        m_pairedMedia[index] = media;
        m_pairedMedia[other] = m_sessionFirst[other];
    }
    m_sessionMore[index] = m_sessionFirst[index].has_value();
    if (!m_sessionFirst[index])
        m_sessionFirst[index] = media;
    if (!m_pairedMedia[0] && m_releaseFrom[0] && m_releaseFrom[1])
        m_pairedMedia = m_releaseFrom;
    m_releaseTrackSpans[index] = std::max(m_releaseTrackSpans[index], media - *m_releaseFrom[index]);
    m_releaseSpans.back() = std::max(m_releaseSpans.back(), m_releaseTrackSpans[index]);
    m_lastArrival = arrival;
}

// The piece of a release that ended: a track whose frames came in pieces of several frames each, over a bunch's length of its
// media time, was held.
void MediaClock::EndPiece()
{
    for (size_t index = 0; index < m_tracks.size(); ++index)
    {
        if (!std::exchange(m_pieceTracks[index], false))
            continue;
        ++m_releasePieces[index];
        m_releasePieceFrames[index] += m_pieceFrames;
        if (m_releaseTrackSpans[index] >= kHeldBunch && m_releasePieces[index] > 1 &&
            m_releasePieceFrames[index] >= kPieceFrames * m_releasePieces[index])
            m_tracks[index].held = true;
    }
    m_pieceFrames = 0;
}

// On one connection that carries both tracks in the order sent, each picture has the sound's last block before it and its first
// block after it, from their origins: the sound's media time at the instant at which the picture was sent lies between the two.
void MediaClock::FollowOrder(const TTrack& track, int64_t media, int64_t arrival, uint64_t position)
{
    const TTrack& pictures = Get(Track::Video);
    const TTrack& sound = Get(Track::Audio);
    // Origins left for a rate that a track's arrivals found still count both tracks' media times from one instant.
    const std::optional<int64_t> picturesZero = OrderZero(pictures);
    const std::optional<int64_t> soundZero = OrderZero(sound);
    if (position == 0 || (m_originsFalse && !m_originsLeftForRate) || !picturesZero || !soundZero)
        return;
    if (m_release > 1 && !m_firstRelease.over)
        EndFirstRelease(arrival);
    NoteOrderRelease(arrival);
    if (!m_firstRelease.over)
    {
        m_firstRelease.newest =
            std::max(m_firstRelease.newest.value_or(INT64_MIN), media - *(&track == &sound ? soundZero : picturesZero));
        m_firstRelease.lastArrival = arrival;
    }
    const auto keep = [](std::vector<TSent>& sent, TSent each) {
        if (sent.size() == kSentKept)
            sent.erase(sent.begin());
        sent.push_back(each);
    };
    if (&track == &sound)
    {
        const int64_t at = media - *soundZero;
        std::erase_if(m_order.awaiting, [&](const TSent& picture) {
            if (picture.position > position)
                return false;
            AddToBand(picture.media, at, false);
            return true;
        });
        keep(m_order.sounds, {position, at});
        return;
    }
    const int64_t at = media - *picturesZero;
    const auto [before, after] = Around(m_order.sounds, position);
    if (before)
        AddToBand(at, before->media, true);
    if (after)
        AddToBand(at, after->media, false);
    else
        keep(m_order.awaiting, {position, at});
}

// A sender that took its frames before it was asked to send them, as a camera that began at its description, lets that backlog
// go at once, each track's queue at a pace of its own, and a link that holds what it is sent brings it in the session's first
// release with the frames that it then sent at their instants. The link holds no frame it was sent at its pace for longer than
// the releases lie apart: those that lie further before the newest frame of that release came from the backlog, and
// their pairs tell nothing of the instants at which the tracks' frames are sent. Where the sender was asked to send just
// after a release, as a client that asks once the answer before came, that leaves only what the last milliseconds of the
// backlog hold; else what remains of the backlog shows itself as pairs that leave the instant of their picture by more than
// the noise, as a sender at its pace leaves none so soon: the backlog reached that far at least.
void MediaClock::EndFirstRelease(int64_t arrival)
{
    TFirstRelease& first = m_firstRelease;
    first.over = true;
    if (first.newest)
        first.pacedFrom = *first.newest - (arrival - first.lastArrival);
    for (const TOrderPair& pair : first.pairs)
    {
        const int64_t apart = pair.sound - pair.picture;
        const bool leaves = pair.soundBefore ? apart > kOrderNoise : apart < -kOrderNoise;
        if (leaves && pair.picture >= first.pacedFrom && pair.sound >= first.pacedFrom)
            first.pacedFrom = std::max(pair.picture, pair.sound) + 1;
    }
    for (const TOrderPair& pair : std::exchange(first.pairs, {}))
        AddToBand(pair.picture, pair.sound, pair.soundBefore);
}

// The bounds of the slopes of the lines that lie between the points close in with each point, by the hull of the other side:
// the tightest bound that a point makes is with a corner of it. Points that leave no line between them (the sound's clock changed
// its rate, or the sender's lag of one track behind the other changed) begin the band again from there.
// The origins name the instant at which both tracks' media times were naught, and where the sender lets each frame go as soon
// as the other's of the same instant, the lines pass through it too, within the noise: a second band holds them to it. It is
// given up where the pairs of the first kOpening, over which no clock drifts by more than the noise, leave the instant out (a
// sender that lets one track go later than the other, as one that sends each block of sound once its last sample is taken,
// may), where its first pair comes later than that, and where a pair leaves no line through it; that kOpening begins where
// the sender's backlog ends, if the first release brought one (EndFirstRelease).
void MediaClock::AddToBand(int64_t picture, int64_t sound, bool soundBefore)
{
    TFirstRelease& first = m_firstRelease;
    if (!first.over)
    {
        first.pairs.push_back({.picture = picture, .sound = sound, .soundBefore = soundBefore});
        return;
    }
    if (picture < first.pacedFrom || sound < first.pacedFrom)
        return;
    if (m_releaseLeftBand)
        return;
    const Keeps order = KeepsBand(m_order, m_orderLeaving, picture, sound, soundBefore);
    if (order == Keeps::Gone)
        m_order = TOrderBand{.sounds = std::move(m_order.sounds), .awaiting = std::move(m_order.awaiting)};
    TOrderBand& through = m_orderFromOrigins;
    if (order == Keeps::LeftOut)
    {
        LeaveReleaseOut();
        return;
    }
    if (through.left || picture <= 0)
        return;
    if (through.below.empty() && through.above.empty())
    {
        through.below.push_back({.media = 0, .delay = -kOrderNoise});
        through.above.push_back({.media = 0, .delay = kOrderNoise});
    }
    // The pairs of the first kOpening that the sender sent at its pace, after a backlog if there was one, show the instant.
    const int64_t opening = std::max(int64_t{0}, first.pacedFrom) + kOpening;
    const int64_t apart = sound - picture;
    const bool leavesInstant = picture <= opening && (soundBefore ? apart > kOrderNoise : apart < -kOrderNoise);
    const bool late = through.below.size() + through.above.size() == 2 && picture > opening;
    if (leavesInstant || late)
    {
        through = TOrderBand{.left = true};
        return;
    }
    const Keeps keeps = KeepsBand(through, m_throughLeaving, picture, sound, soundBefore);
    if (keeps == Keeps::Gone)
        through = TOrderBand{.left = true};
    else if (keeps == Keeps::LeftOut)
        LeaveReleaseOut();
}

// Frames that come together came in one release of a link that holds what it is sent; the bands as they stood before it are
// kept, as what a release that leaves them showed is left out whole (KeepsBand).
void MediaClock::NoteOrderRelease(int64_t arrival)
{
    if (arrival - m_orderArrival > kOrderNoise)
    {
        const auto keep = [](TBandHulls& before, const TOrderBand& band) {
            before.below.assign(band.below.begin(), band.below.end());
            before.above.assign(band.above.begin(), band.above.end());
            before.least = band.least;
            before.most = band.most;
            before.from = band.from;
        };
        keep(m_orderBefore, m_order);
        keep(m_throughBefore, m_orderFromOrigins);
        m_releaseLeftBand = false;
    }
    m_orderArrival = arrival;
}

void MediaClock::LeaveReleaseOut()
{
    const auto restore = [](TOrderBand& band, const TBandHulls& before) {
        band.below.assign(before.below.begin(), before.below.end());
        band.above.assign(before.above.begin(), before.above.end());
        band.least = before.least;
        band.most = before.most;
        band.from = before.from;
    };
    restore(m_order, m_orderBefore);
    if (!m_orderFromOrigins.left)
        restore(m_orderFromOrigins, m_throughBefore);
    m_releaseLeftBand = true;
}

// A pair that leaves no line between it and the band's is a lag of one track behind the other that changed, or a rate that
// changed; or a moment in which the sender was held up and then let what it owed go, each track's queue at a pace of its own,
// whose pairs tell nothing of the instants at which the tracks' frames were taken, as a backlog's do. That lasts no longer than
// the hold-up: the band leaves out the whole release that brought such a pair and keeps what it measured before it, unless
// pairs still leave it kOrderSpan after the first did; once the pairs of kOrderSpan fit it again, it counts the next that
// leaves it as the first.
MediaClock::Keeps MediaClock::KeepsBand(TOrderBand& band, TBandLeaving& leaving, int64_t picture, int64_t sound, bool soundBefore)
{
    if (AddToHulls(band, picture, sound, soundBefore))
    {
        if (leaving.first && picture - leaving.last >= kOrderSpan)
            leaving.first.reset();
        return Keeps::Fits;
    }
    if (!leaving.first)
        leaving.first = picture;
    leaving.last = picture;
    if (picture - *leaving.first < kOrderSpan)
        return Keeps::LeftOut;
    leaving.first.reset();
    return Keeps::Gone;
}

bool MediaClock::AddToHulls(TOrderBand& band, int64_t picture, int64_t sound, bool soundBefore)
{
    if (band.below.empty() && band.above.empty())
        band.from = picture;
    const TPoint point{.media = picture, .delay = sound - picture + (soundBefore ? -kOrderNoise : kOrderNoise)};
    std::vector<TPoint>& own = soundBefore ? band.below : band.above;
    const std::vector<TPoint>& other = soundBefore ? band.above : band.below;
    for (const TPoint& corner : other)
    {
        if (corner.media >= picture)
            continue;
        const double slope = static_cast<double>(point.delay - corner.delay) / static_cast<double>(point.media - corner.media);
        if (soundBefore)
            band.least = std::max(band.least, slope);
        else
            band.most = std::min(band.most, slope);
    }
    if (band.least > band.most)
        return false;
    if (!own.empty() && own.back().media >= picture)
        return true;
    // The hull of the points that lines must pass above is their upper one, and of those that lines must pass below, the lower.
    const auto inside = [soundBefore](const TPoint& a, const TPoint& b, const TPoint& c) {
        const double cross = static_cast<double>(b.delay - a.delay) * static_cast<double>(c.media - a.media) -
                             static_cast<double>(c.delay - a.delay) * static_cast<double>(b.media - a.media);
        return soundBefore ? cross <= 0 : cross >= 0;
    };
    while (own.size() >= 2 && inside(own[own.size() - 2], own.back(), point))
        own.pop_back();
    if (own.size() == kMaxPoints)
        own.erase(own.begin());
    own.push_back(point);
    return true;
}

// Through a link that holds what it is sent, and in the first seconds on the origins over any one connection
// (OrderInFirstSeconds), the sound's rate is carried at what the order of both tracks' frames gives it against the pictures,
// times the pictures' rate in use, once the bounds of the slopes lie within what a clock can run at and leave the rates in use of
// both tracks beyond the slew: the middle slope. The sound then stands where the origins put it against the pictures at those
// rates, and not on its own report, which such a link may have paired some 20 ms off. Once the rates in use agree with the order
// again, as the sound's reports measure its rate, they carry it.
void MediaClock::TakeOrderRate()
{
    TTrack& sound = Get(Track::Audio);
    const TTrack& pictures = Get(Track::Video);
    const bool held = std::ranges::any_of(m_tracks, [](const TTrack& track) { return track.held; });
    double rate = 0;
    // A sound in long blocks leaves the pictures a block's room between two of them: it is placed by its windows.
    const bool blocks = sound.leastSpacing >= kWindow / 2;
    if ((held || OrderInFirstSeconds()) && !blocks && (!m_originsFalse || m_originsLeftForRate) && sound.IsThere() &&
        pictures.IsThere() && OrderZero(sound) && OrderZero(pictures))
    {
        const double picturesRate = pictures.RateInUse() / pictures.clockRate;
        const double inUse = sound.OwnRate() / sound.clockRate / picturesRate - 1;
        // A sound that the order carries keeps to the band itself: the pictures' rate that it is carried against is made exact
        // by their windows within the slew.
        const double slew = sound.carriedByOrder ? 0 : static_cast<double>(kMaxSlewPpm) / kMillion;
        const auto middle = [&](const TOrderBand& band, bool close) -> std::optional<double> {
            const int64_t span = band.above.empty() ? 0 : band.above.back().media - band.from;
            const bool narrow =
                !band.left && band.least >= -kMaxEarlyDrift && band.most <= kMaxEarlyDrift && span >= kOrderSpan &&
                (!close || (band.most - band.least) / 2 * static_cast<double>(span) <= static_cast<double>(kOrderWithin));
            if (!narrow || (inUse >= band.least - slew && inUse <= band.most + slew))
                return std::nullopt;
            return (band.least + band.most) / 2;
        };
        // The band through the origins' instant, whose middle may lie far from the true slope while it is wide, gives a rate
        // only once its lines lie close; once it has, it carries the sound until the other band leaves the rate in use too.
        std::optional<double> slope = middle(m_order, false);
        if (!slope)
            slope = middle(m_orderFromOrigins, sound.orderRate == 0);
        if (slope)
            rate = sound.clockRate * (1 + *slope) * picturesRate;
    }
    if (rate > 0 && (!sound.originMedia || GetBasis() == Basis::Own) && !IsInStep())
        CarryByOrder(rate);
    if (rate == sound.orderRate)
        return;
    sound.orderRate = rate;
    if (rate == 0 || !IsInStep() || !sound.originMedia || !pictures.originMedia || !sound.own.set || !pictures.own.set)
        return;
    sound.settle = 0;
    const int64_t soundWall = *sound.GetWallTime(sound.lastTimestamp);
    const int64_t onReports = soundWall - *pictures.GetWallTime(pictures.lastTimestamp);
    const int64_t onOrigins = Scale(sound.own.lastMedia - *sound.originMedia, sound.clockRate / rate) -
                              Scale(pictures.own.lastMedia - *pictures.originMedia, pictures.clockRate / pictures.RateInUse());
    sound.settle = onOrigins - onReports;
    sound.settleRate = rate;
    sound.settleSince = soundWall;
    if (m_entry && m_entry->track == Track::Audio)
        m_entry.reset();
}

// Over a connection that holds nothing, a clock that runs off drifts from the other track's until a track's own arrivals show a
// rate, some seconds later under jitter (and 60 ms of it leaves a clock 0.5 % off to the run's windows, which find it 8 to 16 s
// in): the order of the one connection tells the sound's rate against the pictures' once a block of sound has moved past their
// instants, a block's drift, as through a link that holds what it is sent. So on the origins, which count both tracks from one
// instant, the order carries the sound from the session's first seconds, and once it did it goes on until the rates in use
// agree with it, as the pictures' windows or the reports make them exact. Without origins each track stands on an anchor of its
// own, which the order would carry the sound on against pictures whose clock runs off until their windows find it, and then some
// 40 ms off them for seconds: the windows find the rate there.
bool MediaClock::OrderInFirstSeconds() const
{
    const TTrack& sound = Get(Track::Audio);
    if (!sound.originMedia || !Get(Track::Video).originMedia)
        return false;
    if (sound.orderRate > 0 || sound.carriedByOrder)
        return true;
    return m_sessionFirst[1] && sound.own.set && sound.own.lastMedia - *m_sessionFirst[1] < kOrderFirstSeconds;
}

// Each track's media time from where the order counts it: its origin, or without origins the session's first frames of both
// where they came one right after the other, else the first release that brought both tracks, whose first frames of each were
// sent about together; these until the reports of either track measure its rate.
std::optional<int64_t> MediaClock::OrderZero(const TTrack& track) const
{
    if (track.originMedia)
        return track.originMedia;
    // Through a link that holds what it is sent, the first reports may pair the clocks some 20 ms off and give no rate: the
    // order still does, from the first frames, until a track's reports measure its rate.
    const bool paired =
        std::ranges::none_of(m_tracks, [](const TTrack& each) { return each.origin.has_value() || each.reportedRate > 0; });
    return paired ? m_pairedMedia[&track == &Get(Track::Audio)] : std::nullopt;
}

// Without origins, or once they were left for a rate that a track's own arrivals found, nothing shares the tracks' times, and the
// sound's own anchor keeps the rate that the order gave it: it runs at
// that rate from where the band's middle line puts the sound's last frame against the pictures, as their own anchor places
// them, up to what a re-anchoring moves. Its windows then take no rate of their own: where it is the pictures' clock that runs
// off, the sound runs with them until their own windows find their rate, and the order then gives the sound its rate again.
void MediaClock::CarryByOrder(double rate)
{
    TTrack& sound = Get(Track::Audio);
    const TTrack& pictures = Get(Track::Video);
    const std::optional<int64_t> soundZero = OrderZero(sound);
    const std::optional<int64_t> picturesZero = OrderZero(pictures);
    // The pictures' first seconds take their rate against the sound's own anchor, as a busy server's reads make it, and the
    // order's rate would be taken twice.
    if (!sound.own.set || !pictures.own.set || !soundZero || !picturesZero || m_order.below.empty() || m_order.above.empty() ||
        pictures.own.lastMedia - pictures.own.runStart < kSettle)
        return;
    const double slope = (m_order.least + m_order.most) / 2;
    const int64_t latest = std::max(m_order.below.back().media, m_order.above.back().media);
    double lowest = -1e18, highest = 1e18;
    for (const TPoint& point : m_order.below)
        lowest = std::max(lowest, static_cast<double>(point.delay) + slope * static_cast<double>(latest - point.media));
    for (const TPoint& point : m_order.above)
        highest = std::min(highest, static_cast<double>(point.delay) + slope * static_cast<double>(latest - point.media));
    const int64_t at = sound.own.lastMedia;
    Rebase(sound.own, at, sound.clockRate / rate);
    sound.carriedByOrder = true;
    if (lowest > highest)
        return;
    // The sound's media time from its zero lies the middle's way from the pictures' at the same instant.
    const double apart = (lowest + highest) / 2 - slope * static_cast<double>(latest);
    const auto picture = static_cast<int64_t>((static_cast<double>(at - *soundZero) - apart) / (1 + slope)) + *picturesZero;
    const int64_t move = pictures.own.Line(picture) - sound.own.Line(at);
    sound.own.base += std::clamp(move, -kReanchorMost, kReanchorMost);
}

// A track's delays against its origin lie above a line whose slope is what its clock runs at against the server's, beyond what
// its SDP says: the line under them all that lies closest to them, an edge of their lower hull, finds it within a few ppm over
// some tens of seconds, where the least delays of the short windows of its own anchor wander by more than it drifts (the sound's
// packets that go before a picture on the connection delay it by their own jitter, and bursts let a picture's delay drift by up
// to its spacing unseen). The first seconds of a run are left out, as they settle; a new run of the own anchor (a queue that
// drained) begins the measure again, and the line of the run before keeps the track's place up to there.
void MediaClock::FollowDrift(TTrack& track, int64_t media, int64_t arrival)
{
    TDrift& drift = track.drift;
    const TAnchor& own = track.own;
    if (media - own.runStart < kSettle)
        return;
    const TPoint point{media, arrival - (media - *track.originMedia)};
    if (!drift.measuring || drift.runStart != own.runStart)
    {
        if (drift.taken)
        {
            drift.baseShared += Scale(media - drift.baseMedia, own.ratio * drift.ratio);
            drift.baseMedia = media;
        }
        drift = TDrift{.runStart = own.runStart,
                       .measuring = true,
                       .taken = drift.taken,
                       .ratio = drift.ratio,
                       .baseMedia = drift.baseMedia,
                       .baseShared = drift.baseShared,
                       .owed = drift.owed,
                       .owedSince = drift.owedSince};
        drift.since = drift.measured = media;
    }
    // Frames out of order, as B frames, lie on the line of the others.
    if (!drift.hull.empty() && media <= drift.hull.back().media)
        return;
    const auto below = [](const TPoint& from, const TPoint& via, const TPoint& to) {
        return static_cast<__int128>(via.media - from.media) * (to.delay - from.delay) -
                   static_cast<__int128>(via.delay - from.delay) * (to.media - from.media) >
               0;
    };
    while (drift.hull.size() >= 2 && !below(drift.hull[drift.hull.size() - 2], drift.hull.back(), point))
        drift.hull.pop_back();
    drift.hull.push_back(point);
    if (drift.hull.size() > kDriftMostPoints)
        drift.hull.erase(drift.hull.begin());
    if (drift.groups.empty() || (drift.groups.back().media - drift.since) / kDriftGroup != (media - drift.since) / kDriftGroup)
        drift.groups.push_back(point);
    else if (point.delay < drift.groups.back().delay)
        drift.groups.back() = point;
    if (drift.groups.size() > kDriftMostPoints)
        drift.groups.erase(drift.groups.begin());
    if (media - drift.measured < kDriftEvery)
        return;
    drift.measured = media;
    // The hull lies nearest its line where its frames are many, away from its ends, which few frames make: its slope is that of
    // the hull over the middle half of the time measured.
    drift.fitted = false;
    if (media - drift.since < kDriftSpan)
        return;
    const int64_t quarter = (media - drift.since) / 4;
    const auto at = [&](int64_t instant) {
        const auto after = std::ranges::lower_bound(drift.hull, instant, {}, &TPoint::media);
        const TPoint& to = *after;
        const TPoint& from = *std::prev(after);
        return static_cast<double>(from.delay) + static_cast<double>(to.delay - from.delay) *
                                                     static_cast<double>(instant - from.media) /
                                                     static_cast<double>(to.media - from.media);
    };
    // Delays that all lie on one line, as arrivals with no jitter give them, leave only its two ends in the hull.
    if (drift.hull.size() < 2 || drift.hull.front().media >= drift.since + quarter)
        return;
    drift.fitted = true;
    drift.slope = (at(media - quarter) - at(drift.since + quarter)) / static_cast<double>(media - drift.since - 2 * quarter);
    TakeDrift();
}

// How far the tracks' lines on the origins may move them apart by chance: a calm link's noise, or under a jitter whose least
// delays scatter more than that, kDriftChance times their scatter, as each track's windows have seen it. Exact clocks under 100
// ms of jitter, on one connection that lets no frame overtake another, drew lines some 20 ms apart over 20 s, 2.6 times that
// scatter. The windows of a track in long blocks hold a block or two, whose delay is the jitter as it fell and no least delay:
// the line under all its blocks is nearer than that. So it is for a track whose frames lie further apart than the jitter is
// wide (DrawsApart), as blocks of a tenth of a second and more under a jitter of some tens of milliseconds do: no frame holds up
// the next, each is a draw of its own, and the ends of the line under them are the least of a quarter of the span's frames,
// at least kDriftSpan / 4 of them, which scatter by the window's least in the share of a window's frames to theirs (the least
// of twice the draws lies half as far off the floor), not by nothing: true clocks at ten pictures a second on the origins
// under 100 to 150 ms of jitter drew the pictures' line over 1000 ppm off over 16 s while their scatter was counted as none.
double MediaClock::DriftNoise(int64_t span) const
{
    // Each end of the line is the least of the frames of a quarter of the span, and never of fewer than a window's.
    const double share = static_cast<double>(kWindow) / static_cast<double>(std::max(span / 4, kWindow));
    const auto scatter = [share](const TTrack& track) {
        if (track.leastSpacing >= kWindow / 2)
            return 0.0;
        const auto seen = static_cast<double>(ScatterSeen(track.own));
        return DrawsApart(track) ? seen * share : seen;
    };
    const double seen = std::hypot(scatter(Get(Track::Video)), scatter(Get(Track::Audio)));
    return std::max(static_cast<double>(kDriftNoise), kDriftChance * seen);
}

// Whether a track's frames lie further apart than the width of the jitter that its windows' frames drew (the middle of the last
// windows' widths): then a late frame comes before the next is sent, and no frame's delay is another's.
bool MediaClock::DrawsApart(const TTrack& track)
{
    if (track.own.windowWidths.size() < 3)
        return false;
    // Asked at every frame of two tracks: the widths are kept to kLeastMovesKept, and their middle is taken on the stack.
    std::array<int64_t, kLeastMovesKept> copy{};
    const std::span widths(copy.data(), std::min(track.own.windowWidths.size(), copy.size()));
    std::copy_n(track.own.windowWidths.begin(), widths.size(), widths.begin());
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::ranges::nth_element(widths, middle);
    return *middle < track.leastSpacing;
}

// What keeps the tracks in step on the origins is their rate against each other: once their lines move them apart by more than
// noise, each track is carried at the rate of its own line from its origin on, and from then on as its line is measured again.
// Until then the slew follows what they share, as the clocks of a camera that all run a little fast. Within the slew nothing is
// said: the rate that the windows of the own anchor find, beyond it, makes the origins false.
void MediaClock::TakeDrift()
{
    TTrack& pictures = Get(Track::Video);
    TTrack& sound = Get(Track::Audio);
    if (!pictures.IsThere() || !sound.IsThere())
        return;
    const TDrift& a = pictures.drift;
    const TDrift& b = sound.drift;
    // Where the order of the frames carries the sound at its rate against the pictures, their lines tell nothing more of the
    // two clocks against each other, and one that runs off beyond the slew would be carried at the clamp of the slew.
    if (!a.fitted || !b.fitted || (!a.taken && !b.taken && sound.orderRate > 0))
        return;
    const int64_t span = std::min(a.hull.back().media - a.since, b.hull.back().media - b.since);
    const double apart = std::abs(a.slope - b.slope) * static_cast<double>(span);
    if (!a.taken && !b.taken)
    {
        // A line that few frames lie near may stay some seconds off before they come: the tracks are apart once their lines
        // have said so over kDriftHeld.
        const int64_t now = std::max(a.hull.back().media, b.hull.back().media);
        if (!DriftApart(apart, span))
        {
            m_apartSince.reset();
            return;
        }
        if (now - m_apartSince.value_or(now) < kDriftHeld)
        {
            m_apartSince = m_apartSince.value_or(now);
            return;
        }
    }
    for (TTrack* each : {&pictures, &sound})
    {
        TDrift& drift = each->drift;
        const double slope = std::clamp(drift.slope, -2.0 * kMaxSlewPpm / kMillion, 2.0 * kMaxSlewPpm / kMillion);
        const int64_t now = each->own.lastMedia;
        const int64_t before = ToShared(*each, Basis::Origins, now, 0);
        if (!drift.taken)
        {
            drift.baseMedia = *each->originMedia;
            drift.baseShared = 0;
        }
        drift.ratio = 1 + slope;
        drift.taken = true;
        // What the new line moves the track by is taken up as a spread is (Spread), and what was left of the last move with it.
        drift.owed = drift.baseShared + Scale(now - drift.baseMedia, each->own.ratio * drift.ratio) - before;
        drift.owedSince = now;
    }
}

// Whether the tracks' lines, `apart` over `span`, move them apart beyond chance. The noise that the windows' scatter gives
// (DriftNoise) is measured afresh at each line, and under 40 to 60 ms of jitter it swings between the calm noise and three times
// as much from one line to the next, so that a clock 0.1 % off, whose lines lie apart the same way at each of them, was held
// back each time it swung up: where the groups' lines part by kDriftSureChance times their tilt, the calm noise alone is asked.
bool MediaClock::DriftApart(double apart, int64_t span) const
{
    if (apart > DriftNoise(span))
        return DriftBeyondChance(kDriftTiltChance);
    return apart > static_cast<double>(kDriftNoise) && DriftBeyondChance(kDriftSureChance);
}

// Whether the lines of the tracks' groups lie apart by more than `times` what their groups' scatter tilts them by chance over
// their span, and the same way as the lines under their delays: a short span tilts them further than a long one.
bool MediaClock::DriftBeyondChance(double times) const
{
    const std::optional<std::pair<double, double>> pictures = DriftTilt(Get(Track::Video).drift);
    const std::optional<std::pair<double, double>> sound = DriftTilt(Get(Track::Audio).drift);
    if (!pictures || !sound)
        return false;
    const double apart = pictures->first - sound->first;
    const double hullApart = Get(Track::Video).drift.slope - Get(Track::Audio).drift.slope;
    return (apart > 0) == (hullApart > 0) && std::abs(apart) > times * std::hypot(pictures->second, sound->second);
}

// The slope of the line through a track's groups and how far it tilts by chance (FloorTilt).
std::optional<std::pair<double, double>> MediaClock::DriftTilt(const TDrift& drift)
{
    // The newest group is still taking its frames, and its least is not yet one.
    if (drift.groups.size() < kDriftLeastGroups + 1)
        return std::nullopt;
    const auto end = std::prev(drift.groups.end());
    const TLine line = FitLine(drift.groups.begin(), end);
    return std::pair(line.slope, FloorTilt(drift.groups.begin(), end, line, 0));
}

void MediaClock::Observe(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t arrival, uint64_t position)
{
    TTrack& clock = Get(track);
    if (!clock.IsThere())
        return;
    TTrack& other = Get(track == Track::Video ? Track::Audio : Track::Video);
    NoteLateness(clock, other);
    NoteLateness(other, clock);
    const TShift unstepped = clock.shift;
    FollowStep(clock, mediaTime, rtpTimestamp, arrival);
    const bool followsOn = clock.shift.media == unstepped.media && clock.shift.ticks == unstepped.ticks;
    clock.otherLateness = LatenessOf(other);
    clock.otherMostLate = clock.otherLateness ? clock.otherLateness->late : 0;
    mediaTime += clock.shift.media;
    rtpTimestamp += clock.shift.ticks;
    if (const std::optional<TWaitingReport> waiting = std::exchange(clock.waitingReport, std::nullopt))
    {
        const std::optional<uint32_t> before = OfClockBeforeStep(clock, waiting->ntpTime, waiting->rtpTimestamp);
        TakeReport(clock, waiting->ntpTime, before.value_or(waiting->rtpTimestamp + clock.shift.ticks), !before);
    }
    SettleStep(clock, mediaTime, rtpTimestamp, arrival);
    clock.gap = clock.own.set ? mediaTime - clock.own.lastMedia : 0;
    if (clock.own.set && mediaTime > clock.own.lastMedia)
    {
        const int64_t since = mediaTime - clock.own.lastMedia;
        clock.spacing = std::min(since, kJumpLimit);
        clock.leastSpacing = clock.leastSpacing > 0 ? std::min(clock.leastSpacing, since) : since;
        if (since <= kJumpLimit)
        {
            clock.regularSpacing = since;
            clock.regularTicks = static_cast<int32_t>(rtpTimestamp - clock.lastTimestamp);
        }
    }
    if (!clock.own.set)
        clock.cameLate = m_firstTrack && !IsOpening(arrival);
    if (!m_firstTrack)
    {
        m_firstTrack = track;
        m_firstArrival = m_openedAt = arrival;
    }
    // A track whose first frame comes after the opening begins a run there, which may be the start of a queue that drains, as
    // a camera's that lets each track's backlog go on its own: its first frames wait as the session's did, until the queue
    // shows itself, and are not given at their arrival with the rest of the backlog behind them.
    else if (!clock.own.set && !m_opened && !IsOpening(arrival))
    {
        m_firstArrival = arrival;
    }
    if (clock.origin && !clock.originMedia)
    {
        const int64_t since = static_cast<int32_t>(rtpTimestamp - *clock.origin);
        clock.originMedia = mediaTime - since * kSecond / clock.clockRate;
    }
    WatchOpening(clock, mediaTime, arrival);
    NoteOpeningDraw(clock, mediaTime, arrival);
    NoteBunch(clock, mediaTime, arrival);
    NoteRelease(track, mediaTime, arrival);
    FollowOrder(clock, mediaTime, arrival, position);
    StandOnOrigins();
    const Judgement ownJudgement = Judge(clock.own, clock, true, mediaTime, arrival);
    if (ownJudgement == Judgement::Early)
        KeepBeforeStep(track, mediaTime, arrival);
    switch (Feed(clock.own, clock, mediaTime, arrival, true, ownJudgement))
    {
    case Judgement::Early:
        // Its RTP time went on from the last frame's: a rate, or a network whose delay fell, and no step of the clock.
        if (followsOn)
        {
            if (TakeRateOfEarlyFrame(clock, mediaTime, arrival))
                break;
            const int64_t line = clock.own.Line(mediaTime);
            NewRun(clock.own, mediaTime, arrival);
            if (track == Track::Audio && clock.carriedByOrder && GetBasis() == Basis::Own)
                MovePicturesWithSound(clock, line - clock.own.Line(mediaTime));
            break;
        }
        SayJump(clock, clock.own.base - clock.own.DelayOf(mediaTime, arrival));
        NewRun(clock.own, mediaTime, arrival);
        // Its reports tell of the clock that it had: they are waited for again.
        clock.report.reset();
        clock.stretchStart.reset();
        clock.reportedRate = 0;
        clock.offReport.reset();
        break;
    case Judgement::Drains:
    case Judgement::Across: Drain(clock, arrival); break;
    case Judgement::Fits:
        if (clock.own.drainedAt && clock.own.lastMedia - clock.own.runStart < kSettle)
            BoundByDrain(clock);
        break;
    }
    FollowEntry();
    // Its origin tells of the clock that it had before it stepped, and nothing can tell it again.
    if (std::exchange(clock.stepped, false))
    {
        m_originsFalse = true;
        m_originsLeftForRate = false;
        ForgetOrigins();
    }
    // One that runs at another rate than it says would drift from the origins by whatever that rate lacks: only its arrival
    // keeps it in step then, or its reports, which the origins still date, carried at the rate found.
    if (!m_originsFalse && clock.own.ratio != 1)
        m_originsFalse = m_originsLeftForRate = true;
    if (clock.originMedia && !m_originsFalse)
        FollowDrift(clock, mediaTime, arrival);
    NoteRecent(clock, mediaTime, arrival);
    NoteJitter(clock, arrival);
    if (!followsOn)
        clock.reportLean = {};
    FollowReportLean(clock, mediaTime, rtpTimestamp, arrival);
    clock.lastTimestamp = rtpTimestamp;
    // The pictures' rate dates the origins' instant on the source's wall clock: the sound's rate since then is taken again as
    // their own anchor finds theirs.
    if (track == Track::Video)
        RateByOrigins();
    if (clock.originMedia)
    {
        const int64_t delay = arrival - ToShared(clock, Basis::Origins, mediaTime, rtpTimestamp);
        clock.leastOriginDelay = std::min(clock.leastOriginDelay.value_or(delay), delay);
    }

    TakeOrderRate();

    const Basis basis = GetBasis();
    if (basis == Basis::Own)
    {
        m_sharedBasis = Basis::Own;
        KeepOrder(track, mediaTime, position);
        return;
    }
    // The own anchors keep the order on a shared basis too: the origins may be left for a rate that a track's own anchor finds,
    // and each track then stands where its own anchor puts it, which the order has held within the other's meanwhile.
    KeepOrder(track, mediaTime, position);
    const int64_t shared = ToShared(clock, basis, mediaTime, rtpTimestamp);
    // While a queue drains, or the frames after it wait, the least delays are the queue's.
    if (basis == Basis::Origins && !IsOpening(arrival) && DisprovesOrigins())
    {
        m_sharedBasis = Basis::Own;
        return;
    }
    if (m_sharedBasis != basis)
        EnterStep(basis, clock, mediaTime, rtpTimestamp);
    // A track whose line moved onto another rate lies as far off the least delays of before as it drifted meanwhile: the
    // windows of the shared anchor measure again from here, the open one too, whose least delay may be of before, and take no
    // sawtooth of both for a rate of the source's clock.
    else if (clock.observedRate > 0 && IsOffRate(LineRate(clock, basis) / clock.observedRate))
    {
        m_shared.points.clear();
        m_shared.lateWindows = 0;
        m_shared.windowStart = m_shared.windowEnd = arrival;
        m_shared.window = m_shared.windowFirst = {shared, m_shared.DelayOf(shared, arrival)};
        m_shared.windowMediaEnd = shared;
        m_shared.windowFrames = m_shared.windowBunched = 0;
        m_shared.windowSum = 0;
    }
    clock.observedRate = LineRate(clock, basis);
    // A new source's frames lie where their arrival put them until its first report places them, on no wall time of the
    // reports: for a while, they give the shared anchor no delay to follow, and it holds its line.
    if (basis == Basis::Reports && clock.restart && clock.stepByArrival && arrival - clock.restart->arrival < kRestartUnreported)
        return;
    // On the origins each track's own anchor finds its rate and its steps; the shared one only follows the least delay.
    const bool measures = basis == Basis::Reports;
    const Judgement sharedJudgement = Judge(m_shared, clock, false, shared, arrival);
    if (sharedJudgement == Judgement::Early)
        KeepBeforeStep(track, mediaTime, arrival);
    const Judgement judgement = Feed(m_shared, clock, shared, arrival, false, sharedJudgement, measures);
    if (judgement == Judgement::Early)
    {
        // The track's own clock has stepped since its last report, and its anchor has said so.
        clock.report.reset();
        clock.stretchStart.reset();
        clock.offReport.reset();
        clock.originRate = 0;
        m_originsFalse |= basis == Basis::Origins;
        m_originsLeftForRate &= basis != Basis::Origins;
    }
    else if (judgement != Judgement::Fits && !m_opened)
    {
        m_firstArrival = arrival;
    }
}

// A frame that came earlier than its anchor allows, by more than a step must be, while its RTP time went on at the track's
// spacing (FollowStep), shows a clock that runs fast beyond what the slew followed: no delay of the network is less than none, so
// the line through that frame under the least delays of the run's first half (its floor groups) is the clock's rate, within what
// their scatter over that span allows. The run begins again at the frame, at that rate, which is said: a rate, and not a step.
// False where the run has no such groups yet, or no clock runs at that rate: the run then begins again at the frame, unsaid.
bool MediaClock::TakeRateOfEarlyFrame(TTrack& clock, int64_t media, int64_t arrival)
{
    TAnchor& anchor = clock.own;
    const int64_t delay = arrival - media;
    const int64_t half = (media - anchor.runStart) / 2;
    std::optional<double> slope;
    for (const TPoint& group : anchor.floor)
        if (media - group.media >= half && group.media > anchor.runStart)
            slope = std::max(slope.value_or(-1.0),
                             static_cast<double>(delay - group.delay) / static_cast<double>(media - group.media));
    if (!slope || !ClockCanRunAt(1 + *slope) || std::abs(*slope) * kMillion <= kMaxSlewPpm)
        return false;
    anchor.ratio = 1 + *slope;
    NewRun(anchor, media, arrival);
    anchor.rateMeasured = true;
    SayRate(anchor, clock, true);
    return true;
}

// Through a held link, sound that the order carries at its rate against the pictures, while the pictures' rate is not known,
// drifts from its arrivals with them, and may come as early as a step a second or more before any picture does. Its own line then
// moves `back` onto its arrivals; where the pictures' least delays lie below their own line by half as much at least, their line
// drifted as far, and it moves back with the sound's at once (the hold keeps both in their place by each other, Hold), where the
// pictures alone would stand that far after the sound until a frame of theirs came as early.
void MediaClock::MovePicturesWithSound(const TTrack& sound, int64_t back)
{
    TAnchor& pictures = Get(Track::Video).own;
    if (sound.held && pictures.set && back > kJumpLimit / 2 &&
        2 * (pictures.base - std::min(pictures.window.delay, pictures.earlier)) >= back)
        pictures.base -= back;
}

// A sound that the order carries stands against its pictures where their own anchor places them: what the pictures' windows
// move that anchor by, as they take their rate or make it exact, moves the sound as much, so that the two move together.
void MediaClock::MoveSoundWithPictures(const TTrack& pictures, bool own, int64_t move)
{
    TTrack& sound = Get(Track::Audio);
    if (own && &pictures == &Get(Track::Video) && sound.carriedByOrder && sound.own.set && GetBasis() == Basis::Own)
        sound.own.base += move;
}

// A step of a track's clock, ahead or back, is no step of time: the frame that shows it follows the last one by the track's
// spacing, or, where the track paused before it, by the time that passed since the last one came. Its later frames and reports
// are moved by as much, so that its anchors, its origin and its reports go on as though its clock had not stepped: nothing is
// stacked, and nothing left out. The frames observed before the step keep the clock of before it when they are placed after it
// (PlacingShift). Said once a session.
void MediaClock::FollowStep(TTrack& clock, int64_t mediaTime, uint32_t rtpTimestamp, int64_t arrival)
{
    const TAnchor& anchor = clock.own;
    const bool startsAgain = std::exchange(clock.startsAgain, false);
    if (!anchor.set)
        return;
    if (startsAgain)
        return FollowNewSource(clock, mediaTime, rtpTimestamp, arrival);
    const int64_t media = mediaTime + clock.shift.media;
    const bool back = media < anchor.lastMedia - kJumpLimit;
    const int64_t since = arrival - anchor.lastArrival;
    const bool paused = since > Scale(clock.regularSpacing, anchor.ratio) + kJumpLimit;
    if (!back && !ShowsStep(clock, media, arrival))
        return;
    // After a pause, the frame is taken to have come as little delayed as the track's frames come, and the least delayed of the
    // next kOpening, which wait for their places, corrects that (SettleStep).
    const int64_t advance =
        paused ? std::llround(static_cast<double>(arrival - anchor.Line(anchor.lastMedia)) / anchor.ratio) : clock.regularSpacing;
    const int64_t advanceTicks = paused ? advance * clock.clockRate / kSecond : clock.regularTicks;
    const int64_t step = media - anchor.lastMedia - advance;
    const int64_t stepTicks = static_cast<int32_t>(rtpTimestamp + clock.shift.ticks - clock.lastTimestamp) - advanceTicks;
    // A frame that comes earlier than the anchor allows while its RTP time follows the last one at the track's spacing shows a
    // clock that ran faster than the slew follows, and no step of it (TakeRateOfEarlyFrame).
    if (!paused && !back && std::abs(step) < kJumpLimit)
        return;
    const int64_t before = anchor.lastMedia - clock.shift.media;
    clock.shiftBeforeStep = clock.shift;
    clock.steppedAt = anchor.lastMedia + advance;
    clock.restart.reset();
    // Its arrival after a pause gives the step's size within its jitter, which its reports then move by the slew: that is no rate
    // of its clock, which the reports measure again from the step on.
    if (paused)
    {
        clock.stretchStart.reset();
        clock.stepArrival = arrival;
        clock.stepByArrival = true;
        if (!m_opened)
            m_firstArrival = arrival;
    }
    clock.shift.media -= step;
    clock.shift.ticks -= static_cast<uint32_t>(stepTicks);
    clock.steps.push_back({.before = before, .back = back, .shift = clock.shift});
    // The RTP times tell the step's size across a wrap of the media times, where they move at all.
    const int64_t said = clock.regularTicks != 0 ? static_cast<int32_t>(stepTicks) * kSecond / clock.clockRate : step;
    if (!std::exchange(m_saidJump, true))
        QV_WARNING(kRtspLog,
                   "%s: the clock of its %s track stepped %s by %lld ms; its frames go on at their spacing from the last one",
                   m_source.c_str(), clock.name, said < 0 ? "back" : "ahead", std::abs(ToMilliseconds(said)));
}

// A sender that started again is a new source of its track, whose RTP times have an origin of their own: the receiver put them on
// the track's timeline one spacing after its latest, or after a pause of more than a second as long after it as the first packet
// came, and nothing but the new source's first sender report says where its frames belong. A place within kRestartNoise of one
// spacing after the track's last frame, plus the jitter that the track's arrivals showed (JitterOf) and what all of its frames
// of the last second came late by (LagOf), is no pause that the arrivals can show: a first frame that came late by that jitter
// or that lag moves nothing, and the frame goes on at the spacing. Beyond that, until the report, the first frame lies where its
// arrival less the lag puts it, as though it came as little delayed as the track's frames came, and no earlier than one
// spacing after the track's last frame; the least delayed of the frames of the next
// kRestartSettle, which are placed as they come once the session has opened, corrects that as after a step in a pause, and
// moves the source on where all of them came late (SettleStep). The first report then places the
// source's frames exactly, wherever between that spacing and the first frame's arrival it puts them (PlacesRestart, TakeReport):
// that is the new source's mapping of its RTP times to the wall time, and no jump of the reports. With no reports, its arrivals
// are all there is. The reports of the source left name another SSRC, which the client drops, so none of them is taken on the
// clock of before.
void MediaClock::FollowNewSource(TTrack& clock, int64_t mediaTime, uint32_t rtpTimestamp, int64_t arrival)
{
    // A report that waits for this frame and lies on the line of the track's reports is of the source left, which sent it in the
    // pause before this frame; one off that line is the new source's, as one that came between its first packet and the end of
    // its first picture, and waits on.
    if (const std::optional<TWaitingReport> waiting = clock.waitingReport;
        waiting && m_firstNtpTime && !JumpOf(clock, waiting->ntpTime, waiting->rtpTimestamp + clock.shift.ticks))
    {
        clock.waitingReport.reset();
        TakeReport(clock, waiting->ntpTime, waiting->rtpTimestamp + clock.shift.ticks);
    }
    const TAnchor& anchor = clock.own;
    const int64_t media = mediaTime + clock.shift.media;
    const int64_t byArrival = std::llround(static_cast<double>(arrival - anchor.Line(anchor.lastMedia)) / anchor.ratio);
    // What the old source's last frames all came late by lies in the way, and no pause of the sender: only what lies beyond it.
    const int64_t lag = LagOf(clock);
    const int64_t beyond = std::max<int64_t>(0, byArrival - clock.regularSpacing - lag);
    const bool paused = beyond >= kRestartNoise + JitterOf(clock);
    const int64_t beyondTicks = paused ? beyond * clock.clockRate / kSecond : 0;
    const int64_t placed = beyondTicks * kSecond / clock.clockRate;
    const int64_t step = media - anchor.lastMedia - clock.regularSpacing - placed;
    const int64_t stepTicks =
        static_cast<int32_t>(rtpTimestamp + clock.shift.ticks - clock.lastTimestamp) - clock.regularTicks - beyondTicks;
    const int64_t before = anchor.lastMedia - clock.shift.media;
    clock.shiftBeforeStep.reset();
    clock.steppedAt = anchor.lastMedia + clock.regularSpacing + placed;
    clock.stretchStart.reset();
    clock.stepByArrival = true;
    clock.stepArrival.reset();
    // The origins name RTP times of the source left, and say nothing of where the new source's reports lie: they no longer date
    // the track's reports, nor give its rate. Its frames lie where their arrival put them, not by the mapping of before, which
    // the track's own anchor measured its rate on: its floor and its windows measure again from here, or the guess of the new
    // source's place would read as a rate against the delays of before.
    clock.origin.reset();
    clock.originRate = 0;
    ForgetFloor(clock.own);
    clock.own.points.clear();
    clock.own.lateWindows = 0;
    // The order pairs the two tracks' media times, which that guess moves against each other: its pairs of before and after
    // would lie on a line tilted by it, read as a rate of the sound. Its band begins again from here, and the band through the
    // origins' instant, which names no time of the new source, is left.
    m_order = TOrderBand{};
    m_orderFromOrigins = TOrderBand{.left = true};
    m_throughLeaving = TBandLeaving{};
    m_orderLeaving = TBandLeaving{};
    clock.lastLate.clear();
    clock.restart = TRestart{.placed = placed,
                             .placedTicks = beyondTicks,
                             .most = beyond + lag,
                             .left = anchor.lastMedia,
                             .arrival = arrival,
                             .lag = lag};
    clock.stepArrival = arrival;
    clock.sourceSince = arrival;
    if (paused && !m_opened)
        m_firstArrival = arrival;
    clock.shift.media -= step;
    clock.shift.ticks -= static_cast<uint32_t>(stepTicks);
    clock.steps.push_back({.before = before, .back = false, .shift = clock.shift});
}

// A new source's first report that puts its pictures earlier than their arrivals did moves them back by a re-anchoring, which
// the track takes up from where it stands, over a second or by kSpreadPpm of the time that passes (Spread), and not by a hold
// of every track, which the slew would give back over a minute or more, with the other track held as much meanwhile. Sound
// moves back at once: what lies over the sound given already is left out (PlaceBlock), as at any move back of it.
bool MediaClock::MovesBackAlone(const TTrack& clock, std::optional<int64_t> error) const
{
    return &clock == &Get(Track::Video) && error.value_or(0) < 0;
}

// Where the new source's first report puts its frames, from one spacing after the track's last frame: no earlier than that,
// within what a report is off by, and no later than its first frame's arrival put them, within a second: the track's own anchor,
// which that arrival is measured against, follows its least delay by the slew alone once its run has settled, and may lie that
// late where the track's first seconds came late, while its frames were placed on the reports.
bool MediaClock::PlacesRestart(const TRestart& restart, std::optional<int64_t> error)
{
    const int64_t place = restart.placed + error.value_or(0);
    return place >= -kReportTolerance && place <= restart.most + kRestartLate;
}

// The first frame after a step in a pause of the track gave the step's size as though it came as little delayed as the track's
// frames come: a frame of the next kOpening that comes less delayed shows that the first came late, and the step is taken from
// it, as a run's start is taken from its least-delayed frame. The frames observed since the step move with it; they have waited
// for their places (FollowStep), so that none is placed by the first frame's arrival. A new source moves back no further than one
// spacing after the track's last frame, and goes there once it lies within kRestartNoise of it (FollowNewSource); its frames
// place it for kRestartSettle, since after the session's opening they are placed as they come, and a few of them lie late until
// the least delayed of them has come. Where all of those came later than the track's line by kRestartNoise or more beyond what
// the source left's last frames all came late by (TRestart::lag), the new source lies too early by as much as the least delayed
// of them came late beyond that, as it does where a pause within the jitter was
// taken for none: it moves on by that, at the end of that second, and its later frames lie after the pause that the sender
// made.
void MediaClock::SettleStep(TTrack& clock, int64_t& media, uint32_t& rtpTimestamp, int64_t arrival)
{
    if (!clock.stepArrival)
        return SettleNewSource(clock, media, rtpTimestamp, arrival);
    TAnchor& anchor = clock.own;
    const int64_t early = std::min(anchor.base - anchor.DelayOf(media, arrival), kJumpLimit);
    const auto toTicks = [&](int64_t time) {
        return std::llround(static_cast<double>(time) / anchor.ratio * clock.clockRate / kSecond);
    };
    int64_t ticks = toTicks(early);
    if (clock.restart)
    {
        clock.restart->least = std::min(clock.restart->least, -early);
        ++clock.restart->frames;
    }
    if (arrival - *clock.stepArrival >= (clock.restart ? kRestartSettle : kOpening))
    {
        clock.stepArrival.reset();
        // Every frame of the new source's first second came later than the track's line by kRestartNoise or more beyond the lag
        // that the source left's frames showed: the sender paused as it restarted, by as much as the least delayed of them came
        // late beyond it.
        if (!clock.restart || clock.restart->frames < kRestartShown)
            return;
        // The other track's frames of that second, where it goes on from a source that it had before this one restarted, came
        // as late as the link or the server's reading held them: that lag held this track's frames too, and is no pause of its
        // sender. A new source of the other track lies where a guess put it, and its lateness tells nothing of the link.
        const TTrack& other = &clock == &Get(Track::Video) ? Get(Track::Audio) : Get(Track::Video);
        const bool otherGoesOn = !other.sourceSince || *other.sourceSince < clock.restart->arrival - kRestartLagSpan;
        const int64_t otherLag = otherGoesOn ? LagOf(other) : 0;
        if (const int64_t heldBeyond = otherLag - clock.restart->lag; heldBeyond >= kRestartNoise && clock.restart->placed > 0)
        {
            clock.restart->lag = otherLag;
            const int64_t byLag = toTicks(heldBeyond);
            const int64_t left = clock.restart->placed - byLag * kSecond / clock.clockRate;
            ticks = left < kRestartNoise ? clock.restart->placedTicks : byLag;
            clock.restart->placedTicks -= ticks;
            clock.restart->placed = clock.restart->placedTicks * kSecond / clock.clockRate;
            return MoveStepBack(clock, ticks, media, rtpTimestamp);
        }
        if (clock.restart->least - clock.restart->lag < kRestartNoise)
            return;
        ticks = -toTicks(clock.restart->least - clock.restart->lag);
        clock.restart->placedTicks -= ticks;
        clock.restart->placed = clock.restart->placedTicks * kSecond / clock.clockRate;
        clock.restart->most = std::max(clock.restart->most, clock.restart->placed);
    }
    else if (ticks <= 0)
        return;
    else if (clock.restart)
    {
        const int64_t left = clock.restart->placed - ticks * kSecond / clock.clockRate;
        ticks = left < kRestartNoise ? clock.restart->placedTicks : ticks;
        clock.restart->placedTicks -= ticks;
        clock.restart->placed = clock.restart->placedTicks * kSecond / clock.clockRate;
        if (ticks <= 0)
            return;
        clock.restart->least = 0;
    }
    MoveStepBack(clock, ticks, media, rtpTimestamp);
}

// A lag of the link or of the server's reading that began with the restart itself holds the new source's first frames as late
// as a pause of the sender would: the first second's least delayed frame then places the source after a pause that was never
// made. Once the lag ends, its frames come that much earlier than the new source's line, which no pause makes, and the anchor
// would follow them by the slew alone, or take their fall for a clock that runs fast: over the new source's first kSettle,
// until its first report places it, a frame that comes earlier than that line moves the source back to where the frame puts
// it, as a run's start is placed by its least delayed frame, no further than one spacing after the track's last frame, and all
// the way there where less than kRestartNoise would be left, as in its first second.
void MediaClock::SettleNewSource(TTrack& clock, int64_t& media, uint32_t& rtpTimestamp, int64_t arrival)
{
    if (!clock.restart || !clock.stepByArrival || clock.restart->placedTicks <= 0 || arrival - clock.restart->arrival >= kSettle)
        return;
    TAnchor& anchor = clock.own;
    const int64_t early = std::min(anchor.base - anchor.DelayOf(media, arrival), kJumpLimit);
    if (early <= 0)
        return;
    const int64_t ticks = std::llround(static_cast<double>(early) / anchor.ratio * clock.clockRate / kSecond);
    const int64_t left = clock.restart->placed - ticks * kSecond / clock.clockRate;
    const int64_t back = left < kRestartNoise ? clock.restart->placedTicks : ticks;
    clock.restart->placedTicks -= back;
    clock.restart->placed = clock.restart->placedTicks * kSecond / clock.clockRate;
    MoveStepBack(clock, back, media, rtpTimestamp);
}

// Moves the track's frames since its step back by `ticks`, with everything that its anchor measured of them.
void MediaClock::MoveStepBack(TTrack& clock, int64_t ticks, int64_t& media, uint32_t& rtpTimestamp)
{
    TAnchor& anchor = clock.own;
    const int64_t back = ticks * kSecond / clock.clockRate;
    const TShift was = clock.shift;
    const auto isWas = [&was](const TShift& shift) { return shift.media == was.media && shift.ticks == was.ticks; };
    clock.shift.media -= back;
    clock.shift.ticks -= static_cast<uint32_t>(ticks);
    for (TStep& step : clock.steps)
        if (isWas(step.shift))
            step.shift = clock.shift;
    if (isWas(clock.placing))
        clock.placing = clock.shift;
    const int64_t from = clock.steppedAt;
    const int64_t later = Scale(back, anchor.ratio);
    const auto move = [from, back, later](TPoint& point) {
        if (point.media >= from)
        {
            point.media -= back;
            point.delay += later;
        }
    };
    if (anchor.lastMedia >= from)
    {
        anchor.lastMedia -= back;
        anchor.lastDelay += later;
        clock.lastTimestamp -= static_cast<uint32_t>(ticks);
    }
    for (TPoint* point : {&anchor.window, &anchor.windowFirst, &anchor.earlyWindow, &anchor.orderWindow, &anchor.orderEarlier})
        move(*point);
    for (std::vector<TPoint>* points : {&anchor.points, &anchor.early})
        std::ranges::for_each(*points, move);
    for (TLateRead& each : anchor.lateRead)
    {
        move(each.least);
        move(each.mean);
    }
    for (int64_t* time : {&anchor.windowMediaEnd, &anchor.slewedTo})
        if (*time >= from)
            *time -= back;
    for (TSent& sent : clock.sent)
        if (sent.media >= from)
            sent.media -= back;
    clock.steppedAt -= back;
    media -= back;
    rtpTimestamp -= static_cast<uint32_t>(ticks);
}

// Beyond a step back that lies before the track's last frame: a frame that comes earlier than its settled anchor allows, or
// earlier at once than the last one came by more than any link brings a frame ahead of the one before it, as in the first seconds
// of a run, shows a step ahead. After a pause of the track (arrivals that stopped, with a gap in its media time or for longer
// than a burst lasts), its RTP times and its arrivals since its last frame disagree by the step, whichever way, and by what the
// network moved meanwhile, which the other track shows where it came on both sides of the pause on a settled run. A track that
// paused with no other to go by, or while the other's queue drained, shows only a step that goes before its last frame or beyond
// its anchor.
bool MediaClock::ShowsStep(const TTrack& clock, int64_t media, int64_t arrival) const
{
    const TAnchor& anchor = clock.own;
    const Judgement judgement = Judge(anchor, clock, true, media, arrival);
    if (judgement != Judgement::Fits)
        return judgement == Judgement::Early;
    const int64_t later = anchor.DelayOf(media, arrival) - anchor.lastDelay;
    const int64_t since = arrival - anchor.lastArrival;
    const bool paused = since > Scale(clock.regularSpacing, anchor.ratio) + kJumpLimit &&
                        (media - anchor.lastMedia > clock.regularSpacing + kJumpLimit || since > kLongestBurst);
    // A frame that came before the one observed before it overtook it on the way and waited for it (RtpReorder), as over UDP:
    // it falls at once by as much as it overtook, which is no step.
    if (!paused)
        return -later - std::max<int64_t>(0, anchor.lastArrival - arrival) > kJumpLimit;
    const std::optional<int64_t> moved = NetworkMoved(clock, arrival);
    if (!moved)
        return false;
    // A sender that was held up, as the other track's frames show it that came more than a step late meanwhile, lets each
    // track's queue go at a pace of its own: this one's may come after the other's has caught up, later by up to as long as
    // the sender stood. That is a backlog, whose RTP times go on, and no step back of the clock.
    if (*moved > kJumpLimit && later > *moved && later - *moved <= *moved)
        return false;
    return std::abs(later - *moved) > kJumpLimit;
}

// How much later than its RTP times say, against its least delay, the other track came since this track's last frame than it
// came then: at its last frame, or at the latest of those since, as the first of a backlog whose queue has caught up already;
// nothing where it has not come since, does not come now, began a run or drained a queue meanwhile.
std::optional<int64_t> MediaClock::NetworkMoved(const TTrack& clock, int64_t arrival) const
{
    const TTrack& other = &clock == &Get(Track::Video) ? Get(Track::Audio) : Get(Track::Video);
    const TAnchor& anchor = other.own;
    const std::optional<TLateness> now = LatenessOf(other);
    if (!clock.otherLateness || !now || now->runStart != clock.otherLateness->runStart ||
        anchor.lastMedia - anchor.runStart < kSettle || anchor.lastArrival <= clock.own.lastArrival ||
        arrival - anchor.lastArrival > kJumpLimit || (anchor.drainedAt && *anchor.drainedAt >= clock.own.lastArrival))
        return std::nullopt;
    return std::max(now->late, clock.otherMostLate) - clock.otherLateness->late;
}

// The most that the other track's frames came late since this one's last frame, on the run that it was on then: a sender held
// up lets each track's queue go at a pace of its own, and the other's may have caught up already.
void MediaClock::NoteLateness(TTrack& clock, const TTrack& other)
{
    const std::optional<TLateness> now = LatenessOf(other);
    if (clock.otherLateness && now && now->runStart == clock.otherLateness->runStart)
        clock.otherMostLate = std::max(clock.otherMostLate, now->late);
}

auto MediaClock::LatenessOf(const TTrack& track) -> std::optional<TLateness>
{
    if (!track.IsThere() || !track.own.set)
        return std::nullopt;
    return TLateness{.late = track.own.lastDelay - track.own.base, .runStart = track.own.runStart};
}

// The frames observed before a step and placed after it are placed as their clock stood before it. The first frame on the
// stepped clock is the one placed after the step's last frame before it, or one that lies beyond that frame by more than a
// frame can lie out of order (back: before the frame placed last), where that frame was never placed.
MediaClock::TShift MediaClock::PlacingShift(TTrack& clock, int64_t mediaTime, int64_t duration)
{
    while (!clock.steps.empty())
    {
        const TStep& next = clock.steps.front();
        const bool placedItsLast = clock.placedFrom && *clock.placedFrom <= next.before &&
                                   (next.before < clock.placedTo || next.before == *clock.placedFrom);
        const bool beyond =
            next.back ? clock.placedFrom && mediaTime < *clock.placedFrom - kJumpLimit : mediaTime > next.before + kJumpLimit / 2;
        if (!placedItsLast && !beyond)
            break;
        clock.placing = next.shift;
        clock.steps.erase(clock.steps.begin());
    }
    clock.placedFrom = mediaTime;
    clock.placedTo = mediaTime + std::max<int64_t>(duration, 0);
    return clock.placing;
}

// A camera that could not send its first frames as it took them sends them later, faster than it takes them, until it has caught
// up: each frame comes less delayed than those that came a while before it, beyond what any clock or burst can make of it (a
// burst brings its frames together, and its last no less delayed than the last burst's). The least delay of the session is then
// still to come, and the opening waits for it, so that the frames that caught up are placed at their spacing from it, and not
// placed as they come and then overtaken by the less delayed frames behind them; up to kLongestOpening of arrival.
void MediaClock::WatchOpening(TTrack& track, int64_t media, int64_t arrival)
{
    if (m_opened || !m_openedAt || !m_firstArrival || arrival - *m_firstArrival > kOpening)
    {
        track.opening.clear();
        track.openingLeast.reset();
        return;
    }
    const int64_t delay = arrival - media;
    // The least delay of the frames that came at least kCatchUpSpan before this one.
    size_t older = 0;
    for (; older < track.opening.size() && arrival - track.opening[older].arrival >= kCatchUpSpan; ++older)
        if (!track.openingLeast || track.opening[older].delay < track.openingLeast->delay)
            track.openingLeast = track.opening[older];
    track.opening.erase(track.opening.begin(), track.opening.begin() + static_cast<std::ptrdiff_t>(older));
    track.opening.push_back({arrival, delay});
    if (!track.openingLeast || arrival - *m_openedAt >= kLongestOpening)
        return;
    const int64_t fall = track.openingLeast->delay - delay;
    if (static_cast<double>(fall) >
        static_cast<double>(kCatchUpNoise) + kMaxEarlyDrift * static_cast<double>(arrival - track.openingLeast->arrival))
        m_firstArrival = arrival;
}

// A link that holds what it is sent for longer than the opening lets a single release through in it. The frames of a release
// share its arrival, so its least-delayed frame is its last, which waited for the release by up to a frame spacing: the floor
// that the next releases show may lie that much lower, and frames placed by the one release would lie late by as much, the
// pictures' and the sound's each by its own spacing, until the slew gave it back. So an opening whose frames came in one release
// of several frames, followed by a quiet link, waits for the next release, and then for that release's last piece (NoteRelease),
// kOpening at most from the release's first frame, and kLongestOpening at most in all. Frames that go on coming as they are
// taken, after a backlog that came at once too, keep the opening as it is.
bool MediaClock::AwaitsSecondRelease(int64_t now) const
{
    if (!m_openedAt || !m_firstArrival || !m_lastArrival || now - *m_openedAt >= kLongestOpening)
        return false;
    const int64_t piece = std::max(kTogether, std::min(std::ranges::max(m_releaseSpans) / kReleasePieceShare, kHeldBunch));
    if (m_release == 1)
        return *m_lastArrival + piece < *m_firstArrival + kOpening && m_releaseSpans.back() > 0;
    return m_release == 2 && m_awaitedRelease && now - *m_lastArrival <= piece && now - m_releaseStart < kOpening;
}

// The least of n draws of a jitter of width W lies above its floor by W / (n + 1) on average, and their mean above that least by
// W / 2 - W / (n + 1): so 2 (mean - least) / (n - 1) is how far the least of a track's frames of the opening may lie above the
// link's floor. Frames that lie further above it than any such jitter, as a backlog that came at once before frames that come
// as they are taken, are no draws of it. Under 100 ms of jitter the six pictures of a quarter second leave it some 15 ms above on
// average, and 40 ms or more in one session in twenty, while the sound's dozen blocks lie near it: the pictures that come later
// less delayed then move their line back after the sound was given, by more than a spread takes up. Frames that came together are
// one draw.
void MediaClock::NoteOpeningDraw(TTrack& track, int64_t media, int64_t arrival)
{
    if (m_opened || m_floorShownAt || !m_openedAt || !m_firstArrival || arrival - *m_openedAt >= kScatteredOpening)
        return;
    const bool openingPassed = arrival - *m_firstArrival >= kOpening;
    if (openingPassed && !ShowsNoFloor())
    {
        m_floorShownAt = *m_firstArrival + kOpening;
        for (const TTrack& each : m_tracks)
            if (each.openingDraws.lastArrival)
                m_floorShownAt = std::max(*m_floorShownAt, *each.openingDraws.lastArrival);
        return;
    }
    TOpeningDraws& draws = track.openingDraws;
    if ((!draws.lastArrival || std::abs(arrival - *draws.lastArrival) > kTogether) && draws.delays.size() < kOpeningDrawsKept)
        draws.delays.push_back(arrival - media);
    draws.lastArrival = std::max(draws.lastArrival.value_or(arrival), arrival);
    if (openingPassed && !ShowsNoFloor())
        m_floorShownAt = arrival;
}

bool MediaClock::ShowsNoFloor() const
{
    for (const TTrack& track : m_tracks)
    {
        const std::vector<int64_t>& delays = track.openingDraws.delays;
        if (!track.IsThere() || delays.size() < kOpeningDrawsShown)
            continue;
        const int64_t least = std::ranges::min(delays);
        int64_t above = 0;
        int64_t draws = 0;
        for (const int64_t delay : delays)
            if (delay - least <= kOpeningJitter)
            {
                above += delay - least;
                ++draws;
            }
        if (draws >= static_cast<int64_t>(kOpeningDrawsShown) && 2 * above > kOpeningDoubt * draws * (draws - 1))
            return true;
    }
    return false;
}

bool MediaClock::AwaitsFloor(int64_t now) const
{
    if (!m_openedAt || now - *m_openedAt >= kScatteredOpening)
        return false;
    return m_floorShownAt ? now < *m_floorShownAt : ShowsNoFloor();
}

// A queue that drains, as a camera's that kept what it took while the server could not read it, brings its frames faster than
// any clock runs, each a little less delayed than the one before, and its last frame is the least delayed: the anchor goes to
// each of them as a run's first seconds do, and the frames wait for their places until the queue is empty, so that the whole
// backlog is placed at its RTP spacing, ending where its last frame came, and its start in the past, as it was taken. None of
// that is a step of the clock nor another rate. The other track's frames came through the same queue: its least delay against
// the origins is taken again from its next frame, and on the one connection that orders the tracks, a frame of it that came
// before one of this track was sent no later, and so is placed no later than this track's anchor now places that one, while the
// other's run is young enough to take it. Nothing else brings the few pictures of a backlog of sound back with their sound.
void MediaClock::Drain(TTrack& track, int64_t arrival)
{
    if (!m_opened)
        m_firstArrival = arrival;
    if (track.own.drained)
        for (TTrack& other : m_tracks)
            if (&other != &track)
                other.leastOriginDelay.reset();
    BoundByDrain(track);
}

// The queue's last frames move the anchor of the track that drains as its new run settles, after the drain was last found. Only
// a track whose last frame came in the queue, and none since the drain was found, waits in it: one that comes meanwhile has its
// own arrival to go by, and so has one whose last frame came before the queue's first, as pictures that go on as they are taken
// while a camera lets its sound's backlog go after theirs.
void MediaClock::BoundByDrain(const TTrack& track)
{
    if (!track.own.drainedAt)
        return;
    for (TTrack& other : m_tracks)
    {
        TAnchor& anchor = other.own;
        if (&other == &track || !other.nextOtherMedia || !anchor.set || anchor.lastArrival >= track.own.drainSince ||
            anchor.lastArrival < track.own.queueSince || anchor.lastMedia - anchor.runStart >= kSettle)
            continue;
        // As the order bounds it (SentBy), but by nothing of its own arrival, which the queue delayed.
        const int64_t delay = anchor.DelayOf(anchor.lastMedia, track.own.Line(*other.nextOtherMedia));
        if (delay < anchor.orderWindow.delay)
            anchor.orderWindow = {anchor.lastMedia, delay};
        anchor.base = std::min(anchor.base, delay);
    }
}

// Of the frames that came on one connection, the last that came before `position` and the first that came after it.
auto MediaClock::Around(std::span<const TSent> sent, uint64_t position) -> std::pair<const TSent*, const TSent*>
{
    const TSent* before = nullptr;
    const TSent* after = nullptr;
    for (const TSent& each : sent)
    {
        if (each.position < position && (!before || each.position > before->position))
            before = &each;
        if (each.position > position && (!after || each.position < after->position))
            after = &each;
    }
    return {before, after};
}

// On one connection a packet that came after another was not sent before it. Of the other track, the frame that came just before
// this one was sent no later, and the one that came just after (observed first, where a depacketiser hands over its frames one
// late) no earlier: each bounds the anchor of the one that came first by where the other's anchor places the one that came next.
void MediaClock::KeepOrder(Track track, int64_t media, uint64_t position)
{
    TTrack& current = Get(track);
    current.nextOtherMedia.reset();
    current.lastPosition = position;
    if (position == 0)
    {
        current.sent.clear();
        return;
    }
    // The newest kSentKept frames are the ones looked at. The older half goes at once, so that a frame moves no others.
    if (current.sent.size() == 2 * kSentKept)
        current.sent.erase(current.sent.begin(), current.sent.begin() + static_cast<std::ptrdiff_t>(kSentKept));
    current.sent.push_back({position, media});
    TTrack& other = Get(track == Track::Video ? Track::Audio : Track::Video);
    if (!other.nextOtherMedia && other.lastPosition > 0 && other.lastPosition < position)
        other.nextOtherMedia = media;
    if (!other.IsThere() || !other.own.set)
        return;
    const std::span<const TSent> newest = std::span(other.sent).last(std::min(other.sent.size(), kSentKept));
    const auto [before, after] = Around(newest, position);
    if (before)
        SentBy(other, before->media, current.own.Line(media));
    if (after)
        SentBy(current, media, other.own.Line(after->media));
}

// The track's frame at `media` was sent no later than the other track's frame that the other's anchor places at `latest`. What a
// burst can make a track's least delay lack is at most its own frame spacing: a bound beyond that tells of the other track's
// clock, which may not have found its rate yet.
void MediaClock::SentBy(TTrack& track, int64_t media, int64_t latest)
{
    TAnchor& anchor = track.own;
    const int64_t arrived = std::min(anchor.window.delay, anchor.earlier);
    const int64_t delay = std::max(anchor.DelayOf(media, latest), arrived - track.spacing);
    if (delay >= anchor.orderWindow.delay)
        return;
    anchor.orderWindow = {media, delay};
    if (anchor.lastMedia - anchor.runStart < kSettle)
        anchor.base = std::min(anchor.base, delay);
}

// The shared anchor begins where the anchor that placed the frames so far puts them: the shared one that it follows, or the own
// one of the track that came first, so that the frames placed already and the next ones are in step. It then settles again, and
// goes to a track that comes earlier.
void MediaClock::EnterStep(Basis basis, const TTrack& current, int64_t media, uint32_t rtpTimestamp)
{
    const int64_t now = ToShared(current, basis, media, rtpTimestamp);
    const bool follows = m_sharedBasis == Basis::Origins || (m_sharedBasis == Basis::Reports && current.report);
    const TTrack& first = m_firstTrack ? Get(*m_firstTrack) : current;
    const TTrack& seed = first.own.set ? first : current;
    const int64_t base = follows && m_shared.set ? m_shared.Line(ToShared(current, m_sharedBasis, media, rtpTimestamp))
                                                 : seed.own.Line(seed.own.lastMedia) +
                                                       (now - ToShared(seed, basis, seed.own.lastMedia, seed.lastTimestamp));
    m_shared = TAnchor{};
    NewRun(m_shared, now, base);
    // Tracks that have run settled for some seconds already stand where their least delays put them: the new basis is entered
    // there, and what it puts otherwise is given back by the slew, as a settled run's is, and not taken at once.
    if (seed.own.set && seed.own.lastMedia - seed.own.runStart >= kSettle)
        m_shared.runStart -= kSettle;
    m_sharedBasis = basis;
}

// The ticks a second of the track's clock by which the basis maps it.
double MediaClock::LineRate(const TTrack& track, Basis basis)
{
    if (basis == Basis::Reports && track.reportLean.rate > 0)
        return track.reportLean.rate;
    return basis == Basis::Reports || (basis == Basis::Origins && track.orderRate > 0) ? track.RateInUse()
                                                                                       : track.clockRate / track.own.ratio;
}

// Origins are true within what a sender may lag one track behind another; those that put the least delays of the tracks further
// apart are false, and each track keeps an anchor of its own until its reports come.
bool MediaClock::DisprovesOrigins()
{
    std::optional<int64_t> least, most;
    for (const TTrack& each : m_tracks)
        if (each.leastOriginDelay)
        {
            least = std::min(least.value_or(*each.leastOriginDelay), *each.leastOriginDelay);
            most = std::max(most.value_or(*each.leastOriginDelay), *each.leastOriginDelay);
        }
    if (!least || *most - *least <= kOriginTolerance)
        return false;
    m_originsFalse = true;
    m_originsLeftForRate = false;
    ForgetOrigins();
    QV_WARNING(kRtspLog,
               "%s: the rtp-info of its play answer puts its tracks %.1f s apart from their arrival; each track follows its own "
               "clock",
               m_source.c_str(), static_cast<double>(*most - *least) / kSecond);
    return true;
}

// The opening's frames have judged the origins by the time that the first of them is placed: the camera's thread may place
// them before it reads the next frame, whose observing would judge them too, once the opening is over.
void MediaClock::JudgeOriginsBeforePlacing()
{
    if (GetBasis() == Basis::Origins && m_sharedBasis == Basis::Origins && DisprovesOrigins())
        m_sharedBasis = Basis::Own;
}

// Origins that are false, or of a clock that stepped since, date nothing.
void MediaClock::ForgetOrigins()
{
    for (TTrack& each : m_tracks)
    {
        each.origin.reset();
        each.originRate = 0;
    }
}

// Called before the frame that stepped is observed, so that the copy has seen every frame before it and none after. The step
// moves the track that stepped onto a new run, and the other track off the shared anchor, if it was on it; a track already on
// its own anchor keeps it, with what it learnt since. The frames that come next wait for their places as a session's first
// frames do.
void MediaClock::KeepBeforeStep(Track stepped, int64_t media, int64_t arrival)
{
    TBeforeStep before{
        .clock = std::make_unique<MediaClock>(*this), .stepped = stepped, .stepMedia = media, .stepArrival = arrival};
    before.clock->m_beforeSteps.clear();
    const bool shared = m_shared.set && IsShared();
    for (size_t index = 0; index < m_tracks.size(); ++index)
    {
        const TTrack& each = m_tracks[index];
        const bool moves = index == static_cast<size_t>(stepped) || shared;
        if (moves && each.own.set && (!each.lastPlacedMedia || *each.lastPlacedMedia != each.own.lastMedia))
            before.lastMedia[index] = each.own.lastMedia;
    }
    if (std::ranges::any_of(before.lastMedia, [](const auto& media) { return media.has_value(); }))
        m_beforeSteps.push_back(std::move(before));
    if (!m_opened)
        m_firstArrival = arrival;
}

// A frame of a track up to its last that was observed before a step goes to the clock of before that step; one after it ends
// that clock's part for the track. A block of sound is placed there as a block, so that what lies over the sound given already
// is left out there too, and never held as pictures are. `block`: the frame is a block of sound that lasts `within`.
std::optional<MediaClock::TBlock> MediaClock::PlaceBeforeStep(Track track, int64_t mediaTime, uint32_t rtpTimestamp,
                                                              int64_t within, bool block)
{
    const auto index = static_cast<size_t>(track);
    for (TBeforeStep& before : m_beforeSteps)
    {
        std::optional<int64_t>& last = before.lastMedia[index];
        if (!last)
            continue;
        if (mediaTime > *last)
        {
            last.reset();
            continue;
        }
        // The track's times rise across the clocks that place it, and what a session says once is said once whichever of
        // them places it.
        FollowDrain(before);
        TTrack& clock = Get(track);
        MediaClock& placing = *before.clock;
        TTrack& placed = placing.Get(track);
        placed.lastPlaced = clock.lastPlaced;
        placed.lastHold = clock.lastHold;
        placed.lastPlacedMedia = clock.lastPlacedMedia;
        placed.placedBy = clock.placedBy;
        placed.blocksGiven = clock.blocksGiven;
        placed.blockEndMedia = clock.blockEndMedia;
        KeepCourse(placed, clock);
        placing.m_saidHold = m_saidHold;
        placing.m_saidLeftOut = m_saidLeftOut;
        std::optional<TBlock> result;
        if (block)
            result = placing.PlaceBlockFollowed(track, mediaTime, rtpTimestamp, within);
        else if (const std::optional<int64_t> time = placing.PlaceFollowed(track, mediaTime, rtpTimestamp, within))
            result = TBlock{.end = *time};
        if (!result)
            return result;
        clock.lastPlaced = placed.lastPlaced;
        clock.lastHold = placed.lastHold;
        clock.placedBy = placed.placedBy;
        clock.lastPlacedMedia = mediaTime;
        clock.blocksGiven = placed.blocksGiven;
        clock.blockEndMedia = placed.blockEndMedia;
        KeepCourse(clock, placed);
        m_saidHold = placing.m_saidHold;
        m_saidLeftOut = placing.m_saidLeftOut;
        return result;
    }
    std::erase_if(m_beforeSteps, [](const TBeforeStep& before) {
        return std::ranges::none_of(before.lastMedia, [](const auto& media) { return media.has_value(); });
    });
    return std::nullopt;
}

void MediaClock::KeepCourse(TTrack& to, const TTrack& from)
{
    to.lastPlacedTimestamp = from.lastPlacedTimestamp;
    to.lastLine = from.lastLine;
    to.courseSince = from.courseSince;
    to.courseWaited = from.courseWaited;
    to.spread = from.spread;
    to.spreadSince = from.spreadSince;
    to.lastSpread = from.lastSpread;
    to.reanchors = from.reanchors;
    to.placedRate = from.placedRate;
}

// A queue that drained after the step brought the frames before it as late as it brought the step's: the clock of before the
// step moves back with the run that the step began, as far as that run's drain moved it back at the step's frame.
void MediaClock::FollowDrain(TBeforeStep& before) const
{
    const TAnchor& after = Get(before.stepped).own;
    if (!after.drainedAt || *after.drainedAt <= before.stepArrival)
        return;
    const int64_t by = std::max<int64_t>(0, before.stepArrival - after.Line(before.stepMedia)) - before.drained;
    if (by <= 0)
        return;
    for (TTrack& each : before.clock->m_tracks)
        each.own.base -= by;
    before.clock->m_shared.base -= by;
    before.drained += by;
}

std::optional<int64_t> MediaClock::Place(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within)
{
    JudgeOriginsBeforePlacing();
    const TShift shift = PlacingShift(Get(track), mediaTime, within);
    return PlaceFollowed(track, mediaTime + shift.media, rtpTimestamp + shift.ticks, within);
}

std::optional<MediaClock::TBlock> MediaClock::PlaceBlock(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t duration)
{
    JudgeOriginsBeforePlacing();
    const TShift shift = PlacingShift(Get(track), mediaTime, duration);
    return PlaceBlockFollowed(track, mediaTime + shift.media, rtpTimestamp + shift.ticks, duration);
}

std::optional<int64_t> MediaClock::PlaceFollowed(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within)
{
    if (!m_beforeSteps.empty())
        if (const std::optional<TBlock> placed = PlaceBeforeStep(track, mediaTime, rtpTimestamp, within, false))
            return placed->end;
    TTrack& clock = Get(track);
    std::optional<int64_t> time = PlaceFreely(clock, mediaTime, rtpTimestamp, within, false);
    if (time && clock.lastPlaced && *time <= *clock.lastPlaced)
        time = *clock.lastPlaced + 1;
    if (time)
        clock.lastPlaced = time;
    return time;
}

// Sound can be cut where pictures cannot: what would lie over the sound given already is left out, and the block keeps its
// place, so that its times rise with its samples and the sound stays in step with the pictures.
std::optional<MediaClock::TBlock> MediaClock::PlaceBlockFollowed(Track track, int64_t mediaTime, uint32_t rtpTimestamp,
                                                                 int64_t duration)
{
    TTrack& clock = Get(track);
    if (duration <= 0)
    {
        const std::optional<int64_t> end = PlaceFollowed(track, mediaTime, rtpTimestamp);
        return end ? std::optional(TBlock{.end = *end}) : std::nullopt;
    }
    if (!m_beforeSteps.empty())
        if (const std::optional<TBlock> placed = PlaceBeforeStep(track, mediaTime, rtpTimestamp, duration, true))
            return placed;
    const int64_t lastHold = clock.lastHold;
    std::optional<int64_t> end = PlaceFreely(clock, mediaTime, rtpTimestamp, duration, true);
    if (!end)
        return std::nullopt;
    const int64_t rise = TakeOthersHold(clock, mediaTime, duration, lastHold, *end);
    // A session's first block may be longer than its opening, which then had no other to place it by: the one after it shows
    // how late it was placed, and keeps its samples.
    int64_t over = clock.lastPlaced ? std::max<int64_t>(0, *clock.lastPlaced - (*end - duration)) : 0;
    if ((over <= kOverlapNoise || clock.blocksGiven == 1) && over < duration)
        over = 0;
    TBlock block{.end = *end, .over = over};
    LayOn(clock, mediaTime, duration, block, rise);
    if (clock.movedBack >= duration && !std::exchange(m_saidLeftOut, true))
        QV_LOG(clock.movedBack > kHoldLeast ? LogLevel::Warning : LogLevel::Info, kRtspLog,
               "%s: its %s track moves %lld ms back onto its %s; the sound that lies over what it gave is left out",
               m_source.c_str(), clock.name, ToMilliseconds(clock.movedBack), NameOf(clock.movedOnto));
    if (block.over >= duration)
    {
        clock.lastHold = lastHold; // of the block given last, against which the next one is judged
        return block;
    }
    clock.lastPlaced = block.end;
    clock.blockEndMedia = mediaTime + duration;
    ++clock.blocksGiven;
    return block;
}

// How far a block may lie from the end of the one before and still be laid on it, beyond what the blocks before kept.
int64_t MediaClock::LayOnShare(const TTrack& clock, int64_t duration)
{
    return static_cast<int64_t>(static_cast<double>(duration) * kLayOnShare) + kSecond / clock.clockRate;
}

// A camera that stamps its packets by its own clock while its codec counts the samples on another crystal steps its RTP times
// by a little more or less than each block's samples: that is no hole in its sound, nor sound given twice, and the block is
// laid on as well, so that the sound follows its RTP times sample after sample. A hole of lost packets is a packet or more.
bool MediaClock::FollowsOnLastBlock(const TTrack& clock, int64_t mediaTime, int64_t duration)
{
    return clock.clockRate > 0 && clock.lastPlaced && clock.blockEndMedia && clock.blocksGiven >= 2 &&
           std::abs(mediaTime - *clock.blockEndMedia) <= LayOnShare(clock, duration);
}

// Without a shared anchor each track stands on its own, and a hold that the other track began, as pictures whose least-delayed
// frame came after their opening and moved their own line back beyond what a spread takes up, holds this one too, so that it
// keeps its place by them, although its own line did not move: a block of sound that followed on from the last one would lie
// that much after it, and the sound would pause for as long as the hold while the camera sent it all along. The block takes the
// hold's rise as far as it leaves it within a share of its length of the last block's end (kHoldTakenShare), laid on it sample
// after sample, and the blocks after it take the rest, so that the tracks are in step again within a few blocks and none of the
// sound pauses. On a shared anchor the line of every track moved back with the one that began the hold, which the hold makes up.
// What the block took beyond the hold that the last one took, which it may be lengthened by (LayOn); its `end` and the track's
// hold are moved back by what it leaves to the next blocks.
int64_t MediaClock::TakeOthersHold(TTrack& clock, int64_t mediaTime, int64_t duration, int64_t lastHold, int64_t& end) const
{
    const int64_t hold = clock.lastHold;
    if (hold <= lastHold || m_holdBegunBy == TrackOf(clock) || clock.placedBy != Basis::Own ||
        !FollowsOnLastBlock(clock, mediaTime, duration))
        return 0;
    const int64_t most = duration / kHoldTakenShare;
    const int64_t after = end - duration - *clock.lastPlaced;
    const int64_t left = std::min(hold - lastHold, std::max<int64_t>(0, after - most));
    end -= left;
    clock.lastHold = hold - left;
    return clock.lastHold - lastHold;
}

// A block lasts its samples at the rate that its clock runs at (PlaceFreely): where that is longer than they last at its sdp's
// rate, as a clock that runs slow makes it, the block is lengthened by the whole samples nearest to the difference, so that its
// samples fill its span. And a block whose RTP times follow on from the end of the last one given came with no hole in its sound:
// where its clock or the spread of its line places it after that end (a clock 0.5 % slow leaves 10 samples between blocks of
// 2080 at its sdp's rate), it is lengthened by what lies between instead, and where they place it a little over that end (a
// clock 0.5 % fast lays 10 samples over it), it is shortened by what lies over, taken out evenly, not off its front, whose
// samples would all lie early by up to that much. Either way it begins where the last one's samples end and ends where its own
// do, so that what is left of a sample goes with the next block and the sound runs on sample after sample. What lies over the
// sound given already in any other way is cut as before. The block after a session's first keeps its samples: it shows where
// the first was placed.
// Its `rise`, what it took of a hold that the other track began (TakeOthersHold), it may be lengthened by beyond its share.
void MediaClock::LayOn(const TTrack& clock, int64_t mediaTime, int64_t duration, TBlock& block, int64_t rise) const
{
    if (clock.clockRate <= 0)
        return;
    const int64_t rate = clock.clockRate;
    const int64_t tick = kSecond / rate;
    const int64_t share = LayOnShare(clock, duration);
    const int64_t reach = share + rise;
    const int64_t kept = kLayOnKept + duration * kLayOnKeptPpm / static_cast<int64_t>(kMillion);
    const bool followsOn = FollowsOnLastBlock(clock, mediaTime, duration);
    const int64_t off = followsOn ? block.end - duration - *clock.lastPlaced : 0;
    const bool laidOn = followsOn && off != 0 && (off > 0 ? off <= reach + kept : -off <= share + kept);
    if (block.over > 0 && !laidOn)
        return;
    // Rounded up to the unit, so that the user's whole samples come to it.
    const auto spanOf = [rate](int64_t samples) { return (samples * kSecond + rate - 1) / rate; };
    if (laidOn)
    {
        // The sound laid on lies `off` from where the track's line puts it, what it kept of the blocks before included. What the
        // wall time's correction moves a true clock's blocks by, the slew and the noise of the least delays, is no rate of its
        // clock, and comes back: within that the block is laid on whole, every sample kept. Only what lies beyond it is taken up,
        // so that a clock that runs at another rate loses or gains as many samples as that rate makes, evenly, however far it
        // runs; and no block by more than its share, so that a line that moved at once is taken up over the blocks after it.
        const int64_t by = std::clamp(std::abs(off) <= kept ? 0 : off > 0 ? off - kept : off + kept, -share, reach);
        const int64_t beyond = std::llround(static_cast<double>(by) * static_cast<double>(rate) / kSecond);
        block.over = 0;
        block.end = *clock.lastPlaced + duration;
        if (beyond < 0)
        {
            block.surplus = spanOf(-beyond);
            block.end -= block.surplus;
        }
        else if (beyond > 0)
        {
            block.under = spanOf(beyond);
            block.end += block.under;
        }
        return;
    }
    // Any other block lasts as long as its clock makes it, where it is placed, unless that lies within the slew of its samples: a
    // rate that a true clock's first reports or windows give it a little off (the block after a session's first, which is not
    // laid on) is no rate to put samples in or take them out for. One that lies over that end by more than its share takes no
    // more length; nor does one whose samples are far fewer than its RTP times say, beyond what a clock can run at: it is kept
    // as it came (a description that gives a wrong rate).
    const int64_t fill = followsOn && off <= 0 ? 0 : clock.lastLength - duration;
    const int64_t samples = std::llround(static_cast<double>(std::abs(fill)) * static_cast<double>(rate) / kSecond);
    if (samples <= 0 || std::abs(fill) > share || std::abs(fill) <= duration * kMaxSlewPpm / kMillion + tick / 2)
        return;
    (fill < 0 ? block.surplus : block.under) = spanOf(samples);
}

std::optional<int64_t> MediaClock::PlaceFreely(TTrack& clock, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within,
                                               bool cuttable)
{
    // The first frame of a new source whose first report came before any of its frames was placed lies where the report puts it:
    // that source is a new mapping of its RTP times, which its media times, put on by its arrival, do not follow, and it follows
    // the track's last frame by no less than the track's spacing, and by no course.
    if (clock.restartReport && !clock.restart)
        clock.restartReport.reset();
    const bool courseEnds = clock.restartReport && mediaTime > clock.restart->left;
    if (courseEnds)
    {
        const TWaitingReport report = *std::exchange(clock.restartReport, std::nullopt);
        TakeReport(clock, report.ntpTime, report.rtpTimestamp + clock.shift.ticks, true);
    }
    const std::optional<int64_t> lastMedia = std::exchange(clock.lastPlacedMedia, mediaTime);
    const uint32_t lastTimestamp = std::exchange(clock.lastPlacedTimestamp, rtpTimestamp);
    const bool shared = m_shared.set && IsShared();
    const TAnchor& anchor = shared ? m_shared : clock.own;
    if (!anchor.set)
        return std::nullopt;
    const Basis basis = shared ? m_sharedBasis : Basis::Own;
    const int64_t media = shared ? ToShared(clock, m_sharedBasis, mediaTime, rtpTimestamp) : mediaTime;
    const int64_t sinceLast = mediaTime - lastMedia.value_or(mediaTime);
    // The frame placed last, as the anchor maps the track's times now: a mapping that changed, as by a rate found or a report,
    // moves neither the spacing of the two frames nor the course.
    const int64_t lastOnMapping = !lastMedia ? media : shared ? ToShared(clock, basis, *lastMedia, lastTimestamp) : *lastMedia;
    const int64_t spacing = courseEnds ? Scale(clock.regularSpacing, anchor.ratio)
                                       : SpacingOf(clock, basis, media - lastOnMapping, sinceLast, anchor.ratio);
    const int64_t floorMove = shared ? 0 : PairedFloor(clock, media);
    const int64_t line = anchor.Line(media) + floorMove;
    clock.reanchors |= std::abs(floorMove - std::exchange(clock.floorMove, floorMove)) > kSpreadNoise;
    // Where the line put the last frame and the RTP time since then put this one: a mapping that changed moves the line from the
    // course as a base that moved does.
    std::optional<int64_t> course;
    if (lastMedia && std::abs(sinceLast) <= kSettleSpread && !courseEnds)
        course = clock.lastLine +
                 (clock.placedBy == basis ? Scale(media - lastOnMapping, anchor.ratio) : Scale(sinceLast, clock.own.ratio));
    // A frame lasts as long as its RTP times say on the anchor's clock: a block of sound its samples at the rate that its clock
    // runs at, as the anchor places them, and not at its sdp's.
    const auto ticks = static_cast<uint32_t>(std::llround(static_cast<double>(within) * clock.clockRate / kSecond));
    const int64_t lasts = Scale(
        shared && within != 0 ? ToShared(clock, basis, mediaTime + within, rtpTimestamp + ticks) - media : within, anchor.ratio);
    // A line at another rate than the one that placed the frame before, as of a rate found by the reports, the origins or the
    // track's own arrivals, or a move off the origins for it, re-anchors the track.
    const double rate = LineRate(clock, basis) / (shared ? anchor.ratio : 1);
    clock.reanchors |= clock.placedRate > 0 && IsOffRate(rate / clock.placedRate);
    clock.placedRate = rate;
    const bool first = !clock.lastPlaced;
    // A track that comes back after a pause of its own has no course of its own to keep, and takes the other's.
    const bool returns = !first && !course && !courseEnds && sinceLast > kSettleSpread;
    int64_t start = Spread(clock, line, course, lasts);
    if ((first || returns) && shared)
        start += JoinCourse(clock, basis, start + lasts, returns);
    clock.lastLine = line;
    const int64_t lastHold = clock.lastHold;
    clock.lastHold = Hold(clock, basis, start, spacing, cuttable);
    start += SpreadIntoHold(clock, start + lasts, clock.lastHold - lastHold);
    clock.lastLength = lasts;
    return start + clock.lastHold + lasts;
}

// How far after the frame placed last its RTP time puts this one, on the server's clock: on the anchor that placed both, as it
// maps them now (`apart`), so that a clock at another rate than it says keeps its own spacing, and else by the track's own rate.
// Past kJumpLimit it is a step of the clock or a pause of the track, which tells nothing of where the frame belongs.
int64_t MediaClock::SpacingOf(const TTrack& track, Basis basis, int64_t apart, int64_t sinceLast, double ratio)
{
    if (std::abs(sinceLast) > kJumpLimit)
        return 0;
    return track.placedBy == basis ? Scale(apart, ratio) : Scale(sinceLast, track.own.ratio);
}

// A track keeps the course that its RTP times give it, from the frame placed last, through whatever moves the line that places
// it by a little: a run that settles on a least-delayed frame that came later than its first ones (bursts, the jitter of its
// first frames), the line of a clock's rate found in its first seconds, a move onto another anchor, as from the origins onto the
// reports, or a report that places it a little off the course of the ones before. Each such move is taken up evenly over
// kSettleSpread, so that a picture's spacing changes by a millisecond or so and the sound neither pauses nor lies over itself
// for it. Larger moves are a lag of a track, which is held or cut (Hold), and after a pause or a step nothing gives a course.
int64_t MediaClock::Spread(TTrack& track, int64_t start, std::optional<int64_t> course, int64_t within)
{
    // The spread is of the instants that the frames end at, so that a long block of sound takes up as much of it as the pictures
    // of its end.
    const int64_t at = start + within;
    // What the spread gives back from the frame placed last to this one, at the instant of its course, brings this one as much
    // closer to that frame than its spacing (Hold).
    const int64_t lastSpread = std::exchange(track.lastSpread, 0);
    track.spreadTaken = 0;
    if (!track.lastPlaced || !course)
    {
        track.spread = 0;
        track.reanchors = false;
        track.courseSince = at;
        track.courseWaited = !track.lastPlaced && !track.cameLate;
        return start;
    }
    // A track whose first frames came in the session's opening waited for its least-delayed frame, and its course is spread from
    // its first frame on, as any other: a frame less delayed still, that comes after the opening, may be one of the first quarter
    // second that was overtaken on the way or that a busy server read late, and moves no picture off its spacing. One whose first
    // frames came after the session's opening, or after its own pause, had no such wait: its first quarter second takes it at
    // once.
    if (at - track.courseSince < kOpening && !track.courseWaited)
    {
        track.spread = 0;
        track.reanchors = false;
        return start;
    }
    const int64_t off = *course - start;
    track.spreadTaken = std::max<int64_t>(0, lastSpread - LeftOfSpread(track.spread, at + off - track.spreadSince));
    // A lag that is held or cut takes what was being spread with it; the move of a re-anchoring is no lag. What is left of the
    // spread is of the time that passed on the course, which the move does not shorten or lengthen.
    const int64_t most = track.reanchors ? kReanchorMost : kSpreadMost;
    const int64_t left = std::abs(off) > most ? 0 : LeftOfSpread(track.spread, at + off - track.spreadSince);
    if (std::abs(off) > kSpreadNoise)
    {
        track.spread = std::abs(left + off) <= most ? left + off : 0;
        track.spreadSince = at;
    }
    const int64_t spread = LeftOfSpread(track.spread, at - track.spreadSince);
    track.reanchors &= spread != 0;
    track.lastSpread = spread;
    return start + spread;
}

// A track whose first frame comes after the session's opening, onto the anchor that the other track shares with it, may find the
// other's frames off that anchor's line: still spreading a move of it, as of a run that settled on a frame less delayed than its
// first ones, or about to spread one that this very frame made. It joins the other's course, and takes up what is left of the
// move with it, so that it lies where the other's frames of the same instants lie from its first frame on. A track that comes
// back after a pause of its own has no course either, and joins the other's the same way: a rate found during its pause moved
// the line of both, which the other takes up over a second or more. What it moves the frame by, at the instant `at` that the
// frame ends.
int64_t MediaClock::JoinCourse(TTrack& track, Basis basis, int64_t at, bool returns)
{
    const TTrack& other = Other(track);
    if (!(track.cameLate || returns) || !other.lastPlaced || !other.lastPlacedMedia)
        return 0;
    // Where the other's last frame lay off the line that places it now: the part of a spread not taken up yet, and what the line
    // moved by since.
    const int64_t moved =
        m_shared.Line(ToShared(other, basis, *other.lastPlacedMedia, other.lastPlacedTimestamp)) - other.lastLine;
    const int64_t off = other.lastSpread - moved;
    // A line that maps the other's times at another rate than the one that placed its last frame, as of a rate that a report gave
    // while this track paused, re-anchors the other at its next frame, which may come after this one: the camera's thread takes
    // a picture and a block of sound a turn, so the first picture after a pause is placed before the sound that came with it.
    // That move is joined up to what a re-anchoring spreads.
    const bool reanchors =
        other.reanchors || (other.placedRate > 0 && IsOffRate(LineRate(other, basis) / m_shared.ratio / other.placedRate));
    if (std::abs(off) <= kSpreadNoise || std::abs(off) > (reanchors ? kReanchorMost : kSpreadMost))
        return 0;
    if (other.placedBy == basis && std::abs(moved) <= kSpreadNoise)
    {
        track.spread = other.spread;
        track.spreadSince = other.spreadSince;
    }
    else
    {
        track.spread = off;
        track.spreadSince = at;
    }
    track.reanchors = reanchors;
    track.courseWaited = true;
    track.lastSpread = LeftOfSpread(track.spread, at - track.spreadSince);
    return track.lastSpread;
}

// A track that moves from one anchor to another, as from its own or its origins onto its reports, may find itself placed before
// where the end of what it was given last and its own spacing put it. Sound that can be cut is never held: what lies over the
// sound given already is left out (PlaceBlock), however far it moved. Pictures cannot be cut: every track is held as much later
// as they moved back, so that they keep their spacing and no time goes back, and that is said once. The sound, held with them,
// keeps its place by the pictures, and leaves a pause as long as the hold where it meets it, as a camera's sound that pauses
// does; nothing of it is given twice. The hold is taken back by the slew, at kHoldSlewPpm, and while it lasts it takes up
// whatever else moves pictures back, as the new anchor's first seconds do. What the track's spread gave back since its last
// frame brings this one as much closer to it than its spacing, and is no move back: it neither begins a hold nor adds to one,
// so that a move onto another anchor while a re-anchoring is being spread is spread on, and no hold takes a spread over.
// A move back on the same anchor beyond what a spread takes up, as of a frame that came far less delayed than the least-delayed
// one of the opening while the run settles, holds the tracks too, unsaid: its pictures would otherwise be stacked on the last.
int64_t MediaClock::Hold(TTrack& track, Basis basis, int64_t start, int64_t spacing, bool cuttable)
{
    const bool moved = std::exchange(track.placedBy, basis) != basis;
    const int64_t hold = HoldAt(start);
    track.movedBack = 0;
    if (!track.lastPlaced)
        return hold;
    // How far its anchor places this frame before the end of the last, the hold apart.
    const int64_t back = *track.lastPlaced - track.lastHold - start;
    if (cuttable)
    {
        if (moved && back > kHoldNoise)
        {
            track.movedBack = back;
            track.movedOnto = basis;
        }
        return hold;
    }
    // Within a hold the slew of the anchor and that of the hold each move a frame by a little of its spacing.
    const int64_t noise =
        kHoldNoise + std::abs(spacing) * (kMaxSlewPpm + kHoldSlewPpm) / static_cast<int64_t>(kMillion) + track.spreadTaken;
    // On the same anchor, with no hold, only a move back beyond what a spread takes up holds: less is the spread's or the slew's.
    if ((!moved && hold == 0 && back + spacing <= kSpreadMost) || back + spacing <= noise)
        return hold;
    m_hold = *track.lastPlaced + spacing - start - track.spreadTaken;
    m_holdSince = start;
    m_holdBegunBy = TrackOf(track);
    // Less than a millisecond is within what the least delays move by anyway.
    if (moved && m_hold >= kMillisecond && !std::exchange(m_saidHold, true))
        QV_LOG(m_hold > kHoldLeast ? LogLevel::Warning : LogLevel::Info, kRtspLog,
               "%s: its %s track moves %lld ms back onto its %s; its tracks are held as much later, and come back to their "
               "arrival by the slew",
               m_source.c_str(), track.name, ToMilliseconds(m_hold), NameOf(basis));
    return m_hold;
}

// Through a link that holds what it is sent, both tracks' lines move back together where they drifted from their arrivals
// together, as on the origins while the pictures' rate was not known yet: when a rate found late moves the tracks onto their own
// anchors, or their own anchors begin again on a frame that came as early as a step. Each track's move comes at a frame of its
// own: a move back within what a spread takes up is spread, one beyond it holds both tracks. A hold that the other track began
// since this track's last frame takes up what is left of this one's spread toward later, as much as the hold rose: it is the same
// move, and held and spread as well, the track would stand as far again after where the hold keeps the other. So both keep their
// place by each other, where they stood, and come back to their arrival together by the slew. What it moves the frame by, at the
// instant `at` that it ends.
int64_t MediaClock::SpreadIntoHold(TTrack& track, int64_t at, int64_t rise)
{
    const bool held = std::ranges::any_of(m_tracks, [](const TTrack& each) { return each.held; });
    if (!held || rise <= kSpreadNoise || m_holdBegunBy == TrackOf(track))
        return 0;
    const int64_t left = LeftOfSpread(track.spread, at - track.spreadSince);
    if (left <= kSpreadNoise)
        return 0;
    const int64_t taken = std::min(left, rise);
    track.spread = left - taken;
    track.spreadSince = at;
    track.lastSpread = track.spread;
    return -taken;
}

auto MediaClock::TrackOf(const TTrack& track) const -> Track
{
    return &track == &Get(Track::Video) ? Track::Video : Track::Audio;
}

const char* MediaClock::NameOf(Basis basis)
{
    return basis == Basis::Reports ? "sender reports" : basis == Basis::Origins ? "rtp-info" : "own clock";
}

// The hold is of the instants that the tracks are placed at, so that frames of one instant get the same, whenever they come.
// Instants lie before the ticks' zero where a backlog began before the machine did (a camera that kept its recordings across
// the server's reboot): no hold is no hold there either.
int64_t MediaClock::HoldAt(int64_t start) const
{
    if (m_hold == 0)
        return 0;
    return std::max<int64_t>(0, m_hold - (start - m_holdSince) * kHoldSlewPpm / static_cast<int64_t>(kMillion));
}

bool MediaClock::IsEarly(const TAnchor& anchor, int64_t media, int64_t arrival)
{
    return anchor.set && media - anchor.runStart >= kSettle && anchor.base - anchor.DelayOf(media, arrival) > kJumpLimit;
}

// Beyond a burst's, and beyond the rate of any clock, since `from`.
bool MediaClock::FallsFasterThanAClock(const TPoint& from, int64_t media, int64_t delay)
{
    return static_cast<double>(from.delay - delay) >
           static_cast<double>(kJumpLimit) + kMaxEarlyDrift * static_cast<double>(std::abs(media - from.media));
}

// A clock that steps ahead brings a frame earlier at once than the one before it. A queue that drains brings each a little
// earlier than the one before, and so one earlier than its run began by more than a clock can run; a track that paused meanwhile,
// as pictures that a camera did not keep with its sound, finds its next frame earlier at once, and that is no step either while
// the other track drained since its last frame, and a track whose own frames drained says its step itself.
auto MediaClock::Judge(const TAnchor& anchor, const TTrack& track, bool own, int64_t media, int64_t arrival) const -> Judgement
{
    if (!anchor.set)
        return Judgement::Fits;
    const int64_t delay = anchor.DelayOf(media, arrival);
    const bool early = IsEarly(anchor, media, arrival);
    if (anchor.lastDelay - delay <= kJumpLimit)
    {
        if (FallsFasterThanAClock({anchor.runStart, anchor.runDelay}, media, delay))
            return Judgement::Drains;
        return early ? Judgement::Early : Judgement::Fits;
    }
    if (!early)
        return Judgement::Fits;
    const TTrack& other = &track == &Get(Track::Video) ? Get(Track::Audio) : Get(Track::Video);
    const bool across = own && !anchor.drained && other.own.drainedAt && *other.own.drainedAt >= anchor.lastArrival;
    return across ? Judgement::Across : Judgement::Early;
}

// A report held as a point (TakeReport: its settle) stands off the line that the track's frames lie on by what its sender paired
// off, and the rate that it leaves unknown drifts them from there: their delays on the shared anchor are not the link's.
bool MediaClock::HeldAsPoint(const TTrack& track) const
{
    return GetBasis() == Basis::Reports && track.settle != 0 && !IsOffRate(track.RateInUse() / track.settleRate);
}

auto MediaClock::Feed(TAnchor& anchor, TTrack& track, int64_t media, int64_t arrival, bool own, Judgement judgement,
                      bool measures) -> Judgement
{
    if (!anchor.set)
    {
        NewRun(anchor, media, arrival);
        return Judgement::Fits;
    }
    if (judgement == Judgement::Early)
        return judgement;
    if (own && measures && judgement == Judgement::Fits && FollowOtherStep(anchor, track, arrival))
    {
        StepBack(anchor, media, arrival);
        return Judgement::Fits;
    }
    if (judgement != Judgement::Fits)
    {
        const int64_t runArrival = anchor.runDelay + Scale(anchor.runStart - anchor.baseMedia, anchor.ratio);
        BeginAt(anchor, media, arrival);
        if (judgement == Judgement::Drains)
        {
            if (!std::exchange(anchor.drained, true))
            {
                anchor.drainSince = arrival;
                anchor.queueSince = runArrival;
            }
            anchor.drainedAt = arrival;
        }
        return judgement;
    }
    int64_t delay = anchor.DelayOf(media, arrival);
    const bool settling = media - anchor.runStart < kSettle;
    // A run begins at its least-delayed frame, but not at one of a track whose times stand on a report held as a point while the
    // other's stand on their own reports: a sound whose first report was off, or whose rate is not known yet, would drag the
    // pictures below the link's floor by as much.
    if (delay < anchor.base && settling && (own || !HeldAsPoint(track) || HeldAsPoint(Other(track))))
        anchor.base = delay;
    // The frames of a release that the server read in pieces came through the link at once, at the first piece.
    if (own && settling && track.held)
        NoteLateRead(anchor, media, delay - (arrival - m_releaseStart), m_release);
    // A rate that the run's windows measured is surer than any that a few seconds can show.
    if (own && (settling || anchor.earlyIndex >= 0) && !anchor.rateMeasured)
        TakeEarlyRate(anchor, Other(track).own, media, delay, track.held && &track == &Get(Track::Video),
                      arrival - anchor.lastArrival <= kMillisecond);
    if (own)
        CheckEarlyRate(anchor, media, arrival);
    // Either may have moved the anchor onto another rate: the frame's delay is against the anchor as it stands now.
    delay = anchor.DelayOf(media, arrival);

    if (arrival - anchor.windowStart >= kWindow || arrival < anchor.windowStart)
    {
        // A pause of the track leaves its media time out; a burst holds it back, as long as a link holds what it sends; longer
        // than that, the server or the network stood still, and the delays across it say nothing of the clock either.
        // A track whose frames lie half a window or more apart, as long blocks of sound do, pauses only beyond its spacing.
        const int64_t still = arrival - anchor.windowEnd;
        const int64_t spacing = own && track.leastSpacing >= kWindow / 2 ? track.leastSpacing : 0;
        const int64_t spaced = Scale(spacing, anchor.ratio);
        const bool paused = (still >= kWindow + spaced && track.gap >= kWindow + spacing) || still > kLongestBurst + spaced;
        anchor.earlier = anchor.window.delay;
        anchor.orderEarlier = std::exchange(anchor.orderWindow, {.delay = kNoDelay});
        if (measures && CloseWindow(anchor, track, own))
        {
            StepBack(anchor, media, arrival);
            return Judgement::Fits;
        }
        // What a clock did across a pause of its track is a step of it, if anything, and no rate.
        if (paused)
        {
            anchor.points.clear();
            anchor.lateWindows = 0;
            ForgetFloor(anchor);
            // A pause moves nothing: where three reports on a line measured the track's rate, its own anchor goes on at that
            // rate across it, from the last frame before it, even where runs too short to close a rate's windows never
            // measured one, so that the frame after the pause lies where that rate puts it and not as far off as the slew lagged.
            if (own && ReportsDeny(track, anchor.ratio - 1))
            {
                Rebase(anchor, anchor.lastMedia, track.clockRate / track.reportedRate);
                delay = anchor.DelayOf(media, arrival);
            }
        }
        anchor.windowStart = arrival;
        anchor.window = {media, anchor.DelayOf(media, arrival)};
        anchor.windowFirst = anchor.window;
        anchor.windowMediaEnd = media;
        anchor.windowFrames = anchor.windowBunched = 0;
        anchor.windowSum = 0;
    }
    else if (delay < anchor.window.delay)
    {
        anchor.window = {media, delay};
    }
    ++anchor.windowFrames;
    anchor.windowSum += delay;
    anchor.windowBunched += arrival - anchor.lastArrival <= kMillisecond;
    anchor.windowEnd = arrival;
    anchor.windowMediaEnd = std::max(anchor.windowMediaEnd, media);

    if (!settling)
    {
        // The least delay of a window or two of long blocks is the jitter as it fell: the slew follows the floor of the run's
        // blocks, once they show it, and not that.
        const std::optional<int64_t> blocksFloor = own ? FloorAt(anchor, track, media) : std::nullopt;
        const int64_t arrived =
            blocksFloor ? anchor.DelayOf(media, media + *blocksFloor) : std::min(anchor.window.delay, anchor.earlier);
        const int64_t floor = std::min({arrived, anchor.orderWindow.delay, anchor.orderEarlier.delay});
        // Of the media time that has passed: the tracks of a shared anchor may lie seconds apart in it, as pictures sent late do,
        // and going from one to the other is no time.
        const int64_t passed = std::max<int64_t>(0, media - anchor.slewedTo);
        const auto limit = static_cast<int64_t>(static_cast<double>(passed) * kMaxSlewPpm / kMillion);
        int64_t slew = std::clamp(floor - anchor.base, -limit, limit);
        // A queue that drains brings its frames later than the network does, and moves the anchor no later.
        if (slew > 0 && FallsFasterThanAClock(anchor.windowFirst, media, anchor.DelayOf(media, arrival)))
            slew = 0;
        anchor.base += slew;
        if (own && measures)
            FollowLean(anchor, track, media, arrival);
    }
    anchor.slewedTo = std::max(anchor.slewedTo, media);
    anchor.lastMedia = media;
    anchor.lastDelay = anchor.DelayOf(media, arrival);
    anchor.lastArrival = arrival;
    if (own && measures)
    {
        TakeFloorRate(anchor, track, media, arrival);
        NotePairing(anchor, media, arrival);
    }
    return Judgement::Fits;
}

// The last late window lies above the line of those before by the step, within what the jitter leaves of it.
std::optional<int64_t> MediaClock::LiesByStep(const TAnchor& anchor, int64_t step)
{
    const std::vector<TPoint>& points = anchor.points;
    const auto late = static_cast<std::ptrdiff_t>(anchor.lateWindows);
    if (late == 0 || static_cast<std::ptrdiff_t>(points.size()) < late + 3)
        return std::nullopt;
    const auto before = points.end() - late;
    if ((before - 1)->media - points.front().media < kRateSpan / 2)
        return std::nullopt;
    const double scatter = 2 * static_cast<double>(ScatterSeen(anchor));
    const double off = FitLine(points.begin(), before).OffBy(points.back());
    if (off <= static_cast<double>(kJumpLimit) - scatter ||
        std::abs(off - static_cast<double>(step)) > static_cast<double>(step) / 4 + scatter)
        return std::nullopt;
    return static_cast<int64_t>(off);
}

// Both tracks come over one link, and a rise of its delay that stays is one step of both: where the other track's windows have
// taken it, this one takes it as soon as its own late windows show it too, and not five windows later, so that the sound is not
// off its pictures by the step meanwhile. It is said once, as the step was; the floor moves by the other's figure, so that both
// floors move alike.
bool MediaClock::FollowOtherStep(TAnchor& anchor, TTrack& track, int64_t arrival)
{
    if (!anchor.otherStep)
        return false;
    const int64_t step = *anchor.otherStep;
    if (arrival - anchor.otherStepAt > static_cast<int64_t>(kLateWindows) * kWindow)
    {
        anchor.otherStep.reset();
        return false;
    }
    anchor.lateStep = LiesByStep(anchor, step);
    if (!anchor.lateStep)
        return false;
    anchor.otherStep.reset();
    SayJump(track, -step);
    StepFloor(anchor, step);
    return true;
}

// Whether the windows of a run, too few to span kRateSpan, may give its first rate: over a link that holds what it is sent, with
// no connection that orders the tracks, on the track's own anchor, once they span half of that.
bool MediaClock::FirstRateFromFewWindows(const TAnchor& anchor, const TTrack& track, bool own, bool bunched, int64_t span) const
{
    return own && bunched && anchor.ratio == 1 && span >= kRateSpan / 2 && track.lastPosition == 0 &&
           Other(track).lastPosition == 0;
}

// Whether three of the track's reports on one line measured its rate, and put it further from this slope of its delays (its
// server time per media time, less 1) than the slew.
bool MediaClock::ReportsDeny(const TTrack& track, double slope)
{
    const double reported = track.clockRate / track.reportedRate - 1;
    return track.reportedRate > 0 && track.stretchReports >= 3 &&
           std::abs(slope - reported) * kMillion > static_cast<double>(kMaxSlewPpm);
}

// The least delays of the windows of a run lie on a line: beyond the slope that the slew follows, the clock runs at another rate;
// off the line, it stepped. Either begins a new run, at the frame that opens the next window.
bool MediaClock::CloseWindow(TAnchor& anchor, TTrack& track, bool own)
{
    // A window that a pause cut short may hold only a frame or two, whose delay says little; one burst that brought a window's
    // worth of frames at once holds its least-delayed frame.
    // A track whose frames lie half a window apart or more, as long blocks of sound do, brings one or two in each: the delay of
    // one is then all that a window can show.
    const int64_t spans = std::max(anchor.windowEnd - anchor.windowStart, anchor.windowMediaEnd - anchor.windowFirst.media);
    const bool sparse = own && track.leastSpacing >= kWindow / 2;
    if (anchor.window.media - anchor.runStart < kSettle || (spans < kWindow / 2 && !sparse))
        return false;
    std::vector<TPoint>& points = anchor.points;
    points.push_back(anchor.window);
    points.back().bunched = 2 * anchor.windowBunched > anchor.windowFrames;
    // The least of a few frames, as a window of long blocks of sound holds, is the jitter as it fell, whatever they span; so is
    // the least of more frames where it scatters by more than the least delays of a calm link do: by the jitter's width, which
    // their mean delay lies above the least by half of, over their number.
    const double least = static_cast<double>(anchor.window.delay);
    const double mean =
        anchor.windowFrames > 0 ? static_cast<double>(anchor.windowSum) / static_cast<double>(anchor.windowFrames) : least;
    const double scatter = 2 * (mean - least) / (anchor.windowFrames + 1);
    points.back().alone =
        spans < kWindow / 2 || (own && (anchor.windowFrames < kFewFrames || scatter > static_cast<double>(kWindowScatter)));
    if (anchor.lastWindow.delay != kNoDelay)
    {
        anchor.leastMoves.push_back(anchor.window.delay - anchor.lastWindow.delay);
        if (anchor.leastMoves.size() > kLeastMovesKept)
            anchor.leastMoves.erase(anchor.leastMoves.begin());
    }
    anchor.windowWidths.push_back(static_cast<int64_t>(2 * (mean - least)));
    if (anchor.windowWidths.size() > kLeastMovesKept)
        anchor.windowWidths.erase(anchor.windowWidths.begin());
    anchor.lastWindow = anchor.window;
    points.back().noise = std::max(
        ScatterOfLeast(anchor.windowSum, anchor.windowFrames, anchor.windowBunched, anchor.window.delay), ScatterSeen(anchor));
    points.back().unseen = anchor.leastMoves.size() < kLeastMovesShown;
    if (points.size() > kMaxPoints)
        points.erase(points.begin());
    if (points.size() < 3)
        return false;
    // Under bursts a window's least-delayed frame is the last that a release let through, and it waited for that release by up
    // to a frame spacing: the windows lie above the clock's line by up to that much, which is no congestion and no step.
    const bool bunched = std::ranges::all_of(points, &TPoint::bunched);
    // Through a link that holds what it is sent, a jitter beside the hold lets a window's frames through apart now and then:
    // while most of the windows came in bunches they are still the releases' sawtooth, whose teeth are no change of the clock's
    // rate (and whose later windows would else be taken alone for a new rate, leaving the one that the teeth gave).
    const bool releases =
        bunched || (own && track.held &&
                    2 * std::ranges::count(points, true, &TPoint::bunched) > static_cast<std::ptrdiff_t>(points.size()));
    if (own && !releases && !track.carriedByOrder && FollowBend(anchor, track, own))
        return false;
    int64_t slack = 0;
    for (const TTrack& each : m_tracks)
        if (own ? &each == &track : each.IsThere())
            slack = std::max(slack, Scale(each.regularSpacing, anchor.ratio));
    slack += kDelayNoise;

    // Windows above the line of those before them are a congestion of the network or a stall of the server until they have
    // lasted kLateWindows: they are left out once the delays come back to the line. Delays that stay higher are a step back of
    // the clock beyond kJumpLimit, and a change of the network's path below it, which the measure starts again from.
    // Windows that stay above the line, or below it, by a slope beyond the slew are of a clock whose rate changed
    // (KeepSinceRateChange); under bursts the line of their teeth follows it (LowerLine).
    bool changed = false;
    std::optional<double> slopeBefore;
    const auto before = points.end() - 1 - static_cast<std::ptrdiff_t>(anchor.lateWindows);
    if (before - points.begin() >= 3 && (before - 1)->media - points.front().media >= kRateSpan / 2)
    {
        const TLine line = FitLine(points.begin(), before);
        auto late = static_cast<int64_t>(line.OffBy(points.back()));
        if (bunched && late <= slack)
            late = 0;
        if (late > 2 * kDelayNoise && ++anchor.lateWindows < kLateWindows)
            return false;
        // A step back of the clock lifts every window after it by the step, less what a window's least delay scatters by. A
        // line that the jitter tilted, drawn through a few windows of a few seconds, lifts them by more the farther they lie
        // from those, and the first of them hardly.
        double lowest = static_cast<double>(late);
        for (auto point = before; point != points.end(); ++point)
            lowest = std::min(lowest, line.OffBy(*point));
        const double stepped = static_cast<double>(kJumpLimit - 2 * ScatterSeen(anchor));
        if (late > kJumpLimit && lowest > stepped)
        {
            SayJump(track, -late);
            if (own)
            {
                // A rise of the link's delay lifts the other track's frames by as much: it takes the step with this one.
                anchor.otherStep.reset();
                anchor.lateStep = late;
                StepFloor(anchor, late);
                // Where its late windows show it already, it begins its new run at its last frame, before either track's next
                // frame is placed; else as soon as they do.
                TTrack& other = Get(TrackOf(track) == Track::Video ? Track::Audio : Track::Video);
                other.own.otherStep = late;
                other.own.otherStepAt = anchor.windowEnd;
                if (other.IsThere() && other.own.set && FollowOtherStep(other.own, other, anchor.windowEnd))
                    StepBack(other.own, other.own.lastMedia, other.own.lastArrival);
            }
            return true;
        }
        // Windows that the jitter lifted just before a step begin the run of late ones, and lie lower than those after it: the
        // step is of the windows that lie by it, and those before are of the line; the run counts from the first of them.
        size_t high = 0;
        while (late > kJumpLimit && high + 1 < anchor.lateWindows && line.OffBy(*(points.end() - 2 - high)) > stepped)
            ++high;
        if (late > kJumpLimit && high + 1 < anchor.lateWindows)
        {
            anchor.lateWindows = high + 1;
            return false;
        }
        changed = own && late > 2 * kDelayNoise;
        if (changed)
            slopeBefore = SlopeBeforeLate(points, before);
        points.erase(late > 2 * kDelayNoise ? points.begin() : before,
                     points.end() - (late > 2 * kDelayNoise ? kLateWindows : 1));
        anchor.lateWindows = 0;
    }

    changed = own && !releases && (KeepSinceRateChange(points, slopeBefore) || changed);
    const int64_t span = points.back().media - points.front().media;
    // Behind a link that holds what it is sent, the windows of a clock at another rate whose teeth lie less than a window apart
    // lie on their line within a calm link's noise, and over UDP nothing else gives the track its rate: a first rate is taken
    // from half the span there, since the slew follows a clock 1 % off by a twentieth of what it drifts (9.5 ms a second).
    const bool shortSpan = span < kRateSpan;
    if (points.size() < 3 || (shortSpan && !FirstRateFromFewWindows(anchor, track, own, bunched, span)))
        return false;
    const TLine line = FitLine(points.begin(), points.end());
    // Least delays that fall faster than any clock runs are of a queue that drains, and tell of no rate. Those that rise as fast
    // may be of a clock whose sdp gives another rate, which is said.
    if (line.slope < -kMaxEarlyDrift)
    {
        points.erase(points.begin(), points.end() - 1);
        return false;
    }
    const auto drift = static_cast<int64_t>(line.slope * static_cast<double>(span));
    double worst = 0;
    for (const TPoint& point : points)
        worst = std::max(worst, std::abs(line.OffBy(point)));

    // Under bursts only the windows whose frame came just before its release lie on the clock's line; the others lie above it
    // by what the clock gained or lost on the releases since, up to a frame spacing.
    if (bunched)
    {
        bool fits = false;
        std::optional<TLine> lower = LowerLine(points, slack, fits);
        // Teeth shorter than two windows leave a frame on the line in every window or two, and the windows' own line shows it.
        if (!lower && worst <= static_cast<double>(shortSpan ? kDelayNoise : std::max(kDelayNoise, std::abs(drift) / 4)))
            lower = line;
        if (lower && Carried(anchor, track, own, lower->slope, span))
            return false;
        if (lower)
        {
            const bool found = anchor.ratio != 1;
            const double beyond = std::abs(lower->slope * static_cast<double>(span)) -
                                  static_cast<double>(span) * kMaxSlewPpm / kMillion - 2 * static_cast<double>(kDelayNoise);
            if (!found && beyond <= 0)
                return false;
            // A rate that the floor of the run's groups checked (CheckHeldRate) is left only for one that they allow too: a
            // jitter beside the hold may line a few teeth up by chance, some tenths of a percent off the clock.
            if (anchor.floorRateTaken && own && !FloorAllows(anchor, anchor.ratio - 1 + lower->slope, anchor.runStart))
                return false;
            // The line is taken where it stands, and the windows are kept on it: as a rate that the first seconds found, it is
            // made exact as they go on, and said once they span enough for its figure.
            const int64_t at = points.back().media;
            const auto fitted = static_cast<int64_t>(static_cast<double>(lower->origin.delay) + lower->intercept +
                                                     lower->slope * static_cast<double>(at - lower->origin.media));
            const int64_t least = anchor.base;
            Rebase(anchor, at, anchor.ratio + lower->slope);
            // A first rate takes the track onto the line of the teeth, as a re-anchoring does: until then the slew followed less
            // than the clock ran off, by the drift of the rate that was not known, tens of milliseconds after half a minute.
            const int64_t most = found ? kBurstMove : kReanchorMost;
            const int64_t move = std::clamp(fitted - least, -most, most);
            anchor.base += move;
            MoveSoundWithPictures(track, own, move);
            anchor.rateMeasured = true;
            if (span >= kRateSaidSpan)
                SayRate(anchor, track, own);
            return false;
        }
        // Until the sawtooth shows the line, the windows are kept for it.
        if (fits || shortSpan)
            return false;
    }

    // A rate that was found from a few seconds is made exact as the run goes on, over all its windows, and said once they span
    // enough for its figure. One that changed is taken where the windows since the change put the clock, which has drifted from
    // the line of before by what the new rate lacked: the track is re-anchored once more, and the move spread (Spread).
    const bool alone = std::ranges::any_of(points, &TPoint::alone);
    const bool onLine = alone ? points.size() >= kSparsePoints && worst <= static_cast<double>(kEarlyNoise)
                              : worst <= static_cast<double>(kDelayNoise);
    if (Carried(anchor, track, own, line.slope, span))
        return false;
    if (anchor.ratio != 1 && span >= kRateSpan && onLine)
    {
        // Windows of a block or a few may lie on a line by chance, which the track's reports, where they measured its rate, deny.
        if (alone && own && ReportsDeny(track, anchor.ratio - 1 + line.slope))
            return false;
        // Windows that lie higher by a step, and not by a slope, are a change of the network's path, which the slew follows; a
        // slope beyond the slew is a rate that changed, whether the windows of before were left for it or had been already (a
        // rate that blended both, which is not said). So is one beyond the slew from a rate that a run's windows measured, even
        // where the windows since the change are still too few to leave the line of those before it: the drift since the change
        // is what the slew could not follow. A rate that only the first seconds showed may be made exact by more than that with
        // no change of the clock, and keeps the track where it stands.
        const bool reanchors = (changed || std::exchange(anchor.leftLine, false) || (own && anchor.rateMeasured)) &&
                               std::abs(line.slope) * kMillion > kMaxSlewPpm;
        const bool held = std::exchange(anchor.rateHeld, std::abs(line.slope) * kMillion <= kMaxSlewPpm);
        // A rate that the floor of the delays took is made exact by it where the windows hold a block or two, as the jitter
        // falls; else, once the windows lie on their line, by them from then on, as a rate that changed is.
        if (anchor.floorRateTaken && sparse)
            return false;
        // Under a jitter whose least delays scatter, windows lie on a line within a calm link's noise by chance over some
        // seconds: the rate that the floor took is left only for one that its groups over the same media time allow too, as
        // those since a change of the clock's rate do.
        if (anchor.floorRateTaken && own && !FloorAllows(anchor, anchor.ratio - 1 + line.slope, points.front().media))
            return false;
        anchor.floorRateTaken = false;
        // The rate that it ran at until then is what the windows before the change measured: the rate in use may have been made
        // exact, within the slew, on windows that the change had begun to move.
        // Under a jitter whose least delays scatter, the windows before a change may lie on a line beyond the slew by chance, or
        // far from the clock's: where the floor of the run's groups leaves that rate out, the rate said is the floor's, and only
        // where it leaves every rate within the slew out.
        if (changed && reanchors && held && slopeBefore && !track.saidRate)
        {
            TAnchor before = anchor;
            before.ratio += *slopeBefore;
            const std::optional<TSlopes> floor =
                own && anchor.floor.size() >= kFloorGroups ? FloorSlopes(anchor.floor) : std::nullopt;
            const double slew = static_cast<double>(kMaxSlewPpm) / kMillion;
            if (floor && floor->scattered && (before.ratio - 1 < floor->least || before.ratio - 1 > floor->most))
                before.ratio = floor->least > slew || floor->most < -slew ? 1 + floor->likeliest : 1;
            SayRate(before, track, own);
        }
        const int64_t at = points.back().media;
        const auto fitted = static_cast<int64_t>(static_cast<double>(line.origin.delay) + line.intercept +
                                                 line.slope * static_cast<double>(at - line.origin.media));
        const int64_t least = anchor.base;
        Rebase(anchor, at, anchor.ratio + line.slope);
        if (reanchors)
        {
            const int64_t move = std::clamp(fitted - least, -kReanchorMost, kReanchorMost);
            anchor.base += move;
            MoveSoundWithPictures(track, own, move);
        }
        // A rate taken up early may turn out to be within the slew after all, which is no other rate.
        if (span >= kRateSaidSpan)
            SayRate(anchor, track, own);
        return false;
    }
    // Beyond the slew by more than a calm link's noise, and by more than the scatter of the windows' least delays under the
    // jitter seen makes a line of as many windows drift by chance: under 200 ms of jitter half a dozen of them lie near a line
    // some tenths of a percent off now and then, all the more since the measure begins again wherever they leave their line.
    const double chance = std::max(2 * static_cast<double>(kDelayNoise), ChanceOfWindows(anchor));
    if (static_cast<double>(std::abs(drift)) <= static_cast<double>(span) * kMaxSlewPpm / kMillion + chance)
        return false;

    // Windows of long blocks that hold a frame each give its delay as the network's jitter fell, and no least delay: only more
    // of them, all on their line within the noise of the least delays of short windows, show a rate.
    if (alone && points.size() < kSparsePoints)
        return false;
    // Over a long run such windows still lie on a line of some tenths of a percent by chance now and then: the floor of the
    // run's groups, which bounds the clock's slope from under every delay, must allow it too and leave every rate within the
    // slew out, as it does for a first rate of its own, and the track's reports, where three on one line have measured its
    // rate, as exactly as arrivals never do, must allow it too.
    if (alone && own)
    {
        const std::optional<TSlopes> slopes = FloorSlopes(anchor.floor);
        const double slope = anchor.ratio - 1 + line.slope;
        if (!slopes || slope < slopes->least || slope > slopes->most)
            return false;
        const double slew = static_cast<double>(kMaxSlewPpm) / kMillion;
        if (ReportsDeny(track, slope) || (slopes->least <= slew && slopes->most >= -slew))
            return false;
    }
    if (worst <= static_cast<double>(alone ? kEarlyNoise : std::max(kDelayNoise, std::abs(drift) / 4)))
    {
        // Where both tracks fell together in the first seconds, the rate that they left to the run's windows, or that the other
        // track took for its own, may be this clock's: the tracks kept in step meanwhile, and this one takes it where it stands,
        // as a rate found early; the other's windows give back what it took.
        if (own && anchor.ratio == 1 && (anchor.earlyShared || Other(track).own.earlyShared))
        {
            Rebase(anchor, points.back().media, anchor.ratio + line.slope);
            anchor.earlyRateTaken = true;
            return false;
        }
        // The rate in use before, unless the run's windows held it on their line, may blend those before and after a change.
        if (anchor.ratio != 1 && anchor.rateHeld)
            SayRate(anchor, track, own);
        anchor.ratio += line.slope;
        anchor.rateMeasured = true;
        return true;
    }
    // Off the line: a step of the clock, or of the network's delay, which the slew follows and the measure starts again after.
    const auto step = -static_cast<int64_t>(line.OffBy(points.back()));
    if (std::abs(step) <= kJumpLimit)
    {
        points.erase(points.begin(), points.end() - 1);
        anchor.leftLine = own;
        return false;
    }
    SayJump(track, step);
    return true;
}

// A sound that the order of the frames carries runs at the rate that the order gives it against the pictures, and stands where
// the order puts it against them: its windows, whose teeth lie as far above its clock's line as its blocks fall before the
// releases, move it nowhere. A line of theirs within the slew of that rate, over as long as a rate of the windows is said
// after, bears it out against the server's clock, and it is said then, at the figure of the order; one beyond the slew is of
// the pictures' clock, whose own windows find it, and the order then gives the sound its rate again.
bool MediaClock::Carried(const TAnchor& anchor, TTrack& track, bool own, double slope, int64_t span)
{
    if (!own || !track.carriedByOrder)
        return false;
    if (std::abs(slope) * kMillion <= kMaxSlewPpm && span >= kRateSaidSpan)
        SayRate(anchor, track, own);
    return true;
}

// The windows before those that stay late, as a clock that turned slower makes them, measured the rate before the change, but
// those of the first seconds since it lie above their line by less than a late one: only the windows up to a window before the
// line of the late ones meets theirs are of that rate, where they are enough and lie on their line.
std::optional<double> MediaClock::SlopeBeforeLate(const std::vector<TPoint>& points, std::vector<TPoint>::const_iterator late)
{
    const auto at = [](const TLine& line, double media) {
        return static_cast<double>(line.origin.delay) + line.intercept +
               line.slope * (media - static_cast<double>(line.origin.media));
    };
    const TLine before = FitLine(points.begin(), late);
    const TLine after = FitLine(late, points.end());
    if (after.slope <= before.slope)
        return std::nullopt;
    // Where the two lines meet: at a media time m, before(m) = after(m).
    const auto from = static_cast<double>(late->media);
    const double meet = from - (at(after, from) - at(before, from)) / (after.slope - before.slope);
    auto end = points.begin();
    while (end != late && static_cast<double>(end->media) < meet - static_cast<double>(kWindow))
        ++end;
    if (end - points.begin() < 4 || (end - 1)->media - points.front().media < kRateSpan)
        return std::nullopt;
    const TLine line = FitLine(points.begin(), end);
    if (!std::all_of(points.begin(), end,
                     [&](const TPoint& point) { return std::abs(line.OffBy(point)) <= static_cast<double>(kDelayNoise); }))
        return std::nullopt;
    return line.slope;
}

// A clock that changes its rate within a run bends the line of the run's windows where it changed, and under jitter the windows
// since are too few to measure the new rate for some seconds, over which the track drifts by what the slew cannot follow (5 ms a
// second for a change of 0.5 %). But a window's least delay scatters about its line by what the windows before showed, and a
// window that lies off the line of those before by more than any of them did and by twice the scatter seen from window to
// window, beyond the lean that twice the slew makes, is no draw of the jitter: the track is carried on along the bend at once,
// from where the windows since it meet the line of before, and each window since makes the bend's rate and place exact until
// they span enough to measure the rate by themselves. A later window that lies back on the line of before undoes nothing: it
// is measured with the others.
bool MediaClock::FollowBend(TAnchor& anchor, TTrack& track, bool own)
{
    constexpr std::ptrdiff_t kBefore = 6;              // windows of the line of before
    constexpr int64_t kBeforeSpan = 3 * kRateSpan / 2; // of those windows
    constexpr int64_t kBendJitter = 80 * kMillisecond; // the widest that most windows' delays spread
    constexpr double kMostLean = 0.015;                // beyond it, a queue that fills or drains
    std::vector<TPoint>& points = anchor.points;
    const bool bent = anchor.bendAt != kNoBend;
    // Of a track whose windows hold many frames each, as they came one by one and with no pause between them.
    const bool dense = track.leastSpacing < kWindow / 2 &&
                       std::ranges::none_of(points, [](const TPoint& point) { return point.alone || point.bunched; });
    const bool apart = std::ranges::adjacent_find(points, [](const TPoint& one, const TPoint& next) {
                           return next.media - one.media > 2 * kWindow;
                       }) != points.end();
    // A track that held back the other's frames on one connection lowers their floor as it pauses and lifts it as it comes
    // back, which its windows lean with as they would with a clock: only where the other track comes steadily beside it.
    const TTrack& other = Other(track);
    const bool steady =
        !other.IsThere() || (other.own.set && anchor.windowEnd - other.own.lastArrival < kWindow / 2 &&
                             other.own.points.size() >= static_cast<size_t>(kBefore) &&
                             std::ranges::adjacent_find(other.own.points, [](const TPoint& one, const TPoint& next) {
                                 return next.media - one.media > 2 * kWindow;
                             }) == other.own.points.end());
    // Under a jitter much wider than some 60 ms, a few windows lean off the line of the others by chance now and then.
    const bool wide = std::ranges::count_if(anchor.windowWidths, [](int64_t width) { return width > kBendJitter; }) * 2 >
                      static_cast<std::ptrdiff_t>(anchor.windowWidths.size());
    if (!dense || apart || !steady || wide)
    {
        anchor.bendAt = kNoBend;
        return false;
    }
    auto first = bent ? std::ranges::find_if(points, [&](const TPoint& point) { return point.media >= anchor.bendAt; })
                      : points.end() - std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(points.size()));
    // Once bent, the line of before is known, and the windows since carry the measure on from where they met it.
    if (first - points.begin() < (bent ? 3 : kBefore) ||
        (first - 1)->media - points.front().media < (bent ? kRateSpan / 2 : kBeforeSpan) || first == points.end())
    {
        anchor.bendAt = kNoBend;
        return false;
    }
    TLine line = FitLine(points.begin(), first);
    double below = 0;
    double above = 0;
    for (auto point = points.begin(); point != first; ++point)
    {
        below = std::max(below, -line.OffBy(*point));
        above = std::max(above, line.OffBy(*point));
    }
    if (std::max(below, above) > static_cast<double>(kDelayNoise))
    {
        anchor.bendAt = kNoBend;
        return false;
    }
    const double scatter = std::max(static_cast<double>(ScatterSeen(anchor)), ScatterAbout(points.begin(), first, line));
    if (!bent)
    {
        // The last window lies off the line of before by more than any of those before did, beyond twice the scatter seen,
        // and further than the window before it, which lay off on the same side beyond the scatter: a step of the link's delay,
        // as one that a track which held back the other's frames makes as it pauses, moves the two windows alike.
        // Each lies off a line that the scatter of the windows before tilted as well, and the further from their middle, the
        // more: it is judged by how far it may lie off that line by chance, and the two by as much alike (PredictedSpread).
        const double off = line.OffBy(points.back());
        const double previous = line.OffBy(*(points.end() - 2));
        const double margin =
            std::max(static_cast<double>(kEarlyNoise), 3 * scatter * PredictedSpread(points.begin(), first, points.back().media));
        const double apartBy = std::max(static_cast<double>(kEarlyNoise), 2 * scatter);
        const double least = std::max(static_cast<double>(kEarlyNoise),
                                      scatter * PredictedSpread(points.begin(), first, (points.end() - 2)->media));
        const bool falls = off < -(below + margin) && previous < -least && off < previous - apartBy;
        const bool rises = off > above + margin && previous > least && off > previous + apartBy;
        if (!falls && !rises)
            return false;
    }
    // Where it bent, between the window before the last of those before and the first since, and the slope off the line of
    // before that the windows since lie on from there: of the bends that they allow, the one that they lie nearest, counting
    // the windows before it that lie off the line of before.
    const auto at = [&](double media) {
        return static_cast<double>(line.origin.delay) + line.intercept +
               line.slope * (media - static_cast<double>(line.origin.media));
    };
    const auto from = first - std::clamp<std::ptrdiff_t>(first - points.begin() - 2, 0, 3);
    const auto lowest = static_cast<double>(from->media);
    const auto highest = static_cast<double>((points.end() - 2)->media);
    double bend = lowest;
    double lean = 0;
    double nearest = std::numeric_limits<double>::max();
    for (double each = lowest; each <= highest; each += static_cast<double>(kWindow) / 8)
    {
        double moment = 0;
        double spread = 0;
        for (auto point = from; point != points.end(); ++point)
        {
            const double after = static_cast<double>(point->media) - each;
            if (after <= 0)
                continue;
            moment += line.OffBy(*point) * after;
            spread += after * after;
        }
        if (spread <= 0)
            continue;
        const double slope = moment / spread;
        double off = 0;
        for (auto point = from; point != points.end(); ++point)
            off += std::pow(line.OffBy(*point) - slope * std::max(0.0, static_cast<double>(point->media) - each), 2);
        if (off < nearest)
        {
            nearest = off;
            bend = each;
            lean = slope;
        }
    }
    if (nearest == std::numeric_limits<double>::max())
        return false;
    if ((!bent && std::abs(lean) * kMillion <= 2.0 * static_cast<double>(kMaxSlewPpm)) || std::abs(lean) > kMostLean)
    {
        anchor.bendAt = kNoBend;
        return false;
    }
    const int64_t last = points.back().media;
    const auto fitted = static_cast<int64_t>(at(static_cast<double>(last)) + lean * (static_cast<double>(last) - bend));
    const int64_t least = anchor.base;
    Rebase(anchor, last, anchor.ratio + line.slope + lean);
    const int64_t move = std::clamp(fitted - least, -kReanchorMost, kReanchorMost);
    anchor.base += move;
    MoveSoundWithPictures(track, own, move);
    anchor.bendAt = static_cast<int64_t>(bend);
    if (!bent)
    {
        anchor.lateWindows = 0;
        anchor.rateMeasured = true;
        anchor.rateHeld = false;
        anchor.leftLine = false;
        ForgetFloor(anchor);
    }
    // Once the windows since the bend are enough to measure its rate by themselves, they go on alone.
    const auto since = std::ranges::find_if(points, [&](const TPoint& point) { return point.media >= anchor.bendAt; });
    if (points.back().media - since->media >= 2 * kRateSpan && points.end() - since >= 6)
    {
        points.erase(points.begin(), since);
        anchor.bendAt = kNoBend;
    }
    return true;
}

// The spread of the slope of the line `fit` of the groups of a floor, whose least delays scatter by `scatter`, or by as much as
// they lie about that line where that is more: under jitter, half a dozen half seconds' least delays tilt their line by some
// tenths of a percent, and a floor so tilted leans off the clock's line on its own.
double MediaClock::FloorTilt(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end, const TLine& fit,
                             double scatter)
{
    const auto count = static_cast<double>(end - first);
    double mean = 0;
    for (auto point = first; point != end; ++point)
        mean += static_cast<double>(point->media - first->media) / count;
    double spread = 0;
    for (auto point = first; point != end; ++point)
        spread += std::pow(static_cast<double>(point->media - first->media) - mean, 2);
    return spread > 0 ? std::max(scatter, ScatterAbout(first, end, fit)) / std::sqrt(spread) : 0;
}

// How far points scatter about a line fitted to them, as the spread of their distances from it shows. The middle of the moves
// between windows (ScatterSeen) is blind to the few windows of a skewed jitter that lie far above or below the others, which
// those windows' own distances from their line show.
double MediaClock::ScatterAbout(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end,
                                const TLine& line)
{
    double sum = 0;
    for (auto point = first; point != end; ++point)
        sum += std::pow(line.OffBy(*point), 2);
    // A line through them takes two of their freedoms.
    return end - first > 2 ? std::sqrt(sum / static_cast<double>(end - first - 2)) : 0;
}

// How far a point at `media` may lie off the line fitted to the points from `first` to `end` by chance, in the scatter of one of
// them: its own scatter and that of the line there, which lies as far off its points' middle as their scatter tilts it.
double MediaClock::PredictedSpread(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end,
                                   int64_t media)
{
    const auto count = static_cast<double>(end - first);
    double mean = 0;
    for (auto point = first; point != end; ++point)
        mean += static_cast<double>(point->media - first->media) / count;
    double spread = 0;
    for (auto point = first; point != end; ++point)
        spread += std::pow(static_cast<double>(point->media - first->media) - mean, 2);
    const double away = static_cast<double>(media - first->media) - mean;
    return std::sqrt(1 + 1 / count + (spread > 0 ? away * away / spread : 0));
}

// A clock that changes its rate within a run, as a crystal that warms up or a clock that NTP steers does, leaves the line of the
// run's windows before the change: the windows since then lie on a line of their own, the clock's rate now, and those before it
// lie off that line by more than the noise. The measure goes on from the windows since the change, so that the rate found is the
// new one and not a blend of both.
bool MediaClock::KeepSinceRateChange(std::vector<TPoint>& points, std::optional<double>& slopeBefore)
{
    const auto onLine = [](std::vector<TPoint>::const_iterator begin, std::vector<TPoint>::const_iterator end, const TLine& line,
                           double noise) {
        return std::all_of(begin, end, [&](const TPoint& point) { return std::abs(line.OffBy(point)) <= noise; });
    };
    constexpr size_t kLeast = 4; // windows of a line
    if (points.size() < kLeast + 2 ||
        onLine(points.begin(), points.end(), FitLine(points.begin(), points.end()), static_cast<double>(kDelayNoise)))
        return false;
    for (auto from = points.begin() + 2; points.end() - from >= static_cast<std::ptrdiff_t>(kLeast); ++from)
    {
        if (points.back().media - from->media < kRateSpan)
            return false;
        const TLine line = FitLine(from, points.end());
        if (!onLine(from, points.end(), line, static_cast<double>(kDelayNoise)))
            continue;
        if (onLine(points.begin(), from, line, static_cast<double>(2 * kDelayNoise)))
            return false;
        const TLine before = FitLine(points.begin(), from);
        if (from - points.begin() >= static_cast<std::ptrdiff_t>(kLeast) &&
            (from - 1)->media - points.front().media >= kRateSpan &&
            onLine(points.begin(), from, before, static_cast<double>(kDelayNoise)))
            slopeBefore = before.slope;
        points.erase(points.begin(), from);
        return true;
    }
    return false;
}

// A clock whose rate changes within a run, as a crystal that warms up or a clock that NTP steers does, moves the floor of its
// delays along a line at the new rate from where it changed, and no jitter moves a floor so: a window's least delay scatters
// above the floor, and the line of windows since the change needs seconds of them, over which the track drifts from its pictures
// by what the slew cannot follow. So the least delay of each half second of the run is kept, and where those since a change lean
// away from the floor of those before, beyond the slew and beyond what their scatter makes by chance, the track is moved onto
// their line at once, and onto the bent line that the groups since then place the change at (PlaceOwnLean): the windows since
// then make its rate exact and say it. Only where the track is placed by its own anchor or by the origins (a rate that its own
// anchor takes leaves the origins, which would carry it at the old rate), not by its reports, which carry it along their own
// lean (FollowReportLean); where its frames lie less than half a window apart, and no link holds what it is sent, whose
// releases make the least delays their own.
void MediaClock::FollowLean(TAnchor& anchor, const TTrack& track, int64_t media, int64_t arrival) const
{
    const int64_t index = media >= 0 ? media / kEarlyWindow : -((-media + kEarlyWindow - 1) / kEarlyWindow);
    const int64_t open = anchor.leanGroup.media / kEarlyWindow;
    const bool follows = GetBasis() != Basis::Reports && !std::ranges::any_of(m_tracks, &TTrack::held) &&
                         track.leastSpacing < kWindow / 2 && !anchor.drained;
    const bool runBegan = !anchor.lean.empty() && anchor.lean.front().media < anchor.runStart + kSettle;
    const bool paused = anchor.leanGroup.delay != kNoDelay && media - anchor.leanGroup.media > kLeanPause;
    if (!follows || runBegan || paused)
    {
        anchor.lean.clear();
        anchor.leanTries.clear();
        anchor.leanGroup = {.delay = kNoDelay};
        anchor.leanFrames = 0;
        anchor.leanAround.clear();
        if (!follows)
            return;
    }
    const int64_t delay = anchor.DelayOf(media, arrival);
    if (anchor.leanGroup.delay != kNoDelay && index <= open)
    {
        if (index == open && delay < anchor.leanGroup.delay)
            anchor.leanGroup = {media, delay};
        anchor.leanFrames += index == open;
        anchor.leanSum += index == open ? delay : 0;
        return;
    }
    if (anchor.leanGroup.delay != kNoDelay && anchor.leanFrames >= kFloorFrames)
    {
        anchor.leanGroup.noise = ScatterOfLeast(anchor.leanSum, anchor.leanFrames, 0, anchor.leanGroup.delay);
        anchor.lean.push_back(anchor.leanGroup);
        if (anchor.lean.size() > kLeanKept)
            anchor.lean.erase(anchor.lean.begin());
        int64_t changed = 0;
        // A line within the slew of the rate in use is no change of it, whatever the floor before drew: the slew follows it.
        const std::optional<TLine> line = LeanSince(anchor.lean, anchor.leanTries, changed);
        if (line && IsOffRate(1 + line->slope))
        {
            const int64_t at = anchor.lean.back().media;
            const auto fitted = static_cast<int64_t>(static_cast<double>(line->origin.delay) +
                                                     line->slope * static_cast<double>(at - line->origin.media));
            const int64_t least = anchor.base;
            anchor.leanFloor = FloorBefore(anchor.lean, line->origin);
            anchor.leanAround.clear();
            std::ranges::copy_if(anchor.lean, std::back_inserter(anchor.leanAround),
                                 [&](const TPoint& group) { return group.media > line->origin.media; });
            anchor.leanFromRatio = anchor.ratio;
            anchor.leanFromMedia = anchor.baseMedia;
            Rebase(anchor, at, anchor.ratio + line->slope);
            anchor.base += std::clamp(fitted - least, -kReanchorMost, kReanchorMost);
            anchor.leanRatio = anchor.ratio;
            // The windows before the change measured the rate before it.
            anchor.points.clear();
            anchor.lateWindows = 0;
            anchor.rateMeasured = true;
            anchor.rateHeld = false;
            anchor.leftLine = false;
            ForgetFloor(anchor);
            std::erase_if(anchor.lean, [&](const TPoint& group) { return group.media < changed; });
        }
        else
            PlaceOwnLean(anchor);
    }
    anchor.leanGroup = {media, anchor.DelayOf(media, arrival)};
    anchor.leanFrames = 1;
    anchor.leanSum = anchor.leanGroup.delay;
}

// The first groups since a change allow it a second early or more, which takes some of the old rate into the new: the change is
// placed again with each group where the floor before and the lowest line of the groups after it meet (PlaceLeanChange), and
// the anchor moved onto that line, until another rate moves it, as the windows since the change do once they measure it.
void MediaClock::PlaceOwnLean(TAnchor& anchor) const
{
    if (anchor.leanAround.empty())
        return;
    if (anchor.ratio != anchor.leanRatio || anchor.leanAround.size() >= kLeanKept)
    {
        anchor.leanAround.clear();
        return;
    }
    // The group that closed, against the anchor's line before the change.
    const TPoint& group = anchor.lean.back();
    const int64_t arrival = group.delay + Scale(group.media - anchor.baseMedia, anchor.ratio);
    anchor.leanAround.push_back(
        {.media = group.media, .delay = arrival - Scale(group.media - anchor.leanFromMedia, anchor.leanFromRatio)});
    const auto placed = PlaceLeanChange(anchor.leanAround, anchor.leanFloor);
    if (!placed)
        return;
    const TLine& line = placed->second;
    const auto onLine = static_cast<int64_t>(static_cast<double>(line.origin.delay) +
                                             line.slope * static_cast<double>(group.media - line.origin.media));
    const int64_t target = onLine + Scale(group.media - anchor.leanFromMedia, anchor.leanFromRatio);
    const int64_t now = anchor.Line(group.media);
    Rebase(anchor, group.media, anchor.leanFromRatio + line.slope);
    anchor.base += std::clamp(target - now, -kReanchorMost, kReanchorMost);
    anchor.leanRatio = anchor.ratio;
}

// The line from the floor of the groups before a change, where it changed, along which every group since it lies as near as
// the groups before lay to their floor, and which leaves that floor by more than any of them did, at a slope beyond twice the
// slew (a clock that runs off within the slew drifts from the floor of its last seconds by as much). Of the changes that the
// groups allow, the one whose line the groups since it lie nearest: a point later than the change puts groups of the new rate
// into the floor before, and one earlier puts groups of the old rate among the new.
auto MediaClock::LeanSince(const std::vector<TPoint>& groups, std::vector<TLeanTry>& tries, int64_t& changed)
    -> std::optional<TLine>
{
    const auto same = [](const TPoint& one, const TPoint& other) { return one.media == other.media && one.delay == other.delay; };
    std::optional<TLine> nearest;
    double nearestOff = 0;
    bool nearestDrawn = false;
    // The tries run in the order of their changes, as the groups do: those before `read` were kept or dropped, those before
    // `kept` are kept.
    size_t read = 0;
    size_t kept = 0;
    for (size_t change = kLeanBefore; change + kLeanAfter <= groups.size(); ++change)
    {
        const auto first = groups.begin() + static_cast<std::ptrdiff_t>(change - std::min(change, 2 * kLeanBefore));
        const auto since = groups.begin() + static_cast<std::ptrdiff_t>(change);
        const auto span = static_cast<double>(groups.back().media - since->media);
        if (span < static_cast<double>(kLeanAfterSpan))
            break;
        while (read < tries.size() && tries[read].since.media < since->media)
            ++read;
        if (read < tries.size() && tries[read].since.media == since->media)
        {
            if (kept != read)
                tries[kept] = tries[read];
            ++read;
        }
        else if (kept < read)
            tries[kept] = {};
        else
        {
            tries.insert(tries.begin() + static_cast<std::ptrdiff_t>(kept), TLeanTry{});
            ++read;
        }
        TLeanTry& known = tries[kept++];
        const auto before = static_cast<size_t>(since - first);
        if (!same(known.first, *first) || !same(known.since, *since) || known.before != before)
        {
            known = {.first = *first, .since = *since, .before = before};
            // The floor before: the line of those groups, as low as the lowest of them, at the rate that the track ran at then.
            const TLine fit = FitLine(first, since);
            // At most 2 kLeanBefore groups before the change, on the stack.
            std::array<int64_t, 2 * kLeanBefore> offs{};
            const std::span above(offs.data(), before);
            std::ranges::transform(first, since, above.begin(),
                                   [&](const TPoint& group) { return static_cast<int64_t>(fit.OffBy(group)); });
            const int64_t lowest = *std::ranges::min_element(above);
            for (int64_t& each : above)
                each -= lowest;
            std::array<int64_t, 2 * kLeanBefore> order = offs;
            const std::span sorted(order.data(), above.size());
            const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
            std::ranges::nth_element(sorted, middle);
            // Under jitter the least of half a second's frames scatters by more than a lean of some seconds shows, and a floor
            // of a few of them lies off the clock's line by chance: the run's windows follow such a track.
            known.calm = *middle <= kLeanCalm;
            known.fitSlope = fit.slope;
            known.noise = static_cast<double>(std::max(kEarlyNoise, *std::ranges::max_element(above)));
            known.scatter = std::transform_reduce(first, since, 0.0, std::plus{},
                                                  [](const TPoint& group) { return static_cast<double>(group.noise); }) /
                            static_cast<double>(before);
            known.tilt = FloorTilt(first, since, fit, known.scatter);
            known.drawn = DrawnScatter(known.calm, *middle, known.scatter);
            // The floor lasts until the last group that lies on it, as near as the groups do.
            auto last = since - 1;
            while (last != first && above[static_cast<size_t>(last - first)] > *middle)
                --last;
            known.origin = {.media = last->media, .delay = last->delay - above[static_cast<size_t>(last - first)]};
        }
        if (!known.calm && !DrawnFloor(known))
            continue;
        // The floor's own slope is drawn by the scatter of its few groups as well: a lean is what lies beyond twice the slew and
        // the spread of that slope, kLeanTilt times it where a group before lies above the floor beyond a calm link's noise.
        const double tilts = known.noise > static_cast<double>(kEarlyNoise) ? kLeanTilt : 1.0;
        const double slack = 2.0 * kMaxSlewPpm / kMillion + tilts * known.tilt;
        // The second least of the slopes to the groups since, so that no single group makes the line: taken from where the
        // call before left off, if the groups since are still the same up to there.
        const auto remaining = static_cast<size_t>(groups.end() - since);
        if (known.taken == 0 || known.taken > remaining ||
            !same(known.through, *(since + static_cast<std::ptrdiff_t>(known.taken) - 1)))
        {
            known.slopes = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
            known.taken = 0;
        }
        const TPoint& origin = known.origin;
        for (auto group = since + static_cast<std::ptrdiff_t>(known.taken); group != groups.end(); ++group)
        {
            const double slope =
                static_cast<double>(group->delay - origin.delay) / static_cast<double>(group->media - origin.media);
            known.slopes = {std::min(known.slopes[0], slope), std::min(known.slopes[1], std::max(known.slopes[0], slope))};
        }
        known.taken = remaining;
        known.through = groups.back();
        const TLine line{.origin = origin, .slope = known.slopes[1]};
        const double beyond = LeanBeyond(known, line.slope) - slack;
        if (beyond * span <= known.noise)
            continue;
        double off = 0;
        std::array<double, 2> farthest{}; // of the groups since, the two that lie furthest off the line
        double departed = 0;
        for (auto group = since; group != groups.end(); ++group)
        {
            const double each = std::abs(line.OffBy(*group));
            off += each;
            farthest = {std::max(farthest[0], each), std::max(farthest[1], std::min(farthest[0], each))};
            departed += beyond * static_cast<double>(group->media - origin.media);
        }
        off /= static_cast<double>(groups.end() - since);
        // Under jitter the groups since scatter about the line as those before did about their floor, and one of them lies
        // beyond a calm link's noise by that scatter now and then.
        const double within = known.calm ? known.noise : std::max(known.noise, static_cast<double>(kEarlyNoise) + known.drawn);
        if (farthest[LeanStrays(known) ? 1 : 0] > within || departed <= kLeanChance * known.drawn)
            continue;
        // Of the changes that a floor of drawn groups allows, the first, not the one whose line the groups lie nearest: a later
        // one takes the first groups of the new rate into its floor, as they lie within their draws of it, and a line from a
        // floor that ends after the change leans further than the clock does, where no place that the groups after it find
        // (PlaceOwnLean) lies before that floor's end; one placed too early is placed later there.
        if (nearest && ((nearestDrawn && !known.calm) || off >= nearestOff))
            continue;
        nearest = line;
        nearestOff = off;
        nearestDrawn = !known.calm;
        changed = since->media;
    }
    // Those of changes that the groups no longer hold go; those of changes not tried yet stay.
    tries.erase(tries.begin() + static_cast<std::ptrdiff_t>(kept), tries.begin() + static_cast<std::ptrdiff_t>(read));
    return nearest;
}

// Whether the groups before a change that lie above their floor further than a calm link's do lie as the least of their frames'
// draws would: within kLeanDrawnMost of it in the middle, and the farthest of them within a calm link's noise and that scatter.
// Where one lies further, a late frame held back those after it, or the jitter keeps a pattern of its own, and the least delays
// of the groups since lean along a line of a few seconds by chance as often.
bool MediaClock::DrawnFloor(const TLeanTry& known)
{
    return known.drawn <= static_cast<double>(kLeanDrawnMost) && known.noise <= static_cast<double>(kEarlyNoise) + known.drawn;
}

// Whether one of the groups since a change may lie off its line beyond what the groups before it allow. The least of a dozen
// frames lies more than three times what it scatters by above the floor once in twenty groups or so, and such a group stays
// among the groups since a change for good, while the changes after it are tried from floors that take in the first groups of
// the new rate: a change under some 20 ms of jitter was left to the windows, for seconds, now and then. Where the groups before
// scatter by more than such draws, as behind bursts, one group far off tells of groups since that follow no line.
bool MediaClock::LeanStrays(const TLeanTry& known)
{
    return !known.calm && known.drawn <= static_cast<double>(kLeanStrayScatter);
}

// How far a line of the groups since a change leans off the floor before it. A floor of groups whose least delays lie above it
// as a calm link's do has its clock's slope; under jitter its few groups tilt it by more than its scatter says, now and then,
// and the line must lean off the rate in use as well, which the windows and the slew of the run's seconds before put nearer.
double MediaClock::LeanBeyond(const TLeanTry& known, double slope)
{
    const double offFloor = std::abs(slope - known.fitSlope);
    return known.calm ? offFloor : std::min(offFloor, std::abs(slope));
}

// What the least delays of the groups before a change scatter by, as a lean must leave it by chance. On a calm link, what their
// frames' delays say. Under jitter the least of each group lies above the link's floor as the least of its frames' draws does,
// and the lowest of the groups lies near that floor: the middle of the others lies above it by ln 2 times what each scatters
// by, which on one connection, where a late frame holds back those after it, is more than their frames' delays say.
double MediaClock::DrawnScatter(bool calm, int64_t middle, double scatter)
{
    return calm ? scatter : std::max(scatter, static_cast<double>(middle) / std::numbers::ln2);
}

// The floor of the groups up to `origin` (at most 2 kLeanBefore of them): their line, moved down to the lowest of them, through
// `origin`'s media time.
MediaClock::TLine MediaClock::FloorBefore(const std::vector<TPoint>& groups, const TPoint& origin)
{
    auto end = std::ranges::find_if(groups, [&](const TPoint& group) { return group.media > origin.media; });
    const auto first = end - std::min<std::ptrdiff_t>(end - groups.begin(), 2 * kLeanBefore);
    if (end - first < 2)
        return {.origin = origin};
    TLine fit = FitLine(first, end);
    double lowest = 0;
    for (auto group = first; group != end; ++group)
        lowest = std::min(lowest, fit.OffBy(*group));
    fit.intercept += lowest;
    const double at = fit.intercept + fit.slope * static_cast<double>(origin.media - fit.origin.media);
    return {.origin = {.media = origin.media, .delay = fit.origin.delay + std::llround(at)}, .slope = fit.slope};
}

// Each group after the floor may be the first of the new rate: the lowest line of it and those after it meets the floor at
// the change, and the groups before it should lie on the floor up to there and on that line after. The place whose bent line
// the groups lie nearest is taken, and with every group that comes the groups after it weigh more than the first few did.
auto MediaClock::PlaceLeanChange(const std::vector<TPoint>& around, const TLine& floor)
    -> std::optional<std::pair<int64_t, TLine>>
{
    std::optional<std::pair<int64_t, TLine>> nearest;
    double nearestOff = 0;
    const auto onFloor = [&](int64_t media) {
        return static_cast<double>(floor.origin.delay) + floor.slope * static_cast<double>(media - floor.origin.media);
    };
    for (auto since = around.begin(); since + static_cast<std::ptrdiff_t>(kLeanAfter) <= around.end(); ++since)
    {
        if (around.back().media - since->media < kLeanAfterSpan)
            break;
        TLine line = FitLine(since, around.end());
        double lowest = 0;
        for (auto group = since; group != around.end(); ++group)
            lowest = std::min(lowest, line.OffBy(*group));
        line.intercept += lowest;
        const auto onLine = [&](int64_t media) {
            return static_cast<double>(line.origin.delay) + line.intercept +
                   line.slope * static_cast<double>(media - line.origin.media);
        };
        const double bend = line.slope - floor.slope;
        if (bend == 0)
            continue;
        // Where the two lines meet, between the floor's last group and the first since.
        const double meet =
            static_cast<double>(floor.origin.media) + (onFloor(floor.origin.media) - onLine(floor.origin.media)) / bend;
        const int64_t first = since == around.begin() ? floor.origin.media : (since - 1)->media;
        if (meet < static_cast<double>(first) || meet > static_cast<double>(since->media))
            continue;
        const auto at = static_cast<int64_t>(std::llround(meet));
        double off = 0;
        for (const TPoint& group : around)
            off += std::abs(static_cast<double>(group.delay) - (group.media < at ? onFloor(group.media) : onLine(group.media)));
        if (nearest && off >= nearestOff)
            continue;
        line.origin = {.media = at, .delay = std::llround(onLine(at))};
        line.intercept = 0;
        nearest = {at, line};
        nearestOff = off;
    }
    return nearest;
}

// Whether the short windows draw a line: kEarlyPoints of them, or fewer where a pause of the track left windows out between
// them, as long as they span what kEarlyPoints side by side span and are more than the two that any line passes through.
bool MediaClock::EnoughEarlyWindows(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end)
{
    const auto count = static_cast<size_t>(std::max<std::ptrdiff_t>(0, end - first));
    if (count >= kEarlyPoints)
        return true;
    return count >= kEarlyLeastPoints && (end - 1)->media - first->media >= kEarlyPointsSpan;
}

// The line of the short windows of a run's first seconds: of them all, or where a queue that drained in those seconds left its
// first windows above the line of the later ones, of those later ones, if there are enough of them. `from`: its first window.
std::optional<MediaClock::TLine> MediaClock::EarlyLine(const TAnchor& anchor, size_t& from)
{
    const auto begin = anchor.early.begin();
    for (from = 0; EnoughEarlyWindows(begin + static_cast<std::ptrdiff_t>(from), anchor.early.end()); ++from)
    {
        const auto first = begin + static_cast<std::ptrdiff_t>(from);
        const TLine line = FitLine(first, anchor.early.end());
        const bool on = std::all_of(first, anchor.early.end(), [&](const TPoint& point) {
            return std::abs(line.OffBy(point)) <= static_cast<double>(kEarlyNoise);
        });
        const bool drained = std::all_of(begin, first, [&](const TPoint& point) { return line.OffBy(point) > 0; });
        if (on && drained)
            return line;
    }
    return std::nullopt;
}

bool MediaClock::NoteCalmWindow(TAnchor& anchor, int64_t media, int64_t delay, bool together)
{
    const int64_t index = (media - anchor.runStart) / kCalmEarlyWindow;
    if (index == anchor.calmIndex)
    {
        if (delay < anchor.calmWindow.delay)
            anchor.calmWindow = {media, delay};
        anchor.calmSum += delay;
        ++anchor.calmFrames;
        anchor.calmTogether += together;
        return false;
    }
    const bool closes = anchor.calmIndex >= 0;
    if (closes)
    {
        anchor.calm.push_back(anchor.calmWindow);
        anchor.calm.back().noise =
            ScatterOfLeast(anchor.calmSum, anchor.calmFrames, anchor.calmTogether, anchor.calmWindow.delay);
        anchor.calm.back().alone = anchor.calmFrames == 1;
        anchor.calm.back().bunched = 2 * anchor.calmTogether > anchor.calmFrames;
        anchor.calmPaused |= index > anchor.calmIndex + 1;
    }
    anchor.calmIndex = index;
    anchor.calmWindow = {media, delay};
    anchor.calmSum = delay;
    anchor.calmFrames = 1;
    anchor.calmTogether = 0;
    return closes;
}

// The line of the short windows of a run's first seconds where every one of them, from the first, is calm: of frames that came
// apart and not at once, as bursts bring them, more than one, whose least delay scatters by kCalmEarlyNoise at most, and that
// lies within as much of the line, side by side with the next, of a track that did not pause in those seconds. Nothing of a
// queue that drained lies on such a line, nor any jitter beyond a few milliseconds.
std::optional<MediaClock::TLine> MediaClock::CalmEarlyLine(const TAnchor& anchor)
{
    const std::vector<TPoint>& early = anchor.calm;
    if (anchor.earlyPaused || anchor.calmPaused || early.size() < kEarlyLeastPoints ||
        early.back().media - early.front().media < kCalmEarlyWindow)
        return std::nullopt;
    const bool quiet = std::ranges::all_of(
        early, [](const TPoint& point) { return !point.alone && !point.bunched && point.noise <= kCalmEarlyNoise; });
    if (!quiet)
        return std::nullopt;
    const TLine line = FitLine(early.begin(), early.end());
    const bool on = std::ranges::all_of(
        early, [&line](const TPoint& point) { return std::abs(line.OffBy(point)) <= static_cast<double>(kCalmLineNoise); });
    return on ? std::optional(line) : std::nullopt;
}

// How far a calm line of the short windows must leave the rate in use over their span to show another rate: beyond the slew,
// by twice the noise of a calm link, and by as much as the least delays' own scatter could tilt a line by chance.
double MediaClock::CalmEarlyBound(const TAnchor& anchor)
{
    const auto span = static_cast<double>(anchor.calm.back().media - anchor.calm.front().media);
    return span * kMaxSlewPpm / kMillion +
           std::max(2 * static_cast<double>(kCalmEarlyNoise), ChanceDrift(anchor.calm.begin(), anchor.calm.end()));
}

// How fast a track's frames come against the rate that its sdp gives, by the least delays of the short windows of its first
// seconds, where they lie on a line, are of these seconds, and leave the slew by more than their noise.
std::optional<double> MediaClock::EarlyDrift(const TAnchor& anchor)
{
    if (!anchor.set || anchor.lastMedia - anchor.runStart >= kSettle + kEarlyWindow)
        return std::nullopt;
    if (const std::optional<TLine> calm = CalmEarlyLine(anchor))
    {
        const double drift = calm->slope + anchor.ratio - 1;
        const auto span = static_cast<double>(anchor.calm.back().media - anchor.calm.front().media);
        if (std::abs(drift) * span > CalmEarlyBound(anchor))
            return drift;
    }
    if (!EnoughEarlyWindows(anchor.early.begin(), anchor.early.end()))
        return std::nullopt;
    size_t from = 0;
    const std::optional<TLine> line = EarlyLine(anchor, from);
    if (!line)
        return std::nullopt;
    const double drift = line->slope + anchor.ratio - 1;
    const auto span = static_cast<double>(anchor.early.back().media - anchor.early[from].media);
    if (std::abs(drift) * span <= EarlyBound(anchor, from))
        return std::nullopt;
    return drift;
}

// How far the line of the short windows from `from` must leave the rate in use over their span to show another rate: beyond the
// slew, by twice the noise of a calm link, and by as much as the least delays' own scatter could tilt a line by chance. Under a
// jitter of 100 ms a window of a dozen pictures has a least delay that scatters by some 8 ms, and five such lie on a slope of a
// percent often enough: what the windows' frames show of their jitter says how steep a line their chance makes.
double MediaClock::EarlyBound(const TAnchor& anchor, size_t from)
{
    const auto first = anchor.early.begin() + static_cast<std::ptrdiff_t>(from);
    const auto span = static_cast<double>(anchor.early.back().media - first->media);
    // A track that pauses has nothing after its first seconds that would put a rate that they took by chance right: its run's
    // windows forget what they measured at each pause. Its line must leave twice as far what chance could tilt it by.
    const double chance = anchor.earlyPaused ? kPausedEarlyChance : 1;
    // Asked at every frame of a run's first seconds: the windows are copied only where one of them must take another noise.
    if (std::ranges::none_of(first, anchor.early.end(), &TPoint::alone))
        return span * kMaxSlewPpm / kMillion +
               std::max(2 * static_cast<double>(kEarlyNoise), chance * ChanceDrift(first, anchor.early.end()));
    std::vector<TPoint> early(first, anchor.early.end());
    // A half second that holds a single frame, as those of a sound in blocks of half a second or more do, gives its delay as the
    // jitter fell and no least delay: it scatters by the jitter's width, which the half seconds' delays show about their line
    // (uniform draws lie a quarter of it from their line on average).
    if (std::ranges::any_of(early, &TPoint::alone))
    {
        const TLine line = FitLine(anchor.early.begin(), anchor.early.end());
        double off = 0;
        for (const TPoint& point : anchor.early)
            off += std::abs(line.OffBy(point));
        const auto width = static_cast<int64_t>(4 * off / static_cast<double>(anchor.early.size()));
        for (TPoint& point : early)
            if (point.alone)
                point.noise = std::max(point.noise, width);
    }
    return span * kMaxSlewPpm / kMillion +
           std::max(2 * static_cast<double>(kEarlyNoise), chance * ChanceDrift(early.begin(), early.end()));
}

// How far a window's least delay scatters from the line of the others, by how much they moved from one window to the next, about
// the middle of those moves (which a clock at another rate shifts alike): the least of a window's frames is no fixed point under
// jitter, and where the frames cannot overtake each other, as on one connection, fewer of them are draws than their count says.
int64_t MediaClock::ScatterSeen(const TAnchor& anchor)
{
    if (anchor.leastMoves.size() < 3)
        return 0;
    // Asked at every frame of two tracks: the moves are kept to kLeastMovesKept, and their middles are taken on the stack.
    std::array<int64_t, kLeastMovesKept> copy{};
    const std::span moves(copy.data(), std::min(anchor.leastMoves.size(), copy.size()));
    std::copy_n(anchor.leastMoves.begin(), moves.size(), moves.begin());
    const auto middle = moves.begin() + static_cast<std::ptrdiff_t>(moves.size() / 2);
    std::ranges::nth_element(moves, middle);
    const int64_t typical = *middle;
    for (int64_t& move : moves)
        move = std::abs(move - typical);
    std::ranges::nth_element(moves, middle);
    // The middle of the moves' distances from their middle is 0.67 of their spread for a normal scatter, and a move is the
    // difference of two windows' scatters, √2 of one.
    return static_cast<int64_t>(static_cast<double>(*middle) * 1.4826 / std::sqrt(2.0));
}

// The drift over their span that the line of a run's windows takes by chance. A window that closed before the moves of the
// least delays showed their scatter has only its own frames' word for its noise, which on one connection, where a late frame
// holds back those after it, is a half or a quarter of what its least delay scatters by: under 100 to 150 ms of jitter the
// first windows of a true clock's run, over their first 10 to 20 s, then lay on a line 0.2 to 0.4 % off, beyond that bound,
// now and then. Such a window scatters as the moves seen since say, as the later windows do.
double MediaClock::ChanceOfWindows(const TAnchor& anchor)
{
    const int64_t seen = ScatterSeen(anchor);
    if (seen == 0 || std::ranges::none_of(anchor.points, &TPoint::unseen))
        return ChanceDrift(anchor.points.begin(), anchor.points.end());
    std::vector<TPoint> points = anchor.points;
    for (TPoint& point : points)
        if (point.unseen)
            point.noise = std::max(point.noise, seen);
    return ChanceDrift(points.begin(), points.end());
}

// The drift over their span that a line of points whose delays scatter as their noise says takes by chance, at kEarlyChance
// times the spread of its slope.
double MediaClock::ChanceDrift(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end)
{
    const auto count = static_cast<double>(end - first);
    double meanMedia = 0;
    // Asked as each window closes: the noises of as many windows as a run keeps are taken on the stack.
    std::array<int64_t, kMaxPoints> kept{};
    std::vector<int64_t> more;
    const auto points = static_cast<size_t>(end - first);
    if (points > kept.size())
        more.resize(points);
    const std::span noises = points > kept.size() ? std::span(more) : std::span(kept.data(), points);
    for (auto point = first; point != end; ++point)
    {
        meanMedia += static_cast<double>(point->media - first->media) / count;
        noises[static_cast<size_t>(point - first)] = point->noise;
    }
    double spread = 0;
    for (auto point = first; point != end; ++point)
        spread += std::pow(static_cast<double>(point->media - first->media) - meanMedia, 2);
    // Of the windows' noises, the middle one: a window across the end of a queue that drained holds delays that fell by far more
    // than any jitter, and no scatter of its least.
    const auto middle = noises.begin() + static_cast<std::ptrdiff_t>(noises.size() / 2);
    std::ranges::nth_element(noises, middle);
    const auto span = static_cast<double>((end - 1)->media - first->media);
    return spread > 0 ? kEarlyChance * static_cast<double>(*middle) * span / std::sqrt(spread) : 0;
}

// The scatter of the least delay of the short window that is open. The least of n draws of a jitter lies above the floor of the
// delays by about the jitter's width / (n + 1), and scatters by as much; the frames' mean lies half that width above the floor.
// Where most of the window's frames came at once with the one before, as a link that holds what it is sent lets them through,
// its least delay is of the frame that came just before a release, no draw: nothing is added to the noise of a calm link then.
// The window's frames tell, not the track's: a server that read a session's first quarter second at once after a stall marks
// its link as one that holds, and its later windows are draws all the same.
int64_t MediaClock::EarlyWindowNoise(const TAnchor& anchor)
{
    return ScatterOfLeast(anchor.earlySum, anchor.earlyFrames, anchor.earlyTogether, anchor.earlyWindow.delay);
}

// The least and the mean delay of each release, of a track whose frames come through a link that holds what it is sent.
void MediaClock::NoteLateRead(TAnchor& anchor, int64_t media, int64_t delay, int64_t index)
{
    if (anchor.lateRead.empty() || anchor.lateRead.back().index != index)
    {
        anchor.lateRead.push_back({.index = index, .least = {media, delay}, .mean = {media, delay}, .frames = 1});
        return;
    }
    TLateRead& release = anchor.lateRead.back();
    if (delay < release.least.delay)
        release.least = {media, delay};
    ++release.frames;
    release.mean.media += (media - release.mean.media) / release.frames;
    release.mean.delay += (delay - release.mean.delay) / release.frames;
}

// The pictures' releases against the sound's of the same releases, those that have ended: where the pictures' mean delays less
// the sound's lie on a line within the noise, its slope is the pictures' clock against the sound's, unless the sound's own
// releases show that its clock is the one: they lie on their line, and fall or rise by more than the pictures' from the first
// half of the releases to the second. The line is given through the least-late of the pictures' releases along it.
auto MediaClock::LateReadApart(const TAnchor& pictures, const TAnchor& sound, int64_t open) -> std::optional<TLine>
{
    std::vector<TPoint> apart;
    std::vector<TPoint> own;
    std::vector<TPoint> others;
    std::vector<TPoint> least;
    std::vector<int64_t> sounds; // how many blocks of sound each release holds
    // The first release of a run may hold only the part of it from the run's first frame.
    for (size_t at = 1; at < pictures.lateRead.size(); ++at)
    {
        const TLateRead& each = pictures.lateRead[at];
        const auto with = std::ranges::find(sound.lateRead, each.index, &TLateRead::index);
        if (each.index == open || with == sound.lateRead.end() || with == sound.lateRead.begin())
            continue;
        apart.push_back({each.mean.media, each.mean.delay - with->mean.delay});
        own.push_back(each.mean);
        others.push_back(with->mean);
        sounds.push_back(with->frames);
        least.push_back(each.least);
    }
    const auto span = apart.empty() ? 0 : static_cast<double>(apart.back().media - apart.front().media);
    const bool few = apart.size() < kEarlyPoints;
    if (apart.size() < kLateReadPoints || (few && span < static_cast<double>(kLateReadSpan)))
        return std::nullopt;
    // The sound's mean is a still mark of each release only where it is sent at the link's pace, as many blocks in every
    // release. One sent at a rate of its own, as by the pictures' crystal, gains or loses a block now and then, and its mean
    // steps by half a block each time: over the few releases of long holds, those steps and the pictures' own may lie on a line
    // far off the rate between the two clocks.
    if (few && std::ranges::any_of(sounds, [first = sounds.front()](int64_t frames) { return frames != first; }))
        return std::nullopt;
    const TLine line = FitLine(apart.begin(), apart.end());
    double worst = 0;
    for (const TPoint& point : apart)
        worst = std::max(worst, std::abs(line.OffBy(point)));
    const double noise = std::max(worst, static_cast<double>(few ? kLateReadNoise : kMillisecond));
    if (worst > static_cast<double>(kLateReadNoise) || std::abs(line.slope) * span <= span * kMaxSlewPpm / kMillion + 2 * noise)
        return std::nullopt;
    const auto moves = [half = apart.size() / 2](const std::vector<TPoint>& points) {
        const auto middle = points.begin() + static_cast<std::ptrdiff_t>(half);
        return std::ranges::min(std::ranges::subrange(middle, points.end()), {}, &TPoint::delay).delay -
               std::ranges::min(std::ranges::subrange(points.begin(), middle), {}, &TPoint::delay).delay;
    };
    // The sound's own releases lie on their line where nothing read them late (a few of them closely, as they may by chance,
    // while the pictures' stay where they are): what moves them more than the pictures' is then its clock. Otherwise the reads
    // move them as much as any clock would: nothing on the arrivals tells the two apart over these seconds, and the pictures
    // take the rate between the tracks, so that they stay in step.
    const TLine soundLine = FitLine(others.begin(), others.end());
    const auto within = static_cast<double>(few ? kMillisecond : kEarlyNoise);
    const bool soundOnLine = std::ranges::all_of(
        others, [&soundLine, within](const TPoint& point) { return std::abs(soundLine.OffBy(point)) <= within; });
    const auto [lowest, highest] = std::ranges::minmax(own, {}, &TPoint::delay);
    const bool picturesStill = !few || highest.delay - lowest.delay <= kMillisecond;
    if (std::abs(moves(own)) <= std::abs(moves(others)) && soundOnLine && picturesStill)
        return std::nullopt;
    const TPoint last = least.back();
    TLine through{.origin = last, .slope = line.slope};
    for (const TPoint& point : least)
        through.origin.delay = std::min(
            through.origin.delay,
            point.delay + static_cast<int64_t>(std::llround(line.slope * static_cast<double>(last.media - point.media))));
    return through;
}

// A queue that drains, as one that a busy server reads late at first and then catches up with, brings the frames of both tracks
// earlier and earlier alike, while a clock of one track at another rate moves that track's alone: what both tracks' frames fall
// by alike is no track's own rate. Which of the two falls by the queue alone, the first seconds cannot tell; the lesser fall is
// taken for the queue's, and the windows of the run put the rate right where it lay the other way (CloseWindow).
double MediaClock::SharedFall(const TAnchor& one, const TAnchor& other)
{
    const std::optional<double> first = EarlyDrift(one);
    const std::optional<double> second = EarlyDrift(other);
    if (!first || !second || *first >= 0 || *second >= 0)
        return 0;
    return std::max(*first, *second);
}

// In a run's first seconds, before the windows can measure a rate, the least delays of short windows that lie on a line far
// steeper than the slew can follow, at two windows in a row, show a clock at another rate: it is taken up at once, from where
// that line puts the frames, so that the track does not drift away meanwhile; each later short window of those seconds makes it
// more exact, and the run's windows make it exact and say it. What the other track's frames fall by as well is a queue that
// drains, and no rate of this track's clock.
void MediaClock::TakeEarlyRate(TAnchor& anchor, const TAnchor& other, int64_t media, int64_t delay, bool readLate,
                               bool together) const
{
    const int64_t index = (media - anchor.runStart) / kEarlyWindow;
    // A track that paused in its first seconds has fewer windows in them: it goes on finding them for longer, and the one that
    // was open as that time ended closes at the next frame, after its next pause as a rule.
    anchor.earlyPaused |= anchor.earlyIndex >= 0 && index > anchor.earlyIndex + 1;
    const bool past = media - anchor.runStart >= (anchor.earlyPaused ? kPausedEarlySpan : kSettle);
    if (past && !anchor.earlyPaused)
    {
        anchor.earlyIndex = -2;
        return;
    }
    // A quarter second that closes within a half second shows a calm link's line, and nothing else.
    const bool quarter = !past && (NoteCalmWindow(anchor, media, delay, together) ||
                                   (!anchor.earlyRateTaken && anchor.calm.size() >= kEarlyLeastPoints));
    const bool half = index != anchor.earlyIndex || past;
    if (!half)
    {
        if (delay < anchor.earlyWindow.delay)
            anchor.earlyWindow = {media, delay};
        anchor.earlySum += delay;
        ++anchor.earlyFrames;
        anchor.earlyTogether += together;
        if (!quarter)
            return;
    }
    else
    {
        if (anchor.earlyIndex >= 0)
        {
            anchor.early.push_back(anchor.earlyWindow);
            anchor.early.back().noise = EarlyWindowNoise(anchor);
            anchor.early.back().alone = anchor.earlyFrames == 1;
            anchor.early.back().bunched = 2 * anchor.earlyTogether > anchor.earlyFrames;
        }
        anchor.earlyIndex = past ? -2 : index;
        anchor.earlyWindow = {media, delay};
        anchor.earlySum = delay;
        anchor.earlyFrames = 1;
        anchor.earlyTogether = 0;
    }
    // On a calm link three quarter seconds show the rate, against a calm link's noise: a rise at once, and a fall once the other
    // track's show what a queue that drains made both fall by, if anything.
    const bool otherShown =
        !other.set || EnoughEarlyWindows(other.early.begin(), other.early.end()) || CalmEarlyLine(other).has_value();
    std::optional<TLine> calm = readLate ? std::nullopt : CalmEarlyLine(anchor);
    if (calm && !otherShown && calm->slope <= 0)
        calm.reset();
    if (!calm && (!half || !EnoughEarlyWindows(anchor.early.begin(), anchor.early.end())))
        return;

    size_t from = 0;
    std::optional<TLine> early = calm ? calm : EarlyLine(anchor, from);
    // A busy server that reads a link's releases late leaves each window's least delay above its line by as much, and the sound
    // that came in the same releases as much above its own: what the pictures' least delays lie above the sound's, window by
    // release by release, is the line of their clock against the sound's, and no lateness of the server's; the pictures' own
    // windows under such reads may lie on a line by chance, and that line is surer than theirs.
    const std::optional<TLine> apartLine = readLate ? LateReadApart(anchor, other, m_release) : std::nullopt;
    const bool apart = apartLine.has_value();
    if (apart)
    {
        early = apartLine;
        from = 0;
    }
    else if (!early && readLate)
    {
        anchor.earlySide = 0;
        return;
    }
    const TLine line = early.value_or(FitLine(anchor.early.begin(), anchor.early.end()));
    const double shared = apart ? 0 : SharedFall(anchor, other);
    const double slope = line.slope - shared;
    anchor.earlyShared |= shared != 0;
    const auto span = apart  ? static_cast<double>(anchor.lateRead.back().least.media - anchor.lateRead.front().least.media)
                      : calm ? static_cast<double>(anchor.calm.back().media - anchor.calm.front().media)
                             : static_cast<double>(anchor.early.back().media - anchor.early[from].media);
    const double drift = std::abs(slope) * span;
    if (anchor.earlyRateTaken)
    {
        Rebase(anchor, media, anchor.ratio + slope);
        return;
    }
    // A line that two windows in a row find, the same way, is no chance of the delays; nor is one that every release of both
    // tracks lies on. The releases' line of a busy server's reads keeps the bound of the slope of the delays: those of a link
    // that holds what it is sent for a second lie on a line a little beyond 2 % now and then, of a clock half a percent off.
    const bool canRun = apart ? std::abs(slope) <= kMaxEarlyDrift : ClockCanRunAt(anchor.ratio + slope);
    const bool beyond = early && canRun && (apart || drift > (calm ? CalmEarlyBound(anchor) : EarlyBound(anchor, from)));
    const int side = !beyond ? 0 : slope > 0 ? 1 : -1;
    // A calm line lies within a calm link's noise of each of its windows: none of them tilts it beyond its bound.
    const int sideBefore = half ? std::exchange(anchor.earlySide, side) : side;
    if ((sideBefore != side && !apart && !calm) || side == 0 || anchor.earlyTrial.givenBack == anchor.runStart)
        return;
    // A line of half seconds that lies beyond its bound is still a chance of their least delays now and then: the half seconds
    // after it tell, before it has moved the track far.
    if (!calm && !apart && shared == 0)
        StartEarlyTrial(anchor, line, from, media);
    const auto fitted = static_cast<int64_t>(static_cast<double>(line.origin.delay) + line.intercept +
                                             line.slope * static_cast<double>(media - line.origin.media));
    const int64_t least = anchor.base;
    Rebase(anchor, media, anchor.ratio + slope);
    anchor.base += fitted - least;
    anchor.earlyRateTaken = true;
}

// A first rate from the half seconds of a run's first seconds is taken on trial: the mean of their least delays, against the rate
// before it, is where that rate would have put the half seconds since, and the line that they lay on is where the rate taken
// puts them. Under some 60 to 150 ms of jitter, on one connection where a late frame holds back those after it, half a dozen
// half seconds of a true clock lie on a line some tenths of a percent off now and then, as those of a clock half a percent off
// do, with as little scatter about it: only the half seconds after them tell the two apart.
void MediaClock::StartEarlyTrial(TAnchor& anchor, const TLine& line, size_t from, int64_t media) const
{
    TEarlyTrial& trial = anchor.earlyTrial;
    const auto first = anchor.early.begin() + static_cast<std::ptrdiff_t>(from);
    const auto count = static_cast<double>(anchor.early.end() - first);
    double level = 0;
    double off = 0;
    std::vector<int64_t> noises;
    for (auto point = first; point != anchor.early.end(); ++point)
    {
        level += static_cast<double>(point->delay) / count;
        off += line.OffBy(*point) * line.OffBy(*point) / count;
        noises.push_back(point->noise);
    }
    std::ranges::nth_element(noises, noises.begin() + static_cast<std::ptrdiff_t>(noises.size() / 2));
    // On one connection a half second's least scatters by two to four times what its own frames say.
    const int64_t noise = std::max(
        {kEarlyNoise, kEarlyTrialScatter * noises[noises.size() / 2], static_cast<int64_t>(std::llround(std::sqrt(off)))});
    trial = {.on = true,
             .runStart = anchor.runStart,
             .fromMedia = anchor.baseMedia,
             .fromRatio = anchor.ratio,
             .level = std::llround(level),
             .noise = noise,
             .takenAt = media,
             .givenBack = trial.givenBack};
}

// The half seconds since a first rate was taken lie where it puts them, or where the rate before it did: the share of the way
// from the one to the other that they lie at, weighed by how far the two lie apart at each, tells which. Once the two lie apart
// by enough that a half second's scatter leaves the share within a quarter of either end by chance, the rate is given back
// where the half seconds lie nearer the rate before, by more than that scatter: the track goes back onto the mean of all their
// least delays at that rate, and takes no other first rate in that run. A rate that the run's windows measured ends the trial.
void MediaClock::CheckEarlyRate(TAnchor& anchor, int64_t media, int64_t arrival) const
{
    TEarlyTrial& trial = anchor.earlyTrial;
    if (!trial.on)
        return;
    if (trial.runStart != anchor.runStart || !anchor.earlyRateTaken || anchor.rateMeasured ||
        media - trial.takenAt > kEarlyTrialSpan)
    {
        trial.on = false;
        return;
    }
    const int64_t delay = arrival - Scale(media - trial.fromMedia, trial.fromRatio);
    const int64_t index = (media - anchor.runStart) / kEarlyWindow;
    if (trial.openIndex < 0 || index == trial.openIndex)
    {
        if (trial.openIndex < 0 && (media - anchor.runStart) / kEarlyWindow == (trial.takenAt - anchor.runStart) / kEarlyWindow)
            return;
        if (delay < trial.open.delay)
            trial.open = {media, delay};
        trial.openIndex = index;
        return;
    }
    trial.since.push_back(trial.open);
    trial.open = {media, delay};
    trial.openIndex = index;
    double apart = 0;
    double toward = 0;
    for (const TPoint& point : trial.since)
    {
        const auto taken =
            static_cast<double>(anchor.Line(point.media) - Scale(point.media - trial.fromMedia, trial.fromRatio) - trial.level);
        apart += taken * taken;
        toward += static_cast<double>(point.delay - trial.level) * taken;
    }
    const auto noise = static_cast<double>(trial.noise);
    if (apart < std::pow(kEarlyTrialApart * noise, 2) || 0.5 * apart - toward < kEarlyTrialChance * noise * std::sqrt(apart))
        return;
    double level = static_cast<double>(trial.level);
    for (const TPoint& point : trial.since)
        level += static_cast<double>(point.delay - trial.level) / static_cast<double>(trial.since.size() + 1);
    Rebase(anchor, media, trial.fromRatio);
    anchor.base = std::llround(level) + Scale(media - trial.fromMedia, trial.fromRatio);
    anchor.earlyRateTaken = false;
    anchor.earlySide = 0;
    trial.on = false;
    trial.givenBack = anchor.runStart;
}

// Under jitter the least delays of a run's frames lie above the line of its clock, and the frames that the network delayed least
// lie on it, whatever the jitter of the others; a frame's delay is correlated with those of the frames sent just before it on
// the same connection, which it cannot overtake, so that a few windows' least delays in a row may lie near a line of some other
// slope. What the least delays of the run's groups of frames lie above the line under them all, at the worst, bounds how far
// each of them lies above the clock's line: every line within that of them all is a rate that the clock may run at, and a rate
// beyond the slew is taken only when none within it is, at the line of the groups' least delays. The bounds close in as the run
// grows longer, and as its groups hold more frames that came near the line, so that a clock 0.5 % off is found within a few
// seconds under some tens of milliseconds of jitter, and a true clock's groups never leave the slew out. The rate taken is made
// exact where the bounds leave it out, and said once they span kRateSaidSpan.
void MediaClock::TakeFloorRate(TAnchor& anchor, TTrack& track, int64_t media, int64_t arrival)
{
    // The first seconds of a run settle, as a queue that drains; frames out of order, as B frames, lie on the line of the others.
    if (media - anchor.runStart < FloorSettle(track) || (anchor.floorFrames > 0 && media < anchor.floorSince))
        return;
    if (arrival - std::exchange(anchor.floorArrival, arrival) > kTogether && anchor.floorReleases++ == 0)
        anchor.floorFrom = media;
    const int64_t delay = arrival - media;
    const int64_t length = std::max(anchor.floorLength, kEarlyWindow);
    // A track whose frames lie a group's length apart, as long blocks of sound, has a frame in each.
    const bool sparse = track.leastSpacing >= kEarlyWindow;
    const bool closes = anchor.floorFrames >= (sparse ? 1 : kFloorFrames) && media - anchor.floorSince >= length;
    if (anchor.floorFrames > 0 && !closes)
    {
        if (delay < anchor.floorGroup.delay)
            anchor.floorGroup = {media, delay};
        ++anchor.floorFrames;
        return;
    }
    if (closes)
        anchor.floor.push_back(anchor.floorGroup);
    anchor.floorGroup = {media, delay};
    anchor.floorSince = media;
    anchor.floorFrames = 1;
    std::vector<TPoint>& groups = anchor.floor;
    if (groups.size() > kMaxPoints)
    {
        for (size_t at = 0; 2 * at < groups.size(); ++at)
        {
            const TPoint& first = groups[2 * at];
            groups[at] = 2 * at + 1 < groups.size() && groups[2 * at + 1].delay < first.delay ? groups[2 * at + 1] : first;
        }
        groups.resize((groups.size() + 1) / 2);
        anchor.floorLength = 2 * length;
    }
    // A link that holds what it is sent, and a track that has its reports, have rates of their own; where both tracks fell
    // together in the run's first seconds, the run's windows tell which clock runs off (CloseWindow). The windows of a track in
    // long blocks, or of a few frames each under much jitter, hold the jitter as it fell and take no rate on their own, so that
    // its own anchor, which judges its steps, would drift from it as fast as its clock runs off, reports or not: its groups
    // give the rate. So do they for a track whose reports have not measured its rate yet (three of them on one line, some 11 s
    // in with reports every 5 s), on a link that does not hold it, and whose clock runs off by kReportedFloorDrift or more,
    // which drifts from its reports meanwhile by some tens of milliseconds: a first rate that the groups take is then left to
    // the reports to make exact.
    const bool windowsAlone = sparse || (!anchor.points.empty() && anchor.points.back().alone);
    const bool releasedApart = anchor.floorReleases > 0 && (media - anchor.floorFrom) / anchor.floorReleases >= kLinkRelease;
    const bool reportsGiveRate = track.report && (track.reportedRate > 0 || anchor.floorRateTaken || track.held);
    if ((reportsGiveRate && !windowsAlone) || anchor.earlyShared || Other(track).own.earlyShared ||
        groups.size() < (sparse ? kSparsePoints : kFloorGroups))
        return;
    if (track.held && releasedApart)
    {
        CheckHeldRate(anchor, track, media);
        return;
    }
    if (!anchor.floorRateTaken && anchor.ratio != 1)
        return;
    const std::optional<TSlopes> slopes = FloorSlopes(groups);
    // Groups that no line lies under within their noise are of a clock that changed its rate, or of a network that changed its
    // path: the newer half of them measure on.
    if (!slopes)
    {
        groups.erase(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(groups.size() / 2));
        return;
    }
    // The reports of such a track may put its clock beyond the slew before the groups under much jitter do, or after the run's
    // first half minute: their rate is taken once the groups' bounds allow it.
    const double reported = track.clockRate / track.reportedRate - 1;
    const bool byReports = windowsAlone && !anchor.floorRateTaken && track.reportedRate > 0 && track.stretchReports >= 3 &&
                           IsOffRate(1 + reported) && reported >= slopes->least && reported <= slopes->most;
    const double slope = byReports ? reported : slopes->likeliest;
    const bool said = groups.back().media - groups.front().media >= kRateSaidSpan;
    if (anchor.floorRateTaken)
    {
        // The rate taken is made exact where the track stands once the bounds leave it out, and before it is said.
        const double taken = anchor.ratio - 1;
        if (taken < slopes->least || taken > slopes->most || (said && !track.saidRate))
            Rebase(anchor, media, 1 + slope);
    }
    else
    {
        // Taken once it is surely beyond the slew, and known within half of itself where the windows would find it soon
        // enough; a track whose frames come seldom takes it as soon as it is sure.
        const bool late = media - anchor.runStart > kFloorFirstSpan;
        const double slew = static_cast<double>(late ? kLateFloorPpm : kMaxSlewPpm) / kMillion;
        if (!byReports && ((slopes->least <= slew && slopes->most >= -slew) || std::abs(slope) > kMaxEarlyDrift ||
                           (track.report && !windowsAlone && std::abs(slope) < kReportedFloorDrift) ||
                           (!sparse && slopes->most - slopes->least > std::abs(slope) && !FloorLeavesChance(groups, slew)) ||
                           (late && !slopes->scattered)))
            return;
        // The track is re-anchored where the lowest line at that rate under every group puts it.
        const int64_t fitted = LowestUnder(groups, slope, media);
        // A new run at that rate, as a rate that the run's windows find begins one, which stands on the line from its start.
        // Its groups go on measuring in it, since their delays are against the sdp's rate.
        const int64_t line = anchor.Line(media);
        std::vector<TPoint> kept = std::move(groups);
        const int64_t keptLength = anchor.floorLength;
        anchor.ratio = 1 + slope;
        NewRun(anchor, media, arrival);
        anchor.base = line + std::clamp(fitted - line, -kReanchorMost, kReanchorMost);
        anchor.floor = std::move(kept);
        anchor.floorLength = keptLength;
        anchor.rateMeasured = anchor.floorRateTaken = true;
        return;
    }
    if (said)
        SayRate(anchor, track, true);
}

// Whether the line of the groups' least delays leaves the slew by more than their scatter about it could tilt it by chance. The
// bounds of the groups take the worst that any of them may lie above the floor for every two of them, and narrow slowly; the
// line through them all strays from the clock's by the scatter that the jitter gave them, over how widely they spread, so that
// under 20 to 60 ms of jitter a clock 0.3 % off is known to be off some seconds before the bounds know its rate within half of
// itself.
bool MediaClock::FloorLeavesChance(const std::vector<TPoint>& groups, double slew)
{
    if (groups.size() < 2 * kFloorGroups)
        return false;
    const TLine line = FitLine(groups.begin(), groups.end());
    double middle = 0;
    for (const TPoint& group : groups)
        middle += static_cast<double>(group.media) / static_cast<double>(groups.size());
    double off = 0;
    double spread = 0;
    for (const TPoint& group : groups)
    {
        off += line.OffBy(group) * line.OffBy(group);
        spread += (static_cast<double>(group.media) - middle) * (static_cast<double>(group.media) - middle);
    }
    const double error = std::sqrt(off / static_cast<double>(groups.size() - 2) / spread);
    return std::abs(line.slope) - slew > kFloorChance * error;
}

// Through a link that holds what it is sent, the run's windows take the rate from the teeth of their sawtooth, or from their
// own line where no teeth show; under a jitter beside the hold that line may lie some tenths of a percent off the clock, and
// the windows, whose measure begins again each time they leave it, never make it right, so that the track drifts from its
// arrivals by what the rate lacks, beyond what the slew follows. The least delay of each group lies above the clock's line by
// no more than a frame's spacing that it waited for its release, and the jitter beside: the groups' bounds, as wide as the
// holds make them, close in as the run grows, and a rate in use that they leave out, or none where they leave every rate within
// the slew out, is taken at their likeliest slope, where the lowest line under the groups at that slope puts the track. A sound
// that the order carries runs at the order's rate against its pictures, whose own check makes that right.
void MediaClock::CheckHeldRate(TAnchor& anchor, TTrack& track, int64_t media)
{
    std::vector<TPoint>& groups = anchor.floor;
    const int64_t spans = groups.back().media - groups.front().media;
    const bool bunched = std::ranges::all_of(anchor.points, &TPoint::bunched);
    // On one connection that orders the tracks, as RTSP over TCP, windows that all came in bunches are the releases of the link
    // that holds what it is sent: their teeth give the rate, and the order carries the sound by its pictures, so the groups
    // wait for their half minute. Where nothing orders the tracks, as over UDP, the edge of the groups' lower hull gives a first
    // rate from their first seconds, and follows them until it is said.
    const bool apart = track.lastPosition == 0 && Other(track).lastPosition == 0;
    const bool edge = bunched && apart;
    const bool early = !track.report && anchor.ratio == 1 && (edge || !bunched);
    if (track.carriedByOrder || spans < (early || anchor.floorRateRough ? kHeldFirstSpan : kFloorFirstSpan))
        return;
    const std::optional<TSlopes> slopes = FloorSlopes(groups);
    if (!slopes)
    {
        if (spans >= kFloorFirstSpan)
            groups.erase(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(groups.size() / 2));
        return;
    }
    const double inUse = anchor.ratio - 1;
    const double slew = static_cast<double>(kMaxSlewPpm) / kMillion;
    const bool said = groups.back().media - groups.front().media >= kRateSaidSpan;
    const double likeliest = edge ? slopes->under : slopes->likeliest;
    if (inUse >= slopes->least && inUse <= slopes->most)
    {
        // A rough first rate is made exact as the groups grow, where the track stands: the slew takes up what it drifted by.
        if (anchor.floorRateRough && std::abs(likeliest - inUse) * kMillion > kRoughRateStep)
            Rebase(anchor, media, 1 + likeliest);
        anchor.floorRateRough &= !said;
        if (said && anchor.floorRateTaken)
            SayRate(anchor, track, true);
        return;
    }
    if (anchor.ratio == 1 && slopes->least <= slew && slopes->most >= -slew)
        return;
    const double slope = likeliest;
    if (early && edge ? !ClockCanRunAt(1 + slope) : std::abs(slope) > kMaxEarlyDrift)
        return;
    const int64_t fitted = LowestUnder(groups, slope, media);
    const int64_t line = anchor.Line(media);
    // A rate that the groups took before is made exact where the track stands, as the bounds narrow, and the slew takes up the
    // little that it drifted by: only a first rate re-anchors the track.
    Rebase(anchor, media, 1 + slope);
    const int64_t move = anchor.floorRateTaken ? 0 : std::clamp(fitted - line, -kReanchorMost, kReanchorMost);
    anchor.base += move;
    MoveSoundWithPictures(track, true, move);
    anchor.floorRateRough = apart && (anchor.floorRateRough || !anchor.floorRateTaken) && spans < kFloorFirstSpan && !said;
    anchor.rateMeasured = anchor.floorRateTaken = true;
    if (said)
        SayRate(anchor, track, true);
}

// The groups of a run's floor begin once its first seconds settled, as a queue that drains. Behind a link that holds what it is
// sent, where nothing orders the tracks (as over UDP), each release lets go of all that waited, and the least delay of each
// group is that of the frame sent just before its release from the first releases on. A clock off makes them stairs a frame
// spacing high, one every spacing over its drift a second (8 s for pictures 0.5 % off at 25 a second), and only their teeth lie
// on its line: its rate shows at the second tooth that the groups hold. There they begin as soon as the holds show, half a
// second in, so as to hold a tooth of the first seconds too.
int64_t MediaClock::FloorSettle(const TTrack& track) const
{
    const bool apart = track.lastPosition == 0 && Other(track).lastPosition == 0;
    return track.held && apart ? kHeldSettle : kSettle / 2;
}

int64_t MediaClock::LowestUnder(const std::vector<TPoint>& groups, double slope, int64_t media)
{
    int64_t lowest = kNoDelay;
    for (const TPoint& group : groups)
        lowest = std::min(lowest, group.delay - static_cast<int64_t>(slope * static_cast<double>(group.media)));
    return lowest + static_cast<int64_t>(slope * static_cast<double>(media)) + media;
}

// A track whose frames lie half a second or more apart has a block in each group: the floor of its delays (arrival less media
// time) at `media` is the lowest line under the groups at the likeliest slope, within the slew of its anchor's rate.
std::optional<int64_t> MediaClock::FloorAt(const TAnchor& anchor, const TTrack& track, int64_t media)
{
    if (track.leastSpacing < kEarlyWindow || anchor.floor.size() < kSparsePoints)
        return std::nullopt;
    const std::optional<TSlopes> slopes = FloorSlopes(anchor.floor);
    if (!slopes)
        return std::nullopt;
    const double slew = static_cast<double>(kMaxSlewPpm) / kMillion;
    const double slope = std::clamp(slopes->likeliest, anchor.ratio - 1 - slew, anchor.ratio - 1 + slew);
    const auto above = [slope](const TPoint& group) {
        return group.delay - static_cast<int64_t>(slope * static_cast<double>(group.media));
    };
    int64_t lowest = anchor.floorFrames > 0 ? above(anchor.floorGroup) : kNoDelay;
    for (const TPoint& group : anchor.floor)
        lowest = std::min(lowest, above(group));
    return lowest + static_cast<int64_t>(slope * static_cast<double>(media));
}

// The least delay of each half second of the track's media time, against the rate of the sdp, of its last kPairKept half
// seconds, and its frames of each half second of the server's time; a pause of the track, or a step back of its media time,
// begins them again.
void MediaClock::NotePairing(TAnchor& anchor, int64_t media, int64_t arrival)
{
    const int64_t delay = arrival - media;
    const bool open = anchor.pairGroup.delay != kNoDelay;
    if (open && (media < anchor.pairGroup.media - kEarlyWindow || media - anchor.pairGroup.media > kLeanPause))
    {
        anchor.pairing.clear();
        anchor.pairGroup = {.delay = kNoDelay};
        anchor.pairFrames = 0;
        anchor.onFloor = false;
        anchor.arrivalMeans.clear();
        anchor.arrivalMean = {};
    }
    const int64_t index = arrival / kEarlyWindow;
    if (index != anchor.arrivalMean.index)
    {
        if (anchor.arrivalMean.frames > 0)
            anchor.arrivalMeans.push_back(anchor.arrivalMean);
        if (anchor.arrivalMeans.size() > kPairKept)
            anchor.arrivalMeans.erase(anchor.arrivalMeans.begin());
        anchor.arrivalMean = {.index = index};
    }
    anchor.arrivalMean.media += static_cast<double>(media);
    anchor.arrivalMean.delay += static_cast<double>(delay);
    ++anchor.arrivalMean.frames;
    if (anchor.pairGroup.delay != kNoDelay && media / kEarlyWindow <= anchor.pairGroup.media / kEarlyWindow)
    {
        if (delay < anchor.pairGroup.delay)
            anchor.pairGroup = {media, delay};
        ++anchor.pairFrames;
        return;
    }
    if (anchor.pairGroup.delay != kNoDelay && anchor.pairFrames >= kFloorFrames)
    {
        anchor.pairing.push_back(anchor.pairGroup);
        if (anchor.pairing.size() > kPairKept)
            anchor.pairing.erase(anchor.pairing.begin());
        MeasureFloor(anchor);
    }
    anchor.pairGroup = {media, delay};
    anchor.pairFrames = 1;
}

// The lowest line under the least delays of the track's last half seconds, at the slope of their line, where they lie more than
// a calm link's above it and move by more than that from one half second to the next, and none lies above it by more than a
// quarter of a second.
void MediaClock::MeasureFloor(TAnchor& anchor)
{
    const std::vector<TPoint>& groups = anchor.pairing;
    // A rise of the link's delay lifts every group after it above the floor by more than any jitter does: the track stands on
    // the floor of before until its anchor takes the rise as a step, and the floor with it (StepFloor), for as long as its late
    // windows can take to show it.
    const auto floorAt = [&anchor](const TPoint& group) {
        return anchor.floorLowest + static_cast<int64_t>(anchor.floorSlope * static_cast<double>(group.media));
    };
    if (anchor.onFloor && !groups.empty() && groups.back().delay - floorAt(groups.back()) > kJumpLimit &&
        anchor.pairRisen < kPairGroups)
    {
        ++anchor.pairRisen;
        return;
    }
    anchor.pairRisen = 0;
    anchor.onFloor = false;
    if (groups.size() < kPairGroups)
        return;
    // A clock that changed its rate bends the line of its least delays: the newer half of them, where they leave the slope of
    // them all by more than twice the slew, measure on.
    auto from = groups.begin();
    TLine line = FitLine(from, groups.end());
    while (groups.end() - from >= static_cast<std::ptrdiff_t>(2 * kPairGroups))
    {
        const auto newer = from + (groups.end() - from) / 2;
        const TLine since = FitLine(newer, groups.end());
        if (std::abs(since.slope - line.slope) * kMillion <= static_cast<double>(kLateFloorPpm))
            break;
        from = newer;
        line = since;
    }
    int64_t lowest = kNoDelay, highest = INT64_MIN;
    double sum = 0;
    for (auto group = from; group != groups.end(); ++group)
    {
        const int64_t above = group->delay - static_cast<int64_t>(line.slope * static_cast<double>(group->media));
        lowest = std::min(lowest, above);
        highest = std::max(highest, above);
        sum += static_cast<double>(above);
    }
    // A server or a link that stood still for longer than a jitter holds a frame tilts their line: the anchor follows it.
    if (highest - lowest > kJumpLimit)
        return;
    // A calm link's least delays lie on their floor within a few milliseconds, and move little from one half second to the
    // next, as those of a clock that changed its rate do, off the line of them all; under such a jitter they move by tens of
    // milliseconds.
    int64_t moves = 0;
    for (auto group = std::next(from); group != groups.end(); ++group)
        moves += std::abs(group->delay - std::prev(group)->delay);
    if (sum / static_cast<double>(groups.end() - from) - static_cast<double>(lowest) <= static_cast<double>(kPairHeight) ||
        moves <= kPairMoves * (groups.end() - from - 1))
        return;
    anchor.onFloor = true;
    anchor.floorSlope = line.slope;
    anchor.floorLowest = lowest;
}

std::optional<double> MediaClock::AboveOther(const TAnchor& anchor, const TAnchor& other)
{
    const auto above = [](const TAnchor& of, const TArrivalMean& mean) {
        return (mean.delay - mean.media * of.floorSlope) / mean.frames - static_cast<double>(of.floorLowest);
    };
    // Floors whose slopes are off, as after a change of a clock's rate, drift apart: the line of the differences, at the last of
    // those half seconds, is how far apart they stand there.
    std::vector<TPoint> apart;
    auto theirs = other.arrivalMeans.begin();
    for (const TArrivalMean& mine : anchor.arrivalMeans)
    {
        while (theirs != other.arrivalMeans.end() && theirs->index < mine.index)
            ++theirs;
        if (theirs == other.arrivalMeans.end())
            break;
        // A half second whose frames the one track's step moved, and the other's not, as one across the rise of the link's
        // delay may be, lies apart by about the step, further than the jitter puts the tracks' means.
        const int64_t difference = std::llround(above(anchor, mine) - above(other, *theirs));
        if (theirs->index == mine.index && std::abs(difference) <= kJumpLimit)
            apart.push_back({mine.index, difference});
    }
    if (apart.size() < kPairGroups)
        return std::nullopt;
    const TLine line = FitLine(apart.begin(), apart.end());
    return static_cast<double>(line.origin.delay) + line.intercept +
           line.slope * static_cast<double>(apart.back().media - line.origin.media);
}

// Under jitter that scatters the least delays of a track's windows by tens of milliseconds, as 100 to 300 ms of it does on one
// connection where a late frame holds back those behind it, each track's anchor stands above the floor of its delays by what its
// windows' least delays lie above it, which depends on how many frames a window holds: the pictures' and the sound's stand apart
// by tens of milliseconds, though the two come over one link, whose floor is theirs alike. Without reports, a track whose own
// anchor places it then stands on the lowest line under the least delays of its last half seconds, at the slope of their line
// (MeasureFloor), so that a clock off that its windows have not found yet moves along its floor as it runs. The lowest of a
// track's least delays is a rare draw, which lies above the link's floor by a chance of its own: the frames of both tracks that
// came in the same half seconds drew the link's delays alike, and what the one's lay above its floor less what the other's did,
// over those half seconds, is what the one's floor lies below the other's. Each takes half of it, and the two stand on one
// floor. A track alone, or in long blocks (FloorAt), is left as its anchor places it.
int64_t MediaClock::PairedFloor(const TTrack& track, int64_t media) const
{
    const TAnchor& anchor = track.own;
    const TTrack& other = Other(track);
    const auto releasedApart = [](const TTrack& each) {
        return each.held && each.own.floorReleases > 0 &&
               (each.own.lastMedia - each.own.floorFrom) / each.own.floorReleases >= kLinkRelease;
    };
    if (!anchor.onFloor || !other.IsThere() || !other.own.set || track.report || other.report ||
        track.leastSpacing >= kEarlyWindow || anchor.drained || releasedApart(track) || releasedApart(other))
        return 0;
    int64_t floor = media + anchor.floorLowest + static_cast<int64_t>(anchor.floorSlope * static_cast<double>(media));
    if (other.own.onFloor && other.leastSpacing < kEarlyWindow)
        floor += static_cast<int64_t>(AboveOther(anchor, other.own).value_or(0) / 2);
    return std::clamp(floor - anchor.Line(media), -kReanchorMost, kReanchorMost);
}

// The groups before the rise lay on the floor of the link as it was: moved by the step, they go on under the groups since, on the
// floor as it is now, and so do the means of its half seconds before the rise, which the other track's pairs with.
void MediaClock::StepFloor(TAnchor& anchor, int64_t step)
{
    if (!anchor.onFloor || anchor.pairRisen == 0 || anchor.pairRisen > anchor.pairing.size())
        return;
    const auto risen = anchor.pairing.end() - static_cast<std::ptrdiff_t>(anchor.pairRisen);
    const auto since = static_cast<double>(risen->media);
    for (auto group = anchor.pairing.begin(); group != risen; ++group)
        group->delay += step;
    for (TArrivalMean& mean : anchor.arrivalMeans)
        if (mean.media < since * mean.frames)
            mean.delay += static_cast<double>(step) * mean.frames;
    anchor.floorLowest += step;
    anchor.pairRisen = 0;
}

// What a clock did across a pause of its track is no rate: the groups begin again after it.
void MediaClock::ForgetFloor(TAnchor& anchor)
{
    anchor.floor.clear();
    anchor.floorGroup = {.delay = kNoDelay};
    anchor.floorFrames = 0;
    anchor.floorLength = 0;
    anchor.floorReleases = 0;
}

// Each group's least delay lies above the clock's line by no more than the worst that any lies above the line under them all
// (the edge of their lower hull over their middle), and a few milliseconds for the noise of that line: two groups then bound the
// clock's slope by what lies between their delays, less or more than that, over the media time between them.
auto MediaClock::FloorSlopes(const std::vector<TPoint>& groups) -> std::optional<TSlopes>
{
    std::vector<TPoint> hull;
    const auto below = [](const TPoint& from, const TPoint& via, const TPoint& to) {
        return static_cast<__int128>(via.media - from.media) * (to.delay - from.delay) -
                   static_cast<__int128>(via.delay - from.delay) * (to.media - from.media) >
               0;
    };
    for (const TPoint& group : groups)
    {
        while (hull.size() >= 2 && !below(hull[hull.size() - 2], hull.back(), group))
            hull.pop_back();
        hull.push_back(group);
    }
    const int64_t middle = (groups.front().media + groups.back().media) / 2;
    size_t edge = 0;
    while (edge + 2 < hull.size() && hull[edge + 1].media < middle)
        ++edge;
    if (hull.size() < 2 || hull[edge + 1].media <= hull[edge].media)
        return std::nullopt;
    const TLine under{hull[edge],
                      static_cast<double>(hull[edge + 1].delay - hull[edge].delay) /
                          static_cast<double>(hull[edge + 1].media - hull[edge].media),
                      0};
    double noise = 0;
    for (const TPoint& group : groups)
        noise = std::max(noise, under.OffBy(group));
    const bool scattered = noise > static_cast<double>(kDelayNoise);
    // The worst of few groups may lie well below the worst that such a jitter gives: the fewer, the wider the noise is taken.
    noise =
        noise * (1 + static_cast<double>(kFloorGroups) / static_cast<double>(groups.size())) + static_cast<double>(kEarlyNoise);
    double least = -1, most = 1;
    for (auto from = groups.begin(); from != groups.end(); ++from)
        for (auto to = std::next(from); to != groups.end(); ++to)
        {
            const auto apart = static_cast<double>(to->media - from->media);
            const auto rise = static_cast<double>(to->delay - from->delay);
            least = std::max(least, (rise - noise) / apart);
            most = std::min(most, (rise + noise) / apart);
        }
    if (least > most)
        return std::nullopt;
    // The least delays of many groups lie above the line by what is much alike from group to group: their own line is nearer
    // the clock's than any edge of their hull, which two of them make.
    return TSlopes{least, most, std::clamp(FitLine(groups.begin(), groups.end()).slope, least, most), scattered,
                   std::clamp(under.slope, least, most)};
}

// Whether the groups of the run's floor from `from` on, over the media time of the windows that found that slope of the clock's
// delays, allow it: those of a clock that changed its rate within the run lie on it since the change. Under a calm link, or
// where they are too few, or no line lies under them within their noise, they tell nothing against it.
bool MediaClock::FloorAllows(const TAnchor& anchor, double slope, int64_t from)
{
    const auto first = std::ranges::find_if(anchor.floor, [from](const TPoint& group) { return group.media >= from; });
    if (anchor.floor.end() - first < static_cast<std::ptrdiff_t>(kFloorGroups))
        return true;
    const std::optional<TSlopes> slopes = FloorSlopes({first, anchor.floor.end()});
    return !slopes || !slopes->scattered || (slope >= slopes->least && slope <= slopes->most);
}

// The least delays of the windows of a clock at another rate than it says, under bursts, make a sawtooth above its line: each
// release lets through a frame taken a little later (or earlier) after the last release than the one before, until a frame more
// (or one less) fits between two releases and the delay drops (or rises) by a spacing. The frames at those teeth came just after
// (or before) a release, and lie on the line. `fits`: every window lies within `slack` above the lower hull of them all; the line
// is given once it has two teeth the same way, and none the other, by the fit through the windows at the teeth.
auto MediaClock::LowerLine(const std::vector<TPoint>& points, int64_t slack, bool& fits) -> std::optional<TLine>
{
    std::vector<TPoint> sorted = points;
    std::ranges::sort(sorted, {}, &TPoint::media);
    const TPoint first = sorted.front();
    const auto x = [&](const TPoint& point) { return static_cast<double>(point.media - first.media); };
    const auto y = [&](const TPoint& point) { return static_cast<double>(point.delay - first.delay); };
    std::vector<TPoint> hull;
    for (const TPoint& point : sorted)
    {
        while (hull.size() >= 2)
        {
            const TPoint& a = hull[hull.size() - 2];
            const TPoint& b = hull.back();
            if ((x(b) - x(a)) * (y(point) - y(a)) - (y(b) - y(a)) * (x(point) - x(a)) > 0)
                break;
            hull.pop_back();
        }
        hull.push_back(point);
    }
    // The edge of the hull over the windows' middle: the line under them all that lies highest there.
    double middle = 0;
    for (const TPoint& point : sorted)
        middle += x(point) / static_cast<double>(sorted.size());
    size_t edge = 0;
    while (edge + 2 < hull.size() && x(hull[edge + 1]) < middle)
        ++edge;
    const double run = x(hull[edge + 1]) - x(hull[edge]);
    if (run <= 0)
        return std::nullopt;
    const TLine under{hull[edge], (y(hull[edge + 1]) - y(hull[edge])) / run, 0};
    fits = std::ranges::all_of(sorted, [&](const TPoint& point) { return under.OffBy(point) <= static_cast<double>(slack); });
    if (!fits)
        return std::nullopt;

    // Where the frames came a little later after each release than the one before, the delays drop at each tooth, and the
    // window after it lies on the line; where they came a little earlier, the delays rise, and the window before it does.
    const double tooth = static_cast<double>(slack) / 2;
    int side = 0;
    std::vector<TPoint> teeth;
    for (size_t at = 1; at < sorted.size(); ++at)
    {
        const double jump = under.OffBy(sorted[at]) - under.OffBy(sorted[at - 1]);
        if (std::abs(jump) <= tooth)
            continue;
        const int way = jump < 0 ? -1 : 1;
        if (std::exchange(side, way) != way && !teeth.empty())
            return std::nullopt;
        teeth.push_back(way < 0 ? sorted[at] : sorted[at - 1]);
    }
    if (teeth.size() < 2)
        return std::nullopt;
    // The teeth's line lies under every window, within the noise, as the clock's does.
    const TLine line = FitLine(teeth.begin(), teeth.end());
    if (std::abs(line.slope) > kMaxEarlyDrift || !std::ranges::all_of(sorted, [&](const TPoint& point) {
            return std::abs(line.OffBy(point) - static_cast<double>(slack) / 2) <= static_cast<double>(slack) / 2 + kDelayNoise;
        }))
        return std::nullopt;
    return line;
}

// Least squares, from the first point.
auto MediaClock::FitLine(std::vector<TPoint>::const_iterator begin, std::vector<TPoint>::const_iterator end) -> TLine
{
    const TPoint origin = *begin;
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (auto point = begin; point != end; ++point)
    {
        const auto x = static_cast<double>(point->media - origin.media);
        const auto y = static_cast<double>(point->delay - origin.delay);
        sumX += x, sumY += y, sumXX += x * x, sumXY += x * y;
    }
    const auto count = static_cast<double>(end - begin);
    const double spread = count * sumXX - sumX * sumX;
    const double slope = spread > 0 ? (count * sumXY - sumX * sumY) / spread : 0;
    return {origin, slope, (sumY - slope * sumX) / count};
}

double MediaClock::TLine::OffBy(const TPoint& point) const
{
    return static_cast<double>(point.delay - origin.delay) -
           (intercept + slope * static_cast<double>(point.media - origin.media));
}

// The line keeps its place at `media` and takes the new ratio from there; the delays are those against it, the run's too.
void MediaClock::Rebase(TAnchor& anchor, int64_t media, double ratio) const
{
    const TAnchor old = anchor;
    const auto moved = [&](int64_t delay, int64_t at) {
        return delay + Scale(at - old.baseMedia, old.ratio) - Scale(at - media, ratio);
    };
    anchor.base = old.Line(media);
    anchor.baseMedia = media;
    anchor.ratio = ratio;
    anchor.window.delay = moved(old.window.delay, old.window.media);
    anchor.earlier = moved(old.earlier, old.window.media);
    anchor.windowFirst.delay = moved(old.windowFirst.delay, old.windowFirst.media);
    anchor.runDelay = moved(old.runDelay, old.runStart);
    anchor.lastDelay = moved(old.lastDelay, old.lastMedia);
    anchor.earlyWindow.delay = moved(old.earlyWindow.delay, old.earlyWindow.media);
    anchor.earlySum += old.earlyFrames * (anchor.earlyWindow.delay - old.earlyWindow.delay);
    anchor.calmWindow.delay = moved(old.calmWindow.delay, old.calmWindow.media);
    anchor.calmSum += old.calmFrames * (anchor.calmWindow.delay - old.calmWindow.delay);
    anchor.windowSum += old.windowFrames * (anchor.window.delay - old.window.delay);
    for (TPoint* point : {&anchor.orderWindow, &anchor.orderEarlier, &anchor.lastWindow})
        if (point->delay != kNoDelay)
            point->delay = moved(point->delay, point->media);
    for (std::vector<TPoint>* points : {&anchor.points, &anchor.early, &anchor.lean, &anchor.calm})
        for (TPoint& point : *points)
            point.delay = moved(point.delay, point.media);
    anchor.leanTries.clear();
    if (anchor.leanGroup.delay != kNoDelay)
        anchor.leanGroup.delay = moved(anchor.leanGroup.delay, anchor.leanGroup.media);
    anchor.leanSum += anchor.leanFrames * (anchor.leanGroup.delay - old.leanGroup.delay);
    for (TLateRead& each : anchor.lateRead)
        for (TPoint* point : {&each.least, &each.mean})
            point->delay = moved(point->delay, point->media);
}

// A run begun again at a frame of a queue that drains, the least delayed so far: the anchor keeps its line and what the order of
// the connection bounded it by, and takes the frame as a run's first seconds do; what the windows measured was of the queue.
void MediaClock::BeginAt(TAnchor& anchor, int64_t media, int64_t arrival)
{
    const int64_t delay = anchor.DelayOf(media, arrival);
    anchor.base = std::min(anchor.base, delay);
    anchor.runStart = anchor.lastMedia = media;
    anchor.runDelay = anchor.lastDelay = delay;
    anchor.lastArrival = arrival;
    anchor.windowStart = anchor.windowEnd = arrival;
    anchor.window = anchor.windowFirst = {media, delay};
    anchor.windowMediaEnd = media;
    anchor.windowFrames = 1;
    anchor.windowBunched = 0;
    anchor.windowSum = delay;
    anchor.lastWindow = {.delay = kNoDelay};
    anchor.earlier = delay;
    anchor.points.clear();
    anchor.lateWindows = 0;
    anchor.early.clear();
    anchor.earlyIndex = -1;
    anchor.earlyPaused = false;
    anchor.calm.clear();
    anchor.calmIndex = -1;
    anchor.calmPaused = false;
    anchor.lateRead.clear();
    anchor.earlySide = 0;
    anchor.earlyRateTaken = false;
    anchor.earlyShared = false;
    anchor.leftLine = false;
    ForgetFloor(anchor);
    anchor.floorRateTaken = false;
    anchor.floorRateRough = false;
}

// A step back that the late windows showed lifted the least delays by as much as they lay above the line of before: the new run
// begins on that line moved by the step, and not at the arrival of its first frame, which the jitter may have delayed by more,
// and it settles from there on the frames that come less delayed.
void MediaClock::StepBack(TAnchor& anchor, int64_t media, int64_t arrival) const
{
    const std::optional<int64_t> step = std::exchange(anchor.lateStep, std::nullopt);
    const int64_t line = anchor.Line(media);
    NewRun(anchor, media, arrival);
    if (step)
        anchor.base = std::min(anchor.base, line + *step);
}

void MediaClock::NewRun(TAnchor& anchor, int64_t media, int64_t arrival) const
{
    anchor.set = true;
    anchor.baseMedia = media;
    anchor.base = arrival;
    anchor.runStart = media;
    anchor.runDelay = arrival;
    anchor.lastMedia = anchor.slewedTo = media;
    anchor.lastDelay = arrival;
    anchor.lastArrival = arrival;
    anchor.drained = false;
    anchor.windowStart = anchor.windowEnd = arrival;
    anchor.window = {media, arrival};
    anchor.windowFirst = anchor.window;
    anchor.windowMediaEnd = media;
    anchor.windowFrames = 1;
    anchor.windowBunched = 0;
    anchor.windowSum = arrival;
    anchor.lastWindow = {.delay = kNoDelay};
    anchor.earlier = arrival;
    anchor.points.clear();
    anchor.lateWindows = 0;
    anchor.early.clear();
    anchor.earlyIndex = -1;
    anchor.earlyPaused = false;
    anchor.calm.clear();
    anchor.calmIndex = -1;
    anchor.calmPaused = false;
    anchor.lateRead.clear();
    anchor.earlySide = 0;
    anchor.earlyRateTaken = false;
    anchor.earlyShared = false;
    anchor.leftLine = false;
    ForgetFloor(anchor);
    anchor.rateHeld = false;
    anchor.orderWindow = anchor.orderEarlier = {.delay = kNoDelay};
}

// While the tracks are in step, the reports tell of a track's rate; its own anchor then only follows it.
// A rate within the slew is none: it is not said, and a rate that changes beyond the slew from the one said is said again.
void MediaClock::SayRate(const TAnchor& anchor, TTrack& track, bool own)
{
    if (own && IsInStep())
        return;
    const double hz = track.clockRate / anchor.ratio;
    if (own && track.saidRate)
    {
        if (track.saidOwnHz > 0 && IsOffRate(hz / track.saidOwnHz))
        {
            QV_WARNING(kRtspLog,
                       "%s: the clock of its %s track now runs at %.0f Hz against the server's, not at the %.0f Hz found "
                       "before; its times follow the server's clock",
                       m_source.c_str(), track.name, hz, track.saidOwnHz);
            track.saidOwnHz = hz;
        }
        return;
    }
    if (!IsOffRate(anchor.ratio) || std::exchange(own ? track.saidRate : m_saidSharedRate, true))
        return;
    if (own)
    {
        QV_WARNING(kRtspLog,
                   "%s: the clock of its %s track runs at %.0f Hz against the server's, not at the %d Hz of its sdp; its times "
                   "follow the server's clock",
                   m_source.c_str(), track.name, hz, track.clockRate);
        track.saidOwnHz = hz;
    }
    else
        QV_WARNING(kRtspLog,
                   "%s: the clock of its sender reports runs %+.0f ppm from the server's; its times follow the server's clock",
                   m_source.c_str(), (1 / anchor.ratio - 1) * kMillion);
}

// A camera's clocks step together, so it is said once a session.
void MediaClock::SayJump(TTrack& track, int64_t step)
{
    track.stepped = true;
    if (!std::exchange(m_saidJump, true))
        QV_WARNING(kRtspLog, "%s: the clock of its %s track stepped %s by %lld ms; its times follow it from there",
                   m_source.c_str(), track.name, step < 0 ? "back" : "ahead", std::abs(ToMilliseconds(step)));
}

uint64_t RisingTime::Next(uint64_t time)
{
    if (m_last && time <= *m_last && *m_last - time <= kClockStep)
        time = *m_last + 1;
    m_last = time;
    return time;
}
