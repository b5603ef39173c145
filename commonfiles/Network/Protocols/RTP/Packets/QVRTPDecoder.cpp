#include "Network/Protocols/RTP/Packets/QVRTPDecoder.h"

#include "Network/Protocols/RTP/Packets/PayloadFormats.h"
#include "System/Buffer/ByteIO.h"
#include "System/Encoding.h"
#include "System/Log.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace rtp_h264;

namespace
{

constexpr size_t kGenericBlockSize = 2000;
constexpr size_t kDecodingOrderNumberSize = 2;
// A key frame's memory holds an eighth more than the last one, which the next key frame of a steady stream seldom outgrows.
constexpr size_t kKeyFrameMarginDivisor = 8;

bool CopyUnlessEmpty(const CQVBuffer& source, CQVBuffer& target)
{
    if (!source.IsEmpty())
        target = source;
    return !source.IsEmpty();
}

} // namespace

void CQVRTPDecoder::Init(uint16_t firstSequenceNumber)
{
    m_lastSequenceNumber = firstSequenceNumber == 0 ? 0 : firstSequenceNumber - 1;
    m_heard = false;
}

// A camera that several clients share may name in RTP-Info the packet that it sent last, before this client joined, or the
// one after a packet that it still sends: whatever lies between the one named and the first one to come, either way, was never
// this client's, and only a gap after that first one is a loss. A packet that bears the number of the one before, which the
// reordering lets through where its bytes differ, as from a sender that does not count its packets, leaves none out either.
bool CQVRTPDecoder::PushPacket(const CQVRTPPacket& packet)
{
    const auto ahead = static_cast<int16_t>(packet.sequenceNumber - static_cast<uint16_t>(m_lastSequenceNumber + 1));
    const bool first = !std::exchange(m_heard, true);
    const bool repeated = ahead == -1;
    if (m_lastSequenceNumber != 0 && ahead != 0 && !first && !repeated)
        NoteGap(m_lastSequenceNumber, packet.sequenceNumber, ahead);
    m_lastSequenceNumber = packet.sequenceNumber;
    return true;
}

// The first gap of a stretch is said as it comes; the next ones are counted.
void CQVRTPDecoder::NoteGap(uint16_t last, uint16_t current, int missing)
{
    const uint32_t now = platform::Tick32();
    EndGapsIfQuiet(now);
    if (!m_gaps.open)
    {
        QV_WARNING(kRtspLog, "rtp frame lost (last=%d ; current=%d)", last, current);
        m_gaps = {.open = true, .lastMs = now, .saidMs = now};
        return;
    }
    ++m_gaps.count;
    m_gaps.packets += static_cast<size_t>(std::max(missing, 0));
    m_gaps.last = last;
    m_gaps.current = current;
    m_gaps.lastMs = now;
    if (now - m_gaps.saidMs >= kGapsSaidMs)
    {
        SayGaps();
        m_gaps.saidMs = now;
    }
}

void CQVRTPDecoder::EndGapsIfQuiet(uint32_t nowMs)
{
    if (m_gaps.open && nowMs - m_gaps.lastMs >= kGapsQuietMs)
    {
        SayGaps();
        m_gaps.open = false;
    }
}

void CQVRTPDecoder::SayGaps()
{
    if (m_gaps.count > 0)
        QV_WARNING(kRtspLog, "rtp frame lost : %zu more gaps, %zu packets, in %u s (the last: last=%d ; current=%d)",
                   m_gaps.count, m_gaps.packets, (m_gaps.lastMs - m_gaps.saidMs) / 1000, m_gaps.last, m_gaps.current);
    m_gaps.count = m_gaps.packets = 0;
}

bool CQVRTPDecoder::GetConfig(CQVBuffer& config) const
{
    config.Clear();
    return true;
}

void CQVRTPDecoder::HandOver(uint32_t timestamp, bool keyFrame)
{
    if (m_assembly.IsEmpty())
        return;
    m_slot.BeginFrame(timestamp).Swap(m_assembly);
    m_slot.SetComplete(keyFrame);
}

bool CQVRTPDecoder::DropIfTooLarge(const char* format)
{
    if (m_assembly.GetSize() < kMaxFrameSize)
        return false;
    QV_WARNING(kRtspLog, "%s rtp decoder overflow", format);
    NoteDropped("picture larger than 10 MiB");
    m_assembly.Reset();
    return true;
}

void CQVRTPDecoder::NoteLoss(size_t lost, size_t late)
{
    if (lost > 0)
        NoteDropped("rtp packets lost", lost);
    if (late > 0)
        NoteDropped("rtp packets too late or repeated", late);
}

void CQVRTPDecoder::NoteDropped(std::string_view kind, size_t count)
{
    if (!m_badInput)
    {
        m_ownBadInput = std::make_unique<CQVBadInput>();
        m_ownBadInput->SetLabel([this] { return std::string(GetClassName()); });
        m_badInput = m_ownBadInput.get();
    }
    m_badInput->Note(kind, count);
}

