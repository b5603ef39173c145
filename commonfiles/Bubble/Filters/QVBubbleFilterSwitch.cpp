#include "Bubble/Filters/QVBubbleFilterSwitch.h"

#include "Bubble/Filters/RecordingBatches.h"

#include "System/Log.h"
#include "System/QVTime.h"
#include "platform/Clock.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr uint32_t kOutputAgeMs = 2000;
constexpr uint32_t kOutputMegabytes = 10;
constexpr size_t kPublishedBytes = (size_t{kOutputMegabytes} << 20) / 2; // at once, at most
constexpr uint32_t kMaxPreWindowMs = 10'000;
constexpr uint32_t kDetectionDelayMs = 500; // what a detector may take to report an event
constexpr uint32_t kMaxSpanMs = 12'000;
constexpr uint32_t kStepBackMs = 2000; // the times of a stream rise; back by more, its clock stepped

// Times out of order give a huge span.
uint64_t SpanMs(uint64_t earlier, uint64_t later)
{
    return FileTimeToMilliseconds(later - earlier);
}

} // namespace

CQVBubbleFilterSwitch::CQVBubbleFilterSwitch() : m_output(AddOutput(0, kOutputAgeMs, kOutputMegabytes))
{
    AddInput();
    m_cursor.SetKeepsAll(true);
    // Its input and the triggers wake it, and nothing else: a silent camera leaves it asleep.
    GetThread().SetIdleTimeout(platform::kWaitForever);
    ChooseGatherTime();
}

bool CQVBubbleFilterSwitch::Start()
{
    if (!CQVBubbleFilter::Start())
        return false;
    DistributorPtr input = GetInput(0);
    if (!input || m_sharedInput)
        return true;
    std::shared_ptr<CQVPublishedReader> reader;
    {
        const std::scoped_lock lock(m_mutex);
        reader = m_reader.lock();
    }
    RecordingBatches::Shared().Join(*this, input, reader ? reader->GetVolume() : std::string());
    const std::scoped_lock lock(m_mutex);
    m_sharedInput = std::move(input);
    ChooseStepper();
    return true;
}

void CQVBubbleFilterSwitch::Stop()
{
    bool shared = false;
    {
        const std::scoped_lock lock(m_mutex);
        shared = m_sharedInput != nullptr;
        m_sharedInput = nullptr;
        ChooseStepper();
    }
    if (shared)
        RecordingBatches::Shared().Leave(*this); // waits for a step of the shared thread that runs
    CQVBubbleFilter::Stop();
}

std::optional<uint64_t> CQVBubbleFilterSwitch::StepBatch()
{
    uint64_t sentBefore = 0;
    {
        const std::scoped_lock lock(m_mutex);
        if (m_mode != SwitchMode::Continuous || !m_sharedInput)
            return std::nullopt;
        sentBefore = m_lastSent;
    }
    ThreadStep();
    const std::scoped_lock lock(m_mutex);
    if (m_lastSent == sentBefore)
        return std::nullopt;
    return m_lastSentTime;
}

// In continuous mode the shared thread takes the batches, and the switch's own thread sleeps through its input, which would
// otherwise wake it for every batch too. Under the filter mutex.
void CQVBubbleFilterSwitch::ChooseStepper()
{
    const DistributorPtr input = GetInput(0);
    const bool ownThreadWakes = !m_sharedInput || m_sharedInput != input || m_mode != SwitchMode::Continuous;
    if (!input || ownThreadWakes == std::exchange(m_ownThreadWakesOnInput, ownThreadWakes))
        return;
    if (ownThreadWakes)
        GetThread().WakeOn(input->GetWakeSource());
    else
        GetThread().StopWakingOn(input->GetWakeSource());
}

