/*
 * Tests an event journal that keeps its records in a file of fixed size, used as a ring. The file
 * has an 8-byte header, slots of 288 bytes and an 8-byte trailer; one slot stays empty to mark the
 * end, so n slots hold n - 1 records. Records pass through a queue to a writer thread, which is
 * why the tests flush, close or wait before they look. A frozen clock gives the records known
 * times, and one-letter comments make the order of a query readable as a string.
 */
#include "System/Log/QVLog.h"

#include "support/Child.h"
#include "support/LogCapture.h"

#include <filesystem>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

using namespace std::chrono_literals;
using namespace std::string_literals;

class Journal : public testing::Test
{
protected:
    static constexpr int64_t kStartMs = 1'422'972'309'007; // 2015-02-03 14:05:09.007 UTC

    void SetUp() override { m_clock.SetWallTimeMs(kStartMs); }

    // One record a letter, a second apart.
    void Add(std::string_view letters, std::string_view category = "CONFIG")
    {
        for (const char letter : letters)
        {
            m_log.Add("", category, "", "", std::string(1, letter));
            m_clock.Advance(1s);
        }
        // Without the flush, a query could run before the writer thread has stored the records.
        m_log.Flush();
    }

    // Joins the comments in the order Query returns them, so records a, b and c read "cba".
    std::string Letters(const TLogQuery& query = {}) const
    {
        std::string letters;
        for (const CQVLogItem& item : m_log.Query(query))
            letters += item.comment;
        return letters;
    }

    bool Reopen(int slotCount)
    {
        // The first call in a test comes before the journal was ever opened, so Close must accept
        // that.
        m_log.Close();
        return m_log.Open(m_path, slotCount);
    }

    // Gives the time that many milliseconds after the start as a FILETIME, the unit in which
    // queries take their start.
    static uint64_t AtMs(int64_t elapsed) { return UnixMsToFileTime(kStartMs + elapsed); }

    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    test::TempDir m_folder;
    // Uses m_folder, so it must be declared after it. m_log comes last and is thus destroyed
    // first, while its folder and clock still exist.
    const std::string m_path = m_folder.Path("system.log");
    CQVLog m_log;
};

TEST_F(Journal, WrapsAndGoesOnAfterReopeningAtAnyPosition)
{
    // Nothing is open yet, so this record is dropped and must not turn up later.
    Add("x");
    std::string expected;
    // Twelve records in five slots go round the ring more than twice, so reopening meets the end
    // marker in each slot.
    for (char letter = 'a'; letter <= 'l'; ++letter)
    {
        ASSERT_TRUE(Reopen(5));
        ASSERT_EQ(Letters(), expected);
        Add({&letter, 1});
        // Four of the five slots hold records: after 'e' the expected text goes from "dcba" to
        // "edcb", and 'a' is gone.
        expected = (letter + expected).substr(0, 4);
        m_clock.SetWallTimeMs(kStartMs - letter * 1000); // a clock that is set back must not confuse the order
    }
    // Another slot count means another file size, so the journal starts empty: 288 * 6 + 16 = 1744
    // bytes.
    ASSERT_TRUE(Reopen(6));
    EXPECT_EQ(Letters(), "");
    EXPECT_EQ(std::filesystem::file_size(m_path), 288 * 6 + 16);
}

