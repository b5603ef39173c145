#include "Network/Protocols/RTP/Packets/RtpReorder.h"

#include <algorithm>
#include <bit>

namespace
{

// How far `number` lies after `from`, across the wrap of the 16-bit numbers: negative for one before it.
int Distance(uint16_t from, uint16_t number)
{
    return static_cast<int16_t>(static_cast<uint16_t>(number - from));
}

} // namespace

void RtpReorder::Reset()
{
    m_expected.reset();
    m_source = 0;
    m_lastRead = {};
    m_slots = std::vector<THeld>(kFirstSlots);
    m_held = 0;
    m_heldBytes = 0;
    m_heldInArrival.clear();
    m_waits = {};
    m_givenUp = {};
    m_givenUpNext = 0;
    m_firstArrival.reset();
    m_named.reset();
    m_countFrom.reset();
    m_overtakes = false;
    m_opening.reset();
    m_renamed.reset();
    m_lastArrival = 0;
    m_releaseAll = false;
    m_restart.reset();
    m_restartIsNewSource = false;
    m_restartDue = false;
    m_pending.clear();
    m_left.reset();
    m_stray.reset();
    m_released = {};
    m_loss = {};
}

bool RtpReorder::Admit(const CQVRTPPacket& packet, std::optional<int64_t> arrival, bool carries)
{
    const int64_t when = arrival.value_or(m_lastArrival);
    m_lastArrival = when;
    const uint16_t number = packet.sequenceNumber;
    if (!m_expected)
    {
        if (!m_firstArrival)
            m_firstArrival = when;
        m_source = packet.ssrc;
        if (const int after = m_named ? Distance(*m_named, number) : 0; after > 0 && after < kMaxAhead)
        {
            m_expected = m_named;
            m_countFrom = number;
            m_named.reset();
            HoldAhead(packet, when, carries, after);
            return false;
        }
        const bool named = m_named.has_value();
        m_named.reset();
        if (m_overtakes && !named)
            return Open(packet, when, carries);
        m_expected = static_cast<uint16_t>(number + 1);
        return Read(packet);
    }
    const int ahead = Distance(*m_expected, number);
    if (IsOfRestart(packet, ahead))
    {
        THeld& pending = m_pending.emplace_back();
        Hold(pending, packet, when, carries);
        m_restartDue |= m_pending.size() >= static_cast<size_t>(kMaxAhead); // as many as a gap may hold
        return false;
    }
    const bool ofCount = packet.ssrc == m_source || IsLeftByRename(packet, when) || RunsCountOn(packet, ahead, when, carries);
    if (m_opening && ofCount && (ahead >= 0 || OpensEarlier(number, ahead)) && ahead < kMaxAhead)
    {
        m_opening->furthest = std::max(m_opening->furthest, ahead);
        HoldAhead(packet, when, carries, std::max(ahead, 0));
        return false;
    }
    if (ofCount && ahead < 0 && ahead >= -kMaxAhead && CameAfterGivingUp(number, when))
    {
        ++m_loss.late;
        return false;
    }
    const bool outOfCount = !ofCount || ahead < -kMaxMisorder || ahead >= kMaxAhead;
    if (outOfCount && IsStray(packet, when))
    {
        if (carries)
        {
            ++m_loss.late;
            m_stray = packet.timestamp;
        }
        return false;
    }
    if (!ofCount)
    {
        if (carries)
            RestartWith(packet, when, carries, true);
        return false;
    }
    if (ahead == 0)
    {
        if (m_countFrom && Distance(*m_countFrom, number) >= 0)
            m_countFrom.reset();
        if (const std::optional<int64_t> oldest = m_held > 0 ? OldestHeldArrival() : std::nullopt)
            m_waits.Note(when, when - *oldest);
        ++*m_expected;
        return Read(packet);
    }
    if (ahead == -1) // the number of the one before: that one again, or a sender that does not count its packets
    {
        if (TPrint::Of(packet) != m_lastRead)
            return Read(packet);
        ++m_loss.late;
        return false;
    }
    if (ahead < 0 && ahead >= -kMaxMisorder)
    {
        ++m_loss.late;
        return false;
    }
    if (ahead > 0 && ahead < kMaxAhead)
    {
        HoldAhead(packet, when, carries, ahead);
        return false;
    }
    RestartWith(packet, when, carries, false);
    return false;
}

// The first packet to come waits with those after it until the opening ends; the count begins at the earliest that came by then.
bool RtpReorder::Open(const CQVRTPPacket& packet, int64_t arrival, bool carries)
{
    m_expected = packet.sequenceNumber;
    m_opening = TOpening{.until = arrival + kFirstWait};
    HoldAhead(packet, arrival, carries, 0);
    return false;
}