// What already went out stays there, as it is to be recorded and a store may not have read it yet: a detection that starts after
// its switch configures it again. Only a switch that turns to events drops what it let through before, for want of an event.
void CQVBubbleFilterSwitch::Configure(SwitchMode mode, uint32_t preWindowMs, uint32_t postWindowMs)
{
    bool toEvents = false;
    {
        const std::scoped_lock lock(m_mutex);
        toEvents = m_mode == SwitchMode::Continuous && mode == SwitchMode::Event;
    }
    if (toEvents)
        Prepare();
    const std::scoped_lock lock(m_mutex);
    m_mode = mode;
    m_preWindowMs = std::max(m_preWindowMs, std::min(preWindowMs, kMaxPreWindowMs));
    m_postWindowMs = std::max(m_postWindowMs, postWindowMs);
    ResetGate();
}

void CQVBubbleFilterSwitch::Reset()
{
    const std::scoped_lock lock(m_mutex);
    ResetGate();
    m_fifo.clear();
}

void CQVBubbleFilterSwitch::ResetGate()
{
    m_passCount = 0;
    m_passUntil = 0;
    m_passesWindowEnd = false;
    m_enabled = true;
    m_synchronised = true;
    ChooseGatherTime();
}

// What passes goes out as it comes, so that a kill loses no more of an event than the bubble being written. Before an event
// nothing goes out, and the thread may take a batch at once: a trigger takes in the input itself, and wakes the thread for what
// it marked. Answers whether the thread stopped gathering, since it may then be dozing through bubbles that pass.
bool CQVBubbleFilterSwitch::ChooseGatherTime()
{
    const bool passing = m_mode == SwitchMode::Event && (m_passCount != 0 || m_newestTime < m_passUntil);
    const uint32_t gatherMs = passing ? 0 : kRecordingBatchMs;
    CQVThread& thread = GetThread();
    const bool stopsGathering = gatherMs == 0 && thread.GetGatherTime() != 0;
    thread.SetGatherTime(gatherMs);
    ChooseStepper();
    return stopsGathering;
}

void CQVBubbleFilterSwitch::SetEnabled(bool enabled)
{
    const std::scoped_lock lock(m_mutex);
    m_enabled = enabled;
}

void CQVBubbleFilterSwitch::Trigger(uint64_t eventTime, bool useWindows, uint32_t countBefore, uint32_t countAfter)
{
    const std::scoped_lock lock(m_mutex);
    TakeInput();
    const std::optional<size_t> found = FindFirstFrom(eventTime);
    if (!found)
        return;
    const size_t index = *found;

    // The count never reaches the oldest bubble, which is left to the window and to the search for a key frame.
    size_t earliest = index - std::min<size_t>(countBefore, index > 0 ? index - 1 : 0);
    const size_t heldAfter = std::min<size_t>(countAfter, m_fifo.size() - 1 - index);
    m_passCount = countAfter - static_cast<uint32_t>(heldAfter);
    bool marked = false;
    if (useWindows)
        earliest = std::min(earliest, MarkWindows(index, eventTime, marked));
    marked |= Mark(FindKeyFrameAtOrBefore(earliest).value_or(0), index + heldAfter);
    if (ChooseGatherTime() || marked)
        GetStepper().Wake();
}

// Gives the index of the earliest bubble of the pre-window.
size_t CQVBubbleFilterSwitch::MarkWindows(size_t index, uint64_t eventTime, bool& marked)
{
    m_passUntil = eventTime + MillisecondsToFileTime(m_postWindowMs);
    size_t first = index;
    while (first > 0 && SpanMs(m_fifo[first - 1].bubble.GetTime(), eventTime) < m_preWindowMs)
        --first;
    // The bubble that holds the window's start belongs to it too, such as a block of sound that began a little before: so the
    // window holds its whole seconds of sound, and of pictures where a key frame lies inside it.
    const uint64_t windowStart = eventTime - MillisecondsToFileTime(m_preWindowMs);
    if (first > 0 && m_fifo[first].bubble.GetTime() > windowStart && m_fifo[first - 1].bubble.GetTime() <= windowStart)
        --first;
    size_t last = index;
    while (last + 1 < m_fifo.size() && SpanMs(eventTime, m_fifo[last + 1].bubble.GetTime()) < m_postWindowMs)
        ++last;
    // A block of sound is stamped at the end of its last sample, so the block that holds the window's end is the first one
    // stamped at or after it: with it the window holds its whole seconds after the block that was detected, which ends at the
    // event's time. A picture holds the screen from its own time on, and the last one before the end already holds it.
    m_passesWindowEnd = false;
    if (IsAudioType(m_fifo[index].bubble.GetType()))
    {
        if (last + 1 < m_fifo.size())
            ++last;
        else
            m_passesWindowEnd = true;
    }
    marked |= Mark(first, last);
    return first;
}

