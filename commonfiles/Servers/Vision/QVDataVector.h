// One vision frame (docs/vision-protocol.md): taken from a connection's receive ring, read field by field by a handler, and
// built again as the reply with the request's tag word and command. A start marker, a 12-byte head, the payload, an end marker.
//
// The connection owns it and uses it from the server's thread only; the ring carries its own lock. Taking a frame never copies
// or scans a waiting byte twice: bytes before a start marker are dropped at once, the head is read before anything is copied,
// and the end marker is searched only in what came since the last look.
#pragma once

#include "System/Buffer/ByteIO.h"
#include "System/Buffer/QVBuffer.h"

#include <array>
#include <optional>
#include <string>

class CQVRotateBuffer;

class CQVDataVector
{
public:
    static constexpr size_t kMarkerSize = 32;
    static constexpr size_t kHeadSize = kMarkerSize + 12;
    static constexpr size_t kMinFrameSize = kHeadSize + kMarkerSize;
    static constexpr uint64_t kMaxFrameSize = 1024 * 1024; // no command needs a tenth of it

    enum class Take
    {
        None,    // nothing whole yet
        Frame,   // the command, the tag word and the payload are set
        TooLarge // the frame can never be taken: the connection ends
    };

    static const std::array<uint8_t, kMarkerSize> kStartMarker;
    static const std::array<uint8_t, kMarkerSize> kEndMarker;

    CQVDataVector();

    void Reset();
    Take ReceiveFrame(CQVRotateBuffer& ring, size_t maxSize = kMaxFrameSize);

    uint32_t GetCommand() const { return m_command; }
    uint32_t GetTag() const { return m_tag; }
    const CQVBuffer& GetPayload() const { return m_payload; }

    // Reading. A field that runs past the payload is absent: zero, or an empty text or block.
    void Seek(size_t offset) { m_cursor = offset; }
    size_t GetCursor() const { return m_cursor; }
    void ReadAt(size_t offset, void* destination, size_t count);
    void ReadNext(void* destination, size_t count) { ReadAt(m_cursor, destination, count); }
    uint8_t U8() { return Next<uint8_t>(); }
    uint32_t U32() { return Next<uint32_t>(); }
    int32_t I32() { return Next<int32_t>(); }
    uint64_t U64() { return Next<uint64_t>(); }
    uint32_t U32At(size_t offset) { return At<uint32_t>(offset); }
    int32_t I32At(size_t offset) { return At<int32_t>(offset); }
    uint64_t U64At(size_t offset) { return At<uint64_t>(offset); }
    uint8_t U8At(size_t offset) { return At<uint8_t>(offset); }
    ByteSpan Block();   // a 32-bit count, then the bytes; past the payload the cursor passes the count only
    std::string Text(); // a block up to its first zero byte
    std::string FixedText(size_t offset, size_t width); // a field of `width` bytes up to its first zero

    // Writing the reply, after ClearPayload.
    void ClearPayload();
    void WriteAt(size_t offset, const void* source, size_t count);
    void WriteNext(const void* source, size_t count) { WriteAt(m_cursor, source, count); }
    void WriteU8(uint8_t value) { WriteNext(&value, 1); }
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteU64(uint64_t value);
    void WriteBlock(ByteSpan bytes);

    void BuildFrame();
    const uint8_t* GetFrameData() const { return m_frame.GetData(); }
    size_t GetFrameSize() const { return m_frame.GetSize(); }
    ByteSpan GetFrame() const { return m_frame.GetSpan(); }

private:
    template <class T>
    T At(size_t offset)
    {
        uint8_t bytes[sizeof(T)] = {};
        ReadAt(offset, bytes, sizeof(T));
        return LoadInteger<T>(bytes);
    }
    template <class T>
    T Next()
    {
        return At<T>(m_cursor);
    }
    bool DropBeforeStart(CQVRotateBuffer& ring);
    std::optional<size_t> FindEnd(const CQVRotateBuffer& ring, size_t from, size_t to);

    size_t m_cursor = 0;
    uint32_t m_command = 0;
    CQVBuffer m_payload;
    CQVBuffer m_frame;
    uint32_t m_tag = 0;
    size_t m_endSearched = 0; // of the frame that starts the ring: where the search for its end marker goes on
};
