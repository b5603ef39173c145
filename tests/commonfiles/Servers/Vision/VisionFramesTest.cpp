// The frame reader of the vision protocol over a real receive ring, the cell mask and the coding of activity levels.
#include "Servers/Vision/ActivityHits.h"
#include "Servers/Vision/QVActivMatrixMask.h"
#include "Servers/Vision/QVDataVector.h"
#include "System/Buffer/ByteIO.h"
#include "System/Buffer/QVRotateBuffer.h"
#include "System/Values/QVMask.h"

#include <gtest/gtest.h>

namespace
{

// Builds vision frames byte by byte, writes them into a receive ring and checks what the frame
// reader takes, leaves waiting, drops or refuses. The reader tests share a fixture that pairs one
// ring with one frame object, so bytes must be written before each take, and the object holds the
// latest frame for the checks that follow. The remaining tests need no ring: they compare unpacked
// cells with the mask made from them, and encoded activity hits with bytes written out by hand.
CQVBuffer Frame(uint32_t command, std::string_view payload, std::optional<uint32_t> length = {}, uint32_t tag = 7)
{
    CQVBuffer bytes;
    // The length counts itself, the tag, the command and the payload, but neither marker: "abc"
    // gives 15. Passing a length replaces only that field, so a test can make it disagree with the
    // bytes that really follow.
    ByteWriter(bytes)
        .Bytes(CQVDataVector::kStartMarker)
        .U32(length.value_or(static_cast<uint32_t>(payload.size() + 12)))
        .U32(tag)
        .U32(command)
        .Text(payload)
        .Bytes(CQVDataVector::kEndMarker);
    return bytes;
}

CQVBuffer Join(std::initializer_list<CQVBuffer> parts)
{
    CQVBuffer all;
    for (const CQVBuffer& part : parts)
        all.Append(part);
    return all;
}

struct Ring
{
    // The 6 MiB leave room for the 5 MiB of garbage that one test writes at once.
    Ring() { ring.Init(0, true, 6 * 1024 * 1024); }
    CQVRotateBuffer ring;
    CQVDataVector frame;

