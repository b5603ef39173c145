// Bubbles of whole pictures. QVBubbleBuffer.h has the rules of all typed bubbles.
// Views with no thread of their own, as every typed bubble.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"

class CQVBitmap;
class CQVImage;
class CQVPicture;

// The payload is a top-down BMP file.
class CQVBubbleBitmap : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleBitmap"; }

    void SetImage(const CQVImage& image);
    [[nodiscard]] bool GetImage(CQVImage& image) const;

    // Holds a decoded picture as it is. Its pixels are computed, once, when some copy of the bubble has its payload or image
    // read.
    void SetPicture(std::shared_ptr<const CQVPicture> picture);
    std::shared_ptr<const CQVPicture> GetPicture() const; // null for a bubble that holds plain bytes

    std::shared_ptr<const CQVBitmap> GetBitmap() const; // for a reader that only looks; null when it holds no image
    int GetWidth() const;                               // 0 when it holds no image

    // Divides the size as CQVBitmap::Reduce does. A picture stays unconverted.
    [[nodiscard]] bool Reduce(int factor);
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
