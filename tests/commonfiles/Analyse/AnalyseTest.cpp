/*
 * Drives the analysis filters on a frozen clock and checks what they record, index and signal. In
 * the fixture each bubble goes through a source to the switch, then, for video, as a decoded
 * picture into an image buffer; after that the filter under test runs and the outputs are
 * collected. Bubbles carry consecutive numbers, so a recording can be compared as runs of numbers.
 * Two tests let the filter run on its own thread instead and poll while they move the clock. The
 * later tests compare ways of decoding a camera's frames, then check plate lists and the saving of
 * a filter list.
 */
#include "Analyse/MotionMeter.h"
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVBubbleFilterAnalyseDetectionAudio.h"
#include "Analyse/QVBubbleFilterAnalysePlaque.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/Filters/QVCameraDecoding.h"
#include "Bubble/IO/QVListIO.h"
#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Site/QVPlaque.h"
#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "support/Clips.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <ranges>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using Runs = std::vector<std::pair<int, int>>;

namespace
{

constexpr CQVGUID kStream{4, 2};

// Twelve seconds at 25 frames a second, with a key frame each second. A box crosses the top left corner in the sixth.
test::Clip MakeScene()
{
    // The null filter passes pictures through unchanged and gives the chain a first element, so
    // each box can be appended with a leading comma.
    std::string boxes = "null";
    for (int step = 0; step < 5; ++step)
    {
        // Each box stays for five frames: step 0 covers 125 to 129 at x = 0, step 1 covers 130 to
        // 134 at x = 16, and step 4 ends at 149. Both bounds of between are inclusive, hence the +
        // 4.
        const int first = 125 + 5 * step;
        boxes += ",drawbox=" + std::to_string(step % 2 * 16) + ":0:16:24:white:fill:enable='between(n," + std::to_string(first) +
                 "," + std::to_string(first + 4) + ")'";
    }
    // A scene change threshold of 0 keeps the encoder from adding key frames when a box appears,
    // so they stay at multiples of 25. The recording expected to start at frame 50 relies on this.
    return test::MakeClip({.frames = 300,
                           .keyInterval = 25,
                           .source = "color=c=0x303030",
                           .filter = boxes,
                           .encoderOptions = {"-sc_threshold", "0"}});
}

// A stream's pipeline, stepped by hand on a frozen clock. A bubble's timestamp is its number.
class Detection : public testing::Test
{
protected:
    Detection() { m_switch->SetInput(0, m_source); }

    // Has to come before the first Step, which uses m_filter. The filter is kept by pointer only,
    // so it must outlive the steps that follow. A second call prepares the filter again, while the
    // bubble numbers, the recorded runs and the index carry on.
    void Wire(CQVBubbleFilterAnalyseBasic& filter)
    {
        m_filter = &filter;
        filter.SetStream(kStream);
        filter.SetDecodedInput(m_images);
        filter.SetSwitch(m_switch);
        filter.Prepare();
    }

    // The switch runs before the filter, so it handles a bubble with the state that the previous
    // step left: what the filter decides now takes effect from the next bubble on. The clock moves
    // last, so that the whole step happens at the bubble's own time.
    void Step(const CQVBubble& bubble, std::chrono::milliseconds duration = 40ms)
    {
        m_source->Add(bubble);
        m_switch->ThreadStep();
        // Sound never reaches the decoder. A frame that gives no picture yet adds nothing to the
        // buffer, but the filter is still stepped.
        if (CQVBubble picture; IsVideoType(bubble.GetType()) && m_decoder.Decode(bubble, picture))
            m_images->Add(picture);
        m_filter->ThreadStep();
        Collect();

        // Only changes are noted: one undefined step, five at 0, two at 1 and three at 0 give
        // "?010". The digit is right for values from 0 to 9.
        const CQVInputLogic& point = *m_filter->GetIO(0);
        const char state = point.IsRawUndefined() ? '?' : static_cast<char>('0' + point.GetRawValue());
        if (!m_pointStates.ends_with(state))
            m_pointStates += state;
        m_clock.Advance(duration);
    }

    void Play(const test::Clip& clip)
    {
        for (const test::ClipFrame& frame : clip.frames)
        {
            CQVBubbleH264 bubble;
            bubble.Stamp(kStream, m_count++);
            bubble.SetFrame(AsBytes(clip.config), AsBytes(frame.bytes));
            Step(bubble);
        }
    }

