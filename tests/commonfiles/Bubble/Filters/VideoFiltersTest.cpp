/*
 * Drives the video decoder, the network transcoder and the video player with generated clips and
 * stills, and checks what comes out against ffmpeg or against a second path through the same
 * library. Clip makes the input, Decode and Transcode run a list of bubbles through one filter
 * object, and PixelsOf or Describe turns an output into something to compare. Pictures are held
 * against ffmpeg's by PSNR, since lossy coding and colour conversion rule out equal bytes. The
 * filters keep state from one bubble to the next, so the order within a list is part of each test.
 */
#include "Bubble/Filters/QVBubbleFilterNetworkTranscoder.h"
#include "Bubble/Filters/QVVideoPlayer.h"
#include "Bubble/ImageConversion.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Video/QVPicture.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>

namespace
{

using Bubbles = std::vector<CQVBubble>;
using test::ClipCodec;

Bubbles Clip(ClipCodec codec, int width = 320, int height = 240, int frames = 12, test::Arguments encoderOptions = {})
{
    test::ClipOptions options;
    options.codec = codec;
    options.width = width;
    options.height = height;
    options.frames = frames;
    options.encoderOptions = std::move(encoderOptions);
    return test::ClipBubbles(options);
}

// Inputs that give no picture leave no gap in the result, so an output's index matches its input's
// only when both lists have the same size. The decoder belongs to the caller and keeps its state
// between calls.
Bubbles Decode(CQVBubbleFilterVideoDecoder& decoder, const Bubbles& inputs)
{
    Bubbles outputs;
    for (const CQVBubble& input : inputs)
    {
        if (CQVBubble output; decoder.Decode(input, output))
            outputs.push_back(output);
    }
    return outputs;
}

// Each call starts with a new transcoder; state carries over between the inputs of one call, not
// between calls.
Bubbles Transcode(TranscodeMode mode, int width, const Bubbles& inputs)
{
    CQVBubbleFilterNetworkTranscoder transcoder;
    transcoder.Configure(mode, width);
    Bubbles outputs;
    for (const CQVBubble& input : inputs)
    {
        if (CQVBubble output; transcoder.Transcode(input, output))
            outputs.push_back(output);
    }
    return outputs;
}

// Such as "JPEG 320".
std::string Describe(const CQVBubble& image)
{
    // Any type but Jpeg is read as a bitmap, so this fits outputs of those two types alone.
    const int width = image.GetType() == BubbleType::Jpeg ? GetJpegWidth(image) : CQVBubbleBitmap(image).GetWidth();
    return std::string(CQVBubble::GetTypeName(image.GetType())) + " " + std::to_string(width);
}

// As a client sees them, after a trip through the serialized form.
std::string PixelsOf(const CQVBubble& bitmap)
{
    CQVBuffer wire;
    bitmap.Serialize(wire);
    CQVBubbleBitmap received;
    CQVBitmap pixels;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns a string.
    EXPECT_TRUE(received.Deserialize(wire) && received.GetImage(pixels));
    return test::PackedPixels(pixels);
}

// A frame that carries all its tables and macroblocks is a plain JPEG file.
CQVBubble MxPEGBubble(int width, int height)
{
    // The picture is decoded and coded again, so the payload comes from BitmapToJpeg and not from
    // the test support.
    CQVBubbleMXPEG frame;
    frame.Stamp({1, 1});
    frame.SetFrame(BitmapToJpeg(JpegToBitmap(test::JpegBubble(width, height), 0).value())->GetPayload());
    return frame;
}

TEST(VideoDecoder, FollowsChangesOfCodecAndResolution)
{
    CQVBubbleFilterVideoDecoder decoder;
    decoder.Configure(0, 0, 0, 0);
    for (const auto& [codec, width, height] :
         {std::tuple{ClipCodec::Mpeg4, 176, 144}, {ClipCodec::H264, 322, 240}, {ClipCodec::H264, 160, 120}})
    {
        const Bubbles clip = Clip(codec, width, height);
        const auto reference = test::DecodeWithFfmpeg(test::JoinPayloads(clip), width, height);
        const Bubbles pictures = Decode(decoder, clip);
        // The loop pairs pictures, inputs and reference by index, which holds only if no frame was
        // dropped.
        ASSERT_EQ(pictures.size(), clip.size());
        for (size_t index = 0; index < clip.size(); ++index)
        {
            EXPECT_GT(test::Psnr(PixelsOf(pictures[index]), reference[index]), 28) << width << " " << index;
            EXPECT_EQ(pictures[index].GetTime(), clip[index].GetTime());
            EXPECT_TRUE(pictures[index].IsKeyFrame());
            EXPECT_EQ(pictures[index].GetDataOffset(), 0U);
        }
    }
}

TEST(VideoDecoder, RecoversAfterFramesThatGiveNoPicture)
{
    CQVBubbleFilterVideoDecoder decoder;
    decoder.Configure(0, 0, 0, 0);
    const Bubbles clip = Clip(ClipCodec::H264);
    // The decoder joins in the middle of a group: of the 7 frames from index 5 on, those at 5 to 9
    // refer to pictures it has not seen and give nothing, and those at 10 and 11 give the 2
    // pictures.
    EXPECT_EQ(Decode(decoder, {clip.begin() + 5, clip.end()}).size(), 2U) << "from the next key frame on";
    // The same object must start afresh from the clip's first frame after its memory was freed.
    decoder.FreeMemory();
    EXPECT_EQ(Decode(decoder, clip).size(), clip.size());

    // The first pictures of a stream with reordering come late, which must not cost the decoder its life.
    const Bubbles reordered = Clip(ClipCodec::H264, 320, 240, 20, {"-bf", "2", "-b_strategy", "0", "-profile:v", "main"});
    // Checks the premise: without B pictures in the clip nothing would be reordered and the rest
    // would prove nothing.
    ASSERT_NE(test::Probe(test::JoinPayloads(reordered), "frame=pict_type").find('B'), std::string::npos);
    const auto reference = test::DecodeWithFfmpeg(test::JoinPayloads(reordered), 320, 240);
    decoder.Configure(0, 0, 0, 0);
    const Bubbles pictures = Decode(decoder, reordered);
    EXPECT_GE(pictures.size(), 15U) << "even the slowest mode skips one non-reference picture in four";
    // The earliest reference frame that the next picture may show. It moves one past each match,
    // so a repeated picture fails as well as one out of order.
    auto next = reference.begin();
    for (const CQVBubble& picture : pictures)
    {
        const std::string pixels = PixelsOf(picture);
        // Skipped pictures shift the indices, so the frame shown is found by likeness: the
        // reference with the highest PSNR.
        const auto match =
            std::ranges::max_element(reference, {}, [&](const std::string& frame) { return test::Psnr(pixels, frame); });
        EXPECT_GT(test::Psnr(pixels, *match), 28);
        EXPECT_TRUE(match >= next) << "in the order of display";
        next = match + 1;
    }
}

// With B pictures a picture comes out a call or two after its own frame, and keeps that frame's header.
TEST(VideoDecoder, EachPictureKeepsTheHeaderOfItsOwnFrame)
{
    // The payloads are raw streams without a container, so ffmpeg is told which demuxer to use.
    for (const auto& [codec, demuxer] : {std::pair{ClipCodec::H264, "h264"}, {ClipCodec::Mpeg4, "m4v"}})
    {
        const test::ClipOptions options{.codec = codec, .frames = 20, .encoderOptions = {"-bf", "2", "-b_strategy", "0"}};
        const test::Clip clip = test::MakeClip(options);
        const Bubbles frames = test::ClipBubbles(clip, options);
        const auto reference = test::DecodeWithFfmpeg(clip.Stream(), options.width, options.height, demuxer);
        ASSERT_EQ(reference.size(), clip.frames.size());
        // The frames are in coding order and `shown` is the place in display order. In a stream
        // coded I P B B the second frame is shown fourth, so its `shown` is 3 and not 1.
        ASSERT_NE(clip.frames[1].shown, 1) << "the clip has no B pictures";

        CQVBubbleFilterVideoDecoder decoder;
        decoder.Configure(0, 0, 0, 0);
        const Bubbles pictures = Decode(decoder, frames);
        EXPECT_GE(pictures.size(), frames.size() / 2) << "the slowest mode skips one non-reference picture in four";
        for (const CQVBubble& picture : pictures)
        {
            // The GUID leads from a picture back to the input whose header it carries, whichever
            // call returned it.
            const auto own = std::ranges::find(frames, picture.GetBubbleGUID(), &CQVBubble::GetBubbleGUID);
            ASSERT_NE(own, frames.end());
            EXPECT_EQ(picture.GetTime(), own->GetTime());
            EXPECT_EQ(picture.GetTimestamp(), own->GetTimestamp());
            const std::string pixels = PixelsOf(picture);
            const auto shown =
                std::ranges::max_element(reference, {}, [&](const std::string& frame) { return test::Psnr(pixels, frame); });
            // Ties header to content: the place of the most similar reference picture must be the
            // display place of the frame that the header names.
            EXPECT_EQ(shown - reference.begin(), clip.frames.at(own - frames.begin()).shown) << own - frames.begin();
        }
    }
}

TEST(VideoDecoder, GivesEachInputTheFormAndWidthAskedFor)
{
    const CQVBubble jpeg = test::JpegBubble(1920, 96);
    const CQVBubble bitmap = JpegToBitmap(jpeg, 0).value();
    const CQVBubble mxpeg = MxPEGBubble(1920, 96);
    const CQVBubble h264 = Clip(ClipCodec::H264, 1920, 96, 1)[0];
    // JPEG data shrinks by halves down to an eighth. For 640, 1920 gives 960, still too wide, then
    // 480; for 120 it stops at 1920 / 8 = 240, above the width asked for. The H.264 picture is
    // scaled to exactly 640 or 120. The bitmap follows the halves to 480, but reaches 120 when the
    // output is JPEG.
    const struct
    {
        VideoOutputForm form;
        int width;
        std::string expected;
    } cases[] = {{VideoOutputForm::Native, 0, "JPEG 1920, BITMAP 1920, JPEG 1920, BITMAP 1920, "},
                 {VideoOutputForm::Native, 640, "JPEG 480, BITMAP 480, JPEG 480, BITMAP 640, "},
                 {VideoOutputForm::Bitmap, 640, "BITMAP 480, BITMAP 480, BITMAP 480, BITMAP 640, "},
                 {VideoOutputForm::Jpeg, 120, "JPEG 240, JPEG 120, JPEG 240, JPEG 120, "}};
    for (const auto& [form, width, expected] : cases)
    {
        CQVBubbleFilterVideoDecoder decoder;
        decoder.Configure(1, width, 0, 0);
        decoder.SetOutputFormat(form);
        std::string actual;
        // A decoder that drops an input shortens the text, so a missing output fails the
        // comparison too.
        for (const CQVBubble& output : Decode(decoder, {jpeg, bitmap, mxpeg, h264}))
        {
            actual += Describe(output) + ", ";
            EXPECT_EQ(output.GetDataOffset(), 0U);
        }
        EXPECT_EQ(actual, expected);
    }
}

// A camera's decoder leaves its MxPEG pictures uncoded, and every reader of its stills still gets the very JPEG file that a
// decoder of JPEG files gives, saving memory or not; detection's thumbnail is taken without it.
TEST(VideoDecoder, AnMxPEGCameraGivesTheReadersOfItsStillsTheFilesThatItWouldHaveCoded)
{
    using namespace std::literals;
    const CQVBubble whole = MxPEGBubble(1280, 96);
    CQVBubbleMXPEG partial;
    partial.Stamp({1, 1});
    {
        const std::string other(AsText(test::JpegBubble(1280, 96).GetPayload()));
        // The `s` suffix keeps the zero bytes; as plain C strings these literals would end at the
        // first one.
        const std::string mask = "MXM\0\x50\0\x06\0\0\0\0\0"s + std::string(30, '\xFF') + std::string(30, '\0');
        // A JPEG segment's length counts its own two bytes: 12 + 30 + 30 bytes of mask give 74,
        // which fits the low byte, so the high byte stays zero.
        const std::string comment = "\xFF\xFE\0"s + static_cast<char>(mask.size() + 2) + mask;
        // The other picture's scan, but with the tables of the first frame: colours that are sure to change.
        partial.SetFrame(AsBytes("\xFF\xD8"s + comment + other.substr(other.find("\xFF\xDA"))));
    }
    // The partial frame has no tables of its own, so a whole frame has to come before it.
    const Bubbles stream{whole, partial, whole, partial};

    CQVBubbleFilterVideoDecoder files;
    files.Configure(1, 0, 0, 0);
    const Bubbles expected = Decode(files, stream);
    ASSERT_EQ(expected.size(), stream.size());
    for (const bool memorySaving : {false, true})
    {
        // The setting is static and outlives the buffer, hence the reset after the loop.
        CQVBubbleImageBuffer::SetMemorySaving(memorySaving);
        const auto images = std::make_shared<CQVBubbleImageBuffer>();
        images->SetDepth(0, 1);
        CQVBubbleFilterVideoDecoder camera;
        camera.ConfigureForCamera(images);
        CQVBubbleImageBuffer::Sequence seen = 0;
        for (size_t index = 0; index < stream.size(); ++index)
        {
            CQVBubble picture, still;
            ASSERT_TRUE(camera.Decode(stream[index], picture));
            EXPECT_EQ(picture.GetType(), BubbleType::Bitmap);
            // Added before the still is asked for, so that GetLastJpeg has to answer with this
            // very picture.
            images->Add(picture);
            ASSERT_TRUE(images->GetLastJpeg(still, seen)) << index;
            EXPECT_EQ(still.GetType(), BubbleType::Jpeg);
            // Compared inside EXPECT_TRUE, so a failure prints the mode and the index and not two
            // JPEG files.
            EXPECT_TRUE(AsText(still.GetPayload()) == AsText(expected[index].GetPayload())) << memorySaving << " " << index;
            EXPECT_EQ(still.GetTime(), stream[index].GetTime());
        }
        uint64_t time = 0;
        CQVBubble delayed;
        ASSERT_TRUE(images->GetDelayed(&seen, time, delayed));
        const TPicturePtr picture = CQVBubbleBitmap(delayed).GetPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetImageSize(), (TImageSize{640, 48}));
        CQVBuffer thumbnail, work;
        // 640x48 divided by 16 is 40x3, so the thumbnail keeps the proportions.
        EXPECT_TRUE(picture->ToPacked(thumbnail, {40, 3}, work));
    }
    CQVBubbleImageBuffer::SetMemorySaving(false);
    // Shows that the partial frame did change the picture; had both files been equal, ignoring it
    // would have passed unnoticed.
    EXPECT_FALSE(AsText(expected[0].GetPayload()) == AsText(expected[1].GetPayload()));
}

