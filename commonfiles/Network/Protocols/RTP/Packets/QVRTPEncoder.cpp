#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"

#include "Network/Protocols/RTP/Packets/PayloadFormats.h"
#include "System/Buffer/ByteIO.h"
#include "System/Random.h"

using namespace rtp_h264;

namespace
{

// Takes off the front of `stream` all up to the next start code, which it then passes. A long start code leaves its first zero
// at the end of the unit before it, where decoders ignore it.
ByteSpan TakeUpToStartCode(ByteSpan& stream)
{
    const auto* found = static_cast<const uint8_t*>(memmem(stream.data(), stream.size(), kStartCode.data(), kStartCode.size()));
    const ByteSpan before = found ? ByteSpan(stream.data(), found) : stream;
    stream = stream.subspan(before.size() + (found ? kStartCode.size() : 0));
    return before;
}

ByteSpan TakeUnit(ByteSpan& stream)
{
    ByteSpan unit;
    while (unit.empty() && !stream.empty())
        unit = TakeUpToStartCode(stream);
    return unit;
}

} // namespace

std::unique_ptr<CQVRTPEncoder> CQVRTPEncoder::Create(uint8_t payloadType)
{
    switch (payloadType)
    {
    case rtp_payload::kJpeg: return std::make_unique<CQVRTPEncoderJpeg>();
    case rtp_payload::kH264: return std::make_unique<CQVRTPEncoderH264>();
    case rtp_payload::kMpeg4: return std::make_unique<CQVRTPEncoderMPEG4>();
    default: return std::make_unique<CQVRTPEncoder>();
    }
}

void CQVRTPEncoder::Init(uint8_t payloadType, uint32_t ssrc)
{
    m_payloadType = payloadType;
    m_ssrc = ssrc;
    m_nextSequenceNumber = static_cast<uint16_t>(Random32());
    m_origin.reset();
    m_readIndex = m_writeIndex = 0;
}

// The bits of one tick of the clock of the sound that the server sends; 0 for another type.
int CQVRTPEncoder::GetBitsPerTick(uint8_t payloadType)
{
    constexpr int kByte = 8;
    constexpr int kFirstG726Bits = 2;
    switch (payloadType)
    {
    case rtp_payload::kPcmu:
    case rtp_payload::kPcma: return kByte;
    case rtp_payload::kL16Mono: return 2 * kByte;
    case rtp_payload::kL16Stereo: return 4 * kByte;
    default:
        return payloadType >= rtp_payload::kG726First && payloadType <= rtp_payload::kG726Last
                   ? kFirstG726Bits + payloadType - rtp_payload::kG726First
                   : 0;
    }
}

// G.711 has codes for zero (µ-law's positive one, A-law's with its even bits inverted), and so has G.726 but at 16 kbit/s, whose
// least differences up and down alternate instead (codes 0 and 3). L16 is plain zeros.
uint8_t CQVRTPEncoder::GetSilentByte(uint8_t payloadType)
{
    constexpr uint8_t kMuLawZero = 0xFF;
    constexpr uint8_t kALawZero = 0xD5;
    constexpr uint8_t kG726LeastUpAndDown = 0xCC;
    switch (payloadType)
    {
    case rtp_payload::kPcmu: return kMuLawZero;
    case rtp_payload::kPcma: return kALawZero;
    case rtp_payload::kG726First: return kG726LeastUpAndDown;
    default: return 0;
    }
}

