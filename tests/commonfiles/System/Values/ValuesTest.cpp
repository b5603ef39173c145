/*
 * Checks the small value types of a stream: the masks painted from rectangles, the rates counted
 * over a time window, and the fitting of a rectangle to an aspect ratio. Masks are compared by
 * what they render as well as by their rectangles, and go through a binary message and both
 * configuration forms. The statistic reads its time from a frozen clock that the test advances,
 * while the event rate is handed its ticks.
 */
#include "System/Buffer/ByteIO.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Values/QVMask.h"
#include "System/Values/QVStat.h"
#include "platform/Clock.h"

#include <random>

namespace
{

using namespace std::chrono_literals;

TEST(Mask, SimplifiesTouchingHiddenAndLeadingRectangles)
{
    CQVMask mask;
    mask.RemoveArea(0, 0, 5000, 5000);
    EXPECT_TRUE(mask.GetRectangles().empty());

    // The second area has its corners reversed and, put in order, hides the first. The third
    // touches it at 50000 with the same top and bottom, so the two become one.
    mask.AddArea(20000, 20000, 30000, 30000);
    mask.AddArea(50000, 50000, 10000, 10000);
    mask.AddArea(50000, 10000, 90000, 50000);
    EXPECT_THAT(mask.GetRectangles(), testing::ElementsAre(CQVMask::TRectangle{{0.1f, 0.1f, 0.9f, 0.5f}, 255}));
    // Begins 5000 units beyond the merged right edge at 90000, so the gap keeps it apart.
    mask.AddArea(95000, 10000, 99000, 50000);
    EXPECT_EQ(mask.GetRectangles().size(), 2u);
    EXPECT_FALSE(mask.IsEmpty());
}

// On a coarse grid, so that rectangles often line up and merge.
TEST(Mask, AlwaysRendersAsIfEachAreaHadBeenPaintedInTurn)
{
    constexpr int kSize = 8;
    constexpr int kUnitsPerPixel = CQVMask::kUnitsPerFrame / kSize;
    std::minstd_rand random(1);
    for (int round = 0; round < 500; ++round)
    {
        CQVMask mask;
        std::vector<uint8_t> painted(kSize * kSize * 3);
        for (int stroke = 0; stroke < 8; ++stroke)
        {
            // Picks 0, 2, 4, 6 or 8, where 8 is the frame's far edge, so reversed and empty areas
            // come up too.
            const auto pick = [&] { return static_cast<int32_t>(random() % 5) * 2; };
            TRect area{pick(), pick(), pick(), pick()};
            const bool add = random() % 2;
            (mask.*(add ? &CQVMask::AddArea : &CQVMask::RemoveArea))(area.left * kUnitsPerPixel, area.top * kUnitsPerPixel,
                                                                     area.right * kUnitsPerPixel, area.bottom * kUnitsPerPixel);
            // Only after the mask was given the raw corners, which it has to order by itself.
            NormalizeRect(area);
            for (int pixel = 0; pixel < kSize * kSize; ++pixel)
            {
                if (RectContainsPoint(area, {pixel % kSize, pixel / kSize}))
                    std::fill_n(&painted[pixel * 3], 3, add ? 255 : 0);
            }
            ASSERT_TRUE(std::ranges::equal(mask.Render(kSize, kSize), painted)) << round << "/" << stroke;
        }
    }
}

TEST(Mask, ReadsAMessageAndClipsWhatLiesOutside)
{
    CQVBuffer message;
    // One byte to skip, the count, then 17 bytes for the rectangle: four edges and its value.
    ByteWriter(message).U8(0).I32(1).I32(INT32_MIN).I32(50000).I32(INT32_MAX).I32(INT32_MAX).U8(7);
    CQVMask mask;
    size_t offset = 1;
    ASSERT_TRUE(mask.ReadFromBuffer(message, offset));
    EXPECT_EQ(offset, message.GetSize());
    EXPECT_THAT(mask.Render(1, 2), testing::ElementsAre(0, 0, 0, 7, 7, 7));
    EXPECT_THAT(mask.Render(2, 1), testing::Each(7));
    EXPECT_TRUE(mask.Render(-1, 2).empty());

    // A count of 2 needs 34 bytes where 17 follow. A refused read leaves the offset alone and the
    // mask empty.
    for (const int32_t count : {2, -1, 252'645'136}) // the last, times 17, wraps to 16 in 32 bits
    {
        mask.Reset(true);
        ByteWriter(message).Patch<int32_t>(1, count);
        offset = 1;
        EXPECT_FALSE(mask.ReadFromBuffer(message, offset));
        EXPECT_EQ(offset, 1u);
        EXPECT_TRUE(mask.IsEmpty());
    }
}

TEST(Mask, SurvivesBothConfigurationFormsWithoutDrift)
{
    for (int32_t left = 1; left < 50000; left += 97)
    {
        CQVMask mask;
        // The right edge stays inside the frame: the last left is 49956, doubled 99912.
        mask.AddArea(left, 2, left * 2, 99999);
        mask.RemoveArea(5, 6, 7, 8);
        CQVTVX tvx;
        CQVConfigFile xml;
        mask.SaveTVX(tvx);
        mask.SaveXML(xml);

        CQVMask loaded;
        loaded.Reset(true);
        loaded.LoadTVX(tvx);
        ASSERT_EQ(loaded, mask) << left;
        loaded.Reset(true);
        loaded.LoadXML(xml);
        ASSERT_EQ(loaded, mask) << left;
        ASSERT_TRUE(tvx.FindBranch("RECT"));
        // The default of 0 can't pass for a saved edge, as left starts at 1.
        ASSERT_EQ(tvx.GetIntOr("LEFT", 0), left);
    }
}

TEST(Stat, CountsTheSamplesOfItsWindowAcrossTheTickWrap)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    clock.SetTickMs(0xFFFFFF00);
    CQVStat stat;
    const auto rateAfter = [&](std::chrono::milliseconds wait) {
        clock.Advance(wait);
        stat.AddSample(1);
        return stat.GetRate();
    };
    EXPECT_EQ(rateAfter(0ms), 0);
    EXPECT_FLOAT_EQ(rateAfter(500ms), 4);
    // Three samples over 5000 ms give 0.6, so one exactly 5 s old still counts; 1 ms more, below,
    // leaves the new one alone.
    EXPECT_FLOAT_EQ(rateAfter(4500ms), 0.6f);
    EXPECT_EQ(rateAfter(5001ms), 0);

