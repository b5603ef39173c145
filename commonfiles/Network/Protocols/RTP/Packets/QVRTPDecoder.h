// Depacketisers: each turns the RTP packets of one medium back into whole frames. They read the packets in the order that
// RtpReorder put them back in; a gap that remains is logged, once a stretch of gaps: the first as it comes, with its numbers, and
// the rest with their count once kGapsQuietMs pass without one, every kGapsSaidMs while they go on, and when the depacketiser
// ends. A lossy link says a few lines a minute, never one a packet. Frames leave through a slot that holds one, so the owner
// looks for a frame after every packet. They have no lock. Each is used on the thread of its owner alone.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPBuffer.h"
#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "System/QVBadInput.h"
#include "System/QVObject.h"
#include "platform/Clock.h"

#include <map>
#include <memory>
#include <optional>

class ByteReader;

class CQVRTPDecoder : public CQVObject
{
public:
    static constexpr size_t kMaxFrameSize = 10 << 20;
    static constexpr uint32_t kPictureStallMs = 1000;
    static constexpr uint32_t kSoundStallMs = 200;
    static constexpr uint32_t kGapsQuietMs = 10'000;
    static constexpr uint32_t kGapsSaidMs = 60'000;

    ~CQVRTPDecoder() override { SayGaps(); }

    std::string_view GetClassName() const override { return "CQVRTPDecoder"; }

    virtual void Init(uint16_t firstSequenceNumber); // 0 when it is not known

    // False when the packet was refused.
    // A packet that carries nothing for the track, which still takes its place in the sequence.
    void SkipPacket(const CQVRTPPacket& packet) { CQVRTPDecoder::PushPacket(packet); }
    virtual bool PushPacket(const CQVRTPPacket& packet);
    // The packet that comes next begins a new source, or a new count of one, whose numbers have nothing to do with those before:
    // no packet is missing before it.
    void CountFrom(uint16_t sequenceNumber)
    {
        m_lastSequenceNumber = static_cast<uint16_t>(sequenceNumber - 1);
        m_heard = true;
    }

    // The stream has ended or stalls: hands over what was only waiting for a further packet.
    virtual void Flush() {}
    // How long nothing may come before what waits is flushed. A picture that waits for the next one's first packet may well
    // wait a frame period; a block of sound waits only for more samples, which come every few tens of milliseconds.
    virtual uint32_t GetStallMs() const { return kPictureStallMs; }
    // Whether a frame is handed over as the next one's first packet comes, rather than with its own last.
    virtual bool EndsFramesAhead() const { return false; }
    // Whether its frames join several packets that the sender sent each as it took their samples, as blocks of sound do.
    virtual bool JoinsPackets() const { return false; }
    // Hands over a frame that its own last packet completed while the slot still held the one before, which the owner has now
    // taken. The owner calls it after taking a frame; the next packet hands that frame over otherwise.
    virtual void HandOverWaiting() {}
    // The frame being assembled goes on under another RTP time, as when its sender takes a new origin between two of its
    // packets: its next packets, and the frame, bear that time.
    virtual void Retime(uint32_t /*timestamp*/) {}

    bool HasFrame() const { return m_slot.IsPending(); }
    // `keyFrame`: whether the depacketiser saw a unit that starts a picture on its own; only H.264's looks.
    bool GetFrame(CQVBuffer& frame, uint32_t& timestamp, bool* keyFrame = nullptr)
    {
        return m_slot.GetFrame(frame, timestamp, keyFrame);
    }

    // What the decoder needs before the first frame. False when the format has such a thing and the session did not give it.
    virtual bool GetConfig(CQVBuffer& config) const;
    // Whether each frame begins with that configuration, as a bubble's payload does, so that the frame can become one without a
    // copy. Set before the first packet. Only H.264's depacketiser does it.
    virtual void SetConfigLeads(bool /*leads*/) {}
    virtual bool LeadsWithConfig() const { return false; }

    // Where the frames that cannot be used are said; the stream's, which outlives this. Until one is given, the depacketiser's
    // own, which names its class.
    void SetBadInput(CQVBadInput* badInput) { m_badInput = badInput; }
    // Packets that the reordering ahead of it gave up waiting for, and packets that it dropped for coming after their place.
    void NoteLoss(size_t lost, size_t late);
    // Says the gaps counted since the last line once they have been quiet long enough. Costs one test while there are none: call
    // it at every step of the owner.
    void EndGapsIfQuiet()
    {
        if (m_gaps.open)
            EndGapsIfQuiet(platform::Tick32());
    }

protected:
    void NoteDropped(std::string_view kind, size_t count = 1);
    // Whether packets are missing between the one read last and `packet`.
    bool FollowsLoss(const CQVRTPPacket& packet) const
    {
        return m_heard && static_cast<int16_t>(packet.sequenceNumber - static_cast<uint16_t>(m_lastSequenceNumber + 1)) > 0;
    }

