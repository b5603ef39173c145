#include "Network/Protocols/RTP/Packets/RtpReceiver.h"

#include "System/Log.h"
#include "System/Thread/QVThread.h"
#include "platform/Clock.h"
#include "platform/SystemLoad.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace
{

constexpr int64_t kTimeUnitsPerSecond = 10'000'000;
// A new count of the sequence numbers whose RTP times leave what the arrivals say by more than this is a sender that started
// again from a new origin: more than any stall of the network or of the server, and less than a drawn origin is likely to.
constexpr int64_t kOriginMoves = 10 * kTimeUnitsPerSecond;
// Another SSRC whose RTP times lie within this of what the arrivals say since the old one's last packet goes on from it: more
// than a link's bursts, and a span that an origin drawn at random hits about once in ten thousand times at 90 kHz, and more
// seldom at the rates of sound. A longer stall just at the change makes it a restart, which is placed as one.
constexpr int64_t kTimesRunOn = 2 * kTimeUnitsPerSecond;
// A new source whose first packet came more than this after the track's last one, beyond the track's spacing, follows a pause
// of the track, as of a sound that the sender sends only while there is some: a link's bursts hold a track back for less.
constexpr int64_t kPauseBeyondSpacing = kTimeUnitsPerSecond;

} // namespace

RtpWaitBudget& RtpWaitBudget::ForProcess()
{
    static RtpWaitBudget budget([] {
        const std::optional<platform::MachineMemory> memory = platform::ReadMachineMemory();
        const uint64_t total = memory && memory->totalBytes > 0 ? memory->totalBytes : kAssumedMemoryBytes;
        return static_cast<size_t>(total / kShareOfMemory);
    }());
    return budget;
}

RtpWaitBound::RtpWaitBound(size_t maxBytes, RtpWaitBudget& budget) : m_maxBytes(maxBytes), m_budget(&budget)
{
    JoinBudget();
}

RtpWaitBound::~RtpWaitBound()
{
    LeaveBudget();
}

void RtpWaitBound::ShareWith(RtpWaitBudget& budget)
{
    if (&budget == m_budget)
        return;
    LeaveBudget();
    m_budget = &budget;
    JoinBudget();
    Trim();
}

void RtpWaitBound::JoinBudget()
{
    m_budget->m_sessions.fetch_add(1, std::memory_order_relaxed);
    m_budget->m_bytes.fetch_add(m_bytes, std::memory_order_relaxed);
}

void RtpWaitBound::LeaveBudget()
{
    m_budget->m_bytes.fetch_sub(m_bytes, std::memory_order_relaxed);
    m_budget->m_sessions.fetch_sub(1, std::memory_order_relaxed);
}

void RtpWaitBound::Join(RtpReceiver& receiver)
{
    m_receivers.push_back(&receiver);
}

void RtpWaitBound::Leave(RtpReceiver& receiver)
{
    std::erase(m_receivers, &receiver);
}

