#include "Network/Protocols/RTP/Packets/RtpReorder.h"

#include <algorithm>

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
    for (THeld& slot : m_slots)
    {
        slot.held = false;
        slot.packet.Reset();
    }
    m_held = 0;
    m_lastArrival = 0;
    m_releaseAll = false;
    m_restart.reset();
    m_restartIsNewSource = false;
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
        m_expected = static_cast<uint16_t>(number + 1);
        m_source = packet.ssrc;
        return Read(packet);
    }
    const int ahead = Distance(*m_expected, number);
    const bool outOfCount = packet.ssrc != m_source || ahead < -kMaxMisorder || ahead >= static_cast<int>(kSlots);
    if (outOfCount && IsStray(packet, when))
    {
        if (carries)
        {
            ++m_loss.late;
            m_stray = packet.timestamp;
        }
        return false;
    }
    if (packet.ssrc != m_source)
    {
        if (carries)
            RestartWith(packet, when, carries, true);
        return false;
    }
    if (ahead == 0)
    {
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
    if (ahead > 0 && ahead < static_cast<int>(kSlots))
    {
        THeld& slot = SlotOf(number);
        if (slot.held) // the same number twice, since a slot holds only numbers of the open gap
            ++m_loss.late;
        else
        {
            Hold(slot, packet, when, carries);
            ++m_held;
        }
        return false;
    }
    RestartWith(packet, when, carries, false);
    return false;
}

bool RtpReorder::Read(const CQVRTPPacket& packet)
{
    m_lastRead = TPrint::Of(packet);
    return true;
}

// Too far from the count, or from another source, to wait for what lies between: the held ones go first, then this one.
void RtpReorder::RestartWith(const CQVRTPPacket& packet, int64_t arrival, bool carries, bool newSource)
{
    if (!m_restart)
        m_restart.emplace();
    Hold(*m_restart, packet, arrival, carries);
    m_restartIsNewSource = newSource;
    m_releaseAll = true;
}

bool RtpReorder::IsStray(const CQVRTPPacket& packet, int64_t arrival) const
{
    if (!m_left || packet.ssrc != m_left->source || arrival - m_left->at > kStrayWait)
        return false;
    const int ahead = Distance(m_left->expected, packet.sequenceNumber);
    return ahead >= -kMaxMisorder && ahead < static_cast<int>(kMaxHeld);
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
    while (m_expected)
    {
        if (m_held > 0)
        {
            THeld& next = SlotOf(*m_expected);
            if (next.held && next.packet.sequenceNumber == *m_expected)
            {
                next.held = false;
                --m_held;
                ++*m_expected;
                m_lastRead = TPrint::Of(next.packet);
                return &next;
            }
            if (m_releaseAll || MustGiveUp())
            {
                SkipToFirstHeld();
                continue;
            }
            return nullptr;
        }
        m_releaseAll = false;
        if (!m_restart)
            return nullptr;
        const int ahead = Distance(*m_expected, m_restart->packet.sequenceNumber);
        if (!m_restartIsNewSource && ahead > 0 && ahead <= kMaxDropout)
            m_loss.lost += static_cast<size_t>(ahead);
        m_left = TLeft{.source = m_source, .expected = *m_expected, .at = m_restart->arrival};
        m_expected = static_cast<uint16_t>(m_restart->packet.sequenceNumber + 1);
        m_source = m_restart->packet.ssrc;
        m_lastRead = TPrint::Of(m_restart->packet);
        std::swap(m_released, *m_restart);
        m_restart.reset();
        m_released.held = false;
        m_released.startsCount = true;
        return &m_released;
    }
    return nullptr;
}

bool RtpReorder::MustGiveUp() const
{
    if (m_held >= kMaxHeld)
        return true;
    const auto oldest =
        std::ranges::min_element(m_slots, {}, [](const THeld& slot) { return slot.held ? slot.arrival : INT64_MAX; });
    return m_lastArrival - oldest->arrival >= kMaxWait;
}

// The packets before the first one held are lost.
void RtpReorder::SkipToFirstHeld()
{
    for (int ahead = 1; ahead < static_cast<int>(kSlots); ++ahead)
    {
        const auto number = static_cast<uint16_t>(*m_expected + ahead);
        if (const THeld& slot = SlotOf(number); slot.held && slot.packet.sequenceNumber == number)
        {
            m_loss.lost += static_cast<size_t>(ahead);
            m_expected = number;
            return;
        }
    }
}
