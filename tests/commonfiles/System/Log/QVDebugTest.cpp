/*
 * Tests the debug log from the layout of a single row up to the HTML files that a writer thread
 * fills. Rows are formatted and filtered by static functions, which the first tests call directly.
 * The file tests use the one shared logger, so their fixture sets it up and takes it down around
 * each test. They hold the view's lock to stall the writer at a known point, or freeze the clock
 * to control retries and file names.
 */
#include "System/Log/QVDebug.h"

#include "System/QVTime.h"
#include "support/LogCapture.h"
#include "support/Places.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

using namespace testing;

namespace
{

constexpr std::string_view kFooter = "</table></body></html>";

// The time is given as local time, so the rows and file names read 12:00:05 in whatever zone the
// test runs.
CQVDebug::TDebug Entry(std::string text, LogLevel level = LogLevel::Warning)
{
    return {"QVFile", 12, 34, UnixMsToFileTime(platform::FromLocal({2014, 3, 1, 12, 0, 5, 7})), level, "socket", std::move(text)};
}

TEST(LogRows, Layout)
{
    const CQVDebug::TSettings all{7, "", "", true, true, true};
    const CQVDebug::TSettings bare{7, "", "", false, false, false};
    EXPECT_EQ(CQVDebug::FormatTextRow(Entry("a<b"), all),
              "QVFile:12 : 01/03/2014 12:00:05, 007 - [34] - socket (warning) - a<b\r\n");
    // "\r\n" counts as one line break, while "\n\r" counts as two.
    EXPECT_EQ(CQVDebug::FormatHtmlRow(Entry("a<b>\r\nc\n\r&"), all),
              "<tr class=\"warning\"><td>QVFile:12</td><td>01/03/2014 12:00:05, 007</td><td class=center>[34]</td>"
              "<td class=center>warning</td><td class=center>socket</td><td><code>a&lt;b&gt;</br>c</br></br>&</code></td></tr>");
    // A level without a name is shown by its number, and its row gets no class.
    EXPECT_EQ(CQVDebug::FormatHtmlRow(Entry("x", LogLevel{7}), bare),
              "<tr><td class=center>level7</td><td class=center>socket</td><td><code>x</code></td></tr>");
}

TEST(LogRows, LevelMaskAndFilter)
{
    // The entry is a warning in "socket" with the text "tcp lost". Parts of the filter are joined
    // by '|': a plain part must occur, with its case, and one after '~' must not. A second '~'
    // doesn't cancel the first, empty parts are skipped, and the [34] of the row can be matched as
    // well.
    const std::tuple<uint32_t, const char*, const char*, bool> kCases[] = {{0, "", "", false},
                                                                           {1, "all", "", true},
                                                                           {1, "system", "", false},
                                                                           {1, "system,socket", "", true},
                                                                           {1, "", "tcp|~timeout", true},
                                                                           {1, "", "tcp|~~lost", false},
                                                                           {1, "", "TCP", false},
                                                                           {1, "", "tcp||[34]|", true},
                                                                           {1, "", "~", false}};
    for (const auto& [level, mask, filter, shown] : kCases)
        EXPECT_EQ(CQVDebug::FormatHtmlRow(Entry("tcp lost"), {level, mask, filter}).has_value(), shown) << mask << filter;
}

TEST(Log, UnwantedLinesCostNothingAndErrnoSurvives)
{
    int evaluated = 0;
    // No output is on yet, so the arguments must not be evaluated. The same holds for the line
    // below that is too fine for the level.
    QV_ERROR("system", "before the start %d", ++evaluated);
    const test::LogCapture log(LogLevel::Warning, "socket");
    QV_INFO("socket", "too fine %d", ++evaluated);
    QV_ERROR("codec", "masked");
    errno = EPIPE;
    // The view isn't terminated after its two letters, so the length has to go along with it;
    // otherwise 'c' would be printed too.
    QV_WARNING("socket", "Réglages %.*s", QV_TEXT(std::string_view("abc").substr(0, 2)));
    // A lone surrogate can't be converted, and the failed conversion would set errno. The line
    // still comes out, with an empty text, and errno keeps its value.
    QV_WARNING("socket", "%ls", L"\xD800");
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(log.Text(), "socket (warning) - Réglages ab\r\nsocket (warning) - \r\n");
}

class LogFiles : public Test
{
protected:
    LogFiles()
    {
        m_logger.SetFileLocation(m_folder.Path(), "app", "1.2.3.4");
        m_logger.SetFileOutput(true, &m_settings);
        m_logger.Start();
    }

    // The logger outlives the test but holds pointers to the settings and the view. The writer is
    // stopped first and both are detached before these members are destroyed.
    ~LogFiles() override
    {
        m_logger.Stop();
        m_logger.SetFileOutput(false, nullptr);
        m_logger.SetViewOutput(false, nullptr, nullptr);
    }

    // The name carries the time of the entry that caused the file to be made, here the fixed time
    // from Entry, so the tests can work it out.
    std::string ReadLog(int number) const
    {
        return test::ReadFile(m_folder.Path("debug n" + std::to_string(number) + " 2014_03_01_12h00m05s app V1.2.3.4.htm"));
    }

