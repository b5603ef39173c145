// Turns an MxPEG stream, whose frames may carry only the macroblocks that changed, into complete pictures, which are coded as
// baseline JPEG files only when fetched as such: one, or one for each sensor of a mosaic. The stream may be fed in pieces of any
// size.
// One thread resets, configures and feeds; any thread may fetch. The lock covers the finished picture only and is a leaf.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"
#include "Video/QVPicture.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CQVMxPEGFrame;
class CQVMxPEGPicture;

// Each comment shows the numbers of the views, top half / bottom half.
enum class MxPEGSplitMode
{
    Whole = 0,     // 0
    LeftRight = 1, // 0 1
    TopBottom = 2, // 0 / 1
    Three = 3,     // 0 / 1 2
    Four = 4,      // 0 1 / 2 3
    Eight = 5,     // 0 1 4 5 / 2 3 6 7
    Six = 6        // 0 3 / 1 2 4 5
};

// Whether a frame codes every macroblock of its picture, so that a decoder may start at it: it has a frame header, and either no
// mask or one whose bits are set for all its macroblocks. The picture of any other frame needs those before it.
bool IsWholeMxPEGFrame(ByteSpan frame);

class CQVDecoderMXPEG : public CQVDecoderBasic
{
public:
    CQVDecoderMXPEG();
    ~CQVDecoderMXPEG() override;
    std::string_view GetClassName() const override { return "CQVDecoderMXPEG"; }

    // Forgets the stream and the picture. The last finished picture stays available.
    void Reset() override;
    void SetSplitMode(MxPEGSplitMode mode) { m_splitMode = mode; }
    bool Decode(ByteSpan data) override;

    // Fills the caller's buffers with views 0, 1 and so on, in the mode that the picture was finished in; one that the mode does
    // not have is emptied. `mxf` receives the first 8 bytes of the frame's "MXF" comment. The views are coded here, on the
    // caller's thread; the whole picture only once, however many fetch it.
    [[nodiscard]] bool GetFrames(std::span<CQVBuffer> views, uint64_t& mxf, TFrameCounter& counter) const;
    [[nodiscard]] bool GetFrame(CQVBuffer& view, uint64_t& mxf, TFrameCounter& counter) const
    {
        return GetFrames({&view, 1}, mxf, counter);
    }

    // For a stream that sends few whole frames: the picture as the last frame left it, when that is newer than `counter`, and
    // whether its file can stand for that frame and those before it in the stream (CQVMxPEGFrame::ReadsAsTheOutput).
    struct TWholePicture
    {
        std::shared_ptr<const CQVMxPEGPicture> picture; // null when there is no new one
        bool standsForTheStream = false;
    };
    TWholePicture TakeWholePicture(TFrameCounter& counter) const;

    // The whole picture, still uncoded (CQVPicture), for the same counter as GetFrames: a reader who wants no more than a small
    // picture of it takes that from its DC coefficients, and one who wants the JPEG file codes it then.
    TPicturePtr GetPicture(TFrameCounter& counter) const;

private:
    enum class State
    {
        Segments,
        Scan,
        SeekStart // after damage
    };

    // Each takes what it can from the front of `stream`; false when it needs more bytes.
    bool ParseStep(std::string_view& stream);
    bool ParseSegment(std::string_view& stream);
    bool ParseScan(std::string_view& stream);
    bool SeekStart(std::string_view& stream);

    bool ApplySegment(uint8_t marker, std::string_view payload);
    void DropFrame(const char* reason);
    void PublishPicture();

    std::unique_ptr<CQVMxPEGFrame> m_frame;
    MxPEGSplitMode m_splitMode = MxPEGSplitMode::Whole;
    State m_state = State::Segments;
    std::string m_stream;
    size_t m_scanSearched = 0;

    mutable std::mutex m_mutex;
    std::shared_ptr<const CQVMxPEGPicture> m_picture;
    MxPEGSplitMode m_pictureMode = MxPEGSplitMode::Whole;
    bool m_pictureStandsForTheStream = false;
    uint64_t m_mxf = 0;
};
