/*
 * Checks how activity records are read and compared, and how collectors are looked up by id.
 * Records are built byte by byte, parsed by TActivityImage::Read and compared under a mask by
 * CompareActivity. The registry test stands apart and shares no state with the others.
 */
#include "Servers/Activity.h"
#include "Bubble/IO/QVInputs.h"
#include "Servers/CollectorRegistry.h"
#include "System/Buffer/ByteIO.h"
#include "System/Values/QVMask.h"

#include <gtest/gtest.h>

namespace
{

CQVBuffer MakeRecord(int32_t format, int32_t width, int32_t height, uint8_t corner, size_t missing = 0)
{
    CQVBuffer record;
    ByteWriter(record).U32(static_cast<uint32_t>(format)).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height));
    // Negative sides count as zero here, though the header keeps them as given. A 4 x 3 record has
    // 12 header bytes and 36 pixel bytes.
    const size_t size = size_t{3} * static_cast<size_t>(std::max(width, 0) * std::max(height, 0));
    // The min keeps the unsigned subtraction from wrapping when more bytes are to be missing than
    // there are.
    CQVBuffer pixels(size - std::min(size, missing));
    pixels.Fill(0);
    if (pixels.GetSize() >= 3)
        std::fill_n(pixels.GetData(), 3, corner); // the top left pixel
    record.Append(pixels);
    return record;
}

TEST(Activity, RecordsOfAWrongSizeGiveNoImage)
{
    EXPECT_TRUE(TActivityImage::Read(MakeRecord(0, 4, 3, 0)));
    // The 4097 x 1 record has all its pixel bytes, so only its width can be at fault. The last one
    // is shorter than the header.
    const CQVBuffer kBad[] = {MakeRecord(0, 4, 3, 0, 1), MakeRecord(0, 0, 3, 0), MakeRecord(0, 4097, 1, 0),
                              MakeRecord(0, -4, 3, 0), CQVBuffer(AsBytes("\0\0\0\0\4\0\0"))};
    for (const CQVBuffer& record : kBad)
        EXPECT_FALSE(TActivityImage::Read(record));
}

TEST(Activity, ALevelAboveThirtyTwoInsideTheMaskIsActivity)
{
    // A quarter of 100'000 is one pixel on a side of four, so this area covers just the pixel that
    // changes.
    CQVMask corner;
    corner.Reset(false);
    corner.AddArea(0, 0, 25'000, 25'000);
    CQVMask opposite;
    opposite.Reset(false);
    opposite.AddArea(75'000, 75'000, 100'000, 100'000);

    const CQVBuffer still = MakeRecord(0, 4, 4, 0);
    for (const int level : {32, 33, 200})
    {
        const CQVBuffer moved = MakeRecord(0, 4, 4, static_cast<uint8_t>(level));
        const auto a = TActivityImage::Read(moved);
        const auto b = TActivityImage::Read(still);
        EXPECT_EQ(CompareActivity(corner, *a, *b), level);
        EXPECT_EQ(CompareActivity(opposite, *a, *b), 0);
    }
    // Images of different sizes give no level at all, which is not the same as a level of 0.
    const CQVBuffer other = MakeRecord(0, 8, 4, 0);
    EXPECT_FALSE(CompareActivity(corner, *TActivityImage::Read(other), *TActivityImage::Read(still)));
}

TEST(CollectorRegistry, IdsFindOnlyTheirKind)
{
    RT_VIDEO_COLLECTOR_ACCESS camera;
    CQVInputVirtual input;
    const CQVGUID cameraGUID{1, 2};
    const CQVGUID pointGUID{3, 4};
    CollectorRegistry registry;
    registry.Add({.kind = CollectorKind::Video, .guid = cameraGUID, .object = &camera});
    registry.Add({.kind = CollectorKind::VirtualInput, .guid = pointGUID, .object = &input});
    // One id now stands under two kinds, so a lookup has to go by kind as well: FindVideo must
    // give the camera and FindIO the point.
    registry.Add({.kind = CollectorKind::Point, .guid = cameraGUID, .object = &input}); // a point with the camera's id

    EXPECT_EQ(registry.FindVideo(cameraGUID.Hash()), &camera);
    EXPECT_EQ(registry.FindVideo(pointGUID.Hash()), nullptr);
    EXPECT_EQ(registry.FindIO(pointGUID.Hash()), &input);
    EXPECT_EQ(registry.FindIO(cameraGUID.Hash()), &input);
    EXPECT_EQ(registry.FindIO(CQVGUID{5, 9}.Hash()), nullptr);
    EXPECT_EQ(registry.FindAttached(cameraGUID.Hash(), CollectorKind::MotionDetection), nullptr);
}

} // namespace
