// Re-codes a camera's bubbles for a client that cannot take them as they are. The client's flux owns it and calls Transcode from
// its data loop; the filter's thread is not used. Lock order: the transcoder's lock, then the filter mutex of the embedded
// decoder (checked, OrderedMutex.h); the transcoder's own filter mutex guards only what the base keeps.
#pragma once

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Video/Codecs/QVEncoderH264.h"

enum class TranscodeMode
{
    PassThrough,
    Jpeg,
    H264 // at most 640 pixels wide
};

class CQVBubbleFilterNetworkTranscoder : public CQVBubbleFilter
{
public:
    static constexpr int kMaxWidth = 640;

    std::string_view GetClassName() const override { return "CQVBubbleFilterNetworkTranscoder"; }

    // Pictures are halved for as long as they stay at least `width` wide. 0 keeps their size, and a width that is negative or
    // above kMaxWidth counts as kMaxWidth. Output resumes with the stream's next key frame.
    void Configure(TranscodeMode mode, int width);

    // True when `output` holds something to send. What is not video passes unchanged.
    [[nodiscard]] bool Transcode(const CQVBubble& input, CQVBubble& output);

private:
    // The settings, the decoder and the encoder.
    struct Coding
    {
        using Result = std::optional<CQVBubble>;

        Result Convert(const CQVBubble& input);
        Result ToH264(const CQVBubble& bitmap);
        int GetReductionFactor(int width) const;

        TranscodeMode mode = TranscodeMode::PassThrough;
        int widthLimit = 0;
        CQVBubbleFilterVideoDecoder decoder;
        CQVEncoderH264 encoder;
        TFrameCounter encoderToken = 0;
    };

    Guarded<Coding, LockLevel::Transcoder> m_coding;
};
