#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "Bubble/Filters/RecordingBatches.h"
#include "System/QVExceptionHandler.h"
#include "System/QVTime.h"
#include "System/Thread/QVEvent.h"
#include "System/Thread/Sleeper.h"
#include "platform/Clock.h"
#include "support/Bubbles/Bubbles.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

struct ObservedSwitch : CQVBubbleFilterSwitch
{
    using CQVBubbleFilterSwitch::GetThread;
};

// Frame n has the time 100 n ms.
class Switch : public testing::Test
{
protected:
    Switch()
    {
        m_switch.SetInput(0, m_input);
        m_switch.GetOutput(0)->SetMaxAge(0);
    }

    static uint64_t TimeOf(int frame) { return test::kClipStart + MillisecondsToFileTime(100 * frame); }

    // All at once, so that a running switch takes either none or all of them.
    void AddUpTo(int last)
    {
        std::vector<CQVBubble> bubbles;
        for (; m_next <= last; ++m_next)
        {
            CQVBubble bubble = test::NumberedBubble(m_next, m_next % m_keyInterval == 0);
            bubble.SetTimes(TimeOf(m_next) + m_pause, 0);
            bubbles.push_back(std::move(bubble));
        }
        m_input->Add(std::move(bubbles));
    }

    void FeedUpTo(int last)
    {
        AddUpTo(last);
        EXPECT_TRUE(m_switch.ThreadStep());
        EXPECT_FALSE(m_switch.ThreadStep());
    }

    // Such as "20-44 60-60".
    std::string Recorded() const
    {
        const std::vector<CQVBubble> bubbles = test::ReadAll(*m_switch.GetOutput(0));
        std::string runs;
        for (size_t index = 0; index < bubbles.size(); ++index)
        {
            const int64_t number = bubbles[index].GetTimestamp();
            if (index == 0 || bubbles[index - 1].GetTimestamp() != number - 1)
                runs += (index ? " " : "") + std::to_string(number) + "-";
            if (index + 1 == bubbles.size() || bubbles[index + 1].GetTimestamp() != number + 1)
                runs += std::to_string(number);
        }
        return runs;
    }

    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    const DistributorPtr m_input = std::make_shared<CQVBubbleDistributor>(0, 0);
    ObservedSwitch m_switch;
    int m_keyInterval = 20;
    int m_next = 0;
    uint64_t m_pause = 0; // added to the times of the frames to come
};

TEST_F(Switch, TheGateClosesAtOnceAndOpensOnAKeyFrame)
{
    FeedUpTo(4);
    m_switch.SetEnabled(false);
    FeedUpTo(25);
    m_switch.SetEnabled(true);
    FeedUpTo(45);
    EXPECT_EQ(Recorded(), "0-4 40-45");
}

TEST_F(Switch, RecordsFromTheKeyFrameBeforeThePreWindowToTheEndOfThePostWindow)
{
    m_switch.Configure(SwitchMode::Event, 1000, 2000);
    m_switch.Configure(SwitchMode::Event, 0, 0); // the windows never shrink
    FeedUpTo(68);
    m_switch.Trigger(TimeOf(69), true, 1, 1); // newer than anything held
    FeedUpTo(150);
    EXPECT_EQ(Recorded(), "");

    m_switch.Trigger(TimeOf(147), true, 1, 1);
    FeedUpTo(300);
    EXPECT_EQ(Recorded(), "120-166");
}

TEST_F(Switch, AnEventIsRecordedToItsLastFrameWhenTheStreamFallsSilent)
{
    m_switch.Configure(SwitchMode::Event, 0, 2000);
    FeedUpTo(47);
    m_switch.Trigger(TimeOf(47), true, 0, 0);
    m_switch.ThreadStep();
    EXPECT_EQ(Recorded(), "40-47"); // at once, for a crash must not lose an event that has begun

    m_clock.Advance(std::chrono::seconds(2));
    m_switch.ThreadStep();
    EXPECT_EQ(Recorded(), "40-47");
    FeedUpTo(50);
    EXPECT_EQ(Recorded(), "40-50");
    FeedUpTo(150);
    EXPECT_EQ(Recorded(), "40-66");
}

