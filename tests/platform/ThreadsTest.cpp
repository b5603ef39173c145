#include "platform/Threads.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

// Two threads hand a word to each other; each sleeps on it until the other has changed it. A change that slipped in between
// the check and the sleep, or a lost wake-up, would cost a whole time-out.
TEST(Threads, ASleepOnAWordEndsAtEveryChange)
{
    constexpr uint32_t kTurns = 2000;
    std::atomic<uint32_t> word = 0;
    std::atomic<int> timeOuts = 0;
    const auto play = [&](uint32_t first) {
        for (uint32_t mine = first; mine < kTurns; mine += 2)
        {
            for (uint32_t seen = word; seen != mine; seen = word)
            {
                const auto start = std::chrono::steady_clock::now();
                platform::SleepWhileEquals(word, seen, kPatienceMs);
                timeOuts += std::chrono::steady_clock::now() - start >= test::kPatience;
            }
            word = mine + 1;
            platform::WakeOneOn(word);
        }
    };
    std::thread other(play, 1);
    play(0);
    other.join();
    EXPECT_EQ(word, kTurns);
    EXPECT_EQ(timeOuts, 0);
}

TEST(Threads, ASleepOnAWordEndsAtItsTimeOutOrAtOnceWhenTheWordDiffers)
{
    const std::atomic<uint32_t> word = 7;
    const auto start = std::chrono::steady_clock::now();
    platform::SleepWhileEquals(word, 8, kPatienceMs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, test::kPatience);
    platform::SleepWhileEquals(word, 7, 1);
}

} // namespace