    // Pictures come 200 ms apart, which is more than the 166 ms that the motion test expects
    // between analysed images, so none is passed over for coming too early.
    void Show(int width, TColor color, int times)
    {
        CQVBitmap picture;
        picture.Create(width, 90);
        picture.Fill(color);
        while (times-- > 0)
        {
            CQVBubbleBitmap bubble;
            bubble.Stamp(kStream, m_count++);
            bubble.SetImage(picture);
            Step(bubble, 200ms);
        }
    }

    // Both cursors persist between calls, so bubbles read once are not counted again. A number
    // that follows on extends the last run, and a gap opens a new one: 0, 50, 51, 52 become {0, 0}
    // and {50, 52}.
    void Collect()
    {
        for (CQVBubble bubble; m_switch->GetOutput(0)->ReadNext(bubble, m_recordCursor);)
        {
            const int number = static_cast<int>(bubble.GetTimestamp());
            if (m_recorded.empty() || m_recorded.back().second != number - 1)
                m_recorded.emplace_back(number, number);
            m_recorded.back().second = number;
        }
        for (CQVBubble bubble; m_filter->GetOutput(0)->ReadNext(bubble, m_indexCursor);)
            m_index.push_back(bubble);
    }

    // Whatever the switch gives out on a flush is collected before the runs are compared, so tests
    // call this rather than read m_recorded, which could lack the end of the last run.
    const Runs& Recorded()
    {
        m_switch->Flush();
        Collect();
        return m_recorded;
    }

    // Declared first, so that it is built before and destroyed after everything below that reads
    // the time.
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    DistributorPtr m_source = std::make_shared<CQVBubbleDistributor>();
    std::shared_ptr<CQVBubbleFilterSwitch> m_switch = std::make_unique<CQVBubbleFilterSwitch>();
    std::shared_ptr<CQVBubbleImageBuffer> m_images = std::make_shared<CQVBubbleImageBuffer>();
    CQVBubbleFilterVideoDecoder m_decoder;
    CQVBubbleFilterAnalyseDetection m_motion;
    CQVBubbleFilterAnalyseBasic* m_filter = nullptr;

    int m_count = 0;
    CQVRingCursor m_recordCursor;
    CQVRingCursor m_indexCursor;
    Runs m_recorded;
    std::vector<CQVBubble> m_index;
    std::string m_pointStates;
};

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;

} // namespace

TEST_F(Detection, MotionIsRecordedWithItsWindowsAndIndexed)
{
    Wire(m_motion);
    Play(MakeScene());

    // The first key frame stands for the still scene. Motion lasts from frame 125 to 150, and each window is 75 frames.
    ASSERT_EQ(Recorded().size(), 2U);
    EXPECT_EQ(Recorded()[0], std::pair(0, 0));
    // 125 - 75 = 50, which is itself a key frame (2 * 25), so the run can be decoded from its
    // first frame.
    EXPECT_EQ(Recorded()[1].first, 50);
    // 150 + 75 = 225. The six frames above that leave room for motion that is noticed later than
    // it happens, as pictures are not analysed at each frame.
    EXPECT_THAT(Recorded()[1].second, testing::AllOf(testing::Ge(225), testing::Le(231)));
    EXPECT_EQ(m_pointStates, "?010");

    // A record starts with three 32-bit integers, the kind, the width and the height, and goes on
    // with three bytes a pixel, 3600 here. Only the first of the seven records has kind 1.
    std::string kinds;
    for (const CQVBubble& record : m_index)
    {
        ByteReader payload(record.GetPayload());
        kinds += std::to_string(payload.I32());
        EXPECT_EQ(payload.I32(), 40);
        EXPECT_EQ(payload.I32(), 30);
        EXPECT_EQ(payload.Remaining(), 40U * 30 * 3);
        EXPECT_EQ(record.GetType(), BubbleType::VideoIndex);
        EXPECT_EQ(record.GetSourceGUID(), kStream);
    }
    ASSERT_EQ(kinds, "1000000");
    // Times count units of 100 ns, so 2,000,000 is 200 ms. At 40 ms a frame, four frames make only
    // 160 ms, and the fifth is the first to pass 166.
    EXPECT_EQ(m_index[1].GetTime() - m_index[0].GetTime(), 2'000'000U) << "the first image at least 166 ms later";
}