// The wall clock set back or ahead by a year, or by 30 s, within a post-window of 2 s: the stream's times take the step at once,
// and the window still ends 2 s of the stream after its event, neither held open until the next event nor cut at the step. The
// frame that crosses the step counts as if it had come at once after the one before, so the window keeps one frame more.
TEST_F(Switch, AStepOfTheClockWithinThePostWindowMovesItsEnd)
{
    constexpr uint64_t kYear = MillisecondsToFileTime(365ULL * 24 * 3600 * 1000);
    constexpr uint64_t kHalfMinute = MillisecondsToFileTime(30'000);
    m_switch.Configure(SwitchMode::Event, 0, 2000);
    int at = 47;
    for (const uint64_t step : {0 - kYear, kYear, 0 - kHalfMinute, kHalfMinute})
    {
        FeedUpTo(at);
        m_switch.Trigger(TimeOf(at) + m_pause, true, 0, 0);
        FeedUpTo(at + 5);
        m_pause += step;
        FeedUpTo(at + 100);
        at += 200;
    }
    EXPECT_EQ(Recorded(), "40-67 240-267 440-467 640-667");
}

// What a later event marks before frames that have gone out never follows them: the recording would go back in time.
TEST_F(Switch, AnEventGoesOutAtOnceAndNothingOlderFollowsIt)
{
    m_switch.Configure(SwitchMode::Event, 0, 0);
    FeedUpTo(47);
    m_switch.Trigger(TimeOf(45), false, 0, 0);
    m_switch.ThreadStep();
    EXPECT_EQ(Recorded(), "40-45");

    m_switch.Trigger(TimeOf(30), false, 0, 0);
    m_switch.Trigger(TimeOf(46), false, 0, 1);
    FeedUpTo(200);
    EXPECT_EQ(Recorded(), "40-47");
}

TEST_F(Switch, CountsMarkNeighboursButNeverTheOldest)
{
    m_keyInterval = 1;
    m_switch.Configure(SwitchMode::Event, 0, 0);
    FeedUpTo(4);
    m_switch.Trigger(TimeOf(3), false, 5, 3);
    FeedUpTo(50);
    EXPECT_EQ(Recorded(), "1-6");
}

TEST_F(Switch, FlushLetsOutWhatIsMarkedAndResetDropsIt)
{
    m_switch.Configure(SwitchMode::Event, 0, 0);
    FeedUpTo(25);
    m_switch.MarkKeyFrameBefore(TimeOf(24));
    m_switch.MarkKeyFrameBefore(TimeOf(26));
    m_switch.Flush();
    EXPECT_EQ(Recorded(), "20-20");

    FeedUpTo(45);
    m_switch.Trigger(TimeOf(45), true, 1, 1);
    m_switch.Reset();
    FeedUpTo(46);
    m_switch.Flush();
    EXPECT_EQ(Recorded(), "20-20");
}

TEST_F(Switch, AStreamWithoutKeyFramesOverflowsAndStillRecordsWhatIsMarked)
{
    const test::LogCapture log;
    m_input->SetStreamGUID({3, 4});
    m_keyInterval = 1000;
    m_switch.Configure(SwitchMode::Event, 0, 0);
    FeedUpTo(120);
    m_switch.Trigger(TimeOf(2), false, 0, 0);
    EXPECT_FALSE(log.Contains("fifo overflow"));
    FeedUpTo(130);
    EXPECT_TRUE(log.Contains("fifo overflow stream '3-4'"));
    EXPECT_EQ(Recorded(), "0-2");
}

// Like blocks of sound, each of which is a key frame: the window holds ten whole seconds, from the block that holds its start.
TEST_F(Switch, ThePreWindowStopsAtTenSeconds)
{
    m_keyInterval = 1;
    m_switch.Configure(SwitchMode::Event, 20'000, 300);
    FeedUpTo(200);
    m_switch.Trigger(TimeOf(200), true, 0, 0);
    FeedUpTo(400);
    EXPECT_EQ(Recorded(), "100-204");

    m_switch.Reset();
    FeedUpTo(600);
    m_switch.Trigger(TimeOf(600) - MillisecondsToFileTime(50), true, 0, 0);
    FeedUpTo(800);
    EXPECT_EQ(Recorded(), "100-204 499-604");
}

// Like a camera's ring: its producer comes back from a hold-up first and adds while the switch's thread still waits its turn.
TEST_F(Switch, AStarvedSwitchLosesNothingWithinItsInputsBoundsAndReportsWhatItLoses)
{
    const test::LogCapture log;
    m_input->SetStreamGUID({3, 4});
    m_input->SetMaxCount(1000);
    m_input->SetMaxAge(1000);
    const auto add = [this](int last) {
        for (; m_next <= last; ++m_next)
            m_input->Add(test::NumberedBubble(m_next, m_next % m_keyInterval == 0));
    };
    FeedUpTo(0);
    add(2);
    m_clock.Advance(std::chrono::seconds(5));
    add(40);
    EXPECT_TRUE(m_switch.ThreadStep());
    EXPECT_EQ(Recorded(), "0-40");

    m_input->Clear(); // the camera connects again, and its thread is back first
    add(42);
    m_clock.Advance(std::chrono::seconds(5));
    add(45);
    EXPECT_TRUE(m_switch.ThreadStep());
    EXPECT_EQ(Recorded(), "0-45");

    CQVRingCursor store;
    CQVBubble bubble;
    while (m_switch.GetOutput(0)->ReadNext(bubble, store))
    {
    }
    m_input->SetMaxCount(10);
    add(60);
    EXPECT_TRUE(m_switch.ThreadStep());
    EXPECT_EQ(Recorded(), "0-45 51-60");
    EXPECT_TRUE(log.Contains("recording of stream '3-4' lost frames"));
    EXPECT_TRUE(m_switch.GetOutput(0)->ReadNext(bubble, store));
    EXPECT_TRUE(store.TakeOvertaken()) << "the store raises the alarm";
}

// The store sleeps on the output, and wakes once for all that a step lets out.
TEST_F(Switch, AStepLetsItsBubblesOutWithOneNotification)
{
    Sleeper store;
    const WakeSource::Subscription subscription(m_switch.GetOutput(0)->GetWakeSource(), store);
    FeedUpTo(9);
    EXPECT_EQ(Recorded(), "0-9");
    EXPECT_EQ(store.GetWakeCount(), 1U);

    m_switch.Configure(SwitchMode::Event, 500, 500);
    FeedUpTo(39);
    m_switch.Trigger(TimeOf(30), false, 0, 0);
    EXPECT_FALSE(m_switch.ThreadStep());
    EXPECT_EQ(Recorded(), "20-30");
    EXPECT_EQ(store.GetWakeCount(), 2U);
}

// The switch's thread may still be writing its last batch into the store when a detector triggers the frame that it has just
// analysed.
TEST_F(Switch, ATriggerFindsAFrameThatTheSwitchsThreadHasNotTakenYet)
{
    m_switch.Configure(SwitchMode::Event, 500, 500);
    FeedUpTo(19);
    AddUpTo(29);
    m_switch.Trigger(TimeOf(25), false, 0, 0);
    m_switch.ThreadStep();
    EXPECT_EQ(Recorded(), "20-25");
}

// What passes is taken as it comes, so that a kill loses no more of an event than the frame being written. Before an event
// nothing goes out and the thread takes a batch at once: a detector's trigger takes in the input itself, and so finds the frame
// that it has just analysed.
TEST_F(Switch, ItsThreadTakesEachFrameAsItComesOnlyWhileFramesPass)
{
    const auto gathers = [this] { return m_switch.GetThread().GetGatherTime() != 0; };
    EXPECT_TRUE(gathers()) << "continuous";
    m_switch.Configure(SwitchMode::Event, 500, 500);
    AddUpTo(19);
    EXPECT_TRUE(gathers()) << "before an event";

    m_switch.Trigger(TimeOf(15), true, 0, 0); // the post-window ends at frame 20
    EXPECT_FALSE(gathers());
    EXPECT_FALSE(m_switch.ThreadStep());
    EXPECT_EQ(Recorded(), "0-19");
    FeedUpTo(20);
    EXPECT_TRUE(gathers()) << "after the post-window";

    m_switch.Trigger(TimeOf(20), false, 0, 2);
    EXPECT_FALSE(gathers()) << "while the count lasts";
    FeedUpTo(21);
    EXPECT_FALSE(gathers());
    FeedUpTo(22);
    EXPECT_TRUE(gathers());
    EXPECT_EQ(Recorded(), "0-22");

    m_switch.Configure(SwitchMode::Continuous, 500, 500);
    EXPECT_TRUE(gathers());
}

// A detection that starts after its switch configures it again: what already went out is still to be recorded, and a store that
// has not read it yet must find it there. Only a switch that turns to events drops what passed for want of one.
TEST_F(Switch, ConfiguringItAgainKeepsWhatAlreadyWentOut)
{
    FeedUpTo(19);
    m_switch.Configure(SwitchMode::Continuous, 0, 0);
    EXPECT_EQ(Recorded(), "0-19");
    m_switch.Configure(SwitchMode::Event, 1000, 1000);
    EXPECT_EQ(Recorded(), "");

    FeedUpTo(39);
    m_switch.Trigger(TimeOf(35), true, 0, 0);
    m_switch.ThreadStep();
    m_switch.Configure(SwitchMode::Event, 1000, 1000);
    EXPECT_EQ(Recorded(), "20-39");
    m_switch.Configure(SwitchMode::Continuous, 0, 0);
    FeedUpTo(45);
    EXPECT_EQ(Recorded(), "20-45");
}

// A silence drops nothing that the frames after it may need: a backlog that follows on keeps its whole pre-window. Only a
// stream that really paused for longer than the queue's span lets go of what came before, and says nothing of it; what an event
// after it marks before the stream's next key frame could not be decoded, and the recording begins at that key frame.
TEST_F(Switch, ASilenceKeepsTheFramesThatABacklogReachesAndARecordingAfterALongPauseBeginsAtAKeyFrame)
{
    using namespace std::chrono_literals;
    const test::LogCapture log;
    m_switch.Configure(SwitchMode::Event, 1000, 0);
    FeedUpTo(47);
    m_clock.Advance(20s);
    EXPECT_FALSE(m_switch.ThreadStep());
    FeedUpTo(55); // such as a stalled connection's, or what the camera sent while the server was held up
    m_switch.Trigger(TimeOf(50), true, 0, 0);
    m_switch.ThreadStep();
    EXPECT_EQ(Recorded(), "40-54");

    m_pause = MillisecondsToFileTime(13'000);
    FeedUpTo(75);
    m_switch.Trigger(TimeOf(58) + m_pause, true, 0, 0); // marks 56-62
    m_switch.ThreadStep();
    EXPECT_EQ(Recorded(), "40-54 60-62");
    EXPECT_FALSE(log.Contains("fifo overflow"));
}

// Whatever did not go out last, a change of mode and a reset begin the recording at a key frame too.
TEST_F(Switch, TheRecordingBeginsAtAKeyFrameWhereverItDoesNotFollowOn)
{
    m_switch.Configure(SwitchMode::Event, 500, 500);
    FeedUpTo(25);
    m_switch.Configure(SwitchMode::Continuous, 0, 0);
    FeedUpTo(45);
    EXPECT_EQ(Recorded(), "40-45");

    m_switch.Configure(SwitchMode::Event, 500, 500);
    FeedUpTo(50);
    m_switch.Reset();
    m_switch.Configure(SwitchMode::Continuous, 0, 0);
    FeedUpTo(65);
    EXPECT_EQ(Recorded(), "60-65");
}

// The switch of a camera that is down costs nothing: it wakes for a frame or a trigger, and its clock moves nothing.
TEST_F(Switch, ItsThreadSleepsUntilAFrameOrATrigger)
{
    using namespace std::chrono_literals;
    const auto sleeps = [] { return test::CountSleeps("CQVBubbleFilter"); };
    ASSERT_TRUE(m_switch.Start());
    AddUpTo(9);
    ASSERT_TRUE(test::WaitUntil([&] { return Recorded() == "0-9"; }));
    const uint64_t afterBatch = test::SettledSleeps(sleeps); // the batch's doze ends
    test::WaitAsLongAsAPoller(4);
    EXPECT_EQ(sleeps(), afterBatch) << "nothing held";

    m_switch.Configure(SwitchMode::Event, 0, 0);
    AddUpTo(47);
    const uint64_t afterQueue = test::SettledSleeps(sleeps);
    m_clock.Advance(13s);
    test::WaitAsLongAsAPoller(4);
    EXPECT_EQ(sleeps(), afterQueue) << "a silent queue waits for frames or a trigger";
    m_switch.Trigger(TimeOf(45), false, 0, 0);
    ASSERT_TRUE(test::WaitUntil([&] { return Recorded() == "40-45"; })) << "and still holds what a trigger reaches";
    m_switch.Stop();
}

// Switches that record continuously leave their batches to a thread that each sixteen of them share, and their own threads sleep
// through their frames; the threads end with the last switch that they take.
TEST(RecordingBatches, ContinuousSwitchesShareAThreadForEachSixteenThatTakesTheirBatches)
{
    constexpr int kSwitches = RecordingBatches::kSwitchesAThread + 1;
    std::vector<DistributorPtr> inputs;
    std::vector<std::unique_ptr<CQVBubbleFilterSwitch>> switches;
    for (int index = 0; index < kSwitches; ++index)
    {
        const DistributorPtr& input = inputs.emplace_back(std::make_shared<CQVBubbleDistributor>(0, 0));
        CQVBubbleFilterSwitch& filter = *switches.emplace_back(std::make_unique<CQVBubbleFilterSwitch>());
        filter.SetInput(0, input);
        filter.GetOutput(0)->SetMaxAge(0);
        ASSERT_TRUE(filter.Start());
    }
    EXPECT_EQ(RecordingBatches::Shared().CountThreads(), 2U);
    const auto ownSleeps = [] { return test::CountSleeps("CQVBubbleFilter"); };
    const uint64_t settled = test::SettledSleeps(ownSleeps);

    for (int batch = 0; batch < 3; ++batch)
    {
        for (const DistributorPtr& input : inputs)
        {
            std::vector<CQVBubble> bubbles;
            for (int number = 10 * batch; number < 10 * (batch + 1); ++number)
                bubbles.push_back(test::NumberedBubble(number, number % 10 == 0));
            input->Add(std::move(bubbles));
        }
        ASSERT_TRUE(test::WaitUntil([&] {
            return std::ranges::all_of(switches, [&](const auto& filter) {
                return test::ReadAll(*filter->GetOutput(0)).size() == static_cast<size_t>(10 * (batch + 1));
            });
        })) << "batch "
            << batch;
    }
    EXPECT_EQ(ownSleeps(), settled) << "the switches' own threads slept through their frames";

    for (const auto& filter : switches)
        filter->Stop();
    EXPECT_EQ(RecordingBatches::Shared().CountThreads(), 0U);
}

// A kill loses what came after the newest bubble written, so the next batch is due before that one is a quarter of a second
// old, less the margin for the writes; a stream whose times lag behind the clock still goes in batches, and never waits longer.
TEST(RecordingBatches, TheNextBatchIsDueBeforeTheNewestBubbleWrittenIsAQuarterOfASecondOld)
{
    constexpr uint32_t kDue = kRecordingBatchMs - RecordingBatches::kWriteMarginMs;
    const uint64_t now = test::kClipStart + MillisecondsToFileTime(60'000);
    const struct
    {
        int64_t ageMs; // of the newest bubble written; below 0, dated ahead of the clock
        uint32_t dozeMs;
    } cases[] = {
        {0, kDue},
        {-500, kDue},
        {39, kDue - 39},
        {80, kDue - 80},
        {kDue - RecordingBatches::kShortestDozeMs, RecordingBatches::kShortestDozeMs},
        {kDue - 1, RecordingBatches::kShortestDozeMs},
        {kRecordingBatchMs, RecordingBatches::kShortestDozeMs},
        {30'000, RecordingBatches::kShortestDozeMs},
    };
    for (const auto& [ageMs, dozeMs] : cases)
    {
        const uint64_t newest = ageMs >= 0 ? now - MillisecondsToFileTime(static_cast<uint64_t>(ageMs))
                                           : now + MillisecondsToFileTime(static_cast<uint64_t>(-ageMs));
        EXPECT_EQ(RecordingBatches::DozeAfter(newest, now), dozeMs) << "age " << ageMs << " ms";
    }
}

// A camera that records continuously, into a store of the test's on one volume, which may hold its writes until it is let go.
class RecordingCamera
{
public:
    // A store that stalls holds its first write until LetWrite, or for `stallLimit` of real time.
    RecordingCamera(const std::string& volume, bool stalls, std::chrono::milliseconds stallLimit = std::chrono::hours(1))
        : m_store(std::make_shared<Store>(volume, m_switch.GetOutput(0), stalls, stallLimit))
    {
        m_switch.SetInput(0, m_input);
        m_switch.GetOutput(0)->SetMaxAge(0);
        m_switch.SetReader(m_store);
        EXPECT_TRUE(m_switch.Start());
    }

    void Record(int count)
    {
        std::vector<CQVBubble> bubbles;
        for (const int end = m_next + count; m_next < end; ++m_next)
            bubbles.push_back(test::NumberedBubble(m_next, m_next % 10 == 0));
        m_store->newestAdded = bubbles.back().GetTime();
        m_input->Add(std::move(bubbles));
    }

    bool StoresAll() const
    {
        return test::WaitUntil([&] { return m_store->read == static_cast<size_t>(m_next); });
    }

    bool IsWriting() const { return m_store->entered.Wait(kPatienceMs); }
    std::string WritingThread() const { return m_store->writer; }
    void LetWrite() { m_store->release.Set(); }
    void Stop() { m_switch.Stop(); }

private:
    struct Store : CQVPublishedReader
    {
        Store(std::string volumeName, DistributorPtr recorded, bool holdsWrites, std::chrono::milliseconds holdLimit)
            : volume(std::move(volumeName)), output(std::move(recorded)), stalls(holdsWrites), limit(holdLimit)
        {
        }

        void ReadPublished() override
        {
            if (stalls && !entered.IsSet())
            {
                writer = CQVThread::Current() ? CQVThread::Current()->GetName() : "";
                entered.Set();
                // By the real clock, which a test may not drive.
                const auto end = std::chrono::steady_clock::now() + limit;
                while (!release.IsSet() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            CQVBubble bubble;
            while (output->ReadNext(bubble, cursor))
                ++read;
        }

        std::string GetVolume() const override { return volume; }
        std::string DescribeLossAtExit(uint64_t newestHeld) const override
        {
            return "the store loses all up to " + (newestHeld == newestAdded ? "the newest" : std::to_string(newestHeld));
        }

        const std::string volume;
        const DistributorPtr output;
        const bool stalls;
        const std::chrono::milliseconds limit;
        std::atomic<uint64_t> newestAdded = 0; // to the switch's input
        CQVRingCursor cursor;
        std::atomic<size_t> read = 0;
        std::string writer; // the thread of the write that stalls, once it has
        CQVEvent entered;
        CQVEvent release;
    };

    static constexpr uint32_t kPatienceMs = test::kPatience.count();

    DistributorPtr m_input = std::make_shared<CQVBubbleDistributor>(0, 0);
    CQVBubbleFilterSwitch m_switch;
    std::shared_ptr<Store> m_store;
    int m_next = 0;
};

// One store's write hangs, and its camera is stopped meanwhile, which waits for that write: the camera on another volume keeps
// every frame, and other cameras start and stop.
TEST(RecordingBatches, AStalledDiskHoldsUpOnlyTheSwitchesThatRecordOnIt)
{
    const test::LogCapture log;
    RecordingCamera stalled("/stalled/", true);
    RecordingCamera fine("/fine/", false);
    // Until then a switch's own thread may still take a step, and its write with it.
    std::ignore = test::SettledSleeps([] { return test::CountSleeps("CQVBubbleFilter"); });
    stalled.Record(10);
    ASSERT_TRUE(stalled.IsWriting());
    ASSERT_EQ(stalled.WritingThread(), "CQVRecording");
    std::thread stopping([&] { stalled.Stop(); });
    // However the test ends, the write is let go and the stop ends.
    const auto letGo = [&](std::thread* stop) {
        stalled.LetWrite();
        stop->join();
    };
    const std::unique_ptr<std::thread, decltype(letGo)> atEnd(&stopping, letGo);
    // Only once the stop has left its group, which then takes no newcomer, is a camera that starts on that volume given a thread
    // of its own; one that came before would join the stalled thread, and its own stop would wait for the disk too.
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("forced recording on '/stalled/', which waits for its disk"); }));

    for (int batch = 0; batch < 3; ++batch)
    {
        fine.Record(10);
        ASSERT_TRUE(fine.StoresAll()) << "batch " << batch;
        for (const char* volume : {"/fine/", "/stalled/", "/elsewhere/"})
        {
            RecordingCamera passing(volume, false);
            passing.Record(10);
            EXPECT_TRUE(passing.StoresAll()) << volume;
            passing.Stop();
        }
    }
    EXPECT_EQ(RecordingBatches::Shared().CountThreads(), 2U) << "the stalled one, and the one that keeps recording";
    stalled.LetWrite();
    EXPECT_TRUE(stalled.StoresAll());
    EXPECT_TRUE(test::WaitUntil([] { return RecordingBatches::Shared().CountThreads() == 1; })) << "the stop ended";
    fine.Stop();
    EXPECT_EQ(RecordingBatches::Shared().CountThreads(), 0U);
}

// A stop that waits two minutes for a write to a disk that stalls gives up as on a deadlock, and first says what the store loses
// of what its input holds.
TEST(RecordingBatchesDeathTest, AStopThatGivesUpOnAStalledDiskSaysWhatItLoses)
{
    using namespace std::chrono_literals;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stopOnAStalledDisk = [] {
        CQVExceptionHandler::SetCallback(CQVExceptionHandler::LogAndExit);
        platform::TestClock clock;
        // Let go after a while, as the exit waits for it.
        RecordingCamera stalled("/stalled/", true, 5s);
        std::ignore = test::SettledSleeps([] { return test::CountSleeps("CQVBubbleFilter"); });
        stalled.Record(10);
        if (!stalled.IsWriting() || stalled.WritingThread() != "CQVRecording")
            return;
        std::thread minutesFly([&] {
            for (;; std::this_thread::sleep_for(10ms))
                clock.Advance(60s);
        });
        stalled.Stop();
        minutesFly.join();
    };
    EXPECT_EXIT(stopOnAStalledDisk(), testing::ExitedWithCode(1),
                "the store loses all up to the newest.*forced recording on '/stalled/'.*crash application exception 12");
}

TEST_F(Switch, FfmpegDecodesARecordedEvent)
{
    test::ClipOptions options;
    options.frames = 80;
    options.rate = 10;
    const std::vector<CQVBubble> clip = test::ClipBubbles(options);
    m_switch.Configure(SwitchMode::Event, 1000, 1000);
    for (const CQVBubble& frame : clip)
    {
        m_input->Add(frame);
        m_switch.ThreadStep();
        if (frame.GetTime() == TimeOf(45))
            m_switch.Trigger(TimeOf(44), true, 1, 1);
    }
    m_switch.Flush();

    const auto whole = test::DecodeWithFfmpeg(test::JoinPayloads(clip), 320, 240, "h264");
    const auto event = test::DecodeWithFfmpeg(test::JoinPayloads(test::ReadAll(*m_switch.GetOutput(0))), 320, 240, "h264");
    ASSERT_EQ(event.size(), 24U);
    EXPECT_TRUE(std::equal(event.begin(), event.end(), whole.begin() + 30));
}

} // namespace
