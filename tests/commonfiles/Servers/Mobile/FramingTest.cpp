/*
 * Checks how the mobile server cuts, scales and turns a picture, and how it turns a client's grid
 * or search square into a mask. The framing tests change a four-coloured bitmap in place, then
 * read single pixels: the colour found tells which quarter of the source landed there. The mask
 * tests render the mask at 40 x 30, one pixel for a grid cell, and look at the cells covered.
 * Positions are in thousandths of the picture, so 500 is the middle.
 */
#include "Servers/Mobile/Framing.h"
#include "Servers/Mobile/SessionMask.h"
#include "System/Values/QVMask.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{

constexpr TColor kRed = MakeColor(255, 0, 0);
constexpr TColor kGreen = MakeColor(0, 255, 0);
constexpr TColor kBlue = MakeColor(0, 0, 255);
constexpr TColor kWhite = MakeColor(255, 255, 255);

// Red top left, green top right, blue bottom left, white bottom right.
CQVBitmap FourColours(int width, int height)
{
    // White fills the whole bitmap first, and the three rectangles leave only the bottom right
    // quarter of it.
    CQVBitmap bitmap = MakeBitmap(width, height, kWhite);
    PaintRect(bitmap, {0, 0, width / 2, height / 2}, kRed);
    PaintRect(bitmap, {width / 2, 0, width, height / 2}, kGreen);
    PaintRect(bitmap, {0, height / 2, width / 2, height}, kBlue);
    return bitmap;
}

TEST(Framing, FitRegionFillsTheWindowWithBands)
{
    CQVBitmap half = FourColours(640, 480);
    ASSERT_TRUE(mobile::FitRegion(half, 320, 240, 1, 500, 500));
    EXPECT_EQ((std::pair{half.GetWidth(), half.GetHeight()}), (std::pair{320, 240}));
    EXPECT_EQ(half.GetPixel(0, 0), kRed);
    EXPECT_EQ(half.GetPixel(319, 239), kWhite);

    CQVBitmap square = FourColours(640, 480);
    ASSERT_TRUE(mobile::FitRegion(square, 320, 320, 1, 500, 500));
    EXPECT_EQ((std::pair{square.GetWidth(), square.GetHeight()}), (std::pair{320, 320}));
    // 640 x 480 scaled to a width of 320 is 240 high, which leaves 320 - 240 = 80 rows: 40 black
    // ones above and 40 below. The picture takes rows 40 to 279, so the rows on both sides of each
    // border are read.
    for (const auto& [y, colour] : {std::pair{0, kColorBlack}, {39, kColorBlack}, {40, kRed}, {279, kBlue}, {280, kColorBlack}})
        EXPECT_EQ(square.GetPixel(10, y), colour) << y;
}

TEST(Framing, ZoomRegionShrinksButNeverEnlarges)
{
    // Zoom 2 takes 640 / 2 = 320 columns, and the square window makes the region 320 rows high.
    // The result stays 320 x 320 although the window is 1000 x 1000. The centre at 0, 0 is moved
    // inwards, so row 300 lies in the blue quarter, which begins at row 240.
    CQVBitmap corner = FourColours(640, 480);
    ASSERT_TRUE(mobile::ZoomRegion(corner, 1000, 1000, 2, 0, 0));
    EXPECT_EQ((std::pair{corner.GetWidth(), corner.GetHeight()}), (std::pair{320, 320}));
    EXPECT_EQ(corner.GetPixel(0, 0), kRed);
    EXPECT_EQ(corner.GetPixel(0, 300), kBlue);

    CQVBitmap small = FourColours(640, 480);
    ASSERT_TRUE(mobile::ZoomRegion(small, 160, 120, 1, 500, 500));
    EXPECT_EQ((std::pair{small.GetWidth(), small.GetHeight()}), (std::pair{160, 120}));

    // The opposite corner keeps columns 320 to 639 and rows 160 to 479. Its first pixel is source
    // pixel 320, 160, still above the middle and so green.
    CQVBitmap edge = FourColours(640, 480);
    ASSERT_TRUE(mobile::ZoomRegion(edge, 1000, 1000, 2, 1000, 1000));
    EXPECT_EQ(edge.GetPixel(edge.GetWidth() - 1, edge.GetHeight() - 1), kWhite);
    EXPECT_EQ(edge.GetPixel(0, 0), kGreen);
}

TEST(Framing, HighZoomsOnSmallPicturesKeepAPixel)
{
    for (const bool fit : {true, false})
    {
        // At zoom 256 the region would be 320 / 256 = 1.25 pixels wide and 240 / 256 = 0.94 high,
        // which would truncate to no row at all.
        CQVBitmap picture = FourColours(320, 240);
        ASSERT_TRUE(fit ? mobile::FitRegion(picture, 64, 48, 256, 500, 500) : mobile::ZoomRegion(picture, 64, 48, 256, 500, 500));
        EXPECT_GE(picture.GetWidth(), 1);
        EXPECT_GE(picture.GetHeight(), 1);
    }
}