TEST(VideoDecoder, APictureReachesTheReaderOfAStillUnconverted)
{
    CQVBubbleFilterVideoDecoder decoder;
    decoder.Configure(1, 0, 0, 0);
    CQVBubbleImageBuffer stills;
    stills.Add(Decode(decoder, Clip(ClipCodec::H264, 1920, 96, 1)).at(0));

    CQVBubbleBitmap still;
    CQVBubbleImageBuffer::Sequence seen = 0;
    ASSERT_TRUE(stills.GetLastBitmapReduced(still, seen));
    // A picture behind the still shows that it was handed over as decoded. It measures 480x24, a
    // quarter of 1920x96 each way.
    ASSERT_TRUE(still.GetPicture());
    EXPECT_EQ(still.GetPicture()->GetImageSize(), (TImageSize{480, 24}));
    CQVBitmap pixels;
    ASSERT_TRUE(still.GetImage(pixels));
    // Converting here and converting after the serialized trip must give the same pixels.
    EXPECT_EQ(test::PackedPixels(pixels), PixelsOf(still));
}

TEST(Transcoder, MakesH264ThatFfmpegPlays)
{
    const Bubbles clip = Clip(ClipCodec::H264, 1280, 240, 25);
    const Bubbles output = Transcode(TranscodeMode::H264, 320, clip);
    ASSERT_EQ(output.size(), clip.size());
    for (size_t index = 0; index < output.size(); ++index)
    {
        // Key frames are due at 0 and 20 of the 25 frames.
        EXPECT_EQ(output[index].IsKeyFrame(), index % 20 == 0) << index;
        EXPECT_FALSE(CQVBubbleH264(output[index]).GetConfig().empty());
        EXPECT_EQ(output[index].GetTime(), clip[index].GetTime());
    }
    const std::string stream = test::JoinPayloads(output);
    EXPECT_EQ(test::Probe(stream, "stream=width,height"), "320,60\n");
    const auto pictures = test::DecodeWithFfmpeg(stream, 320, 60, "h264");
    ASSERT_EQ(pictures.size(), clip.size());
    // The last picture builds on those since the key frame at 20, so an error that adds up along
    // the way shows here. The limit is lower than for decoding alone, as this picture was coded
    // twice and scaled by other code than the reference.
    EXPECT_GT(test::Psnr(pictures.back(), test::DecodeWithFfmpeg(test::JoinPayloads(clip), 320, 60).back()), 20);
}

