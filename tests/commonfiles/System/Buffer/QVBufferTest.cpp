/*
 * Checks the growable byte buffer: little-endian appends, bounded reads, growth, searches and
 * loading from files or resources. Reads and searches report a bad position by their result,
 * whereas a size that cannot be allocated ends the process. Several cases pass the buffer, or a
 * span of it, to its own methods, which must still work when growth moves the memory. Log capture
 * is used where the size of an allocation should leave a message.
 */
#include "System/Buffer/QVBuffer.h"

#include "System/Encoding.h"
#include "System/Resources.h"
#include "support/LogCapture.h"
#include "support/Places.h"

#include <gmock/gmock.h>

namespace
{

constexpr size_t npos = CQVBuffer::npos;

TEST(Buffer, NumbersAreLittleEndianAndReadsStayInside)
{
    CQVBuffer buffer;
    buffer.AppendUInt8(1);
    buffer.AppendUInt16(0x0203);
    buffer.AppendUInt32(0x12345678);
    buffer.AppendFloat(1.0f);
    buffer.AppendGUID({1, 2});
    EXPECT_EQ(HexEncode(buffer), "01"
                                 "0302"
                                 "78563412"
                                 "0000803F"
                                 "0100000000000000"
                                 "0200000000000000");

    uint32_t number = 0;
    CQVGUID guid;
    // Offset 3 follows the 1-byte and 2-byte numbers; 11 adds the 4 bytes each of the integer and
    // the float.
    EXPECT_TRUE(buffer.ReadUInt32At(number, 3) && buffer.ReadGUIDAt(guid, 11));
    std::string text = "kept";
    // The buffer holds 27 bytes, so 4 bytes at 24 overrun by one. At npos - 2, position plus
    // length would wrap to 1 and pass a plain comparison.
    for (const size_t outside : {buffer.GetSize() - 3, buffer.GetSize(), npos - 2, npos})
    {
        EXPECT_FALSE(buffer.ReadUInt32At(number, outside) || buffer.ReadGUIDAt(guid, outside));
        EXPECT_FALSE(buffer.ReadStringAt(text, 4, outside) || buffer.ReadStringAt(text, npos, outside));
        // Reading nothing succeeds at any position.
        EXPECT_TRUE(buffer.ReadAt({}, outside));
    }
    // Failed reads must leave the values from the good reads above.
    EXPECT_EQ(number, 0x12345678u);
    EXPECT_EQ(guid, (CQVGUID{1, 2}));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(buffer.GetByteAt(buffer.GetSize()), 0);
    // Six bytes are asked for, 78 56 34 12 00 00, and the text stops at the first zero.
    EXPECT_TRUE(buffer.ReadStringAt(text, 6, 3));
    EXPECT_EQ(text, "xV4\x12");
}

TEST(Buffer, GrowsGeometricallyAndGivesMemoryBack)
{
    const test::LogCapture log;
    CQVBuffer buffer;
    int blocks = 0;
    for (size_t i = 0; i < 1'200'000; ++i)
    {
        const size_t before = buffer.GetCapacity();
        buffer.AppendUInt8(static_cast<uint8_t>(i));
        // Counts reallocations. Doubling reaches 1.2 million bytes in about 21 steps, while fixed
        // steps of 4096 bytes would take 293.
        blocks += buffer.GetCapacity() != before;
    }
    EXPECT_LT(blocks, 30);
    EXPECT_TRUE(log.Contains("system (info) - memory allocation > 1Mb"));
    EXPECT_FALSE(log.Contains("> 10Mb"));

    // Shrinking keeps the first bytes but must release most of the block, not just lower the size.
    buffer.Resize(3);
    EXPECT_EQ(HexEncode(buffer), "000102");
    EXPECT_LT(buffer.GetCapacity(), 1000u);
    buffer.Resize(10 << 20);
    EXPECT_EQ(HexEncode(buffer.GetSpan(0, 3)), "000102");
    EXPECT_TRUE(log.Contains("system (warning) - memory allocation > 10Mb"));
}

TEST(Buffer, TakesItsOwnBytesAsASource)
{
    CQVBuffer buffer(AsBytes("abc"));
    std::string expected = "abc";
    for (int i = 0; i < 12; ++i)
    {
        // The source is the buffer being enlarged, so its bytes must survive the move to a new
        // block. Twelve doublings turn 3 bytes into 12288.
        buffer.AppendBuffer(buffer);
        expected += expected;
    }
    EXPECT_EQ(buffer.GetText(), expected);
    buffer.ReadTailAt(buffer, buffer.GetSize() - 4);
    EXPECT_EQ(buffer.GetText(), "cabc");
    // Writes "ab" beyond the end: the gap at 4 and 5 is filled with zeros and the size becomes 8.
    buffer.WriteAt(buffer.GetSpan(1, 2), 6);
    EXPECT_EQ(buffer.GetText(), std::string_view("cabc\0\0ab", 8));
    // Asking for 9 of 8 bytes removes nothing. The next call drops "ca", and ToString stops at the
    // zero after "bc".
    buffer.RemoveHead(9);
    buffer.RemoveHead(2);
    EXPECT_EQ(buffer.ToString(), "bc");
}

TEST(Buffer, Searches)
{
    // The length is explicit because the text contains zeros. The three letters at the end count
    // as one byte each, at 8 to 10.
    const CQVBuffer buffer(AsBytes(std::string_view("aaab\0\0\1 ÉTé", 11)));
    // The match overlaps a failed attempt at 0, so the search has to resume at 1 and not after the
    // bytes already compared.
    EXPECT_EQ(buffer.FindString("aab"), 1u);
    EXPECT_EQ(buffer.FindString("aab", 2), npos);
    EXPECT_EQ(buffer.FindString("", 5), 0u);
    EXPECT_EQ(buffer.FindString("été"), npos);
    EXPECT_EQ(buffer.FindStringNoCase("été"), 8u);
    EXPECT_EQ(buffer.FindStringNoCase("a", npos), npos);
    EXPECT_EQ(buffer.FindBytes3(0, 0, 1), 4u);
    // The first three bytes match at 8, but the fourth would lie past the end.
    EXPECT_EQ(buffer.FindBytes4(0xC9, 'T', 0xE9, 0), npos);
    EXPECT_EQ(CQVBuffer().FindByte(0), npos);
}

TEST(Buffer, LoadsFilesAndResourcesWholeOrNotAtAll)
{
    const test::TempDir folder;
    const CQVBuffer saved(AsBytes("content"));
    ASSERT_TRUE(saved.SaveToFile(folder.Path("file")));
    // Linux's /dev/full refuses writes for lack of space, so the failure appears only once data is
    // written.
    EXPECT_FALSE(saved.SaveToFile("/dev/full"));
    test::WriteFile(folder.Path("huge"), "");
    std::filesystem::resize_file(folder.Path("huge"), uint64_t{1} << 31);

    // A file of sysfs claims a whole page and gives a few bytes.
    for (const std::string& path : {folder.Path("missing"), folder.Path("huge"), std::string("/sys/class/net/lo/mtu")})
    {
        CQVBuffer loaded;
        // Loads good content first, so that the failed load can be seen to empty the buffer.
        EXPECT_TRUE(loaded.LoadFromFile(folder.Path("file")) && loaded == saved);
        EXPECT_FALSE(loaded.LoadFromFile(path)) << path;
        EXPECT_TRUE(loaded.IsEmpty());
    }

    RegisterEmbeddedResource(9001, "BIN", AsBytes("content"));
    CQVBuffer resource;
    EXPECT_TRUE(resource.LoadResource(9001, "BIN") && resource == saved);
    // A resource is found by number and type together; a miss empties the buffer as well.
    EXPECT_FALSE(resource.LoadResource(9001, "PNG") || !resource.IsEmpty());
}

TEST(BufferDeathTest, AnImpossibleSizeIsFatalRatherThanWrapped)
{
    CQVBuffer buffer(10);
    // Each statement runs in a child process, so the buffer here is intact for the second check.
    // There, npos - 1 plus 4 bytes would wrap to 2.
    EXPECT_DEATH(buffer.Resize(npos), "impossible memory allocation");
    EXPECT_DEATH(buffer.WriteAt(AsBytes("abcd"), npos - 1), "impossible memory allocation");
}

} // namespace
