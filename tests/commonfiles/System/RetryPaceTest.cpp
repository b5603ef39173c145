#include "System/QVRetryPace.h"

#include <gmock/gmock.h>

#include <array>

namespace
{

TEST(RetryPace, DoublesFromOneSecondToThirtyWithinItsJitterAndStartsAgainAfterASuccess)
{
    constexpr std::array kNominal{1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u};
    CQVRetryPace pace;
    for (int round = 0; round < 2; ++round)
    {
        for (const uint32_t nominal : kNominal)
        {
            const uint32_t pause = pace.Next();
            EXPECT_GE(pause, nominal * 8 / 10);
            EXPECT_LE(pause, nominal * 12 / 10);
        }
        EXPECT_EQ(pace.GetFailures(), static_cast<int>(kNominal.size()));
        pace.Reset();
    }
    EXPECT_GE(CQVRetryPace::Slowest(), 24000u);
    EXPECT_LE(CQVRetryPace::Slowest(), 36000u);
}

} // namespace