void CQVBubbleFilterSwitch::MarkKeyFrameBefore(uint64_t time)
{
    const std::scoped_lock lock(m_mutex);
    TakeInput();
    const std::optional<size_t> index = FindFirstFrom(time);
    const std::optional<size_t> key = index ? FindKeyFrameAtOrBefore(*index) : std::nullopt;
    if (key && Mark(*key, *key))
        GetStepper().Wake();
}

void CQVBubbleFilterSwitch::Flush()
{
    std::shared_ptr<CQVPublishedReader> reader;
    {
        const std::scoped_lock lock(m_mutex);
        while (m_mode == SwitchMode::Event && !m_fifo.empty())
            ReleaseHead();
        reader = Publish();
    }
    LetRead(reader);
    PublishRest();
}

std::string CQVBubbleFilterSwitch::DescribeWhatAnExitLoses()
{
    std::shared_ptr<CQVPublishedReader> reader;
    {
        const std::scoped_lock lock(m_mutex);
        reader = m_reader.lock();
    }
    const DistributorPtr input = GetInput(0);
    CQVBubble newest;
    return reader && input && input->ReadLast(newest) ? reader->DescribeLossAtExit(newest.GetTime()) : std::string();
}

void CQVBubbleFilterSwitch::SetReader(std::weak_ptr<CQVPublishedReader> reader)
{
    const std::scoped_lock lock(m_mutex);
    m_reader = std::move(reader);
}

void CQVBubbleFilterSwitch::LetGoOfInput()
{
    const std::scoped_lock lock(m_mutex);
    m_cursor.LetGo();
}

bool CQVBubbleFilterSwitch::ThreadStep()
{
    bool worked = false;
    bool gathered = false;
    std::shared_ptr<CQVPublishedReader> reader;
    {
        const std::scoped_lock lock(m_mutex);
        worked = TakeInput();
        SendMarked();
        ChooseGatherTime();
        reader = Publish();
        gathered = GetThread().GetGatherTime() != 0 && GetThread().IsCurrent();
    }
    LetRead(reader);
    PublishRest();
    // A step of its own thread that gathered took all that waited, and the thread dozes at once until the next batch: a step
    // straight after it would find at most a frame that came during the write, and cost the thread a pass for it.
    return worked && !gathered;
}

bool CQVBubbleFilterSwitch::TakeInput()
{
    const DistributorPtr input = GetInput(0);
    if (!input || input->ReadAll(m_incoming, m_cursor) == 0)
        return false;
    if (m_cursor.TakeOvertaken())
        NoteLoss(*input);
    for (CQVBubble& bubble : m_incoming)
    {
        if (m_mode == SwitchMode::Event)
            LetGoBeforeGap(bubble.GetTime());
        Admit(std::move(bubble));
        if (m_mode == SwitchMode::Event)
            ReleaseOld(*input);
    }
    m_incoming.clear();
    return true;
}

