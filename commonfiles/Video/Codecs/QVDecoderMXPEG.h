// Turns an MxPEG stream, whose frames may carry only the macroblocks that changed, into complete baseline JPEG files: one, or one
// for each sensor of a mosaic. The stream may be fed in pieces of any size.
// One thread resets, configures and feeds; any thread may fetch. The lock covers the finished views only and is a leaf.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CQVMxPEGFrame;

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

    // Forgets the stream and the picture. The last finished views stay available.
    void Reset() override;
    void SetSplitMode(MxPEGSplitMode mode) { m_splitMode = mode; }
    bool Decode(ByteSpan data) override;

    // Fills the caller's buffers with views 0, 1 and so on; one that the mode does not have is emptied. `mxf` receives the first
    // 8 bytes of the frame's "MXF" comment.
    [[nodiscard]] bool GetFrames(std::span<CQVBuffer> views, uint64_t& mxf, TFrameCounter& counter) const;
    [[nodiscard]] bool GetFrame(CQVBuffer& view, uint64_t& mxf, TFrameCounter& counter) const
    {
        return GetFrames({&view, 1}, mxf, counter);
    }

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
    void PublishViews();

    std::unique_ptr<CQVMxPEGFrame> m_frame;
    MxPEGSplitMode m_splitMode = MxPEGSplitMode::Whole;
    State m_state = State::Segments;
    std::string m_stream;
    size_t m_scanSearched = 0;
    std::vector<std::vector<uint8_t>> m_nextViews;

    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_views;
    uint64_t m_mxf = 0;
};