TEST_F(Detection, MotionUnderAnExcludedAreaRecordsNothing)
{
    // The removed corner holds the whole path of the box, so the scene that recorded motion in the
    // previous test now leaves only its first key frame.
    CQVMask mask = m_motion.GetMask();
    mask.RemoveArea(0, 0, 25'000, 25'000);
    m_motion.SetMask(mask);
    Wire(m_motion);
    Play(MakeScene());
    EXPECT_EQ(Recorded(), (Runs{{0, 0}}));
    EXPECT_THAT(m_index, IsEmpty());
    EXPECT_EQ(m_pointStates, "?0");
}

TEST_F(Detection, StoreAllStillIndexesButAnInactiveAnalysisDoesNot)
{
    m_motion.SetStoreAll(true);
    Wire(m_motion);
    Show(160, kBlack, 5);
    Show(160, kWhite, 5);
    // Ten pictures with a single change between them give two index entries, although everything
    // is recorded.
    EXPECT_EQ(m_index.size(), 2U);

    m_motion.SetStoreAll(false);
    m_motion.SetAnalyseActive(false);
    Wire(m_motion);
    Show(160, kBlack, 5);
    EXPECT_EQ(m_index.size(), 2U);
    // The numbers went on from 10 after the second Wire, so one run shows that all fifteen bubbles
    // were recorded, the last five by an inactive analysis with SetStoreAll off.
    EXPECT_EQ(Recorded(), (Runs{{0, 14}}));
}

TEST_F(Detection, OnlyADefinedConditionHoldsTheRecordingOff)
{
    CQVInputLogic condition;
    CQVListIOBasic points;
    points.Add(&condition);
    m_motion.SetCondition(condition.GetGUID());
    m_motion.BindPoints(points);
    m_motion.SetStoreAll(true);
    Wire(m_motion);

    Show(160, kBlack, 5);
    condition.SetValue(0);
    Show(160, kBlack, 5);
    condition.SetValue(1);
    Show(160, kBlack, 5);
    // Undefined, the condition lets bubbles 0 to 4 through. Each change shows one bubble late
    // because the switch steps before the filter: bubble 5 still passes after the value became 0,
    // and bubble 10 is still held off after it became 1.
    EXPECT_EQ(Recorded(), (Runs{{0, 5}, {11, 14}}));
}

TEST_F(Detection, SurvivesANewSizeARestartedPipelineAndAClockSetBack)
{
    Wire(m_motion);
    Show(160, kBlack, 5);
    Show(320, kWhite, 5);
    EXPECT_EQ(m_pointStates, "?0") << "a new size is a new reference";

    // These five pictures are all alike, so the one rise to 1 can only come from comparing them
    // with the white ones seen before the reset.
    m_images->Reset();
    Show(320, kBlack, 5);
    EXPECT_EQ(m_pointStates, "?010");

    // One hour back. The black pictures that follow change nothing, and the turn to white must be
    // noticed although its times lie before those already seen.
    m_clock.SetWallTimeMs(platform::WallTimeMs() - 3'600'000);
    Show(320, kBlack, 3);
    Show(320, kWhite, 5);
    EXPECT_EQ(m_pointStates, "?01010");

    // No picture comes during these 12 s, so the level goes from 0 to undefined, which is not the
    // same as "no motion".
    m_clock.Advance(6s);
    m_motion.ThreadStep();
    m_clock.Advance(6s);
    m_motion.ThreadStep();
    EXPECT_TRUE(m_motion.GetIO(0)->IsRawUndefined());
}

TEST_F(Detection, VideoAlertWatchesTheCentreAndRecordsNothing)
{
    // Wired in place of m_motion. The box in the corner, which the motion filter records, leaves
    // the alert at 0; only a change of the whole picture raises it.
    CQVBubbleFilterAnalyseAlerteVideo alert;
    Wire(alert);
    Play(MakeScene());
    EXPECT_EQ(m_pointStates, "?0");
    Show(320, kBlack, 5);
    Show(320, kWhite, 5);
    EXPECT_EQ(m_pointStates, "?010");
    EXPECT_THAT(m_index, IsEmpty());
}

