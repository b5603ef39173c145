/*
 * Checks an image buffer that serves the newest image as JPEG or bitmap, full or reduced, and a
 * delayed image to readers that need later images as well. Readers of the newest image carry a
 * sequence number that tells what they have seen; delayed readers are known by an address and ask
 * for a minimum time. From those requests the buffer decides whom to wake and, through MayTake,
 * whether a frame is worth decoding. Times are plain numbers set by the tests, which makes each
 * expected result countable by hand.
 */
#include "Bubble/ImageConversion.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "System/Thread/Sleeper.h"
#include "System/Thread/WakeSource.h"
#include "Video/QVJpeg.h"
#include "Video/QVPicture.h"
#include "platform/Clock.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>

namespace
{

using Getter = bool (CQVBubbleImageBuffer::*)(CQVBubble&, CQVBubbleImageBuffer::Sequence&) const;

class ImageBuffer : public testing::Test
{
protected:
    // The setting is static and shared by every buffer, so a test that leaves it on would change
    // the tests after it.
    ~ImageBuffer() override { CQVBubbleImageBuffer::SetMemorySaving(false); }

    CQVBubble Get(Getter getter) const
    {
        CQVBubble image;
        // Starting from 0 makes every call a new reader, which gets the current image however
        // often it was fetched before.
        CQVBubbleImageBuffer::Sequence seen = 0;
        EXPECT_TRUE((m_buffer.*getter)(image, seen));
        return image;
    }

    // Whether two readers are given the very same bytes.
    bool IsShared(Getter getter) const
    {
        const CQVBubble first = Get(getter);
        return first.GetSharedPayload() == Get(getter).GetSharedPayload();
    }

    static int WidthOf(const CQVBubble& image)
    {
        return image.GetType() == BubbleType::Jpeg ? GetJpegWidth(image) : CQVBubbleBitmap(image).GetWidth();
    }

    static CQVBubble AsBitmap(const CQVBubble& jpeg) { return JpegToBitmap(jpeg, 0).value(); }

