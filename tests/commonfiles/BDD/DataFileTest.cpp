/*
 * Checks record files and the rotating log by writing through the class and then reading back
 * through it, or by comparing and changing the bytes on disk. The fixture holds one folder and one
 * file: Make fills it, Patch changes bytes and opens it again, and Read and WalkThereAndBack turn
 * what is found into short strings. Records reach the disk with Flush, so changes to the bytes
 * come after it.
 */
#include "BDD/QVDataFile.h"
#include "BDD/QVRotateLog.h"
#include "platform/Signals.h"
#include "support/Places.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace
{

using Mode = CQVDataFile::Mode;

class DataFileTest : public testing::Test
{
protected:
    // A failed assertion leaves this helper but not the test that called it.
    void Make(CQVDataFile::TFormat format, const std::vector<std::string>& records)
    {
        ASSERT_TRUE(file.Create(folder.Path(), "f", format));
        for (const std::string& record : records)
            ASSERT_TRUE(file.AppendRecord(AsBytes(record)));
        ASSERT_TRUE(file.Flush());
    }

    // Overwrites bytes of the file, and opens it again.
    bool Patch(size_t offset, const std::string& bytes)
    {
        test::WriteFile(folder.Path("f"), test::ReadFile(folder.Path("f")).replace(offset, bytes.size(), bytes));
        return file.Open(folder.Path(), "f");
    }

    std::string Read(uint64_t position)
    {
        CQVBuffer record;
        return file.ReadRecord(position, record) ? std::string(record.GetText()) : "?";
    }

    // Joins the records from first to last and back again; the last one appears once, as the way
    // back starts by stepping off it. A step that fails must leave the position where it was.
    std::string WalkThereAndBack()
    {
        uint64_t position = file.GetFirst();
        std::string seen = Read(position);
        while (file.GetNext(position))
            seen += " " + Read(position);
        EXPECT_EQ(position, file.GetLast());
        while (file.GetPrevious(position))
            seen += " " + Read(position);
        return seen;
    }

    // Declared before the file, so that the file is destroyed before its folder.
    test::TempDir folder;
    CQVDataFile file;
};

TEST_F(DataFileTest, AppendsAfterReopeningAndWalksBothWays)
{
    Make({.userAreaSize = 52}, {"a", "bcd"});
    // The header's 56 bytes and the user area's 52 put the first record at 108.
    EXPECT_EQ(file.GetFirst(), 108U);
    file.Close();
    ASSERT_TRUE(file.Reopen(CQVFile::kReadWrite) && file.StartBatch() && file.AppendRecord(AsBytes("ef")) && file.Flush());
    EXPECT_EQ(file.ReadHeadAt(file.GetLast())->sequence, 3);
    EXPECT_EQ(WalkThereAndBack(), "a bcd ef bcd a");
    // Four bytes from 49 would end at 53, one past the user area.
    EXPECT_FALSE(file.WriteUserArea(AsBytes("four"), 49));
}

// The store hands its frames over by reference: what lies in the file must be what a copy would have put there, also when a
// write fails and the store tries again, after every other holder let the frames go.
TEST_F(DataFileTest, KeptBytesAreWrittenAsCopiedOnesAndOutliveAFailedFlush)
{
    const std::vector<std::string> payloads{std::string(5000, 'p'), "q", std::string(70'000, 'r')};
    CQVDataFile copied;
    ASSERT_TRUE(copied.Create(folder.Path(), "copied", {}) && copied.StartBatch());
    for (const std::string& payload : payloads)
        ASSERT_TRUE(copied.AppendRecord(AsBytes("head"), AsBytes(payload)));
    ASSERT_TRUE(copied.Flush());

    ASSERT_TRUE(file.Create(folder.Path(), "f", {}) && file.StartBatch());
    {
        // These owners end with the block, before the first Flush, so from there on the bytes live
        // only through what the file itself keeps.
        std::vector<std::shared_ptr<const std::string>> held;
        for (const std::string& payload : payloads)
        {
            held.push_back(std::make_shared<const std::string>(payload));
            ASSERT_TRUE(file.AppendRecord(AsBytes("head"), AsBytes(*held.back()), held.back()));
        }
    }
    EXPECT_EQ(file.GetPendingSize(), copied.GetWritePosition() - copied.GetFirstRecordOffset());
    EXPECT_EQ(file.GetPendingEnd(), copied.GetWritePosition());
    {
        // Writing past the size limit raises a signal that ends the process by default; it has to
        // be ignored for Flush to get an error instead.
        platform::IgnoreWriteSignals();
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        // Leaves room for 6000 of more than 75,000 pending bytes, so the flush breaks off partway.
        // The hard limit stays as it was, because an unprivileged process could not raise it
        // again.
        const rlimit limit{file.GetFirstRecordOffset() + 6000, previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_FALSE(file.Flush());
        // The limit holds for the whole process, so it is lifted before anything else is written.
        setrlimit(RLIMIT_FSIZE, &previous);
    }
    EXPECT_EQ(file.GetPendingEnd(), copied.GetWritePosition());
    ASSERT_TRUE(file.DropUnflushedBytes() && file.Flush());
    file.Close();

    // The headers are left out; from there on the two files must agree byte for byte.
    const std::string body = test::ReadFile(folder.Path("f")).substr(CQVDataFile::kHeaderSize);
    EXPECT_EQ(body, test::ReadFile(folder.Path("copied")).substr(CQVDataFile::kHeaderSize));
    ASSERT_TRUE(file.Open(folder.Path(), "f"));
    EXPECT_EQ(Read(file.GetLast()).size(), 70'004u);
}

TEST_F(DataFileTest, RefusesWhatDoesNotFit)
{
    Make({}, {"a", "b"});
    ASSERT_TRUE(Patch(56 + 8, "\xff\xff\xff\xff"));
    EXPECT_EQ(Read(file.GetFirst()), "?");
    // The damage stays with the first record: the file still opens, and the last one is found and
    // read.
    EXPECT_EQ(Read(file.GetLast()), "b");
    EXPECT_FALSE(Patch(24, "\1"));

    Make({.mode = Mode::Fixed, .recordSize = 40}, {});
    EXPECT_FALSE(file.AppendRecord(AsBytes("short")));
}

// The key is the second character, so the keys are b, d, d, f, h. Of the two with d, the first is
// found; e ends on f with 1, as that is above it; z is above them all and ends on the last record
// with -1.
TEST_F(DataFileTest, SearchEndsOnTheFirstRecordThatIsNotBelow)
{
    Make({.mode = Mode::Fixed, .recordSize = 2}, {"0b", "1d", "2d", "3f", "4h"});
    for (const auto& [key, record, comparison] :
         {std::tuple{'a', "0b", 1}, {'b', "0b", 0}, {'d', "1d", 0}, {'e', "3f", 1}, {'h', "4h", 0}, {'z', "4h", -1}})
    {
        const auto match =
            file.Search(1, 1, [sought = key](ByteSpan found) { return (found[0] > sought) - (found[0] < sought); });
        EXPECT_EQ(Read(match.position), record) << key;
        EXPECT_EQ(match.comparison, comparison) << key;
    }
}

TEST_F(DataFileTest, ReadsARingThatHasWrapped)
{
    Make({.mode = Mode::Fixed, .recordSize = 1}, {"d", "b", "c"});
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    ASSERT_TRUE(Patch(36, std::string("\1\0\0\0\3", 5)));
    EXPECT_EQ(WalkThereAndBack(), "d b c b d");
    ASSERT_TRUE(Patch(56, "\4"));
    // The walk now starts at the second record and goes on from the end of the file to its
    // beginning.
    EXPECT_EQ(WalkThereAndBack(), "b c d c b");
    EXPECT_FALSE(file.StartBatch());
}

TEST(RotateLogTest, WrapsAndCutsItsLines)
{
    const test::TempDir folder;
    CQVRotateLog log;
    log.Write("while closed");
    ASSERT_TRUE(log.Open(folder.Path("log"), 3));
    // Four texts for three lines: the fourth takes the place of "one", while "two" stays in the
    // second line.
    for (const std::string& text : {std::string("one"), std::string("two"), std::string("three"), std::string(150, 'x')})
        log.Write(text);

    const std::string bytes = test::ReadFile(folder.Path("log"));
    ASSERT_EQ(bytes.size(), 4 * 128U);
    EXPECT_STREQ(bytes.c_str(), R"(<log length="128" index="2" size="3" round="1"/>)");
    // A line has 128 bytes: 23 in front, a tab, the text and two for the line end. That leaves 102
    // of the 150 characters.
    EXPECT_EQ(bytes.substr(128 + 23, 105), "\t" + std::string(102, 'x') + "\r\n");
    EXPECT_STREQ(bytes.c_str() + 256 + 24, "two");
}

} // namespace
