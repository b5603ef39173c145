// Reads little-endian fields, one after the other, from bytes that a peer sent and that must outlive the reader.
// A field that does not lie wholly within the bytes leaves its variable as it was, and so does every field after it.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Monitor
{

class CQVFieldReader
{
public:
    explicit CQVFieldReader(std::string_view bytes) : m_rest(bytes) {}

    bool IsAtEnd() const { return m_rest.empty(); }

    // Answers whether every field was there.
    template <typename... Fields>
    bool Read(Fields&... fields)
    {
        return (ReadField(fields) && ...);
    }

    template <typename T>
    T Get()
    {
        T value{};
        Read(value);
        return value;
    }

private:
    template <std::integral T>
    bool ReadField(T& value)
    {
        const auto bytes = Take(sizeof value);
        if (!bytes)
            return false;
        uint64_t bits = 0;
        for (auto byte = bytes->rbegin(); byte != bytes->rend(); ++byte)
            bits = bits << 8 | static_cast<uint8_t>(*byte);
        value = static_cast<T>(bits);
        return true;
    }

    // A 32-bit length, then that many bytes.
    bool ReadField(std::string& text)
    {
        uint32_t length = 0;
        const auto bytes = ReadField(length) ? Take(length) : std::nullopt;
        if (bytes)
            text = *bytes;
        return bytes.has_value();
    }

    std::optional<std::string_view> Take(size_t count)
    {
        const std::string_view bytes = m_rest.substr(0, count);
        m_rest.remove_prefix(bytes.size());
        return bytes.size() == count ? std::optional(bytes) : std::nullopt;
    }

    std::string_view m_rest;
};

} // namespace Monitor
