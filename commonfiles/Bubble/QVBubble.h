// The record that carries every timed datum: a 128-byte header and a payload (docs/formats/bubble.md).
// A producer calls Stamp, then one setter of a typed bubble (Typed/), then adds the bubble to a distributor.
//
// A payload never changes once it is set, and copies of a bubble share it, so copying a bubble costs the same whatever its size.
// A bubble object has no lock and belongs to one thread at a time; its copies may go to any thread.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVObject.h"

#include <array>
#include <memory>
#include <optional>

// A peer or a file may hold any other value.
enum class BubbleType : int32_t
{
    Null = 0,
    Bitmap = 1,
    Jpeg = 2,
    MPEG4 = 100,
    MxPEG = 101,
    H264 = 102,
    Wave = 200,
    G711ALaw = 201,
    G711MuLaw = 202,
    G726 = 203,
    IO = 300,
    Counter = 301,
    Event = 302,
    EventInformation = 303,
    File = 304,
    Log = 305,
    Ticket = 306,
    OSD = 307,
    Plate = 308,
    Control = 400,
    VideoIndex = 500,
    VideoIndexConfig = 501,
    AudioIndex = 502,
    AudioIndexConfig = 503
};

constexpr bool IsCodedVideoType(BubbleType type)
{
    return type >= BubbleType::MPEG4 && type <= BubbleType::H264;
}

constexpr bool IsVideoType(BubbleType type)
{
    return type == BubbleType::Bitmap || type == BubbleType::Jpeg || IsCodedVideoType(type);
}

constexpr bool IsAudioType(BubbleType type)
{
    return type >= BubbleType::Wave && type <= BubbleType::G726;
}

// Times are in units of 100 ns.
struct TBubbleHeader
{
    static constexpr size_t kSize = 128;

    bool stamped = false;
    CQVGUID bubbleGUID;
    CQVGUID sourceGUID;
    int64_t timestamp = 0;  // on the producer's clock
    uint64_t utcTime = 0;   // FILETIME
    uint64_t localTime = 0; // FILETIME
    BubbleType type = BubbleType::Null;
    uint32_t length = 0;     // of the payload
    uint32_t dataOffset = 0; // where the media data begins in the payload
    uint32_t flags = 0;

    bool operator==(const TBubbleHeader&) const = default;

    std::array<uint8_t, kSize> Serialize() const;

    // Nothing when there are fewer than kSize bytes, the length is negative or the data offset lies outside the payload.
    static std::optional<TBubbleHeader> Deserialize(ByteSpan bytes);
};

// The bytes behind a bubble. Any thread may read them.
class BubblePayload
{
public:
    virtual ~BubblePayload() = default;
    virtual size_t GetSize() const = 0;    // always cheap
    virtual ByteSpan GetBytes() const = 0; // may have to make the bytes, once
};

class CQVBubble : public CQVObject
{
public:
    static constexpr int kKeyFrameBit = 0;
    static constexpr int64_t kNoTimestamp = -1;

    std::string_view GetClassName() const override { return "CQVBubble"; }
    static std::string_view GetTypeName(BubbleType type);

    // A bubble's identity is its header's GUID, which no typed bubble treats otherwise: final, so that stamping a frame calls
    // no virtual function.
    void SetGUID(CQVGUID guid) final { CQVObject::SetGUID(guid); }

    // Empties the bubble, then gives it a new GUID and the current time, which is also its timestamp when none is given: the
    // time of the server's course of the wall clock (WallCourse), which the frames of the cameras' clocks are dated by too.
    void Stamp(CQVGUID source, int64_t timestamp = kNoTimestamp);
    // The same at the time `at` (FILETIME), which the caller has read or worked out.
    void StampAt(CQVGUID source, int64_t timestamp, uint64_t at);

    void Reset();
    void Free() { Reset(); }
    void Copy(const CQVBubble& other) { *this = other; }
    void CopyHeader(const CQVBubble& other); // with an empty payload, so its length and data offset are 0

    const TBubbleHeader& GetHeader() const { return m_header; }
    bool IsStamped() const { return m_header.stamped; }
    BubbleType GetType() const { return m_header.type; }
    size_t GetLength() const { return m_header.length; }
    size_t GetDataOffset() const { return m_header.dataOffset; }
    size_t GetSerializedSize() const { return TBubbleHeader::kSize + GetLength(); }
    CQVGUID GetBubbleGUID() const { return m_header.bubbleGUID; }
    CQVGUID GetSourceGUID() const { return m_header.sourceGUID; }
    int64_t GetTimestamp() const { return m_header.timestamp; }
    uint64_t GetTime() const { return m_header.utcTime; }
    uint64_t GetLocalTime() const { return m_header.localTime; }
    bool IsFlag(int bit) const { return (m_header.flags & FlagMask(bit)) != 0; }
    bool IsKeyFrame() const { return IsFlag(kKeyFrameBit); }

    void SetSourceGUID(CQVGUID source) { m_header.sourceGUID = source; }
    void SetBubbleGUID(CQVGUID guid)
    {
        m_header.bubbleGUID = guid;
        SetGUID(guid);
    }
    void SetTimes(uint64_t utcTime, uint64_t localTime);
    void SetDataOffset(size_t offset) { m_header.dataOffset = static_cast<uint32_t>(offset); }
    void SetFlag(int bit, bool on);
    void SetKeyFrame(bool on) { SetFlag(kKeyFrameBit, on); }

    // These leave the data offset and the flags as they are.
    void SetPayload(BubbleType type, ByteSpan bytes);
    void SetPayload(BubbleType type, CQVBuffer&& bytes); // takes the memory over
    void SharePayload(BubbleType type, std::shared_ptr<const BubblePayload> payload);

    // A view, valid until this bubble changes.
    ByteSpan GetPayload() const { return m_payload ? m_payload->GetBytes() : ByteSpan(); }
    const std::shared_ptr<const BubblePayload>& GetSharedPayload() const { return m_payload; } // may be null

    // False, with the target untouched, when the payload is empty or too short.
    [[nodiscard]] bool GetPayload(CQVBuffer& target) const;
    [[nodiscard]] bool ReadPayload(size_t offset, MutableByteSpan target) const;

    void Serialize(CQVBuffer& target) const; // appends

    // A failure leaves the bubble reset. Bytes that follow the bubble are ignored.
    [[nodiscard]] bool Deserialize(ByteSpan source, size_t offset = 0);

    // For a reader that got the header first: the payload is taken over, and must have the header's length.
    [[nodiscard]] bool Assemble(const TBubbleHeader& header, CQVBuffer&& payload);

private:
    static constexpr uint32_t FlagMask(int bit) { return 1U << (bit & 31); }

    TBubbleHeader m_header;
    std::shared_ptr<const BubblePayload> m_payload;
};
