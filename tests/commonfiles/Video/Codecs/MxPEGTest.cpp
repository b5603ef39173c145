#include "Video/Codecs/MxPEGKeyFrames.h"
#include "Video/Codecs/QVDecoderMXPEG.h"
#include "Video/QVJpeg.h"
#include "Video/QVPicture.h"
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

// A picture taken uncoded is, once coded, the very file that fetching the frame would have given, even after the frames that
// came later changed the macroblocks that it shares with them.
TEST_F(MxPEG, AnUncodedPictureIsCodedToTheFileOfItsOwnFrame)
{
    const std::string stream[]{m_full, m_update, MakeUpdate("\x42\x10", MakeJpeg(48, 16, "gradients=seed=2")), m_update,
                               MakeUpdate("\xFF\xFF", MakeJpeg(64, 48, "gradients=seed=3"))};
    CQVDecoderMXPEG fetching;
    TFrameCounter fetched = 0;
    std::vector<std::string> files;
    std::vector<TPicturePtr> pictures;
    for (const std::string& frame : stream)
    {
        CQVBuffer file;
        uint64_t mxf = 0;
        ASSERT_TRUE(fetching.Decode(AsBytes(frame)) && fetching.GetFrame(file, mxf, fetched));
        files.emplace_back(file.GetText());
        m_decoder.Decode(AsBytes(frame));
        pictures.push_back(m_decoder.GetPicture(m_counter));
        ASSERT_TRUE(pictures.back());
        EXPECT_FALSE(m_decoder.GetPicture(m_counter)) << "once a frame";
    }
    for (size_t index = 0; index < files.size(); ++index)
    {
        ASSERT_TRUE(pictures[index]->IsUncodedJpeg());
        const std::shared_ptr<const CQVJpeg> jpeg = pictures[index]->GetJpeg();
        ASSERT_TRUE(jpeg) << index;
        EXPECT_TRUE(AsText(jpeg->GetBytes()) == files[index]) << index;
    }
    EXPECT_TRUE(files[1] != files[2]) << "the same macroblocks changed";
    EXPECT_FALSE(pictures[0]->Reduced(2)->GetJpeg()) << "a file is only ever at its own size";
}

// A thumbnail that fits in an eighth comes from the few coefficients that it needs, without coding the picture, and is the one
// from the JPEG decoded at an eighth, as close to the whole decoding as that.
TEST_F(MxPEG, AThumbnailComesFromTheCoefficientsAsFromTheJpegAtAnEighth)
{
    const std::string whole = MakeJpeg(1280, 720, "gradients=seed=1:c0=red:c1=blue");
    const std::string update =
        "\xFF\xD8" + Segment('\xFE', "MXM\0\x50\0\x2D\0\0\0\0\0"s + std::string(225, '\xFF') + std::string(225, '\0')) + [] {
            const std::string other = MakeJpeg(1280, 720, "mandelbrot");
            return other.substr(other.find("\xFF\xDA"));
        }();
    m_decoder.Decode(AsBytes(whole));
    m_decoder.Decode(AsBytes(update));
    const TPicturePtr picture = m_decoder.GetPicture(m_counter);
    ASSERT_TRUE(picture);
    const TPicturePtr seen = picture->Reduced(2); // as the image buffer hands it to detection
    const std::shared_ptr<const CQVJpeg> jpeg = picture->GetJpeg();
    ASSERT_TRUE(seen && jpeg);
    CQVBitmap decoded;
    ASSERT_TRUE(jpeg->Decode(decoded));
    const CQVPicture asJpeg(jpeg, seen->GetImageSize());
    for (const TImageSize size : {TImageSize{45, 25}, TImageSize{160, 90}})
    {
        CQVBuffer thumbnail, fromWhole, fromJpeg, work;
        ASSERT_TRUE(seen->ToPacked(thumbnail, size, work)) << size.width;
        ASSERT_TRUE(decoded.ResizeToBuffer(fromWhole, size.width, size.height, work));
        ASSERT_TRUE(asJpeg.ToPacked(fromJpeg, size, work));
        EXPECT_GT(Psnr(AsText(thumbnail), AsText(fromWhole)), 30) << size.width;
        EXPECT_GT(Psnr(AsText(thumbnail), AsText(fromJpeg)), 60) << size.width << ": as the JPEG decoded at an eighth";
    }
    CQVBuffer fromEighth, work;
    EXPECT_TRUE(seen->ToPacked(fromEighth, {161, 90}, work)) << "wider than the eighth: from the JPEG";
}

