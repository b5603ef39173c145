// H.264 and MPEG-4 Part 2 decoding (libavcodec). Configure, feed the stream's configuration, then feed one frame a call and ask
// for the picture after each. A stream without reordering gives each picture out of its own call; one with B pictures gives a
// picture out a call or two after its frame, so each frame carries a tag that comes out with its own picture. Failures are
// warnings in the category "codec" and leave the last picture in place. No lock: one thread feeds and reads; the pictures may
// go anywhere.
#pragma once

#include "System/QVBadInput.h"
#include "Video/Codecs/QVCodecBasic.h"
#include "Video/QVPicture.h"

#include <memory>
#include <optional>

struct AVFrame;

namespace av
{
class Codec;
}

class CQVDecoderVideo : public CQVDecoderBasic
{
public:
    ~CQVDecoderVideo() override;

    using TTag = int64_t;

    struct TFrameOptions
    {
        TTag tag = 0;               // comes out with the frame's own picture
        bool resynchronize = false; // nothing comes out before the next I picture
        bool disposable = false;    // nobody will read its picture: a frame that no other refers to is then not decoded
    };

    bool Decode(ByteSpan data) override;
    void Decode(ByteSpan data, const TFrameOptions& options);

    // The newest picture, unconverted; null when the reader has had it. `tag` is that of the frame that coded it.
    TPicturePtr GetPicture(TFrameCounter& counter) const;
    TPicturePtr GetPicture(TFrameCounter& counter, TTag& tag) const;

    // The same, converted at once.
    [[nodiscard]] bool GetImage(CQVBitmap& target, TFrameCounter& counter) const;

    // Where a picture that does not decode is also said, once an episode: the camera's, which outlives this. Null says nothing
    // more than the warning.
    void SetBadInput(CQVBadInput* badInput) { m_badInput = badInput; }

protected:
    struct TTraits
    {
        const char* name; // libavcodec's, and the log's
        bool startsAtIntraPicture;
        bool needsPictureWithHeaders; // libavcodec forgets the size in MPEG-4 headers that come alone
    };

    explicit CQVDecoderVideo(const TTraits& traits);

    // The pictures have the width and the height when both are given; else the width and a height in proportion; else the coded
    // size over the divisor; else the coded size. 0 is "not given". A stream that changes its coded size, as an MPEG-4 camera
    // does with a new VOL header, gets pictures of the size chosen again from the new one.
    void ConfigureOutput(int width, int height, int divisor);

    // Sets the codec up for this input. False when no picture is to be expected from it.
    virtual bool PrepareFor(ByteSpan data, bool disposable, av::Codec& codec) = 0;

private:
    bool OpenCodec();
    void AcceptFrame(std::shared_ptr<const AVFrame> frame, TTag tag);
    void ReportFailure(int status) const;
    TImageSize ChooseOutputSize(TImageSize coded) const;

    TTraits m_traits;
    CQVBadInput* m_badInput = nullptr;
    std::unique_ptr<av::Codec> m_codec;
    CQVBuffer m_heldHeaders;
    bool m_configured = false;
    bool m_waitForIntra = false;
    TImageSize m_requestedSize;
    int m_divisor = 0;
    TImageSize m_codedSize; // of the last picture
    std::optional<TImageSize> m_outputSize;
    TPicturePtr m_picture;
    TTag m_pictureTag = 0;
};

class CQVDecoderH264 : public CQVDecoderVideo
{
public:
    CQVDecoderH264();
    std::string_view GetClassName() const override { return "CQVDecoderH264"; }

    // From speed level 1 to 7, more and more of the non-reference pictures are skipped; 5 and 7 also give up deblocking.
    void Configure(int width, int height, int divisor, int speedLevel);

    // Deblocking is two fifths of the work. Without it, the pictures between two key frames differ from the coded ones by a
    // little that grows until the next key frame, which is nothing to a motion detection or a live view.
    void SetDeblockKeyFramesOnly(bool keyFramesOnly) { m_deblockKeyFramesOnly = keyFramesOnly; }

private:
    bool PrepareFor(ByteSpan data, bool disposable, av::Codec& codec) override;

    int m_speedLevel = 1;
    bool m_deblockKeyFramesOnly = false;
    int m_cyclePosition = 0;
};

class CQVDecoderMPEG4 : public CQVDecoderVideo
{
public:
    CQVDecoderMPEG4();
    std::string_view GetClassName() const override { return "CQVDecoderMPEG4"; }

    void Configure(int width, int height, int divisor) { ConfigureOutput(width, height, divisor); }

private:
    bool PrepareFor(ByteSpan data, bool disposable, av::Codec& codec) override;
};