// The thread sleeps until a picture comes or the silence is due, and a camera that goes silent sends none.
TEST_F(Detection, ASleepingThreadStillLetsTheLevelOfASilentCameraGo)
{
    // Nothing is stepped here: the filter's own thread reads the buffer, while the test adds
    // pictures and moves the clock. It repeats both until the point is defined, since one picture
    // may not be enough.
    m_motion.SetDecodedInput(m_images);
    m_motion.Start();
    CQVBitmap picture;
    picture.Create(90, 60);
    picture.Fill(kBlack);
    ASSERT_TRUE(test::WaitUntil([&] {
        CQVBubbleBitmap bubble;
        m_clock.Advance(200ms);
        bubble.Stamp(kStream);
        bubble.SetImage(picture);
        m_images->Add(bubble);
        return !m_motion.GetIO(0)->IsRawUndefined();
    }));

    // The thread may still be judging the last pictures when the clock moves, which starts the silence again.
    EXPECT_TRUE(test::WaitUntil([&] {
        m_clock.Advance(1s);
        return m_motion.GetIO(0)->IsRawUndefined();
    }));
    m_motion.Stop();
}

TEST_F(Detection, PreviewThreadPublishesLevelAndMapWhateverTheCondition)
{
    m_motion.SetAnalyseActive(false);
    m_motion.SetDecodedInput(m_images);
    m_motion.StartPreview();

    CQVBitmap picture;
    picture.Create(90, 60);
    CQVBubble preview;
    CQVRingCursor cursor;
    ASSERT_TRUE(test::WaitUntil([&] {
        // White at counts 0, 3 and 6, black at the two between, so changes keep coming and the
        // test does not depend on the thread catching a particular picture.
        picture.Fill(m_count++ % 3 ? kBlack : kWhite);
        CQVBubbleBitmap bubble;
        m_clock.Advance(200ms);
        bubble.Stamp(kStream);
        bubble.SetImage(picture);
        m_images->Add(bubble);
        // Previews made before a change may carry a lower level, so polling goes on until one
        // shows 255. The payload is read only if a preview arrived.
        return m_motion.GetOutput(1)->ReadNext(preview, cursor) && ByteReader(preview.GetPayload()).U32() == 255;
    }));
    m_motion.StopPreview();

    EXPECT_EQ(preview.GetType(), BubbleType::VideoIndexConfig);
    // The level takes the first four bytes. A 32-bit length and an encoded image of that many
    // bytes follow, with half the picture's width and height: 45 x 30 for 90 x 60.
    ByteReader payload(preview.GetPayload().subspan(4));
    CQVBitmap map;
    ASSERT_TRUE(map.Load(payload.Bytes(payload.U32())));
    EXPECT_EQ(std::pair(map.GetWidth(), map.GetHeight()), std::pair(45, 30));
    EXPECT_TRUE(m_motion.GetIO(0)->IsRawUndefined());
}

TEST_F(Detection, AToneIsRecordedWithItsWindows)
{
    CQVBubbleFilterAnalyseDetectionAudio sound;
    sound.SetInput(0, m_source);
    Wire(sound);
    // The clock sets the pace, not the amount of sound: each block holds only two samples but
    // stands for 100 ms, so 120 blocks make 12 s.
    for (int block = 0; block < 120; ++block)
    {
        CQVBuffer samples;
        // -32768 has no positive counterpart in 16 bits, so the loudest value also checks how the
        // filter takes a magnitude.
        ByteWriter(samples).I16(100).I16(block >= 50 && block < 53 ? -32768 : -4200); // the latter is just at the threshold
        CQVBubbleAudio bubble;
        bubble.Stamp(kStream, block);
        bubble.SetAudio(BubbleType::Wave, {8000, 16, 1}, samples);
        Step(bubble, 100ms);
    }
    // The tone starts at 50 * 100 ms = 5.0 s and its last block comes at 5.2 s, so the recording
    // runs from 2.0 s to 8.2 s.
    EXPECT_EQ(Recorded(), (Runs{{20, 82}})); // from the block that holds the time 3 s before the tone to the one 3 s after it
    // There is no leading '?': unlike motion, sound has a level from its first block.
    EXPECT_EQ(m_pointStates, "010");
    ASSERT_EQ(m_index.size(), 3U);
    EXPECT_EQ(m_index[0].GetType(), BubbleType::AudioIndex);
    // The length is given because the second byte is zero and would end a plain C string.
    EXPECT_EQ(AsText(m_index[0].GetPayload()), std::string_view("\xFF\0", 2));
}

