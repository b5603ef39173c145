// The marker codes of ISO/IEC 10918-1 that the splitters and the MxPEG decoder look at. Each follows a byte 0xFF.
// Constants, for any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace jpeg
{

enum Marker : uint8_t
{
    kBaselineFrame = 0xC0,
    kHuffmanTables = 0xC4,
    kStartOfImage = 0xD8,
    kEndOfImage = 0xD9,
    kStartOfScan = 0xDA,
    kQuantTables = 0xDB,
    kRestartInterval = 0xDD,
    kApp0 = 0xE0,
    kApp13 = 0xED,
    kComment = 0xFE,
    kPrefix = 0xFF
};

inline constexpr size_t kMarkerSize = 2;
inline constexpr size_t kLengthSize = 2; // a segment's length counts these too
inline constexpr std::string_view kStartOfImageBytes = "\xFF\xD8";
inline constexpr std::string_view kEndOfImageBytes = "\xFF\xD9";

} // namespace jpeg