TEST_F(Journal, LaysOutItsRecordsFieldByField)
{
    ASSERT_TRUE(Reopen(2));
    // The Unix epoch as a FILETIME is 0x019DB1DED53E8000, the eight bytes expected below in
    // little-endian order.
    m_clock.SetWallTimeMs(0);
    // A comment runs on from its 80 bytes into the slot's last 80.
    m_log.AddWithEnd("src", "a category of twenty", "sub", "q", std::string(80, 'c') + std::string(90, 'd'), CQVTime(0x4142));
    m_log.Close();

    // Pads with zero bytes; the text must not be longer than the width, or the subtraction wraps
    // around. Literals with a zero byte inside need the s suffix, or they would end there.
    const auto field = [](std::string text, size_t width) { return text.append(width - text.size(), '\0'); };
    // The widths add up to one slot: 8 + 8 + 32 + 16 + 16 + 16 + 32 + 80 + 80 = 288. The category
    // is cut to 16 bytes, the comment loses its last 10, and the end time 0x4142 is stored as
    // "BA".
    const std::string record = field("\1\0\5"s, 8) + "\x00\x80\x3E\xD5\xDE\xB1\x9D\x01"s + field("src", 32) + "a category of tw" +
                               field("sub", 16) + field("q", 16) + field("BA", 32) + std::string(80, 'c') + std::string(80, 'd');
    EXPECT_EQ(test::ReadFile(m_path), field("tvLog\1", 8) + record + field("", 288) + field("tvLog", 8));

    ASSERT_TRUE(Reopen(2));
    // The filter is compared with the stored category, so it has to be given in its shortened
    // form.
    const std::vector<CQVLogItem> items = m_log.Query({.category = "a category of tw"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].endTime, 0x4142u);
    EXPECT_EQ(items[0].comment, std::string(80, 'c') + std::string(80, 'd'));
}

TEST_F(Journal, QueriesByTimeDirectionAndFilter)
{
    for (const int slotCount : {7, 300}) // with the ring full, and with it nearly empty
    {
        // The first round moved the clock on by six seconds; it goes back so that 'a' is again at
        // 0 ms and 'f' at 5000 ms.
        SetUp();
        ASSERT_TRUE(Reopen(slotCount));
        Add("abc");
        Add("def", "APPLICATION");
        EXPECT_EQ(Letters({.count = 2}), "fe");
        EXPECT_EQ(Letters({.start = AtMs(2500)}), "cba");
        // Forward from 2000 ms the three records are c, d and e, still returned newest first.
        EXPECT_EQ(Letters({.count = 3, .start = AtMs(2000), .forward = true}), "edc");
        // Nothing is as late as 9000 ms, so the newest record is returned. A start before the
        // first record gives nothing in either direction.
        EXPECT_EQ(Letters({.start = AtMs(9000), .forward = true}), "f");
        EXPECT_EQ(Letters({.start = AtMs(-1)}) + Letters({.start = AtMs(-1), .forward = true}), "");
        // The filter is applied before the count: the two newest records are f and e, yet the
        // result is the two newest of CONFIG.
        EXPECT_EQ(Letters({.count = 2, .source = "", .category = "CONFIG"}), "cb");
        // Categories are compared with case. An empty string is a value to match and not the
        // absence of a filter, so it finds none of these records.
        EXPECT_EQ(Letters({.category = "config"}) + Letters({.category = ""}), "");
    }
}

