// Views of raw bytes, and the casts between bytes and 8-bit text. Views and pure functions, with no thread of their own.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

using ByteSpan = std::span<const uint8_t>;
using MutableByteSpan = std::span<uint8_t>;

inline ByteSpan AsBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteSpan bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text of a NUL-padded field: the bytes before the first NUL, or all of them.
inline std::string_view AsTextUpToNul(ByteSpan bytes)
{
    const std::string_view text = AsText(bytes);
    return text.substr(0, text.find('\0'));
}

// Unlike memmove, it is defined for an empty source with null pointers.
inline void CopyBytes(ByteSpan source, uint8_t* target)
{
    if (!source.empty())
        std::memmove(target, source.data(), source.size());
}
