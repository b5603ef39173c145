#include "System/Thread/QVThread.h"

#include "System/Buffer/QVRotateBuffer.h"
#include "System/Containers/QVFifo.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVEvent.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/Clock.h"
#include "platform/Poll.h"
#include "support/LogCapture.h"
#include "support/Threads/ClockSteps.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Threads here sleep for ever when idle, so a lost wake-up is a failure and not a delay.
namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

TEST(Thread, StartsOnceStopsOnceAndStartsAgain)
{
    const test::LogCapture log;
    std::atomic<int> starts = 0, steps = 0, stops = 0;
    CQVThread thread("worker", [&] { return ++steps < 0; });
    thread.SetOnStart([&] { return ++starts == 1; });
    thread.SetOnStop([&] { stops += !thread.IsCurrent(); });
    thread.Stop();
    EXPECT_EQ(log.Text(), "");

    ASSERT_TRUE(thread.Start() && thread.Start());
    EXPECT_TRUE(test::WaitUntil([&] { return steps >= 3; }));
    thread.Stop(kPatienceMs);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_THAT(log.Text(),
                testing::ContainsRegex("start thread 'worker' with id '[1-9].*stop\\(60000\\) thread 'worker' with id '[1-9]"));

    steps = 0;
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(test::WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_TRUE(thread.IsStarted() && !thread.IsStopRequested());
    thread.Stop(0);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(stops, 2);
    EXPECT_FALSE(log.Contains("forced"));
}

TEST(Thread, NoWakeUpIsLostWhetherItSleepsOrPolls)
{
    for (const bool polls : {false, true})
    {
        CQVFifo<int> requests(1);
        CQVRotateBuffer replies;
        replies.Init(8, false);
        const platform::Waker silent;
        CQVThread echo("echo", [&] { return requests.Pop() && replies.Write(AsBytes("x")); });
        echo.SetIdleTimeout(platform::kWaitForever);
        echo.WakeOn(requests.GetWakeSource());
        if (polls)
            echo.WakeOnReadable(silent.GetDescriptor());
        echo.Start();
        for (int round = 0; round < 2000; ++round)
        {
            requests.Push(round);
            ASSERT_EQ(CQVThread::WaitUntil(
                          replies.GetWakeSource(), [&] { return replies.Skip(1) == 1; }, kPatienceMs),
                      CQVThread::WaitResult::Ready);
        }
    }
}

// Several threads hand work to one that gathers, all at once and in bursts, as streams hand frames to the recording: however
// their notifications fall about its doze, a step after the doze takes every piece.
TEST(Thread, AThreadThatGathersTakesAllThatManyHandItWhileItDozes)
{
    constexpr int kNotifiers = 6;
    constexpr int kRounds = 300;
    const WakeSource source;
    std::atomic<int> handed = 0, taken = 0;
    CQVThread gatherer("gatherer", [&] {
        taken = handed.load();
        return false;
    });
    gatherer.SetIdleTimeout(platform::kWaitForever);
    gatherer.SetGatherTime(1);
    gatherer.WakeOn(source);
    ASSERT_TRUE(gatherer.Start());
    for (int round = 1; round <= kRounds; ++round)
    {
        {
            std::vector<std::jthread> notifiers;
            for (int notifier = 0; notifier < kNotifiers; ++notifier)
                notifiers.emplace_back([&] {
                    ++handed;
                    source.Notify();
                });
        }
        ASSERT_TRUE(test::WaitUntil([&] { return taken == round * kNotifiers; })) << "round " << round << ": took " << taken;
    }
}

TEST(Thread, AWaitInsideAStepDoesNotSwallowAWakeUp)
{
    WakeSource source;
    std::atomic<int> steps = 0;
    CQVThread thread("nested", [&] {
        if (++steps == 1)
        {
            source.Notify();
            EXPECT_EQ(CQVThread::WaitUntil(
                          source, [] { return false; }, 1),
                      CQVThread::WaitResult::TimedOut);
        }
        return false;
    });
    thread.SetIdleTimeout(platform::kWaitForever);
    thread.WakeOn(source);
    thread.Start();
    EXPECT_TRUE(test::WaitUntil([&] { return steps == 2; }));
    source.Notify();
    EXPECT_TRUE(test::WaitUntil([&] { return steps == 3; }));
}

TEST(Thread, InputsChangeWhileItSleeps)
{
    const platform::Waker input;
    std::atomic<int> seen = 0;
    CQVThread thread("reader", [&] { return input.Clear() && ++seen; });
    thread.SetIdleTimeout(platform::kWaitForever);
    thread.Start();
    {
        const WakeSource shortLived;
        thread.WakeOn(shortLived);
    }
    thread.WakeOnReadable(input.GetDescriptor());
    for (int count = 1; count <= 3; ++count)
    {
        input.Wake();
        ASSERT_TRUE(test::WaitUntil([&] { return seen == count; }));
    }
}

TEST(Thread, AStepThatRenamesItsInputsStillSleeps)
{
    const WakeSource source;
    const platform::Waker silent;
    std::vector<std::chrono::steady_clock::time_point> steps;
    CQVThread thread("paced", [&] {
        CQVThread& self = *CQVThread::Current();
        self.WakeOn(source);
        self.WakeOnReadable(silent.GetDescriptor());
        self.SetIdleTimeout(platform::kWaitForever);
        self.WakeWithin(20);
        steps.push_back(std::chrono::steady_clock::now());
        if (steps.size() == 4)
            self.Stop();
        return false;
    });
    thread.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return !thread.IsRunning(); }));
    EXPECT_GE(steps[3] - steps[2], std::chrono::milliseconds(20));
}