TEST_F(Journal, RecoversFromALostEndMarkerAndFromForeignContent)
{
    ASSERT_TRUE(Reopen(4));
    Add("abcde");
    m_log.Close();
    std::string bytes = test::ReadFile(m_path);
    // Five records in four slots leave 'e' in slot 0 and the end marker in slot 1. A 1 in the
    // marker's first byte makes it look used, so no empty slot is left and the order has to be
    // found another way.
    bytes[8 + 288] = 1;
    test::WriteFile(m_path, bytes);
    ASSERT_TRUE(Reopen(4));
    EXPECT_EQ(Letters(), "edc");

    // What is made anew is kept first, whatever was wrong: the trailer, the header or the size.
    for (const std::string& foreign : {std::string(bytes).replace(bytes.size() - 8, 1, "X"), bytes.substr(1), bytes + "more"})
    {
        m_log.Close();
        std::filesystem::remove_all(m_folder.Path());
        std::filesystem::create_directories(m_folder.Path());
        test::WriteFile(m_path, foreign);
        const test::LogCapture log(LogLevel::Warning);
        ASSERT_TRUE(Reopen(4));
        EXPECT_EQ(Letters(), "");
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        {
            if (entry.path().filename().string().starts_with("system.log.rejected-"))
                kept.push_back(entry.path().string());
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(test::ReadFile(kept[0]), foreign);
        EXPECT_TRUE(log.Contains("kept as '" + kept[0] + "' and made anew")) << log.Text();
    }
}

// A pipe or a directory at the journal's path, as after a mistaken command, is set aside once and the journal is kept as always.
TEST_F(Journal, WhatStandsInItsPlaceIsSetAside)
{
    namespace fs = std::filesystem;
    const std::vector<std::pair<const char*, std::function<void()>>> entries{
        {"a pipe", [&] { ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0); }},
        {"a directory", [&] { fs::create_directories(fs::path(m_path) / "inside"); }},
    };
    for (const auto& [name, makeEntry] : entries)
    {
        SCOPED_TRACE(name);
        m_log.Close();
        fs::remove_all(m_folder.Path());
        fs::create_directories(m_folder.Path());
        makeEntry();
        {
            const test::LogCapture log(LogLevel::Warning);
            ASSERT_TRUE(Reopen(4));
            Add("ab");
            EXPECT_EQ(Letters(), "ba"); // newest first
            EXPECT_EQ(log.Count("is in the way of the event journal : kept as '" + m_path + ".rejected-"), 1U) << log.Text();
            EXPECT_FALSE(log.Contains("failed")) << log.Text();
        }
        size_t aside = 0;
        for (const auto& entry : fs::directory_iterator(m_folder.Path()))
            aside += entry.path().filename().string().starts_with("system.log.rejected-") ? 1 : 0;
        EXPECT_EQ(aside, 1U);
        // A second opening finds a proper journal: it keeps the records and logs no warning.
        const test::LogCapture log(LogLevel::Warning);
        ASSERT_TRUE(Reopen(4));
        EXPECT_EQ(Letters(), "ba"); // newest first
        EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(Journal, TheWriterThreadStoresWhatManyThreadsAdd)
{
    ASSERT_TRUE(Reopen(2000));
    {
        // The inner block joins the threads at its end, so the 800 records have been added before
        // the wait begins. 2000 slots hold them without wrapping.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i)
        {
            threads.emplace_back([&] {
                for (int n = 0; n < 200; ++n)
                    m_log.Add("", "", "", "", "x");
            });
        }
    }
    EXPECT_TRUE(test::WaitUntil([&] { return Letters().size() == 800; }));
}

// The writer waits up to a second to write; one that is destroyed unclosed writes what it holds first.
TEST_F(Journal, AJournalDestroyedWithoutClosingWritesWhatItQueued)
{
    const std::string path = m_folder.Path("unclosed.log");
    {
        CQVLog unclosed;
        ASSERT_TRUE(unclosed.Open(path, 4));
        unclosed.Add("", "CONFIG", "", "", "a");
        unclosed.Add("", "CONFIG", "", "", "b");
    }
    ASSERT_TRUE(m_log.Open(path, 4));
    EXPECT_EQ(Letters(), "ba");
}

TEST_F(Journal, ExportsCsvNewestFirst)
{
    ASSERT_TRUE(Reopen(5));
    // The semicolon separates columns, so the export turns it into a space; the quotes survive.
    m_log.Add("", "", "", "", "say \"a;b\"");
    m_clock.Advance(1s);
    Add("z");
    const std::string csv = m_folder.Path("export.csv");
    ASSERT_TRUE(m_log.ExportCsv(csv));
    EXPECT_FALSE(m_log.ExportCsv(m_folder.Path("missing/export.csv")));

    // strict makes Python raise an error on malformed quoting instead of guessing.
    const char* script = "import csv, sys; print(list(csv.reader(open(sys.argv[1], newline=''), delimiter=';', strict=True)))";
    EXPECT_EQ(test::RunProgram({"/usr/bin/python3", "-c", script, csv}).output,
              "[['Date', 'Commentaire'], ['03/02/2015-14:05:10-007', 'z'], ['03/02/2015-14:05:09-007', 'say \"a b\"']]\n");
}

TEST_F(Journal, ReportsAFullDisk)
{
    const auto useFullDisk = [&] {
        // Ten bytes are fewer than the header and trailer need. Ignoring SIGXFSZ turns the kill at
        // the limit into a failed write.
        const rlimit limit{10, 10};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code is 0 only if both calls report failure. EXPECT_EXIT runs this in a child
        // process, so the limit doesn't touch the other tests.
        _exit(m_log.Open(m_path, 5) || m_log.ExportCsv(m_folder.Path("export.csv")));
    };
    EXPECT_EXIT(useFullDisk(), testing::ExitedWithCode(0), "");
}

} // namespace