// Blocks of sound are stamped at the end of their last sample. The recording of a tone holds its whole 3 s on either side: from
// the first sample of the first detected block back, and from the last sample of the last detected block on, whatever the
// length of the blocks.
TEST_F(Detection, ASoundIsRecordedWithItsWholeWindowsOnEitherSide)
{
    // 3 s is exactly 150 blocks of 20 ms, but has to be rounded up to 47 blocks of 64 ms and 22 of
    // 140 ms.
    for (const int blockMs : {20, 64, 140})
    {
        SCOPED_TRACE(blockMs);
        const int blocks = 12'000 / blockMs;
        const int toneFrom = blocks / 2;
        // Block numbers start at 0 again for each length, so the switch, the source, the cursors
        // and the runs are all renewed; a leftover run would spoil the comparison.
        m_switch = std::make_unique<CQVBubbleFilterSwitch>();
        m_switch->SetInput(0, m_source = std::make_shared<CQVBubbleDistributor>());
        m_recordCursor = {};
        m_indexCursor = {};
        m_recorded.clear();
        CQVBubbleFilterAnalyseDetectionAudio sound;
        sound.SetInput(0, m_source);
        Wire(sound);
        std::vector<uint64_t> ends;
        for (int block = 0; block < blocks; ++block)
        {
            // Moved before the stamp because a block is stamped at its end, which is why Step adds
            // no time of its own below.
            m_clock.Advance(std::chrono::milliseconds(blockMs)); // the time of its last sample
            CQVBuffer samples;
            // At 8000 Hz a millisecond has 8 samples. The tone swings between -30000 and 30000,
            // and all other blocks are silent.
            for (int sample = 0; sample < 8 * blockMs; ++sample)
                ByteWriter(samples).I16(block >= toneFrom && block < toneFrom + 3 ? 30000 * (sample % 2 * 2 - 1) : 0);
            CQVBubbleAudio bubble;
            bubble.Stamp(kStream, block);
            bubble.SetAudio(BubbleType::Wave, {8000, 16, 1}, samples);
            ends.push_back(bubble.GetTime());
            Step(bubble, 0ms);
        }
        const Runs recorded = Recorded();
        ASSERT_EQ(recorded.size(), 1U);
        const auto [first, last] = recorded[0];
        const uint64_t block = MillisecondsToFileTime(blockMs);
        // Taking a block off both stamps compares starts with starts. With 140 ms blocks the tone
        // starts in block 42: 21 blocks before it give only 2.94 s, 22 give 3.08 s, so block 20 is
        // the first recorded. The upper bounds below allow less than one block beyond the 3 s.
        const double before = static_cast<double>(ends[toneFrom] - block - (ends[first] - block)) / kFileTimePerSecond;
        const double after = static_cast<double>(ends[last] - ends[toneFrom + 2]) / kFileTimePerSecond;
        EXPECT_GE(before, 3.0);
        EXPECT_LT(before, 3.0 + blockMs / 1000.0);
        EXPECT_GE(after, 3.0);
        EXPECT_LT(after, 3.0 + blockMs / 1000.0);
    }
}

enum class Decoding
{
    Everything,
    LeavingOut, // frames that no other refers to, while nobody would take their pictures
    Waiting,    // and frames wait until a detection would take a picture of theirs
};

struct DetectionRun
{
    std::vector<std::tuple<int, uint64_t, std::string>> analysed; // after which frame, the picture's time, the thumbnail
    int pictures = 0;                                             // that the decoder gave, frame by frame
    size_t decoded = 0;                                           // frames handed to the decoder
    int wakeUps = 0;                                              // frames after which the decoder decoded
};

