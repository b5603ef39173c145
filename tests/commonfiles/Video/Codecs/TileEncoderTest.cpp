/*
 * Plays a client of the tile encoder: each image is encoded, its JPEG tiles are pasted onto a
 * client bitmap, and the tests compare the tile rectangles or the pasted picture with what they
 * expect. Encoder, counter and client bitmap live in the fixture and carry over from one Send to
 * the next, so the order of images within a test matters.
 */
#include "Video/Codecs/QVEncoderTOVUPEG.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{

class TileEncoder : public testing::Test
{
protected:
    // Pastes the frame's tiles as a client would, and gives their rectangles.
    std::vector<TRect> Send(const CQVBitmap& image, bool keyFrame = false)
    {
        EXPECT_TRUE(m_encoder.Encode(image, 90, keyFrame));
        std::vector<TJpegTile> tiles;
        std::vector<TRect> areas;
        // No new frame means that no change was worth sending, and the empty list tells the tests
        // so.
        if (!m_encoder.GetFrame(tiles, m_counter))
            return areas;
        for (const TJpegTile& tile : tiles)
        {
            EXPECT_TRUE(m_client.Paste(DecodeJpeg(tile.jpeg.GetBuffer().GetText()), tile.x, tile.y));
            areas.push_back({tile.x, tile.y, tile.x + tile.jpeg.GetWidth(), tile.y + tile.jpeg.GetHeight()});
        }
        return areas;
    }

    CQVEncoderTOVUPEG m_encoder;
    TFrameCounter m_counter = 0;
    CQVBitmap m_client = MakeBitmap(1, 1, 0);
    const CQVBitmap m_still = MakeBitmap(640, 480, kColorBlack);
    const std::vector<TRect> m_whole{{0, 0, 640, 480}};
};

TEST_F(TileEncoder, TilesRebuildAMovingScene)
{
    EXPECT_EQ(Send(m_still), m_whole);
    EXPECT_TRUE(Send(m_still).empty());
    // Each square moves by 27 pixels, so a tile over its old and new place needs about 67 by 40,
    // well below the bound. At x = 635 both squares reach past the edge of the picture.
    for (int x = 500; x < 640; x += 27)
    {
        CQVBitmap scene = m_still;
        PaintRect(scene, {x, 100, x + 40, 140}, kColorWhite);
        PaintRect(scene, {20, x - 170, 60, x - 130}, kColorWhite);
        const std::vector<TRect> areas = Send(scene);
        ASSERT_EQ(areas.size(), 2u);
        EXPECT_LT(areas[0].Width() * areas[0].Height(), 100 * 100);
        EXPECT_GT(Psnr(PackedPixels(m_client), PackedPixels(scene)), 45) << x;
    }
}

TEST_F(TileEncoder, SendsWholeImagesWhenAskedSmallOrResized)
{
    Send(m_still);
    EXPECT_EQ(Send(m_still, true), m_whole);
    // The second image is unchanged and still goes out whole, unlike a repeated one of 640 by 480.
    for (int repeat = 0; repeat < 2; ++repeat)
        EXPECT_EQ(Send(MakeBitmap(160, 120, 0)), std::vector<TRect>({{0, 0, 160, 120}}));
    EXPECT_EQ(Send(m_still), m_whole);
    EXPECT_FALSE(m_encoder.Encode(CQVBitmap(), 90, true));
}

TEST_F(TileEncoder, SendsTheEightLargestChangesAndNoSpeck)
{
    Send(m_still);
    CQVBitmap scene = m_still;
    PaintRect(scene, {401, 401, 403, 403}, kColorWhite);
    EXPECT_TRUE(Send(scene).empty());

    // At equal width the heights grow from 16 to 88, so rectangles 0 and 1 are the two left out
    // and number 9 comes first.
    for (int i = 0; i < 10; ++i)
        PaintRect(scene, {16 + 60 * i, 16, 32 + 60 * i, 32 + 8 * i}, kColorWhite);
    const std::vector<TRect> areas = Send(scene);
    ASSERT_EQ(areas.size(), 8u);
    EXPECT_TRUE(RectContainsPoint(areas.front(), {16 + 60 * 9, 16}));
    EXPECT_TRUE(RectContainsPoint(areas.back(), {16 + 60 * 2, 16}));
}

TEST_F(TileEncoder, RefreshCellWalksOverThePicture)
{
    m_encoder.Reset(true);
    Send(m_still);
    m_client.Fill(kColorWhite);
    std::vector<TRect> cells;
    // The 65th cell is the first one again. The client was painted white before, so a gap between
    // the 64 cells would show in the comparison below.
    for (int i = 0; i < 65; ++i)
        cells.push_back(Send(m_still).at(0));
    EXPECT_EQ(cells[9], (TRect{72, 48, 176, 136}));
    EXPECT_EQ(cells[64], cells[0]);
    EXPECT_TRUE(PackedPixels(m_client) == PackedPixels(m_still));

    for (const CQVBitmap& sliver : {MakeBitmap(39, 200, 0), MakeBitmap(2000, 5, 0)})
    {
        Send(sliver);
        EXPECT_EQ(Send(sliver).size(), 1u);
    }
}

} // namespace
