/*
 * Turns the bubbles gathered for one place of a recording into a reply. AppendTo takes them oldest
 * first and either writes them as they are or has Decode reduce them to one picture.
 */
#include "Servers/RealTime/Commands/Series.h"

#include "Bubble/ImageConversion.h"
#include "System/Buffer/ByteIO.h"

namespace realtime
{
namespace
{

constexpr int kNavigationSpeedMode = 1;
constexpr int kRemoteWidth = 640;

} // namespace

std::vector<CQVBubble> Series::GetBubbles() const
{
    std::vector<CQVBubble> bubbles;
    CQVRingCursor cursor;
    for (CQVBubble bubble; ReadNext(bubble, cursor);)
        bubbles.push_back(bubble);
    return bubbles;
}

uint64_t Series::GetTime() const
{
    CQVBubble newest;
    return ReadLast(newest) ? newest.GetTime() : 0;
}

std::optional<CQVBubble> Series::Decode(int speedMode, int width, VideoOutputForm output) const
{
    CQVBubbleFilterVideoDecoder decoder;
    decoder.Configure(speedMode, width, 0, 0);
    decoder.SetOutputFormat(output);
    std::optional<CQVBubble> picture;
    // Every video bubble goes through the same decoder in order, since a picture may build on
    // earlier ones. One that fails leaves the last good picture in place.
    for (const CQVBubble& bubble : GetBubbles())
    {
        if (CQVBubble decoded; IsVideoType(bubble.GetType()) && decoder.Decode(bubble, decoded))
            picture = decoded;
    }
    return picture;
}

bool Series::AppendTo(CQVBuffer& reply, Form form) const
{
    std::vector<CQVBubble> bubbles = GetBubbles();
    // A series that is empty or ends in something other than video is written unchanged, whatever
    // the form.
    if (form != Form::Quality && !bubbles.empty() && IsVideoType(bubbles.back().GetType()))
    {
        // Only the last picture is worth compressing.
        std::optional<CQVBubble> image =
            Decode(kNavigationSpeedMode, form == Form::Remote ? kRemoteWidth : 0, VideoOutputForm::Native);
        if (image && image->GetType() == BubbleType::Bitmap)
            image = BitmapToJpeg(*image);
        // Leaves before the writer is used, so the reply is untouched.
        if (!image)
            return false;
        bubbles = {*image};
    }
    ByteWriter(reply).U32(bubbles.size());
    for (CQVBubble& bubble : bubbles)
    {
        // Set on the last bubble and cleared on the others: of three, only the third carries it.
        bubble.SetFlag(kPresentBit, &bubble == &bubbles.back());
        bubble.Serialize(reply);
    }
    return true;
}

} // namespace realtime