// Plays the clip at 40 ms a frame and lets the meter look at the buffer after each one. Runs made
// with different decoding modes can then be compared picture by picture.
DetectionRun Detect(const test::Clip& clip, Decoding decoding)
{
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const auto images = std::make_shared<CQVBubbleImageBuffer>();
    CQVBubbleFilterVideoDecoder decoder;
    // Passing the buffer is what lets the decoder leave frames out; null gives the run that the
    // others are measured against.
    decoder.ConfigureForCamera(decoding == Decoding::Everything ? nullptr : images);
    CQVCameraDecoding waiting(decoder, images);
    MotionMeter meter;
    DetectionRun run;
    // Times are kept relative to this, so that runs made one after the other can be compared.
    const uint64_t start = GetCurrentFileTime();
    for (int index = 0; index < std::ssize(clip.frames); ++index)
    {
        CQVBubbleH264 bubble;
        bubble.Stamp(kStream);
        bubble.SetFrame(AsBytes(clip.config), AsBytes(clip.frames[static_cast<size_t>(index)].bytes));
        // Feed tells how many frames the call decoded: 0 while it holds them back, several when it
        // catches up. The other modes count one a frame, and only they fill run.pictures.
        const size_t decoded = decoding == Decoding::Waiting ? waiting.Feed(&bubble) : 1;
        if (CQVBubble picture; decoding != Decoding::Waiting && decoder.Decode(bubble, picture))
        {
            images->Add(picture);
            ++run.pictures;
        }
        run.decoded += decoded;
        run.wakeUps += decoded > 0;
        (void)meter.Measure(*images, 166);
        // A time of 0 means that nothing has been measured yet, and an unchanged time that the
        // meter kept its picture. Each picture is thus noted once, with the frame after which it
        // was taken.
        if (const MotionMeter::TThumbnail& current = meter.GetCurrent();
            current.time != 0 && (run.analysed.empty() || std::get<1>(run.analysed.back()) != current.time - start))
            run.analysed.emplace_back(index, current.time - start, std::string(current.pixels.GetText()));
        clock.Advance(40ms);
    }
    return run;
}

// A camera's decoder leaves out the frames that no other refers to while the detection wants none of their time, and lets
// frames wait until the detection would take one of their pictures, dropping those before a key frame; the detection sees
// exactly what it saw with every frame decoded, after the same frames.
TEST(MotionMeter, SeesTheSamePicturesWhenTheDecoderLeavesOutOrHoldsBackWhatNobodyTakes)
{
    const test::LogCapture log;
    // In the first clip no frame refers to a B picture, so those can be left out. In the second
    // each P picture builds on the one before it, so frames can only be held back.
    for (const auto& [name, options] :
         {std::pair{"B pictures", test::ClipOptions{.frames = 100,
                                  .keyInterval = 25,
                                  .encoderOptions = {"-bf", "2", "-b_strategy", "0", "-b-pyramid", "none"}}},
          {"P pictures", test::ClipOptions{.frames = 100, .keyInterval = 25, .encoderOptions = {"-bf", "0"}}}})
    {
        const test::Clip clip = test::MakeClip(options);
        // Reads the value that follows "-bf", so that option has to stay first in both lists.
        const bool reorders = options.encoderOptions[1] != "0";
        const DetectionRun whole = Detect(clip, Decoding::Everything);
        const DetectionRun lighter = Detect(clip, Decoding::LeavingOut);
        const DetectionRun waiting = Detect(clip, Decoding::Waiting);
        // At one picture every 200 ms, 4 s give about 20. The minimum keeps the comparisons below
        // from passing on next to nothing.
        EXPECT_GE(whole.analysed.size(), 15U) << name;
        // Leaving a frame out may delay a reordered picture to a later call.
        const auto pictures = [](const DetectionRun& run) {
            return run.analysed |
                   std::views::transform([](const auto& each) { return std::pair(std::get<1>(each), std::get<2>(each)); });
        };
        EXPECT_TRUE(std::ranges::equal(pictures(lighter), pictures(whole))) << name;
        // Here the frame numbers are compared too: holding frames back may not make the detection
        // see a picture any later.
        EXPECT_TRUE(waiting.analysed == lighter.analysed) << name;
        EXPECT_EQ(lighter.pictures < whole.pictures, reorders) << name;
        // The full run counts one wake-up a frame, 100 in all, so the waiting one must stay under
        // 50 for the P clip.
        EXPECT_EQ(waiting.wakeUps < whole.wakeUps / 2, !reorders) << name << " " << waiting.wakeUps;
        EXPECT_EQ(waiting.decoded < clip.frames.size(), !reorders) << name << " the frames before a key frame that nobody takes";
    }
    EXPECT_FALSE(log.Contains("failed")) << log.Text();
}

