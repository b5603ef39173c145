// A series is what a store gives for one place of a recording: the bubble there, after those that are needed to decode it.
// It belongs to the command that asked for it. As a distributor, any thread may add to it and read it; its locks are leaves.
#pragma once

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Servers/RealTime/Protocol.h"

namespace realtime
{

class Series : public CQVBubbleDistributor
{
public:
    Series() : CQVBubbleDistributor(0, 0) {}

    std::vector<CQVBubble> GetBubbles() const; // oldest first
    uint64_t GetTime() const;                  // of the newest; 0 when there is none

    // The picture of the last bubble that decodes, under that bubble's header. A width of 0 keeps the recorded size.
    std::optional<CQVBubble> Decode(int speedMode, int width, VideoOutputForm output) const;

    // A count and the bubbles, or one JPEG of them when the form asks for it. False, with nothing written, without an image.
    [[nodiscard]] bool AppendTo(CQVBuffer& reply, Form form) const;
};

} // namespace realtime
