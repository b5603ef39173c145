/*
 * Checks the binary record of a drawing primitive against a sample byte for byte, then with cut
 * and forged records, and checks how colour and point texts are parsed. Serialize appends to its
 * buffer, and Deserialize returns the offset behind the record it has read, so records can be
 * chained.
 */
#include "System/Buffer/ByteIO.h"
#include "System/Encoding.h"
#include "Video/QVGraphPrimitive.h"

#include <gtest/gtest.h>

namespace
{

// Numbers are little-endian: 00002044 is the float 640. The text length lies at offset 20 and the
// point count at 62, and the tests with cut and forged records depend on both.
const CQVBuffer kTextRecord = HexDecode("0000000000000000000020440000F043" // frame 0, 0, 640, 480
                                        "08000000"                         // text
                                        "020000004869"                     // "Hi"
                                        "11223300"                         // colour
                                        "00000000000000000000803F00000000" // marker, line, width, fill
                                        "00002041000000000000000000000000" // size 10, radii, angle
                                        "010000000000803F00000040"         // one point: 1, 2
                                        "0000000000000000");               // arrows

TEST(GraphPrimitive, RecordHasItsFixedLayout)
{
    CQVGraphPrimitive text;
    CQVBuffer record;
    EXPECT_EQ(text.Serialize(record), 0u);
    text.SetText("Hi", 1, 2, "80112233", 10);
    text.SetFrame({0, 0, 640, 480});
    EXPECT_EQ(text.Serialize(record), 82u);
    EXPECT_EQ(HexEncode(record), HexEncode(kTextRecord));

    CQVGraphPrimitive line;
    line.SetLine(1, 2, 3, 4, "ff0000ff", "dot|stoparrow", 3);
    line.Serialize(record);
    CQVGraphPrimitive read;
    EXPECT_EQ(read.Deserialize(record, 0), 82u);
    EXPECT_EQ(read, text);
    EXPECT_EQ(read.Deserialize(record, 82), record.GetSize());
    EXPECT_EQ(read, line);
    EXPECT_EQ(read.GetFields().lineStyle, LineStyle::Dot);
    EXPECT_TRUE(read.GetFields().stopArrow && !read.GetFields().startArrow);
}

TEST(GraphPrimitive, CountsAreBoundByTheBytesLeft)
{
    CQVGraphPrimitive read;
    // Cut at 63 bytes, the record is refused and the start offset comes back. With 64, reading
    // stops at 62, before a point count that lacks two of its four bytes, and the fields ahead of
    // it are kept.
    EXPECT_EQ(read.Deserialize(kTextRecord.GetSpan(0, 63), 0), 0u);
    EXPECT_EQ(read.Deserialize(kTextRecord, 1000), 1000u);
    EXPECT_EQ(read.GetType(), PrimitiveType::Empty);
    EXPECT_EQ(read.Deserialize(kTextRecord.GetSpan(0, 64), 0), 62u);
    EXPECT_EQ(read.GetFields().size, 10);

    // Behind the point count there are 16 bytes, room for two points of 8 bytes, whatever count
    // the record claims.
    for (const size_t countOffset : {20, 62})
    {
        for (const int32_t count : {INT32_MAX, -1})
        {
            CQVBuffer forged = kTextRecord;
            StoreInteger<int32_t>(forged.GetDataAt(countOffset), count);
            EXPECT_LE(read.Deserialize(forged, 0), forged.GetSize());
            EXPECT_LE(read.GetFields().points.size(), 2u);
            EXPECT_LE(read.GetFields().text.size(), 2u);
        }
    }
}

TEST(GraphPrimitive, TextsThatDoNotParseKeepTheDefaults)
{
    CQVGraphPrimitive primitive;
    // The first pair of digits does not reach the stored colour, and red ends up in the lowest
    // byte, so ffff0000 gives 0x0000FF.
    for (const auto& [text, color] :
         {std::pair{"ffff0000", 0x0000FFu}, {"", 0xFFFFFFu}, {"ff0000", 0xFF0000u}, {"00zz", 0xFFFFFFu}})
    {
        primitive.SetPoint(0, 0, text);
        EXPECT_EQ(primitive.GetFields().color, color) << text;
    }

    // A coordinate that is missing or unreadable counts as 0, and a trailing comma opens one more
    // point.
    const std::pair<const char*, std::vector<tovuPointf>> lists[]{
        {"", {{0, 0}}}, {"0.5,-1,1,1,", {{0.5, -1}, {1, 1}, {0, 0}}}, {"1,2,3", {{1, 2}, {3, 0}}}, {"1,x,3,4", {{1, 0}, {3, 4}}}};
    for (const auto& [text, points] : lists)
    {
        primitive.SetPolygon(text, "", "Solid", 1);
        EXPECT_EQ(primitive.GetFields().points, points) << text;
        EXPECT_EQ(primitive.GetFields().fillStyle, FillStyle::None);
    }
}

} // namespace
