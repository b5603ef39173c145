/*
 * Checks the mutex by what it logs, by a count that only exclusion keeps right, and by the end of
 * a process that waits too long. The timed tests create their test clock before they take a lock,
 * so holds of seconds and waits of minutes pass quickly. Deadlock never gets its mutex back, so it
 * runs only in the child process of a death test.
 */
#include "System/Thread/QVMutex.h"

#include "System/QVExceptionHandler.h"
#include "System/Thread/QVEvent.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing::ContainsRegex;

namespace
{

TEST(Mutex, ANestedLockIsReportedAndTheHoldIsMeasuredOnce)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log;
    const CQVMutex mutex("store");
    {
        const CQVAutoMutex outer(mutex);
        clock.Advance(1500ms);
        {
            const CQVAutoMutex inner(mutex);
        }
        EXPECT_THAT(log.Text(), ContainsRegex("multiple included mutex 'store' : file='QVMutexTest' line [1-9]"));
        // The inner release comes 1500 ms into the hold yet logs no time: that waits for the outer
        // one.
        EXPECT_FALSE(log.Contains("lock time"));
    }
    EXPECT_TRUE(log.Contains("lock time > 1s : 1500 ms"));
    EXPECT_FALSE(log.Contains("> 10s"));
    {
        const CQVAutoMutex lock(mutex);
        clock.Advance(12s);
    }
    EXPECT_THAT(log.Text(), ContainsRegex("info.*> 1s : 12000 ms.*warning.*> 10s : 12000 ms"));
}

TEST(Mutex, AllLevelsExcludeEachOther)
{
    const CQVMutexPriority mutex;
    int count = 0;
    {
        // The vector's end joins the threads, so count is final when it is read below.
        std::vector<std::jthread> threads;
        for (const int level : {0, 1, 2, 2})
        {
            threads.emplace_back([&, level] {
                for (int i = 0; i < 200; ++i)
                {
                    const CQVAutoMutex lock(mutex, level);
                    // The yield between read and write makes a lapse in exclusion lose increments;
                    // four threads of 200 turns must give 800.
                    const int read = count;
                    std::this_thread::yield();
                    count = read + 1;
                }
            });
        }
    }
    EXPECT_EQ(count, 800);
}

// Runs `victim` while a worker that holds `mutex` ignores its stop and makes the minutes fly.
void Deadlock(const std::function<void(const CQVMutex& mutex, CQVThread& holder)>& victim)
{
    CQVExceptionHandler::SetCallback(CQVExceptionHandler::LogAndExit);
    platform::TestClock clock;
    const CQVMutex mutex("store");
    CQVEvent held;
    CQVThread holder("holder", [&]() -> bool {
        const CQVAutoMutex lock(mutex);
        // Set runs once, with the mutex already held, so the victim cannot take it first. Each
        // turn adds 60 s, so two minutes pass in a few turns.
        for (held.Set();; std::this_thread::sleep_for(10ms))
            clock.Advance(60s);
    });
    holder.Start();
    if (held.Wait(platform::kWaitForever))
        victim(mutex, holder);
}

TEST(DeadlockDeathTest, TwoMinutesOfWaitingEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Deadlock([](const CQVMutex& mutex, CQVThread&) { CQVAutoMutex lock(mutex); }), testing::ExitedWithCode(1),
                "timeout mutex 'store'.*current locker \\[[1-9].*crash application exception 12 : 0x0");
    EXPECT_EXIT(Deadlock([](const CQVMutex&, CQVThread& holder) { holder.Stop(1); }), testing::ExitedWithCode(1),
                "forced thread 'holder'.*crash application exception 12 : 0x0");
}

} // namespace