// What the owner takes between steps leaves the thread asleep with no step; what it leaves, a wake, the idle time-out and a stop
// still end the sleep.
TEST(Thread, InputThatItsOwnerTakesBetweenStepsLeavesItAsleep)
{
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe2(pipe.data(), O_NONBLOCK | O_CLOEXEC), 0);
    std::mutex mutex;
    std::string taken;              // by the owner between steps: "k" it keeps, and asks for no step
    std::vector<std::string> steps; // of those that found anything: what was taken before, '|', what the step read
    const auto readAll = [&] {
        std::string bytes;
        for (char byte = 0; ::read(pipe[0], &byte, 1) == 1;)
            bytes += byte;
        return bytes;
    };
    size_t stepCount = 0;
    CQVThread thread("reader", [&] {
        const std::lock_guard lock(mutex);
        ++stepCount;
        if (std::string found = std::exchange(taken, {}) + '|' + readAll(); found != "|")
            steps.push_back(found);
        return false;
    });
    thread.SetOnInput([&] {
        const std::lock_guard lock(mutex);
        taken += readAll();
        return taken == "k";
    });
    const auto stepped = [&](std::vector<std::string> expected) {
        return test::WaitUntil([&] {
            const std::lock_guard lock(mutex);
            return steps == expected;
        });
    };
    const auto send = [&](const char* byte) { return ::write(pipe[1], byte, 1) == 1; };
    const auto kept = [&] {
        return test::WaitUntil([&] {
            const std::lock_guard lock(mutex);
            return taken == "k";
        });
    };
    // A new time-out wakes the thread: input sent before that step would be the step's.
    const auto retime = [&](uint32_t milliseconds) {
        const size_t before = [&] {
            const std::lock_guard lock(mutex);
            return stepCount;
        }();
        thread.SetIdleTimeout(milliseconds);
        return test::WaitUntil([&] {
            const std::lock_guard lock(mutex);
            return stepCount > before;
        });
    };
    thread.SetIdleTimeout(platform::kWaitForever);
    thread.WakeOnReadable(pipe[0]);
    thread.Start();
    ASSERT_TRUE(test::WaitUntil([&] {
        const std::lock_guard lock(mutex);
        return stepCount > 0;
    }));

    ASSERT_TRUE(send("k") && kept());
    ASSERT_TRUE(send("x") && stepped({"kx|"}));
    ASSERT_TRUE(send("k") && kept());
    thread.Wake();
    ASSERT_TRUE(stepped({"kx|", "k|"}));

    // A timed sleep that input ended is followed by one whose time-out the watcher keeps, which still ends it once the input is
    // kept. The first, after the wake of the new time-out, has a timer of its own, and its input is not asked for.
    ASSERT_TRUE(retime(300));
    ASSERT_TRUE(send("y") && stepped({"kx|", "k|", "|y"}));
    ASSERT_TRUE(send("k") && kept());
    ASSERT_TRUE(stepped({"kx|", "k|", "|y", "k|"}));

    ASSERT_TRUE(retime(platform::kWaitForever));
    ASSERT_TRUE(send("k") && kept());
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A thread that its descriptor keeps waking sleeps with no timer of its own; once the descriptor falls silent, the idle time-out
// still ends every sleep, none much before its time, however many threads sleep so.
TEST(Thread, AnIdleTimeOutStillEndsTheSleepOnceTheDescriptorFallsSilent)
{
    constexpr auto kIdle = std::chrono::milliseconds(150);
    constexpr auto kEarliest = kIdle - std::chrono::milliseconds(10);
    struct Reader
    {
        platform::Waker input;
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> steps;
        CQVThread thread{"reader", [this] {
                             input.Clear();
                             const std::lock_guard lock(mutex);
                             steps.push_back(std::chrono::steady_clock::now());
                             return false;
                         }};
        size_t Count()
        {
            const std::lock_guard lock(mutex);
            return steps.size();
        }
    };
    std::vector<std::unique_ptr<Reader>> readers;
    for (int index = 0; index < 4; ++index)
    {
        readers.push_back(std::make_unique<Reader>());
        readers.back()->thread.SetIdleTimeout(kIdle.count());
        readers.back()->thread.WakeOnReadable(readers.back()->input.GetDescriptor());
        readers.back()->thread.Start();
    }
    for (int round = 0; round < 20; ++round)
        for (const auto& reader : readers)
        {
            const size_t before = reader->Count();
            reader->input.Wake();
            ASSERT_TRUE(test::WaitUntil([&] { return reader->Count() > before; }));
        }

    std::vector<size_t> fed;
    for (const auto& reader : readers)
        fed.push_back(reader->Count());
    for (const auto& reader : readers)
        ASSERT_TRUE(test::WaitUntil([&] { return reader->Count() >= fed[&reader - readers.data()] + 4; }));
    for (const auto& reader : readers)
    {
        reader->thread.Stop();
        const auto& steps = reader->steps;
        for (size_t step = fed[&reader - readers.data()]; step < steps.size(); ++step)
            EXPECT_GE(steps[step] - steps[step - 1], kEarliest) << "step " << step;
    }
}