// A packet sent before the earliest held, within the opening, begins the count in its place, if the room allows: a key frame of
// hundreds of packets may come in any order.
bool RtpReorder::OpensEarlier(uint16_t sequenceNumber, int ahead)
{
    if (m_opening->furthest - ahead >= kMaxAhead)
        return false;
    m_opening->furthest -= ahead;
    m_expected = sequenceNumber;
    MakeRoomFor(m_opening->furthest);
    return true;
}

// Another SSRC numbered a few on, or where this count's next packets would be held with RTP times that go on from the count's,
// goes on with the count, unless a new one is already about to start.
bool RtpReorder::RunsCountOn(const CQVRTPPacket& packet, int ahead, int64_t arrival, bool carries)
{
    const int32_t ticks = static_cast<int32_t>(packet.timestamp - m_lastRead.timestamp);
    const bool timesRunOn = ticks <= kTimesRunOn && ticks >= -kTimesRunOn;
    if (!carries || packet.ssrc == m_source || m_restart || ahead < 0 || ahead >= (timesRunOn ? kMaxAhead : kRunsOn))
        return false;
    m_renamed = TRenamed{.source = m_source, .from = packet.sequenceNumber, .at = arrival};
    m_source = packet.ssrc;
    return true;
}

// A packet of the SSRC that the count had before it ran on, numbered before the first under the new one and come within
// kStrayWait of the change, was sent before the change and still has its place.
bool RtpReorder::IsLeftByRename(const CQVRTPPacket& packet, int64_t arrival) const
{
    if (!m_renamed || packet.ssrc != m_renamed->source || arrival - m_renamed->at > kStrayWait)
        return false;
    const int before = Distance(packet.sequenceNumber, m_renamed->from);
    return before > 0 && before <= kMaxAhead;
}

void RtpReorder::HoldAhead(const CQVRTPPacket& packet, int64_t arrival, bool carries, int ahead)
{
    MakeRoomFor(ahead);
    THeld& slot = SlotOf(packet.sequenceNumber);
    if (slot.held) // the same number twice, since a slot holds only numbers of the open gap
    {
        ++m_loss.late;
        return;
    }
    Hold(slot, packet, arrival, carries);
    ++m_held;
    m_heldBytes += slot.packet.payload.GetSize();
    m_heldInArrival.push_back(packet.sequenceNumber);
}

// The slots grow to the next power of two above the gap, each held packet moving to its slot there.
void RtpReorder::MakeRoomFor(int ahead)
{
    if (static_cast<size_t>(ahead) < m_slots.size())
        return;
    std::vector<THeld> slots(std::bit_ceil(static_cast<size_t>(ahead) + 1));
    for (THeld& slot : m_slots)
        if (slot.held)
            slots[slot.packet.sequenceNumber & (slots.size() - 1)] = std::move(slot);
    m_slots.swap(slots);
}

RtpReorder::THeld& RtpReorder::TakeHeld(THeld& slot)
{
    slot.held = false;
    --m_held;
    m_heldBytes -= slot.packet.payload.GetSize();
    if (m_held == 0)
    {
        m_heldInArrival.clear();
        // A link that has calmed gives back the room that its gaps took.
        if (m_slots.size() > kFirstSlots && GetWait() == kMinWait)
        {
            THeld taken = std::move(slot);
            m_slots = std::vector<THeld>(kFirstSlots);
            THeld& kept = SlotOf(taken.packet.sequenceNumber);
            kept = std::move(taken);
            return kept;
        }
    }
    return slot;
}

// Arrivals never go back, so the first number still held in the order they came is the one that has waited longest.
std::optional<int64_t> RtpReorder::OldestHeldArrival()
{
    while (!m_heldInArrival.empty() && !IsHeld(m_heldInArrival.front()))
        m_heldInArrival.pop_front();
    if (m_heldInArrival.empty())
        return std::nullopt;
    return SlotOf(m_heldInArrival.front()).arrival;
}

size_t RtpReorder::GetHeldBytes() const
{
    if (!m_restart)
        return m_heldBytes;
    size_t bytes = m_heldBytes + m_restart->packet.payload.GetSize();
    for (const THeld& pending : m_pending)
        bytes += pending.packet.payload.GetSize();
    return bytes;
}

std::optional<int64_t> RtpReorder::GetHeldSince() const
{
    if (m_held == 0)
        return m_restart ? std::optional(m_restart->arrival) : std::nullopt;
    for (const uint16_t number : m_heldInArrival)
        if (IsHeld(number))
            return m_slots[number & (m_slots.size() - 1)].arrival;
    return std::nullopt;
}

