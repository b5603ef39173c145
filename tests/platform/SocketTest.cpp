#include "platform/Socket.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// More askers than the resolver has workers: each still gets its own answer, and those that would give up but never do wait
// for it.
TEST(Resolver, AnswersEveryAskerOfManyAtOnce)
{
    constexpr int kAskers = 20;
    std::atomic<int> answered{0};
    {
        std::vector<std::jthread> askers;
        for (int i = 0; i < kAskers; ++i)
            askers.emplace_back([&] {
                const auto address = platform::ResolveHost("localhost", [] { return false; });
                if (address == platform::kLoopbackAddress)
                    ++answered;
            });
    }
    EXPECT_EQ(answered.load(), kAskers);
}

TEST(Resolver, ReadsADottedAddressWithoutAsking)
{
    bool asked = false;
    EXPECT_EQ(platform::ResolveHost("10.0.0.1", [&] { return asked = true; }), 0x0A000001u);
    EXPECT_FALSE(asked);
    EXPECT_EQ(platform::ResolveHost("10.0.0.256", [&] { return asked = true; }), std::nullopt);
}

} // namespace