// An hour on a frozen clock: only the test's moves bring it, at every sleep, and a stop ends the sleep at once. A thread that
// also polls a descriptor, as a camera's stream does, sleeps in its poll.
TEST(Thread, ASleepUntilATimeOnTheClockEndsWhenATestMovesTheClockThere)
{
    for (const bool polls : {false, true})
    {
        const test::LogCapture log;
        platform::TestClock clock{platform::TestClock::Mode::Frozen};
        const platform::Waker silent;
        CQVTimeout hourly(3'600'000);
        std::atomic<int> runs = 0;
        CQVThread thread("hourly", [&] {
            runs += hourly.IsExpiredRestart();
            CQVThread::Current()->WakeWithinClock(hourly.GetRemaining());
            return false;
        });
        thread.SetIdleTimeout(platform::kWaitForever);
        if (polls)
            thread.WakeOnReadable(silent.GetDescriptor());
        thread.Start();
        for (int hour = 1; hour <= 3; ++hour)
        {
            clock.Advance(std::chrono::minutes(59));
            clock.Advance(std::chrono::minutes(1));
            ASSERT_TRUE(test::WaitUntil([&] { return runs == hour; })) << "polls " << polls << ", hour " << hour;
        }
        thread.Stop();
        EXPECT_FALSE(log.Contains("terminate"));
    }
}

