// Reads and writes records field by field, in either byte order. Every format on disk and on the wire goes through these.
//
//     ByteReader reader(bytes);                      ByteWriter writer(buffer, std::endian::big);
//     const uint16_t type = reader.U16();            writer.U16(type).U32(length).Text(name);
//     const ByteSpan body = reader.Bytes(reader.U32());
//     if (!reader.Ok())
//         return false;
//
// Both are short-lived views without a lock; the bytes must outlive them.
// They have no thread of their own: each belongs to the thread that made it.
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>

// Turns a value of this machine into the given byte order, or back.
template <std::integral T>
constexpr T InByteOrder(T value, std::endian order)
{
    if (sizeof(T) == 1 || order == std::endian::native)
        return value;
    return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)) >> (64 - 8 * sizeof(T)));
}

// Unchecked access to one field, for a caller that has already checked the size of a fixed header.
template <std::integral T>
T LoadInteger(const uint8_t* at, std::endian order = std::endian::little)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return InByteOrder(value, order);
}

template <std::integral T>
void StoreInteger(uint8_t* at, std::type_identity_t<T> value, std::endian order = std::endian::little)
{
    value = InByteOrder(value, order);
    std::memcpy(at, &value, sizeof value);
}

// A read past the end gives zero or an empty view, and so does every read after it: read the fields, then test Ok() once.
class ByteReader
{
public:
    explicit ByteReader(ByteSpan bytes, std::endian order = std::endian::little) : m_bytes(bytes), m_order(order) {}
    explicit ByteReader(CQVBuffer&&, std::endian = std::endian::little) = delete;

    [[nodiscard]] bool Ok() const { return m_ok; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_ok ? m_bytes.size() - m_position : 0; }
    bool AtEnd() const { return Remaining() == 0; }
    void Fail() { m_ok = false; } // for a field that is there but makes no sense

    // Whether a count from outside can be true. Ask before reserving room for that many items.
    [[nodiscard]] bool CanHold(uint64_t count, size_t itemSize) const { return count <= Remaining() / itemSize; }

    template <std::integral T>
    T Read()
    {
        const ByteSpan field = Bytes(sizeof(T));
        return field.empty() ? T{} : LoadInteger<T>(field.data(), m_order);
    }

    uint8_t U8() { return Read<uint8_t>(); }
    uint16_t U16() { return Read<uint16_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    int8_t I8() { return Read<int8_t>(); }
    int16_t I16() { return Read<int16_t>(); }
    int32_t I32() { return Read<int32_t>(); }
    int64_t I64() { return Read<int64_t>(); }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }

    uint32_t U24()
    {
        const ByteSpan field = Bytes(3);
        if (field.empty())
            return 0;
        const size_t top = m_order == std::endian::big ? 0 : 2;
        return field[top] << 16 | field[1] << 8 | field[2 - top];
    }

    CQVGUID GUID()
    {
        ByteReader field = Section(CQVGUID::kStoredSize);
        return {field.U64(), field.U64()};
    }

    ByteSpan Bytes(size_t count)
    {
        m_ok = m_ok && count <= Remaining();
        if (!m_ok)
            return {};
        m_position += count;
        return m_bytes.subspan(m_position - count, count);
    }

    ByteSpan Rest() { return Bytes(Remaining()); }
    std::string_view Text(size_t count) { return AsText(Bytes(count)); }
    std::string_view FixedText(size_t width) { return AsTextUpToNul(Bytes(width)); } // a NUL-padded field

    // A text and the NUL that ends it.
    std::string_view TerminatedText() { return FixedText(AsTextUpToNul(m_bytes.subspan(m_position)).size() + 1); }

    // A reader of the next `count` bytes alone.
    ByteReader Section(size_t count)
    {
        ByteReader section(Bytes(count), m_order);
        section.m_ok = m_ok;
        return section;
    }

    void Skip(size_t count) { Bytes(count); }