    void HandOver(uint32_t timestamp, bool keyFrame = false); // moves the assembly to the slot, unless it is empty
    bool DropIfTooLarge(const char* format);

    CQVBuffer m_assembly;

private:
    // The gaps of a stretch since its last line, with the numbers of the last one.
    struct TGaps
    {
        bool open = false;
        uint32_t lastMs = 0; // of the last gap
        uint32_t saidMs = 0; // of the last line
        size_t count = 0;
        size_t packets = 0;
        int last = 0;
        int current = 0;
    };

    void NoteGap(uint16_t last, uint16_t current, int missing);
    void EndGapsIfQuiet(uint32_t nowMs);
    void SayGaps();

    TGaps m_gaps;
    CQVBadInput* m_badInput = nullptr;
    std::unique_ptr<CQVBadInput> m_ownBadInput; // made at the first drop that has nowhere else to go
    CQVRTPBuffer m_slot;
    uint16_t m_lastSequenceNumber = 0; // 0: nothing to check against
    bool m_heard = false;              // a packet has come since Init
};

// Audio, or anything else: payloads joined into blocks of at least 2000 bytes, stamped like their first packet. A pause of the
// sender, which its timestamps show, ends a block early, and so do a lost packet and a stall of its packets, so that the last
// block before a pause leaves with its own samples rather than with the first packet after it, and no block holds a hole.
class CQVRTPDecoderGeneric : public CQVRTPDecoder
{
public:
    std::string_view GetClassName() const override { return "CQVRTPDecoderGeneric"; }

    void Init(uint16_t firstSequenceNumber) override;
    bool PushPacket(const CQVRTPPacket& packet) override;
    void Flush() override { HandOver(m_timestamp); }
    uint32_t GetStallMs() const override { return kSoundStallMs; }
    // A block that a pause or a loss ended was ended by the first packet after it, which is none of its own.
    bool EndsFramesAhead() const override { return m_endedByPause; }
    bool JoinsPackets() const override { return true; }

private:
    static constexpr uint32_t kMaxStep = 1u << 20; // of the timestamps from one packet to the next: more is no packet's length

    uint32_t m_timestamp = 0;
    bool m_endedByPause = false; // by the last packet pushed
    bool m_heardOne = false;
    uint32_t m_lastTimestamp = 0;
    uint32_t m_lastStep = 0; // from the packet before to the last, when that was no pause
};

// RFC 6184. A frame is an Annex B byte stream with three-byte start codes. It leaves with its own last packet, the one that
// the sender marks as the end of the picture, so that it waits for nothing more. Some senders mark every NAL unit instead: a
// packet of the same timestamp after a marked one shows such a sender, and from then on the session ends each frame when the
// timestamp changes, a frame period later. Markers are trusted only once the stream has shown one followed by a new timestamp,
// and a marked frame that holds no slice (parameter sets, SEI) waits for the next packet all the same, since that is where a
// sender that marks units shows itself before its first key frame could be cut in two. A frame whose marked packet was lost
// ends at the next timestamp. It is a key frame when one of its units is an IDR slice, as the units' own headers say, which
// spares its consumers a search of the whole frame for start codes. A key frame is several times the size of the frames
// between, and its memory is given the size of the last one as its IDR slice begins, while it holds little more than its
// parameter sets, instead of being grown and copied piece by piece.
class CQVRTPDecoderH264 : public CQVRTPDecoder
{
public:
    std::string_view GetClassName() const override { return "CQVRTPDecoderH264"; }

    using CQVRTPDecoder::Init;
    void Init(uint16_t firstSequenceNumber, int packetizationMode, std::string_view spsBase64, std::string_view ppsBase64);
    bool PushPacket(const CQVRTPPacket& packet) override;
    void Flush() override;
    // Whether the frame that the last packet pushed let go was ended by that packet's new timestamp.
    bool EndsFramesAhead() const override { return m_endedAhead; }
    void HandOverWaiting() override;
    void Retime(uint32_t timestamp) override { m_timestamp = timestamp; }
    bool GetConfig(CQVBuffer& config) const override;
    void SetConfigLeads(bool leads) override { m_configLeads = leads; }
    bool LeadsWithConfig() const override { return m_configLeads; }

