/*
 * Stores sound as a 12-byte format, a sample length and the samples, with the data offset set
 * between the format and the length.
 */
#include "Bubble/Typed/QVBubbleAudio.h"

#include "System/Buffer/ByteIO.h"

namespace
{

constexpr size_t kFormatSize = 12;

} // namespace

void CQVBubbleAudio::SetAudio(BubbleType type, const TBubbleAudioFormat& format, ByteSpan samples)
{
    CQVBuffer payload;
    payload.Reserve(kFormatSize + sizeof(uint32_t) + samples.size());
    ByteWriter(payload).I32(format.sampleRate).I32(format.bitsPerSample).I32(format.channels).U32(samples.size()).Bytes(samples);
    Fill(type, std::move(payload), kFormatSize);
}

std::optional<TBubbleAudioFormat> CQVBubbleAudio::GetFormat() const
{
    ByteReader reader(GetPayload());
    const TBubbleAudioFormat format{reader.I32(), reader.I32(), reader.I32()};
    // Twelve readable bytes are not enough: the data offset must also say that a format of exactly
    // that size stands in front.
    return reader.Ok() && GetDataOffset() == kFormatSize ? std::optional(format) : std::nullopt;
}

std::optional<ByteSpan> CQVBubbleAudio::GetSamples() const
{
    ByteReader reader(GetMediaData());
    const ByteSpan samples = reader.Bytes(reader.U32());
    return reader.Ok() ? std::optional(samples) : std::nullopt;
}