// A reader of the newest image who comes while frames wait gets the newest frame's picture, as if each had been decoded.
TEST(CameraDecoding, AReaderOfTheNewestImageGetsTheNewestFrameWhileFramesWait)
{
    // With one key frame and no B pictures, the newest frame can be decoded only after all those
    // held before it.
    const test::Clip clip = test::MakeClip({.frames = 30, .keyInterval = 30, .encoderOptions = {"-bf", "0"}});
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const auto images = std::make_shared<CQVBubbleImageBuffer>();
    const auto input = std::make_shared<CQVBubbleDistributor>();
    CQVBubbleFilterVideoDecoder decoder;
    decoder.ConfigureForCamera(images);
    CQVCameraDecoding decoding(decoder, images);
    CQVRingCursor cursor;
    std::atomic<int> read = 0;
    std::atomic<int> waiting = 0;
    // Without a new frame it feeds null, so that held frames can still be decoded when a reader
    // woke the thread. The count in waiting is written before read goes up, so a test that sees
    // the new read also sees the waiting that belongs to it.
    CQVThread thread{"decoder", [&] {
                         CQVBubble frame;
                         const bool received = input->ReadNextSynchronized(frame, cursor);
                         const bool decoded = decoding.Feed(received ? &frame : nullptr) > 0;
                         if (received)
                         {
                             waiting = decoded ? 0 : waiting + 1;
                             ++read;
                         }
                         return decoded || received;
                     }};
    thread.WakeOn(input->GetWakeSource());
    // The test adds no frame while it waits for its image, so the reader itself has to be able to
    // wake the thread.
    thread.WakeOn(images->GetReaderWakeSource());
    thread.Start();

    MotionMeter meter;
    std::optional<uint64_t> newest, shown;
    for (int index = 0; index < std::ssize(clip.frames) && !shown; ++index)
    {
        CQVBubbleH264 bubble;
        bubble.Stamp(kStream);
        bubble.SetFrame(AsBytes(clip.config), AsBytes(clip.frames[static_cast<size_t>(index)].bytes));
        input->Add(bubble);
        ASSERT_TRUE(test::WaitUntil([&] { return read == index + 1; }));
        (void)meter.Measure(*images, 166);
        // With two frames or more held, a picture of an older one would carry a different time and
        // fail the comparison at the end.
        if (waiting >= 2)
        {
            CQVBubble image;
            CQVBubbleImageBuffer::Sequence seen = 0;
            ASSERT_TRUE(images->GetLastBitmap(image, seen));
            newest = bubble.GetTime();
            shown = image.GetTime();
        }
        clock.Advance(40ms);
    }
    thread.Stop();
    // Two empty optionals compare equal, so without this check the test would pass when no frame
    // was ever held.
    ASSERT_TRUE(shown) << "no frame waited";
    EXPECT_EQ(shown, newest);
}

TEST(PlateScenario, PulsesByTheListsThatStillExist)
{
    CQVListPlaque lists;
    CQVPlaque& staff = *lists.AddNew();
    staff.AddPlate("AB-1");
    lists.AddNew()->AddPlate("CD-2");
    CQVBubbleFilterAnalysePlaque scenario;
    scenario.AddPlateList(staff);
    const auto reads = std::make_shared<CQVBubbleDistributor>();
    scenario.SetInput(0, reads);

    // Gives the scenario one plate and joins the type names of all points that are then set. A
    // second pulse would lengthen the text, so each comparison also proves that only one point
    // fired.
    const auto check = [&](std::string_view plate) {
        CQVBubblePlate read;
        read.Stamp(kStream);
        read.SetPlate(plate, 90, {});
        reads->Add(read);
        scenario.ThreadStep();
        std::string pulses;
        for (int index = 0; CQVInputLogic* point = scenario.GetIO(index); ++index)
        {
            point->ReadIn();
            pulses += point->GetValue() ? point->GetTypeName() : "";
            point->WriteOut();
        }
        return pulses;
    };
    // Matching ignores case. CD-2 is in an existing list, but not in one that the scenario was
    // given, so it counts as unrecognized.
    EXPECT_EQ(check("ab-1"), "plate.recognized");
    EXPECT_EQ(check("CD-2"), "plate.unrecognized");
    lists.Delete(&staff);
    // Has to follow the deletion before the next step, so that the scenario goes on with the lists
    // that remain.
    scenario.ResolvePlateLists(lists);
    EXPECT_EQ(check("AB-1"), "plate.unrecognized");
}

