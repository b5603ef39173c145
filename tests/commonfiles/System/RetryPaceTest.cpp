/*
 * Checks the growing pause between retries and the random spread around it. Since the pauses are
 * random, the tests compare them with bands and not with fixed values.
 */
#include "System/QVRetryPace.h"

#include <gmock/gmock.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

namespace
{

TEST(RetryPace, DoublesFromOneSecondToThirtyWithinItsJitterAndStartsAgainAfterASuccess)
{
    // The pause doubles up to 16 s and then stays at 30 s, not 32.
    constexpr std::array kNominal{1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u};
    CQVRetryPace pace;
    for (int round = 0; round < 2; ++round)
    {
        for (const uint32_t nominal : kNominal)
        {
            const uint32_t pause = pace.Next();
            // The jitter is a fifth either way: 1000 ms may become 800 to 1200.
            EXPECT_GE(pause, nominal * 8 / 10);
            EXPECT_LE(pause, nominal * 12 / 10);
        }
        EXPECT_EQ(pace.GetFailures(), static_cast<int>(kNominal.size()));
        // The second round must start again from one second.
        pace.Reset();
    }
    EXPECT_GE(CQVRetryPace::Slowest(), 24000u);
    EXPECT_LE(CQVRetryPace::Slowest(), 36000u);
}

// Peers that were lost together come back apart: the pauses differ from call to call, and from one thread to another.
TEST(RetryPace, SpreadsItsPausesOverTheWholeBandAndDiffersFromThreadToThread)
{
    const auto draw = [] {
        std::vector<uint32_t> pauses;
        for (int i = 0; i < 100; ++i)
            pauses.push_back(CQVRetryPace::WithJitter(1000));
        return pauses;
    };
    const std::vector<uint32_t> here = draw();
    std::vector<uint32_t> there;
    std::thread([&] { there = draw(); }).join();
    const std::set<uint32_t> distinct(here.begin(), here.end());
    // Loose bounds, since some of the 100 draws may repeat; the checks below want values near both
    // ends.
    EXPECT_GT(distinct.size(), 50u);
    EXPECT_GE(*distinct.begin(), 800u);
    EXPECT_LE(*distinct.rbegin(), 1200u);
    EXPECT_LT(*distinct.begin(), 900u);
    EXPECT_GT(*distinct.rbegin(), 1100u);
    EXPECT_NE(here, there);
}

} // namespace
