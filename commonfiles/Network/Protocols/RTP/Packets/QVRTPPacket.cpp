#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"

#include "System/Buffer/ByteIO.h"

#include <utility>

namespace
{

constexpr uint8_t kPaddingBit = 0x20;
constexpr uint8_t kExtensionBit = 0x10;
constexpr uint8_t kCsrcCountMask = 0x0F;
constexpr uint8_t kMarkerBit = 0x80;
constexpr uint8_t kPayloadTypeMask = 0x7F;
constexpr size_t kWordSize = 4;

} // namespace

void CQVRTPPacket::Reset()
{
    version = kVersion;
    padding = extension = false;
    marker = true;
    csrcCount = payloadType = 0;
    sequenceNumber = 0;
    timestamp = ssrc = 0;
    csrcList = {};
    payload.Clear();
    borrowed = {};
    extensionData.Clear();
}

bool CQVRTPPacket::Read(ByteSpan bytes)
{
    if (!ReadInPlace(bytes))
        return false;
    payload.Append(std::exchange(borrowed, {}));
    return true;
}

bool CQVRTPPacket::ReadInPlace(ByteSpan bytes)
{
    ByteReader reader(bytes, std::endian::big);
    const uint8_t flags = reader.U8();
    const uint8_t type = reader.U8();
    version = VersionOf(flags);
    padding = false;
    extension = flags & kExtensionBit;
    csrcCount = flags & kCsrcCountMask;
    marker = type & kMarkerBit;
    payloadType = type & kPayloadTypeMask;
    sequenceNumber = reader.U16();
    timestamp = reader.U32();
    ssrc = reader.U32();
    for (uint32_t& source : std::span(csrcList).first(csrcCount))
        source = reader.U32();

    const size_t extensionStart = reader.Position();
    if (extension)
    {
        reader.Skip(sizeof(uint16_t));
        reader.Skip(kWordSize * reader.U16());
    }
    const size_t payloadStart = reader.Position();
    const ByteSpan rest = reader.Rest();
    const size_t paddingSize = (flags & kPaddingBit) && !rest.empty() ? rest.back() : 0;
    if (!reader.Ok() || paddingSize > rest.size())
        return false;

    extensionData.Clear();
    extensionData.Append(bytes.subspan(extensionStart, payloadStart - extensionStart));
    payload.Clear();
    borrowed = rest.first(rest.size() - paddingSize);
    return true;
}

ByteSpan CQVRTPPacket::GetPayload() const
{
    return payload.IsEmpty() ? borrowed : ByteSpan(payload);
}

void CQVRTPPacket::Write(CQVBuffer& buffer) const
{
    const uint8_t sources = csrcCount & kCsrcCountMask;
    ByteWriter writer(buffer, std::endian::big);
    writer.U8(version << 6 | (padding ? kPaddingBit : 0) | (extension ? kExtensionBit : 0) | sources);
    writer.U8((marker ? kMarkerBit : 0) | (payloadType & kPayloadTypeMask));
    writer.U16(sequenceNumber).U32(timestamp).U32(ssrc);
    for (const uint32_t source : std::span(csrcList).first(sources))
        writer.U32(source);
    writer.Bytes(extensionData).Bytes(payload);
}

void CQVRTPPacket::WriteInterleaved(CQVBuffer& buffer, uint8_t channel) const
{
    ByteWriter(buffer, std::endian::big).U8('$').U8(channel).U16(GetSize());
    Write(buffer);
}

uint16_t CQVRTPPacket::GetSize() const
{
    return kHeaderSize + kWordSize * (csrcCount & kCsrcCountMask) + extensionData.GetSize() + payload.GetSize() + borrowed.size();
}
