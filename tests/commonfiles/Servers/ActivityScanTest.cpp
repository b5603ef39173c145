#include "Servers/Activity.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/Values/QVMask.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace
{

using ActivityScanTest = RealTime;

// A search that runs out of time hands back where it got to, and one from there goes on without missing a pair.
TEST_F(ActivityScanTest, ResumingFromTheTimeReachedMissesNothing)
{
    constexpr int kRecords = 30;
    constexpr int kMoving = 20;
    std::vector<CQVBubble> records;
    for (int index = 0; index < kRecords; ++index)
        records.push_back(Thumbnail(100 * index, false, index == kMoving ? 99 : 0));
    const CQVGUID guid = Record(records);
    const StorePtr store = stores.FindStore(guid);
    ASSERT_TRUE(store);

    CQVMask whole;
    whole.Reset(true);
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    uint64_t from = At(0);
    std::vector<ActivityScan::End> ends;
    std::optional<uint64_t> found;
    while (!found && ends.size() < kRecords)
    {
        ActivityScan scan(*store, whole, 1);
        ASSERT_TRUE(scan.Start(from));
        // Each comparison takes 700 ms of the test's clock, so that a budget of 2000 ms holds three.
        ends.push_back(scan.Run(2000, [&](const CQVBubble&, std::optional<int> level) {
            clock.Advance(std::chrono::milliseconds(700));
            return level && *level > kActivityThreshold;
        }));
        if (ends.back() == ActivityScan::End::Found)
            found = scan.GetTime();
        from = scan.GetTime();
    }
    EXPECT_EQ(found, At(100 * kMoving));
    EXPECT_GT(ends.size(), 2u);
    EXPECT_TRUE(std::all_of(ends.begin(), ends.end() - 1, [](auto end) { return end == ActivityScan::End::OutOfTime; }));

    ActivityScan exhausted(*store, whole, -1);
    ASSERT_TRUE(exhausted.Start(At(100 * (kMoving - 1))));
    EXPECT_EQ(exhausted.Run(60'000, [](const CQVBubble&, std::optional<int> level) { return level && *level > 32; }),
              ActivityScan::End::Exhausted);
    EXPECT_FALSE(ActivityScan(*store, whole, 1).Start(At(100 * kRecords)));
}

} // namespace
