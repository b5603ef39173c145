#include "Bubble/Typed/QVBubbleVideo.h"

#include "Bubble/QVBubbleBlockPool.h"
#include "System/Buffer/ByteIO.h"
#include "Video/Codecs/QVDecoderMXPEG.h"

#include <algorithm>
#include <cstring>

namespace
{

// Whether `marksKey` holds for the bytes that follow some start code 00 00 01. It is never given an empty span.
template <class Predicate>
bool AnyUnit(ByteSpan frame, Predicate marksKey)
{
    // The last byte of a start code is rare in coded data, and memchr finds it many bytes at a time.
    for (size_t from = 2; from + 1 < frame.size();)
    {
        const auto* one = static_cast<const uint8_t*>(std::memchr(&frame[from], 1, frame.size() - from - 1));
        if (!one)
            break;
        from = static_cast<size_t>(one - frame.data()) + 1;
        if (one[-1] == 0 && one[-2] == 0 && marksKey(frame.subspan(from)))
            return true;
    }
    return false;
}

bool IsH264KeyUnit(ByteSpan unit)
{
    constexpr uint8_t kTypeMask = 0x1F;
    constexpr uint8_t kIdrSlice = 5;
    return (unit[0] & kTypeMask) == kIdrSlice;
}

bool IsMPEG4KeyUnit(ByteSpan unit)
{
    constexpr uint8_t kSequenceStart = 0xB0;
    constexpr uint8_t kGroupStart = 0xB3;
    constexpr uint8_t kVopStart = 0xB6;
    constexpr uint8_t kIntraVopBits = 1; // coding type I, an empty time base, the marker bit
    return unit[0] == kSequenceStart || unit[0] == kGroupStart ||
           (unit[0] == kVopStart && unit.size() > 1 && unit[1] >> 4 == kIntraVopBits);
}

} // namespace

ByteSpan CQVBubbleConfiguredFrame::GetConfig() const
{
    return GetPayload().first(std::min(GetDataOffset(), GetLength()));
}

void CQVBubbleConfiguredFrame::Compose(BubbleType type, ByteSpan config, ByteSpan frame, bool keyFrame)
{
    CQVBuffer payload(config.size() + frame.size());
    ByteWriter(MutableByteSpan(payload)).Bytes(config).Bytes(frame);
    Fill(type, std::move(payload), config.size(), keyFrame);
}

void CQVBubbleH264::SetFrame(ByteSpan config, ByteSpan frame)
{
    Compose(BubbleType::H264, config, frame, AnyUnit(frame, IsH264KeyUnit));
}

void CQVBubbleH264::SetFrame(CQVBuffer&& payload, size_t configSize, bool keyFrame, CQVBubbleBlockPool* blocks)
{
    const size_t dataOffset = std::min(configSize, payload.GetSize());
    if (blocks)
        Fill(BubbleType::H264, blocks->MakePayload(std::move(payload)), dataOffset, keyFrame);
    else
        Fill(BubbleType::H264, std::move(payload), dataOffset, keyFrame);
}

void CQVBubbleMPEG4::SetFrame(ByteSpan config, ByteSpan frame)
{
    Compose(BubbleType::MPEG4, config, frame, AnyUnit(frame, IsMPEG4KeyUnit));
}

void CQVBubbleMXPEG::SetFrame(ByteSpan frame)
{
    Fill(BubbleType::MxPEG, CQVBuffer(frame), 0, IsWholeMxPEGFrame(frame));
}