TEST(Framing, NothingToFrameLeavesThePicture)
{
    CQVBitmap empty;
    EXPECT_FALSE(mobile::FitRegion(empty, 320, 240, 1, 500, 500));
    EXPECT_FALSE(mobile::ZoomRegion(empty, 320, 240, 1, 500, 500));
    CQVBitmap picture = FourColours(64, 48);
    EXPECT_FALSE(mobile::FitRegion(picture, 320, 240, 0, 500, 500));
    EXPECT_FALSE(mobile::ZoomRegion(picture, 0, 240, 1, 500, 500));
    EXPECT_EQ(picture.GetWidth(), 64);
}

TEST(Framing, QuarterTurnsAreClockwise)
{
    // Corners are listed top left, top right, bottom left, bottom right. One clockwise turn brings
    // the bottom left blue to the top left, and an odd number of turns swaps width and height.
    const std::pair<int, std::array<TColor, 4>> kTurns[] = {{0, {kRed, kGreen, kBlue, kWhite}},
                                                            {1, {kBlue, kRed, kWhite, kGreen}},
                                                            {2, {kWhite, kBlue, kGreen, kRed}},
                                                            {3, {kGreen, kWhite, kRed, kBlue}}};
    for (const auto& [turns, corners] : kTurns)
    {
        CQVBitmap picture = FourColours(64, 48);
        ASSERT_TRUE(mobile::RotateQuarterTurns(picture, turns));
        const int w = picture.GetWidth();
        const int h = picture.GetHeight();
        EXPECT_EQ((std::pair{w, h}), (turns % 2 ? std::pair{48, 64} : std::pair{64, 48}));
        EXPECT_EQ((std::array{picture.GetPixel(0, 0), picture.GetPixel(w - 1, 0), picture.GetPixel(0, h - 1),
                              picture.GetPixel(w - 1, h - 1)}),
                  corners)
            << turns;
    }
}

// Which cells of a 40 x 30 rendering a mask covers.
std::vector<std::pair<int, int>> ActiveCells(const CQVMask& mask)
{
    const std::span<const uint8_t> image = mask.Render(40, 30);
    std::vector<std::pair<int, int>> cells;
    for (int y = 0; y < 30; ++y)
    {
        for (int x = 0; x < 40; ++x)
        {
            // The rendering has three bytes a pixel, and the first one decides. Cells are
            // collected row by row, so the last one in the list is in the lowest row covered.
            if (image[static_cast<size_t>(3 * (y * 40 + x))] == CQVMask::kActive)
                cells.emplace_back(x, y);
        }
    }
    return cells;
}

TEST(SessionMask, GridRowsRunFromTheTopMostSignificantBitFirst)
{
    std::array<uint8_t, mobile::kGridMaskBytes> grid{};
    CQVMask mask;
    mobile::ReadGridMask(grid, mask);
    // A grid without a bit set means the whole picture, 40 x 30 = 1200 cells, not an empty mask.
    EXPECT_EQ(ActiveCells(mask).size(), 1200u);

    grid[0] = 0x80;
    mobile::ReadGridMask(grid, mask);
    ASSERT_EQ(mask.GetRectangles().size(), 1u);
    EXPECT_EQ(mask.GetRectangles()[0].area, (TRectF{0.0f, 0.0f, 0.025f, 0.03334f}));

    grid = {};
    // The lowest bit of byte 149 is bit 1199 = 29 * 40 + 39: the last column of the last row. One
    // rectangle is expected again, so a new reading must replace the former.
    grid[149] = 0x01;
    mobile::ReadGridMask(grid, mask);
    ASSERT_EQ(mask.GetRectangles().size(), 1u);
    EXPECT_EQ(mask.GetRectangles()[0].area, (TRectF{0.975f, 0.96666f, 1.0f, 1.0f}));
}

TEST(SessionMask, TheSearchSquareCountsItsCentreFromTheBottom)
{
    CQVMask mask;
    mobile::SetSearchRectangle(mask, 500, 500, 1);
    EXPECT_EQ(ActiveCells(mask).size(), 1200u);
    // Around a centre on the left edge the square is cut off, not moved inwards as ZoomRegion
    // does: about half remains, at least 20 columns of 30 rows.
    mobile::SetSearchRectangle(mask, 0, 500, 1);
    const auto left = ActiveCells(mask);
    EXPECT_TRUE(std::ranges::all_of(left, [](const auto& cell) { return cell.first <= 20; }));
    EXPECT_GE(left.size(), 600u);
    mobile::SetSearchRectangle(mask, 50, 950, 8);
    const auto cells = ActiveCells(mask);
    ASSERT_FALSE(cells.empty());
    EXPECT_LT(cells.back().second, 5); // near the top, though y = 950 frames the bottom
}

} // namespace