// Sound goes in packets that fit the path's MTU, each stamped with the time of its first sample; whole groups of 8 samples stay
// together, whose codes fill whole bytes. Any other frame is cut only where no datagram or interleaved frame could carry it.
void CQVRTPEncoder::Packetise(ByteSpan frame, uint32_t timestamp, bool marker, ByteSpan extension)
{
    constexpr size_t kMaxWholeFrameSize = 65'000;
    const int bits = GetBitsPerTick(m_payloadType);
    const size_t limit = bits > 0 ? kMaxSoundChunkSize : kMaxWholeFrameSize;
    uint64_t ticks = 0;
    do
    {
        const ByteSpan chunk = TakeChunk(frame, limit);
        EndWithChunk(AddPacket(timestamp + static_cast<uint32_t>(ticks), marker, extension), chunk);
        if (bits > 0)
            ticks += chunk.size() * 8 / static_cast<size_t>(bits);
    } while (!frame.empty());
}

bool CQVRTPEncoder::GetPacket(CQVRTPPacket& packet)
{
    if (m_readIndex == m_writeIndex)
        return false;
    std::swap(packet, m_queue[m_readIndex++]);
    if (m_readIndex == m_writeIndex)
        m_readIndex = m_writeIndex = 0;
    return true;
}

CQVRTPPacket& CQVRTPEncoder::AddPacket(uint32_t timestamp, bool marker, ByteSpan extension)
{
    if (!m_origin)
        m_origin = timestamp;
    if (m_writeIndex == m_queue.size())
        m_queue.emplace_back();

    CQVRTPPacket& packet = m_queue[m_writeIndex++];
    packet.Reset();
    packet.marker = marker;
    packet.payloadType = m_payloadType;
    packet.sequenceNumber = m_nextSequenceNumber++;
    packet.timestamp = timestamp - *m_origin;
    packet.ssrc = m_ssrc;
    packet.extension = !extension.empty();
    packet.extensionData.Append(extension);
    return packet;
}

void CQVRTPEncoder::EndWithChunk(CQVRTPPacket& packet, ByteSpan chunk) const
{
    if (m_borrowsFrames)
        packet.borrowed = chunk;
    else
        packet.payload.Append(chunk);
}

ByteSpan CQVRTPEncoder::TakeChunk(ByteSpan& bytes, size_t maxSize)
{
    const ByteSpan chunk = bytes.first(std::min(bytes.size(), maxSize));
    bytes = bytes.subspan(chunk.size());
    return chunk;
}

void CQVRTPEncoderH264::Packetise(ByteSpan frame, uint32_t timestamp, bool /*marker*/, ByteSpan extension)
{
    if (frame.empty())
        return;
    TakeUpToStartCode(frame);
    for (ByteSpan unit = TakeUnit(frame); !unit.empty();)
    {
        const ByteSpan next = TakeUnit(frame);
        AddUnit(unit, timestamp, next.empty(), extension);
        unit = next;
    }
}

void CQVRTPEncoderH264::AddUnit(ByteSpan unit, uint32_t timestamp, bool endsFrame, ByteSpan extension)
{
    if (unit.size() <= kMaxChunkSize)
    {
        EndWithChunk(AddPacket(timestamp, endsFrame, extension), unit);
        return;
    }

    constexpr size_t kFragmentHeadersSize = 2;
    const uint8_t unitHeader = TakeChunk(unit, 1).front();
    for (uint8_t firstBit = kFirstFragmentBit; !unit.empty(); firstBit = 0)
    {
        const ByteSpan fragment = TakeChunk(unit, kMaxChunkSize - kFragmentHeadersSize);
        CQVRTPPacket& packet = AddPacket(timestamp, endsFrame && unit.empty(), extension);
        ByteWriter(packet.payload)
            .U8((unitHeader & ~kTypeMask) | kFuA)
            .U8(firstBit | (unit.empty() ? kLastFragmentBit : 0) | (unitHeader & kTypeMask));
        EndWithChunk(packet, fragment);
    }
}

void CQVRTPEncoderMPEG4::Packetise(ByteSpan frame, uint32_t timestamp, bool /*marker*/, ByteSpan extension)
{
    while (!frame.empty())
    {
        const ByteSpan chunk = TakeChunk(frame);
        EndWithChunk(AddPacket(timestamp, frame.empty(), extension), chunk);
    }
}