    int GetPacketizationMode() const { return m_packetizationMode; }

private:
    bool AddPayload(ByteSpan payload);
    void HandOverFrame();
    void AddUnit(ByteSpan unit);
    void AddAggregatedUnits(ByteReader& units);
    void AddFragment(uint8_t indicator, uint8_t fragmentHeader, ByteSpan fragment);
    void DropBrokenUnit();
    void JudgeMarkers(const CQVRTPPacket& packet);

    enum class Markers : uint8_t
    {
        Unproven, // no marked packet has yet been followed by another
        Pictures, // the sender marks the last packet of each picture
        Units,    // it marks units or slices: the timestamp alone ends a frame
    };

    // Those that every packet reads come first, beside the base's.
    uint32_t m_timestamp = 0;
    bool m_endsWithMarker = false;
    bool m_endedAhead = false;
    bool m_completeWaits = false; // for HandOverWaiting
    Markers m_markers = Markers::Unproven;
    bool m_holdsSlice = false; // of the frame being assembled
    bool m_holdsSliceBeforeUnit = false;
    bool m_insideFragmentedUnit = false;
    size_t m_fragmentedUnitStart = 0;       // where its start code lies in the assembly
    bool m_holdsIdrSliceBeforeUnit = false; // whether the frame held one without it
    bool m_holdsIdrSlice = false;           // of the frame being assembled
    bool m_configLeads = false;
    size_t m_lastKeyFrameSize = 0;
    int m_packetizationMode = 0;
    CQVBuffer m_config;
};

// RFC 3016. A frame is the payloads up to the marked one.
class CQVRTPDecoderMPEG4 : public CQVRTPDecoder
{
public:
    std::string_view GetClassName() const override { return "CQVRTPDecoderMPEG4"; }

    using CQVRTPDecoder::Init;
    void Init(uint16_t firstSequenceNumber, std::string_view configHex);
    bool PushPacket(const CQVRTPPacket& packet) override;
    void Retime(uint32_t timestamp) override { m_timestamp = timestamp; }
    bool GetConfig(CQVBuffer& config) const override;

private:
    CQVBuffer m_config;
    uint32_t m_timestamp = 0;
};

// RFC 2435, with the header extensions of the ONVIF streaming specification. A frame is a whole JFIF file. A picture that the RFC
// gives no meaning to is dropped and said, never handed over: a type other than 0 and 1 (and the same with restart markers, 64
// and 65), since 2 to 63 are reserved and 128 to 255 would need a definition from the session that none gives; a Q of 0 or of
// 100 to 127, which are reserved; a Q of 128 to 255 whose tables neither this picture brings nor, below 255, an earlier one
// brought for the same Q; and a picture whose packet's fragment offset shows that one before it was lost.
class CQVRTPDecoderJpeg : public CQVRTPDecoder
{
public:
    using Tables = std::array<uint8_t, 128>; // luminance, then chrominance, in zigzag order

    static constexpr std::string_view kReservedType = "rtp/jpeg picture of a reserved type";
    static constexpr std::string_view kReservedQuality = "rtp/jpeg picture of a reserved q";
    static constexpr std::string_view kMissingTables = "rtp/jpeg picture without its tables";
    static constexpr std::string_view kCutTables = "rtp/jpeg picture with tables past its packet";
    static constexpr std::string_view kLostPacket = "rtp/jpeg picture that lost a packet";

    struct Picture
    {
        uint8_t type = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint16_t restartInterval = 0;
    };

    std::string_view GetClassName() const override { return "CQVRTPDecoderJpeg"; }

    using CQVRTPDecoder::Init;
    void Init(uint16_t firstSequenceNumber, int width, int height); // for pictures too large for the main header; 0 if unknown
    bool PushPacket(const CQVRTPPacket& packet) override;

    static Tables MakeTables(int quality);
    static void MakeHeaders(CQVBuffer& file, const Picture& picture, ByteSpan tables); // appends all that precedes the scan

private:
    void AddExtension(const CQVBuffer& extension);
    Picture ReadPicture(ByteReader& payload, uint8_t type) const;
    bool BeginFile(ByteReader& payload, const Picture& picture, uint8_t quality);
    std::optional<std::string_view> TakeTables(ByteReader& payload, uint8_t quality, CQVBuffer& tables);
    void EndFile(uint32_t timestamp);
    void DropCutPicture();

    uint16_t m_width = 0;
    // Where the picture's coded data begins in the assembly, whose packets' fragment offsets count from there (RFC 2435); none
    // for a picture that travels in header extensions.
    std::optional<size_t> m_scanStart;
    uint16_t m_height = 0;
    std::map<uint8_t, CQVBuffer> m_rememberedTables; // by Q, from 128 to 254, which RFC 2435 makes static for a session
};
