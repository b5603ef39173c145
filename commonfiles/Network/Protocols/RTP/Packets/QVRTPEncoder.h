// Packetisers: each cuts one frame at a time into RTP packets and queues them for its owner. Timestamps come in the payload's own
// clock and leave counted from the first frame. The queue grows to the frame and keeps its memory. They have no lock.
// Each is used on the thread of its owner alone.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/QVObject.h"

#include <memory>
#include <optional>
#include <vector>

// One packet a frame, as audio is sent.
class CQVRTPEncoder : public CQVObject
{
public:
    static constexpr size_t kMaxChunkSize = 15'988;
    // Within an Ethernet MTU with the IP, UDP and RTP headers, and a whole number of groups of 8 samples of every sound type.
    static constexpr size_t kMaxSoundChunkSize = 1'380;

    // The packetiser of one of the server's own payload types (rtp_payload).
    static std::unique_ptr<CQVRTPEncoder> Create(uint8_t payloadType);

    std::string_view GetClassName() const override { return "CQVRTPEncoder"; }

    // Starts a stream: a random first sequence number, no origin, an empty queue.
    virtual void Init(uint8_t payloadType, uint32_t ssrc);

    // `extension` is a whole header extension, or empty. The video packetisers mark the last packet, whatever `marker` says.
    virtual void Packetise(ByteSpan frame, uint32_t timestamp, bool marker = true, ByteSpan extension = {});

    // From now on packets point into the frame instead of copying it, so it must outlive them.
    void BorrowFrames() { m_borrowsFrames = true; }

    bool GetPacket(CQVRTPPacket& packet); // the queue takes the memory of `packet` in exchange

    static int GetBitsPerTick(uint8_t payloadType); // of the sound types; 0 for another
    // The byte whose codes are silence in a sound type, repeated for as long as the silence lasts.
    static uint8_t GetSilentByte(uint8_t payloadType);

    uint16_t GetNextSequenceNumber() const { return m_nextSequenceNumber; }
    uint32_t GetSsrc() const { return m_ssrc; }
    uint32_t GetTimestampOrigin() const { return m_origin.value_or(0); }
    bool HasTimestampOrigin() const { return m_origin.has_value(); }
    // The timestamp that leaves as 0; without one, the first frame's.
    void SetTimestampOrigin(uint32_t origin) { m_origin = origin; }

protected:
    // Queues a packet whose payload the caller then fills. The reference lasts until the next call.
    CQVRTPPacket& AddPacket(uint32_t timestamp, bool marker, ByteSpan extension = {});

    void EndWithChunk(CQVRTPPacket& packet, ByteSpan chunk) const; // a piece of the frame, as the last of the payload

    // Takes the next piece off the front of `bytes`.
    static ByteSpan TakeChunk(ByteSpan& bytes, size_t maxSize = kMaxChunkSize);

private:
    bool m_borrowsFrames = false;
    uint8_t m_payloadType = 0;
    uint32_t m_ssrc = 0;
    uint16_t m_nextSequenceNumber = 0;
    std::optional<uint32_t> m_origin;
    std::vector<CQVRTPPacket> m_queue;
    size_t m_readIndex = 0;
    size_t m_writeIndex = 0;
};

// RFC 6184: an Annex B byte stream as single NAL units and FU-A fragments.
class CQVRTPEncoderH264 : public CQVRTPEncoder
{
public:
    std::string_view GetClassName() const override { return "CQVRTPEncoderH264"; }
    void Packetise(ByteSpan frame, uint32_t timestamp, bool marker = true, ByteSpan extension = {}) override;

private:
    void AddUnit(ByteSpan unit, uint32_t timestamp, bool endsFrame, ByteSpan extension);
};

// RFC 3016.
class CQVRTPEncoderMPEG4 : public CQVRTPEncoder
{
public:
    std::string_view GetClassName() const override { return "CQVRTPEncoderMPEG4"; }
    void Packetise(ByteSpan frame, uint32_t timestamp, bool marker = true, ByteSpan extension = {}) override;
};

// RFC 2435, for baseline 4:2:0 and 4:2:2 files; any other gives no packet. A picture wider or higher than the 2040 pixels that
// the format can name travels whole, in header extensions. `extension` is not used.
class CQVRTPEncoderJpeg : public CQVRTPEncoder
{
public:
    std::string_view GetClassName() const override { return "CQVRTPEncoderJpeg"; }
    void Packetise(ByteSpan frame, uint32_t timestamp, bool marker = true, ByteSpan extension = {}) override;

private:
    struct Layout;

    void AddScan(const Layout& layout, uint32_t timestamp);
    void AddLargePicture(const Layout& layout, uint32_t timestamp);
};
