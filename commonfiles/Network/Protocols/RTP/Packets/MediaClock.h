// The times of a source's frames, taken from the source's own clock: each track's RTP timestamps give the spacing and the
// durations, and an anchor maps them onto the server's ticks, so that the jitter of the network, bursts and a paused process
// move nothing.
//
// A run of frames begins at its least-delayed frame: during the first seconds of a run, a frame that arrives earlier than the
// anchor says moves the anchor to it (its arrival less the media time since the run began). After that the anchor follows the
// smallest delay of the last seconds, by at most kMaxSlewPpm of the media time, in either direction. A track whose frames lie
// half a second or more apart, as long blocks of sound, has one or a few in those seconds, whose least delay is the jitter as it
// fell: once six of its blocks since the run's first seconds show it, its anchor follows the floor of their delays instead, the
// lowest line under them at their likeliest slope within the slew of its rate (FloorAt), so that its line does not wander with
// the jitter. A clock that runs at
// another rate than it says by more than that slew can follow is said once and starts a new run; the rate that was found is kept,
// and the first seconds of no later run take another. The run's windows show such a rate only where their line leaves the slew
// by more than a calm link's noise and by more than the scatter of their least delays could tilt a line of as many windows by
// chance, as that scatter shows in how they moved from window to window under the jitter that the track has seen (ScatterSeen,
// ChanceDrift): under 200 ms of jitter, on one connection that lets no frame overtake another, a window's least delay scatters by
// tens of milliseconds, and since the measure begins again wherever the windows leave their line, half a dozen of them lie on a
// line some tenths of a percent off now and then. A clock that changes its rate within a run, as a crystal that warms up or a
// clock that NTP steers does, leaves the line of the run's windows: the windows since the change lie on a line of their own, and
// once they span some seconds that is the rate taken (KeepSinceRateChange), the track re-anchored where they put it, and each
// change beyond the slew said, as the first rate is. Until then, where the windows of a run's last dozen seconds or more lay on
// their line, two windows that leave it on one side, the last by more than any of those lay off it and by three times the scatter
// seen (the moves from window to window, or the windows' own scatter about that line where more, as a skewed jitter's few far
// windows make it; and the further the window from those windows' middle, the more, as their line is tilted by the same
// scatter), and further than the one before, show the bend: the track is carried on along it at once, from where the two lines
// meet, and each window since makes the bend's place and rate exact until they span enough to measure it alone (FollowBend),
// of a track in many frames a window, beside another that comes steadily, under a jitter of some 60 ms or less.
// The scatter that the windows' first rate is judged by is the moves' too for a run's first windows, which closed before the
// moves from window to window could show it (ChanceOfWindows): their frames alone put it at a half or a quarter of that on one
// connection, and under 100 to 150 ms of jitter a true clock's first windows lay on a line some tenths of a percent off now and
// then.
// The rate before the change is said at the figure of the windows before it, where they are enough to measure it; the rate in
// use, which windows that the change had begun to move may have made exact
// within the slew, blends the two, and is not said (nor, on a new run, a rate in use that the run's windows never held on their
// line). On a calm link, where the least delays of a track's half seconds lie on their floor within a millisecond or so, such
// a change shows first in them, seconds before the windows since it are enough: those since the change lean away from the floor
// of those before, along a line, by more than any of those lay above it, and at a slope beyond twice the slew, and the track
// is moved onto that line at once (FollowLean, LeanSince; of a track placed by its own anchor or by the origins, which the
// lean leaves as any rate that the own anchor takes does, whose frames lie less than half a window apart and come through no
// link that holds them), unless the line lies within the slew of the rate in use.
// The least of a half second's frames lies above the floor as its jitter's width over their number, which the frames' delays
// above it show: under 20 ms of it a dozen pictures' least delays lie within a millisecond of their floor now and then, and a
// few half seconds after them high along a line by chance, so the groups since must lie off the floor by more than that
// chance allows over all of them (kLeanChance), and beyond the spread that that scatter, or theirs about the floor's line, gives
// the slope of a floor of half a dozen of them (FloorTilt). Where one group before lies further above the floor than a calm
// link's noise, as on one connection under heavy jitter a late frame holds back those after it, the lean must leave the floor
// by kLeanTilt times that spread: the half seconds of a sound 1 % slow on its reports under 60 ms of such jitter lean half a
// percent off a floor so tilted now and then. The first groups since a change allow it a second early or more: with
// each group since, the change is placed again where the floor before and the lowest line of the groups after it meet, and the
// track moved onto that bent line (PlaceOwnLean), until the windows since the move make its rate exact and say it; nothing
// is said from the half seconds. Under some 20 ms of jitter the half seconds before a change lie a millisecond or two above
// their floor, as the least of a dozen draws does: there what the lean must leave by chance is their scatter as their own
// distances above the floor show it (DrawnScatter), and the lean must leave the rate in use as well as the floor, which so few
// of them tilt further than their scatter says now and then (LeanBeyond). One of the groups since may lie off the line further
// than that scatter allows, as a draw does one time in twenty or so, where they scatter by no more than under 20 ms of jitter
// (LeanStrays), and of the changes that such drawn floors allow the first is taken, whose line the placing mends. Under more
// jitter, or where one of them lies further above the floor than a calm link's noise and that scatter (DrawnFloor), their
// least delays scatter by more than such a lean, and a floor of a few of them lies off the clock's line by chance: the windows
// alone find the change there, as below.
// A run that began at a rate that a run's windows measured, and whose windows
// find a line beyond the slew from it, shows such a change too, before the windows since it are enough to leave that line: the
// track is re-anchored where the new line puts it, whether the clock turned faster or slower, and the slew has nothing to give
// back. A rate that only the first seconds showed may be made exact by more than the slew with no change of the clock, and keeps
// the track where it stands. The first seconds show a rate by the least delays of their half seconds, once these lie on a line
// that leaves the slew by more than a calm link's noise and by more than the scatter of those least delays could tilt it by
// chance (EarlyBound): the least of a half second's frames scatters as its jitter's width over their number, and the frames'
// delays above it give that width, so that under 100 ms of jitter a line of some tenths of a percent is left to the run's
// windows, and a calm link's is taken at once, from three quarter seconds, before a clock 2 % off has drifted 20 ms: a rise at
// once, and a fall once the other track's first windows show what a queue that drains made both fall by. Under heavy jitter on
// one connection a true clock's half seconds lie on such a line now and then, as those of a clock half a percent off do, so the
// rate taken from them is on trial until the run's windows measure one (CheckEarlyRate): where the half seconds since lie nearer
// where the rate before put them than where it puts them, by more than their scatter, it is given back, and the track goes back
// onto the mean of their least delays at the rate before. A clock slow by some
// percent is taken as the one as fast (ClockCanRunAt: the ratio of the rates, not the slope of the delays, which a slow clock
// makes steeper). A half second that holds a single frame, as those of a sound in blocks of half
// a second or more do, scatters by the whole width, which the half seconds' delays show about their line. Frames that come
// together, as bursts bring them, are no draws of a jitter. A track that pauses in those seconds, as one that comes a second in
// every few, has fewer half seconds in them, and a pause makes its run's windows forget what they measured, so that nothing
// else finds its rate without reports: three half seconds or more that span as long as five side by side draw its line, and
// it looks for them over twice those seconds, the half second that was open at their end closed by its next frame, so that
// the half seconds before and after its first pauses give its rate. Nothing later puts a rate that they took by chance right,
// so their line must leave twice as far what the scatter could tilt it by.
// What both tracks' frames fall by alike in those first seconds, as a queue
// that a busy server drains makes them, is no rate of either clock: only what a track falls by beyond the other's, and where
// the tracks fell together, the run's windows find which clock it was and take its rate where the track stands. A clock that
// steps, ahead or back, by more than a quarter of a second, as a frame shows it that comes that much before its anchor allows (or
// that much earlier at once than the last one came, as in a run's first seconds, beyond what it overtook that one by on the way,
// as over UDP a frame that waited for a late one before it did), whose RTP time lies that much before the last
// one's, or whose RTP time after a pause of its track leaves what its arrival and the other track's say by as much, is no step of
// time: that frame follows the last one by the track's spacing (or, after a pause of the track, lies where its arrival puts it as
// though it came as little delayed as the track's frames come, and the least delayed of the frames of the next kOpening, which
// wait for their places, then places them, as a run's start is placed: SettleStep), and the track's later frames and reports are
// moved by the step, so that its anchors, origin and reports go on as before, nothing is stacked and nothing left out; it is said
// once. What the other track says after a pause is how much later than before the latest of its frames since came, and not only
// its last (NoteLateness): a camera whose process was held up sends what it owes of each track at once, each track's queue at a
// pace of its own, and where the other's has caught up before this track's first frame comes, that frame is as late as the
// other's first were, which is a backlog, no step; so is one that comes later than those, by no more than they came late, where
// they came late by more than a step: this track's queue let go after the other's.
// A frame that comes that much before its anchor allows while its RTP time follows the last one's at the
// track's spacing shows no step but a clock that ran faster than the slew followed, since no frame comes less delayed than
// none: the line through it under the least delays of the first half of its run (its floor groups) is the clock's rate, within
// their scatter over that half, and the run begins again at that frame at that rate, said once as a rate (TakeRateOfEarlyFrame);
// where the run has no such groups yet, it begins again there, unsaid, and its origin and reports hold.
// The track's first report of the stepped clock after such a pause gives the step's size exactly: what it moves the track's
// times by, up to a quarter of a second, is what the arrivals were off, no jump of the reports, and the track goes where the
// report puts it, spread as a re-anchoring is. The frames observed before the step keep the clock of
// before it when they are placed after it, and so does a report of that clock that comes after the step. Smaller steps, a
// congested network and a stall of the server are followed by the slew, or left out; delays that stay a quarter of a second
// higher than the line of the windows before, in each of five windows, are a step back too, and start a new run (where only
// the later of them lie that high, the jitter of the few windows that drew the line tilted it, and nothing stepped; where the
// last lies that high and the first of them lower, the jitter lifted those just before a step: they are of the line before,
// and the five are counted again from the first that lies by the step). A rise of the link's delay that both tracks show is
// one step of both, said once: where one track's own anchor takes it, the other's, whose last late window lies about as far
// above its line, takes it at once, at its last frame, before either track's next frame is placed (FollowOtherStep), and else
// as soon as one of its late windows shows it, within the five windows that its own would take; so the sound is not off its
// pictures by the step while the other counts its own. A run begun at such a step begins on the line of before moved by the
// step that its late windows showed (StepBack), and not at the arrival of its first frame, which the jitter may have delayed
// by more, and settles from there on frames that come less delayed.
// A pause in a track moves nothing: the track takes up its place by its RTP time.
// A sender that starts again (StartAgain) is a new source of its track, a new mapping of its RTP times to the wall time, which
// its receiver put on the track's timeline by a guess: one spacing after the track's latest frame, since its arrivals alone
// cannot tell a short pause from a burst (RtpReceiver). What every frame of the track's last second came late by above its line
// (LagOf: a link that got slower, or a server that reads late for a while) holds the new source's frames too, and is no pause
// of the sender: it is taken off whatever their arrivals show. A first frame that lies within kRestartNoise of that spacing,
// plus the jitter that the track's own arrivals showed over its last seconds (JitterOf: twice how late above its line they came
// on the mean) and that lag, shows no pause: the new source goes on at the spacing from that frame, however late the frame came.
// Beyond that, its first frame lies where its arrival less the lag puts it, as a step's after a pause does, no earlier than one
// spacing after the track's last frame, and the least delayed of its frames of the next second moves it back to where that frame
// puts it (FollowNewSource, SettleStep): after the session's opening those frames are placed as they come, so the first few of
// them lie late until then. Either way, where every frame of that second came later than the track's line by kRestartNoise or
// more beyond the lag, the sender paused within the jitter, by as much as the least delayed of them came late beyond the lag,
// and the new source moves on by that. A lag that begins with the restart is, to the arrivals, such a pause, until it ends or
// the other track shows it: where the other goes on from a source that it had before this restart, what all of its frames of
// that second came late by is a lag too, and moves the new source back by what it adds to the lag of before (where that is
// kRestartNoise or more); and over the new source's first kSettle, until its first report, a frame that comes earlier than
// the new source's line, as those do once the lag ends, moves it back to where it puts it, no further than one spacing after
// the track's last frame (SettleNewSource). The
// new source's first report, at once or seconds later, places it exactly, wherever between that spacing and its first frame's
// arrival (and a second beyond, for a least delay that the slew left late) it puts it: its frames go there at once, or spread as
// a report a little off the course is; pictures that it puts earlier than they lie, as a busy server that read them late leaves
// them, are re-anchored from where they stand, alone, and not held with the other track (MovesBackAlone); and the reports
// measure its rate afresh. A first report that comes before any of the new
// source's frames was placed, as one that the sender sent before its first packet (which its receiver kept until then), is taken
// as the first of them is placed, once the old source's frames that still wait have their places on the line of before: that
// frame begins a course of its own where the report puts it, no less than a spacing after the track's last frame. So a pause
// that the sender made as it restarted is kept, in step with the other track, and nothing is said by the clock: the client says
// the restart. What was known of the source left says nothing of the new one: the origins name RTP times of the sources that
// they came with, and neither date the new source's reports nor give its rate; the track's own anchor measures its rate from the
// new source's first frame on, since that frame's place is a guess that the delays of before would read as a rate; the order of
// the tracks on one connection, which pairs their media times, begins its band again, since that guess moves them against each
// other, and its pairs of before and after would lie on a line tilted by it, a false rate of the sound; and until
// its first report the new source's frames, which lie where their arrival put them and on no wall time of the reports, give the
// shared anchor no delay to follow, which holds its line meanwhile (for kRestartUnreported at most: a new source that never
// reports is followed by its arrivals then). So once each track has a report of its new source, both lie where their reports
// put them, whatever the order in which their packets and reports came. With no reports the arrivals are all there is; a pause
// that the least delayed frame of the new source's first second shows is kept, and one within kRestartNoise is closed. A sender
// that keeps its SSRC and its count and moves its RTP times stepped its clock.
//
// While every track has had a sender report, the tracks share one anchor, on the source's wall clock that the reports give
// (RFC 3550 6.4.1), so that they are in step as the source took them, whatever the delays of each. That anchor's run begins at
// its least-delayed frame, but not at one of a track whose times stand where its last report was held as a single point
// (HeldAsPoint) while the other's stand on their reports: under jitter such a track's delays there are that point's and those of
// a rate not known yet, and a sound whose first report its sender paired off would drag true pictures below the link's floor by
// as much (by 11 to 16 ms under 20 ms of jitter). Before that, where the source gave each track's RTP time at one instant (the
// PLAY answer's RTP-Info, RFC 2326 12.33), they share one anchor on those origins from their first frames, and for good if no
// report comes; origins that put the tracks' arrivals further apart than a sender can lag (some seconds: a camera may encode its
// sound in big blocks, or buffer it) are false, said once and left, as they are once a track's clock steps. The opening's frames
// judge them before the first of them is placed (JudgeOriginsBeforePlacing): the camera's thread places them as soon as the
// opening is over, before it reads any frame that comes after it. They are left too once a track's own anchor finds it at another
// rate than it says (early, where that is surely beyond the slew), but not forgotten: carried at that rate, they still put the
// tracks against each other where the first reports enter (StandOnOrigins), so that a first report that a held link paired off
// moves neither track. Otherwise each track has an anchor of its own, and where one connection carries every track in the order
// in which they were sent, that order bounds each anchor by the others': a frame that came before another track's frame was sent
// no later than it, so its anchor places it no later. Bursts leave each track's least delay late by the part of its own frame
// spacing that fell before each release, and the order takes that back to the spacing between the tracks' frames, which is
// nothing where their frames are taken at the same instants. Nothing orders the tracks over UDP: there each track keeps its own
// least delay, within one frame spacing of its own. A track's reports that jump, or that put its clock at another rate than its
// SDP, are said once; a jump is taken up, so that the track's times keep their course. Their rate is taken from three reports on
// one line, never from a single report that a sender paired off (where the first two came less than a second apart, the one
// between is judged on the line from the first to the third), and a report that moves the track's times by less than a jump moves
// them by the slew. What it moved is of the rate that carried the track to it, and a rate found since keeps nothing of it: the
// track then stands on its last report, unless the two reports before it lie on one line at the rate found, within what reports
// are off and the slew over the time between them, and the last lies off that line by more; its sender paired that one off, and
// the track stands on the line of the report before it (GetWallTime), rather than 20 ms off its pictures until a report after it
// has moved it back by the slew. The pictures, whose rate places the sound too, take the rate of their last two reports before a
// third where their own arrivals bear it out (the least delays of their last half seconds leave the rate in use out, allow the
// two reports' rate and put their likeliest line within twice the slew of it: TakeRateOfTwoReports), as after a first report of
// theirs that lay off, so that the sound does not stand on its own reports for seconds beside pictures that drift by what their
// rate lacks; not through a link that holds what it is sent, whose least delays are its releases'. There the order of the one
// connection judges them instead (TakeRateOfTwoHeldReports, OrderBearsOut): a pair is taken where, at the rate in use, the
// sound has moved past most of a block against its pictures (a clock that runs off does so seconds before its first stair,
// two true clocks that keep one phase never do), and the line that the two reports draw against the other track's last one
// lies among the order's lines where it crosses the sound's report, which lie within kOrderWithin of each other there; a first
// pair paired some 20 ms off leaves them. The sound's last two reports
// give its rate the same way beside pictures that keep to their reports (PicturesKeepTheirReports), so that without RTP-Info a
// sound clock off by tenths of a percent with reports every 10 s does not drift from its pictures until a third report.
// A report off the line by more than a jump, but by no more than a rate can make, waits for the next (TakeJump): one that
// goes on from it, as exactly as reports do, shows a jump, said then; one that leaves the line again the same way, by more than
// that (by less than a jump too, as a new rate makes over a shorter time where a sender's reports come at uneven times), shows a
// clock whose rate changed, and the two give its new rate at once, which re-anchors the track and is said, as the first one is.
// A report that leaves the line by less than a jump begins the line of a new rate, from the report before it, and the reports
// that then go on from the two measure the new rate from the one that left: the one before was of the rate before. The rate
// that the reports gave before is the stretch's without its last report, which may lie past the change by less than reports are
// off. A report that lies off the stretch's line by more than reports are, though by less than the slew lets it, may lie past a
// change too, and the stretch's figure would blend the rates before and after it: the figure waits for the next report, and
// is said where that one goes on from the line or lies off it again as a sender whose reports are that far off makes it.
// A single report off the line does not tell a clock whose rate changed from a report that its sender paired off, but the
// arrivals do: where the track's least delays, over the two seconds before the report against the two seconds before the one
// before it, moved the same way by about as much as it lies off (within 4 ms, or half of that), the report that leaves the line,
// by less than a jump or by as much as a rate makes, is taken as it stands (LeansWith). So it is where the least delays of the
// half seconds between the two reports, against the reports' line, lie nearer a bend than any level line, by more than nine
// times what each scatters about it, and scatter by no more than they do under 20 ms of jitter: level up to a change, then along
// a line to what the report lies off (ChangeBetween). A report that lies off by less than the slew lets it is not so taken: a
// bend of a few milliseconds is what the least delays under such a jitter draw by chance now and then. The track goes onto it
// at once, at the rate since the report before, which the change lies in, or, where the bend shows the change, at the
// rate from the reports' line there to the report (the earliest change that the bend puts within its scatter of the likeliest,
// so that the track takes no more of the new rate than the clock changed by); the next report, which leaves that line the same
// way or goes on from it, gives the new rate exactly. So the track lacks what the new rate makes until the first report after
// the change, and not until the second, and under a jitter that leaves the half seconds near their floor, as 20 ms does, not
// even that much. Through a link that holds what it is sent, each half second's least delay is that of the least delayed frame
// of its releases, a draw of the link's floor: the same draw while the frames leave at the releases' pace, as pictures that
// leave on time stamped by a clock of their own do, so that they bend as a calm link's do, and the bend is taken as there, of a
// report that leaves the line by less than a jump or by as much as a rate makes, once the reports have measured that line (a held
// link's first reports may pair the clocks some 20 ms off). Frames that leave at a pace of their own against
// the releases draw a floor that saws by a frame's spacing, which the scatter rules out; the lean of the two seconds before each
// report (LeansWith) tells nothing there.
// Between two reports, which may come ten seconds apart, the track is carried on its reports' line, which such a clock has left
// at once: 0.5 % over ten seconds is 50 ms. On a calm link the least delays of its half seconds, measured at one rate over the
// run whatever the reports moved, show it within a second or two, as they do on a track's own anchor: those since the change
// lean away from the floor of those before, along a line (LeanSince, which keeps what it found of each change that the half
// seconds allow and takes in only the newest of them at each call), and the track runs from where it left that floor at the
// rate of that line (FollowReportLean). The first groups since a change allow it a second early or more, which takes some of
// the old rate into the new: until the next report, the change is placed again with each group where the floor before and the
// lowest line of the groups after it meet, so that they lie nearest that bent line (PlaceLeanChange). The next report
// confirms it where it lies nearer that line than the reports' line: its
// rate from where the clock left the reports' line to it is the one that the track runs at from it, until the one after gives
// the new rate from two reports; one that lies nearer the reports' line shows a floor that only moved, and the track goes back
// onto that line. Only the reports say the new rate, at their figure. Under jitter the least delays scatter by more than such a
// lean, and the track lacks what the new rate makes until the reports show it, as above; so it does after a step of the clock
// or a new source, which move the arrivals at once, and where the link holds what it is sent or the frames lie half a window
// apart.
// With origins, the pictures' first report dates their instant on the source's wall clock, so that the sound's first
// report gives its rate against them at once, before its reports span enough to measure it, and each report after it
// gives that rate afresh, as the report stands where the pictures stand on their reports' line. But a report is one point,
// which its sender may have paired some milliseconds off (10 ms over the seconds to a first report is a rate 0.4 % off): the
// line from the instant to a single report is the sound's rate where the report before lies on it too, as exactly as reports
// do, and the sound's own arrivals allow it (a report that lies far after the one before tilts the line only a little there),
// or where it lies within the slew of the rate that was in use when the report came, which carried the sound up to it (that of
// the report before, and not its own anchor's, which may not have found a clock that runs off yet); where that rate was held on
// a point before the report, the sound then stands on the report and keeps nothing of where the point's course had it (the
// shared anchor follows both tracks' least delays, and a sound held 10 ms off its line would take true pictures 7 ms below the
// link's floor). Else the sound's own arrivals choose (OriginRateHeld): the least delays of its last half seconds bound its
// rate, ever more narrowly as they add up, within the slew on a calm link long before a second report, and their own line is
// its likeliest; the sound is carried at the rate between the line and the rate in use
// that lies nearest that likeliest, within the bound (or, where the bound leaves both out, at the rate nearest the line that it
// allows), so that the choice follows the bound half second after half second and is not made once. The origins carry it at
// that rate from the instant, and the report moves it from there by the slew, as a report off its track's line does (its first
// too: WallTimeByOrigins), so that no single report tilts the sound. It is its place by the pictures that the sound keeps, and
// the pictures' rate in use places them: where their own least delays show that rate off, as those of a picture clock 0.5 %
// fast whose reports have not measured it yet do, the line is the pictures' as much as the sound's, and the rate in use, the
// likeliest and the bound are taken with what the pictures' times drift by against their arrivals, so that the sound stays
// where the pictures' times stand. Where the pictures' last report lay off their course, that line runs to where the sound's
// times stand beside them, not to its report; once the pictures' rate is found, which moves their times by what the rate that
// was not known drifted them by, it runs to the report again, so that the sound moves with them. A report that comes back to
// its track's course after one that was held as a point off it shows that one's error, and is no jump: a jump is said only
// where a report leaves both the track's course and the line of its last report by more than two reports of one track
// disagree by (JumpOf). Not through a link that holds what it is sent and lets it through at once, as bunches of frames that
// come together over more media time than a busy
// server gathers show, or a track's frames that come only in bunches of a few, one after the other, for a second, as a link
// that holds them for a tenth of a second brings them (where a jitter that holds back the frames behind a late one, as over
// TCP, brings as many of them alone or in twos): such a sender's first reports may pair its clocks some 20 ms off, which
// over those seconds is a rate a
// percent off, and the sound keeps its own rate until its reports measure one, or the order of the tracks' frames gives it
// (below). Through such a link the track whose first report puts every track on the reports enters them where the origins put it
// against the other, and its reports move it from there by the slew, so that no single report moves the tracks apart. The origins
// carry the other track to its report at the rate then known of its clock: one that is found at another rate later, as a picture
// clock 0.5 % fast by its first seconds, puts it elsewhere by what that rate lacked over that span, and the entering track stands
// where they now put it (FollowEntry). Where no origins put the tracks against each other, the first report of three on one line
// places its track on that line, and what the reports before it moved is not kept: a first report that paired the clocks off
// keeps the tracks apart only until the reports after it show it.
//
// On the origins, a track whose clock runs within the slew of its SDP rate would drift from the other track without end, since
// the shared anchor follows what the tracks share and the windows of its own anchor see less than their noise: the line under
// its delays against its origin, over its whole run but the first seconds, gives its rate within a few ppm, and once the tracks'
// lines move them apart by more than their noise (a calm link's, or, under a jitter whose least delays scatter more, three times
// what that scatter, as each track's windows have seen it, moves two lines apart by: DriftNoise), each track is carried at its
// own line's rate from its origin on, once the lines through the least delay of each half second of their frames lie apart the
// same way by more than twice what those least delays' scatter tilts them by, as a short span may tilt them on true clocks
// (DriftBeyondChance): so the lines are measured from 8 s of delays on. A track whose frames lie further apart than its jitter
// is wide, as long blocks of sound or blocks of a tenth of a second under some tens of milliseconds of it, adds less scatter
// there (DrawsApart): each of its frames is a draw of its own, and each end of the line under them is the least of at least a
// window's frames. Nothing says a rate within the slew. Delays that all lie on one line, as arrivals with no jitter at all
// give them, are that line. Where the groups' lines part by three times their tilt, the calm link's noise is enough beside them
// (DriftApart): the noise that the windows' scatter gives swings from one line to the next under 40 to 60 ms of jitter, and held
// back a clock 0.1 % off at each swing.
//
// Through such a link, where one connection carries both tracks in the order sent, each picture came between two blocks of the
// sound, and so was sent between them: the lines that pass between all those pairs, the sound's media time against the
// pictures', have the sound's rate against the pictures for their slope (TOrderBand), whatever the link held and whatever the
// tracks' reports say. A sound clock 0.5 % off moves its 20 ms blocks past the pictures' instants by one every 4 s; where the
// two clocks' instants begin together, as one camera's often do, the first such stair may be the tie of a true clock, and only
// the second tells, unless the lines are held to the instant that the origins name as well: where the sender lets each block of
// sound go as soon as the picture of its instant, the pairs of the first quarter second have that instant between them, and a
// second band keeps the lines that pass through it, within the noise, so that a single stair gives the rate where the sound has
// drifted by more than twice the noise: the first where the instants begin together, after a block's drift, else the first or
// the next, after a block and a half at most (one that lets its sound go later than its pictures, as one that sends each
// block once its last sample is taken, may leave the instant out of its first pairs, and that band is then given up). A
// sender that took its frames before it was asked to send them, as a camera that began when it was described, lets that backlog
// go at once, each track's queue at a pace of its own, and the link brings it in the session's first release, with the frames
// sent at their instants after it: the pairs of that release wait for the next one, whose arrival shows how long the link
// holds, and the frames that lie further than that before the release's newest, and those up to the last pair in it that leaves
// the instant by more than the noise, came from the backlog; their pairs show nothing of the sender's pace, and the band
// through the instant is held to the instant by the pairs of the quarter second after them (EndFirstRelease). A sender held
// up later lets what it owes go the same way: a release whose pairs leave either band is left out whole, the bands kept as they
// stood before it, and a band begins again (or, through the instant, is given up) only where pairs still leave it a second
// after the first did, as a lag of one track that changed or a rate does (KeepsBand). Once
// the slopes between the pairs all lie beyond the slew from the rates in use of both tracks (the sound's own, by its reports,
// origins or arrivals), the sound is carried at the middle of those slopes times the pictures' rate in use, from where the
// origins put it against the pictures, and not from its own report, which may be off (TakeOrderRate); the band through the
// instant, whose middle may lie far from the true slope while its lines lie far apart (as those of a picture clock that is off
// and sent at the server's rate do, whose blocks keep their place against the pictures: its own arrivals find that rate), gives
// it only once its lines lie within 15 ms of its middle where it ends, and then until the other band takes over. Pictures whose
// clock runs off the same way keep the sound with them so, while the reports of one track only have measured its rate, and
// after the origins were left for a rate that a track's own arrivals found, as they still count both tracks from one instant:
// each track then stands on its own anchor, and the sound's runs at the order's rate as it does where the source gives no
// origins (CarryByOrder, below), so that a rate that the pictures' windows took some tenths of a percent off under jitter moves
// both tracks alike; nothing is said for it, as the reports say each rate. With no reports, the origins carry the sound at that
// rate from their instant for as long as they hold the tracks, unless its delays against its origin carry it already (ToShared),
// so that it keeps with its pictures from the stair that gives it, and does not drift by what its clock runs off until the run's
// windows find a rate; those delays take no line while the order carries the sound (TakeDrift), as they would carry a clock off
// beyond the slew at the clamp of the slew. Nothing is said for it either, since the order tells only how the two clocks run
// against each other, and not which of them runs off the server's. The own anchors keep the order meanwhile, so that once the
// origins are left for the rate that the windows of one track find, each track stands where the order held it against the other,
// and the track whose rate the teeth of its windows gave stands on their line (LowerLine): a first rate so moves its anchor as
// far as a re-anchoring does, since the slew followed less than its clock ran off until then. Where the source gives no origins,
// each track's first frame of the first release that brought both counts its media time for the order, as the sender let them go
// about together, until the reports of a track measure its rate (OrderZero: its first reports, which such a link may pair some
// 20 ms off, give none, and a sound 0.5 % off would drift some 55 ms until three reports measured it), or the session's first
// frames of the two tracks where they came one right after the other (NoteRelease): before a link first holds them, frames under
// a jitter of each track's own come alone, and the first release that brings both may begin with a block of sound sent before its
// first picture, which would put that instant a block off, and the band through it would bear out a slope far from the sound's.
// The band through that instant is held to it only where the first pairs bear it out, as with origins. The sound's own anchor
// then runs at the order's rate, from where the band's middle line puts its last frame against the pictures as their own anchor
// places them, up to what a re-anchoring moves, once the pictures' first seconds, which take a rate against the sound's own
// anchor, are over (CarryByOrder); and it keeps to the band itself, without the slew's room. Its windows move it nowhere, since
// their teeth lie above its clock's line by as much as its blocks fall before the releases: a line of theirs within the slew of
// that rate, once they span as long as a rate of the windows is said after, bears it out against the server's clock, and it is
// said once, at the order's figure (Carried); a line beyond the slew is of the pictures' clock, which is the one that runs off:
// the sound runs with the pictures until their own windows find their rate, and the order then gives it its rate again. A clock
// within the slew, and a sound in blocks of a second or more, take nothing from the order; pairs that no line passes between,
// within the few milliseconds by which a sender's threads may hand its packets over out of order (a rate that changed, a lag of
// one track that changed), begin the measure again. While the order carries the sound at another rate than its own reports
// measured, as beside pictures whose clock is off and whose reports have not measured it yet, its next report is judged by the
// line of its reports, and not by where the order's rate carried it (JumpOf): it is no jump, and once the pictures' rate is known
// the sound stands on its reports again.
// A connection that holds nothing orders the tracks' frames all the same, and under jitter the arrivals show a clock some tenths
// of a percent off only after seconds: on the origins the order so carries the sound from the session's first seconds too, until
// the rates in use agree with it (OrderInFirstSeconds).
//
// A link that holds what it is sent for some seconds and lets it through at once is no pause of a track: only a gap in its media
// time, or arrivals that stop for longer than a burst lasts, start the measure of its rate again. Such a pause forgets nothing
// that three of the track's reports on one line measured: where its own anchor runs off that rate by more than the slew, as
// that of a track whose runs are too short to close a rate's windows does, it goes on across the pause at the reports' rate,
// from its last frame before it, so that the frame after the pause is judged where that rate puts it, and the lag that the
// slew left grows no further until it reads as a step. A track whose frames lie half
// a window or more apart, as a sound sent in blocks of seconds, pauses only where a window more than its spacing passes without
// them. A window that holds one of its blocks alone, or a few of them (as blocks of half a second to two seconds give each
// window), gives their delay as the jitter fell and no least delay, and a few such windows lie near a line of any slope by
// chance: a rate is taken from such windows, or made exact by them, only where six or more lie on their line within a few
// milliseconds. So does a window of more frames whose least delay scatters by more than a calm link's, as that of blocks of a
// tenth to a quarter of a second under 60 to 100 ms of jitter does: by the jitter's width (twice what their mean delay lies
// above their least) over their number. Over a long run six such windows still lie on a line beyond the slew by chance now and
// then, and a first rate is taken from them only where the floor of the run's groups (TakeFloorRate) allows it too and leaves
// every rate within the slew out; where three of the track's reports on one line have measured its rate, neither a first rate
// nor one made exact leaves theirs by more than the slew (ReportsDeny).
// Under such bursts a window's least-delayed frame waited for its release by up to a frame spacing, and a clock at another rate
// makes the windows' least delays a sawtooth above its line: only the windows at its teeth lie on the line, and two teeth give
// the rate (LowerLine), which is then followed where the anchor stands; windows within a spacing above the others are no
// congestion. Teeth less than a window apart, as a clock a percent off makes them of blocks of sound, leave the windows on
// their own line within a calm link's noise, and where nothing orders the tracks, as over UDP, a first rate is taken from
// them once they span half of what the run's windows span otherwise (FirstRateFromFewWindows).
// A jitter beside the hold lets a window's frames through apart now and then, and the teeth are then no longer read from those
// windows; but through a link that holds what it is sent, while most of a track's windows came in bunches, they are
// still of its releases, and their teeth are no change of the clock's rate: the rate that the teeth gave is kept, and not left
// for a line that the windows since a tooth draw by themselves (KeepSinceRateChange).
// A jitter beside the hold hides the teeth, and the windows' own line, or a line that they draw between two chance teeth, may lie
// some tenths of a percent off the clock (0.65 % fast for one 0.5 % fast), or find no rate of a clock 0.3 % off, since their
// measure begins again each time they leave their line: the track would drift from its arrivals by what that lacks, beyond the
// slew. So the groups of the run's floor (below) check the rate in use once they span half a minute (CheckHeldRate), or five
// seconds where the windows found none and the track has no reports, unless every window came in bunches over one connection
// that orders the tracks, whose teeth give the rate while the order carries the sound: each group's least delay lies above the
// clock's line by no more than the frame spacing that it waited for its release and the jitter beside, which their bounds allow
// for; a rate that the bounds leave out, or none where they leave every rate within the slew out, is taken at their likeliest
// slope (where every window came in bunches and nothing orders the tracks, as over UDP, the edge of their lower hull over their
// middle, which the teeth of the holds do not tilt as they tilt a line fitted through them all), a first one where the lowest
// line under them at that slope puts the track, and the sound that the order carries moves with its pictures; one that they
// took before is made exact where the track stands, and a first one taken before they span half a minute where nothing orders
// the tracks follows their likeliest slope as they grow, until it is said.
// The windows' teeth do not replace a rate that the groups took with one that the groups leave out.
// A busy server reads each release late by whatever it is late then, alone or for a spell of some releases, and
// lifts every frame of that release off its line by as much, the sound's as the pictures': release by release (the frames of
// either track that came together; a release of some hundred kilobytes is read in pieces, which such a server comes to some
// milliseconds apart, and a gap shorter than a quarter of the most media time of a track that one of the last four releases
// brought, up to 150 ms, begins none: its frames count as come with its first piece, and a track's frames that came in pieces
// of several frames each over 150 ms of its media time show the link's hold as one bunch does), the pictures' mean delay less
// the sound's loses the lateness, whatever its pattern, and
// lies on the line of the pictures' clock against the sound's, since each track's mean is the share of the hold that its
// frames fill, which stays where the track is sent at the link's pace. Where every release of a run's first seconds but the
// first, which may be a part of one, lies on that line within a couple of milliseconds, and the line leaves the slew, it is
// taken at once, as a rate found in the first seconds is (LateReadApart), rather than any line of the pictures' own windows,
// which such reads may put on a line by chance; three releases over a second and a half do, as bursts of a second give them,
// but only while every one of them holds as many blocks of sound: a sound sent at a rate of its own, as by one crystal with the
// pictures, gains or loses a block in a release now and then and its mean steps by half a block, and over so few releases
// those steps and the pictures' may lie on a line that is no rate between the clocks (twice the one crystal's, for one).
// Which clock it is, the arrivals tell only where the sound's releases lie on a line of their own, as where nothing read them
// late, and move more than the pictures' (which stay, where only a few releases tell): that is the sound's clock, and nothing
// is taken. Otherwise the reads move the sound's releases as much as a clock would, a lateness that trends over the first
// seconds among them, and nothing on the arrivals tells the two apart: the pictures take the rate between the tracks, so that
// the tracks stay in step, and the run's windows and the reports make it exact.
// Under jitter, and with no reports for the track (or with them, for a track in long blocks, whose windows take no rate under
// jitter: its own anchor, by which its steps are judged, would else drift from its clock until that read as a step; or with
// reports that have not measured its rate yet, three on one line some 11 s in, on a link that does not hold it, where its
// clock runs off by 0.75 % or more, so that it drifts from them meanwhile by tens of milliseconds: a clock 1-2 % off under
// 60 ms of jitter is so found 6-8 s in rather than 14-16 s, and the reports make it exact), its own arrivals bound its clock's
// rate from under its delays (TakeFloorRate):
// the least delay of each group of its frames since the run's first seconds (half a second of them, or a block of a sound sent
// in long blocks) lies above the clock's line by no more than the worst that any of them lies above the line under them all,
// taken wider while the groups are few; every two groups then bound the slope of the clock's line, and the bounds close in as
// the run grows longer and its groups come nearer the line. A rate beyond the slew is taken once the bounds leave every rate
// within it out (and, where the run's windows would find it soon enough, once they know it within half of itself, or once the
// line through the groups' least delays leaves the slew by more than their scatter about it could tilt it by chance, as that
// scatter puts the error of its slope: FloorLeavesChance, seconds sooner under 20 to 60 ms of jitter), at the line
// of the groups' least delays, as a rate that the windows find: a new run begins at it, standing on the line under the groups,
// whose groups go on measuring. Only a run's first half minute gives a first rate so: later the groups would blend a rate that
// changed within the run with the one before, which the windows tell apart; but where the groups' least delays lie further
// above their line than a calm link's (by more than 10 ms, as under 100 to 300 ms of jitter), the windows find no rate of some
// tenths of a percent for minutes, and the groups take one later too, once their bounds leave out twice the slew: a blend lies
// far nearer the clock than the slew would follow it. A track in long blocks whose reports put its clock beyond the slew takes
// their rate once the groups' bounds allow it, in that half minute or after.
// A clock 0.5 % off is so found within some seconds under 20 ms of jitter, a sound in blocks of 2 s within 20 s, and a true
// clock is given no rate, although its frames, which cannot overtake those sent before them on one connection, may lie near a
// line of another slope for some seconds. The rate is made exact as the bounds leave it out, and said once the
// groups span a minute and a half; the run's windows take it over where they lie on their line, unless the track's frames come
// a window apart, or, where the groups' least delays scatter so, the groups over the windows' media time leave the windows'
// rate out (half a dozen windows lie within 10 ms of a line some tenths of a percent off by chance under such a jitter; those
// since a change of the clock's rate lie on its new rate, and so do the groups since it), and groups that no line lies under
// within their noise, of a clock that changed its rate, measure on from the newer half. Where the tracks fell together in the
// first seconds, as a queue that drains makes them, the windows tell which clock runs off, and a link that holds what it sends
// has rates of its own: it lets a track's frames through in releases a tenth of a second or more of their media time apart.
// A jitter of some hundred milliseconds on one connection, where a late frame holds back those sent after it, brings them in
// bunches too, and such a track counts as held, but a new bunch comes some tens of milliseconds apart on average, and many
// frames alone: the groups take its rate all the same.
// Under such a jitter each track's own anchor, which follows the least delay of its last windows, stands tens of milliseconds
// above the floor of its delays, by how far the least of a window's frames lies above it: a window of 50 pictures lies higher
// than one of 100 blocks of sound, so that two tracks of one camera, whose one link has one floor, stand apart by tens of
// milliseconds although both rates are right. Without reports, a track placed by its own anchor beside the other track stands
// on the floor of its last two minutes instead (PairedFloor): the lowest line under the least delays of its half seconds, at
// the slope of their line, so that the two stand on one floor, and a clock off that its anchor has not found yet moves along
// that floor as it runs. It does where those least delays lie more than 10 ms above that line on average and move by more
// than that from one half second to the next, as under 100 to 300 ms of jitter, and none lies more than a quarter of a second
// above it, as a server or a link that stood still puts them; a calm link's, or those under some 60 ms of jitter, lie near
// their line, and the anchors place the tracks as before; so they do through a link that holds what it is sent. A clock that
// changed its rate bends that line: the newer half of the half seconds, where their slope leaves that of them all by more
// than twice the slew, measure on. The lowest least delay of a track is a rare draw, which lies above the link's floor by a
// chance of its own, some tens of milliseconds apart from the other track's: but the frames of both tracks that came in the
// same half second of the server's time drew the one link's delays alike, so that what the one's lay above its floor, on
// average, less what the other's lay above theirs is how far the two floors stand apart. Along the line of that difference
// over the half seconds that both tracks' frames came in (AboveOther), at the latest of them, each track takes half of it:
// the two stand on one floor, and floors whose slopes differ, as one whose clock changed its rate, keep together. What the
// floor moves a track's line by is spread as a re-anchoring is. A rise of the link's delay lifts every half second after it
// above that floor by more than a quarter of a second: the track stands on the floor of before until its anchor takes the
// rise as a step (for twenty seconds at most), and the half seconds before it are then moved by the step, both tracks' by the
// one figure of the anchor that took it first, so that each floor goes on across the rise and both floors move alike
// (StepFloor); a half second whose two means lie further apart than that, as one across the rise may, pairs nothing. The
// rate that a track's windows before a change of its clock
// measured, which under such a jitter may be a chance line beyond the slew, or far from the clock's, is said only where the
// floor of the run's groups allows it; else the floor's likeliest rate is said, where its bounds leave every rate within the
// slew out, and nothing where they do not: a true clock is given no rate.
//
// A track that moves from one anchor to another may be placed back from where it was: as a sound sent late, that its own anchor
// or its arrival put late, moves back onto the reports. The sound that lies over what was given already is then left out
// (PlaceBlock), said once. Pictures that move back, as pictures sent late do onto the reports, hold every track as much later,
// said once, so that no time goes back and the pictures keep their spacing; the sound, held with them, stays in step and pauses
// once for as long as the hold. The hold is taken back as the slew follows the server's clock, by kMaxSlewPpm of the time that
// passes. What the spread of a track's course gives back (below) brings each frame a little closer to the one before than its
// spacing: that is no move back, and is never held, across a move onto another anchor too; only what lies beyond it holds.
//
// A session's first frames wait for their places until kOpening has passed since the first of them came: the least-delayed
// frame of that window, and not the first that came, then places them all, so that a first frame that the network or a busy
// server delayed is not stamped late, nor out of step with the other track's first frames. The first frames after a step that
// begins a new run (one that only the shared anchor sees, in the first seconds of a track's own run) wait the same way, since
// their run begins there too, and so do the first frames of a track that comes after the opening, which may begin a queue that
// drains, as a camera's that lets the backlog of its sound go after its pictures'. A camera that sends its first seconds late
// and then faster than it takes them keeps the opening open until it has caught up (WatchOpening), up to 10 s. A link that holds
// what it is sent for longer than kOpening lets a single release through in it, whose least-delayed frame, its last, waited for
// the release by up to a frame spacing, above the floor that the next releases may show: an opening whose frames came in one
// release of several frames, followed by a quiet link, waits for the next release and its last piece (AwaitsSecondRelease).
// Under a jitter drawn afresh for each packet, a track's few frames of a quarter second may all lie well above the link's floor
// (six pictures under 100 ms of it, 15 ms on average and 40 ms or more now and then), while the other's many lie near it: over
// UDP without RTP-Info, where each track stands on its own anchor, the less delayed pictures that come later then move their
// line back after the sound was given, by more than a spread takes up in the first seconds. So the session's opening goes on,
// up to a second from its first frame, while the scatter of a track's frames that came apart says that the least of them may
// still lie further above the floor than a few milliseconds (AwaitsFloor): a calm link's opening keeps its quarter second.
//
// A track keeps the course of its RTP times from the frame placed last: what moves the line that places it by a little (a run
// that settles on a least-delayed frame that came late, a rate found in its first seconds, a move onto another anchor, a report
// that places it off the course of the last) is taken up evenly over the next second or more (Spread), so that the pictures keep
// their spacing within a millisecond or so and the sound neither pauses nor lies over itself for it, from the first frame of a
// track that came in the session's opening (only after a pause of the track, or for a track that came after the opening, does
// its first quarter second take its line at once); a move back beyond what a spread takes up holds the tracks, as a move onto
// another anchor does, unsaid, so that no picture is stacked on the one before. Where each track stands on its own anchor, as
// over UDP without RTP-Info, where the few pictures of the opening may all have come 40 ms or more above the link's floor, the
// sound's line did not move with the pictures' own: held with them at once, it would pause for as long as the hold while the
// camera sent it all along. It takes the hold over its next blocks instead, each laid on the one before and lengthened by up to
// a quarter of its length (TakeOthersHold), so that it keeps its place by the pictures within a few blocks, at once where its
// blocks are long, and never pauses for it. A line at another rate than the one that placed
// the frame before (a rate found by the reports, the origins or the track's own arrivals) re-anchors the track once: that move,
// the drift of the rate that was not known, is spread the same way, up to a quarter of a second, and the shared anchor measures
// its windows again. A shared basis entered once the tracks have run settled takes them where they stand, and follows its least
// delay by the slew from there. Through a link that holds what it is sent, both tracks' lines may move back together, each at a
// frame of its own, where they drifted from their arrivals together (as on the origins while the pictures' rate is not known,
// until a rate found late or a frame as early as a step brings them back onto their arrivals): one within what a spread takes
// up, the other beyond it. The hold that the one beyond begins takes up what is left of the other's spread toward later, as much
// as the hold rose (SpreadIntoHold), so that the other is not held and spread for the one move: both keep their place by each
// other where they stood, and come back to their arrival together by the slew. Sound that the order carries with the pictures
// may come as early as a step first, a second or more before any picture does, where each track's jitter is its own: its own run
// begins again on its arrival, and the pictures' own line, where their least delays lie below it by half that move at least,
// moves back with it at once (MovePicturesWithSound), so that neither stands a quarter second off the other meanwhile.
// A track that came after the opening onto the anchor that the other track shares with it joins that track's course instead
// of taking its line at once: where the other's frames still lie off the line, spreading a move of it or about to spread one
// that this track's first frame made, it takes the same offset and takes it up with them, so that it lies where the other's
// frames of the same instants lie from its first frame on (JoinCourse). So does a track that comes back after a pause of its
// own of more than a second, which gives it no course: a rate that its reports gave during the pause moves the line of both
// tracks, and the other, which did not pause, takes that move up over a second or more. The other may not have been placed
// since the line moved, as where a picture comes back before the sound of its burst (the camera's thread takes a picture and
// a block of sound a turn): a line at another rate than the one that placed the other's last frame is then a re-anchoring
// that the other is about to spread, and the track joins it up to what a re-anchoring spreads, not only what a settling does.
//
// The frames that came before such a step, and were observed but not placed yet, as those of the burst that brought it, are
// placed as the clock stood before it: by the anchor that their own clock was on, and not by the new run, which would place them
// as far back as it stepped.
//
// A queue that drains, as a camera's that kept what it took while the server could not read it, brings each frame a little
// earlier than the one before, faster than any clock runs: that is neither a step nor a rate. Each such frame begins the run
// again at itself, the frames wait for their places until the queue is empty, and so the backlog is placed at its RTP spacing,
// ending at its last frame, the least delayed. A track that paused across it, and the frames of a track that came before the
// drained track's on one connection, are placed by it. The windows of a queue that drains faster than any clock runs measure no
// rate, and move no anchor later.
//
// Every track's times rise strictly. Times in units of 100 ns; arrivals and results on the platform's boot time, its ticks and
// the time that the machine spent suspended, which runs on through a suspend as the sources' clocks do: a suspend is to the
// clock what a process held up is.
// A value, used on the thread of its owner alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MediaClock
{
public:
    static constexpr int64_t kMaxSlewPpm = 500;
    static constexpr int64_t kOpening = 2'500'000; // 250 ms, longer than the bursts of a radio link
    // The most that the tracks of a source may lag behind each other and still be put in step: a report whose RTP time lies
    // further from its track's last frame is left, and origins that put the tracks' arrivals further apart are false. So pictures
    // that move back onto the reports hold the tracks by less than that, and the sound of a picture's instant has come at most
    // that long before the picture.
    static constexpr int64_t kMaxTrackLag = 50'000'000; // 5 s

    enum class Track
    {
        Video,
        Audio
    };

    // For each session. A track whose clock rate is not positive is not there. `source` names the session in the log.
    void Start(std::string_view source, int videoClockRate, int audioClockRate);

    // The track's RTP time at the instant at which the other tracks' are theirs, as the PLAY answer's RTP-Info gives it.
    void SetOrigin(Track track, uint32_t rtpTimestamp);

    // `ntpTime` as the report gives it, in NTP format.
    [[gnu::cold]] void AddReport(Track track, uint64_t ntpTime, uint32_t rtpTimestamp);

    // The track's sender started again (RtpReceiver): the next frame observed is a new source's first, which the receiver put on
    // the track's timeline by a guess, and whose place its arrival and its first sender report give.
    void StartAgain(Track track);

    // A packet that ended a frame has come: `mediaTime` is its own time on the track's clock (RtpTimeline), `rtpTimestamp` its
    // timestamp, `arrival` when it came. Each frame that has come is observed before the first of them is placed, so that a
    // burst is judged by its least-delayed frame. `position`: where that packet came among the packets of the one connection
    // that carries every track in the order sent (RTSP over TCP), counted from 1; 0 where nothing orders the tracks.
    void Observe(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t arrival, uint64_t position = 0);
    // The server's time of an instant `within` after the start of a frame whose first packet had this media time and timestamp,
    // strictly after the last that the track was given; nothing for a track that has observed no frame (its clock rate unknown).
    std::optional<int64_t> Place(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within = 0);

    // A block of sound that lasts `duration` by its samples at the rate of its description, placed at the end of its last sample
    // (which the track's clock puts that many samples on at the rate that it runs at), and how much of its start lies over the
    // sound that the track was given already, beyond a millisecond: its user leaves that out, so that no sound is given twice.
    // A block that lies over it whole (`over` at least its duration) is to be left out, and the track keeps the place of the
    // last one that was given. A duration that is not known is placed as Place does.
    // A block whose clock runs slow lasts longer than its samples at the sdp's rate: `under` is the whole samples nearest to the
    // difference, by which its user lengthens it (StretchSound). One whose RTP times follow on from the end of the last one
    // given, and that its clock places a little after that end (as a clock that runs slow does, or the slew or the spread of its
    // line), is laid on it, sample after sample: `under` is then what lies between, and its end lies where those samples end.
    // One that follows on and that its clock places a little over that end (as a clock that runs fast does) is laid on it too:
    // nothing of it is `over`, and `surplus` is the whole samples nearest to what lies over, which its user takes out evenly
    // over it (SqueezeSound), so that its first sample lies where the last one's samples end. Either way only what lies beyond
    // what the wall time's correction moves a true clock's blocks by (a millisecond or so, and a share of a long block) is put in
    // or taken out: within it the sound laid on keeps every sample, a little off its place. A block whose RTP times step on from
    // the last one's by a little more or less than its samples, within its share, follows on too (a camera that stamps its
    // packets by its own clock while its codec counts the samples on another crystal): so its sound keeps the place of its RTP
    // times, losing or gaining what they leave no room for. A block that follows a hole in its RTP times, as of lost packets or a
    // pause, keeps that hole, and lies where its clock places it. A block that takes a hold that the other track began beside it,
    // where each stands on its own anchor, is laid on as well, `under` the hold that it takes, up to a quarter of its length.
    struct TBlock
    {
        int64_t end = 0;
        int64_t over = 0;
        int64_t under = 0;
        int64_t surplus = 0;
    };
    std::optional<TBlock> PlaceBlock(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t duration);

    // The wall time (FILETIME) of an instant that Place gave, read where the frame is stamped: a frame that waited or a thread
    // that was held up between its placing and its stamp then keeps its place. The wall clock is read between two readings of
    // the ticks that lie close together, so that a thread that loses the processor between the two clocks moves no frame either.
    // The boot time goes to the wall time by the server's course of it (WallCourse), which follows a step of the wall clock by at
    // most 500 ppm, so that the wall clock that was set moves no frame either, and every track of every source goes alike.
    static uint64_t WallTimeOf(int64_t placed);

    // Whether the frames that have come are still to wait for their places at `now`, on the ticks of the arrivals.
    bool IsOpening(int64_t now) const
    {
        return m_firstArrival && !m_opened && (now - *m_firstArrival < kOpening || AwaitsSecondRelease(now) || AwaitsFloor(now));
    }
    // A session that ends places what it has.
    void EndOpening() { m_opened = true; }

    MediaClock() = default;
    MediaClock(const MediaClock& other);
    MediaClock& operator=(const MediaClock& other);
    MediaClock(MediaClock&&) noexcept = default;
    MediaClock& operator=(MediaClock&&) noexcept = default;
    ~MediaClock();

    // Whether the tracks share the anchor of the source's reports.
    bool IsInStep() const;
    // Whether the tracks share an anchor, by the source's reports or by its origins.
    bool IsShared() const;
    // What the source's clock runs at, against the server's: its media time per the server's, 1 until a rate was found.
    double GetRate(Track track) const;

private:
    static constexpr int64_t kNoDelay = INT64_MAX;
    static constexpr int64_t kNoBend = INT64_MIN;

    // The least delay of one window of arrivals, and at which media time it was.
    struct TPoint
    {
        int64_t media = 0;
        int64_t delay = 0;
        bool bunched = false; // most of the window's frames came at once with the frame before them, as bursts bring them
        bool alone = false;   // the window held this frame alone, as those of long blocks of sound do
        // Of a short window of a run's first seconds: how far the least of its frames' delays scatters by chance, as the least
        // of as many draws of the jitter that its frames show does.
        int64_t noise = 0;
        // Of a run's window that closed before the moves of the windows' least delays from one to the next were enough to show
        // how far those scatter: its noise is only what its own frames' delays say.
        bool unseen = false;
    };

    // The frames of a track that came in one half second of the server's time: their media times and delays, summed.
    struct TArrivalMean
    {
        int64_t index = -1;
        double media = 0;
        double delay = 0;
        int frames = 0;
    };

    struct TLine
    {
        double OffBy(const TPoint& point) const;

        TPoint origin;
        double slope = 0; // of the delays, per media time
        double intercept = 0;
    };

    // What LeanSince found of one change that its groups allow, kept from one call to the next: the groups before a change stay
    // what they were while groups come after it, so only the newest groups are taken into the slopes since. Keyed by the first
    // group before the change, the first since it, and how many lie before it; `through` is the last group taken since.
    struct TLeanTry
    {
        TPoint first;
        TPoint since;
        size_t before = 0;
        bool calm = false; // the floor before lies on its line, as near as a calm link's does
        double fitSlope = 0;
        double noise = 0;
        double scatter = 0; // what the least of each group before scatters by, as its frames' delays show it (ScatterOfLeast)
        double tilt = 0;    // the spread of the floor's slope that that scatter, or the groups' own about it, gives (FloorTilt)
        double drawn = 0;   // what a lean must leave by chance: that scatter, or what the groups' own above their floor show
        TPoint origin;
        std::array<double, 2> slopes{}; // the least two from the origin to the groups since, through `through`
        size_t taken = 0;               // groups since, `through` the last
        TPoint through;
    };

    // The frames of one track that came in one release of a link that holds what it is sent.
    struct TLateRead
    {
        int64_t index = 0; // of the release
        TPoint least;
        TPoint mean; // of their media times and delays
        int64_t frames = 0;
    };

    // A rate that a run's first seconds took from the least delays of their half seconds, on trial until the run's windows
    // measure one: the half seconds since it was taken, against where it and the rate before it put them (CheckEarlyRate).
    struct TEarlyTrial
    {
        bool on = false;
        int64_t runStart = 0;  // of the run that took it
        int64_t fromMedia = 0; // the base media time and the ratio of the anchor before it, by which the delays are measured
        double fromRatio = 1;
        int64_t level = 0;         // the mean of the least delays that it was taken from, at that ratio
        int64_t noise = 0;         // how far one of those least delays scatters
        int64_t takenAt = 0;       // media time
        std::vector<TPoint> since; // the half seconds since, at that ratio
        TPoint open{.delay = kNoDelay};
        int64_t openIndex = -1;
        // The run whose first rate was given back: it takes no other in its first seconds.
        std::optional<int64_t> givenBack;
    };

    // Maps one clock's media times onto the ticks: base + (media - baseMedia) × ratio. The delays are arrivals less the same line
    // without its base, so that the base moves and they stay.
    struct TAnchor
    {
        int64_t Line(int64_t media) const;
        int64_t DelayOf(int64_t media, int64_t arrival) const;

        bool set = false;
        int64_t baseMedia = 0;
        int64_t base = 0;
        double ratio = 1; // server time per media time
        int64_t runStart = 0;
        int64_t runDelay = 0; // of the frame that began the run
        int64_t lastMedia = 0;
        int64_t slewedTo = 0;  // the latest media time of its frames, up to which the slew has followed
        int64_t lastDelay = 0; // of the frame at lastMedia
        int64_t lastArrival = 0;
        // Of the frames of a queue that drains: the first that showed it and the last that came, and whether the run began at one
        // of them; and the arrival of the frame that began the run from which it drained, the queue's first.
        int64_t drainSince = 0;
        std::optional<int64_t> drainedAt;
        int64_t queueSince = 0;
        bool drained = false;
        // The window of arrivals that is open, its least delay, and the least of the one before.
        int64_t windowStart = 0;
        TPoint window;
        int64_t windowEnd = 0;      // the last arrival in it
        int64_t windowMediaEnd = 0; // the latest media time in it
        TPoint windowFirst;         // its first frame
        int windowFrames = 0;       // observed in it
        int windowBunched = 0;      // of those, that came at once with the frame before them
        int64_t windowSum = 0;      // of the delays of its frames, by which its least delay's noise is known
        int64_t earlier = 0;
        std::vector<TPoint> points; // of the windows of this run, the oldest first
        // What the least delays of its last windows moved by from each window to the next, of this run and those before, and
        // the last window of this run: how far their least delays scatter under the jitter that the track has seen.
        std::vector<int64_t> leastMoves;
        TPoint lastWindow{.delay = kNoDelay};
        // How far the mean delay of each of those windows lay above its least, twice: the width of the jitter its frames drew.
        std::vector<int64_t> windowWidths;
        size_t lateWindows = 0; // the newest, above the line of those before
        // The step back that the other track's own anchor took at `otherStepAt`, a rise of the link's delay that this one takes
        // too, at once, where its own late windows lie by it (FollowOtherStep).
        std::optional<int64_t> otherStep;
        int64_t otherStepAt = 0;
        // What its own late windows lay above that line by, where they showed a step back: the run after it begins there.
        std::optional<int64_t> lateStep;
        // The least delays of the short windows of a run's first seconds, by which a rate far from the slew is found early.
        std::vector<TPoint> early;
        TPoint earlyWindow;
        int64_t earlyIndex = -1;
        bool earlyPaused = false; // the track paused in those seconds, and left windows out
        int64_t earlySum = 0;     // of the delays of the open short window's frames, by which its least delay's noise is known
        int earlyFrames = 0;      // observed in it
        int earlyTogether = 0;    // of those, that came at once with the frame before them
        // The least delays of the same windows, of arrivals since the session's first frame, where its frames come through a
        // link that holds what it is sent: the tracks' windows of one index came in the same releases (LateReadApart).
        std::vector<TLateRead> lateRead;
        int earlySide = 0; // of the last line beyond the slew: 1 slower, -1 faster, 0 none
        bool earlyRateTaken = false;
        // Its short windows fell with the other track's, as a queue that drains makes them: what it took for its rate is what
        // it fell by beyond that, and either track's clock may be the one that runs at another rate; the run's windows tell.
        bool earlyShared = false;
        TEarlyTrial earlyTrial;
        // The least delays of the quarter seconds of the same seconds, by which a calm link shows such a rate within its first
        // second, and the open one's frames as above.
        std::vector<TPoint> calm;
        TPoint calmWindow;
        int64_t calmIndex = -1;
        bool calmPaused = false;
        int64_t calmSum = 0;
        int calmFrames = 0;
        int calmTogether = 0;
        bool rateMeasured = false; // by the windows of a run, over kRateSpan at least
        // The windows of this run have lain on the rate in use, within the slew, over kRateSpan: it is no blend of the rates
        // before and after a change that windows across it measured.
        bool rateHeld = false;
        // Its windows left the line of those before by a small step, and the measure began again from there: a line at another
        // rate that they find next is of a clock that changed its rate there (CloseWindow).
        bool leftLine = false;
        // The media time at which its windows bent off the line of those before, as a clock that changed its rate bends them,
        // while those since are too few to measure the new rate by themselves (FollowBend); kNoBend: none.
        int64_t bendAt = kNoBend;
        // The least delays that the order of one connection gives, against the other tracks' anchors, over the window of
        // arrivals that is open and the one before: a delay of kNoDelay is none.
        TPoint orderWindow{.delay = kNoDelay};
        TPoint orderEarlier{.delay = kNoDelay};
        // The least delays of the run's groups of frames, as they came against the rate of the sdp (arrival less media time),
        // that bound its clock's rate under jitter (TakeFloorRate): the closed groups, the oldest first, and the open one.
        std::vector<TPoint> floor;
        TPoint floorGroup{.delay = kNoDelay};
        int floorFrames = 0;
        int64_t floorSince = 0;  // the media time of the open group's first frame
        int64_t floorLength = 0; // of a group, in media time: groups are merged two by two as the run grows
        // Its frames that came apart from the one before, from the one at floorFrom on, and its last frame's arrival: by how much
        // media time lies between them, a link that holds what it is sent is told from a jitter that holds back frames behind
        // late ones.
        int64_t floorReleases = 0;
        int64_t floorFrom = 0;
        int64_t floorArrival = 0;
        bool floorRateTaken = false;
        // A first rate that the groups of a held link took before they spanned their first half minute, from a few of them: it
        // follows their likeliest slope as they grow, until it is said (CheckHeldRate).
        bool floorRateRough = false;
        // The least delay of each half second of the run's media time since its first seconds, the oldest first, and of the
        // open one, with its frames: where the floor of the latest of them leaves the floor before, the clock changed its rate
        // (FollowLean).
        std::vector<TPoint> lean;
        std::vector<TLeanTry> leanTries; // of `lean`
        TPoint leanGroup{.delay = kNoDelay};
        int leanFrames = 0;
        int64_t leanSum = 0; // of the open group's delays, by which what its least scatters by is known
        // Since a lean was taken, until another rate moves the anchor: the floor before it and the groups since its origin, at
        // the rate and base media time that the anchor had before it, along which the change is placed again with each group
        // (PlaceOwnLean); `leanRatio` is the ratio that the last placement gave.
        std::vector<TPoint> leanAround;
        TLine leanFloor;
        double leanFromRatio = 0;
        int64_t leanFromMedia = 0;
        double leanRatio = 0;
        // The least delay of each half second of its last seconds, as they came against the rate of the sdp (arrival less
        // media time), of every run, and of the open one, with its frames: the floor that the track stands on (PairedFloor).
        std::vector<TPoint> pairing;
        TPoint pairGroup{.delay = kNoDelay};
        int pairFrames = 0;
        // The lowest line under them, where they scatter as under a heavy jitter: delay = floorLowest + floorSlope × media.
        bool onFloor = false;
        double floorSlope = 0;
        int64_t floorLowest = 0;
        // The newest of them, that lie above that floor by more than a step can be: a rise of the link's delay, under which the
        // floor holds until the anchor takes it as a step (StepFloor).
        size_t pairRisen = 0;
        // Its frames of each half second of the server's time, of the same last seconds, the oldest first, and the open one:
        // what they lay above that floor, against what the other track's of the same half seconds did (PairedFloor).
        std::vector<TArrivalMean> arrivalMeans;
        TArrivalMean arrivalMean;
    };

    // A frame whose last packet came at `position` on the connection that orders the tracks.
    struct TSent
    {
        uint64_t position = 0;
        int64_t media = 0;
    };

    struct TReport
    {
        int64_t wallTime = 0; // since the session's first report
        uint32_t rtpTimestamp = 0;
    };

    // The least delay of each half second of a track's media time, at one rate since `since`, and the rate that those since a
    // change of its clock's rate showed it at, until its reports measure that rate (FollowReportLean).
    struct TReportLean
    {
        std::vector<TPoint> groups;  // the oldest first
        std::vector<TLeanTry> tries; // of `groups`
        TPoint group{.delay = kNoDelay};
        int frames = 0;
        int64_t sum = 0;              // of the open group's delays
        std::optional<int64_t> since; // the media time from which the delays are measured, at lineRate
        double lineRate = 0;
        double rate = 0;   // ticks a second since `from`, 0 for none
        uint32_t from = 0; // the RTP time where the clock left the reports' line
        int reports = 0;   // taken since
        // Until the first report after the change: the groups from the floor before it on, and that floor, along which the
        // change is placed again as groups come (PlaceLeanChange).
        std::vector<TPoint> around;
        TLine floor;
    };

    // What the shared anchor's media time is: none, the source's wall clock of its reports, or the tracks' origins.
    enum class Basis
    {
        Own,
        Origins,
        Reports
    };

    // What a track's steps moved its media times and RTP times by, so that its clock runs on as though it had not stepped.
    struct TShift
    {
        int64_t media = 0;
        uint32_t ticks = 0;
    };

    // A step that the track observed, and placed no frame after yet: the media time of its last frame before it, as it came.
    struct TStep
    {
        int64_t before = 0;
        bool back = false;
        TShift shift; // from the step on
    };

    // How much later than its own anchor's least delay a track's last frame came, on the run that began at runStart.
    struct TLateness
    {
        int64_t late = 0;
        int64_t runStart = 0;
    };

    struct TWaitingReport
    {
        uint64_t ntpTime = 0;
        uint32_t rtpTimestamp = 0;
    };

    // What a track's delays against its origin tell of its clock's rate, by which it is carried on the origins from `baseMedia`
    // on, where its clock runs within the slew of what it says (FollowDrift).
    struct TDrift
    {
        std::vector<TPoint> hull; // the lower convex hull of its delays since `since`, the oldest first
        int64_t since = 0;        // the media time of the first frame measured
        int64_t measured = 0;     // when its line was last measured
        int64_t runStart = 0;     // of the own anchor that they are of
        bool measuring = false;
        bool taken = false;
        bool fitted = false; // its frames span enough for a line
        double slope = 0;    // of that line, per media time
        double ratio = 1;    // server time per media time, that carries it on the origins
        int64_t baseMedia = 0;
        int64_t baseShared = 0;
        int64_t owed = 0; // what its last line moved it by, taken up from owedSince on
        int64_t owedSince = 0;

        // The least delay of each kDriftGroup since `since`, the oldest first, whose line bears that of the hull out.
        std::vector<TPoint> groups;
    };

    // What the order of one connection that carries both tracks tells of the sound's clock against the pictures': a block of
    // sound that came before a picture was sent no later than it, and the one that came next no earlier, so that the sound's
    // media time at the instant at which each picture was sent lies between the two (FollowOrder). The lines that pass between
    // them all have the sound's rate against the pictures for their slope, whatever the link held; the bounds of those slopes
    // close in as the sound's blocks move past the pictures' instants.
    struct TOrderBand
    {
        std::vector<TPoint> below; // the upper hull of (picture, the sound's last block before it), the oldest first
        std::vector<TPoint> above; // the lower hull of (picture, the sound's first block after it)
        double least = -1;         // of the slopes, less 1
        double most = 1;
        int64_t from = 0;            // the first picture's media time from its origin
        std::vector<TSent> sounds;   // the last blocks of sound that came, their media time from their origin
        std::vector<TSent> awaiting; // the last pictures that came, the same, until a block of sound comes after them
        bool left = false;           // of the band through the origins' instant: given up
    };

    // What a band of the order measured: its hulls and the bounds of their slopes.
    struct TBandHulls
    {
        std::vector<TPoint> below;
        std::vector<TPoint> above;
        double least = -1;
        double most = 1;
        int64_t from = 0;
    };

    // A pair fits a band, or is left out with the release that brought it, or shows that the band is gone (KeepsBand).
    enum class Keeps
    {
        Fits,
        LeftOut,
        Gone
    };

    // Of a band of the order: the first pair that left it, and the last, by their pictures' media times (KeepsBand).
    struct TBandLeaving
    {
        std::optional<int64_t> first;
        int64_t last = 0;
    };

    // A picture and the sound's block that came before it (or after it), from their origins, on the one connection.
    struct TOrderPair
    {
        int64_t picture = 0;
        int64_t sound = 0;
        bool soundBefore = false;
    };

    // The session's first release of a link that holds what it is sent may bring a backlog, which the sender let go at once,
    // each track's queue at a pace of its own: its pairs wait until the next release shows how long the link holds, and those
    // of frames that lie further than that before the newest frame in it show nothing of the sender's pace (EndFirstRelease).
    struct TFirstRelease
    {
        std::vector<TOrderPair> pairs;
        std::optional<int64_t> newest; // of the frames of either track in it, from their origin
        int64_t lastArrival = 0;
        bool over = false;
        int64_t pacedFrom = INT64_MIN; // the frames before were of the backlog
    };

    // The least-delayed frame of a half second of a track's media time, against the rate in use when it came.
    struct TRecentGroup
    {
        int64_t index = 0; // of the half second
        int64_t media = 0;
        int64_t arrival = 0;
        int frames = 0;
    };

    // How late above the track's own line the frames of a half second of its arrivals came, all together.
    struct TJitterGroup
    {
        int64_t index = 0; // of the half second
        int64_t late = 0;
        int64_t frames = 0;
    };

    // Of a new source placed by its first frame's arrival: how far beyond one spacing after the track's last frame it lies, in
    // media time and in RTP ticks, and how far that arrival put it at most. Its first report may place it anywhere between.
    // `left`: the media time of the track's last frame of the source left, after which the new source's frames lie.
    struct TRestart
    {
        int64_t placed = 0;
        int64_t placedTicks = 0;
        int64_t most = 0;
        int64_t left = 0;
        int64_t arrival = 0;       // of the new source's first frame
        int64_t least = INT64_MAX; // how late above the track's line its frames came at least, since it was last moved
        int64_t frames = 0;        // of those that placed it (SettleStep)
        int64_t lag = 0;           // how late above that line the last frames of the source left all came (LagOf)
    };

    struct TOpeningFrame
    {
        int64_t arrival = 0;
        int64_t delay = 0; // its arrival less its media time
    };

    // The frames of a track that the session's opening brought apart from the one before them, each a draw of the jitter.
    struct TOpeningDraws
    {
        std::vector<int64_t> delays;        // of those frames, up to kOpeningDrawsKept
        std::optional<int64_t> lastArrival; // of the track's last frame of the opening, apart or not
    };

    struct TTrack
    {
        bool IsThere() const { return clockRate > 0; }
        double RateInUse() const;
        double OwnRate() const; // by its reports, its origins or its arrivals, as its own clock shows it
        std::optional<int64_t> GetWallTime(uint32_t rtpTimestamp) const;
        // The same, before what the last report moved is given back.
        std::optional<int64_t> ReportLine(uint32_t rtpTimestamp) const;

        const char* name = "";
        int clockRate = 0;
        TAnchor own;
        std::optional<TReport> report;       // the last one
        std::optional<TReport> stretchStart; // the first since the reports' last jump, to measure their rate by
        int stretchReports = 0;              // on its line, itself and the last included
        int64_t settle = 0;                  // what the last report moved its times by, given back from settleSince on
        int64_t settleSince = 0;             // on the reports' wall clock
        double settleRate = 0;               // the rate in use then
        double reportedRate = 0;             // ticks a second, as the reports have it
        double originRate = 0;               // the same, from the origins to its first report, until they measure it
        double orderRate = 0;                // the same, of the sound against the pictures, by the order of their frames
        double rateAtReport = 0;             // the rate in use when its last report came, that it is judged against
        bool cameHeld = false;               // its times stood on a report held as a point when its last report came
        int64_t correction = 0;              // the jumps of its reports, taken up
        // Its last reports, with the correction and the shift that they were taken with: at a rate found since, the one before
        // the last places the track where the last lies off the line of the two before it, as one that its sender paired off.
        struct TKeptReport
        {
            TReport report;
            int64_t correction = 0;
            uint32_t shiftTicks = 0;
        };
        std::vector<TKeptReport> lastReports;
        // A report that left the line of the ones before by more than a jump, and by no more than a change of the clock's rate
        // makes over the time since the last: taken up as a jump, until the next report tells which it was; `offBy`: by how much.
        std::optional<TReport> offReport;
        int64_t offBy = 0;
        // The rate that its reports gave over the last stretch that was long enough to say it, and before its last report.
        double ratedHz = 0;
        double ratedBeforeHz = 0;
        // The report that left the line of the one before it, which began the stretch: the first of the clock's rate since.
        std::optional<TReport> stretchLeft;
        // How far the last report lay off the line of the stretch before it, where it began a stretch again for that.
        int64_t stretchOff = 0;
        // The stretch, by its first report's wall time, whose figure waited for the report after one that lay off its line.
        std::optional<int64_t> rateSayWaited;
        std::optional<int64_t> lastPlaced;
        std::optional<int64_t> lastPlacedMedia;  // of the frame placed last
        uint32_t lastPlacedTimestamp = 0;        // the same, its RTP time
        std::optional<Basis> placedBy;           // the anchor that placed it last: its own, or the shared one on that basis
        int64_t lastHold = 0;                    // in the time that it was given last
        int64_t movedBack = 0;                   // by the move onto another anchor of the frame placed last, that no hold took up
        Basis movedOnto = Basis::Own;            // that anchor
        int64_t lastLine = 0;                    // where its anchor's line put the frame placed last
        int64_t floorMove = 0;                   // what its floor moved its own anchor's line by, there (PairedFloor)
        int64_t courseSince = 0;                 // the time of its first frame after a pause, from which it keeps a course
        bool courseWaited = false;               // that course began at its first frame, which came in the session's opening
        bool cameLate = false;                   // its first frame came after the session's opening
        int64_t spread = 0;                      // how far off its anchor its course lay at spreadSince, taken up from there
        int64_t spreadSince = 0;                 // in the time of its anchor
        int64_t lastSpread = 0;                  // of the spread, where it placed the frame placed last
        int64_t spreadTaken = 0;                 // what the spread gave back from that frame to the one placed after it
        bool reanchors = false;                  // its line moved onto a rate found or a step's reported size: spread, to 250 ms
        double placedRate = 0;                   // ticks a second of the line that placed its last frame
        double observedRate = 0;                 // the same, of the shared anchor's basis, when it observed its last frame
        int64_t blocksGiven = 0;                 // of sound
        std::optional<int64_t> blockEndMedia;    // of the last block of sound given: the media time of the end of its samples
        int64_t lastLength = 0;                  // of the frame placed last, on the server's clock
        bool saidRate = false;                   // by its reports or by its arrivals
        double saidOwnHz = 0;                    // the rate that its arrivals said last
        std::optional<uint32_t> origin;          // its RTP time at the instant of the others' origins
        std::optional<int64_t> originMedia;      // that instant in its media time, once a frame came
        std::optional<int64_t> leastOriginDelay; // of its frames, against the origins
        TDrift drift;                            // its rate within the slew, that carries it on the origins
        uint32_t lastTimestamp = 0;              // of the frame that it observed last, at own.lastMedia
        bool stepped = false;                    // its own clock, since it was last observed
        int64_t spacing = 0;                     // of its last two frames, up to kJumpLimit
        int64_t gap = 0;                         // the same, unbounded: its media time since the frame before
        int64_t regularSpacing = 0;              // of its last two frames within kJumpLimit of each other
        int64_t regularTicks = 0;                // the same in its RTP ticks
        int64_t leastSpacing = 0;                // the least spacing of its frames, unbounded: of long blocks, a block's
        TShift shift;                            // of the frames and reports that it observes
        std::optional<TShift> shiftBeforeStep;   // the same before its last step, of the reports that come late from then
        int64_t steppedAt = 0;                   // the media time of that step's first frame, moved by the step
        std::optional<TLateness> otherLateness;  // of the other track, as it stood when this one observed its last frame
        int64_t otherMostLate = 0;               // the most that the other's frames came late since then, on that run
        TShift placing;                          // of the frames that it places
        std::vector<TStep> steps;                // the oldest first
        std::optional<int64_t> placedFrom;       // the media time of the frame placed last, as it came
        int64_t placedTo = 0;                    // and of its end
        std::vector<TSent> sent;                 // its last frames on the connection that orders the tracks, as observed
        uint64_t lastPosition = 0;               // of its last frame there
        std::optional<int64_t> nextOtherMedia;   // of the other track's first frame that came after that one
        std::vector<TOpeningFrame> opening;      // its last frames of the opening, the oldest first
        std::optional<TOpeningFrame> openingLeast; // the least delayed of those before them
        TOpeningDraws openingDraws;
        // A report that waits for its next frame.
        std::optional<TWaitingReport> waitingReport;
        // The arrival of the first frame after a step in a pause of the track, whose size its arrivals gave: the frames of the
        // next kOpening take it from the least delayed of them, and its first report of the stepped clock from the report.
        std::optional<int64_t> stepArrival;
        bool stepByArrival = false;
        bool startsAgain = false;           // its next frame is a new source's first
        std::optional<TRestart> restart;    // until that source's first report
        std::optional<int64_t> sourceSince; // the arrival of the first frame of a new source of the track
        int64_t bunchFrom = 0;              // the media time of the first of the frames that came together with its last one
        int bunchFrames = 0;                // of those frames, its last one included
        int64_t bunchesSince = 0;    // the media time of the first of its bunches of kHeldFrames or more since one of fewer
        bool held = false;           // its frames came through a link that holds what it is sent and lets it through at once
        bool carriedByOrder = false; // its own anchor runs at the rate that the order of the frames gave it
        // The first report of a new source none of whose frames was placed yet, which waits for the first of them to be placed.
        std::optional<TWaitingReport> restartReport;
        // The least-delayed frame of each half second of its media time, of the last seconds, the oldest first: what its
        // arrivals did between two of its reports (LeansWith).
        std::vector<TRecentGroup> recent;
        // Of each half second of its arrivals, of the last seconds, the oldest first: how far its frames came above the track's
        // own line, by which the jitter that its arrivals show is known (NoteJitter).
        std::vector<TJitterGroup> jitter;
        // Of each of its frames of the last second of its arrivals, the oldest first: its arrival, and how late above that line
        // it came (NoteJitter, LagOf).
        std::vector<std::pair<int64_t, int64_t>> lastLate;
        TReportLean reportLean;
    };

    enum class Judgement
    {
        Fits,
        Early,  // earlier than the anchor allows: the clock stepped ahead
        Drains, // earlier by a little more at each frame, faster than any clock runs: a queue that drains
        Across  // earlier at once, after a pause of the track across the drain of another's queue
    };

    // What is marked cold runs for a report, a step, a drain, the close of a window or a search for a rate or a lean, not for
    // every frame: the compiler lays it, and the branches that lead to it, apart from the code that each frame runs.
    static bool IsAhead(const TTrack& clock, uint32_t rtpTimestamp);
    static int64_t AwayFromLastFrame(const TTrack& clock, uint32_t rtpTimestamp);
    [[gnu::cold]] std::optional<uint32_t> OfClockBeforeStep(const TTrack& clock, uint64_t ntpTime, uint32_t rtpTimestamp) const;
    int64_t ReportWallTime(uint64_t ntpTime) const;
    [[gnu::cold]] std::optional<int64_t> JumpOf(const TTrack& clock, uint64_t ntpTime, uint32_t rtpTimestamp) const;
    // `stepped`: the report is of the track's clock as it runs now, after its last step if any.
    [[gnu::cold]] void TakeReport(TTrack& clock, uint64_t ntpTime, uint32_t rtpTimestamp, bool stepped = false);
    // True where the report shows that its clock's rate changed.
    [[gnu::cold]] bool TakeJump(TTrack& clock, std::optional<int64_t> error, int64_t wallTime, uint32_t rtpTimestamp);
    void StandOnOrigins();
    void FollowEntry();
    void FollowStep(TTrack& clock, int64_t mediaTime, uint32_t rtpTimestamp, int64_t arrival);
    [[gnu::cold]] bool TakeRateOfEarlyFrame(TTrack& clock, int64_t media, int64_t arrival);
    [[gnu::cold]] void MovePicturesWithSound(const TTrack& sound, int64_t back);
    [[gnu::cold]] void MoveSoundWithPictures(const TTrack& pictures, bool own, int64_t move);
    [[gnu::cold]] void FollowNewSource(TTrack& clock, int64_t mediaTime, uint32_t rtpTimestamp, int64_t arrival);
    static bool PlacesRestart(const TRestart& restart, std::optional<int64_t> error);
    bool MovesBackAlone(const TTrack& clock, std::optional<int64_t> error) const;
    void WatchOpening(TTrack& track, int64_t media, int64_t arrival);
    bool AwaitsSecondRelease(int64_t now) const;
    // Whether the least delay of a track's frames of the opening may still lie further above the link's floor than the scatter
    // of their delays lets so few of them show it.
    bool AwaitsFloor(int64_t now) const;
    bool ShowsNoFloor() const;
    void NoteOpeningDraw(TTrack& track, int64_t media, int64_t arrival);
    bool ShowsStep(const TTrack& clock, int64_t media, int64_t arrival) const;
    void SettleStep(TTrack& clock, int64_t& media, uint32_t& rtpTimestamp, int64_t arrival);
    void SettleNewSource(TTrack& clock, int64_t& media, uint32_t& rtpTimestamp, int64_t arrival);
    [[gnu::cold]] static void MoveStepBack(TTrack& clock, int64_t ticks, int64_t& media, uint32_t& rtpTimestamp);
    std::optional<int64_t> NetworkMoved(const TTrack& clock, int64_t arrival) const;
    static void NoteLateness(TTrack& clock, const TTrack& other);
    static std::optional<TLateness> LatenessOf(const TTrack& track);
    static TShift PlacingShift(TTrack& clock, int64_t mediaTime, int64_t duration);
    // Place and PlaceBlock of a frame whose times are on the track's clock as it ran before any step.
    std::optional<int64_t> PlaceFollowed(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within = 0);
    std::optional<TBlock> PlaceBlockFollowed(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t duration);
    static int64_t LayOnShare(const TTrack& clock, int64_t duration);
    static bool FollowsOnLastBlock(const TTrack& clock, int64_t mediaTime, int64_t duration);
    int64_t TakeOthersHold(TTrack& clock, int64_t mediaTime, int64_t duration, int64_t lastHold, int64_t& end) const;
    void LayOn(const TTrack& clock, int64_t mediaTime, int64_t duration, TBlock& block, int64_t rise = 0) const;
    TTrack& Get(Track track) { return m_tracks[static_cast<size_t>(track)]; }
    const TTrack& Get(Track track) const { return m_tracks[static_cast<size_t>(track)]; }
    const TTrack& Other(const TTrack& track) const
    {
        return &track == &Get(Track::Video) ? Get(Track::Audio) : Get(Track::Video);
    }
    Basis GetBasis() const;
    // A track's media time on the basis' clock, in the server's units for the origins, at the rate that its own anchor found.
    int64_t ToShared(const TTrack& track, Basis basis, int64_t media, uint32_t rtpTimestamp) const;
    [[gnu::cold]] void EnterStep(Basis basis, const TTrack& current, int64_t media, uint32_t rtpTimestamp);
    static double LineRate(const TTrack& track, Basis basis);
    bool DisprovesOrigins();
    void JudgeOriginsBeforePlacing();
    static double RateBetween(const TReport& from, const TReport& to);
    // Whether the track's reports up to `last` (its last one by default) lie three on one line, which gives their rate.
    static bool OnReportLine(const TTrack& clock, std::optional<TReport> last = std::nullopt);
    // True where the report left the line of those before it, its arrivals since the one before leaning as far the same way:
    // it is taken as it stands, as the first of a rate that changed.
    [[gnu::cold]] bool TakeReportedRate(TTrack& clock, const TReport& report);
    // Of a track whose rate in use its reports have not measured: the rate of their last two, where its arrivals bear it out; of
    // the sound, only beside pictures that keep to their own reports (PicturesKeepTheirReports).
    [[gnu::cold]] void TakeRateOfTwoReports(TTrack& clock, const TReport& before, const TReport& last) const;
    // Whether the order of the one connection bears out the line on which the reports `sound` and `pictures`, at the rates
    // `soundRate` and `picturesRate`, put the sound against the pictures: through a link that holds what it is sent.
    bool OrderBearsOut(const TReport& sound, double soundRate, const TReport& pictures, double picturesRate) const;
    // Of a link that holds what it is sent: the rate of the track's last two reports, where the order bears their line out.
    void TakeRateOfTwoHeldReports(TTrack& clock, const TReport& before, const TReport& last) const;
    // Whether the pictures' times keep to their reports: their rate measured, or their last two on the line of the rate in use.
    bool PicturesKeepTheirReports() const;
    // Whether the track's least delays, from the frames of the report `from` to those of `to`, moved by about `off`, the way
    // that a report which lies that far off the line of those before it says that its clock moved.
    bool LeansWith(const TTrack& clock, uint32_t from, uint32_t to, int64_t off) const;
    // The media time from a change of the track's clock's rate between the reports `from` and `to` to `to`, the second off the
    // line of those before, at `lineRate`, by `off`, where the least delays of its half seconds show the bend.
    std::optional<int64_t> ChangeBetween(const TTrack& clock, uint32_t from, uint32_t to, int64_t off, double lineRate) const;
    static void NoteRecent(TTrack& clock, int64_t media, int64_t arrival);
    static void NoteJitter(TTrack& clock, int64_t arrival);
    static int64_t JitterOf(const TTrack& clock);
    static int64_t LagOf(const TTrack& clock);
    // Moves the track off its reports' line onto the line of its least delays since a change of its clock's rate, once they show
    // one, until its next reports measure it.
    void FollowReportLean(TTrack& clock, int64_t media, uint32_t rtpTimestamp, int64_t arrival) const;
    // Before the report is taken: keeps the line that the arrivals showed where the report lies on it, and leaves it where the
    // report lies on the reports' line, or where the reports measure the new rate themselves.
    [[gnu::cold]] static void TakeReportLean(TTrack& clock, const TReport& report);
    [[gnu::cold]] static void EndReportLean(TTrack& clock);
    [[gnu::cold]] static void LeaveRatedLine(TTrack& clock);
    void RateByOrigins();
    std::optional<int64_t> WallTimeByOrigins(const TTrack& clock, int64_t wallTime, uint32_t rtpTimestamp) const;
    // The rate at which the origins carry the sound, of the rate `rate` from their instant to its last report.
    double OriginRateHeld(const TTrack& sound, double rate) const;
    static bool OnOriginLine(const TTrack& sound, int64_t instant, double rate);
    static void NoteBunch(TTrack& clock, int64_t media, int64_t arrival);
    void NoteRelease(Track track, int64_t media, int64_t arrival);
    void EndPiece();
    void FollowOrder(const TTrack& track, int64_t media, int64_t arrival, uint64_t position);
    void EndFirstRelease(int64_t arrival);
    void AddToBand(int64_t picture, int64_t sound, bool soundBefore);
    static Keeps KeepsBand(TOrderBand& band, TBandLeaving& leaving, int64_t picture, int64_t sound, bool soundBefore);
    void NoteOrderRelease(int64_t arrival);
    void LeaveReleaseOut();
    // False where the point leaves no line between the band's points.
    static bool AddToHulls(TOrderBand& band, int64_t picture, int64_t sound, bool soundBefore);
    void TakeOrderRate();
    bool OrderInFirstSeconds() const;
    // Without origins: the sound's own anchor at the order's rate, where the order's band puts it against the pictures.
    void CarryByOrder(double rate);
    std::optional<int64_t> OrderZero(const TTrack& track) const;
    void FollowDrift(TTrack& track, int64_t media, int64_t arrival);
    [[gnu::cold]] void TakeDrift();
    double DriftNoise(int64_t span) const;
    bool DriftApart(double apart, int64_t span) const;
    bool DriftBeyondChance(double times) const;
    static std::optional<std::pair<double, double>> DriftTilt(const TDrift& drift);
    static bool DrawsApart(const TTrack& track);
    [[gnu::cold]] void ForgetOrigins();
    static bool IsEarly(const TAnchor& anchor, int64_t media, int64_t arrival);
    static bool FallsFasterThanAClock(const TPoint& from, int64_t media, int64_t delay);
    Judgement Judge(const TAnchor& anchor, const TTrack& track, bool own, int64_t media, int64_t arrival) const;
    // Whether the track's times stand, on the reports, where its last report was held as a single point off its line.
    bool HeldAsPoint(const TTrack& track) const;
    [[gnu::cold]] void Drain(TTrack& track, int64_t arrival);
    [[gnu::cold]] void BoundByDrain(const TTrack& track);
    // `judgement`: what Judge says of this frame against this anchor, which the caller asked before keeping the clock of before
    // a step (KeepBeforeStep changes nothing that Judge reads).
    Judgement Feed(TAnchor& anchor, TTrack& track, int64_t media, int64_t arrival, bool own, Judgement judgement,
                   bool measures = true);
    // `readLate`: of pictures that come through a link that holds what it is sent, whose releases a busy server may read late.
    // `together`: the frame came at once with the one before it.
    void TakeEarlyRate(TAnchor& anchor, const TAnchor& other, int64_t media, int64_t delay, bool readLate, bool together) const;
    void StartEarlyTrial(TAnchor& anchor, const TLine& line, size_t from, int64_t media) const;
    void CheckEarlyRate(TAnchor& anchor, int64_t media, int64_t arrival) const;
    static void NoteLateRead(TAnchor& anchor, int64_t media, int64_t delay, int64_t index);
    // `open`: the release that is still coming.
    static std::optional<TLine> LateReadApart(const TAnchor& pictures, const TAnchor& sound, int64_t open);
    void TakeFloorRate(TAnchor& anchor, TTrack& track, int64_t media, int64_t arrival);
    // Whether the line of the groups' least delays leaves `slew` by more than their scatter about it allows by chance.
    static bool FloorLeavesChance(const std::vector<TPoint>& groups, double slew);
    // Of a track whose frames come through a link that holds them: keeps its rate within what the floor of its groups allows.
    void CheckHeldRate(TAnchor& anchor, TTrack& track, int64_t media);
    // How long after its run's start the groups of the track's floor begin.
    int64_t FloorSettle(const TTrack& track) const;
    // The server time at `media` of the lowest line at `slope` under every group of a run's floor.
    static int64_t LowestUnder(const std::vector<TPoint>& groups, double slope, int64_t media);
    // Moves the track onto the line of its least delays since a change of its clock's rate, once they show one.
    void FollowLean(TAnchor& anchor, const TTrack& track, int64_t media, int64_t arrival) const;
    void PlaceOwnLean(TAnchor& anchor) const;
    // `changed`: the media time of the first group since the change.
    // `tries`: what the calls before found of the same groups, which it brings up to date.
    [[gnu::cold]] static std::optional<TLine> LeanSince(const std::vector<TPoint>& groups, std::vector<TLeanTry>& tries,
                                                        int64_t& changed);
    // Where the floor's line and the lowest line of the groups after a change meet, and that line: of the places the groups
    // allow, the one whose bent line they lie nearest.
    static TLine FloorBefore(const std::vector<TPoint>& groups, const TPoint& origin);
    static double DrawnScatter(bool calm, int64_t middle, double scatter);
    static double LeanBeyond(const TLeanTry& known, double slope);
    static bool DrawnFloor(const TLeanTry& known);
    static bool LeanStrays(const TLeanTry& known);
    static std::optional<std::pair<int64_t, TLine>> PlaceLeanChange(const std::vector<TPoint>& around, const TLine& floor);
    static void ForgetFloor(TAnchor& anchor);
    // The slopes of the delays that the groups' least delays allow, if they agree: the least, the most, and the likeliest.
    struct TSlopes
    {
        double least = 0;
        double most = 0;
        double likeliest = 0;
        bool scattered = false; // their least delays lie further above their line than a calm link's do
        double under = 0;       // of the edge of their lower hull over their middle, within the bounds
    };
    [[gnu::cold]] static std::optional<TSlopes> FloorSlopes(const std::vector<TPoint>& groups);
    [[gnu::cold]] std::optional<TSlopes> RecentSlopes(const TTrack& clock) const;
    // The slopes that the sound's arrivals allow its line, taken with what the pictures' times drift by against theirs.
    std::optional<TSlopes> OriginBound(const TTrack& sound) const;
    bool OriginBoundAllows(const TTrack& sound, double rate) const;
    static bool FloorAllows(const TAnchor& anchor, double slope, int64_t from);
    static std::optional<int64_t> FloorAt(const TAnchor& anchor, const TTrack& track, int64_t media);
    static void NotePairing(TAnchor& anchor, int64_t media, int64_t arrival);
    [[gnu::cold]] static void MeasureFloor(TAnchor& anchor);
    // Moves the floor's groups from before a rise of the link's delay, that the anchor takes as a step back of `step`, by it.
    static void StepFloor(TAnchor& anchor, int64_t step);
    // How far the last of the anchor's late windows lies above the line of the windows before them, where that is about `step`.
    static std::optional<int64_t> LiesByStep(const TAnchor& anchor, int64_t step);
    // True where the track takes the step that the other track's anchor took, which its own late windows show too.
    bool FollowOtherStep(TAnchor& anchor, TTrack& track, int64_t arrival);
    // What the track's frames of the half seconds that both tracks' frames came in lay above its floor, on average, less what
    // the other's lay above theirs; nothing where they are too few.
    static std::optional<double> AboveOther(const TAnchor& anchor, const TAnchor& other);
    // What moves the track's own anchor's line at `media` onto the floor of its last seconds, which the other track's shares.
    int64_t PairedFloor(const TTrack& track, int64_t media) const;
    static bool EnoughEarlyWindows(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end);
    static std::optional<TLine> EarlyLine(const TAnchor& anchor, size_t& from);
    static std::optional<double> EarlyDrift(const TAnchor& anchor);
    // True where the frame closed the quarter second before its own.
    static bool NoteCalmWindow(TAnchor& anchor, int64_t media, int64_t delay, bool together);
    static std::optional<TLine> CalmEarlyLine(const TAnchor& anchor);
    static double CalmEarlyBound(const TAnchor& anchor);
    static double EarlyBound(const TAnchor& anchor, size_t from);
    static int64_t EarlyWindowNoise(const TAnchor& anchor);
    static double FloorTilt(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end, const TLine& fit,
                            double scatter);
    static double ScatterAbout(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end,
                               const TLine& line);
    static double PredictedSpread(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end,
                                  int64_t media);
    [[gnu::cold]] static int64_t ScatterSeen(const TAnchor& anchor);
    [[gnu::cold]] static double ChanceDrift(std::vector<TPoint>::const_iterator first, std::vector<TPoint>::const_iterator end);
    [[gnu::cold]] static double ChanceOfWindows(const TAnchor& anchor);
    static double SharedFall(const TAnchor& one, const TAnchor& other);
    void KeepOrder(Track track, int64_t media, uint64_t position);
    static std::pair<const TSent*, const TSent*> Around(std::span<const TSent> sent, uint64_t position);
    static void SentBy(TTrack& track, int64_t media, int64_t latest);
    [[gnu::cold]] bool CloseWindow(TAnchor& anchor, TTrack& track, bool own); // true when a new run begins
    bool FirstRateFromFewWindows(const TAnchor& anchor, const TTrack& track, bool own, bool bunched, int64_t span) const;
    static bool ReportsDeny(const TTrack& track, double slope);
    // Whether the track's rate is the order's, which its windows' line at this slope, over `span`, only bears out or not.
    bool Carried(const TAnchor& anchor, TTrack& track, bool own, double slope, int64_t span);
    [[gnu::cold]] static TLine FitLine(std::vector<TPoint>::const_iterator begin, std::vector<TPoint>::const_iterator end);
    // True where the run's windows show that the clock's rate changed: those before the change are left. `slopeBefore`: of
    // their line, where they are enough to measure the rate before the change.
    [[gnu::cold]] static bool KeepSinceRateChange(std::vector<TPoint>& points, std::optional<double>& slopeBefore);
    // Whether the run's last windows bent off the line of those before by more than their scatter allows, as a clock that
    // changed its rate bends them: the track is then carried on along the bend at once, and each window since makes it exact.
    [[gnu::cold]] bool FollowBend(TAnchor& anchor, TTrack& track, bool own);
    // The slope of the windows before `late` that lay on the line of the rate before a change, where they are enough.
    static std::optional<double> SlopeBeforeLate(const std::vector<TPoint>& points, std::vector<TPoint>::const_iterator late);
    // The line of the least-delayed windows under bursts, once the points show it; `slack`: how far above it a window may lie.
    static std::optional<TLine> LowerLine(const std::vector<TPoint>& points, int64_t slack, bool& fits);
    [[gnu::cold]] void NewRun(TAnchor& anchor, int64_t media, int64_t arrival) const;
    // A new run where the anchor's windows say that its clock stepped, or a rate began, at this frame.
    void StepBack(TAnchor& anchor, int64_t media, int64_t arrival) const;
    static void BeginAt(TAnchor& anchor, int64_t media, int64_t arrival);
    void Rebase(TAnchor& anchor, int64_t media, double ratio) const;
    [[gnu::cold]] void SayRate(const TAnchor& anchor, TTrack& track, bool own);
    [[gnu::cold]] void SayJump(TTrack& track, int64_t step);
    // The time of the frame, the hold included, before it is made to rise. `cuttable`: a block of sound whose part that lies
    // over what was given can be left out.
    std::optional<int64_t> PlaceFreely(TTrack& track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within, bool cuttable);
    // Where the track's course puts a frame that its anchor's line puts at `start`, and that lasts `within`.
    int64_t Spread(TTrack& track, int64_t start, std::optional<int64_t> course, int64_t within);
    // `returns`: the frame is the track's first after a pause of its own.
    int64_t JoinCourse(TTrack& track, Basis basis, int64_t at, bool returns);
    // `spacing`: how far after the frame placed last the track's RTP time puts this one.
    int64_t Hold(TTrack& track, Basis basis, int64_t start, int64_t spacing, bool cuttable);
    // `rise`: how much more the hold is than at the track's last frame. What it moves the frame by.
    int64_t SpreadIntoHold(TTrack& track, int64_t at, int64_t rise);
    Track TrackOf(const TTrack& track) const;
    static int64_t SpacingOf(const TTrack& track, Basis basis, int64_t apart, int64_t sinceLast, double ratio);
    static const char* NameOf(Basis basis);
    int64_t HoldAt(int64_t start) const;

    // The clock as it stood when a track's clock stepped ahead, and the media time of each track's last frame observed before
    // that: the frames up to it are placed by that clock.
    struct TBeforeStep
    {
        std::unique_ptr<MediaClock> clock;
        std::array<std::optional<int64_t>, 2> lastMedia;
        // The frame that stepped, and how far the clock was moved back since with a queue that drained after it.
        Track stepped = Track::Video;
        int64_t stepMedia = 0;
        int64_t stepArrival = 0;
        int64_t drained = 0;
    };

    [[gnu::cold]] void KeepBeforeStep(Track stepped, int64_t media, int64_t arrival);
    void FollowDrain(TBeforeStep& before) const;
    // The course of a track that the clocks of before and after a step place in turn.
    static void KeepCourse(TTrack& to, const TTrack& from);
    [[gnu::cold]] std::optional<TBlock> PlaceBeforeStep(Track track, int64_t mediaTime, uint32_t rtpTimestamp, int64_t within,
                                                        bool block);

    std::array<TTrack, 2> m_tracks{TTrack{.name = "video"}, TTrack{.name = "audio"}};
    std::vector<TBeforeStep> m_beforeSteps; // the oldest first
    TAnchor m_shared;                       // on the clock of its basis
    Basis m_sharedBasis = Basis::Own;
    std::optional<Track> m_firstTrack;     // that was observed first
    std::optional<int64_t> m_firstArrival; // of the session's first frame
    std::optional<int64_t> m_openedAt;     // of the session's first frame: the opening lasts kLongestOpening at most
    int64_t m_release = 0;                 // frames that came together, of either track, counted from the first
    bool m_awaitedRelease = false;         // the second, which the opening waited for (AwaitsSecondRelease)
    std::optional<int64_t> m_floorShownAt; // the arrival by which the opening's frames showed each track's floor (AwaitsFloor)
    std::optional<int64_t> m_lastArrival;  // of the last frame of either track
    bool m_opened = false;                 // the session ended before its opening did
    bool m_originsFalse = false;           // or left, for a step or another rate of a track's clock
    bool m_originsLeftForRate = false;     // left for a rate alone: they still date the first reports, carried at that rate
    std::optional<uint64_t> m_firstNtpTime;
    std::string m_source;
    bool m_saidJump = false;
    bool m_saidSharedRate = false; // of the clock of its reports
    bool m_saidReportJump = false;
    int64_t m_hold = 0; // added to every track's times at m_holdSince, that a move left, until the slew takes it back
    int64_t m_holdSince = 0;
    std::optional<Track> m_holdBegunBy; // the track whose move back began the hold
    bool m_saidHold = false;
    bool m_saidLeftOut = false;
    std::optional<int64_t> m_apartSince; // since when the tracks' lines on the origins move them apart, in media time
    std::optional<Track> m_enteredBy;    // whose first report put the tracks from the origins onto the reports, until the next
    // The track that the origins placed where it entered the reports (StandOnOrigins), the media time from the other track's
    // origin to the report that it stood on then, and the ratio that carried the origins over it.
    struct TEntry
    {
        Track track = Track::Video;
        int64_t otherReported = 0;
        double otherRatio = 1;
    };
    std::optional<TEntry> m_entry;
    TOrderBand m_order;
    TOrderBand m_orderFromOrigins; // the same, of the lines that pass through the origins' instant too
    TBandLeaving m_orderLeaving;
    TBandLeaving m_throughLeaving;
    // The two bands as they stood before the latest release, and whether a pair of it left either (NoteOrderRelease).
    TBandHulls m_orderBefore;
    TBandHulls m_throughBefore;
    int64_t m_orderArrival = INT64_MIN / 2;
    bool m_releaseLeftBand = false;
    // Without origins, each track's first media time in the first release that brought both, or of the session where those
    // came one right after the other, which pairs them for the order.
    std::array<std::optional<int64_t>, 2> m_pairedMedia;
    // Each track's first media time of the session, and whether a frame of it came after that.
    std::array<std::optional<int64_t>, 2> m_sessionFirst;
    std::array<bool, 2> m_sessionMore{};
    TFirstRelease m_firstRelease;

    // The last release, which may have come in pieces: the arrival of its first frame, and of each track its first media time
    // in it, the most media time since, the pieces in which its frames came and the frames of those pieces; the frames of its
    // last piece and the tracks that they are of; and the most media time of one track of each of the last releases.
    int64_t m_releaseStart = 0;
    std::array<std::optional<int64_t>, 2> m_releaseFrom;
    std::array<int64_t, 2> m_releaseTrackSpans{};
    std::array<int64_t, 2> m_releasePieces{};
    std::array<int64_t, 2> m_releasePieceFrames{};
    int64_t m_pieceFrames = 0;
    std::array<bool, 2> m_pieceTracks{};
    std::array<int64_t, 4> m_releaseSpans{};
};

// A stream's times, made to rise strictly: a time at or before the last becomes the next unit after it. A step back of more
// than kClockStep is the server's clock that was set, and is taken as it is. A value, on the thread of its stream.
class RisingTime
{
public:
    static constexpr uint64_t kClockStep = 10'000'000; // a second

    uint64_t Next(uint64_t time);
    void Reset() { m_last.reset(); }

private:
    std::optional<uint64_t> m_last;
};
