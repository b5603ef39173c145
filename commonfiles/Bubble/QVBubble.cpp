/*
 * Builds, copies and serializes bubbles, each a fixed-size header followed by a payload. The
 * payload setters all end in SharePayload, which sets the header's length from the payload's size,
 * and Serialize relies on the two agreeing. Reading back takes two steps:
 * TBubbleHeader::Deserialize checks the header alone, then Assemble checks the payload against it.
 */
#include "Bubble/QVBubble.h"

#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "System/WallCourse.h"

namespace
{

// Holds bytes that are ready made, so both calls are cheap. The span stays valid for as long as
// someone shares the payload.
class BytesPayload final : public BubblePayload
{
public:
    explicit BytesPayload(CQVBuffer&& bytes) : m_bytes(std::move(bytes)) {}

    size_t GetSize() const override { return m_bytes.GetSize(); }
    ByteSpan GetBytes() const override { return m_bytes; }

private:
    CQVBuffer m_bytes;
};

// Puts the first GUID at offset 8. Writing and reading both use it, so they stay in step.
constexpr size_t kPaddingAfterStamped = 4;

} // namespace

std::array<uint8_t, TBubbleHeader::kSize> TBubbleHeader::Serialize() const
{
    // The fields take 80 bytes: 4 + 4 + 2 x 16 + 3 x 8 + 4 x 4. The array starts as zeros, so the
    // remaining 48 go out as zeros.
    std::array<uint8_t, kSize> bytes{};
    ByteWriter writer{MutableByteSpan(bytes)};
    writer.I32(stamped).Zeros(kPaddingAfterStamped).GUID(bubbleGUID).GUID(sourceGUID);
    writer.I64(timestamp).U64(utcTime).U64(localTime);
    writer.I32(static_cast<int32_t>(type)).U32(length).U32(dataOffset).U32(flags);
    return bytes;
}

std::optional<TBubbleHeader> TBubbleHeader::Deserialize(ByteSpan bytes)
{
    ByteReader reader = ByteReader(bytes).Section(kSize);
    TBubbleHeader header;
    header.stamped = reader.I32() != 0;
    reader.Skip(kPaddingAfterStamped);
    header.bubbleGUID = reader.GUID();
    header.sourceGUID = reader.GUID();
    header.timestamp = reader.I64();
    header.utcTime = reader.U64();
    header.localTime = reader.U64();
    // The enum has a fixed underlying type, so a number without a name is a valid value here and
    // passes through unchanged.
    header.type = static_cast<BubbleType>(reader.I32());
    header.length = reader.U32();
    header.dataOffset = reader.U32();
    header.flags = reader.U32();
    // One test after all the reads covers a short source. The data offset may equal the length,
    // which means no media data: with a length of 100, an offset of 100 passes and 101 is refused.
    if (!reader.Ok() || header.length > INT32_MAX || header.dataOffset > header.length)
        return std::nullopt;
    return header;
}

std::string_view CQVBubble::GetTypeName(BubbleType type)
{
    switch (type)
    {
    case BubbleType::Null: return "null";
    case BubbleType::Bitmap: return "BITMAP";
    case BubbleType::Jpeg: return "JPEG";
    case BubbleType::MPEG4: return "MPEG4";
    case BubbleType::MxPEG: return "MxPEG";
    case BubbleType::H264: return "H.264";
    case BubbleType::Wave: return "Wave";
    case BubbleType::G711ALaw: return "G.711 aLaw";
    case BubbleType::G711MuLaw: return "G.711 µLaw";
    case BubbleType::G726: return "G.726";
    case BubbleType::IO: return "I/O";
    case BubbleType::Counter: return "Counter";
    case BubbleType::Event: return "Event";
    case BubbleType::EventInformation: return "Event information";
    case BubbleType::File: return "File";
    case BubbleType::Log: return "Log";
    case BubbleType::Ticket: return "Ticket";
    case BubbleType::OSD: return "OSD";
    case BubbleType::Control: return "Protocol control";
    case BubbleType::VideoIndex: return "Video index";
    case BubbleType::VideoIndexConfig: return "Video index configuration";
    case BubbleType::AudioIndex: return "Audio index";
    case BubbleType::AudioIndexConfig: return "Audio index configuration";
    default: return "unknow";
    }
}

void CQVBubble::Stamp(CQVGUID source, int64_t timestamp)
{
    StampAt(source, timestamp, WallCourse::Now());
}

