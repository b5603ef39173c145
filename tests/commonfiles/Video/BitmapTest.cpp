/*
 * Checks CQVBitmap and the two image difference functions against values worked out by hand, with
 * ffmpeg as an outside reader of one saved BMP. The tests paint small pictures in known colours,
 * run an operation and look at single pixels close to where an edge should lie. Pixel bytes lie in
 * the order blue, green, red, while MakeColor takes red first, and rectangles leave out their
 * right and bottom edges.
 */
#include "System/Buffer/ByteIO.h"
#include "Video/ImageDifference.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{

constexpr TColor kRed = MakeColor(255, 0, 0);
constexpr TColor kBlue = MakeColor(0, 0, 255);

TEST(Bitmap, SavesABmpThatFfmpegReads)
{
    CQVBitmap bitmap = MakeBitmap(2, 2, kBlue);
    PaintRect(bitmap, {0, 0, 1, 1}, kRed);
    CQVBuffer file;
    ASSERT_TRUE(bitmap.Save(file));
    // 54 bytes of headers and two rows of 6 bytes, each filled up to 8: 54 + 2 * 8 = 70.
    EXPECT_EQ(file.GetSize(), 70u);
    EXPECT_EQ(DecodeWithFfmpeg(file.GetText(), 2, 2).at(0), std::string("\0\0\xFF\xFF\0\0\xFF\0\0\xFF\0\0", 12));

    // A failed save also empties the buffer, which still held the 70 bytes.
    EXPECT_FALSE(CQVBitmap().Save(file));
    EXPECT_TRUE(file.IsEmpty());
}

TEST(Bitmap, LoadsWhatItSavedWithAnyPadding)
{
    // Three pixels of 3 bytes make rows of 9 or, with padding 5, 14 bytes. Neither is a multiple
    // of 4, the usual BMP row, so the loader has to get the padding from the file itself.
    for (const auto& [padding, bytesPerPixel] : {std::pair{0, 3}, {5, 3}, {0, 4}})
    {
        CQVBitmap saved;
        saved.Create(3, 2, padding, bytesPerPixel);
        saved.Fill(kRed);
        CQVBuffer file;
        saved.Save(file);
        CQVBitmap loaded;
        ASSERT_TRUE(loaded.LoadBuffer(file));
        EXPECT_EQ(loaded.GetRowPadding(), padding);
        EXPECT_EQ(PackedPixels(loaded), PackedPixels(saved));
    }
}

TEST(Bitmap, RefusesHeadersThatDoNotMatchTheBytes)
{
    CQVBuffer good;
    MakeBitmap(4, 4, kRed).Save(good);
    // An offset into the headers and the 32-bit value stored there. The image size at 34 is 4 * 4
    // * 3 = 48, so 47 and 52 both disagree with it, and a width of 5 at 18 would need 60 bytes.
    const std::pair<size_t, int32_t> forgeries[]{{0, 0},          {14, 108}, {18, -4}, {18, 5}, {18, INT32_MAX}, {22, 0},
                                                 {22, INT32_MIN}, {26, 2},   {28, 16}, {30, 1}, {34, 47},        {34, 52}};
    for (const auto& [offset, value] : forgeries)
    {
        CQVBuffer file = good;
        StoreInteger<int32_t>(file.GetDataAt(offset), value);
        // Valid beforehand, which shows that a refused load also drops the old picture.
        CQVBitmap bitmap = MakeBitmap(1, 1, kRed);
        EXPECT_FALSE(bitmap.Load(file)) << offset << " = " << value;
        EXPECT_FALSE(bitmap.IsValid());
    }
    EXPECT_FALSE(CQVBitmap().Load(good.GetSpan(0, 53)));
    EXPECT_FALSE(CQVBitmap().Load(good.GetSpan(0, good.GetSize() - 1)));

    StoreInteger<int32_t>(good.GetDataAt(34), 0);
    EXPECT_TRUE(CQVBitmap().Load(good)) << "the standard allows an image size of 0";
}