void CQVRTPDecoderGeneric::Init(uint16_t firstSequenceNumber)
{
    CQVRTPDecoder::Init(firstSequenceNumber);
    m_assembly.Clear();
    m_heardOne = false;
    m_endedByPause = false;
    m_lastStep = 0;
}

// A step of the timestamps beyond twice the one before is a pause of the sender: the block ends before it, so that the samples
// from either side of the pause are not played as though they had followed each other. So does a packet that the network lost:
// a block is timed by its first packet and its length, and the samples after the hole would be put that much too early.
bool CQVRTPDecoderGeneric::PushPacket(const CQVRTPPacket& packet)
{
    const uint32_t step = packet.timestamp - m_lastTimestamp;
    const bool paused = m_heardOne && m_lastStep > 0 && step > 2 * m_lastStep;
    const bool hole = paused || (m_heardOne && FollowsLoss(packet));
    m_endedByPause = hole && !m_assembly.IsEmpty();
    if (hole)
        HandOver(m_timestamp);
    else if (m_heardOne && step > 0 && step < kMaxStep)
        m_lastStep = step;
    m_heardOne = true;
    m_lastTimestamp = packet.timestamp;
    if (m_assembly.IsEmpty())
        m_timestamp = packet.timestamp;
    m_assembly.Append(packet.GetPayload());
    // The slot holds one block, which the hole may just have filled: a packet that makes a block on its own right after a
    // pause or a loss waits for the next packet, or for the stall.
    if (m_assembly.GetSize() >= kGenericBlockSize && !hole)
        HandOver(m_timestamp);
    return CQVRTPDecoder::PushPacket(packet);
}

void CQVRTPDecoderH264::Init(uint16_t firstSequenceNumber, int packetizationMode, std::string_view spsBase64,
                             std::string_view ppsBase64)
{
    Init(firstSequenceNumber);
    m_packetizationMode = packetizationMode;
    m_assembly.Clear();
    m_holdsIdrSlice = m_holdsSlice = false;
    m_endsWithMarker = m_endedAhead = m_completeWaits = m_insideFragmentedUnit = false;
    m_markers = Markers::Unproven;
    m_lastKeyFrameSize = 0;
    m_config.Clear();
    for (const std::string_view parameterSet : {spsBase64, ppsBase64})
    {
        m_config.Append(kStartCode);
        m_config.Append(Base64Decode(parameterSet).value_or(CQVBuffer{}));
    }
}

// The slot holds one frame: when the timestamp has just ended the one before, a frame that its own packet completes waits for
// HandOverWaiting.
bool CQVRTPDecoderH264::PushPacket(const CQVRTPPacket& packet)
{
    if (m_insideFragmentedUnit && FollowsLoss(packet))
        DropBrokenUnit();
    JudgeMarkers(packet);
    m_endedAhead = m_completeWaits = false;
    if (packet.timestamp != m_timestamp)
    {
        m_endedAhead = !m_assembly.IsEmpty();
        HandOverFrame();
    }
    if (!AddPayload(packet.GetPayload()))
        return false;
    m_timestamp = packet.timestamp;
    m_endsWithMarker = packet.marker;
    if (DropIfTooLarge("h264"))
    {
        m_holdsIdrSlice = m_holdsSlice = false;
        return false;
    }
    if (packet.marker && m_markers == Markers::Pictures && m_holdsSlice && !m_insideFragmentedUnit)
    {
        if (HasFrame())
            m_completeWaits = true;
        else
            HandOverFrame();
    }
    return CQVRTPDecoder::PushPacket(packet);
}

void CQVRTPDecoderH264::HandOverWaiting()
{
    if (!std::exchange(m_completeWaits, false) || HasFrame())
        return;
    m_endedAhead = false;
    HandOverFrame();
}

void CQVRTPDecoderH264::JudgeMarkers(const CQVRTPPacket& packet)
{
    if (!m_endsWithMarker || m_markers == Markers::Units)
        return;
    if (packet.timestamp != m_timestamp)
    {
        m_markers = Markers::Pictures;
        return;
    }
    m_markers = Markers::Units;
    QV_INFO(kRtspLog, "h264 sender marks more than the last packet of a picture: frames end with the next timestamp");
}

void CQVRTPDecoderH264::Flush()
{
    m_endedAhead = m_completeWaits = false;
    if (m_endsWithMarker)
        HandOverFrame();
}

void CQVRTPDecoderH264::HandOverFrame()
{
    m_insideFragmentedUnit = false;
    m_holdsSlice = false;
    if (m_holdsIdrSlice)
        m_lastKeyFrameSize = m_assembly.GetSize();
    HandOver(m_timestamp, std::exchange(m_holdsIdrSlice, false));
}

bool CQVRTPDecoderH264::GetConfig(CQVBuffer& config) const
{
    return CopyUnlessEmpty(m_config, config);
}