// A worker slow to take in a move of the clock, as on a busy machine, has looked at each move before a test that steps the clock
// moves it again: five steps of a second are five runs of a timer of a second, and no more. It is slow here by its gathering
// doze after each step, or by work that goes on after its step has read the clock.
TEST(Thread, ATestThatStepsTheClockWaitsForTheWorkersThatSleepOnIt)
{
    for (const bool worksOn : {false, true})
    {
        SCOPED_TRACE(worksOn ? "works on" : "dozes");
        platform::TestClock clock{platform::TestClock::Mode::Frozen};
        CQVTimeout everySecond(1000);
        std::atomic<int> steps = 0, runs = 0;
        CQVThread thread("seconds", [&] {
            ++steps;
            runs += everySecond.IsExpiredRestart();
            if (worksOn)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            CQVThread::Current()->WakeWithinClock(everySecond.GetRemaining());
            return false;
        });
        thread.SetIdleTimeout(platform::kWaitForever);
        thread.SetGatherTime(worksOn ? 0 : 50);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(test::WaitUntil([&] { return steps > 0; }));

        const int64_t startMs = platform::TickMs();
        ASSERT_TRUE(test::AdvanceUntil(clock, std::chrono::seconds(1), [&] { return runs == 5; }));
        EXPECT_EQ(platform::TickMs() - startMs, 5000);
        thread.Stop();
    }
}

// A step that counts a time-out on the clock through waits of real time, as a reply awaited in slices is, has looked at a move
// once it has read the clock again, though the step before it named no time on the clock.
TEST(Thread, ATestThatStepsTheClockWaitsForAStepThatCountsATimeOutThroughWaitsOfRealTime)
{
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    std::atomic<bool> counting = false, ended = false;
    CQVThread thread("reply", [&] {
        const CQVTimeout reply(3000);
        counting = true;
        while (!reply.IsExpired())
            CQVThread::Sleep(20);
        ended = true;
        return false;
    });
    thread.SetIdleTimeout(platform::kWaitForever);
    const int64_t startMs = platform::TickMs();
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(test::WaitUntil([&] { return counting.load(); }));
    ASSERT_TRUE(test::AdvanceUntil(clock, std::chrono::seconds(1), [&] { return ended.load(); }));
    EXPECT_EQ(platform::TickMs() - startMs, 3000);
    thread.Stop();
}

TEST(Thread, AStopEndsEveryWait)
{
    const platform::Waker silent;
    const CQVEvent never;
    const std::function<bool()> kEndsOnStop[] = {
        [] { return !CQVThread::Sleep(platform::kWaitForever); }, [&] { return !never.Wait(platform::kWaitForever); },
        [&] {
            return CQVThread::WaitReadable(silent.GetDescriptor(), platform::kWaitForever) == CQVThread::WaitResult::Interrupted;
        }};
    for (const auto& wait : kEndsOnStop)
    {
        CQVEvent entered;
        CQVThread thread("waiter", [&] {
            entered.Set();
            EXPECT_TRUE(wait());
            EXPECT_TRUE(entered.Wait(0));
            EXPECT_EQ(CQVThread::WaitWritable(silent.GetDescriptor(), platform::kWaitForever), CQVThread::WaitResult::Ready);
            return true;
        });
        thread.Start();
        ASSERT_TRUE(entered.Wait(kPatienceMs));
    }
    EXPECT_EQ(CQVThread::WaitReadable(silent.GetDescriptor(), 1), CQVThread::WaitResult::TimedOut);
    EXPECT_TRUE(CQVThread::Sleep(0) && CQVThread::Sleep(1));
}

