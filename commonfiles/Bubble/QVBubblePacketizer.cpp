#include "Bubble/QVBubblePacketizer.h"

#include <algorithm>

namespace
{

constexpr size_t kKeptCapacity = 1024 * 1024;

// The part of the range [begin, end) of the serialized bubble that lies in `piece`, which starts at `pieceStart`.
ByteSpan Overlap(ByteSpan piece, size_t pieceStart, size_t begin, size_t end)
{
    const auto inside = [&](size_t position) { return std::clamp(position, pieceStart, pieceStart + piece.size()) - pieceStart; };
    return piece.subspan(inside(begin), inside(end) - inside(begin));
}

} // namespace

int CQVBubblePacketizer::Prepare(const CQVBubble& bubble, size_t packetSize)
{
    m_outgoing = bubble;
    m_outgoingHeader = bubble.GetHeader().Serialize();
    m_chunkCapacity = packetSize - TBubbleChunk::kHeadSize;
    m_chunkCount = static_cast<int>((bubble.GetSerializedSize() + m_chunkCapacity - 1) / m_chunkCapacity);
    return m_chunkCount;
}

TBubbleChunk CQVBubblePacketizer::GetChunk(int index) const
{
    const size_t begin = index * m_chunkCapacity;
    const size_t end = begin + m_chunkCapacity;
    const ByteSpan header = Overlap(m_outgoingHeader, 0, begin, end);
    const ByteSpan payload = Overlap(m_outgoing.GetPayload(), TBubbleHeader::kSize, begin, end);
    return {0, index + 1, m_chunkCount, static_cast<uint32_t>(header.size() + payload.size()), {header, payload}};
}

void CQVBubblePacketizer::ResetReassembly()
{
    if (m_incoming.GetCapacity() > kKeptCapacity)
        m_incoming.Reset();
    m_incoming.Clear();
    m_expectedCount = 0;
    m_received = 0;
    m_error = false;
}

bool CQVBubblePacketizer::Accepts(const TBubbleChunk& chunk) const
{
    const bool startsWell = m_received > 0 || (chunk.headWord == 0 && chunk.count >= 1);
    return !m_error && startsWell && chunk.number == m_received + 1 && m_incoming.GetSize() + chunk.length <= kMaxBubbleSize;
}

bool CQVBubblePacketizer::AddChunk(const TBubbleChunk& chunk, CQVBubble& bubble)
{
    m_error = !Accepts(chunk);
    if (m_error)
        return false;
    if (m_received++ == 0)
        m_expectedCount = chunk.count;
    for (const ByteSpan part : chunk.data)
        m_incoming.Append(part);
    if (m_received < m_expectedCount)
        return false;

    const bool rebuilt = bubble.Deserialize(m_incoming);
    ResetReassembly();
    m_error = !rebuilt;
    return rebuilt;
}