    const test::TempDir m_folder;
    const CQVDebug::TSettings m_settings{1, "", "", false, false, false};
    CQVDebug::TViewBuffer m_view;
    CQVDebug& m_logger = CQVDebug::Instance();
};

TEST_F(LogFiles, RollOverAfterTenMegabytes)
{
    // Ten rows of 1,048,576 letters plus their markup fill the first file, so "next" goes into
    // number 1.
    for (int row = 0; row < 10; ++row)
        m_logger.Log(Entry(std::string(1 << 20, 'x')));
    m_logger.Log(Entry("next"));
    ASSERT_TRUE(test::WaitUntil([&] { return ReadLog(1).find("next") != std::string::npos; }));
    EXPECT_TRUE(ReadLog(0).ends_with(kFooter));
    // Turning the file output off closes the file, which writes the footer that the comparison
    // below expects.
    m_logger.SetFileOutput(false, nullptr);
    EXPECT_THAT(ReadLog(1),
                StartsWith("<html><head><title>Debug</title><style type=\"text/css\">@charset \"iso-8859-1\";body {"));
    EXPECT_THAT(ReadLog(1), EndsWith("</style></head><body><table border=\"1\" width=\"100%\"><tr>"
                                     "<td class=\"title\" width=\"80\">Level</td><td class=\"title\" width=\"80\">Type</td>"
                                     "<td class=\"title\" width=\"50%\">Info</td></tr>" +
                                     *CQVDebug::FormatHtmlRow(Entry("next"), m_settings) + std::string(kFooter)));
}

TEST_F(LogFiles, ABurstKeepsItsNewestLinesAndStopWritesThem)
{
    m_logger.SetViewOutput(true, &m_view, &m_settings);
    {
        // The writer puts a line into the file first and then waits for this lock. Once "first" is
        // in the file it has left the queue, and the 600 rows pile up behind it.
        const auto stallsTheWriter = m_view.Lock();
        m_logger.Log(Entry("first"));
        ASSERT_TRUE(test::WaitUntil([&] { return ReadLog(0).find("first") != std::string::npos; }));
        for (int row = 0; row < 600; ++row)
            m_logger.Log(Entry(std::to_string(row)));
    }
    // Must come after the lock is released, since the writer has to get through the view before it
    // can finish.
    m_logger.Stop();
    // The queue holds 500 lines: of rows 0 to 599 the oldest 100 are dropped and 100 to 599 are
    // written. With "first" that makes 501 lines in the view.
    EXPECT_THAT(ReadLog(0), AllOf(Not(HasSubstr(">99<")), HasSubstr(">100<"), HasSubstr(">599<"), EndsWith(kFooter)));
    EXPECT_EQ(std::ranges::count(m_view.Get(), '\n'), 501);
}

TEST_F(LogFiles, AFileThatCannotBeMadeIsReportedOnceAndTriedAgainLater)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    m_logger.SetViewOutput(true, &m_view, &m_settings);
    // This works because the folder is still empty: a file is made with the first line and not at
    // the start.
    std::filesystem::remove(m_folder.Path());
    m_logger.Log(Entry("lost"));
    m_logger.Flush();
    EXPECT_THAT(m_view.Get(), HasSubstr("storage (warning) - failed to create log file"));
    // The two lines are the entry itself and the one report of the failure.
    EXPECT_EQ(std::ranges::count(m_view.Get(), '\n'), 2);

    std::filesystem::create_directory(m_folder.Path());
    // The clock stands still, so a new attempt becomes due only through this step. The failed
    // attempt has used up number 0, and the file is number 1.
    clock.Advance(std::chrono::seconds(5));
    m_logger.Log(Entry("kept"));
    m_logger.Stop();
    EXPECT_THAT(ReadLog(1), HasSubstr("kept"));
}

TEST_F(LogFiles, LastWordsNeedNeitherTheWriterNorAnOpenFile)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    // WriteFatal stamps its line with the current time, so the clock must show the entry's time
    // for ReadLog to find the file.
    clock.SetWallTimeMs(FileTimeToUnixMs(Entry("").time));
    m_logger.SetViewOutput(true, &m_view, &m_settings);
    logging::WriteFatal("no file <yet>");
    EXPECT_THAT(ReadLog(0), AllOf(StartsWith("<html>"), HasSubstr("system</td><td><code>no file &lt;yet&gt;</code>")));
    {
        const auto stallsTheWriter = m_view.Lock();
        m_logger.Log(Entry("stuck"));
        ASSERT_TRUE(test::WaitUntil([&] { return ReadLog(0).find("stuck") != std::string::npos; }));
        // The writer is stuck on the view, so this line has to reach the file without its help. No
        // footer follows it, because the file is still open.
        logging::WriteFatal("last words");
        EXPECT_THAT(ReadLog(0), EndsWith("last words</code></td></tr>"));
    }
    m_logger.Stop();
}

} // namespace
