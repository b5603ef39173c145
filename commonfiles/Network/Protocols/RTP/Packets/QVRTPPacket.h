// One RTP packet (RFC 3550), as header fields in host order and two byte buffers. A value without a lock; a packet that is used
// again keeps its memory. It has no thread of its own: whoever holds one keeps it to one thread at a time.
//
// A receiver reads one for every packet that comes, so the fields that a depacketiser looks at lie together at the front, and
// the payload of a received packet stays where it came (ReadInPlace).
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <array>

// The log category of the RTP classes and of the RTSP client.
inline constexpr std::string_view kRtspLog = "rtsp";

// Those that the server itself sends or knows by number.
namespace rtp_payload
{
inline constexpr uint8_t kPcmu = 0;
inline constexpr uint8_t kPcma = 8;
inline constexpr uint8_t kL16Stereo = 10;
inline constexpr uint8_t kL16Mono = 11;
inline constexpr uint8_t kJpeg = 26;
inline constexpr uint8_t kH264 = 96;
inline constexpr uint8_t kMpeg4 = 97;
inline constexpr uint8_t kG726First = 87; // G726-16, then 24, 32 and 40 kbit/s: 2 to 5 bits a sample
inline constexpr uint8_t kG726Last = 90;
inline constexpr uint8_t kNone = 255;
} // namespace rtp_payload

class CQVRTPPacket
{
public:
    static constexpr size_t kHeaderSize = 12;
    static constexpr uint8_t kVersion = 2;

    // RTCP keeps its version in the same place.
    static constexpr uint8_t VersionOf(uint8_t firstByte) { return firstByte >> 6; }

    void Reset();
    void Copy(const CQVRTPPacket& source) { *this = source; }

    // Parts the header extension from the payload and strips the padding. False when a length does not fit the bytes. The version
    // is not checked.
    [[nodiscard]] bool Read(ByteSpan bytes);
    // The same, but the payload stays in `bytes`, as `borrowed`: for a receiver that hands the packet on before those change.
    [[nodiscard]] bool ReadInPlace(ByteSpan bytes);
    // What a depacketiser takes: the payload that Read copied, or that ReadInPlace left where it lies. Asked several times for
    // every packet that comes, so it stays in line.
    ByteSpan GetPayload() const { return payload.IsEmpty() ? borrowed : ByteSpan(payload); }

    // Neither writes `borrowed`, which the caller sends next from where it lies.
    void Write(CQVBuffer& buffer) const;                             // appends
    void WriteInterleaved(CQVBuffer& buffer, uint8_t channel) const; // the same, behind the four bytes of RFC 2326, 10.12
    uint16_t GetSize() const;                                        // on the wire

    uint32_t timestamp = 0;
    uint16_t sequenceNumber = 0;
    uint8_t payloadType = 0;
    bool marker = true;
    ByteSpan borrowed; // the rest of the payload, where it lies: see CQVRTPEncoder::BorrowFrames and ReadInPlace
    CQVBuffer payload;
    uint8_t version = kVersion;
    bool padding = false;
    bool extension = false;
    uint8_t csrcCount = 0;
    uint32_t ssrc = 0;
    CQVBuffer extensionData; // as on the wire: the profile word, the length in 32-bit words, then the words
    std::array<uint32_t, 15> csrcList{};
};
