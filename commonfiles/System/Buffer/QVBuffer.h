// The growable byte array under every byte-level format. A value without a lock: copying copies the bytes, moving is free, and
// it converts to a ByteSpan by itself. Growth is geometric, memory is accounted by CQVMemory, and running out of it is fatal.
// Numbers are little-endian; ByteIO.h reads and writes whole records, in either byte order.
// It has no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include "System/Buffer/Bytes.h"
#include "System/QVGUID.h"

#include <string>

class CQVBuffer
{
public:
    static constexpr size_t npos = std::string_view::npos; // what a search answers when it finds nothing

    CQVBuffer() = default;
    explicit CQVBuffer(size_t size); // the bytes are not initialised
    explicit CQVBuffer(ByteSpan bytes) { SetData(bytes); }
    CQVBuffer(const CQVBuffer& other) { SetData(other); }
    CQVBuffer(CQVBuffer&& other) noexcept { Swap(other); }
    CQVBuffer& operator=(const CQVBuffer& other);
    CQVBuffer& operator=(CQVBuffer&& other) noexcept;
    ~CQVBuffer();

    size_t GetSize() const { return m_size; }
    size_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }
    uint8_t* GetData() { return m_data; } // null while nothing is allocated
    const uint8_t* GetData() const { return m_data; }
    uint8_t* GetDataAt(size_t offset) { return m_data + offset; } // unchecked
    const uint8_t* GetDataAt(size_t offset) const { return m_data + offset; }
    uint8_t GetByteAt(size_t position) const { return position < m_size ? m_data[position] : 0; }
    ByteSpan GetSpan(size_t offset = 0, size_t count = npos) const; // cut to what is there
    std::string_view GetText() const { return AsText(*this); }      // every byte, NULs included
    std::string ToString() const { return std::string(AsTextUpToNul(*this)); }

    // A contiguous range of bytes.
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    uint8_t* begin() { return m_data; }
    uint8_t* end() { return m_data + m_size; }
    const uint8_t* begin() const { return m_data; }
    const uint8_t* end() const { return m_data + m_size; }
    uint8_t& operator[](size_t position) { return m_data[position]; }
    uint8_t operator[](size_t position) const { return m_data[position]; }

    bool IsEqual(ByteSpan other) const { return GetText() == AsText(other); }
    bool operator==(const CQVBuffer& other) const { return IsEqual(other); }

    // The least unused room that makes Resize give memory back, and the least spare room of a new block. 128 at least.
    void SetSteps(size_t shrinkSlack, size_t growStep);
    void SetStep(size_t step) { SetSteps(step, step); }

    void Resize(size_t size, bool keep = true); // new bytes are not initialised
    void Reserve(size_t capacity);
    void Clear() { m_size = 0; } // keeps the memory, for a buffer that is filled again and again
    void Reset();                // gives the memory back
    void Swap(CQVBuffer& other) noexcept;
    void Fill(uint8_t value);
    void RemoveHead(size_t count); // does nothing when there are fewer bytes

    // The source of these may lie inside this buffer.
    void SetData(ByteSpan bytes);
    void WriteAt(ByteSpan bytes, size_t offset); // grows as needed; a gap before `offset` is zeroed
    void Append(ByteSpan bytes);

    // Grows by `count` bytes that are not initialised, and returns them.
    MutableByteSpan Extend(size_t count)
    {
        if (count > m_capacity - m_size)
            Grow(count);
        m_size += count;
        return {end() - count, count};
    }

    void AppendString(std::string_view text) { Append(AsBytes(text)); }
    void AppendBuffer(const CQVBuffer& other) { Append(other); }
    void AppendGUID(const CQVGUID& guid);
    void AppendUInt8(uint8_t value) { Extend(1)[0] = value; }
    void AppendUInt16(uint16_t value);
    void AppendUInt32(uint32_t value);
    void AppendUInt64(uint64_t value);
    void AppendFloat(float value);

    // False, with the target unchanged, when the bytes are not all there.
    [[nodiscard]] bool ReadAt(MutableByteSpan target, size_t offset) const;
    [[nodiscard]] bool ReadStringAt(std::string& text, size_t count, size_t offset) const; // cut at the first NUL
    [[nodiscard]] bool ReadGUIDAt(CQVGUID& guid, size_t offset) const;
    [[nodiscard]] bool ReadUInt8At(uint8_t& value, size_t offset) const;
    [[nodiscard]] bool ReadUInt16At(uint16_t& value, size_t offset) const;
    [[nodiscard]] bool ReadUInt32At(uint32_t& value, size_t offset) const;
    [[nodiscard]] bool ReadUInt64At(uint64_t& value, size_t offset) const;
    void ReadTailAt(CQVBuffer& target, size_t offset) const { target.SetData(GetSpan(offset)); }

    // The first position at or after `start`, or npos. An empty pattern is found at 0.
    size_t FindBytes(ByteSpan pattern, size_t start = 0) const;
    size_t FindByte(uint8_t value, size_t start = 0) const;
    size_t FindBytes2(uint8_t first, uint8_t second, size_t start = 0) const;
    size_t FindBytes3(uint8_t first, uint8_t second, uint8_t third, size_t start = 0) const;
    size_t FindBytes4(uint8_t first, uint8_t second, uint8_t third, uint8_t fourth, size_t start = 0) const;
    size_t FindString(std::string_view text, size_t start = 0) const { return FindBytes(AsBytes(text), start); }
    size_t FindStringNoCase(std::string_view text, size_t start = 0) const;

    // A load that fails leaves the buffer empty.
    [[nodiscard]] bool SaveToFile(const std::string& path) const;
    [[nodiscard]] bool LoadFromFile(const std::string& path);
    [[nodiscard]] bool LoadResource(int id, std::string_view type); // see Resources.h

private:
    static constexpr uint32_t kMinimumStep = 128;

    bool Holds(size_t count, size_t offset) const { return offset <= m_size && count <= m_size - offset; }
    void Grow(size_t extra);
    void Reallocate(size_t capacity);

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    uint32_t m_shrinkSlack = kMinimumStep;
    uint32_t m_growStep = kMinimumStep;
};
