/*
 * Checks the two-part GUID as text, as a single 128-bit counter and as a source of unique values
 * across threads.
 */
#include "System/QVObject.h"

#include <gmock/gmock.h>

namespace
{

TEST(GUID, TextForm)
{
    const std::pair<std::string_view, CQVGUID> kCases[] = {{"abc", {3, 4}},    {"12-", {12, 0}},
                                                           {"-5", {0, 5}},     {"7-8-9", {7, 8}},
                                                           {" 1- 2x", {1, 2}}, {"0-18446744073709551615", {0, UINT64_MAX}}};
    for (const auto& [text, expected] : kCases)
    {
        // Starts from a known value, because text without a number, such as "abc", must leave the
        // GUID as it was.
        CQVGUID guid{3, 4};
        guid.FromString(text);
        EXPECT_EQ(guid, expected) << text;
        EXPECT_EQ(CQVGUID::Parse(guid.ToString()), guid);
    }
    EXPECT_EQ(CQVGUID().ToString(), "0-0");
}

TEST(GUID, CountsAsOneNumber)
{
    const CQVGUID before{5, UINT64_MAX};
    CQVGUID after = before;
    after.Increment();
    EXPECT_EQ(after, (CQVGUID{6, 0}));
    EXPECT_LT(before, after);
    // The 32-bit halves are 1, 2, 4 and 8, so a half that was ignored would show.
    EXPECT_EQ((CQVGUID{0x1'00000002, 0x4'00000008}).Hash(), 15u);
}

TEST(GUID, ThreadsNeverDrawTheSameOne)
{
    std::array<std::set<CQVGUID>, 4> drawn;
    {
        // The inner scope joins the threads before their sets are read.
        std::vector<std::jthread> threads;
        for (auto& own : drawn)
            threads.emplace_back([&own] { std::generate_n(std::inserter(own, own.end()), 5000, CQVObject::NewGUID); });
    }
    std::set<CQVGUID> all;
    for (auto& own : drawn)
        all.merge(own);
    EXPECT_EQ(all.size(), 20'000u);
    // 20,000 distinct values spanning 19,999 leave no gaps.
    EXPECT_EQ(all.rbegin()->low - all.begin()->low, 19'999u);
    EXPECT_NE(all.begin()->high, 0u);
}

} // namespace