// Each round keeps waking a thread that sleeps for ever until it has taken a few steps, and asks it to stop at once, so that the
// stop lands while the thread runs between its steps and its sleep, whichever way it sleeps. A missed stop or a lost wake leaves
// it asleep: it is counted, then woken until it ends, so that the test fails rather than hangs.
TEST(Thread, AStopThatRacesTheWayToSleepIsNeverMissed)
{
    enum class Posture
    {
        Sleeps,
        Polls,
        Dozes
    };
    constexpr int kRacers = 12;
    constexpr int kRounds = 1500;
    const platform::Waker silent;
    std::atomic<int> missed = 0;
    std::vector<std::thread> racers;
    for (int racer = 0; racer < kRacers; ++racer)
        racers.emplace_back([&, posture = static_cast<Posture>(racer % 3)] {
            for (int round = 0; round < kRounds && missed == 0; ++round)
            {
                std::atomic<int> steps = 0;
                CQVThread thread("racer", [&] { return ++steps < 0; });
                thread.SetIdleTimeout(platform::kWaitForever);
                if (posture == Posture::Polls)
                    thread.WakeOnReadable(silent.GetDescriptor());
                if (posture == Posture::Dozes)
                    thread.SetGatherTime(1);
                ASSERT_TRUE(thread.Start());
                const auto lost = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                for (const int until = 1 + round % 8; steps < until;)
                {
                    thread.Wake();
                    if (std::chrono::steady_clock::now() > lost)
                    {
                        ++missed;
                        break;
                    }
                }
                thread.RequestStop();
                if (!test::WaitUntil([&] { return !thread.IsRunning(); }, std::chrono::seconds(10)))
                    ++missed;
                if (!test::WaitUntil([&] {
                        thread.Wake();
                        return !thread.IsRunning();
                    }))
                {
                    // A thread that no wake ends cannot be joined: the run ends here, failed, rather than hang.
                    ADD_FAILURE() << "a thread that was asked to stop sleeps on whatever wakes it";
                    std::fflush(stdout);
                    std::_Exit(EXIT_FAILURE);
                }
                thread.Stop(kPatienceMs);
            }
        });
    for (std::thread& racer : racers)
        racer.join();
    EXPECT_EQ(missed, 0);
}

TEST(Thread, ASlowStopIsLoggedAndWaitedFor)
{
    const test::LogCapture log;
    CQVEvent entered;
    bool finished = false;
    CQVThread slow("slow", [&] {
        entered.Set();
        finished = test::WaitUntil([&] { return log.Contains("(error) - terminate(5) forced thread 'slow'"); });
        return false;
    });
    slow.Start();
    ASSERT_TRUE(entered.Wait(kPatienceMs));
    slow.Stop(5);
    EXPECT_TRUE(finished);
}

// The whole process is stopped for a second and a half, as by SIGSTOP or a machine that ran other work, and a helper lets it go
// on: each idle thread wakes late, and the first to wake says so, once, with the length.
TEST(Thread, AHoldUpOfTheProcessIsSaidOnceWithItsLength)
{
    const test::LogCapture log(LogLevel::Warning);
    std::atomic<int> steps = 0;
    std::vector<std::unique_ptr<CQVThread>> threads;
    for (const char* name : {"first", "second", "third"})
    {
        threads.push_back(std::make_unique<CQVThread>(name, [&] { return ++steps < 0; }));
        threads.back()->SetIdleTimeout(20);
        threads.back()->Start();
    }
    ASSERT_TRUE(test::WaitUntil([&] { return steps >= 9; }));
    const uint32_t before = ThreadPauses::Count();
    test::HoldUpThisProcess(std::chrono::milliseconds(1500));
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("held up for "); }));
    const int stepsAfter = steps + 9;
    ASSERT_TRUE(test::WaitUntil([&] { return steps >= stepsAfter; }));
    threads.clear();

    EXPECT_EQ(ThreadPauses::Count(), before + 1);
    EXPECT_EQ(log.Count("the server's threads were held up for "), 1U) << log.Text();
    const size_t at = log.Text().find("held up for ");
    ASSERT_NE(at, std::string::npos);
    const double seconds = std::strtod(log.Text().c_str() + at + 12, nullptr);
    EXPECT_GE(seconds, 1.4);
    EXPECT_LT(seconds, 30.0);
    // It names the thread that was due first, one of those that slept through it, and counts them.
    EXPECT_THAT(log.Text(),
                testing::ContainsRegex("thread '(first|second|third)' the longest, of ([3-9]|[1-9][0-9]+) that woke late"));
}

