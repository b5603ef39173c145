// A block of sound in any of the four codings. QVBubbleBuffer.h has the rules of all typed bubbles.
// A view with no thread of its own, as every typed bubble.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"

struct TBubbleAudioFormat
{
    int32_t sampleRate = 0;    // Hz
    int32_t bitsPerSample = 0; // the bit rate divided by the sample rate
    int32_t channels = 0;

    bool operator==(const TBubbleAudioFormat&) const = default;
};

class CQVBubbleAudio : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleAudio"; }

    void SetAudio(BubbleType type, const TBubbleAudioFormat& format, ByteSpan samples);
    std::optional<TBubbleAudioFormat> GetFormat() const;
    std::optional<ByteSpan> GetSamples() const;
};