// A packet that comes once its place was given up for says how long it was missed; it is read no more.
bool RtpReorder::CameAfterGivingUp(uint16_t sequenceNumber, int64_t arrival)
{
    for (const TGivenUp& givenUp : m_givenUp)
    {
        const int after = Distance(givenUp.first, sequenceNumber);
        if (after >= 0 && after < givenUp.count)
        {
            m_waits.Note(arrival, arrival - givenUp.since);
            return true;
        }
    }
    return false;
}

int64_t RtpReorder::GetWait(int64_t now) const
{
    const bool first = m_firstArrival && now - *m_firstArrival < kFirstSeconds;
    return std::clamp(m_waits.Longest(now) * 3 / 2, first ? kFirstWait : kMinWait, kMaxWait);
}

void RtpReorder::TWaitsSeen::Note(int64_t at, int64_t waited)
{
    const int64_t index = at >= 0 ? at / kSpan : (at - kSpan + 1) / kSpan;
    TSpan& span = m_spans[static_cast<size_t>(index % static_cast<int64_t>(kSpans) + kSpans) % kSpans];
    if (span.start != index * kSpan)
        span = {.start = index * kSpan, .longest = 0};
    span.longest = std::max(span.longest, waited);
}

int64_t RtpReorder::TWaitsSeen::Longest(int64_t now) const
{
    int64_t longest = 0;
    for (const TSpan& span : m_spans)
        if (span.start != INT64_MIN && span.start > now - static_cast<int64_t>(kSpans) * kSpan)
            longest = std::max(longest, span.longest);
    return longest;
}

bool RtpReorder::Read(const CQVRTPPacket& packet)
{
    m_lastRead = TPrint::Of(packet);
    return true;
}

// Too far from the count, or from another source, to wait for what lies between: the held ones go first, then this one.
void RtpReorder::RestartWith(const CQVRTPPacket& packet, int64_t arrival, bool carries, bool newSource)
{
    if (m_restart) // a third count while one waits: the one that waits begins now, and this one is lost
    {
        m_restartDue = true;
        ++m_loss.late;
        return;
    }
    m_restart.emplace();
    Hold(*m_restart, packet, arrival, carries);
    m_restartIsNewSource = newSource;
    m_restartDue = !RestartWaits();
    m_releaseAll = m_restartDue;
}

// Of the count that waits to begin: its source, numbered near its first, and not within the reach of the count that goes on.
bool RtpReorder::IsOfRestart(const CQVRTPPacket& packet, int ahead) const
{
    if (!m_restart || packet.ssrc != m_restart->packet.ssrc)
        return false;
    if (packet.ssrc == m_source && ahead >= -kMaxMisorder && ahead < kMaxAhead)
        return false;
    const int fromFirst = Distance(m_restart->packet.sequenceNumber, packet.sequenceNumber);
    return fromFirst >= -kMaxMisorder && fromFirst < kMaxAhead;
}

bool RtpReorder::RestartWaits() const
{
    return m_overtakes && m_restart && m_lastArrival - m_restart->arrival < GetWait();
}

// The count begins at the earliest of its packets that came, which the others then follow.
void RtpReorder::TakeEarliestPending()
{
    const auto earliest = std::ranges::min_element(m_pending, {}, [this](const THeld& pending) {
        return pending.packet.ssrc == m_restart->packet.ssrc
                   ? Distance(m_restart->packet.sequenceNumber, pending.packet.sequenceNumber)
                   : 0;
    });
    if (earliest == m_pending.end() || Distance(m_restart->packet.sequenceNumber, earliest->packet.sequenceNumber) >= 0)
        return;
    // The first that came keeps its place at the front of those held, as the one that has waited longest.
    std::swap(*earliest, *m_restart);
    std::rotate(m_pending.begin(), earliest, std::next(earliest));
}

// Held in the new count as they came; one that it cannot hold, as a repeat of its first, is late.
void RtpReorder::HoldPending()
{
    for (THeld& pending : m_pending)
    {
        const int ahead = Distance(*m_expected, pending.packet.sequenceNumber);
        if (pending.packet.ssrc == m_source && ahead >= 0 && ahead < kMaxAhead)
            HoldAhead(pending.packet, pending.arrival, pending.carries, ahead);
        else if (pending.carries)
            ++m_loss.late;
    }
    m_pending.clear();
}

bool RtpReorder::IsStray(const CQVRTPPacket& packet, int64_t arrival) const
{
    if (!m_left || packet.ssrc != m_left->source || arrival - m_left->at > kStrayWait)
        return false;
    const int ahead = Distance(m_left->expected, packet.sequenceNumber);
    return ahead >= -kMaxMisorder && ahead < kStrayAhead;
}

