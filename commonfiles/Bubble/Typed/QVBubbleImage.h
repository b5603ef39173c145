// Bubbles of whole pictures. QVBubbleBuffer.h has the rules of all typed bubbles.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"

class CQVImage;

class CQVBubbleBitmap : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleBitmap"; }

    void SetImage(const CQVImage& image);
    [[nodiscard]] bool GetImage(CQVImage& image) const;
};

class CQVBubbleJpeg : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleJpeg"; }

    void SetData(ByteSpan jpeg) { SetData(CQVBuffer(jpeg)); }
    void SetData(CQVBuffer&& jpeg) { Fill(BubbleType::Jpeg, std::move(jpeg)); }
    ByteSpan GetData() const { return GetPayload(); }

    void SetImage(const CQVImage& jpeg);
    [[nodiscard]] bool GetImage(CQVImage& jpeg) const;
};
