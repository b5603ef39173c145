// The base of the typed bubbles, which know how one kind of payload is laid out (docs/formats/bubble.md). They add no state, so
// any bubble can be looked at through any of them, at the cost of a shared pointer:
//
//     const std::optional<TBubbleIO> state = CQVBubbleIO(bubble).GetIO();
//
// A setter replaces the payload, the data offset and the key flag, and leaves GUIDs and times alone. A reader checks every length
// against the payload. The views that readers return live as long as some bubble holds the payload.
// A typed bubble has no thread or lock of its own: it is used on the thread that made it, and a setter gives the bubble a new
// payload instead of writing into one that others may share.
#pragma once

#include "Bubble/QVBubble.h"

class CQVBubbleBuffer : public CQVBubble
{
public:
    CQVBubbleBuffer() = default;
    explicit CQVBubbleBuffer(const CQVBubble& bubble) : CQVBubble(bubble) {}

    std::string_view GetClassName() const override { return "CQVBubbleBuffer"; }

    // A payload that the producer built itself. Sets the key flag and leaves the data offset.
    void SetData(BubbleType type, ByteSpan bytes) { SetData(type, CQVBuffer(bytes)); }
    void SetData(BubbleType type, CQVBuffer&& bytes);

    // The payload from the data offset on: for MPEG-4 and H.264, the frame without its configuration.
    ByteSpan GetMediaData() const;

protected:
    void Fill(BubbleType type, CQVBuffer&& payload, size_t dataOffset = 0, bool keyFrame = true);
    void Fill(BubbleType type, std::shared_ptr<const BubblePayload> payload, size_t dataOffset, bool keyFrame);
};

// The index records of the analysis filters, which define their content.
class CQVBubbleIndex : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleIndex"; }
};
