// Converts audio bubbles between 16-bit linear PCM, the two G.711 laws and G.726. The output holds one second.
// QVBubbleFilterDecoder.h has the threads and locks.
#pragma once

#include "Bubble/Filters/QVBubbleFilterDecoder.h"
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Video/Codecs/QVCodecG726.h"

enum class AudioCoding : int32_t
{
    Linear,
    MuLaw,
    ALaw,
    G726
};

class CQVBubbleFilterAudioDecoder : public CQVBubbleFilterDecoder
{
public:
    CQVBubbleFilterAudioDecoder();

    std::string_view GetClassName() const override { return "CQVBubbleFilterAudioDecoder"; }

    void SetOutput(AudioCoding coding, int g726BitRate = kDefaultG726BitRate);
    void Prepare() override; // also resets the filter

    [[nodiscard]] bool Decode(const CQVBubble& input, CQVBubble& output) override;

private:
    using Samples = std::optional<CQVBuffer>;

    bool ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const override;
    void DropCodecs();
    Samples ToLinear(BubbleType type, const TBubbleAudioFormat& format, ByteSpan samples);
    Samples FromLinear(CQVBuffer linear, TBubbleAudioFormat& format);
    Samples DecodeG726(const TBubbleAudioFormat& format, ByteSpan codes);
    Samples EncodeG726(ByteSpan linear);

    AudioCoding m_coding = AudioCoding::Linear;
    int m_bitRate = kDefaultG726BitRate;
    std::unique_ptr<CQVDecoderG726> m_decoder;
    std::unique_ptr<CQVEncoderG726> m_encoder;
    TFrameCounter m_decoderToken = 0;
    TFrameCounter m_encoderToken = 0;
};
