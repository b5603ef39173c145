// The start codes that cut H.264 and MPEG-4 byte streams into units. Pure functions. Any thread.
#pragma once

#include "System/Buffer/Bytes.h"

inline constexpr std::string_view kStartCode{"\0\0\1", 3};

// The position of the first byte of the next unit, or the size of the stream when there is none.
inline size_t FindStreamUnit(ByteSpan stream, size_t from = 0)
{
    const size_t code = AsText(stream).find(kStartCode, from);
    return code == std::string_view::npos ? stream.size() : code + kStartCode.size();
}

// The first byte of an H.264 unit.
struct NalHeader
{
    uint8_t byte;

    int Type() const { return byte & 0x1F; }
    bool IsSlice() const { return Type() >= 1 && Type() <= 5; }
    bool IsIdrSlice() const { return Type() == 5; }
    bool IsParameterSet() const { return Type() == 7 || Type() == 8; }
    bool IsReference() const { return (byte & 0x60) != 0; }
};
