/*
 * Expands code bytes into 16-bit samples and compresses them back, by arithmetic alone. Each
 * public function hands a conversion for one sample to Expand or Compress, which size the output
 * and run the loop. Both encoders find the segment with SegmentOf.
 */
#include "Video/Codecs/G711.h"

#include "System/Buffer/ByteIO.h"

namespace g711
{

namespace
{

// A code is a sign, a 3-bit segment that doubles the step, and a 4-bit step. On the line, A-law inverts the even bits and µ-law
// all.
constexpr int kSign = 0x80;
constexpr int kALawInversion = 0x55;
constexpr int kMuLawInversion = 0xFF;
constexpr int kMuLawBias = 0x84;

int16_t FromALaw(uint8_t code)
{
    const int bits = code ^ kALawInversion;
    const int segment = bits >> 4 & 7;
    // The 8 places the result in the middle of its step, so that the rounding error is at most
    // half a step.
    const int middle = (bits & 0x0F) << 4 | 8;
    const int magnitude = segment == 0 ? middle : (0x100 | middle) << (segment - 1);
    return static_cast<int16_t>(bits & kSign ? magnitude : -magnitude);
}

// The sign bit means negative here, the opposite of A-law. Code 0x00 becomes 0xFF once inverted:
// (120 + 132) << 7, less 132, is 32124, so the sample is -32124.
int16_t FromMuLaw(uint8_t code)
{
    const int bits = code ^ kMuLawInversion;
    const int magnitude = ((((bits & 0x0F) << 3) + kMuLawBias) << (bits >> 4 & 7)) - kMuLawBias;
    return static_cast<int16_t>(bits & kSign ? -magnitude : magnitude);
}

// Gives 0 below 256 and one more for each doubling, up to 7 for 16384 to 32767. A larger magnitude
// would spill out of the 3 bits of the segment.
int SegmentOf(unsigned magnitude)
{
    return static_cast<int>(std::bit_width(magnitude >> 8));
}

uint8_t ToALaw(int16_t sample)
{
    // The complement, unlike a negation, keeps -32768 in range: it becomes 32767.
    const unsigned magnitude = sample < 0 ? ~sample : sample;
    const int segment = SegmentOf(magnitude);
    // Segments 0 and 1 have the same step, hence the max. Sample 1000 is in segment 2, step 15:
    // 0xAF, sent as 0xFA, which decodes to 1008.
    const unsigned step = magnitude >> (std::max(segment, 1) + 3) & 0x0F;
    return static_cast<uint8_t>(((sample < 0 ? 0 : kSign) | segment << 4 | step) ^ kALawInversion);
}

uint8_t ToMuLaw(int16_t sample)
{
    // The bias could push a loud sample past 15 bits and into a segment 8, so the sum is clipped.
    const unsigned magnitude = std::min((sample < 0 ? ~sample : sample) + kMuLawBias, INT16_MAX);
    const int segment = SegmentOf(magnitude);
    const unsigned step = magnitude >> (segment + 3) & 0x0F;
    return static_cast<uint8_t>(((sample < 0 ? kSign : 0) | segment << 4 | step) ^ kMuLawInversion);
}

CQVBuffer Expand(ByteSpan codes, int16_t (*decode)(uint8_t))
{
    CQVBuffer linear(codes.size() * sizeof(int16_t));
    for (size_t index = 0; index < codes.size(); ++index)
        StoreInteger<int16_t>(linear.GetDataAt(index * sizeof(int16_t)), decode(codes[index]));
    return linear;
}

CQVBuffer Compress(ByteSpan linear, uint8_t (*encode)(int16_t))
{
    CQVBuffer codes(linear.size() / sizeof(int16_t));
    for (size_t index = 0; index < codes.size(); ++index)
        codes[index] = encode(LoadInteger<int16_t>(&linear[index * sizeof(int16_t)]));
    return codes;
}

} // namespace

CQVBuffer DecodeALaw(ByteSpan codes)
{
    return Expand(codes, FromALaw);
}

CQVBuffer DecodeMuLaw(ByteSpan codes)
{
    return Expand(codes, FromMuLaw);
}

CQVBuffer EncodeALaw(ByteSpan linear)
{
    return Compress(linear, ToALaw);
}

CQVBuffer EncodeMuLaw(ByteSpan linear)
{
    return Compress(linear, ToMuLaw);
}

} // namespace g711
