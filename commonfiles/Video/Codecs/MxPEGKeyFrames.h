// For one MxPEG stream: a whole picture now and then, where the camera sends one seldom or never. An MxPEG frame may carry only
// the macroblocks that changed, so a reader can start only at a whole one: a camera that sends one at its start and then keeps
// its own long refresh would leave live views, re-streams and seeks nothing to start from. This follows the stream as a decoder
// does (from the camera's last whole frame on, once it is needed) and, when no whole frame has come for kMaxSpacingMs, hands back
// in place of the frame the picture as that frame left it, coded whole, after the frame's own comments but for its mask. The
// frames after it read the same from it as from the stream before it, so a reader that starts there sees what one that read
// everything sees.
//
// It does so only where that holds: when the stream's frames are read with the tables that the whole picture declares. Else, and
// while the frames have not yet covered the picture, it says what keeps it from doing so.
//
// Belongs to the stream's thread.
#pragma once

#include "System/Buffer/Bytes.h"
#include "Video/Codecs/QVDecoderMXPEG.h"

#include <cstdint>
#include <optional>
#include <vector>

class MxPEGKeyFrames
{
public:
    static constexpr uint32_t kMaxSpacingMs = 2000;
    static constexpr size_t kMaxBacklogBytes = 8 << 20; // of frames kept since the camera's last whole one

    enum class Outcome
    {
        Whole,            // the camera's frame, whole: published as it came
        Partial,          // the camera's frame, for readers that already have a picture
        Replaced,         // GetReplacement() stands for the frame
        NoWholePicture,   // the frames so far do not make a whole picture: nobody can see anything yet
        CannotStandAlone, // no whole frame for long, and one of ours would not read as the stream's tables do
    };

    void Reset();
    // `nowMs`: the platform's 32-bit tick.
    Outcome Take(ByteSpan frame, uint32_t nowMs);
    ByteSpan GetReplacement() const { return m_replacement; }

private:
    void Hold(ByteSpan frame);
    void MakeReplacement(ByteSpan frame, const CQVMxPEGPicture& picture);

    CQVDecoderMXPEG m_decoder;
    bool m_following = true; // the decoder has read every frame; else the frames since the last whole one wait in the backlog
    std::vector<std::vector<uint8_t>> m_backlog;
    size_t m_backlogBytes = 0;
    TFrameCounter m_counter = 0;
    bool m_hasPicture = false;
    std::optional<uint32_t> m_lastWholeMs; // when the last whole frame, the camera's or ours, went out
    std::vector<uint8_t> m_replacement;
};
