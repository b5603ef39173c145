/*
 * Builds bubbles with predictable content and turns bubbles and bitmaps back into plain values
 * that a test can compare. For a clip, each frame is first stamped and timed, and then gets its
 * data in the form its codec needs.
 */
#include "support/Bubbles/Bubbles.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "System/QVTime.h"
#include "Video/QVBitmap.h"

namespace test
{

namespace
{

// Copies the stamped bubble into the typed one, so stamp and times must be set before this call.
template <class TypedBubble, class... Parts>
CQVBubble WithFrame(const CQVBubble& stamped, Parts... parts)
{
    TypedBubble typed(stamped);
    typed.SetFrame(parts...);
    return typed;
}

} // namespace

CQVBubble NumberedBubble(int64_t number, bool key, size_t payloadSize)
{
    CQVBuffer payload(payloadSize);
    for (size_t index = 0; index < payloadSize; ++index)
        payload[index] = static_cast<uint8_t>(number + index * 7);
    CQVBubble bubble;
    bubble.Stamp({1, 1}, number);
    bubble.SetPayload(BubbleType::H264, std::move(payload));
    bubble.SetKeyFrame(key);
    return bubble;
}

CQVBubble JpegBubble(int width, int height)
{
    CQVBubbleJpeg bubble;
    bubble.Stamp({1, 1});
    bubble.SetData(AsBytes(MakeJpeg(width, height)));
    return bubble;
}

std::vector<CQVBubble> ClipBubbles(const ClipOptions& options, uint64_t start, CQVGUID source)
{
    return ClipBubbles(MakeClip(options), options, start, source);
}

// The codec and rate are taken from the options, not from the clip, so pass those the clip was
// made with.
std::vector<CQVBubble> ClipBubbles(const Clip& clip, const ClipOptions& options, uint64_t start, CQVGUID source)
{
    std::vector<CQVBubble> bubbles;
    for (const ClipFrame& frame : clip.frames)
    {
        // Multiplying before dividing keeps rounding from adding up: at rate 30, frame 30 lies
        // exactly one second after the start.
        const uint64_t sinceStart = bubbles.size() * kFileTimePerSecond / options.rate;
        CQVBubbleJpeg bubble;
        bubble.Stamp(source, static_cast<int64_t>(sinceStart));
        bubble.SetTimes(start + sinceStart, CQVTime(start + sinceStart).GetLocalFileTime());

        // Other frames pass an empty configuration.
        const ByteSpan config = frame.key ? AsBytes(clip.config) : ByteSpan();
        if (options.codec == ClipCodec::H264)
            bubble.Copy(WithFrame<CQVBubbleH264>(bubble, config, AsBytes(frame.bytes)));
        else if (options.codec == ClipCodec::Mpeg4)
            bubble.Copy(WithFrame<CQVBubbleMPEG4>(bubble, config, AsBytes(frame.bytes)));
        else
            bubble.SetData(AsBytes(frame.bytes));
        bubbles.push_back(bubble);
    }
    return bubbles;
}

std::string JoinPayloads(const std::vector<CQVBubble>& bubbles)
{
    std::string stream;
    for (const CQVBubble& bubble : bubbles)
        stream += AsText(bubble.GetPayload());
    return stream;
}

std::vector<CQVBubble> ReadAll(const CQVBubbleDistributor& distributor)
{
    std::vector<CQVBubble> bubbles;
    CQVRingCursor cursor;
    // The cursor carries the position from one read to the next; the loop ends at the first read
    // that gives nothing.
    for (CQVBubble bubble; distributor.ReadNext(bubble, cursor);)
        bubbles.push_back(bubble);
    return bubbles;
}

std::string PackedPixels(const CQVBitmap& bitmap)
{
    std::string packed;
    // Takes three bytes a pixel, so the bitmap must have that depth; a row 5 pixels wide gives 15
    // bytes, without its padding.
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        packed += AsText({bitmap.GetRow(y), 3 * static_cast<size_t>(bitmap.GetWidth())});
    return packed;
}

} // namespace test
