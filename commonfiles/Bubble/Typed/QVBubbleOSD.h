// The graph primitives to draw over a video frame. QVBubbleBuffer.h has the rules of all typed bubbles.
// A view with no thread of its own, as every typed bubble.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"
#include "Video/QVGraphPrimitive.h"

#include <vector>

class CQVBubbleOSD : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleOSD"; }

    void SetPrimitives(std::span<const CQVGraphPrimitive> primitives); // empty ones are left out

    // False when the payload ends before its count is reached; the vector then holds those that were there.
    [[nodiscard]] bool GetPrimitives(std::vector<CQVGraphPrimitive>& primitives) const;
};