void CQVBubble::StampAt(CQVGUID source, int64_t timestamp, uint64_t now)
{
    Reset();
    m_header.stamped = true;
    m_header.bubbleGUID = NewGUID();
    m_header.sourceGUID = source;
    // An offset of 3600 s becomes 3,600,000 ms. West of UTC the cast wraps to a huge unsigned
    // number, and the sum still comes out earlier than now as long as the conversion is a plain
    // unsigned multiplication.
    SetTimes(now, now + MillisecondsToFileTime(static_cast<uint64_t>(int64_t{GetUtcOffsetSecondsOfMinute(now)} * 1000)));
    // Must follow SetTimes, since the default is the UTC time just set. Only -1 is replaced; a
    // timestamp of 0 is kept.
    m_header.timestamp = timestamp == kNoTimestamp ? static_cast<int64_t>(m_header.utcTime) : timestamp;
    SetGUID(m_header.bubbleGUID);
}

void CQVBubble::Reset()
{
    m_header = {};
    m_payload.reset();
}

void CQVBubble::CopyHeader(const CQVBubble& other)
{
    // The type and the flags come along too, so the copy of a key frame is still marked as one
    // while it has no payload.
    m_header = other.m_header;
    m_header.length = 0;
    m_header.dataOffset = 0;
    m_payload.reset();
    SetGUID(m_header.bubbleGUID);
}

void CQVBubble::SetTimes(uint64_t utcTime, uint64_t localTime)
{
    m_header.utcTime = utcTime;
    m_header.localTime = localTime;
}

void CQVBubble::SetFlag(int bit, bool on)
{
    // FlagMask takes the bit modulo 32, so bit 33 would change bit 1.
    m_header.flags = on ? m_header.flags | FlagMask(bit) : m_header.flags & ~FlagMask(bit);
}

void CQVBubble::SetPayload(BubbleType type, ByteSpan bytes)
{
    SetPayload(type, CQVBuffer(bytes));
}

void CQVBubble::SetPayload(BubbleType type, CQVBuffer&& bytes)
{
    // Empty bytes are stored as a null payload, which reads back as an empty view of length 0.
    SharePayload(type, bytes.IsEmpty() ? nullptr : std::make_shared<BytesPayload>(std::move(bytes)));
}

void CQVBubble::SharePayload(BubbleType type, std::shared_ptr<const BubblePayload> payload)
{
    m_header.type = type;
    // The size is read before the move below, which leaves the parameter null.
    m_header.length = payload ? static_cast<uint32_t>(payload->GetSize()) : 0;
    m_payload = std::move(payload);
}

bool CQVBubble::GetPayload(CQVBuffer& target) const
{
    if (GetLength() == 0)
        return false;
    target.SetData(GetPayload());
    return true;
}

bool CQVBubble::ReadPayload(size_t offset, MutableByteSpan target) const
{
    // The first test keeps the subtraction from wrapping, which adding the offset and the size
    // could do. With 10 bytes and an offset of 8, a target of 2 passes and one of 3 fails; an
    // empty target at offset 10 succeeds and copies nothing.
    if (offset > GetLength() || target.size() > GetLength() - offset)
        return false;
    std::ranges::copy(GetPayload().subspan(offset, target.size()), target.begin());
    return true;
}

void CQVBubble::Serialize(CQVBuffer& target) const
{
    target.Append(m_header.Serialize());
    target.Append(GetPayload());
}

bool CQVBubble::Deserialize(ByteSpan source, size_t offset)
{
    ByteReader reader(source);
    reader.Seek(offset);
    // The header is checked before its length is used to cut out the payload, and Assemble then
    // holds the bytes obtained to that length.
    const std::optional<TBubbleHeader> header = TBubbleHeader::Deserialize(reader.Bytes(TBubbleHeader::kSize));
    if (header)
        return Assemble(*header, CQVBuffer(reader.Bytes(header->length)));
    Reset();
    return false;
}

bool CQVBubble::Assemble(const TBubbleHeader& header, CQVBuffer&& payload)
{
    if (payload.GetSize() != header.length)
    {
        Reset();
        return false;
    }
    // The header goes in first, then SetPayload writes the same type and length again and leaves
    // the data offset and the flags as the header gave them.
    m_header = header;
    SetPayload(header.type, std::move(payload));
    SetGUID(m_header.bubbleGUID);
    return true;
}