    CQVDataVector::Take Take()
    {
        frame.Reset();
        return frame.ReceiveFrame(ring);
    }
};

using Take = CQVDataVector::Take;

TEST(VisionFrames, TakeOneWholeFrameAtATime)
{
    struct Case
    {
        const char* name;
        CQVBuffer bytes;
        // An empty list means that no step is expected to give a frame, while a list with one
        // empty string expects a frame without payload.
        std::vector<std::string> payloads; // one a step; what remains after them waits
        size_t left;
    };
    const CQVBuffer whole = Frame(1000, "abc");
    // The smallest frame is 76 bytes: two markers of 32 and three fields of 4. So 75 bytes must
    // wait untouched. Where the length is too short or below 12, the frame still ends at its real
    // end marker.
    const Case cases[] = {
        {"75 bytes", CQVBuffer(Frame(1013, "").GetSpan(0, 75)), {}, 75},
        {"empty payload", Frame(1013, ""), {""}, 0},
        {"two in one read", Join({Frame(1000, "one"), Frame(1000, "two")}), {"one", "two"}, 0},
        {"noise first", Join({CQVBuffer(AsBytes(std::string(300, 'K'))), Frame(1000, "x")}), {"x"}, 0},
        {"length 12 too small", Frame(1000, "abcdefghijklmnop", 16), {"abcdefghijklmnop"}, 0},
        {"length 0", Frame(1000, "abc", 0), {"abc"}, 0},
        {"length 11", Frame(1000, "", 11), {""}, 0},
        {"joined by a long length", Join({Frame(1000, "a", 40), Frame(1001, "b")}), {}, 0},
        {"start differs in its zero",
         [&] {
             CQVBuffer bytes(whole);
             // Byte 31 is the last of the start marker. With no marker matched, the 79 bytes
             // shrink to the last 31, the most that could still begin one.
             bytes[31] = 1;
             return bytes;
         }(),
         {},
         31},
    };
    for (const Case& test : cases)
    {
        Ring ring;
        ASSERT_TRUE(ring.ring.Write(test.bytes)) << test.name;
        for (const std::string& payload : test.payloads)
        {
            ASSERT_EQ(ring.Take(), Take::Frame) << test.name;
            EXPECT_EQ(ring.frame.GetPayload().GetText(), payload) << test.name;
            EXPECT_EQ(ring.frame.GetTag(), 7u) << test.name;
        }
        // This case lists no payloads, so the loop above did nothing for it. Length 40 puts the
        // end marker at byte 72, but it lies at 45; the search goes on from there and meets the
        // second frame's at 122, which leaves 122 - 44 = 78 bytes of payload.
        if (std::string_view(test.name) == "joined by a long length")
        {
            // The first command, with all that lies up to the second frame's end marker.
            ASSERT_EQ(ring.Take(), Take::Frame);
            EXPECT_EQ(ring.frame.GetCommand(), 1000u);
            EXPECT_EQ(ring.frame.GetPayload().GetSize(), 1 + 32 + 44 + 1u); // its own end marker and the second frame's head
        }
        EXPECT_EQ(ring.Take(), Take::None) << test.name;
        EXPECT_EQ(ring.ring.GetAvailable(), test.left) << test.name;
    }
}

TEST(VisionFrames, AFrameThatCanNeverBeWholeIsRefused)
{
    // The end marker is present each time, so the length alone causes the refusal. 1 MiB passes
    // the limit once the markers are added. The other two would wrap in 32-bit arithmetic:
    // 0xFFFFFFF0 + 64 gives 48, which looks like a small frame.
    for (const uint32_t length : {uint32_t{1024 * 1024}, uint32_t{0xFFFFFFF0}, uint32_t{0xFFFFFFFF}})
    {
        Ring ring;
        ASSERT_TRUE(ring.ring.Write(Frame(1000, "abc", length)));
        EXPECT_EQ(ring.Take(), Take::TooLarge) << length;
    }
    // An end marker that does not come within 1 MiB.
    Ring ring;
    // Only the head is written, with the valid length 12, so here the refusal comes from the
    // missing end marker.
    ASSERT_TRUE(ring.ring.Write(Frame(1000, "", 12).GetSpan(0, CQVDataVector::kHeadSize)));
    ASSERT_TRUE(ring.ring.Write(CQVBuffer(AsBytes(std::string(CQVDataVector::kMaxFrameSize, 'x')))));
    EXPECT_EQ(ring.Take(), Take::TooLarge);
}

TEST(VisionFrames, GarbageIsDroppedInOnePassAndAFrameGrowsWithoutRescans)
{
    Ring ring;
    const std::string garbage(5 * 1024 * 1024, 'Z');
    ASSERT_TRUE(ring.ring.Write(AsBytes(garbage)));
    EXPECT_EQ(ring.Take(), Take::None);
    EXPECT_LT(ring.ring.GetAvailable(), CQVDataVector::kMarkerSize); // only a tail that may begin a marker

    const CQVBuffer frame = Frame(1000, std::string(200'000, 'p'));
    // The frame has 200,076 bytes: 200 writes leave it incomplete, and the last one brings 76
    // bytes, which relies on GetSpan stopping at the end of the buffer.
    for (size_t at = 0; at < frame.GetSize(); at += 1000)
    {
        ASSERT_TRUE(ring.ring.Write(frame.GetSpan(at, 1000)));
        if (at + 1000 < frame.GetSize())
        {
            ASSERT_EQ(ring.Take(), Take::None);
        }
    }
    ASSERT_EQ(ring.Take(), Take::Frame);
    EXPECT_EQ(ring.frame.GetPayload().GetSize(), 200'000u);
}

TEST(VisionFrames, FieldsPastThePayloadAreAbsentAndTheReplyKeepsTagAndCommand)
{
    Ring ring;
    CQVBuffer payload;
    // The first count claims far more than the 8 bytes that follow it.
    ByteWriter(payload).U32(0xFFFFFF00).Text("ab").U32(2).Text("xy");
    ASSERT_TRUE(ring.ring.Write(Frame(1009, payload.GetText(), {}, 0xABCDEF01)));
    ASSERT_EQ(ring.Take(), Take::Frame);
    CQVDataVector& frame = ring.frame;
    EXPECT_EQ(frame.Text(), ""); // the count passes the end; the next field follows the count
    EXPECT_EQ(frame.GetCursor(), 4u);
    EXPECT_EQ(frame.U32At(100), 0u);
    // A fixed field of 50 bytes from offset 4 does not fit in the 12-byte payload, so it reads as
    // empty rather than as the part that is there.
    EXPECT_EQ(frame.FixedText(4, 50), "");

    frame.ClearPayload();
    frame.WriteI32(-1);
    frame.BuildFrame();
    EXPECT_EQ(CQVBuffer(frame.GetFrame()), Frame(1009, "\xff\xff\xff\xff", {}, 0xABCDEF01));
}

TEST(VisionMask, PackedCellsRowZeroAtTheBottom)
{
    struct Case
    {
        size_t byte;
        uint8_t bit;
        int column, row;    // in the grid, row 0 at the bottom
        int pixelX, pixelY; // the cell counted from the top left
    };
    // A byte holds eight columns of one row, and 30 bytes make a group: byte 130 is group 4, row
    // 10, and bit 7 makes column 4 * 8 + 7 = 39. From the top that row is 29 - 10 = 19.
    const Case cases[] = {{0, 0, 0, 0, 0, 29}, {29, 0, 0, 29, 0, 0}, {4 * 30 + 10, 7, 39, 10, 39, 19}};
    for (const Case& test : cases)
    {
        std::array<uint8_t, CQVActivMatrixMask::kPackedSize> packed{};
        packed[test.byte] = static_cast<uint8_t>(1 << test.bit);
        CQVActivMatrixMask cells;
        cells.Unpack(packed);
        EXPECT_TRUE(cells.IsActive(test.column, test.row));
        CQVMask mask;
        cells.ToMask(mask);
        ASSERT_EQ(mask.GetRectangles().size(), 1u);
        const std::span<const uint8_t> image = mask.Render(400, 300); // cells of 10 x 10 pixels
        size_t active = 0;
        for (size_t i = 0; i < image.size(); i += 3)
            active += image[i] != 0 ? 1 : 0;
        // A cell covers 10 x 10 pixels, or up to 11 x 11 when the rounding of its edges takes in a
        // neighbouring pixel.
        EXPECT_GE(active, 100u) << test.byte;
        EXPECT_LE(active, 121u) << test.byte;
        const size_t centre = (static_cast<size_t>(test.pixelY) * 10 + 5) * 400 + static_cast<size_t>(test.pixelX) * 10 + 5;
        EXPECT_NE(image[centre * 3], 0) << test.byte;
        // Pack writes the rows the other way.
        EXPECT_EQ(cells.Pack()[test.column / 8 * 30 + (29 - test.row)], 1 << test.bit);
    }
    CQVActivMatrixMask empty;
    empty.Unpack({});
    CQVMask none;
    empty.ToMask(none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(VisionMask, BottomLeftCellRectangle)
{
    std::array<uint8_t, CQVActivMatrixMask::kPackedSize> packed{1};
    CQVActivMatrixMask cells;
    cells.Unpack(packed);
    CQVMask expected;
    expected.Reset(false);
    // Areas are in 100,000ths of the picture: a column is 100000 / 40 = 2500 wide, and the bottom
    // row starts at 29 / 30, rounded down to 96666.
    expected.AddArea(0, 96666, 2500, 100000);
    CQVMask mask;
    cells.ToMask(mask);
    EXPECT_EQ(mask, expected);
}

TEST(VisionActivityHits, DeltasInTheFewestBytes)
{
    CQVBuffer list;
    const uint64_t first = 0x01D9'0000'1234'5678;
    AppendActivityHit(list, 200, first, nullptr);
    AppendActivityHit(list, 40, first + 300, &first);
    const uint64_t second = first + 300;
    AppendActivityHit(list, 255, second + 0x1'0000'0000, &second);
    const uint64_t third = second + 0x1'0000'0000;
    AppendActivityHit(list, 8, third - 1, &third); // backwards: the whole time
    CQVBuffer expected;
    // The top three bits of the first byte hold the number of time bytes less one, the low five
    // the level without its last three bits. A delta of 300 is 0x012C, so two bytes, low one
    // first, under code 1.
    ByteWriter(expected).U8(7 << 5 | 200 >> 3).U64(first).U8(1 << 5 | 40 >> 3).U8(0x2C).U8(0x01);
    // A delta of 2^32 is the first that needs a fifth byte, hence code 4.
    ByteWriter(expected).U8(4 << 5 | 255 >> 3).U8(0).U8(0).U8(0).U8(0).U8(1);
    ByteWriter(expected).U8(7 << 5 | 1).U64(third - 1);
    EXPECT_EQ(list, expected);
}

} // namespace
