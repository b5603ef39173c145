// Decodes JPEG, MPEG-4, MxPEG and H.264 bubbles into bitmap or JPEG bubbles that keep their input's GUIDs and times. A bitmap
// from MPEG-4 or H.264 stays in the decoder's format until somebody reads its pixels; with reordering it comes out a call or two
// after its input, under that input's own header. The output holds three pictures.
// QVBubbleFilterDecoder.h has the threads and locks.
#pragma once

#include "Bubble/Filters/QVBubbleFilterDecoder.h"
#include "Video/Codecs/QVCodecBasic.h"

#include <array>

class CQVBadInput;
class CQVBubbleImageBuffer;
class CQVDecoderMXPEG;
class CQVDecoderVideo;

enum class VideoOutputForm
{
    Native, // JPEG from JPEG and MxPEG, bitmaps from the rest
    Bitmap,
    Jpeg,
    // As Native, but MxPEG gives a bitmap whose picture is coded as a JPEG only when a reader asks for the file or its pixels
    // (CQVBubbleImageBuffer then hands out that file, as if the bubble had been it).
    Picture
};

class CQVBubbleFilterVideoDecoder : public CQVBubbleFilterDecoder
{
public:
    CQVBubbleFilterVideoDecoder();
    ~CQVBubbleFilterVideoDecoder() override;

    std::string_view GetClassName() const override { return "CQVBubbleFilterVideoDecoder"; }

    // Also resets the filter. From speed mode 0 to 3, more and more quality is given up; another mode changes nothing. The three
    // sizes go to the MPEG-4 and H.264 decoders (0 is "not given"), and any picture is halved until it is no wider than `width`.
    void Configure(int speedMode, int width, int height, int divisor);
    void SetOutputFormat(VideoOutputForm form) { m_form = form; }
    // See CQVDecoderH264; before Configure.
    void SetDeblockKeyFramesOnly(bool keyFramesOnly) { m_deblockKeyFramesOnly = keyFramesOnly; }
    // Where the MPEG-4 and H.264 pictures that do not decode are said: the camera's, which outlives the filter's use of it.
    // Before Configure.
    void SetBadInput(CQVBadInput* badInput) { m_badInput = badInput; }

    // The buffer that the pictures go to: an H.264 frame that none of its readers will take (CQVBubbleImageBuffer::MayTake),
    // and that no other frame refers to, is not decoded. Null decodes them all.
    void SetPictureReaders(std::shared_ptr<const CQVBubbleImageBuffer> images);

    // As a camera's own pipeline decodes for detection and live views: the live speed mode, key frames alone deblocked, pictures
    // left uncoded, and the pictures for `images`, whose readers decide what may be left out (null: nothing). Also resets the
    // filter.
    void ConfigureForCamera(std::shared_ptr<const CQVBubbleImageBuffer> images);

    [[nodiscard]] bool Decode(const CQVBubble& input, CQVBubble& output) override;

    // Whether a picture has come out after a later frame's input, since the decoder was made: the stream reorders its frames.
    bool HasReordered() const { return m_reordered; }

    virtual void FreeMemory(); // the next bubble gets a new decoder

private:
    using Result = std::optional<CQVBubble>;

    bool ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const override;
    void DropDecoders();
    void CreateVideoDecoder(BubbleType type);
    Result Convert(const CQVBubble& input);
    Result FromBitmap(const CQVBubble& input) const;
    Result FromJpeg(const CQVBubble& input) const;
    Result FromCodedFrame(const CQVBubble& input);
    Result FromMxPEG(const CQVBubble& input);
    int64_t KeepHeader(const CQVBubble& input); // answers its tag
    const CQVBubble& FindHeader(int64_t tag, const CQVBubble& otherwise) const;

    std::atomic<VideoOutputForm> m_form{VideoOutputForm::Native};
    int m_speedMode = 0;
    int m_width = 0;
    int m_height = 0;
    int m_divisor = 0;
    std::atomic<bool> m_deblockKeyFramesOnly{false};
    std::atomic<CQVBadInput*> m_badInput{nullptr};
    std::shared_ptr<const CQVBubbleImageBuffer> m_pictureReaders;

    // At most one of the two exists.
    std::unique_ptr<CQVDecoderVideo> m_videoDecoder;
    std::unique_ptr<CQVDecoderMXPEG> m_mxpegDecoder;
    CQVBuffer m_config; // what the video decoder was configured with; empty while it waits for that
    TFrameCounter m_frameToken = 0;

    // The headers of the last coded inputs, by tag, for the pictures that reordering still holds back.
    struct PendingInput
    {
        int64_t tag = -1;
        CQVBubble header;
    };
    static constexpr size_t kPendingInputs = 32; // more than H.264 may hold back
    std::array<PendingInput, kPendingInputs> m_pending;
    int64_t m_nextTag = 0;
    std::atomic<bool> m_reordered{false};
};