    // Setting the window forgets the earlier samples, and 0 sets no limit: two samples 100 s apart
    // give 0.02.
    stat.SetWindow(0);
    EXPECT_EQ(rateAfter(1s), 0);
    EXPECT_FLOAT_EQ(rateAfter(100s), 0.02f);
}

// Ticks as a stream's thread would count them; the rate is read as a preview reads it, from another thread's view.
TEST(EventRate, MeasuresOverTheWindowBeforeTheNewestEvent)
{
    struct Case
    {
        const char* name;
        uint32_t firstTick;
        uint32_t stepMs;
        int events;
        float rate;
    };
    // The rate counts the intervals, not the events: 30 events at 40 ms span 29 * 40 = 1160 ms,
    // which gives 25.
    const Case cases[] = {
        {"none yet", 0, 40, 0, 0},
        {"one alone", 0, 40, 1, 0},
        {"two at once", 0, 0, 2, 0},
        {"25 a second", 1000, 40, 30, 25},
        {"older than the window forgotten", 0, 100, 200, 10},
        {"across the wrap of the ticks", 0xFFFFFF00, 40, 100, 25},
        {"more than are kept", 0, 4, 2000, 250},
    };
    for (const Case& c : cases)
    {
        CQVEventRate rate;
        for (int i = 0; i < c.events; ++i)
            rate.Count(c.firstTick + static_cast<uint32_t>(i) * c.stepMs);
        EXPECT_FLOAT_EQ(rate.GetRate(), c.rate) << c.name;
    }
}

TEST(EventRate, FollowsAChangeOfRateOnceTheWindowHasPassed)
{
    CQVEventRate rate;
    uint32_t tick = 0;
    for (int i = 0; i < 250; ++i, tick += 20)
        rate.Count(tick);
    EXPECT_FLOAT_EQ(rate.GetRate(), 50);
    // The slow events run from tick 5000 to 10000, so 25 intervals fill the last 5 s and the fast
    // ones are out.
    for (int i = 0; i < 26; ++i, tick += 200)
        rate.Count(tick);
    EXPECT_FLOAT_EQ(rate.GetRate(), 5);
}

TEST(Rect, FitsAnAspectRatio)
{
    // The height becomes 225, and the 37.5 spare at each edge is taken as 38.
    EXPECT_EQ(FitRectToAspectRatio({0, 0, 400, 300}, 16, 9), (TRect{0, 38, 400, 262}));
    EXPECT_EQ(FitRectToAspectRatio({10, 0, 650, 480}, 1, 1), (TRect{90, 0, 570, 480}));
    // A ratio with a zero side leaves the rectangle as it is.
    EXPECT_EQ(FitRectToAspectRatio({0, 0, 5, 3}, 1, 0), (TRect{0, 0, 5, 3}));
}

} // namespace
