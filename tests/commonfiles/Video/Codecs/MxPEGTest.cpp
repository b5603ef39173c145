#include "Video/Codecs/QVDecoderMXPEG.h"
#include "support/Bitmaps.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <random>

using namespace test;
using namespace std::literals;

namespace
{

std::string Segment(char marker, const std::string& payload)
{
    const size_t length = payload.size() + 2;
    return "\xFF"s + marker + static_cast<char>(length >> 8) + static_cast<char>(length) + payload;
}

// For a picture of 4 x 3 macroblocks.
std::string MaskComment(const std::string& mask)
{
    return Segment('\xFE', "MXM\0\4\0\3\0\0\0\0\0"s + mask);
}

// The scan of a row of macroblocks is also that of any frame which sends so many. It keeps the tables of the frames before.
std::string MakeUpdate(const std::string& mask, const std::string& row)
{
    return "\xFF\xD8" + Segment('\xFE', "MXF45678") + MaskComment(mask) + row.substr(row.find("\xFF\xDA"));
}

class MxPEG : public testing::Test
{
protected:
    // Empty when the bytes gave no new frame.
    std::string Feed(std::string_view bytes)
    {
        m_decoder.Decode(AsBytes(bytes));
        CQVBuffer frame;
        return m_decoder.GetFrame(frame, m_mxf, m_counter) ? std::string(frame.GetText()) : "";
    }

