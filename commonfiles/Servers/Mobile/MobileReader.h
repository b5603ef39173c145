// Reads the fields of one request from what has come of it, big-endian. A field that has not come whole leaves the reader
// short, and the request is read again from its start once more has come; a text that is no valid UTF-8 breaks it.
// Also the one conversion each way of the wire's times, milliseconds since 1970 counted in local time.
// Used on its connection's thread "CQVMobileSocket" alone.
#pragma once

#include "System/Buffer/ByteIO.h"
#include "System/NativeText.h"
#include "System/QVTime.h"

namespace mobile
{

inline uint64_t FromWireTime(int64_t localMs)
{
    CQVTime time;
    time.SetFromLocalEpochMs(localMs);
    return time.GetFileTime();
}

inline int64_t ToWireTime(uint64_t fileTime)
{
    return CQVTime(fileTime).GetLocalEpochMs();
}

class RequestReader
{
public:
    explicit RequestReader(ByteSpan bytes) : m_reader(bytes, std::endian::big) {}

    bool Ok() const { return m_reader.Ok() && !m_broken; }
    bool IsBroken() const { return m_broken; }
    size_t Position() const { return m_reader.Position(); }

    uint8_t Byte() { return m_reader.U8(); }
    int16_t Int16() { return m_reader.I16(); }
    uint16_t UInt16() { return m_reader.U16(); }
    int32_t Int32() { return m_reader.I32(); }
    int64_t Int64() { return m_reader.I64(); }
    ByteSpan Bytes(size_t count) { return m_reader.Bytes(count); }

    // 0 or 1, and -1 for a byte that is neither 0x00 nor 0xFF.
    int Flag()
    {
        const uint8_t value = m_reader.U8();
        return value == 0 ? 0 : (value == 0xFF ? 1 : -1);
    }

    // A 16-bit count, then that many bytes of UTF-8, in the server's text.
    std::string Text()
    {
        const uint16_t count = m_reader.U16();
        const std::string_view bytes = m_reader.Text(count);
        if (!m_reader.Ok())
            return {};
        std::optional<std::string> text = TextFromStrictUtf8(bytes);
        m_broken = m_broken || !text;
        return text.value_or(std::string());
    }

private:
    ByteReader m_reader;
    bool m_broken = false;
};

} // namespace mobile
