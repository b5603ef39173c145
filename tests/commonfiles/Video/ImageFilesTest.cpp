/*
 * Checks the JPEG, PNG and AVI classes against outside programs: ffmpeg and Pillow make or read
 * the same files, so a mistake shared by the project's own reader and writer still shows. Lossy
 * pictures are compared by a lower bound on their PSNR, PNG pixels and AVI frames byte for byte.
 * Damaged pictures have to fail and leave an entry in the log.
 */
#include "System/Buffer/ByteIO.h"
#include "System/Encoding.h"
#include "System/Random.h"
#include "Video/QVAvi.h"
#include "Video/QVPng.h"
#include "support/Bitmaps.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

using namespace test;
using testing::ContainsRegex;

namespace
{

TEST(Jpeg, DecodesLikeFfmpegAtEveryScale)
{
    const std::string file = MakeJpeg(641, 481, "gradients=seed=1:c0=red:c1=blue");
    CQVJpeg jpeg;
    ASSERT_TRUE(jpeg.Load(AsBytes(file)));
    EXPECT_EQ(SizeOf(jpeg), std::pair(641, 481));

    // Each step halves the size and rounds up, which the odd numbers make visible: 641 / 8 is 80.1
    // and becomes 81.
    const std::pair<int, int> sizes[]{{641, 481}, {321, 241}, {161, 121}, {81, 61}};
    for (int scale = 0; scale <= 3; ++scale)
    {
        CQVBitmap bitmap;
        ASSERT_TRUE(jpeg.Decode(bitmap, scale));
        ASSERT_EQ(SizeOf(bitmap), sizes[scale]);
        EXPECT_GT(Psnr(PackedPixels(bitmap), DecodeWithFfmpeg(file, bitmap.GetWidth(), bitmap.GetHeight()).at(0)), 28) << scale;
    }
}

TEST(Jpeg, EncodesBaselineThatFfmpegReads)
{
    const CQVBitmap source = DecodeJpeg(MakeJpeg(322, 240));
    CQVJpeg jpeg;
    ASSERT_TRUE(jpeg.Encode(source, 90));
    EXPECT_EQ(Probe(jpeg.GetBuffer().GetText(), "stream=profile,width,height,pix_fmt"), "Baseline,322,240,yuvj420p\n");
    EXPECT_GT(Psnr(PackedPixels(source), DecodeWithFfmpeg(jpeg.GetBuffer().GetText(), 322, 240).at(0)), 27);

    EXPECT_FALSE(jpeg.Encode(CQVBitmap(), 90));
    EXPECT_FALSE(jpeg.IsValid());
}

TEST(Jpeg, NoiseOutgrowsTheEstimate)
{
    CQVBitmap noise;
    noise.Create(640, 480);
    RandomBytes(noise.GetBuffer());
    CQVJpeg jpeg;
    // Random pixels hardly compress, so the result must exceed the bound in the next line and
    // still be whole enough to decode.
    ASSERT_TRUE(jpeg.Encode(noise, 150));
    EXPECT_GT(jpeg.GetSize(), noise.GetSize() * 35 / 100 + 20480);
    EXPECT_TRUE(jpeg.Decode(noise));
}

TEST(Jpeg, DamageIsAFailureAndAWarning)
{
    const std::string whole = MakeJpeg(320, 240);
    // In the frame header, two bytes of marker, two of length and one of precision come before
    // height and width, hence the offset of 5. The sizes contain no zero byte, which would end the
    // literal early.
    const auto withSize = [&](std::string_view size) { return std::string(whole).replace(whole.find("\xFF\xC0") + 5, 4, size); };
    const std::pair<std::string, const char*> cases[]{
        {whole.substr(0, 30), "failed jpeg decoding [0-9]+ : parameters"},
        {withSize("\xFD\x01\xFD\x01"), "failed jpeg decoding [0-9]+ : parameters"},
        {withSize("\x1F\x01\x1F\x01"), "failed jpeg frame decoding [0-9]+ : parameters"},
        {whole.substr(0, whole.size() / 2), "failed jpeg frame decoding [0-9]+ : data"},
    };
    for (const auto& [file, warning] : cases)
    {
        const LogCapture log;
        CQVJpeg jpeg;
        // Starts out valid, so the check below shows that a failed decode clears it.
        CQVBitmap bitmap = MakeBitmap(1, 1, 0);
        const bool loaded = jpeg.Load(AsBytes(file));
        EXPECT_EQ(jpeg.IsValid(), loaded);
        EXPECT_FALSE(jpeg.Decode(bitmap));
        EXPECT_FALSE(bitmap.IsValid());
        EXPECT_THAT(log.Text(), ContainsRegex(warning));
    }
    EXPECT_NO_THROW(DecodeJpeg(whole.substr(0, whole.size() - 2))) << "some cameras leave the end marker out";
}

TEST(Jpeg, MarkShowsAnyChangeAfterIt)
{
    const CQVBitmap source = MakeBitmap(16, 16, MakeColor(10, 200, 30));
    CQVJpeg marked;
    std::string text;
    ASSERT_TRUE(CQVJpeg::EncodeMarked(source, marked, 80, "abc"));
    ASSERT_TRUE(CQVJpeg::CheckMark(marked, text));
    EXPECT_EQ(text, "abc");

    // Files exported long ago must still verify, so the mark and the seal's recipe are pinned here.
    const std::string mark = "TOVU-IMAGE-MARK-7f3c9a51e8d24b60";
    const std::string file(marked.GetBuffer().GetText());
    const size_t position = file.find(mark);
    // The mark takes 32 bytes and the seal the next 32. The seal is hashed from all that follows,
    // up to the end of the file, and then with the mark; what precedes the mark is not covered.
    EXPECT_EQ(file.substr(position + 32, 32), MD5Hex(MD5Hex(file.substr(position + 64)) + mark));

    for (size_t i = position; i < file.size(); ++i)
    {
        CQVJpeg changed = marked;
        changed.GetBuffer()[i] ^= 1;
        EXPECT_FALSE(CQVJpeg::CheckMark(changed, text)) << i;
    }

    CQVJpeg forged;
    // An extra comment goes in right behind the two-byte start marker. Its length 0x18 is 24: two
    // bytes for itself and 22 of text. The explicit 26 keeps the literal's zero byte. The text
    // must still come from the marked comment.
    ASSERT_TRUE(forged.Load(AsBytes(std::string(file).insert(2, std::string("\xFF\xFE\0\x18<comment>xyz</comment>", 26)))));
    ASSERT_TRUE(CQVJpeg::CheckMark(forged, text));
    EXPECT_EQ(text, "abc");

    EXPECT_FALSE(CQVJpeg::EncodeMarked(source, marked, 80, std::string(70'000, 'x')));
    ASSERT_TRUE(marked.Encode(source, 80));
    EXPECT_FALSE(CQVJpeg::CheckMark(marked, text));
}

TEST(Jpeg, RepairsTheScanHeader)
{
    const std::string good = MakeJpeg(32, 32);
    CQVBuffer frame(AsBytes(good));
    // Two bytes of marker, two of length, one component count and two for each of three components
    // put the spectral start at offset 11 and its end at 12.
    const size_t spectralEnd = good.find("\xFF\xDA") + 12;
    frame[spectralEnd] = 0;
    ASSERT_TRUE(FixJpegScanEnd(frame));
    EXPECT_EQ(frame.GetText(), good);
    frame.Resize(spectralEnd);
    EXPECT_FALSE(FixJpegScanEnd(frame));
}

std::string MakePng(const std::string& mode, const std::string& color, const std::string& saveOptions = {})
{
    // The arguments are pasted into the script, so colour and options must be valid Python; the
    // options are keyword arguments.
    const std::string script = "import sys; from PIL import Image; i = Image.new('" + mode + "', (3, 2), " + color +
                               "); i.save(sys.stdout.buffer, 'PNG', " + saveOptions + ")";
    return RunProgram({"/usr/bin/python3", "-c", script}).output;
}

TEST(Png, DecodesColourIntoBgrWithoutPadding)
{
    // The 36 bytes are 3 * 2 pixels of three 16-bit channels. Every byte is 0x40, so the reduction
    // to 8 bits has to give 0x40.
    const std::string deep =
        RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb48be", "-s", "3x2", "-i", "-", "-c:v", "png", "-f", "image2pipe", "-"},
                  std::string(36, '\x40'));
    const std::pair<std::string, std::string> cases[]{
        {MakePng("RGB", "(1, 2, 3)"), "\3\2\1"},
        {MakePng("RGBA", "(1, 2, 3, 4)"), "\3\2\1\4"},
        {MakePng("P", "(1, 2, 3)", "transparency=b'\\x07'"), "\3\2\1\7"},
        {deep, "\x40\x40\x40"},
    };
    for (const auto& [file, pixel] : cases)
    {
        CQVPng png;
        CQVBitmap bitmap;
        ASSERT_TRUE(png.Load(AsBytes(file)) && png.Decode(bitmap));
        EXPECT_EQ(bitmap.GetBuffer().GetText(), pixel + pixel + pixel + pixel + pixel + pixel);
    }
}

TEST(Png, RefusesGreyAndDamagedFiles)
{
    const LogCapture log;
    CQVPng png;
    EXPECT_FALSE(png.Load(AsBytes(MakePng("L", "9"))));
    EXPECT_TRUE(log.Contains("failed png frame decoding : unsupported format"));
    EXPECT_FALSE(png.Load(AsBytes("not a picture")));
    EXPECT_TRUE(log.Contains(" : parameters"));

    const std::string file = MakePng("RGB", "(1, 2, 3)");
    // Keeps the chunk's name and four bytes of its data: enough to load, too little to decode.
    ASSERT_TRUE(png.Load(AsBytes(file.substr(0, file.find("IDAT") + 8))));
    CQVBitmap bitmap;
    EXPECT_FALSE(png.Decode(bitmap));
    EXPECT_FALSE(png.IsValid());
    EXPECT_TRUE(log.Contains(" : data"));
}

TEST(Avi, StoresFramesAsTheyComeAtAPeriodSetLast)
{
    const TempDir folder;
    // Because of the colon in this name, ffmpeg gets the path with "file:" below; it would take
    // the 12 for a protocol.
    const std::string path = folder.Path("12:30.avi");
    const Clip clip = MakeClip({.codec = ClipCodec::Mjpeg, .width = 640, .height = 480, .frames = 3});
    CQVAvi avi;
    EXPECT_FALSE(avi.WriteFrame(AsBytes(clip.frames[0].bytes)));
    ASSERT_TRUE(avi.Open(path, CQVAvi::Mode::Write));
    EXPECT_FALSE(avi.WriteFrame(AsBytes("no JPEG")));
    for (const ClipFrame& frame : clip.frames)
        ASSERT_TRUE(avi.WriteFrame(AsBytes(frame.bytes)));
    avi.SetFramePeriod(250);
    ASSERT_TRUE(avi.Close());

    const std::string file = ReadFile(path);
    EXPECT_EQ(Probe(file, "stream=codec_tag_string,width,height,r_frame_rate,nb_read_frames"), "MJPG,640,480,4/1,3\n");
    EXPECT_EQ(RunFfmpeg({"-i", "file:" + path, "-c", "copy", "-f", "mjpeg", "-"}), clip.Stream());
    // Offsets count from the first byte of the tag. Rate over scale is 1,000,000 / 250,000 = 4
    // frames a second, which is the period of 250 ms, and 921,600 is 640 * 480 * 3.
    const auto field = [&](const char* tag, size_t offset) {
        return LoadInteger<uint32_t>(&AsBytes(file)[file.find(tag) + offset]);
    };
    EXPECT_EQ(field("vids", 20), 250'000u);
    EXPECT_EQ(field("vids", 24), 1'000'000u);
    EXPECT_EQ(field("vids", 32), 3u);
    EXPECT_EQ(field("vids", 36), clip.frames[0].bytes.size());
    EXPECT_EQ(field("strf", 28), 921'600u);

    ASSERT_TRUE(avi.Open(path, CQVAvi::Mode::Read));
    EXPECT_EQ(avi.GetWidth(), 640);
    EXPECT_FALSE(avi.WriteFrame(AsBytes(clip.frames[0].bytes)));
}

TEST(Avi, ReportsFilesThatItCannotWrite)
{
    const TempDir folder;
    CQVAvi avi;
    EXPECT_FALSE(avi.Open(folder.Path("missing/a.avi"), CQVAvi::Mode::Write));
    EXPECT_FALSE(avi.Open(folder.Path("a.avi"), CQVAvi::Mode::Read));
    ASSERT_TRUE(avi.Open("/dev/full", CQVAvi::Mode::Write));
    const bool written = avi.WriteFrame(AsBytes(MakeJpeg(32, 32)));
    // /dev/full can be opened but refuses data. Buffering decides whether the write or the close
    // notices, so either may fail.
    const bool closed = avi.Close();
    EXPECT_FALSE(written && closed);
}

} // namespace