TEST(Bitmap, OnlyShrinks)
{
    CQVBitmap bitmap = MakeBitmap(641, 480, kBlue);
    PaintRect(bitmap, {320, 0, 641, 240}, kRed);
    EXPECT_FALSE(bitmap.Resize(642, 10));
    EXPECT_FALSE(bitmap.Reduce(0));
    EXPECT_FALSE(bitmap.Reduce(1000));
    ASSERT_TRUE(bitmap.Reduce(2));
    // The height follows the new width: 641 / 2 gives 320, and 320 * 480 / 641 = 239.6 is cut to
    // 239.
    EXPECT_EQ(SizeOf(bitmap), std::pair(320, 239));
    ASSERT_TRUE(bitmap.Resize(320, 100));
    EXPECT_EQ(SizeOf(bitmap), std::pair(320, 100));
    // The red quarter now ends near x = 160 and y = 50, so the samples keep a pixel or more away
    // from the blended edge.
    EXPECT_EQ(bitmap.GetPixel(161, 48), kRed);
    EXPECT_EQ(bitmap.GetPixel(158, 48), kBlue);
    EXPECT_EQ(bitmap.GetPixel(161, 51), kBlue);
}

TEST(Bitmap, RotatesCounterClockwise)
{
    struct Case
    {
        float degrees;
        std::pair<int, int> size;
        TPoint topLeftGoesTo;
    };
    for (const Case& c : {Case{90, {3, 5}, {0, 4}}, {180, {5, 3}, {4, 2}}, {-90, {3, 5}, {2, 0}}, {720, {5, 3}, {0, 0}}})
    {
        CQVBitmap bitmap = MakeBitmap(5, 3, kBlue, 4);
        PaintRect(bitmap, {0, 0, 1, 1}, kRed);
        ASSERT_TRUE(bitmap.Rotate(c.degrees));
        EXPECT_EQ(SizeOf(bitmap), c.size) << c.degrees;
        EXPECT_EQ(bitmap.GetPixel(c.topLeftGoesTo.x, c.topLeftGoesTo.y), kRed) << c.degrees;
    }

    CQVBitmap square = MakeBitmap(101, 101, kRed);
    ASSERT_TRUE(square.Rotate(45));
    // The diagonal is 101 * 1.414 = 142.8, cut to 142. The corners that the turned square leaves
    // uncovered are black.
    EXPECT_EQ(SizeOf(square), std::pair(142, 142));
    EXPECT_EQ(square.GetPixel(71, 5), kRed);
    EXPECT_EQ(square.GetPixel(5, 5), kColorBlack);
}

TEST(Bitmap, FillsCutsAndPastesInsideItsEdges)
{
    CQVBitmap bitmap = MakeBitmap(100, 100, kBlue);
    TRect rect{-5, -5, 10, 10};
    ASSERT_TRUE(bitmap.FillRect(rect, kRed));
    // FillRect clips the caller's rectangle in place, so it afterwards tells what was really
    // painted.
    EXPECT_EQ(rect, (TRect{0, 0, 10, 10}));
    TRect outside{100, 0, 120, 10};
    EXPECT_FALSE(bitmap.FillRect(outside, kRed));

    CQVBitmap block;
    ASSERT_TRUE(bitmap.CopyRect(block, {9, -3, 19, 10}));
    EXPECT_EQ(SizeOf(block), std::pair(10, 10));
    ASSERT_TRUE(bitmap.Paste(block, 90, 90));
    // The cut began at x = 9, the last red column, so only the first column of the block is red.
    EXPECT_EQ(bitmap.GetPixel(90, 99), kRed);
    EXPECT_EQ(bitmap.GetPixel(91, 99), kBlue);

    EXPECT_FALSE(bitmap.Paste(block, -1, 0));
    EXPECT_FALSE(bitmap.Paste(block, INT32_MAX, 0));
    EXPECT_FALSE(bitmap.Paste(MakeBitmap(1, 1, kRed, 4), 0, 0));
    ASSERT_TRUE(bitmap.Paste(block, 95, 0));
    // Running past the right edge resizes the bitmap to where the block ends: 95 + 10 wide and 0 +
    // 10 high, so the rows below are gone.
    EXPECT_EQ(SizeOf(bitmap), std::pair(105, 10));
}