TEST(FilterList, KeepsSettingsIdentitiesAndFiltersOfUnknownTypes)
{
    CQVListPlaque lists;
    CQVListBubbleFilterAnalyse saved;
    // The order counts: the filters are fetched by position further down, motion at 0, the video
    // alert at 2 and the plate scenario at 3.
    for (const AnalyseType type : {AnalyseType::Motion, AnalyseType::Sound, AnalyseType::VideoAlert, AnalyseType::PlateScenario})
    {
        CQVBubbleFilterAnalyseBasic& filter = *saved.CreateByType(type);
        filter.SetStream(kStream);
        filter.SetName("Entrée");
    }
    auto& motion = dynamic_cast<CQVBubbleFilterAnalyseDetection&>(*saved.GetAt(0));
    CQVMask mask;
    mask.AddArea(0, 0, 50'000, 50'000);
    motion.SetMask(mask);
    motion.SetLevel(12);
    motion.SetStoreAll(true);
    motion.SetCondition({9, 9});
    dynamic_cast<CQVBubbleFilterAnalyseAlerteVideo&>(*saved.GetAt(2)).SetFrameInterval(500);
    dynamic_cast<CQVBubbleFilterAnalysePlaque&>(*saved.GetAt(3)).AddPlateList(*lists.AddNew());

    CQVTVX tree;
    saved.SaveTVX(tree);
    {
        // The branch stays open until the end of the block, so TYPE and PORT land inside it. No
        // filter is made for this type, which is why four are expected after loading.
        const auto branch = tree.WriteBranch("FILTER");
        tree.AddInt("TYPE", 15);
        tree.AddInt("PORT", 9090);
    }
    CQVListBubbleFilterAnalyse loaded;
    loaded.LoadTVX(tree);
    // Connects the loaded scenario to the lists in memory, so that the check below finds the very
    // list that was added before saving.
    loaded.BindPlateLists(lists);

    ASSERT_EQ(loaded.GetSize(), 4);
    for (const auto& before : saved)
    {
        const CQVBubbleFilterAnalyseBasic& after = *loaded.Find(before->GetType(), kStream);
        EXPECT_EQ(after.GetGUID(), before->GetGUID());
        EXPECT_EQ(after.GetIO(0)->GetGUID(), before->GetIO(0)->GetGUID());
        EXPECT_EQ(after.GetIO(0)->GetOwnerName(), "Entrée");
    }
    const auto& reloaded = dynamic_cast<CQVBubbleFilterAnalyseDetection&>(*loaded.GetAt(0));
    EXPECT_EQ(reloaded.GetMask(), mask);
    // The interval was never set, so its 0 is the default carried through; the other three differ
    // from what a new filter would be expected to hold by chance.
    EXPECT_EQ(
        std::tuple(reloaded.GetLevel(), reloaded.GetStoreAll(), reloaded.GetNoDetectInterval(), reloaded.GetConditionGUID()),
        std::tuple(12, true, 0U, CQVGUID{9, 9}));
    EXPECT_EQ(dynamic_cast<CQVBubbleFilterAnalyseAlerteVideo&>(*loaded.GetAt(2)).GetFrameInterval(), 500U);
    EXPECT_THAT(dynamic_cast<CQVBubbleFilterAnalysePlaque&>(*loaded.GetAt(3)).GetPlateLists(), ElementsAre(lists.GetAt(0)));

    // No stream exists any more. Three of the four filters are written again, and the branch of
    // the unknown type still comes last, recognized by its port. Four entries in all also show
    // that saving replaced the old branches instead of adding to them.
    loaded.BindVideoStreams([](CQVGUID) { return false; });
    loaded.SaveTVX(tree);
    std::vector<int> typesAndPorts;
    tree.ForEachBranch("FILTER", [&] { typesAndPorts.push_back(tree.GetIntOr("PORT", tree.GetIntOr("TYPE", 0))); });
    EXPECT_THAT(typesAndPorts, ElementsAre(2, 3, 8, 9090));
}