    CQVDecoderMXPEG m_decoder;
    TFrameCounter m_counter = 0;
    uint64_t m_mxf = 0;
    const std::string m_full = MakeJpeg(64, 48).insert(2, MaskComment("\xFF\xFF"));
    const std::string m_update = MakeUpdate("\x42\x10", MakeJpeg(48, 16, "mandelbrot"));
};

TEST_F(MxPEG, RebuildsWhatFfmpegDecodes)
{
    const std::string first = Feed(m_full);
    std::string second;
    for (const char byte : m_update)
        second += Feed({&byte, 1});
    EXPECT_EQ(m_mxf, 0x3837'3635'3446'584Du);

    const TempDir folder;
    WriteFile(folder.Path("0"), m_full);
    WriteFile(folder.Path("1"), m_update);
    const std::string expected = RunFfmpeg({"-f", "image2", "-c:v", "mxpeg", "-i", folder.Path("%d"), "-f", "rawvideo", "-"});
    const std::string rebuilt = RunFfmpeg({"-f", "mjpeg", "-i", "-", "-f", "rawvideo", "-"}, first + second);
    EXPECT_EQ(expected.size(), 64u * 48 * 3);
    EXPECT_TRUE(rebuilt == expected);
    EXPECT_FALSE(first == second);
}

TEST_F(MxPEG, ReadsTheStreamsOwnHuffmanTables)
{
    const std::string optimised =
        MakeClip({.codec = ClipCodec::Mjpeg, .frames = 1, .encoderOptions = {"-huffman", "optimal", "-q:v", "1", "-qmin", "1"}})
            .Stream();
    EXPECT_TRUE(PackedPixels(DecodeJpeg(Feed(optimised))) == PackedPixels(DecodeJpeg(optimised)));
}

// After a reset, a picture comes out only once every macroblock has been sent, and a frame is a key frame only when it sends
// them all.
TEST_F(MxPEG, NoPictureComesOutUntilEveryMacroblockHasBeenSent)
{
    const std::string header = m_full.substr(m_full.find("\xFF\xC0"), 19);
    const auto withHeader = [&](std::string frame) { return frame.insert(2, header); };
    const std::string partial = withHeader(m_update);
    const std::string others = withHeader(MakeUpdate("\xBD\xE0", m_full)); // the nine macroblocks that `partial` lacks

    Feed(m_full);
    m_decoder.Reset();
    EXPECT_EQ(Feed(m_update), "") << "no frame header yet";
    EXPECT_EQ(Feed(partial), "");
    EXPECT_EQ(Feed(partial), "");
    EXPECT_NE(Feed(others), "");
    EXPECT_NE(Feed(partial), "");

    const std::pair<std::string, bool> frames[]{
        {m_full, true},
        {MakeJpeg(64, 48), true},
        {std::string(m_full).replace(m_full.find("MXM") + 12, 2, "\xFF\xF0"), true},
        {std::string(m_full).replace(m_full.find("MXM") + 12, 2, "\xFF\xE0"), false},
        {withHeader(MakeUpdate("\xFF", m_full)), false},
        {partial, false},
        {others, false},
        {m_update, false},
        {"\xFF\xD8", false},
    };
    for (const auto& [frame, whole] : frames)
        EXPECT_EQ(IsWholeMxPEGFrame(AsBytes(frame)), whole) << &frame - &frames[0].first;
}

TEST_F(MxPEG, EveryViewIsItsPartOfTheMosaic)
{
    const std::vector<TRect> layouts[]{
        {{0, 0, 4, 2}},
        {{0, 0, 2, 2}, {2, 0, 4, 2}},
        {{0, 0, 4, 1}, {0, 1, 4, 2}},
        {{0, 0, 4, 1}, {0, 1, 2, 2}, {2, 1, 4, 2}},
        {{0, 0, 2, 1}, {2, 0, 4, 1}, {0, 1, 2, 2}, {2, 1, 4, 2}},
        {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {2, 0, 3, 1}, {3, 0, 4, 1}, {2, 1, 3, 2}, {3, 1, 4, 2}},
        {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {2, 0, 4, 1}, {2, 1, 3, 2}, {3, 1, 4, 2}},
    };
    const std::string aligned =
        MakeClip({.codec = ClipCodec::Mjpeg, .width = 256, .height = 128, .frames = 1, .filter = "hue=s=0"}).Stream();
    const std::string unaligned = MakeJpeg(200, 72);
    const CQVBitmap mosaic = DecodeJpeg(aligned);
    for (int mode = 0; mode <= 6; ++mode)
    {
        m_decoder.SetSplitMode(static_cast<MxPEGSplitMode>(mode));
        std::array<CQVBuffer, 9> views, oddViews;
        ASSERT_TRUE(m_decoder.Decode(AsBytes(aligned)) && m_decoder.GetFrames(views, m_mxf, m_counter));
        ASSERT_TRUE(m_decoder.Decode(AsBytes(unaligned)) && m_decoder.GetFrames(oddViews, m_mxf, m_counter));
        EXPECT_TRUE(views[layouts[mode].size()].IsEmpty());
        for (size_t i = 0; i < layouts[mode].size(); ++i)
        {
            const TRect& cell = layouts[mode][i];
            CQVBitmap part;
            mosaic.CopyRect(part, {64 * cell.left, 64 * cell.top, 64 * cell.right, 64 * cell.bottom});
            EXPECT_TRUE(PackedPixels(DecodeJpeg(views[i].GetText())) == PackedPixels(part)) << mode << ", view " << i;
            EXPECT_EQ(SizeOf(DecodeJpeg(oddViews[i].GetText())), std::pair(50 * cell.Width(), 36 * cell.Height()));
        }
    }
}

TEST_F(MxPEG, ADamagedFrameIsDroppedAndTheNextOneDecoded)
{
    const std::string expected = Feed(m_full);
    const auto changed = [&](const char* marker, size_t offset, std::string_view bytes) {
        return std::string(m_full).replace(m_full.find(marker) + offset, bytes.size(), bytes);
    };
    const std::pair<std::string, const char*> cases[]{
        {std::string(m_full).insert(2, Segment('\xE1', "Exif")), "unknow marker 0xFFe1"},
        {changed("\xFF\xC0", 5, "\x27\x11"), "anormal mxpeg frame size"},
        {changed("\xFF\xDB", 2, "\0\1"sv), "bad segment"},
        {changed("\xFF\xDA", 6, "\x33"), "missing table"},
        {MakeUpdate("\xFF", m_full), "short mask"},
        {m_full.substr(0, m_full.size() - 100), "damaged scan"},
    };
    for (const auto& [damaged, warning] : cases)
    {
        const LogCapture log;
        EXPECT_EQ(Feed(damaged), "") << warning;
        EXPECT_TRUE(Feed(m_full) == expected) << warning;
        EXPECT_TRUE(log.Contains(warning)) << log.Text();
    }
}

TEST_F(MxPEG, WhateverComesOutOfNoiseIsAWholeJpeg)
{
    std::mt19937 random(1);
    int published = 0;
    for (int round = 0; round < 1500; ++round)
    {
        std::string stream = m_full + m_update;
        for (int hit = 0; hit < 3; ++hit)
            stream[random() % stream.size()] = static_cast<char>(random());
        m_decoder.Reset();
        m_decoder.SetSplitMode(static_cast<MxPEGSplitMode>(round % 7));
        if (const std::string frame = Feed(stream); !frame.empty())
        {
            ASSERT_NO_THROW(DecodeJpeg(frame)) << round;
            ++published;
        }
    }
    EXPECT_GT(published, 100);
}

} // namespace