TEST(Transcoder, ANewResolutionBringsItsOwnConfiguration)
{
    // Both widths must bring 1280 down to 640 and leave 352 as it is; for 1000, half of 1280 is
    // the first step that fits.
    for (const int width : {-1, 1000})
    {
        const Bubbles output = Transcode(TranscodeMode::H264, width, {test::JpegBubble(1280, 96), test::JpegBubble(352, 288)});
        ASSERT_EQ(output.size(), 2U);
        // Each output is probed by itself, so the second has to describe its size without help
        // from the first.
        EXPECT_EQ(test::Probe(test::JoinPayloads({output[0]}), "stream=width,height"), "640,48\n");
        EXPECT_NE(AsText(CQVBubbleH264(output[0]).GetConfig()), AsText(CQVBubbleH264(output[1]).GetConfig()));
        EXPECT_EQ(test::Probe(test::JoinPayloads({output[1]}), "stream=width,height"), "352,288\n");
    }
}

TEST(Transcoder, MakesJpegAndLeavesAloneWhatNeedsNoWork)
{
    const CQVBubble jpeg = test::JpegBubble(1280, 96);
    const CQVBubble mpeg4 = Clip(ClipCodec::Mpeg4, 800, 96, 1)[0];
    EXPECT_EQ(Describe(Transcode(TranscodeMode::Jpeg, 320, {jpeg}).at(0)), "JPEG 320");
    // A decoded MPEG-4 frame keeps its 800 pixels although 640 was asked for, unlike the JPEG
    // above, which goes from 1280 to 320.
    EXPECT_EQ(Describe(Transcode(TranscodeMode::Jpeg, 640, {mpeg4}).at(0)), "JPEG 800");
    EXPECT_EQ(Describe(Transcode(TranscodeMode::Jpeg, 0, {MxPEGBubble(64, 48)}).at(0)), "JPEG 64");

    CQVBubble sound;
    sound.SetPayload(BubbleType::Wave, AsBytes("pcm"));
    // What is already in the wanted form, or is no video, must come out with the payload it went
    // in with.
    for (const auto& [mode, input] : {std::pair{TranscodeMode::PassThrough, mpeg4},
                                      {TranscodeMode::Jpeg, jpeg},
                                      {TranscodeMode::Jpeg, sound},
                                      {TranscodeMode::H264, sound}})
        EXPECT_EQ(Transcode(mode, 0, {input}).at(0).GetSharedPayload(), input.GetSharedPayload());
}

