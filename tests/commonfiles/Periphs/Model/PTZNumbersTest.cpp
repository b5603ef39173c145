/*
 * Checks that PTZ numbers are cut toward zero and held within their limits, whether they come from
 * integer scaling or from floats.
 */
#include "Periphs/PTZ/PTZNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(PTZNumbers, ScalingNeverOverflowsAndTruncatesTowardZero)
{
    struct Case
    {
        int value, factor, divisor, expected;
    };
    // For {kMax, 36000, 36000} the product leaves 32 bits though the result fits, so it has to be
    // formed in a wider type. Negating kMin gives one more than kMax and is held there, and a
    // divisor of 0 gives 0.
    const Case cases[] = {
        {50, 36000, 100, 18000},   {-500, 36000, 1000, -18000}, {7, 10, 3, 23}, // 23.3
        {-7, 10, 3, -23},                                                       // not -24
        {100000, 36000, 1, kMax},                                               // 3.6e9 in 32 bits would wrap negative
        {-100000, 36000, 1, kMin}, {kMax, 36000, 36000, kMax},  {kMin, -1, 1, kMax}, {12, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScalePtzValue(c.value, c.factor, c.divisor), c.expected) << c.value << " * " << c.factor << " / " << c.divisor;
}

TEST(PTZNumbers, FloatsAreTruncatedHeldInRangeAndNaNIsZero)
{
    // Casting NaN or a double outside the range of int is undefined in C++, so these cases have to
    // be caught before the cast.
    const std::pair<double, int> cases[] = {
        {12.9, 12},
        {-12.9, -12},
        {1e12, kMax},
        {-1e12, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::nan(""), 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(PtzFloatToInt(value), expected) << value;
    EXPECT_EQ(PtzFloatWithin(-1e12, -180, 180), -180);
    EXPECT_EQ(PtzFloatWithin(179.9, -180, 180), 179);
    // NaN counts as 0, which the range 1 to 9999 then lifts to 1.
    EXPECT_EQ(PtzFloatWithin(std::nan(""), 1, 9999), 1);
}

} // namespace
