/*
 * Replaces a bubble's payload, data offset and key flag together, for payloads that are handed
 * over or shared.
 */
#include "Bubble/Typed/QVBubbleBuffer.h"

#include <algorithm>

void CQVBubbleBuffer::SetData(BubbleType type, CQVBuffer&& bytes)
{
    Fill(type, std::move(bytes), GetDataOffset());
}

ByteSpan CQVBubbleBuffer::GetMediaData() const
{
    // An offset past the end is cut to the length and gives an empty span, since subspan()
    // requires an offset within its size.
    return GetPayload().subspan(std::min(GetDataOffset(), GetLength()));
}

void CQVBubbleBuffer::Fill(BubbleType type, CQVBuffer&& payload, size_t dataOffset, bool keyFrame)
{
    SetPayload(type, std::move(payload));
    SetDataOffset(dataOffset);
    SetKeyFrame(keyFrame);
}

void CQVBubbleBuffer::Fill(BubbleType type, std::shared_ptr<const BubblePayload> payload, size_t dataOffset, bool keyFrame)
{
    SharePayload(type, std::move(payload));
    SetDataOffset(dataOffset);
    SetKeyFrame(keyFrame);
}
