/*
 * Cuts frames out of a byte stream and gives typed access to their payload. ReceiveFrame aligns
 * the ring on a start marker, checks the head, finds the end marker and only then copies the
 * payload and removes the frame from the ring. Reads and writes share one cursor and one payload
 * buffer, so a handler must read its request before ClearPayload. BuildFrame then wraps what was
 * written, with the tag and command kept from the request.
 */
#include "Servers/Vision/QVDataVector.h"

#include "System/Buffer/ByteIO.h"
#include "System/Buffer/QVRotateBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{

constexpr size_t kBufferStep = 128 * 1024;
constexpr size_t kSearchChunk = 64 * 1024;
constexpr size_t kLengthCounts = 12; // the length counts itself, the tag word and the command

// At most 31 letters are copied, so the last byte of a marker is always zero and belongs to what
// is searched for.
constexpr std::array<uint8_t, CQVDataVector::kMarkerSize> MakeMarker(std::string_view letters)
{
    std::array<uint8_t, CQVDataVector::kMarkerSize> marker{};
    for (size_t i = 0; i < letters.size() && i + 1 < marker.size(); ++i)
        marker[i] = static_cast<uint8_t>(letters[i]);
    return marker;
}

// The first place in `bytes` where `marker` starts whole.
std::optional<size_t> Search(ByteSpan bytes, const std::array<uint8_t, CQVDataVector::kMarkerSize>& marker)
{
    const auto found = std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
    if (found == bytes.end())
        return std::nullopt;
    return static_cast<size_t>(found - bytes.begin());
}

} // namespace

const std::array<uint8_t, CQVDataVector::kMarkerSize> CQVDataVector::kStartMarker = MakeMarker("KELSOMARVIXTURPENADOLGREBIQUANT");
const std::array<uint8_t, CQVDataVector::kMarkerSize> CQVDataVector::kEndMarker = MakeMarker("ZORBELUMIPATRENOXVILGADURESKATH");

CQVDataVector::CQVDataVector()
{
    Reset();
}

void CQVDataVector::Reset()
{
    m_tag = 0;
    m_command = 0;
    m_payload.SetStep(kBufferStep);
    m_frame.SetStep(kBufferStep);
    m_payload.Clear();
    m_frame.Clear();
    m_cursor = 0;
}

// Leaves the ring starting with a start marker and answers true, or keeps only a tail that may begin one.
bool CQVDataVector::DropBeforeStart(CQVRotateBuffer& ring)
{
    // This quick check keeps m_endSearched, so a frame that arrives in pieces does not have its
    // end searched from the beginning each time.
    std::array<uint8_t, kMarkerSize> first{};
    if (ring.PeekAt(first, 0) == kMarkerSize && first == kStartMarker)
        return true;
    CQVBuffer chunk(kSearchChunk);
    for (;;)
    {
        const size_t count = ring.PeekAt({chunk.GetData(), chunk.GetSize()}, 0);
        if (count < kMarkerSize)
            return false;
        if (const std::optional<size_t> start = Search(chunk.GetSpan(0, count), kStartMarker))
        {
            ring.Skip(*start);
            m_endSearched = 0;
            return true;
        }
        // Keeps the last 31 bytes, since a marker may be cut by the end of the chunk. At least 32
        // were read, so each round drops one or more.
        ring.Skip(count - (kMarkerSize - 1));
        // The offset counts from the start of the ring, so it is void once bytes are skipped.
        m_endSearched = 0;
    }
}

std::optional<size_t> CQVDataVector::FindEnd(const CQVRotateBuffer& ring, size_t from, size_t to)
{
    CQVBuffer chunk(kSearchChunk);
    for (size_t at = from; at + kMarkerSize <= to;)
    {
        const size_t count = ring.PeekAt({chunk.GetData(), std::min(chunk.GetSize(), to - at)}, at);
        if (const std::optional<size_t> end = Search(chunk.GetSpan(0, count), kEndMarker))
            return at + *end;
        // Too few bytes for a marker; going on would also let the subtraction below wrap.
        if (count < kMarkerSize)
            break;
        at += count - (kMarkerSize - 1);
    }
    return std::nullopt;
}

