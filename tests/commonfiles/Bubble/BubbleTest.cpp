/*
 * Checks a bubble's header, serialized form and shared payload, and then the clock that paces
 * bubbles for playback. The bubble tests compare exact bytes, and feed in lengths and offsets just
 * past what is allowed. The sync tests build bubbles with Timed, whose two times can disagree, and
 * pass them to Update before they ask for the media time or whether the bubble is due. Times count
 * 100 ns units throughout.
 */
#include "Bubble/QVBubbleSync.h"
#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "System/WallCourse.h"
#include "platform/Clock.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace
{

CQVBuffer Serialized(const CQVBubble& bubble)
{
    CQVBuffer bytes;
    bubble.Serialize(bytes);
    return bytes;
}

TEST(Bubble, StampStartsANewDatum)
{
    CQVBubble bubble = test::NumberedBubble(0);
    EXPECT_EQ(bubble.GetTimestamp(), 0);
    const CQVGUID first = bubble.GetBubbleGUID();

    // Read before the stamp, so that the bubble's time can only be equal or later. Without a
    // timestamp argument, Stamp uses that same time; it also drops the payload and the key flag
    // that the numbered bubble had.
    const uint64_t before = GetCurrentFileTime();
    bubble.Stamp({5, 6});
    EXPECT_GE(bubble.GetTime(), before);
    EXPECT_EQ(bubble.GetTimestamp(), static_cast<int64_t>(bubble.GetTime()));
    EXPECT_EQ(bubble.GetLocalTime(), CQVTime(bubble.GetTime()).GetLocalFileTime());
    EXPECT_NE(bubble.GetBubbleGUID(), first);
    EXPECT_EQ(bubble.GetGUID(), bubble.GetBubbleGUID());
    EXPECT_EQ(bubble.GetLength(), 0U);
    EXPECT_FALSE(bubble.IsKeyFrame());
}

// What has no clock of its own (an event, a ticket, a picture over HTTP) is dated on the course of the wall clock that the
// cameras' frames are dated on, so that after the wall clock was set the two still agree. The course is the process's own, so
// the wall clock's step is played in a child process: the course is first put 2 s behind the wall (through a step that it takes
// at once, whatever it read before), as before a clock was set ahead, then the wall is read as it reads.
TEST(Bubble, IsStampedOnTheCourseOfTheWallClockThatFramesAreDatedOn)
{
    // Expectations that fail in the child would not reach this process, so the exit code carries
    // the result: 0 if the bubble is more than 1 s behind the wall (2 s are set up), at most 0.1 s
    // before the frame time read just after it, and has its time as its timestamp.
    EXPECT_EXIT(
        {
            constexpr int64_t kUnitsPerMicrosecond = WallCourse::kUnitsPerSecond / 1'000'000;
            const int64_t tick = platform::BootTimeUs() * kUnitsPerMicrosecond;
            for (const uint64_t behind : {20 * kFileTimePerSecond, 2 * kFileTimePerSecond})
                (void)WallCourse::Shared().Follow(tick, GetCurrentFileTime() - behind,
                                                  platform::SuspendedUs() * kUnitsPerMicrosecond, true);
            CQVBubble bubble;
            bubble.Stamp({5, 6});
            const uint64_t frame = WallCourse::WallTimeOf(platform::BootTimeUs() * kUnitsPerMicrosecond);
            const uint64_t wall = GetCurrentFileTime();
            const bool behind = bubble.GetTime() + kFileTimePerSecond < wall;
            const bool alike = bubble.GetTime() <= frame && frame - bubble.GetTime() < kFileTimePerSecond / 10;
            std::exit(behind && alike && bubble.GetTimestamp() == static_cast<int64_t>(bubble.GetTime()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Bubble, HeaderFieldsLieWhereTheFormatSays)
{
    EXPECT_EQ(Serialized({}).GetText(), std::string(128, '\0'));

    CQVBubble bubble;
    bubble.Stamp({21, 22}, -5);
    bubble.SetTimes(1000, 2000);
    bubble.SetPayload(BubbleType::Plate, AsBytes("abc"));
    bubble.SetDataOffset(2);
    bubble.SetFlag(33, true);
    CQVBuffer expected;
    // In bytes: GUID at 8, timestamp at 40, the two times at 48 and 56, type at 64, length at 68,
    // data offset at 72. Flag 33 is bit 33 - 32 = 1 of the word at 76, hence the 2. Zeros fill the
    // header up to 128, and the payload follows whole, whatever the data offset.
    ByteWriter(expected).U32(1).U32(0).GUID(bubble.GetGUID()).U64(21).U64(22).I64(-5).U64(1000).U64(2000);
    ByteWriter(expected).U32(308).U32(3).U32(2).U32(2).Zeros(48).Text("abc");
    EXPECT_EQ(Serialized(bubble), expected);

    // Serialize appends, so the bubble starts at 5, behind "front"; the length in its header keeps
    // "back" out of the payload.
    CQVBuffer stream(AsBytes("front"));
    bubble.Serialize(stream);
    stream.AppendString("back");
    CQVBubble read;
    ASSERT_TRUE(read.Deserialize(stream, 5));
    EXPECT_EQ(Serialized(read), expected);
}

TEST(Bubble, RefusesHostileLengthsAndStaysReset)
{
    const CQVBuffer good = Serialized(test::NumberedBubble(1, true, 10));
    const auto refuses = [](ByteSpan bytes, size_t offset = 0) {
        // Starts from a filled bubble, so that anything a refused read leaves behind would show.
        CQVBubble bubble = test::NumberedBubble(2);
        return !bubble.Deserialize(bytes, offset) && bubble.GetHeader() == TBubbleHeader{} && bubble.GetPayload().empty();
    };
    // One byte short of the 128-byte header, then one short of header and payload, 138.
    EXPECT_TRUE(refuses(good.GetSpan(0, 127)));
    EXPECT_TRUE(refuses(good.GetSpan(0, 137)));
    // This offset plus 128 wraps round to 27, which a plain sum would take to lie within the 138
    // bytes.
    EXPECT_TRUE(refuses(good, SIZE_MAX - 100));
    constexpr size_t kLength = 68;
    constexpr size_t kDataOffset = 72;
    for (const auto& [field, value] : {std::pair{kLength, -1}, {kLength, INT32_MAX}, {kDataOffset, -1}, {kDataOffset, 11}})
    {
        CQVBuffer bad = good;
        StoreInteger<int32_t>(bad.GetDataAt(field), value);
        EXPECT_TRUE(refuses(bad)) << field << " = " << value;
    }

    std::array<uint8_t, 4> target{};
    const CQVBubble bubble = test::NumberedBubble(1, true, 10);
    EXPECT_TRUE(bubble.ReadPayload(6, target));
    EXPECT_EQ(target[3], bubble.GetPayload()[9]);
    // Four bytes from 6 end on the last one, 9; from 7 they would need byte 10. From SIZE_MAX - 1
    // the end wraps round to 2.
    EXPECT_FALSE(bubble.ReadPayload(7, target));
    EXPECT_FALSE(bubble.ReadPayload(SIZE_MAX - 1, target));
}

TEST(Bubble, CopiesShareAPayloadThatNoneOfThemCanChange)
{
    CQVBubble original;
    original.SetPayload(BubbleType::Jpeg, AsBytes("first"));
    CQVBubble copy;
    copy.Copy(original);
    EXPECT_EQ(copy.GetPayload().data(), original.GetPayload().data());

    // The new payload is a part of the old one, so the old bytes must stay alive until they have
    // been taken over.
    original.SetPayload(BubbleType::Jpeg, original.GetPayload().subspan(1));
    EXPECT_EQ(AsText(original.GetPayload()), "irst");
    EXPECT_EQ(AsText(copy.GetPayload()), "first");

    // The copied header comes from a bubble with 5 bytes and data offset 3. Kept without those
    // bytes, either value would make Deserialize refuse, as the test above shows.
    copy.SetDataOffset(3);
    original.CopyHeader(copy);
    EXPECT_TRUE(CQVBubble().Deserialize(Serialized(original))) << "a bare header is still a whole bubble";
}

TEST(Bubble, TypeNames)
{
    // The name holds the micro sign as the single Latin-1 byte; in UTF-8 it would be two, 0xC2
    // 0xB5. The cast matters where char is signed.
    EXPECT_EQ(CQVBubble::GetTypeName(BubbleType::G711MuLaw)[6], static_cast<char>(0xB5));
    EXPECT_EQ(CQVBubble::GetTypeName(BubbleType::Plate), "unknow");
    EXPECT_EQ(CQVBubble::GetTypeName(BubbleType{999}), "unknow");
}

// The timestamp is the producer's clock; sinceStart sets the bubble's own time, counted from the
// clip's start.
CQVBubble Timed(int64_t timestamp, uint64_t sinceStart, bool stamped = true)
{
    CQVBubble bubble;
    const TBubbleHeader header{stamped, {}, {}, timestamp, test::kClipStart + sinceStart};
    EXPECT_TRUE(bubble.Assemble(header, {}));
    return bubble;
}

TEST(BubbleSync, FollowsTheProducerUntilItsClockJumps)
{
    constexpr int64_t kFrame = 400'000;
    constexpr int64_t kFiveSeconds = 50'000'000;
    // The bubble's own time always moves on by 40 ms. The media time takes the timestamp's step
    // instead if the bubble is stamped and that step is plausible: 5 s beyond the 40 ms still is,
    // one unit more is not, nor is an hour back. With INT64_MIN, the difference between the two
    // steps does not fit in 64 bits.
    const struct
    {
        int64_t timestampStep;
        bool stamped;
        int64_t advance;
    } cases[] = {{kFrame - 7, true, kFrame - 7},
                 {kFrame - 7, false, kFrame},
                 {-static_cast<int64_t>(kFileTimePerHour), true, kFrame},
                 {kFrame + kFiveSeconds, true, kFrame + kFiveSeconds},
                 {kFrame + kFiveSeconds + 1, true, kFrame},
                 {INT64_MIN, true, kFrame}};
    for (const auto& step : cases)
    {
        CQVBubbleSync sync;
        sync.Update(Timed(0, 0));
        sync.Update(Timed(step.timestampStep, kFrame, step.stamped));
        EXPECT_EQ(sync.GetMediaTime(), test::kClipStart + step.advance) << step.timestampStep;
    }
}

TEST(BubbleSync, PacesAndSkipsGaps)
{
    // Frozen, so that time passes only through Advance and the edges can be tested to the
    // millisecond.
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVBubbleSync sync;
    const auto feed = [&](int64_t ms, bool restart = false) { sync.Update(Timed(ms * 10'000, ms * 10'000), restart); };
    feed(0);
    EXPECT_TRUE(sync.IsDue());
    // A gap of 4.9 s is waited out in full: not due after 4899 ms, due after 4900. The gap of 5 s
    // further down counts as too early.
    feed(4900);
    EXPECT_FALSE(sync.IsTooEarly(true));
    clock.Advance(4899ms);
    EXPECT_FALSE(sync.IsDue());
    clock.Advance(1ms);
    EXPECT_TRUE(sync.IsDue());

    feed(9900);
    // With false the call only reports, and the bubble stays not due; with true it also skips the
    // gap, so the order of these checks matters.
    EXPECT_TRUE(sync.IsTooEarly(false));
    EXPECT_FALSE(sync.IsDue());
    EXPECT_TRUE(sync.IsTooEarly(true));
    EXPECT_TRUE(sync.IsDue());

    sync.SetOffset(sync.GetMediaTime() - 1);
    EXPECT_FALSE(sync.IsDue());
    // A restart makes the bubble due at once, in spite of the offset just set and the jump of some
    // 50 s.
    feed(60'000, true);
    EXPECT_TRUE(sync.IsDue());
}

} // namespace