    void Seek(size_t position)
    {
        m_ok = m_ok && position <= m_bytes.size();
        if (m_ok)
            m_position = position;
    }

private:
    ByteSpan m_bytes;
    size_t m_position = 0;
    std::endian m_order;
    bool m_ok = true;
};

// Appends to a buffer, or fills a fixed area. A field that does not fit the area is dropped, with all after it, and Ok() is
// false.
class ByteWriter
{
public:
    explicit ByteWriter(CQVBuffer& buffer, std::endian order = std::endian::little) : m_buffer(&buffer), m_order(order) {}
    explicit ByteWriter(MutableByteSpan area, std::endian order = std::endian::little) : m_area(area), m_order(order) {}

    [[nodiscard]] bool Ok() const { return m_ok; }
    size_t Position() const { return m_buffer ? m_buffer->GetSize() : m_used; }

    template <std::integral T>
    ByteWriter& Write(std::type_identity_t<T> value)
    {
        if (const MutableByteSpan field = Take(sizeof(T)); !field.empty())
            StoreInteger<T>(field.data(), value, m_order);
        return *this;
    }

    // Overwrites a field already written, such as a length that is known only at the end.
    template <std::integral T>
    ByteWriter& Patch(size_t position, std::type_identity_t<T> value)
    {
        m_ok = m_ok && position <= Position() && sizeof(T) <= Position() - position;
        if (m_ok)
            StoreInteger<T>((m_buffer ? m_buffer->GetData() : m_area.data()) + position, value, m_order);
        return *this;
    }

    ByteWriter& U8(uint8_t value) { return Write<uint8_t>(value); }
    ByteWriter& U16(uint16_t value) { return Write<uint16_t>(value); }
    ByteWriter& U32(uint32_t value) { return Write<uint32_t>(value); }
    ByteWriter& U64(uint64_t value) { return Write<uint64_t>(value); }
    ByteWriter& I8(int8_t value) { return Write<int8_t>(value); }
    ByteWriter& I16(int16_t value) { return Write<int16_t>(value); }
    ByteWriter& I32(int32_t value) { return Write<int32_t>(value); }
    ByteWriter& I64(int64_t value) { return Write<int64_t>(value); }
    ByteWriter& F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    ByteWriter& F64(double value) { return U64(std::bit_cast<uint64_t>(value)); }
    ByteWriter& U24(uint32_t value)
    {
        return m_order == std::endian::big ? U8(value >> 16).U16(value) : U16(value).U8(value >> 16);
    }
    ByteWriter& GUID(const CQVGUID& guid) { return U64(guid.high).U64(guid.low); }

    ByteWriter& Bytes(ByteSpan bytes)
    {
        if (m_buffer)
            m_buffer->Append(bytes);
        else if (const MutableByteSpan field = Take(bytes.size()); !field.empty())
            std::memmove(field.data(), bytes.data(), field.size());
        return *this;
    }

    ByteWriter& Zeros(size_t count)
    {
        std::ranges::fill(Take(count), 0);
        return *this;
    }

    ByteWriter& Text(std::string_view text) { return Bytes(AsBytes(text)); }
    ByteWriter& TerminatedText(std::string_view text) { return Text(text).U8(0); }

    // Exactly `width` bytes: the text is cut, or padded with NULs. A text that fills the field has no NUL.
    ByteWriter& FixedText(std::string_view text, size_t width)
    {
        text = text.substr(0, width);
        return Text(text).Zeros(width - text.size());
    }

private:
    MutableByteSpan Take(size_t count)
    {
        if (m_buffer)
            return m_buffer->Extend(count);
        m_ok = m_ok && count <= m_area.size() - m_used;
        if (!m_ok)
            return {};
        m_used += count;
        return m_area.subspan(m_used - count, count);
    }

    CQVBuffer* m_buffer = nullptr;
    MutableByteSpan m_area;
    size_t m_used = 0;
    std::endian m_order;
    bool m_ok = true;
};