RtpReorder::TPrint RtpReorder::TPrint::Of(const CQVRTPPacket& packet)
{
    const ByteSpan payload = packet.GetPayload();
    TPrint print{.timestamp = packet.timestamp, .marker = packet.marker, .size = payload.size()};
    const size_t edge = std::min(payload.size(), kEdge);
    std::ranges::copy(payload.first(edge), print.edges.begin());
    std::ranges::copy(payload.last(edge), print.edges.begin() + kEdge);
    return print;
}

// The slot keeps its memory from one packet to the next.
void RtpReorder::Hold(THeld& slot, const CQVRTPPacket& packet, int64_t arrival, bool carries)
{
    CQVRTPPacket& copy = slot.packet;
    copy.timestamp = packet.timestamp;
    copy.sequenceNumber = packet.sequenceNumber;
    copy.payloadType = packet.payloadType;
    copy.marker = packet.marker;
    copy.borrowed = {};
    copy.payload.SetData(packet.GetPayload());
    copy.version = packet.version;
    copy.padding = packet.padding;
    copy.extension = packet.extension;
    copy.csrcCount = packet.csrcCount;
    copy.ssrc = packet.ssrc;
    copy.extensionData.SetData(packet.extensionData);
    copy.csrcList = packet.csrcList;
    slot.arrival = arrival;
    slot.carries = carries;
    slot.held = true;
    slot.startsCount = false;
}

const RtpReorder::THeld* RtpReorder::Release()
{
    if (m_opening && !m_releaseAll && !m_restartDue && m_lastArrival < m_opening->until)
        return nullptr;
    m_opening.reset();
    if (m_restart && !m_restartDue && !RestartWaits())
        m_restartDue = true;
    while (m_expected)
    {
        if (m_held > 0)
        {
            if (IsHeld(*m_expected))
            {
                THeld& next = TakeHeld(SlotOf(*m_expected));
                ++*m_expected;
                m_lastRead = TPrint::Of(next.packet);
                return &next;
            }
            if (m_releaseAll || m_restartDue || MustGiveUp())
            {
                SkipToFirstHeld();
                continue;
            }
            return nullptr;
        }
        m_releaseAll = false;
        if (!m_restart || !m_restartDue)
            return nullptr;
        TakeEarliestPending();
        const int ahead = Distance(*m_expected, m_restart->packet.sequenceNumber);
        if (!m_restartIsNewSource && ahead > 0 && ahead <= kMaxDropout)
            m_loss.lost += static_cast<size_t>(ahead);
        m_left = TLeft{.source = m_source, .expected = *m_expected, .at = m_restart->arrival};
        m_expected = static_cast<uint16_t>(m_restart->packet.sequenceNumber + 1);
        m_source = m_restart->packet.ssrc;
        m_lastRead = TPrint::Of(m_restart->packet);
        m_givenUp = {}; // numbers of the count left
        m_countFrom.reset();
        m_renamed.reset();
        std::swap(m_released, *m_restart);
        m_restart.reset();
        m_restartDue = false;
        m_released.held = false;
        m_released.startsCount = true;
        HoldPending();
        return &m_released;
    }
    return nullptr;
}

bool RtpReorder::MustGiveUp()
{
    if (m_heldBytes >= kMaxHeldBytes)
        return true;
    const std::optional<int64_t> oldest = OldestHeldArrival();
    return oldest && m_lastArrival - *oldest >= GetWait();
}

// The packets before the first one held are lost. A gap as wide as a new count of the numbers could be one, which the owner
// looks at as such.
void RtpReorder::SkipToFirstHeld()
{
    const int64_t since = OldestHeldArrival().value_or(m_lastArrival);
    for (int ahead = 1; ahead < static_cast<int>(m_slots.size()); ++ahead)
    {
        const auto number = static_cast<uint16_t>(*m_expected + ahead);
        if (IsHeld(number))
        {
            m_givenUp[m_givenUpNext++ % kGivenUpKept] =
                TGivenUp{.first = *m_expected, .count = static_cast<uint16_t>(ahead), .since = since};
            const int uncounted = m_countFrom ? std::clamp(Distance(*m_expected, *m_countFrom), 0, ahead) : 0;
            m_loss.lost += static_cast<size_t>(ahead - uncounted);
            if (m_countFrom && Distance(*m_countFrom, number) >= 0)
                m_countFrom.reset();
            SlotOf(number).startsCount = ahead >= static_cast<int>(kFirstSlots);
            m_expected = number;
            return;
        }
    }
}