    CQVBubbleImageBuffer m_buffer;
};

TEST_F(ImageBuffer, GivesEveryFormOfEitherSourceInEitherMode)
{
    // 720 is kept, 1280 is halved to 640, and 1920 is quartered to 480 since half of it, 960, is
    // not the expected size.
    for (const auto& [width, reducedWidth] : {std::pair{720, 720}, {1280, 640}, {1920, 480}})
    {
        const CQVBubble jpeg = test::JpegBubble(width, 96);
        for (const CQVBubble& source : {jpeg, AsBitmap(jpeg)})
        {
            for (const bool saving : {false, true})
            {
                // One buffer goes through all the combinations, so forms cached for the previous
                // source or mode must not survive the next Add.
                CQVBubbleImageBuffer::SetMemorySaving(saving);
                m_buffer.Add(source);
                // The reduced forms come first: what they cache must not stand in for the full ones.
                for (const auto& [getter, type, expectedWidth] :
                     {std::tuple{&CQVBubbleImageBuffer::GetLastJpegReduced, BubbleType::Jpeg, reducedWidth},
                      {&CQVBubbleImageBuffer::GetLastBitmapReduced, BubbleType::Bitmap, reducedWidth},
                      {&CQVBubbleImageBuffer::GetLastJpeg, BubbleType::Jpeg, width},
                      {&CQVBubbleImageBuffer::GetLastBitmap, BubbleType::Bitmap, width}})
                {
                    const CQVBubble image = Get(getter);
                    EXPECT_EQ(std::pair(image.GetType(), WidthOf(image)), std::pair(type, expectedWidth));
                    EXPECT_EQ(image.GetBubbleGUID(), source.GetBubbleGUID());
                    // JPEG bytes are shared in both modes. Bitmaps are shared only while memory
                    // saving is off; with it on, two readers get separate bytes.
                    EXPECT_EQ(IsShared(getter), !saving || type == BubbleType::Jpeg);
                }
            }
        }
    }
}

TEST_F(ImageBuffer, AReaderGetsEachImageOnce)
{
    CQVBubble image;
    CQVBubbleImageBuffer::Sequence seen = 0;
    EXPECT_FALSE(m_buffer.GetLastJpeg(image, seen));
    const CQVBubble jpeg = test::JpegBubble(64, 48);
    m_buffer.Add(jpeg);
    EXPECT_TRUE(m_buffer.GetLastJpeg(image, seen));
    EXPECT_FALSE(m_buffer.GetLastJpeg(image, seen));

    // The reader keeps its old number across Reset. If numbering began again, the new image could
    // carry the number already seen and be skipped.
    m_buffer.Reset();
    m_buffer.Add(jpeg);
    EXPECT_TRUE(m_buffer.GetLastJpeg(image, seen));

    CQVBubbleJpeg damaged;
    damaged.SetData(AsBytes("no picture"));
    for (const CQVBubble& useless : {CQVBubble(damaged), test::NumberedBubble(0)})
    {
        // A bubble that gives no picture still moves the reader's number on, so the reader does
        // not try the same one again.
        const auto before = seen;
        m_buffer.Add(useless);
        EXPECT_FALSE(m_buffer.GetLastBitmapReduced(image, seen));
        EXPECT_NE(seen, before);
    }
}

TEST_F(ImageBuffer, TheDelayedImageLagsByTheAfterDepthOnceTheBufferIsFull)
{
    CQVBubble image = AsBitmap(test::JpegBubble(1280, 96));
    CQVBubble delayed;
    uint64_t now = 0;
    const auto addAndGetDelayedTime = [&] {
        image.SetTimes(++now, 0);
        m_buffer.Add(image);
        uint64_t time = 0;
        // GetDelayed takes the minimum time and overwrites it with the time of the image given.
        // Times start at 1, which leaves 0 free to mean that there was none.
        return m_buffer.GetDelayed(this, time, delayed) ? time : 0;
    };
    // One image before and one after make three with the delayed one, so times 1 and 2 give
    // nothing, 3 gives 2 and 4 gives 3.
    m_buffer.SetDepth(1, 1);
    for (const uint64_t expected : {0, 0, 2, 3})
        EXPECT_EQ(addAndGetDelayedTime(), expected);
    EXPECT_EQ(CQVBubbleBitmap(delayed).GetWidth(), 640);
    // The delayed image is still 3, too early for a reader that wants 4 or later.
    uint64_t later = 4;
    EXPECT_FALSE(m_buffer.GetDelayed(this, later, delayed));

    // Images already held outlive the change of depth: 5 gives nothing, then 6 gives 3 and 7 gives
    // 4, each three behind the newest.
    m_buffer.SetDepth(0, 3);
    for (const uint64_t expected : {0, 3, 4})
        EXPECT_EQ(addAndGetDelayedTime(), expected);
}

// What a detector takes from a JPEG camera stays a JPEG until it asks for its pixels, at the reduced size of any other reader.
TEST_F(ImageBuffer, TheDelayedImageOfAJpegIsAPictureThatDecodesOnlyWhenRead)
{
    m_buffer.SetDepth(0, 1);
    CQVBubble image = test::JpegBubble(1280, 96);
    for (const uint64_t time : {1, 2})
    {
        image.SetTimes(time, 0);
        m_buffer.Add(image);
    }
    uint64_t time = 0;
    CQVBubble delayed;
    ASSERT_TRUE(m_buffer.GetDelayed(this, time, delayed));
    const TPicturePtr picture = CQVBubbleBitmap(delayed).GetPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetImageSize(), (TImageSize{640, 48}));
    EXPECT_EQ(WidthOf(Get(&CQVBubbleImageBuffer::GetLastBitmapReduced)), 640);
    // 40 by 3 is the reduced 640 by 48 divided by 16. Packing needs the pixels, so this also shows
    // that the picture can be decoded.
    CQVBuffer thumbnail, work;
    EXPECT_TRUE(picture->ToPacked(thumbnail, {40, 3}, work));
}