// The hold-ups are the process's, so a test that tells one of its own begins it after those of the tests before it in the same
// process: its sleeps are due from now on, and have already ended late by the times that it gives (the watch settles them on the
// real clock). Whatever was still unsaid is said first, out of its log.
ThreadPauses::Clock::time_point AfterEarlierHoldUps()
{
    ThreadPauses::SayUnsettled();
    return ThreadPauses::Clock::now() + std::chrono::milliseconds(1);
}

// One thread alone wakes 1.5 s after it was due, as when the machine ran other work before it: the line names that thread, by
// the whole name that the system would cut, and says that it was the only one.
TEST(Thread, AThreadHeldUpAloneIsNamed)
{
    const auto due = AfterEarlierHoldUps();
    const test::LogCapture log(LogLevel::Warning);
    std::atomic<bool> noted = false;
    CQVThread held("CQVRTSPClient camera 12", [&] {
        if (!noted.exchange(true))
            ThreadPauses::NoteWake(due, due + std::chrono::milliseconds(1500));
        return false;
    });
    held.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("held up for "); })) << log.Text();
    held.Stop();
    EXPECT_THAT(log.Text(), testing::HasSubstr("the server's threads were held up for 1.5 s, thread 'CQVRTSPClient camera 12' "
                                               "the longest, of 1 that woke late"));
    EXPECT_EQ(log.Count("held up for 1.5 s"), 1U) << log.Text();
}

// A wait whose condition takes more than a second once, as one that waits for a busy lock, slept on time: no hold-up.
TEST(Thread, AWaitsSlowConditionIsNoHoldUp)
{
    std::ignore = AfterEarlierHoldUps();
    const uint32_t before = ThreadPauses::Count();
    const test::LogCapture log(LogLevel::Warning);
    const WakeSource source;
    int calls = 0;
    const auto slowOnce = [&] {
        if (++calls == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return calls > 2;
    };
    EXPECT_EQ(CQVThread::WaitUntil(source, slowOnce, 20), CQVThread::WaitResult::TimedOut);
    EXPECT_EQ(ThreadPauses::Count(), before);
    ThreadPauses::SayUnsettled();
    EXPECT_FALSE(log.Contains("held up for ")) << log.Text();
}

// A hold-up that the process ends on, before it settled, is said as it ends, once; one that no thread of the process wakes after
// is said all the same when it has settled.
TEST(Thread, AHoldUpIsSaidWhenNoThreadWakesAfterItAndWhenTheProcessEnds)
{
    const auto start = AfterEarlierHoldUps();
    const uint32_t before = ThreadPauses::Count();
    const test::LogCapture log(LogLevel::Warning);
    ThreadPauses::NoteWake(start, start + std::chrono::milliseconds(2000));
    ThreadPauses::SayUnsettled();
    EXPECT_EQ(log.Count("the server's threads were held up for 2.0 s, thread "), 1U) << log.Text();
    ThreadPauses::SayUnsettled();

    ThreadPauses::NoteWake(start + std::chrono::milliseconds(2100), start + std::chrono::milliseconds(5100));
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("held up for 3.0 s"); })) << log.Text();
    EXPECT_EQ(log.Count("held up for 2.0 s"), 1U) << log.Text();
    EXPECT_EQ(log.Count("held up for 3.0 s"), 1U) << log.Text();
    EXPECT_EQ(ThreadPauses::Count(), before + 2);
}

} // namespace