TEST(Bitmap, ResamplesWithABSpline)
{
    CQVBitmap bitmap = MakeBitmap(9, 9, MakeColor(0, 0, 200));
    PaintRect(bitmap, {4, 4, 5, 5}, MakeColor(225, 0, 200));
    CQVBuffer packed, work;
    ASSERT_TRUE(bitmap.ResizeToBuffer(packed, 3, 3, work));
    ASSERT_EQ(packed.GetSize(), 27u);
    EXPECT_EQ(packed[0], 200) << "a flat channel stays flat, edges included";
    EXPECT_EQ(packed[2], 0);
    // Pixel 4 is the middle one of 3 x 3, and + 2 picks its red byte: 225 * 2/3 * 2/3 = 100.
    EXPECT_NEAR(packed[4 * 3 + 2], 225 * 4 / 9, 1) << "the spline is 2/3 at its centre, on each axis";

    // At its own size the picture comes back byte for byte; the spline would have dimmed the red
    // pixel.
    ASSERT_TRUE(bitmap.ResizeToBuffer(packed, 9, 9, work));
    EXPECT_EQ(packed.GetText(), PackedPixels(bitmap));
}

TEST(ImageDifference, LevelIsEachChannelsMaximumUnderTheMask)
{
    const CQVBuffer previous(std::array<uint8_t, 6>{50, 50, 50, 50, 50, 50});
    const CQVBuffer current(std::array<uint8_t, 6>{60, 30, 80, 255, 51, 50});
    const CQVBuffer firstPixel(std::array<uint8_t, 6>{255, 255, 255, 0, 0, 0});
    CQVBuffer difference;
    TColor level = 0;
    ASSERT_TRUE(ComputeMaskedDifference(2, 1, current, previous, firstPixel, difference, level));
    // The first pixel differs by 10, 20 and 30 in blue, green and red. The 205 in the second does
    // not count, as its mask is 0.
    EXPECT_EQ(level, MakeColor(30, 20, 10));
    EXPECT_EQ(GetColorMean(level), 20);

    EXPECT_FALSE(ComputeMaskedDifference(2, 1, current, previous, CQVBuffer(size_t{3}), difference, level));
    EXPECT_FALSE(ComputeMaskedDifference(2, 2, current, previous, firstPixel, difference, level));
}

TEST(ImageDifference, MapRunsFromBlackThroughBlueToRed)
{
    const CQVBuffer difference(std::array<uint8_t, 12>{0, 0, 0, 1, 1, 1, 30, 30, 30, 31, 31, 31});
    CQVBitmap map;
    ASSERT_TRUE(DrawDifferenceMap(1, 4, 30, difference, map));
    EXPECT_EQ(map.GetPixel(0, 0), kColorBlack);
    // The hue falls from 240 at no difference to 0 at the limit of 30: 240 - 240 * 1 / 30 = 232.
    // Above the limit the red is at full brightness.
    EXPECT_EQ(map.GetPixel(0, 1), CQVColor::FromHSV(232, 255, 120).GetValue());
    EXPECT_EQ(map.GetPixel(0, 2), MakeColor(120, 0, 0));
    EXPECT_EQ(map.GetPixel(0, 3), kRed);
    EXPECT_EQ(CQVColor::FromHSV(240, 255, 120).GetValue(), MakeColor(0, 0, 120));
    EXPECT_TRUE(DrawDifferenceMap(1, 4, 0, difference, map));
}

} // namespace