// The output's readers wake once for what a step lets out, and its reader runs once.
// The output drops what is past its size, read or not: a part as large would overtake the store before it could read any of it.
std::shared_ptr<CQVPublishedReader> CQVBubbleFilterSwitch::Publish()
{
    if (m_outgoing.empty())
        return nullptr;
    size_t count = 1;
    for (size_t bytes = m_outgoing.front().GetSerializedSize(); count < m_outgoing.size(); ++count)
    {
        bytes += m_outgoing[count].GetSerializedSize();
        if (bytes > kPublishedBytes)
            break;
    }
    if (count == m_outgoing.size())
    {
        m_output.Add(std::move(m_outgoing));
    }
    else
    {
        const auto end = m_outgoing.begin() + static_cast<std::ptrdiff_t>(count);
        m_output.Add(std::vector(std::make_move_iterator(m_outgoing.begin()), std::make_move_iterator(end)));
        m_outgoing.erase(m_outgoing.begin(), end);
    }
    return m_reader.lock();
}

// A detector's trigger may come between two parts, and what it lets out follows them.
void CQVBubbleFilterSwitch::PublishRest()
{
    for (;;)
    {
        std::shared_ptr<CQVPublishedReader> reader;
        {
            const std::scoped_lock lock(m_mutex);
            if (m_outgoing.empty())
                return;
            reader = Publish();
        }
        LetRead(reader);
    }
}

void CQVBubbleFilterSwitch::LetRead(const std::shared_ptr<CQVPublishedReader>& reader)
{
    if (reader)
        reader->ReadPublished();
}

// Only past the input's count or size limit, since the switch holds its age limit back. The stores see it as their own loss.
void CQVBubbleFilterSwitch::NoteLoss(const CQVBubbleDistributor& input)
{
    QV_WARNING("storage", "recording of stream '%s' lost frames", input.GetStreamGUID().ToString().c_str());
    m_output.NoteLossUpstream();
}

// A post-window still open when the stream's times step (a wall clock set back or ahead by more than the stream's clock slews by,
// which its times then take at once) keeps what it has left to run: its end moves with the step. Else a step back would hold it
// open until the next event, and a step ahead would cut the rest of the event. The bubble across the step counts as if it had
// come at once, so the window keeps a bubble more; a forward gap that was a real pause of the stream keeps at most the window's
// rest more.
void CQVBubbleFilterSwitch::FollowStep(uint64_t time)
{
    if (m_newestTime == 0 || m_newestTime >= m_passUntil)
        return;
    const bool back = time < m_newestTime && SpanMs(time, m_newestTime) > kStepBackMs;
    const bool ahead = time > m_newestTime && SpanMs(m_newestTime, time) > kMaxSpanMs;
    if (back || ahead)
        m_passUntil = time + (m_passUntil - m_newestTime);
}

void CQVBubbleFilterSwitch::Admit(CQVBubble&& bubble)
{
    const uint64_t sequence = ++m_lastRead;
    FollowStep(bubble.GetTime());
    m_newestTime = bubble.GetTime();
    m_synchronised = m_enabled && (m_synchronised || bubble.IsKeyFrame());
    if (!m_synchronised)
        return;
    if (m_mode == SwitchMode::Continuous)
    {
        Send(bubble, sequence);
        return;
    }
    bool pass = m_passCount != 0 || bubble.GetTime() < m_passUntil;
    if (m_passesWindowEnd && bubble.GetTime() >= m_passUntil)
    {
        pass = true;
        m_passesWindowEnd = false;
    }
    m_fifo.push_back({std::move(bubble), sequence, pass});
    if (m_passCount != 0)
        --m_passCount;
}

// Nothing held before a gap longer than the queue's span can be reached by a trigger after it, and it would only overflow: a
// stream that really paused lets go of it at once. A silence alone lets go of nothing, since what comes after it may be a backlog
// of frames that follow on from the last one, such as those of a stalled connection or of a server whose threads were held up.
void CQVBubbleFilterSwitch::LetGoBeforeGap(uint64_t time)
{
    if (m_fifo.empty() || time <= m_fifo.back().bubble.GetTime() || SpanMs(m_fifo.back().bubble.GetTime(), time) <= kMaxSpanMs)
        return;
    while (!m_fifo.empty())
        ReleaseHead();
}