TEST(VideoPlayer, ShowsAStreamAndAveragesItsJpegSizes)
{
    CQVVideoPlayer player;
    CQVBitmap image;
    // Without a source each of the three must give false or zero.
    EXPECT_FALSE(player.Start() || player.GetNextImage(image) || player.GetAverageFrameSize());

    const auto camera = std::make_shared<CQVBubbleDistributor>();
    const auto show = [&](const CQVBubble& bubble) {
        camera->Add(bubble);
        // A width of 0 stands for an image that did not come in time. GetNextImage hands out an
        // image once, which is why a further call below gives false.
        return test::WaitUntil([&] { return player.GetNextImage(image); }) ? image.GetWidth() : 0;
    };
    player.SetSource(camera, 0, 0, 0, 0);
    ASSERT_TRUE(player.Start());
    const CQVBubble small = test::JpegBubble(64, 48);
    const CQVBubble large = test::JpegBubble(640, 480);
    EXPECT_EQ(show(small), 64);
    EXPECT_TRUE(player.Start());
    EXPECT_EQ(show(large), 640);
    EXPECT_FALSE(player.GetNextImage(image));
    // The first size is the starting average, and each later one counts for one part in eleven:
    // sizes of 1000 and then 12000 bytes would give (10000 + 12000) / 11 = 2000.
    EXPECT_EQ(player.GetAverageFrameSize(), (small.GetLength() * 10 + large.GetLength()) / 11);

    player.Stop();
    // Emptied before the restart, so that the next image can only come from the H.264 frame.
    camera->Clear();
    player.SetSource(camera, 0, 0, 0, 2);
    ASSERT_TRUE(player.Start());
    EXPECT_EQ(show(Clip(ClipCodec::H264, 320, 240, 1)[0]), 160);
    // H.264 frames do not count towards the average, and the restart has dropped the JPEG sizes
    // from before.
    EXPECT_EQ(player.GetAverageFrameSize(), 0U);
}

} // namespace