// Each view is a rectangle of the mosaic, in quarters of its width and halves of its height.
const std::vector<TRect> kLayouts[]{
    {{0, 0, 4, 2}},
    {{0, 0, 2, 2}, {2, 0, 4, 2}},
    {{0, 0, 4, 1}, {0, 1, 4, 2}},
    {{0, 0, 4, 1}, {0, 1, 2, 2}, {2, 1, 4, 2}},
    {{0, 0, 2, 1}, {2, 0, 4, 1}, {0, 1, 2, 2}, {2, 1, 4, 2}},
    {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {2, 0, 3, 1}, {3, 0, 4, 1}, {2, 1, 3, 2}, {3, 1, 4, 2}},
    {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}, {2, 0, 4, 1}, {2, 1, 3, 2}, {3, 1, 4, 2}},
};

// The views are cut where the macroblocks are split between the sensors, so a grid that does not split evenly gives views a
// macroblock apart in size, and every row and column of the picture is in exactly one view of the mode.
TEST_F(MxPEG, EveryViewIsItsPartOfTheMosaicCutBetweenMacroblocks)
{
    struct Case
    {
        int width, height;
        std::array<int, 5> columns; // where the quarters begin, in pixels
        std::array<int, 3> rows;    // and the halves
    };
    const Case cases[]{
        {256, 128, {0, 64, 128, 192, 256}, {0, 64, 128}},     // a grid of 16 x 8, even
        {320, 240, {0, 80, 160, 240, 320}, {0, 112, 240}},    // 20 x 15: the bottom half a row taller
        {1280, 720, {0, 320, 640, 960, 1280}, {0, 352, 720}}, // 80 x 45
        {808, 600, {0, 192, 400, 592, 808}, {0, 304, 600}},   // 51 x 38: the last quarter a column wider, the last column cut
    };
    for (const Case& test : cases)
    {
        const std::string frame =
            MakeClip({.codec = ClipCodec::Mjpeg, .width = test.width, .height = test.height, .frames = 1, .filter = "hue=s=0"})
                .Stream();
        const CQVBitmap mosaic = DecodeJpeg(frame);
        for (int mode = 0; mode <= 6; ++mode)
        {
            m_decoder.SetSplitMode(static_cast<MxPEGSplitMode>(mode));
            std::array<CQVBuffer, 9> views;
            ASSERT_TRUE(m_decoder.Decode(AsBytes(frame)) && m_decoder.GetFrames(views, m_mxf, m_counter));
            EXPECT_TRUE(views[kLayouts[mode].size()].IsEmpty());
            for (size_t i = 0; i < kLayouts[mode].size(); ++i)
            {
                const TRect& cell = kLayouts[mode][i];
                const TRect expected{test.columns[static_cast<size_t>(cell.left)], test.rows[static_cast<size_t>(cell.top)],
                                     test.columns[static_cast<size_t>(cell.right)], test.rows[static_cast<size_t>(cell.bottom)]};
                const CQVBitmap view = DecodeJpeg(views[i].GetText());
                ASSERT_EQ(SizeOf(view), std::pair(expected.Width(), expected.Height()))
                    << test.width << "x" << test.height << ", mode " << mode << ", view " << i;
                CQVBitmap part;
                mosaic.CopyRect(part, expected);
                EXPECT_TRUE(PackedPixels(view) == PackedPixels(part))
                    << test.width << "x" << test.height << ", mode " << mode << ", view " << i;
            }
        }
    }
}