void CQVBubbleFilterSwitch::ReleaseOld(const CQVBubbleDistributor& input)
{
    for (size_t releasable = CountReleasable(); releasable > 0; --releasable)
        ReleaseHead();
    while (Overflows())
    {
        QV_WARNING("storage", "fifo overflow stream '%s'", input.GetStreamGUID().ToString().c_str());
        ReleaseHead();
    }
}

// Everything up to the newest marked bubble is settled. The bubbles stay queued, because a later trigger looks for its key frame
// there.
void CQVBubbleFilterSwitch::SendMarked()
{
    const auto newestMarked =
        std::ranges::find_if(m_fifo.rbegin(), m_fifo.rend(), [](const TElement& held) { return held.pass && !held.settled; });
    for (auto held = m_fifo.begin(); held != newestMarked.base(); ++held)
    {
        SendIfMarked(*held);
        held->settled = true;
    }
}

void CQVBubbleFilterSwitch::SendIfMarked(TElement& held)
{
    if (held.pass && !std::exchange(held.settled, true))
        Send(held.bubble, held.sequence);
}

// What goes out can be decoded from its first bubble on: after a bubble that did not go out (the start, an event's first, a
// change of mode) it begins at a key frame, and what is marked before the key frame is dropped. A trigger's window reaches
// back to the key frame before it, so this costs only what follows a queue that held none, such as after a long pause.
void CQVBubbleFilterSwitch::Send(const CQVBubble& bubble, uint64_t sequence)
{
    const bool follows = m_lastSent != 0 && sequence == m_lastSent + 1;
    if (!follows && !bubble.IsKeyFrame())
        return;
    m_lastSent = sequence;
    m_lastSentTime = bubble.GetTime();
    m_outgoing.push_back(bubble);
}

void CQVBubbleFilterSwitch::ReleaseHead()
{
    SendIfMarked(m_fifo.front());
    m_fifo.pop_front();
}

// The queue keeps the newest key frame that a trigger's pre-window cannot reach beyond, and everything after it.
size_t CQVBubbleFilterSwitch::CountReleasable() const
{
    const uint64_t reach = MillisecondsToFileTime(m_preWindowMs + kDetectionDelayMs);
    for (size_t index = m_fifo.size(); index-- > 0;)
    {
        if (m_fifo[index].bubble.GetTime() + reach < m_fifo.back().bubble.GetTime())
            return FindKeyFrameAtOrBefore(index).value_or(0);
    }
    return 0;
}

bool CQVBubbleFilterSwitch::Overflows() const
{
    return !m_fifo.empty() && SpanMs(m_fifo.front().bubble.GetTime(), m_fifo.back().bubble.GetTime()) > kMaxSpanMs;
}

std::optional<size_t> CQVBubbleFilterSwitch::FindFirstFrom(uint64_t time) const
{
    const auto found = std::ranges::find_if(m_fifo, [time](const TElement& held) { return held.bubble.GetTime() >= time; });
    return found == m_fifo.end() ? std::nullopt : std::optional<size_t>(found - m_fifo.begin());
}

std::optional<size_t> CQVBubbleFilterSwitch::FindKeyFrameAtOrBefore(size_t index) const
{
    for (size_t candidate = index + 1; candidate-- > 0;)
    {
        if (m_fifo[candidate].bubble.IsKeyFrame())
            return candidate;
    }
    return std::nullopt;
}

bool CQVBubbleFilterSwitch::Mark(size_t first, size_t last)
{
    bool marked = false;
    for (size_t index = first; index <= last; ++index)
    {
        TElement& held = m_fifo[index];
        marked |= !held.pass && !held.settled;
        held.pass = true;
    }
    return marked;
}
