/*
 * Encodes short clips, runs them through the H.264 and MPEG-4 decoders and checks the pictures by
 * count, size and likeness to a reference; further tests cover the conversion of a picture to
 * bitmaps and packed pixels, and the H.264 encoder. DecodeClip feeds the configuration and then
 * one frame at a time, asking for a picture after each, and Pattern turns the outcome into a
 * string such as xx..xx. Likeness is measured as PSNR, because lossy coding and colour conversion
 * rule out equal bytes; equal pixels are demanded only where both sides start from the same coded
 * data.
 */
#include "Video/Codecs/QVDecoderVideo.h"
#include "Video/Codecs/QVEncoderH264.h"
#include "support/Bitmaps.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

using namespace test;
using namespace std::literals;

namespace
{

// Zero for width, height and divisor leaves the size to the stream. Only the H.264 decoder takes a
// speed level, fixed at 1 here; the tests of the levels configure a decoder themselves.
std::unique_ptr<CQVDecoderVideo> MakeDecoder(ClipCodec codec, int width = 0, int height = 0, int divisor = 0)
{
    if (codec == ClipCodec::H264)
    {
        auto decoder = std::make_unique<CQVDecoderH264>();
        decoder->Configure(width, height, divisor, 1);
        return decoder;
    }
    auto decoder = std::make_unique<CQVDecoderMPEG4>();
    decoder->Configure(width, height, divisor);
    return decoder;
}

// One entry a frame, null where its call gave no picture.
std::vector<TPicturePtr> DecodeClip(CQVDecoderVideo& decoder, const Clip& clip)
{
    TFrameCounter counter = 0;
    decoder.Decode(AsBytes(clip.config));
    // A decoder that has run before may still offer its last picture. Fetching it here moves the
    // counter past it, so that it is not credited to the first frame of this clip.
    decoder.GetPicture(counter);
    std::vector<TPicturePtr> pictures;
    for (const ClipFrame& frame : clip.frames)
    {
        decoder.Decode(AsBytes(frame.bytes));
        pictures.push_back(decoder.GetPicture(counter));
    }
    return pictures;
}

std::string Pattern(const std::vector<TPicturePtr>& pictures)
{
    std::string pattern;
    for (const TPicturePtr& picture : pictures)
        pattern += picture ? 'x' : '.';
    return pattern;
}

// Runs its tests once for each codec. Make overwrites whatever codec the options name, and Demuxer
// gives the name under which ffmpeg reads the same raw stream.
class VideoDecoder : public testing::TestWithParam<ClipCodec>
{
protected:
    Clip Make(ClipOptions options)
    {
        options.codec = GetParam();
        return MakeClip(options);
    }
    std::string Demuxer() const { return GetParam() == ClipCodec::H264 ? "h264" : "m4v"; }
};

INSTANTIATE_TEST_SUITE_P(Codecs, VideoDecoder, testing::Values(ClipCodec::H264, ClipCodec::Mpeg4));

TEST_P(VideoDecoder, EachCallGivesItsOwnPicture)
{
    for (const bool inBand : {false, true})
    {
        // Neither 322 nor 242 is a multiple of the 16-pixel macroblock, so the coded picture is
        // larger than the visible one and has to be cropped.
        Clip clip = Make({.width = 322, .height = 242, .frames = 12, .inBandConfig = inBand});
        // The reference is made while the clip still has its real configuration, which is replaced
        // just below.
        const auto expected = DecodeWithFfmpeg(clip.Stream(), 322, 242, Demuxer());
        // Two start codes with nothing behind them: the decoder has to get past this configuration
        // and take its parameters from the frames.
        if (inBand)
            clip.config = "\0\0\0\1\0\0\0\1"s;

        const LogCapture log;
        const auto pictures = DecodeClip(*MakeDecoder(GetParam()), clip); // they outlive the decoder
        ASSERT_EQ(Pattern(pictures), "xxxxxxxxxxxx") << log.Text();
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_GT(Psnr(PackedPixels(*pictures[i]->GetBitmap()), expected.at(i)), 45) << i;
        EXPECT_FALSE(log.Contains("failed")) << log.Text();
    }
}

// A stream that changes its size, as an MPEG-4 camera does with a new VOL header in band, goes on at its new size.
TEST_P(VideoDecoder, SizeFollowsTheSettingsAndTheStreamWhenItChanges)
{
    const Clip first = Make({.width = 320, .height = 180, .frames = 1, .inBandConfig = true});
    const Clip second = Make({.width = 160, .height = 120, .frames = 2, .inBandConfig = true, .source = "color=c=0x2060C0"});
    // A width alone keeps the proportions: 80 gives a height of 180 * 80 / 320 = 45 for the first
    // clip and 60 for the second. A divisor of 2 halves both sides. With width and height both
    // given, the picture takes exactly that size and the divisor has no effect.
    for (const auto& [width, height, divisor, firstSize, size] : {std::tuple{0, 0, 0, std::pair{320, 180}, std::pair{160, 120}},
                                                                  {80, 0, 0, {80, 45}, {80, 60}},
                                                                  {0, 0, 2, {160, 90}, {80, 60}},
                                                                  {33, 401, 2, {33, 401}, {33, 401}}})
    {
        const auto decoder = MakeDecoder(GetParam(), width, height, divisor);
        const auto pictures = DecodeClip(*decoder, first);
        ASSERT_EQ(Pattern(pictures), "x");
        EXPECT_EQ(SizeOf(*pictures[0]->GetBitmap()), firstSize);
        ASSERT_EQ(Pattern(DecodeClip(*decoder, second)), "xx");
        CQVBitmap bitmap;
        // A fresh counter acts as a new reader, which gets the latest picture once and not again.
        TFrameCounter counter = 0;
        ASSERT_TRUE(decoder->GetImage(bitmap, counter));
        EXPECT_FALSE(decoder->GetImage(bitmap, counter));
        EXPECT_EQ(SizeOf(bitmap), size);
        EXPECT_GT(Psnr(PackedPixels(bitmap), PackedPixels(MakeBitmap(size.first, size.second, MakeColor(0x20, 0x60, 0xC0)))), 36);
    }
}

TEST_P(VideoDecoder, ResynchronisesAtTheNextIntraPicture)
{
    Clip clip = Make({.frames = 6, .keyInterval = 4});
    const auto decoder = MakeDecoder(GetParam());
    decoder->Decode(AsBytes(clip.config));
    std::vector<TPicturePtr> pictures;
    TFrameCounter counter = 0;
    for (size_t i = 0; i < clip.frames.size(); ++i)
    {
        // The intra pictures are frames 0 and 4. The request at frame 2 costs frames 2 and 3, and
        // decoding starts afresh at 4.
        decoder->Decode(AsBytes(clip.frames[i].bytes), {.resynchronize = i == 2});
        // Without data the request must have no effect. If it stuck, the frame after it would be
        // lost, and frame 1 would already be missing from the pattern.
        decoder->Decode({}, {.resynchronize = true});
        pictures.push_back(decoder->GetPicture(counter));
    }
    EXPECT_EQ(Pattern(pictures), "xx..xx");

    // The clip now begins in the middle of a group: three frames lack their reference, and the
    // fourth is the next key frame.
    clip.frames.erase(clip.frames.begin());
    EXPECT_EQ(Pattern(DecodeClip(*MakeDecoder(GetParam()), clip)), "...xx");
}

TEST_P(VideoDecoder, DamageIsAWarningAndDecodingGoesOn)
{
    const LogCapture log;
    const std::string name = GetParam() == ClipCodec::H264 ? "h264" : "mpeg4";
    Clip clip = Make({.frames = 4, .keyInterval = 2});
    const auto decoder = MakeDecoder(GetParam());
    // No configuration has been given yet, so the decoder has no picture size to start with.
    decoder->Decode(AsBytes(clip.frames[0].bytes));
    EXPECT_TRUE(log.Contains("failed " + name + " init resolution")) << log.Text();

    // Frame 1 loses its second half. Frame 2 is a key frame, so the damage ends there and the
    // pattern has a single gap.
    clip.frames[1].bytes.resize(clip.frames[1].bytes.size() / 2);
    CQVBadInput badInput;
    badInput.SetLabel([] { return std::string("Camera - 1"); });
    // This is attached after the first failure, so the one line counted below belongs to the
    // halved frame alone.
    decoder->SetBadInput(&badInput);
    EXPECT_EQ(Pattern(DecodeClip(*decoder, clip)), "x.xx");
    EXPECT_TRUE(log.Contains("failed " + name + " frame decoding : ")) << log.Text();
    // The camera's own line, which the default level writes.
    EXPECT_EQ(
        log.Count("(error) - stream Camera - 1 : bad input from the camera, dropped : " + name + " picture that does not decode"),
        1u)
        << log.Text();
}

TEST(DecoderH264, HonoursFullRange)
{
    const Clip clip = MakeClip({.frames = 1, .source = "color=c=0x202020", .encoderOptions = {"-pix_fmt", "yuvj420p"}});
    const TPicturePtr picture = DecodeClip(*MakeDecoder(ClipCodec::H264), clip).at(0);
    // Read as limited range, a luma of 32 would become (32 - 16) * 255 / 219, about 19, which the
    // tolerance of 2 rejects.
    EXPECT_NEAR(GetColorMean(picture->GetBitmap()->GetPixel(9, 9)), 0x20, 2);
}

TEST(DecoderH264, SpeedLevelsSkipTheirShareOfNonReferencePictures)
{
    // Single B pictures alternate with reference pictures, and the frame just before the second
    // key frame cannot be one. That puts them at 1, 3 and so on up to 23, twelve in all.
    const Clip clip = MakeClip(
        {.width = 64, .height = 64, .frames = 27, .keyInterval = 26, .encoderOptions = {"-bf", "1", "-b_strategy", "0"}});
    const auto countPictures = [&](int level) {
        CQVDecoderH264 decoder;
        decoder.Configure(0, 0, 0, level);
        return std::ranges::count(Pattern(DecodeClip(decoder, clip)), 'x');
    };
    const LogCapture log;
    // The index is the level. Level 2 skips one in three, which leaves 26 - 4 = 22 pictures; from
    // level 6 on all twelve are skipped and 14 remain.
    const int skippedOfTwelve[]{0, 3, 4, 6, 8, 8, 12, 12, 12};
    for (int level = 0; level <= 8; ++level)
        EXPECT_EQ(countPictures(level), 26 - skippedOfTwelve[level]) << level; // reordering holds the last one back
    EXPECT_FALSE(log.Contains("failed")) << log.Text();
}

TEST(DecoderH264, TheFastestLevelGivesUpDeblocking)
{
    // The coarse quantizer leaves block edges strong enough for deblocking to change pixels. The
    // only frame is a key frame, which the skipping of non-reference pictures does not touch, so
    // there is a picture at each level.
    const Clip clip = MakeClip({.frames = 1, .encoderOptions = {"-qp", "45"}});
    const auto decodeAt = [&](int level) {
        CQVDecoderH264 decoder;
        decoder.Configure(0, 0, 0, level);
        return PackedPixels(*DecodeClip(decoder, clip).at(0)->GetBitmap());
    };
    EXPECT_TRUE(decodeAt(5) == decodeAt(0));
    EXPECT_FALSE(decodeAt(7) == decodeAt(0));
}

TEST(DecoderH264, DeblockingKeyFramesOnlyStillGivesEveryPictureAndKeyFramesAsCoded)
{
    const Clip clip = MakeClip({.frames = 6, .keyInterval = 3, .encoderOptions = {"-qp", "45"}});
    const auto decode = [&](bool keyFramesOnly) {
        CQVDecoderH264 decoder;
        decoder.SetDeblockKeyFramesOnly(keyFramesOnly);
        decoder.Configure(0, 0, 0, 2);
        std::vector<std::string> pictures;
        // A missing picture becomes an empty string, so the frame numbers stay in step and the
        // check below can name the gap.
        for (const TPicturePtr& picture : DecodeClip(decoder, clip))
            pictures.push_back(picture ? PackedPixels(*picture->GetBitmap()) : "");
        return pictures;
    };
    const std::vector<std::string> whole = decode(false);
    const std::vector<std::string> light = decode(true);
    ASSERT_EQ(light.size(), whole.size());
    for (size_t frame = 0; frame < light.size(); ++frame)
    {
        EXPECT_FALSE(light[frame].empty()) << frame;
        // The key frames are 0 and 3 and match exactly. The others go without their filtering and
        // must differ, but a key frame refers to nothing before it, so the difference ends there.
        EXPECT_EQ(light[frame] == whole[frame], frame % 3 == 0) << frame;
    }
}

TEST(Picture, ConvertsOnceForAllReadersAtTheSizeAsked)
{
    const Clip clip = MakeClip({.frames = 1, .source = "gradients=seed=1:c0=red:c1=blue"});
    const TPicturePtr picture = DecodeClip(*MakeDecoder(ClipCodec::H264), clip).at(0);
    std::array<std::shared_ptr<const CQVBitmap>, 4> results;
    {
        // The threads join at the end of this block, before the results are read.
        std::vector<std::jthread> readers;
        for (auto& result : results)
            readers.emplace_back([&] { result = picture->GetBitmap({80, 60}); });
    }
    // This compares pointers, not pixels: four equal ones mean that the readers share one
    // conversion.
    EXPECT_THAT(results, testing::Each(results[0]));
    EXPECT_GT(Psnr(PackedPixels(*results[0]), DecodeWithFfmpeg(clip.Stream(), 80, 60, "h264").at(0)), 40);
    EXPECT_TRUE(PackedPixels(*picture->Reduced(4)->GetBitmap()) == PackedPixels(*results[0]));
    // A reduction that leaves no pixels and a size of some 30 GB at three bytes a pixel both give
    // null.
    EXPECT_EQ(picture->Reduced(1000), nullptr);
    EXPECT_EQ(picture->GetBitmap({100'000, 100'000}), nullptr);
}

// Motion detection takes its thumbnails straight from the planes: the same pixels as through the bitmap, colours within rounding.
TEST(Picture, ResamplesStraightFromItsPlanesAsFromItsBitmap)
{
    for (const char* range : {"yuv420p", "yuvj420p"})
    {
        const Clip clip = MakeClip({.width = 640, .height = 360, .frames = 1, .encoderOptions = {"-pix_fmt", range}});
        const TPicturePtr decoded = DecodeClip(*MakeDecoder(ClipCodec::H264), clip).at(0);
        // A width of 71 makes rows of 213 bytes, not a multiple of four, so padded rows would fail
        // the size check.
        for (const auto& [picture, size] : {std::pair{decoded->Reduced(2), TImageSize{40, 22}},
                                            {decoded->Reduced(2), {320, 180}},
                                            {decoded->Reduced(3), {71, 40}},
                                            {decoded, {1, 1}}})
        {
            CQVBuffer straight, converted, work;
            ASSERT_TRUE(picture->ToPacked(straight, size, work)) << range;
            ASSERT_TRUE(picture->GetBitmap()->ResizeToBuffer(converted, size.width, size.height, work));
            ASSERT_EQ(straight.GetSize(), size_t{3} * size.width * size.height);
            EXPECT_GT(Psnr(AsText(straight), AsText(converted)), 45) << range << " " << size.width;
        }
    }
}

// A JPEG is decoded at the smallest scale that gives what is asked: a detector's thumbnail from an eighth of the picture, close
// to the one from the whole picture; a bitmap at the size asked.
TEST(Picture, TakesWhatIsAskedFromAJpegAtTheScaleThatItNeeds)
{
    auto jpeg = std::make_shared<CQVJpeg>();
    ASSERT_TRUE(jpeg->Load(AsBytes(MakeJpeg(1920, 1080, "gradients=seed=1:c0=red:c1=blue"))));
    const auto picture = std::make_shared<const CQVPicture>(jpeg, TImageSize{480, 270});
    CQVBitmap whole, eighth;
    ASSERT_TRUE(jpeg->Decode(whole) && jpeg->Decode(eighth, CQVJpeg::kMaxScale));
    // An eighth of the JPEG is 240 by 135, enough for the first two sizes; the third needs a
    // quarter.
    for (const TImageSize size : {TImageSize{44, 24}, TImageSize{240, 135}, TImageSize{480, 270}})
    {
        CQVBuffer straight, fromWhole, work;
        ASSERT_TRUE(picture->ToPacked(straight, size, work)) << size.width;
        ASSERT_TRUE(whole.ResizeToBuffer(fromWhole, size.width, size.height, work));
        EXPECT_GT(Psnr(AsText(straight), AsText(fromWhole)), 30) << size.width;
    }
    CQVBuffer thumbnail, fromEighth, work;
    ASSERT_TRUE(picture->ToPacked(thumbnail, {44, 24}, work) && eighth.ResizeToBuffer(fromEighth, 44, 24, work));
    // Equal bytes show which scale was used, as a thumbnail taken from the whole picture would
    // only be similar.
    EXPECT_TRUE(thumbnail == fromEighth) << "taken from the eighth";

    const std::shared_ptr<const CQVBitmap> bitmap = picture->GetBitmap();
    ASSERT_TRUE(bitmap);
    CQVBitmap quarter;
    // Scale 2 means two halvings, 1920 to 480. That is the size the picture was given, so its
    // bitmap needs no resampling and has to equal this decoding.
    ASSERT_TRUE(jpeg->Decode(quarter, 2));
    EXPECT_EQ(SizeOf(*bitmap), std::pair(480, 270));
    EXPECT_TRUE(PackedPixels(*bitmap) == PackedPixels(quarter));
    // 270 / 4 is 67.5, cut down to 67.
    EXPECT_EQ(SizeOf(*picture->Reduced(4)->GetBitmap()), std::pair(120, 67));

    auto damaged = std::make_shared<CQVJpeg>();
    const std::string file = MakeJpeg(64, 48);
    // Half the file still loads; the damage shows only when ToPacked has to decode it.
    ASSERT_TRUE(damaged->Load(AsBytes(std::string_view(file).substr(0, file.size() / 2))));
    EXPECT_FALSE(CQVPicture(damaged, {64, 48}).ToPacked(thumbnail, {8, 6}, work));
}

TEST(EncoderH264, MakesAMainStreamWithAKeyEveryTwenty)
{
    CQVEncoderH264 encoder;
    encoder.Reset();
    CQVBuffer config, unit;
    EXPECT_FALSE(encoder.GetConfig(config));
    EXPECT_FALSE(encoder.Encode(CQVBitmap()));

    std::string stream, types;
    TFrameCounter counter = 0;
    CQVBitmap image;
    for (int i = 0; i < 22; ++i)
    {
        // The background changes at image 10, yet the key frames have to stay at 0 and 20: a
        // change of scene does not bring one.
        image = MakeBitmap(161, 121, i < 10 ? kColorWhite : MakeColor(200, 40, 40));
        PaintRect(image, {4 * i, 32, 4 * i + 32, 64}, MakeColor(0, 0, 255));
        bool isKey = false;
        ASSERT_TRUE(encoder.Encode(image) && encoder.GetFrame(unit, isKey, counter));
        EXPECT_FALSE(encoder.GetFrame(unit, isKey, counter));
        EXPECT_EQ(isKey, i % 20 == 0) << i;
        stream += unit.GetText();
    }

    std::string withLongStartCodes;
    // Putting four-byte start codes back in front of the units has to reproduce the stream, so a
    // three-byte one anywhere fails the test.
    for (const std::string& nal : SplitNalUnits(stream))
        withLongStartCodes += "\0\0\0\1"s + nal;
    EXPECT_TRUE(stream == withLongStartCodes);
    ASSERT_TRUE(encoder.GetConfig(config));
    const auto parameterSets = SplitNalUnits(config.GetText());
    ASSERT_EQ(parameterSets.size(), 2u);
    // The low five bits of the first byte are the unit type: 7 is a sequence parameter set, 8 a
    // picture parameter set.
    EXPECT_EQ(parameterSets[0][0] & 0x1F, 7);
    EXPECT_EQ(parameterSets[1][0] & 0x1F, 8);
    EXPECT_TRUE(stream.starts_with(config.GetText()));

    EXPECT_EQ(Probe(stream, "stream=profile,width,height,has_b_frames,nb_read_frames"), "Main,160,120,0,22\n");
    // The source is 161 by 121 but the stream is 160 by 120, so the last image is cut to that size
    // before it is compared.
    image.CopyRect(image, {0, 0, 160, 120});
    EXPECT_GT(Psnr(DecodeWithFfmpeg(stream, 160, 120, "h264").back(), PackedPixels(image)), 28);
}

TEST(EncoderH264, SettingsAndSizesStartANewStream)
{
    const CQVBitmap image = DecodeJpeg(MakeJpeg(320, 240));
    CQVEncoderH264 encoder;
    const auto encode = [&](const CQVBitmap& source) {
        CQVBuffer unit;
        bool isKey = false;
        TFrameCounter counter = 0;
        EXPECT_TRUE(encoder.Encode(source) && encoder.GetFrame(unit, isKey, counter));
        return std::string(unit.GetText());
    };
    const size_t defaultSize = encode(image).size();
    encoder.Reset();
    encoder.SetQuantizers(40, 34);
    EXPECT_LT(encode(image).size(), defaultSize * 2 / 3);
    encoder.SetFixedQuantizers(false);
    // Probing this unit alone works only if it carries its own parameter sets, so the new size
    // must have begun a new stream.
    EXPECT_EQ(Probe(encode(MakeBitmap(64, 48, 0, 4)), "stream=width,height,r_frame_rate"), "64,48,6/1\n");
    EXPECT_FALSE(encoder.Encode(MakeBitmap(1, 1, 0)));
}

} // namespace
