/*
 * Checks the date and time styles in UTC, the weekday names by language, and conversion to and
 * from local time. Language and time zone are settings of the process, which tests change before
 * formatting and the fixture restores afterwards. Local results are compared with those of the
 * system's date program.
 */
#include "System/Text/DateText.h"

#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "support/Child.h"

namespace
{

constexpr uint64_t kTuesday = UnixMsToFileTime(1'422'972'309'007); // 2015-02-03 14:05:09.007 UTC

class DateText : public testing::Test
{
protected:
    void TearDown() override
    {
        SetDateLanguage(1);
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(DateText, EveryStyle)
{
    // Style -1 is unknown and falls back to style 0. Style 13 keeps English names whatever the
    // language, and style 23 writes the milliseconds without padding.
    const std::map<int, std::string> texts{
        {0, "Mardi 3 Février 2015    14:05:09, 007"},
        {1, "03 02 2015 14h05m09s 007ms"},
        {2, "03/02/2015 14:05:09, 007"},
        {3, "03/02/2015 14:05:09"},
        {4, "Mar. 3 Fév. 2015   14:05:09,007"},
        {5, "Mar. 14:05:09"},
        {6, "03/02/2015 14:05"},
        {7, "03-02-2015  14:05"},
        {8, "03 02 2015 14h05m09s"},
        {9, "14h05m09s"},
        {10, "03/02/15 14:05:09,007"},
        {11, "20150203140509"},
        {12, "030215_14h05"},
        {13, "Tue, 03 Feb 2015 14:05:09 GMT"},
        {14, "2015_02_03_14h05m09s_007ms"},
        {15, "03/02/2015 14:05:09.007"},
        {16, "2015_02_03_14h05m09s"},
        {17, "20150203_140509_007"},
        {18, "2015-02-03T14:05:09.007Z"},
        {19, "2015-02-03-14-05-09"},
        {20, "20150203140509"},
        {21, "14:05:09,02-03-2015"},
        {22, "2015-02-03_14-05-09"},
        {23, "2015-02-03 14:05:09.7"},
        {100, "Mardi 3 Février 2015"},
        {101, "03/02/2015"},
        {102, "2015-02-03"},
        {200, "14:05:09, 007"},
        {201, "14:05:09"},
        {202, "14:05"},
        {203, "61h 05min"},
        {300, "14h"},
        {-1, "Mardi 3 Février 2015    14:05:09, 007"},
    };
    SetDateLanguage(0);
    for (const auto& [style, text] : texts)
        EXPECT_EQ(FormatDateTime(kTuesday, style, kInUtc), text) << style;
    // The duration style takes one hour off: 65 min 9 s leaves 05min 09sec, and the 3rd at 14:05
    // above gives 2 * 24 + 14 - 1 = 61h.
    EXPECT_EQ(FormatDateTime(MinutesToFileTime(65) + 9 * kFileTimePerSecond, kTimeDuration, kInUtc), "05min 09sec");
}

TEST_F(DateText, LanguagesWithoutNamesUseEnglish)
{
    // Languages 6 and -1 have no names of their own here and share the English ones.
    for (const auto& [language, day] : {std::pair(5, "Mi."), {3, "Mié."}, {6, "Wen."}, {-1, "Wen."}})
    {
        SetDateLanguage(language);
        EXPECT_THAT(FormatDateTime(kTuesday + kFileTimePerDay, kDateWeekdayTime, kInUtc), testing::StartsWith(day));
    }
}

TEST_F(DateText, LocalTimeFollowsTheRuleOfTheDateItself)
{
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    // Either side of the change of 2015-03-29, and New Year's Eve.
    for (const int64_t second : {1'427'590'799, 1'427'590'800, 1'451'604'600})
    {
        // Three steps of 100 ns, which the round trip below must not lose.
        const uint64_t time = UnixMsToFileTime(second * 1000) + 3;
        // The program ends its output with a line break.
        EXPECT_EQ(FormatDateTime(time, kDateSlashed, kInLocalTime) + "\n",
                  test::RunProgram({"date", "-d", "@" + FormatInt64(second), "+%d/%m/%Y %T"}).output);
        EXPECT_EQ(LocalToUtcFileTime(UtcToLocalFileTime(time)), time);
    }

    setenv("TZ", "America/New_York", 1);
    tzset();
    // New York is behind UTC, so the local time would fall before 1601; it stops at the first day
    // instead.
    EXPECT_EQ(FormatDateTime(0, kDayIso, kInLocalTime), "1601-01-01");
}

} // namespace