// Most packets of a stream are fragments, whose two bytes of head are read where they lie.
bool CQVRTPDecoderH264::AddPayload(ByteSpan payload)
{
    if (payload.empty())
        return true;
    const uint8_t indicator = payload[0];
    const uint8_t type = indicator & kTypeMask;
    switch (type)
    {
    case kUndefined: return true;
    case kFuA:
    case kFuB: {
        const size_t headSize = 2 + (type == kFuB ? kDecodingOrderNumberSize : 0);
        if (payload.size() >= headSize)
            AddFragment(indicator, payload[1], payload.subspan(headSize));
        return true;
    }
    case kStapA:
    case kStapB: {
        ByteReader reader(payload.subspan(1), std::endian::big);
        reader.Skip(type == kStapB ? kDecodingOrderNumberSize : 0);
        AddAggregatedUnits(reader);
        return true;
    }
    default:
        if (type > kLastSingleUnit)
        {
            QV_WARNING(kRtspLog, "h264 rtp decoder nal type '%d' unknow", type);
            return false;
        }
        AddUnit(payload);
        return true;
    }
}

void CQVRTPDecoderH264::AddUnit(ByteSpan unit)
{
    if (m_configLeads && m_assembly.IsEmpty())
        m_assembly.Append(m_config);
    const uint8_t type = unit[0] & kTypeMask;
    m_holdsSlice |= type >= kFirstSliceType && type <= kIdrSlice;
    if (!m_holdsIdrSlice && type == kIdrSlice)
    {
        m_holdsIdrSlice = true;
        m_assembly.Reserve(m_lastKeyFrameSize + m_lastKeyFrameSize / kKeyFrameMarginDivisor);
    }
    m_assembly.Append(kStartCode);
    m_assembly.Append(unit);
    m_insideFragmentedUnit = false;
}

void CQVRTPDecoderH264::AddAggregatedUnits(ByteReader& units)
{
    while (!units.AtEnd())
        if (const ByteSpan unit = units.Bytes(units.U16()); !unit.empty())
            AddUnit(unit);
}

// A fragment whose beginning was lost would only spoil the unit before it, even when that one ended whole.
void CQVRTPDecoderH264::AddFragment(uint8_t indicator, uint8_t fragmentHeader, ByteSpan fragment)
{
    if (fragmentHeader & kFirstFragmentBit)
    {
        const bool heldIdrSlice = m_holdsIdrSlice;
        const bool heldSlice = m_holdsSlice;
        const uint8_t unitHeader = (indicator & ~kTypeMask) | (fragmentHeader & kTypeMask);
        AddUnit({&unitHeader, 1});
        m_insideFragmentedUnit = true;
        m_fragmentedUnitStart = m_assembly.GetSize() - kStartCode.size() - 1;
        m_holdsIdrSliceBeforeUnit = heldIdrSlice;
        m_holdsSliceBeforeUnit = heldSlice;
    }
    // Nearly every packet of a picture lands here, so the bytes go straight into the room at the end: the fragment lies in the
    // session's input, never in the assembly.
    if (m_insideFragmentedUnit && !m_assembly.IsEmpty() && !fragment.empty())
        std::memcpy(m_assembly.Extend(fragment.size()).data(), fragment.data(), fragment.size());
    if (fragmentHeader & kLastFragmentBit)
        m_insideFragmentedUnit = false;
}

// A unit that lost a fragment has a hole that a decoder cannot see, so it goes whole, and the frame keeps its other units.
void CQVRTPDecoderH264::DropBrokenUnit()
{
    m_insideFragmentedUnit = false;
    if (m_fragmentedUnitStart > m_assembly.GetSize())
        return;
    const bool onlyLeadingConfig = m_configLeads && m_fragmentedUnitStart == m_config.GetSize();
    m_assembly.Resize(onlyLeadingConfig ? 0 : m_fragmentedUnitStart);
    m_holdsIdrSlice = m_holdsIdrSliceBeforeUnit;
    m_holdsSlice = m_holdsSliceBeforeUnit;
    NoteDropped("h264 unit that lost a fragment");
}

void CQVRTPDecoderMPEG4::Init(uint16_t firstSequenceNumber, std::string_view configHex)
{
    Init(firstSequenceNumber);
    m_config = HexDecode(configHex);
    m_assembly.Clear();
}

bool CQVRTPDecoderMPEG4::PushPacket(const CQVRTPPacket& packet)
{
    if (m_assembly.IsEmpty())
        m_timestamp = packet.timestamp;
    m_assembly.Append(packet.GetPayload());
    if (DropIfTooLarge("mpeg4"))
        return false;
    if (packet.marker)
        HandOver(m_timestamp);
    return CQVRTPDecoder::PushPacket(packet);
}

bool CQVRTPDecoderMPEG4::GetConfig(CQVBuffer& config) const
{
    return CopyUnlessEmpty(m_config, config);
}