auto CQVDataVector::ReceiveFrame(CQVRotateBuffer& ring, size_t maxSize) -> Take
{
    if (ring.GetAvailable() < kMinFrameSize || !DropBeforeStart(ring))
        return Take::None;
    // Asked again because DropBeforeStart may have removed bytes.
    const size_t available = ring.GetAvailable();
    std::array<uint8_t, kHeadSize> head{};
    if (available < kMinFrameSize || ring.PeekAt(head, 0) != kHeadSize)
        return Take::None;

    ByteReader fields(ByteSpan(head).subspan(kMarkerSize));
    const uint64_t length = fields.U32();
    const uint32_t tag = fields.U32();
    const uint32_t command = fields.U32();
    // The sum is 64 bits wide, so even the largest length cannot wrap. A payload of 100 bytes has
    // length 112 and needs 176 bytes in the ring.
    if (length + 2 * kMarkerSize > maxSize)
        return Take::TooLarge;
    if (available < length + 2 * kMarkerSize)
        return Take::None;

    // The length only tells where the end marker may begin; the payload runs to the marker found.
    const size_t earliest = kHeadSize + static_cast<size_t>(std::max(length, uint64_t{kLengthCounts}) - kLengthCounts);
    const size_t limit = std::min<size_t>(available, maxSize);
    // For length 112 the search starts at 144, so marker bytes inside the announced payload do not
    // end the frame. A length below 12 counts as 12, which keeps the start at 44 or later.
    const std::optional<size_t> end = FindEnd(ring, std::max(earliest, m_endSearched), limit);
    if (!end)
    {
        if (available >= maxSize)
            return Take::TooLarge;
        // Steps back 31 bytes for a marker that has only partly arrived: after 10000 bytes the
        // next search starts at 9969.
        m_endSearched = limit >= kMarkerSize ? limit - (kMarkerSize - 1) : 0;
        return Take::None;
    }

    m_payload.Resize(*end - kHeadSize, false);
    if (!m_payload.IsEmpty())
        ring.PeekAt({m_payload.GetData(), m_payload.GetSize()}, kHeadSize);
    ring.Skip(*end + kMarkerSize);
    m_endSearched = 0;
    m_tag = tag;
    m_command = command;
    m_cursor = 0;
    return Take::Frame;
}

void CQVDataVector::ReadAt(size_t offset, void* destination, size_t count)
{
    // A field that is only partly inside reads as all zeros, and the cursor still moves past it,
    // so the fields behind it keep their offsets.
    const bool inside = uint64_t{offset} + count <= m_payload.GetSize();
    if (count > 0)
    {
        if (inside)
            std::memcpy(destination, m_payload.GetDataAt(offset), count);
        else
            std::memset(destination, 0, count);
    }
    m_cursor = offset + count;
}

ByteSpan CQVDataVector::Block()
{
    const uint64_t count = U32();
    // With 10 bytes of payload, a count of 7 read at offset 0 would end at 11, so the block is
    // empty and the cursor stays at 4. A block that fits is a view into the payload, valid until
    // that changes.
    if (m_cursor + count > m_payload.GetSize())
        return {};
    const ByteSpan bytes = m_payload.GetSpan(m_cursor, count);
    m_cursor += count;
    return bytes;
}

std::string CQVDataVector::Text()
{
    return std::string(AsTextUpToNul(Block()));
}

std::string CQVDataVector::FixedText(size_t offset, size_t width)
{
    m_cursor = offset + width;
    if (uint64_t{offset} + width > m_payload.GetSize())
        return {};
    return std::string(AsTextUpToNul(m_payload.GetSpan(offset, width)));
}

void CQVDataVector::ClearPayload()
{
    m_payload.Clear();
    m_cursor = 0;
}

void CQVDataVector::WriteAt(size_t offset, const void* source, size_t count)
{
    if (offset + count > m_payload.GetSize())
    {
        const size_t former = m_payload.GetSize();
        m_payload.Resize(offset + count);
        // Clears the gap when a write starts behind the old end: 4 bytes of payload and a write at
        // offset 8 leave zeros in 4 to 7.
        if (offset > former)
            std::memset(m_payload.GetDataAt(former), 0, offset - former);
    }
    if (count > 0)
        std::memcpy(m_payload.GetDataAt(offset), source, count);
    m_cursor = offset + count;
}

void CQVDataVector::WriteU32(uint32_t value)
{
    uint8_t bytes[4];
    StoreInteger<uint32_t>(bytes, value);
    WriteNext(bytes, sizeof bytes);
}

void CQVDataVector::WriteU64(uint64_t value)
{
    uint8_t bytes[8];
    StoreInteger<uint64_t>(bytes, value);
    WriteNext(bytes, sizeof bytes);
}

void CQVDataVector::WriteBlock(ByteSpan bytes)
{
    WriteU32(static_cast<uint32_t>(bytes.size()));
    WriteNext(bytes.data(), bytes.size());
}

// Call it after the last write, since the frame is a copy of the payload. An empty payload gives
// length 12 and a frame of 76 bytes.
void CQVDataVector::BuildFrame()
{
    m_frame.Clear();
    ByteWriter out(m_frame);
    out.Bytes(kStartMarker).U32(static_cast<uint32_t>(m_payload.GetSize() + kLengthCounts)).U32(m_tag).U32(m_command);
    out.Bytes(m_payload).Bytes(kEndMarker);
}
