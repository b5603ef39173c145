/*
 * Checks how numbers, sizes, rates, dates and hours are written for display in the dictionary's
 * current language, and how a text is recognised as a translation of a French default. The tests
 * set the language on TestApp's dictionary, then call free functions that take no language
 * themselves. Time zone and date language are process-wide, so the fixture sets the first and
 * resets both.
 */
#include "System/App/ShownText.h"

#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "support/App/TestApp.h"

#include <cstdlib>
#include <ctime>

namespace
{

constexpr uint64_t kEvening = UnixMsToFileTime(1'798'555'539'045); // 2026-12-29 14:45:39.045 UTC

class ShownText : public testing::Test
{
protected:
    void SetUp() override
    {
        // Shown times are local, so the zone is pinned to UTC for the expected hours to match
        // kEvening; tzset makes the C library take up the change.
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        SetDateLanguage(CQVDico::kEnglish);
        unsetenv("TZ");
        tzset();
    }

    test::TestApp m_app;
    CQVDico& m_dico = m_app.GetDictionary();
};

TEST_F(ShownText, EachLanguageWritesFiguresDatesAndHoursItsOwnWay)
{
    struct Case
    {
        std::string_view language;
        std::string_view number;
        std::string_view size;
        std::string_view rate;
        std::string_view time;
        std::string_view hour;
    };
    for (const Case& row : {
             // 1536 bytes are 1.5 times 1024, while 1000 bits are exactly 1.0 thousand. French
             // differs by its byte unit and by its hour without minutes.
             Case{"FR", "0,25", "1,5 Ko", "1,0 kb/s", "29/12/2026 14:45:39,045", "0 h"},
             Case{"EN", "0.25", "1.5 KB", "1.0 kb/s", "29/12/2026 14:45:39.045", "00:00"},
             Case{"DE", "0,25", "1,5 KB", "1,0 kb/s", "29.12.2026 14:45:39,045", "00:00"},
             Case{"NL", "0,25", "1,5 KB", "1,0 kb/s", "29-12-2026 14:45:39,045", "00:00"},
         })
    {
        m_dico.SetLanguage(row.language);
        EXPECT_EQ(FormatShownNumber(0.25, 2), row.number) << row.language;
        EXPECT_EQ(FormatShownByteSize(1536, 1), row.size) << row.language;
        EXPECT_EQ(FormatShownBitRate(1000, 1), row.rate) << row.language;
        EXPECT_EQ(FormatShownDateTimeMs(kEvening), row.time) << row.language;
        EXPECT_EQ(FormatShownHour(0), row.hour) << row.language;
    }
    // Relies on Dutch being the last row of the table above, as the language is still set from the
    // loop.
    EXPECT_EQ(FormatShownDay(kEvening) + " " + FormatShownDateTime(kEvening), "29-12-2026 29-12-2026 14:45:39");
}

// Rates count in thousands and sizes in 1024s; a figure that rounds up to the next multiple is written in it.
TEST_F(ShownText, AFigureTakesTheLargestMultipleItReaches)
{
    m_dico.SetLanguage("EN");
    EXPECT_EQ(FormatShownBitRate(0, 1), "0.0 b/s");
    EXPECT_EQ(FormatShownBitRate(999, 0), "999 b/s");
    // 999.999 thousand would round to "1000.0 kb/s" with one decimal, so the unit moves up to 1.0
    // Mb/s. The same happens to 999.96 below.
    EXPECT_EQ(FormatShownBitRate(999'999, 1), "1.0 Mb/s");
    EXPECT_EQ(FormatShownBitRate(2'500'000'000, 2), "2.50 Gb/s");
    EXPECT_EQ(FormatShownBitRate(999.96, 1), "1.0 kb/s");
    // Sizes change unit at 1024, so 1000 bytes are still written in bytes.
    EXPECT_EQ(FormatShownByteSize(1000, 0), "1000 B");
    EXPECT_EQ(FormatShownByteSize(1024, 0), "1 KB");
    EXPECT_EQ(FormatShownByteSize(3 * 0x1p30, 1), "3.0 GB");
    EXPECT_EQ(FormatShownNumber(-0.5, 1), "-0.5");
}

TEST_F(ShownText, ADefaultTextIsKnownInEveryLanguage)
{
    m_dico.Parse("[sujet];[subject];;;;[Betreff]\n");
    EXPECT_TRUE(IsTranslationOf("[Betreff]", "[sujet]"));
    EXPECT_TRUE(IsTranslationOf("[sujet]", "[sujet]"));
    // The row has empty cells for several languages, yet an empty text does not count as a
    // translation.
    EXPECT_FALSE(IsTranslationOf("", "[sujet]"));
    EXPECT_FALSE(IsTranslationOf("Porte ouverte", "[sujet]"));
    // A known translation is not enough: it must belong to the row of the given default, and
    // "[message]" has none.
    EXPECT_FALSE(IsTranslationOf("[subject]", "[message]"));
}

} // namespace