void RtpWaitBound::Count(size_t bytes)
{
    m_bytes += bytes;
    m_budget->m_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void RtpWaitBound::Uncount(size_t bytes)
{
    m_bytes -= bytes;
    m_budget->m_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

void RtpWaitBound::Recount(size_t& counted, size_t bytes)
{
    if (bytes > counted)
        Count(bytes - counted);
    else
        Uncount(counted - bytes);
    counted = bytes;
}

void RtpWaitBound::Trim()
{
    for (;;)
    {
        const bool own = m_bytes > m_maxBytes;
        if (!own && !m_budget->AsksRoomOf(m_bytes))
            return;
        const auto fullest = std::ranges::max_element(m_receivers, {}, &RtpReceiver::m_bytes);
        if (fullest == m_receivers.end() || (*fullest)->m_count == 0)
            return;
        (*fullest)->m_lost.forBudget |= !own;
        (*fullest)->LoseOldest();
    }
}

RtpReceiver::~RtpReceiver()
{
    if (m_bound)
    {
        m_bound->Uncount(m_bytes + m_heldCounted);
        m_bound->Leave(*this);
    }
}

void RtpReceiver::Start(std::unique_ptr<CQVRTPDecoder> decoder, int clockRate, Watcher* watcher)
{
    Reset();
    m_decoder = std::move(decoder);
    m_clockRate = clockRate;
    m_watcher = watcher;
    m_joins = m_decoder && m_decoder->JoinsPackets();
    m_timeline = {};
    if (CQVBuffer config; m_decoder && m_decoder->GetConfig(config))
        m_config = std::move(config);
    m_configLead = m_decoder && m_decoder->LeadsWithConfig() && m_config ? m_config->GetSize() : 0;
}

// One flush a silence is enough: it hands over all that waits, and only a further packet can make more wait.
void RtpReceiver::FlushIfSilent(uint32_t nowMs)
{
    if (std::exchange(m_heard, false))
    {
        m_heardMs = nowMs;
        m_flushDue = true;
    }
    if (m_decoder)
        m_decoder->EndGapsIfQuiet();
    EndOpening(nowMs);
    if (!m_decoder || !m_flushDue)
        return;
    const uint32_t stall = m_decoder->GetStallMs();
    if (const uint32_t silent = nowMs - m_heardMs; silent < stall)
    {
        if (CQVThread* thread = CQVThread::Current())
            thread->WakeWithinClock(stall - silent);
        return;
    }
    m_flushDue = false;
    ReleaseAllHeld();
    m_decoder->Flush();
    CollectFrame(m_lastPacket);
}

// The first packets wait for those that they overtook until later ones show that the wait is over; a sender that pauses just
// after them lets them go by the tick. The owner reads its tick once a step, before the packets that the step reads, so a
// tick from before the opening began has waited for nothing yet.
void RtpReceiver::EndOpening(uint32_t nowMs)
{
    constexpr int32_t kFirstWaitMs = RtpReorder::kFirstWait / 10'000;
    if (!m_decoder || !m_openedMs || !m_reorder.IsOpening())
        return;
    if (const int32_t waited = std::max(static_cast<int32_t>(nowMs - *m_openedMs), 0); waited < kFirstWaitMs)
    {
        if (CQVThread* thread = CQVThread::Current())
            thread->WakeWithinClock(static_cast<uint32_t>(kFirstWaitMs - waited));
        return;
    }
    m_reorder.EndOpening();
    ReleaseHeld();
}

void RtpReceiver::Stop()
{
    if (!m_decoder)
        return;
    const size_t whole = m_count;
    ReleaseAllHeld();
    m_decoder->Flush();
    CollectFrame(m_lastPacket);
    m_cutByEnd = m_count - std::min(whole, m_count);
    m_decoder.reset();
}

// What the owner never took of what had come whole is lost with the session, such as a backlog that still waited for its places
// when the server stopped: that is said. The frames that the end alone handed over go unsaid.
void RtpReceiver::Reset()
{
    const size_t forgotten = m_count - std::min(m_cutByEnd, m_count);
    m_cutByEnd = 0;
    m_keyFrames = false;
    m_reorder.Reset();
    m_decoder.reset();
    if (m_bound)
    {
        m_bound->Uncount(m_bytes);
        m_bound->Recount(m_heldCounted, 0);
    }
    m_bytes = 0;
    m_slots.clear();
    m_first = m_count = 0;
    m_config.reset();
    m_configLead = 0;
    m_lastPacket = {};
    m_heard = m_flushDue = false;
    m_openedMs.reset();
    m_source.reset();
    m_shift = 0;
    m_lead.reset();
    m_spacing = m_leadStep = 0;
    m_restarts = m_renames = 0;
    m_lastNumber = 0;
    m_pictureOpen = false;
    m_leftShift = 0;
    m_restartFrom.reset();
    m_keptReport.reset();
    m_readyReport.reset();
    m_leftSource.reset();
    SayLost();
    if (forgotten > 0)
        QV_WARNING(kRtspLog, "rtp data lost: %zu frames that waited when the session ended", forgotten);
}

// A run of frames lost from a full queue is said once the owner takes frames again, so that a backlog that overruns the queue
// by thousands of frames makes one line, with what it lost, and not thousands. Its span runs up to the frame that follows it,
// where there is one.
void RtpReceiver::SayLost(std::optional<uint64_t> next)
{
    const TLostRun run = std::exchange(m_lost, {});
    if (run.frames == 0)
        return;
    const int64_t span = std::max<int64_t>(static_cast<int64_t>(next.value_or(run.last) - run.first), 0);
    QV_WARNING(kRtspLog, "rtp data lost: %zu frames in a row, %.1f s by their rtp times, the oldest of those that waited%s",
               run.frames, static_cast<double>(span) / kTimeUnitsPerSecond,
               run.forBudget ? ", to stay within the memory that the server gives to waiting frames" : "");
}

void RtpReceiver::ReleaseHeld()
{
    if (!m_openedMs && m_reorder.IsOpening())
        m_openedMs = platform::Tick32();
    if (const std::optional<uint32_t> stray = m_reorder.TakeStray())
        FollowStray(*stray);
    while (const RtpReorder::THeld* held = m_reorder.Release())
    {
        if (held->carries)
            Depacketise(held->packet, held->arrival, 0, held->startsCount);
        else
            m_decoder->SkipPacket(held->packet);
    }
    const RtpReorder::TLoss loss = m_reorder.TakeLoss();
    m_decoder->NoteLoss(loss.lost, loss.late);
    if (m_bound)
        m_bound->Recount(m_heldCounted, m_reorder.GetHeldBytes());
}

void RtpReceiver::ReleaseAllHeld()
{
    m_reorder.ReleaseAll();
    ReleaseHeld();
}

void RtpReceiver::CollectFrame(const TLastPacket& last)
{
    if (!m_decoder->HasFrame())
        return;
    // The frame's memory goes straight to its slot, and the slot's to the depacketiser, which assembles the next frame in it.
    uint32_t timestamp = 0;
    bool keyFrame = false;
    Frame& frame = AddSlot();
    m_decoder->GetFrame(frame.bytes, timestamp, &keyFrame);
    frame.timestamp = timestamp - last.shift;
    frame.time = m_timeline.ToTime(frame.timestamp, m_clockRate);
    frame.keyFrame = keyFrame;
    m_keyFrames |= keyFrame;
    frame.last = last;
    if (m_watcher && !m_joins)
    {
        m_watcher->OnFrame(frame.time, frame.timestamp, last);
        HandOverReport(last);
    }
    if (m_bound)
    {
        frame.counted = frame.bytes.GetSize() + RtpWaitBound::kSlotBytes;
        m_bytes += frame.counted;
        m_bound->Count(frame.counted);
        m_bound->Trim();
    }
}

// A sender that lost thousands of packets in a row counts on from where the arrivals say; one that started again counts from an
// origin of its own.
bool RtpReceiver::MovesOrigin(const CQVRTPPacket& packet, int64_t arrival) const
{
    if (m_clockRate <= 0)
        return false;
    const int64_t ticks = static_cast<int32_t>(packet.timestamp - m_shift - m_lastPacket.timestamp);
    const int64_t byTimestamps = ticks * kTimeUnitsPerSecond / m_clockRate;
    return std::abs(byTimestamps - (arrival - m_lastPacket.arrival)) > kOriginMoves;
}

// How many packets were lost between the one depacketised last and `packet`, if it is numbered next or a few further on.
std::optional<uint16_t> RtpReceiver::NumbersAhead(const CQVRTPPacket& packet) const
{
    const auto ahead = static_cast<uint16_t>(packet.sequenceNumber - m_lastNumber - 1);
    return ahead < kNumbersRunOn ? std::optional(ahead) : std::nullopt;
}

bool RtpReceiver::TimesRunOn(const CQVRTPPacket& packet, int64_t arrival) const
{
    if (m_clockRate <= 0)
        return false;
    const int64_t ticks = static_cast<int32_t>(packet.timestamp - m_shift - m_lastPacket.timestamp);
    const int64_t byTimestamps = ticks * kTimeUnitsPerSecond / m_clockRate;
    return std::abs(byTimestamps - (arrival - m_lastPacket.arrival)) <= kTimesRunOn;
}

void RtpReceiver::KeepReport(uint32_t ssrc, uint64_t ntpTime, uint32_t rtpTimestamp)
{
    if (ssrc != m_source && ssrc != m_leftSource)
        m_keptReport = TKeptReport{.ssrc = ssrc, .ntpTime = ntpTime, .rtpTimestamp = rtpTimestamp};
}

void RtpReceiver::ReadyKeptReport(uint32_t source, int64_t arrival)
{
    if (!m_keptReport || m_keptReport->ssrc != source)
        return;
    m_readyReport = std::exchange(m_keptReport, std::nullopt);
    m_readySince = arrival;
}

// The report goes on the timeline as the source's packets do by then, after the frame that tells the watcher of the source.
// Where packets may overtake each other, a stray of the source left may still move the new source on, and its report with it
// (FollowStray), for as long as the reordering takes strays.
void RtpReceiver::HandOverReport(const TLastPacket& last)
{
    if (!m_readyReport || last.restarts != m_restarts ||
        (m_reorder.MayOvertake() && last.arrival - m_readySince <= RtpReorder::kStrayWait))
        return;
    const TKeptReport ready = *std::exchange(m_readyReport, std::nullopt);
    m_watcher->OnReport(ready.ntpTime, ToTrackTimestamp(ready.rtpTimestamp));
}

// The same stream under another SSRC moves nothing, and a stray of the SSRC that it left moves nothing either.
void RtpReceiver::ChangeSource(const CQVRTPPacket& packet, int64_t arrival)
{
    if (packet.ssrc != *m_source)
        m_leftSource = m_source;
    const std::optional<uint16_t> ahead = NumbersAhead(packet);
    if (packet.ssrc != *m_source && ahead && TimesRunOn(packet, arrival))
    {
        m_restartFrom.reset();
        ++m_renames;
        return;
    }
    StartAgain(packet, ahead, arrival);
}

// The new source's first packet comes one spacing after the timeline's latest, or after a pause of the track as long after it
// as it came after the track's last packet, and its count begins there. Before it, the depacketiser may still hold the old
// source's last frame, which the new packet ends and which keeps that source's shift. A packet numbered next after one that
// left a picture open is the rest of that picture, and goes on at its time, on the new source's RTP times; numbers that run on
// keep their count, so that a loss between the two is seen.
void RtpReceiver::StartAgain(const CQVRTPPacket& packet, std::optional<uint16_t> numbersAhead, int64_t arrival)
{
    m_leftShift = m_shift;
    m_restartFrom = m_lead;
    if (numbersAhead == 0 && m_pictureOpen && !m_joins)
    {
        m_shift = packet.timestamp - m_lastPacket.timestamp;
        m_decoder->Retime(packet.timestamp);
    }
    else if (m_lead)
    {
        const int64_t step = std::max(m_spacing, PauseBefore(arrival));
        m_shift = packet.timestamp - (*m_lead + static_cast<uint32_t>(step));
        // A stray of the source left moves the new one only where it lies beyond the spacing before its place.
        *m_restartFrom += static_cast<uint32_t>(step - m_spacing);
    }
    if (!numbersAhead)
        m_decoder->CountFrom(packet.sequenceNumber);
    ++m_restarts;
}

// In RTP ticks, the time since the track's last packet where it came after a pause of the track, or 0.
int64_t RtpReceiver::PauseBefore(int64_t arrival) const
{
    const int64_t since = arrival - m_lastPacket.arrival;
    if (m_clockRate <= 0 || since - m_spacing * kTimeUnitsPerSecond / m_clockRate <= kPauseBeyondSpacing)
        return 0;
    return since * m_clockRate / kTimeUnitsPerSecond;
}

// A stray of the source left that lies up to a second beyond where the new source was put on moves the new source's later
// packets, and its reports, on by as much. What the depacketiser holds goes first, on the times that it came on.
void RtpReceiver::FollowStray(uint32_t timestamp)
{
    if (!m_restartFrom)
        return;
    const int64_t beyond = static_cast<int32_t>(timestamp - m_leftShift - *m_restartFrom);
    if (beyond <= 0 || beyond > m_clockRate)
        return;
    m_decoder->Flush();
    CollectFrame(m_lastPacket);
    m_shift -= static_cast<uint32_t>(beyond);
    *m_restartFrom += static_cast<uint32_t>(beyond);
}

// The spacing is the latest's last step but a pause: one more than twice the spacing, unless the step before was as long, which
// is a slower sender. A step back beyond a second, as a clock that was set, begins the latest again there.
void RtpReceiver::FollowLead(uint32_t timestamp)
{
    if (!m_lead)
    {
        m_lead = timestamp;
        return;
    }
    const int64_t step = static_cast<int32_t>(timestamp - *m_lead);
    if (step <= 0)
    {
        if (-step > m_clockRate)
            m_lead = timestamp;
        return;
    }
    const bool slower = m_leadStep > 0 && step <= 2 * m_leadStep && m_leadStep <= 2 * step;
    if (m_spacing == 0 || step <= 2 * m_spacing || slower)
        m_spacing = step;
    m_leadStep = step;
    m_lead = timestamp;
}

RtpReceiver::Frame& RtpReceiver::AddSlot()
{
    if (m_count == m_slots.size() && m_count < m_maxFrames)
        Grow();
    if (m_count == m_slots.size())
        LoseOldest();
    return m_slots[(m_first + m_count++) % m_slots.size()];
}

// The pictures that follow a lost one up to the next key frame could not be decoded, and go with it.
void RtpReceiver::LoseOldest()
{
    do
    {
        DropOldest();
    } while (m_keyFrames && m_count > 0 && !m_slots[m_first].keyFrame);
}

void RtpReceiver::DropOldest()
{
    Frame& oldest = m_slots[m_first];
    if (m_lost.frames++ == 0)
        m_lost.first = oldest.time;
    m_lost.last = oldest.time;
    Uncount(oldest);
    oldest.bytes.Reset();
    m_first = (m_first + 1) % m_slots.size();
    --m_count;
}

void RtpReceiver::Uncount(Frame& frame)
{
    if (m_bound)
        m_bound->Uncount(frame.counted);
    m_bytes -= frame.counted;
    frame.counted = 0;
}

// The oldest frame moves to the first slot, so that the circle can simply grow at its end.
void RtpReceiver::Grow()
{
    std::rotate(m_slots.begin(), m_slots.begin() + static_cast<std::ptrdiff_t>(m_first), m_slots.end());
    m_first = 0;
    m_slots.resize(std::clamp(2 * m_slots.size(), std::min(kFirstSlots, m_maxFrames), m_maxFrames));
}

bool RtpReceiver::GetFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame, uint32_t* timestamp, TLastPacket* last)
{
    if (m_count == 0)
        return false;
    Frame& oldest = m_slots[m_first];
    SayLost(oldest.time);
    Uncount(oldest);
    frame.Swap(oldest.bytes);
    time = oldest.time;
    if (keyFrame)
        *keyFrame = oldest.keyFrame;
    if (timestamp)
        *timestamp = oldest.timestamp;
    if (last)
        *last = oldest.last;
    // A queue that this empties fills the slot just read first, so that the memory that the owner gave back in it is the one that
    // the depacketiser gets with the next frame.
    if (--m_count > 0)
        m_first = (m_first + 1) % m_slots.size();
    else if (m_slots.size() > kKeptSlots)
        GiveRoomBack();
    return true;
}

// A backlog that has drained leaves slots that each keep the memory of a frame: all but the one just read go, with that memory.
void RtpReceiver::GiveRoomBack()
{
    Frame kept = std::move(m_slots[m_first]);
    m_slots = std::vector<Frame>(kFirstSlots);
    m_slots.front() = std::move(kept);
    m_first = 0;
}

bool RtpReceiver::GetConfig(CQVBuffer& config) const
{
    if (m_config)
        config = *m_config;
    return m_config.has_value();
}
