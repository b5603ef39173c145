/*
 * Converts RTP packets between their bytes and the fields of CQVRTPPacket. Reading checks each
 * length before it touches the bytes behind it, and Read is ReadInPlace followed by a copy of the
 * payload. Writing appends header, sources, extension and payload in wire order, and GetSize adds
 * up the same parts plus the borrowed rest.
 */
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
    // Emptying `borrowed` keeps the payload from being counted twice in GetSize, and leaves no
    // view into the caller's bytes.
    payload.Append(std::exchange(borrowed, {}));
    return true;
}

// Read for every packet that comes: the fixed header straight from its bytes, and the extension's buffer touched only when a
// packet has one or the one before had.
bool CQVRTPPacket::ReadInPlace(ByteSpan bytes)
{
    if (bytes.size() < kHeaderSize)
        return false;
    const uint8_t flags = bytes[0];
    const uint8_t type = bytes[1];
    const size_t sources = flags & kCsrcCountMask;
    // With two sources the header ends at 12 + 4 * 2 = 20. The mask allows 15 at most, which is
    // what csrcList holds.
    size_t payloadStart = kHeaderSize + kWordSize * sources;
    if (bytes.size() < payloadStart)
        return false;
    version = VersionOf(flags);
    // The padding is cut off below, so a packet that is written again must not announce it.
    padding = false;
    extension = flags & kExtensionBit;
    csrcCount = static_cast<uint8_t>(sources);
    marker = type & kMarkerBit;
    payloadType = type & kPayloadTypeMask;
    sequenceNumber = LoadInteger<uint16_t>(&bytes[2], std::endian::big);
    timestamp = LoadInteger<uint32_t>(&bytes[4], std::endian::big);
    ssrc = LoadInteger<uint32_t>(&bytes[8], std::endian::big);
    for (size_t index = 0; index < sources; ++index)
        csrcList[index] = LoadInteger<uint32_t>(&bytes[kHeaderSize + kWordSize * index], std::endian::big);

    const size_t extensionStart = payloadStart;
    if (extension)
    {
        if (bytes.size() < extensionStart + kWordSize)
            return false;
        // The length leaves out the extension's own first word: a length of 3 takes 4 + 12 = 16
        // bytes.
        payloadStart += kWordSize + kWordSize * LoadInteger<uint16_t>(&bytes[extensionStart + 2], std::endian::big);
        if (bytes.size() < payloadStart)
            return false;
    }
    const ByteSpan rest = bytes.subspan(payloadStart);
    // The last byte counts the padding, itself included: 100 bytes that end in 4 leave a payload
    // of 96.
    const size_t paddingSize = (flags & kPaddingBit) && !rest.empty() ? rest.back() : 0;
    if (paddingSize > rest.size())
        return false;

    if (extension || !extensionData.IsEmpty())
    {
        extensionData.Clear();
        extensionData.Append(bytes.subspan(extensionStart, payloadStart - extensionStart));
    }
    // GetPayload prefers this buffer, so bytes left from an earlier use would hide the new
    // payload.
    if (!payload.IsEmpty())
        payload.Clear();
    borrowed = rest.first(rest.size() - paddingSize);
    return true;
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
    // The extension's bytes go out whatever the flag says, so whoever fills extensionData must set
    // `extension` too.
    writer.Bytes(extensionData).Bytes(payload);
}

void CQVRTPPacket::WriteInterleaved(CQVBuffer& buffer, uint8_t channel) const
{
    // The length includes `borrowed`, so it already covers the bytes that the caller sends after
    // this buffer.
    ByteWriter(buffer, std::endian::big).U8('$').U8(channel).U16(GetSize());
    Write(buffer);
}

uint16_t CQVRTPPacket::GetSize() const
{
    // The sum must stay within 16 bits. A full JPEG chunk with tables and no restart header comes
    // to 12 + 8 + 4 + 128 + 15,988 = 16,140.
    return kHeaderSize + kWordSize * (csrcCount & kCsrcCountMask) + extensionData.GetSize() + payload.GetSize() + borrowed.size();
}
