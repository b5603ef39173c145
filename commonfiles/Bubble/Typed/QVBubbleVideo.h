// Bubbles of coded video. The key flag follows the content of the frame. QVBubbleBuffer.h has the rules of all typed bubbles.
// Views with no thread of their own, as every typed bubble.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"

class CQVBubbleBlockPool;

// A frame that follows its decoder configuration, which may be empty.
class CQVBubbleConfiguredFrame : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;

    ByteSpan GetConfig() const;

protected:
    void Compose(BubbleType type, ByteSpan config, ByteSpan frame, bool keyFrame);
};

class CQVBubbleH264 : public CQVBubbleConfiguredFrame
{
public:
    using CQVBubbleConfiguredFrame::CQVBubbleConfiguredFrame;
    std::string_view GetClassName() const override { return "CQVBubbleH264"; }

    void SetFrame(ByteSpan config, ByteSpan frame); // both with start codes; only an IDR slice makes a key frame
    // A payload that is already the configuration followed by the frame, from a producer that has seen the frame's units, as a
    // depacketiser does, and so knows whether one is an IDR slice. It takes the memory over; with a pool, the memory goes back
    // to it once no bubble holds the payload any more.
    void SetFrame(CQVBuffer&& payload, size_t configSize, bool keyFrame, CQVBubbleBlockPool* blocks = nullptr);
};

class CQVBubbleMPEG4 : public CQVBubbleConfiguredFrame
{
public:
    using CQVBubbleConfiguredFrame::CQVBubbleConfiguredFrame;
    std::string_view GetClassName() const override { return "CQVBubbleMPEG4"; }

    void SetFrame(ByteSpan config, ByteSpan frame);
};

class CQVBubbleMXPEG : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleMXPEG"; }

    void SetFrame(ByteSpan frame); // a key frame brings its own tables or frame header
};
