/*
 * Checks the writer that appends numbers and texts to a buffer or a fixed area in a chosen byte
 * order, and the reader that takes them back in the same sequence. Both carry a failure state that
 * sticks: after one overrun, later calls have no effect or return zero, so callers can chain calls
 * and test Ok once at the end. Fields carry no tags, so reads must mirror the writes in order and
 * width.
 */
#include "System/Buffer/ByteIO.h"

#include "System/Encoding.h"

#include <gmock/gmock.h>

namespace
{

TEST(ByteIO, WritesAndReadsBothOrders)
{
    // One string per field, in the order of the writes below. The byte order changes the numbers
    // but not the texts.
    const std::pair<std::endian, std::string_view> kCases[] = {{std::endian::little, "0201"
                                                                                     "050403"
                                                                                     "FEFFFFFF"
                                                                                     "000000000000F03F"
                                                                                     "6162000000"
                                                                                     "6300"
                                                                                     "6465"},
                                                               {std::endian::big, "0102"
                                                                                  "030405"
                                                                                  "FFFFFFFE"
                                                                                  "3FF0000000000000"
                                                                                  "6162000000"
                                                                                  "6300"
                                                                                  "6465"}};
    for (const auto& [order, hex] : kCases)
    {
        CQVBuffer buffer;
        ByteWriter writer(buffer, order);
        // The leading U16 is a placeholder for Patch. FixedText fills "ab" with zeros up to 5
        // bytes and cuts "def" to 2 without a terminator, whereas TerminatedText adds one zero.
        writer.U16(0).U24(0x030405).I32(-2).F64(1).FixedText("ab", 5).TerminatedText("c").FixedText("def", 2);
        writer.Patch<uint16_t>(0, 0x0102);
        EXPECT_EQ(HexEncode(buffer), hex);

        ByteReader reader(buffer, order);
        EXPECT_EQ(reader.U16(), 0x0102);
        EXPECT_EQ(reader.U24(), 0x030405u);
        EXPECT_EQ(reader.I32(), -2);
        EXPECT_EQ(reader.F64(), 1);
        // The padding zeros are dropped on reading, so "ab" comes back without them.
        EXPECT_EQ(reader.FixedText(5), "ab");
        EXPECT_EQ(reader.TerminatedText(), "c");
        EXPECT_EQ(AsText(reader.Rest()), "de");
        EXPECT_TRUE(reader.Ok() && reader.AtEnd());
    }
}

TEST(ByteIO, AReaderStaysFailedAfterAnOverrun)
{
    // Each case starts at offset 1 of 4 bytes, with 3 left. SIZE_MAX added to that offset would
    // wrap to 0, "bcd" has no terminating zero, and offset 5 lies beyond the end.
    const std::function<void(ByteReader&)> kOverruns[] = {[](ByteReader& reader) { EXPECT_EQ(reader.U32(), 0u); },
                                                          [](ByteReader& reader) { EXPECT_TRUE(reader.Bytes(SIZE_MAX).empty()); },
                                                          [](ByteReader& reader) { EXPECT_TRUE(reader.GUID().IsNull()); },
                                                          [](ByteReader& reader) { EXPECT_EQ(reader.TerminatedText(), ""); },
                                                          [](ByteReader& reader) { EXPECT_FALSE(reader.Section(4).Ok()); },
                                                          [](ByteReader& reader) { reader.Seek(5); }};
    for (const auto& overrun : kOverruns)
    {
        ByteReader reader(AsBytes("abcd"));
        reader.Skip(1);
        // 2^63 items of 2 bytes make 2^64, which wraps to 0 in 64 bits and would seem to fit if
        // simply multiplied.
        EXPECT_FALSE(reader.CanHold(uint64_t{1} << 63, 2));
        overrun(reader);
        // Offset 0 is valid, but seeking there does not clear the failure: U8 gives 0 instead of
        // 'a'.
        reader.Seek(0);
        EXPECT_EQ(reader.U8(), 0);
        EXPECT_FALSE(reader.Ok());
    }
}

TEST(ByteIO, AWriterStaysInsideItsArea)
{
    std::array<uint8_t, 6> bytes{};
    // The writer gets 5 of the 6 bytes; the sixth stands outside its area to reveal a stray write.
    ByteWriter writer(MutableByteSpan(bytes).first(5));
    EXPECT_TRUE(writer.U32(0xFFFFFFFF).Ok());
    // One byte is left, so U16 fails without writing half of its value. U8 would fit but is
    // refused too, because the writer has already failed.
    EXPECT_FALSE(writer.U16(0xFFFF).U8(0xFF).Ok());
    // Patch covers only bytes already written: after one U8, two bytes at offset 0 are too many,
    // even though the area has six.
    EXPECT_FALSE(ByteWriter(bytes).U8(0xFF).Patch<uint16_t>(0, 1).Ok());
    EXPECT_EQ(HexEncode(bytes), "FFFFFFFF0000");
}

} // namespace
