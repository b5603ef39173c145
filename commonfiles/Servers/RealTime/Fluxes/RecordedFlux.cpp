/*
 * Plays one or more recorded tracks through a state machine that SendStep drives. Locate finds the
 * starting points, Transcode prepares the main track's next bubble, and Wait sends what is due,
 * crosses a common gap or sleeps. Sending a main bubble leads back to Transcode, or to Ended when
 * there is no more. Each track has its own clock, and all clocks are aligned to one recorded
 * moment.
 */
#include "Servers/RealTime/Fluxes/RecordedFlux.h"

#include <algorithm>
#include <ranges>

namespace realtime
{

void RecordedFlux::TTrack::ReadNext()
{
    // An invalid position is what IsPlaying tests, so a failed read ends this track.
    if (!store->ReadNext(position, next))
        position = {};
}

RecordedFlux::RecordedFlux(TNames names, StorePtr store, CQVGUID firstBubble, Form form, int32_t width)
    : CQVDataFlux(std::move(names)), m_firstBubble(firstBubble)
{
    m_tracks.push_back({GetNames().stream, std::move(store)});
    Configure(m_transcoder, form, width);
}

void RecordedFlux::AddFurtherStream(std::string name, StorePtr store)
{
    m_tracks.push_back({std::move(name), std::move(store)});
}

bool RecordedFlux::SendStep(const Sink& send)
{
    switch (m_state)
    {
    case State::Locate: LocateTracks(); return true;
    case State::Transcode: TranscodeMain(); return true;
    case State::Wait:
        if (SendDue(send) || CrossGap())
            return true;
        SleepUntilDue();
        return false;
    case State::Ended: break;
    }
    return false;
}

void RecordedFlux::LocateTracks()
{
    TTrack& main = GetMain();
    main.position = main.store->Locate(m_firstBubble, main.next);
    m_state = main.IsPlaying() ? State::Transcode : State::Ended;
    if (!main.IsPlaying())
        return;

    for (TTrack& track : m_tracks | std::views::drop(1))
    {
        // Further tracks start from the time of the main track's first bubble, which must
        // therefore be located first. One without a match stays silent while the others play.
        track.position = track.store->SearchReference(main.next.GetTime(), 1, track.next);
        track.clock.Update(track.next);
    }
    for (const TTrack& track : m_tracks | std::views::filter(&TTrack::IsPlaying))
        AuditLog(AuditEvent::UserStartStream, {GetNames().user, track.name, "", track.next.GetTime()});
}

// A bubble that gives no output, such as one before the first key frame, is passed over.
void RecordedFlux::TranscodeMain()
{
    TTrack& main = GetMain();
    NoteBubble(main.next);
    CQVBubble output;
    if (!m_transcoder.Transcode(main.next, output))
    {
        AdvanceMain();
        return;
    }
    // From here next holds the transcoded bubble, ready to send. Only AdvanceMain may replace it,
    // as it also returns the state to Transcode.
    main.next = output;
    main.clock.Update(output);
    // Done at the first output, not at the first bubble read, so that bubbles passed over before
    // it cost no waiting time.
    if (!std::exchange(m_aligned, true))
        AlignClocks(output.GetTime());
    m_state = State::Wait;
}

void RecordedFlux::AdvanceMain()
{
    GetMain().ReadNext();
    m_state = GetMain().IsPlaying() ? State::Transcode : State::Ended;
}

// Makes that moment of the recordings due now.
void RecordedFlux::AlignClocks(uint64_t time)
{
    for (TTrack& track : m_tracks)
    {
        track.clock.Resync();
        track.clock.SetOffset(time);
    }
}

bool RecordedFlux::SendDue(const Sink& send)
{
    bool sent = false;
    for (uint32_t index = 0; index < m_tracks.size(); ++index)
    {
        TTrack& track = m_tracks[index];
        if (!track.IsPlaying() || !track.clock.IsDue())
            continue;
        sent = true;
        // Track 0 uses the flux's own channel. With channel 5 and three tracks, they go out on 5,
        // 6 and 7. The sum is unsigned because signed overflow would be undefined.
        Present(send, static_cast<int32_t>(static_cast<uint32_t>(GetChannel()) + index), track.next);
        if (&track == &GetMain())
        {
            AdvanceMain();
            continue;
        }
        track.ReadNext();
        track.clock.Update(track.next);
    }
    return sent;
}

bool RecordedFlux::CrossGap()
{
    uint64_t earliest = UINT64_MAX;
    for (TTrack& track : m_tracks | std::views::filter(&TTrack::IsPlaying))
    {
        // One track that is not too early is enough to keep the pace, since the gap is not common
        // to all.
        if (!track.clock.IsTooEarly(false))
            return false;
        earliest = std::min(earliest, track.next.GetTime());
    }
    // The earliest bubble becomes due now and the others keep their distance. If the next ones are
    // at 10:05 and 10:07, the second still waits its two minutes. The main track is playing
    // whenever the state is Wait, so a time was found.
    AlignClocks(earliest);
    return true;
}

void RecordedFlux::SleepUntilDue() const
{
    uint32_t delayMs = platform::kWaitForever;
    for (const TTrack& track : m_tracks | std::views::filter(&TTrack::IsPlaying))
        delayMs = std::min(delayMs, track.clock.GetDelayMs());
    if (CQVThread* thread = CQVThread::Current())
        thread->WakeWithin(delayMs);
}

} // namespace realtime