// A picture of fewer macroblocks than its mosaic has sensors leaves the views that hold none empty.
TEST_F(MxPEG, AViewThatHoldsNoMacroblockIsEmpty)
{
    m_decoder.SetSplitMode(MxPEGSplitMode::Eight);
    std::array<CQVBuffer, 8> views;
    ASSERT_TRUE(m_decoder.Decode(AsBytes(MakeJpeg(48, 32))) && m_decoder.GetFrames(views, m_mxf, m_counter));
    // Three columns: the quarters begin at columns 0, 0, 1 and 1.
    for (const size_t empty : {0u, 2u, 4u, 6u})
        EXPECT_TRUE(views[empty].IsEmpty()) << empty;
    EXPECT_EQ(SizeOf(DecodeJpeg(views[1].GetText())), std::pair(16, 16));
    EXPECT_EQ(SizeOf(DecodeJpeg(views[7].GetText())), std::pair(32, 16));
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

// A camera that sends a whole frame once and then only what changed gets a whole picture of ours in place of a frame every
// couple of seconds: a reader that starts at it sees, from there on, what a reader of the whole stream sees.
TEST_F(MxPEG, AStreamWithFewWholeFramesGetsWholePicturesThatReadAsTheStream)
{
    const std::string other = MakeJpeg(64, 48, "mandelbrot");
    const std::string updates[]{m_update, MakeUpdate("\x81\x80", other), MakeUpdate("\x10\x30", m_full),
                                MakeUpdate("\x0F\x00"s, other)};
    MxPEGKeyFrames keys;
    CQVDecoderMXPEG everything, fromOurs;
    TFrameCounter everythingCounter = 0, oursCounter = 0;
    bool started = false;
    std::vector<MxPEGKeyFrames::Outcome> outcomes;
    for (uint32_t tick = 0; tick <= 5000; tick += 250)
    {
        const std::string& frame = tick == 0 ? m_full : updates[tick / 250 % 4];
        const MxPEGKeyFrames::Outcome outcome = keys.Take(AsBytes(frame), tick);
        outcomes.push_back(outcome);
        const ByteSpan published = outcome == MxPEGKeyFrames::Outcome::Replaced ? keys.GetReplacement() : AsBytes(frame);
        if (outcome == MxPEGKeyFrames::Outcome::Replaced)
        {
            EXPECT_TRUE(IsWholeMxPEGFrame(published)) << tick;
            EXPECT_NE(AsText(published).find("MXF45678"), std::string_view::npos) << "the frame's own comment";
            EXPECT_EQ(AsText(published).find("MXM"), std::string_view::npos) << "but no mask";
            started = true;
        }
        CQVBuffer expected, seen;
        uint64_t mxf = 0;
        ASSERT_TRUE(everything.Decode(AsBytes(frame)) && everything.GetFrame(expected, mxf, everythingCounter)) << tick;
        if (started)
        {
            ASSERT_TRUE(fromOurs.Decode(published) && fromOurs.GetFrame(seen, mxf, oursCounter)) << tick;
            EXPECT_TRUE(PackedPixels(DecodeJpeg(seen.GetText())) == PackedPixels(DecodeJpeg(expected.GetText()))) << tick;
        }
    }
    using enum MxPEGKeyFrames::Outcome;
    const std::vector<MxPEGKeyFrames::Outcome> expected{Whole,   Partial,  Partial,  Partial, Partial, Partial, Partial,
                                                        Partial, Replaced, Partial,  Partial, Partial, Partial, Partial,
                                                        Partial, Partial,  Replaced, Partial, Partial, Partial, Partial};
    EXPECT_EQ(outcomes, expected);
}

// Without a whole frame, the changes make a picture once they have covered it; until then there is nothing to show, and a
// stream read with tables of its own cannot be stood for by a file with the typical ones.
TEST_F(MxPEG, AStreamWithoutWholeFramesSaysWhatKeepsItFromAPicture)
{
    using enum MxPEGKeyFrames::Outcome;
    MxPEGKeyFrames keys;
    const auto withMask = [&](std::string_view mask) { return std::string(m_full).replace(m_full.find("MXM") + 12, 2, mask); };
    EXPECT_EQ(keys.Take(AsBytes(withMask("\xFF\x00"s)), 0), NoWholePicture);
    EXPECT_EQ(keys.Take(AsBytes(withMask("\xFF\x00"s)), 10'000), NoWholePicture);
    EXPECT_EQ(keys.Take(AsBytes(MakeUpdate("\x00\xF0"s, m_full)), 10'100), Replaced) << "all twelve have come";
    EXPECT_EQ(keys.Take(AsBytes(MakeUpdate("\x00\xF0"s, m_full)), 10'200), Partial);

    const std::string own =
        MakeClip({.codec = ClipCodec::Mjpeg, .width = 64, .height = 48, .frames = 1, .encoderOptions = {"-huffman", "optimal"}})
            .Stream()
            .insert(2, MaskComment("\xFF\xFF"));
    keys.Reset();
    EXPECT_EQ(keys.Take(AsBytes(own), 0), Whole);
    EXPECT_EQ(keys.Take(AsBytes(MakeUpdate("\x80\x00"s, own)), 1000), Partial);
    EXPECT_EQ(keys.Take(AsBytes(MakeUpdate("\x80\x00"s, own)), 2000), CannotStandAlone);
}
