// The numbers of the H.264 (RFC 6184) and JPEG (RFC 2435) payload formats that the packetisers and the depacketisers share.
// Constants, for any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rtp_h264
{

inline constexpr std::array<uint8_t, 3> kStartCode{0, 0, 1};
inline constexpr uint8_t kTypeMask = 0x1F;
inline constexpr uint8_t kFirstFragmentBit = 0x80;
inline constexpr uint8_t kLastFragmentBit = 0x40;
inline constexpr uint8_t kFirstSliceType = 1; // types 1 to 5 carry a picture's slices: the rest are parameter sets, SEI and such
inline constexpr uint8_t kIdrSlice = 5;       // the type of a NAL unit that starts a picture on its own

enum PacketType : uint8_t
{
    kUndefined = 0,
    kLastSingleUnit = 22,
    kStapA = 24,
    kStapB = 25,
    kFuA = 28,
    kFuB = 29
};

} // namespace rtp_h264

namespace rtp_jpeg
{

enum Marker : uint16_t
{
    kSof0 = 0xFFC0,
    kDht = 0xFFC4,
    kSoi = 0xFFD8,
    kEoi = 0xFFD9,
    kSos = 0xFFDA,
    kDqt = 0xFFDB,
    kDri = 0xFFDD,
    kApp0 = 0xFFE0,
    kFill = 0xFFFF
};

// The bits of the main header's type, and the sampling factors of the luminance that its lowest bit stands for.
inline constexpr uint8_t kType420 = 1;
inline constexpr uint8_t kTypeWithRestarts = 64;
inline constexpr uint8_t kSampling422 = 0x21;
inline constexpr uint8_t kSampling420 = 0x22;
inline constexpr uint8_t kSamplingChrominance = 0x11;

inline constexpr size_t kTableSize = 64;
inline constexpr int kSizeUnit = 8; // the main header counts blocks

// Identifiers of the header extensions that carry pieces of the JPEG file itself.
inline constexpr uint16_t kFirstExtension = kSoi;
inline constexpr uint16_t kNextExtension = kFill;

} // namespace rtp_jpeg