// A delayed reader analyses one image in several, and its thread wakes only for those that it may take.
TEST_F(ImageBuffer, ADelayedReaderIsWokenOnlyForAnImageThatItMayTake)
{
    Sleeper sleeper;
    const WakeSource::Subscription subscription(m_buffer.GetDelayedWakeSource(), sleeper);
    CQVBubble image = AsBitmap(test::JpegBubble(64, 48));
    const auto wakes = [&](uint64_t time) {
        // The count is compared right after Add, so the wake must happen within that call.
        const uint32_t before = sleeper.GetWakeCount();
        image.SetTimes(time, 0);
        m_buffer.Add(image);
        return sleeper.GetWakeCount() != before;
    };
    const auto ask = [&](const void* reader, uint64_t time) {
        CQVBubble delayed;
        return m_buffer.GetDelayed(reader, time, delayed);
    };
    // Only the addresses matter: they identify the two readers, and the equal values play no part.
    const int first = 0, second = 0;
    m_buffer.SetDepth(1, 1);
    EXPECT_FALSE(wakes(10));
    EXPECT_FALSE(wakes(20));
    EXPECT_TRUE(wakes(30)); // the first delayed image, 20, and nobody has asked yet

    EXPECT_FALSE(ask(&first, 25));
    EXPECT_TRUE(wakes(40)); // delayed 30
    EXPECT_TRUE(ask(&first, 25));
    // The first now waits for 70 and the second for 55. Adding 50 and 60 makes 40 and 50 the
    // delayed images, too early for both.
    EXPECT_FALSE(ask(&first, 70));
    EXPECT_FALSE(ask(&second, 55));
    EXPECT_FALSE(wakes(50));
    EXPECT_FALSE(wakes(60));
    EXPECT_TRUE(wakes(70)); // delayed 60, for the second
    EXPECT_TRUE(wakes(80));
    EXPECT_TRUE(ask(&first, 70));
    EXPECT_TRUE(ask(&second, 55));

    // Adding 90 makes 80 the delayed image, and both want 200. When time runs backwards they must
    // wake all the same, or they could wait for 200 indefinitely.
    EXPECT_FALSE(ask(&first, 200));
    EXPECT_FALSE(ask(&second, 200));
    EXPECT_FALSE(wakes(90));
    EXPECT_TRUE(wakes(5)); // the clock went back
}

// What the decoder may leave out: a frame whose image no reader will take.
TEST_F(ImageBuffer, AFrameMayGoOnlyWhileNoReaderWouldTakeItsImage)
{
    using namespace std::chrono_literals;
    // With a frozen clock, only the Advance calls below can make the buffer forget a reader.
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVBubble image = AsBitmap(test::JpegBubble(64, 48));
    const auto add = [&](uint64_t time) {
        image.SetTimes(time, 0);
        m_buffer.Add(image);
    };
    const auto ask = [&](const void* reader, uint64_t time, uint64_t spacing) {
        CQVBubble delayed;
        return m_buffer.GetDelayed(reader, time, delayed, spacing);
    };
    const int first = 0, second = 0;
    m_buffer.SetDepth(1, 1);
    for (const uint64_t time : {10, 20, 30})
        add(time);
    EXPECT_TRUE(m_buffer.MayTake(40)) << "nobody has asked yet";

    // The last argument is the spacing: after taking an image, this reader wants the next one at
    // least 50 later.
    EXPECT_FALSE(ask(&first, 100, 50));
    EXPECT_FALSE(m_buffer.MayTake(40));
    EXPECT_TRUE(m_buffer.MayTake(100));
    EXPECT_TRUE(m_buffer.MayTake(130)) << "no image waits that it may take";
    add(110);
    EXPECT_FALSE(m_buffer.MayTake(130)) << "it takes 110 or one before, then asks for 160 at least";
    EXPECT_TRUE(m_buffer.MayTake(160));
    EXPECT_TRUE(m_buffer.MayTake(105)) << "the clock went back";

    EXPECT_FALSE(ask(&second, 120, 1));
    EXPECT_TRUE(m_buffer.MayTake(130)) << "the second takes every image from 120 on";
    // Having taken 30 with a spacing of 100, the second reader wants 130 next, so 125 may go. The
    // first does not need it either, as 110 waits for it and 160 comes after.
    EXPECT_TRUE(ask(&second, 20, 100)); // 30
    EXPECT_FALSE(m_buffer.MayTake(125));
    EXPECT_TRUE(m_buffer.MayTake(130));

    CQVBubbleImageBuffer::Sequence seen = 0;
    EXPECT_TRUE(m_buffer.GetLastJpeg(image, seen));
    EXPECT_TRUE(m_buffer.MayTake(125)) << "a reader of the newest image takes whatever comes";
    clock.Advance(2s);
    // Asking again renews both delayed readers. One second later they still count, while the
    // newest-image reader, silent for three seconds, does not; after two more seconds they have
    // been silent for three as well.
    EXPECT_FALSE(ask(&first, 200, 50));
    EXPECT_FALSE(ask(&second, 200, 50));
    clock.Advance(1s);
    EXPECT_FALSE(m_buffer.MayTake(125)) << "the reader of the newest image is forgotten";
    clock.Advance(2s);
    EXPECT_TRUE(m_buffer.MayTake(125)) << "so are the delayed readers";
}

} // namespace
