/*
 * Tests the binary settings tree on disk and in memory. The file tests save numbered generations
 * and then damage, remove or block the files, or kill the saver, to show that a complete earlier
 * tree can still be loaded. A Python script that reads and writes the format independently checks
 * the bytes from outside. The cursor tests need no file: they walk branches and leaves of equal
 * names and check that scoped guards put the cursor back whatever happens inside them.
 */
#include "System/Config/QVTVX.h"

#include "System/Buffer/QVBuffer.h"
#include "support/Child.h"
#include "support/LogCapture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace
{

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ElementsAre;

// Saving goes through a tree that was loaded first, and this also works for the very first
// generation, because loading succeeds with an empty tree when no file is there.
class TVXFile : public testing::Test
{
protected:
    bool Load(CQVTVX& tvx, bool check = true) { return tvx.Load(m_folder.Path(), "config.tvx", check); }

    void SaveGeneration(int generation, size_t padding = 0)
    {
        CQVTVX tvx;
        ASSERT_TRUE(Load(tvx));
        {
            // Replacing matters: a read takes the first leaf of a name, so a second CONFIG merely
            // added behind the old one would leave the old generation in view.
            const auto branch = tvx.ReplaceBranch("CONFIG");
            tvx.AddInt("GENERATION", generation);
            tvx.AddString("PADDING", std::string(padding, 'x'));
        }
        ASSERT_TRUE(tvx.Save());
    }

    // -1 when the load fails, 0 for an empty tree.
    int LoadGeneration(bool check = true)
    {
        CQVTVX tvx;
        if (!Load(tvx, check))
            return -1;
        return tvx.FindBranch("CONFIG") ? tvx.GetIntOr("GENERATION", 0) : 0;
    }

    test::TempDir m_folder;
    // Must stay below m_folder, because members are initialized in order of declaration and the
    // path is made from the folder.
    const std::string m_path = m_folder.Path("config.tvx");
};

TEST_F(TVXFile, AnotherImplementationReadsEveryType)
{
    CQVTVX tvx;
    ASSERT_TRUE(Load(tvx));
    tvx.AddBranch("A");
    tvx.AddInt("INT", -7);
    tvx.AddString("TEXT", "Entrée");
    tvx.AddBinary("BYTES", AsBytes("\1\2"));
    // One byte is kept of the value: 300 - 256 = 44, as the dump shows.
    tvx.AddByte("BYTE", 300);
    tvx.AddGUID("GUID", {1, 2});
    // 59999 exceeds the signed 16-bit maximum of 32767, so the dump also proves that the value is
    // read as unsigned.
    tvx.AddShort("SHORT", 59999);
    tvx.AddFloat("FLOAT", 1.5f);
    tvx.AddString("ROOTPASS", "sésame", kScrambled);
    ASSERT_TRUE(tvx.Save());

    const test::RunResult dump = test::RunProgram(test::PythonPeer("config_tree.py", {"dump", m_path}));
    EXPECT_EQ(dump.output, "A/INT 1 -7\nA/TEXT 2 'Entr\\xe9e'\nA/BYTES 3 b'\\x01\\x02'\nA/BYTE 5 44\nA/GUID 6 (1, 2)\n"
                           "A/SHORT 7 59999\nA/FLOAT 8 1.5\nA/ROOTPASS 2 's\\xe9same'\n")
        << dump.errors;
}

TEST_F(TVXFile, AForeignFileIsReadAndWrittenBackUnchanged)
{
    ASSERT_EQ(test::RunProgram(test::PythonPeer("config_tree.py", {"sample", m_path})).exitCode, 0);
    const std::string original = test::ReadFile(m_path);
    CQVTVX tvx;
    ASSERT_TRUE(Load(tvx));

    ASSERT_TRUE(tvx.FindBranch("CONFIG"));
    EXPECT_EQ(tvx.GetIntOr("INT", 0), -7);
    EXPECT_EQ(tvx.GetStringOr("TEXT"), "Entrée");
    EXPECT_EQ(tvx.GetByteOr("BYTE", 0), 200);
    EXPECT_EQ(tvx.GetShortOr("SHORT", 0), 59999);
    EXPECT_EQ(tvx.GetFloatOr("FLOAT", 0), 1.5f);
    EXPECT_EQ(tvx.GetGUIDOr("GUID"), (CQVGUID{1, 2}));
    EXPECT_EQ(tvx.GetStringOr("ROOTPASS", "", kScrambled), "sésame");
    // The buffer starts filled to show that GetBinary replaces the content and does not append to
    // it.
    CQVBuffer bytes(AsBytes("earlier content"));
    EXPECT_TRUE(tvx.GetBinary("BYTES", bytes));
    EXPECT_EQ(bytes.GetText(), "\0\xFF"s);

    tvx.Root();
    ASSERT_TRUE(tvx.FindBranch("ODD"));
    // FUTURE cannot be read as an int and yields the default 5, whereas CUT counts as found and
    // yields 0.
    EXPECT_EQ(tvx.GetIntOr("FUTURE", 5), 5);
    EXPECT_EQ(tvx.GetIntOr("CUT", 5), 0);
    EXPECT_EQ(tvx.GetStringOr("NUL"), "a");

    // The branch under the cursor, ODD, is taken out and put back whole. The equal bytes at the
    // end show that leaves the getters cannot read, such as FUTURE, survive this as well as a load
    // and a save.
    const TKeptBranch kept = tvx.KeepBranch();
    tvx.DeleteFromRoot("ODD");
    tvx.AddKeptBranch(kept);
    ASSERT_TRUE(tvx.Save());
    EXPECT_EQ(test::ReadFile(m_path), original);
}

TEST_F(TVXFile, KeepsThePreviousFileAndFallsBackToItOnlyWhenTheCurrentIsMissing)
{
    EXPECT_EQ(LoadGeneration(), 0);
    SaveGeneration(1);
    EXPECT_FALSE(fs::exists(m_path + ".old"));
    // The wider permission is set on generation 1, which the next save turns into the .old file,
    // so both the new file and the kept one must come out readable by their owner alone.
    fs::permissions(m_path, fs::perms::others_read, fs::perm_options::add);
    SaveGeneration(2);
    EXPECT_FALSE(fs::exists(m_path + ".tmp"));
    for (const std::string& path : {m_path, m_path + ".old"})
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    std::string bytes = test::ReadFile(m_path);
    // One flipped bit in the last byte makes the checked load fail, while the unchecked load still
    // reads generation 2. The intact .old file is not used as long as a current file exists.
    bytes.back() ^= 1;
    test::WriteFile(m_path, bytes);
    EXPECT_EQ(LoadGeneration(), -1);
    EXPECT_EQ(LoadGeneration(false), 2);

    fs::remove(m_path);
    EXPECT_EQ(LoadGeneration(), 1);
    fs::create_symlink("config.tvx", m_path); // there, but cannot be opened even by root
    EXPECT_EQ(LoadGeneration(), -1);
}

TEST_F(TVXFile, DamagedFilesFailAndLeaveTheTree)
{
    SaveGeneration(1);
    const std::string good = test::ReadFile(m_path);
    CQVTVX tvx;
    ASSERT_TRUE(Load(tvx));

    const std::string root = good.substr(0, 12);
    std::string deep = root;
    // The 200,000 nested branches must be refused without exhausting the stack, as plain recursion
    // could. The s suffix keeps the zero bytes, which would end an ordinary C string after its
    // first character.
    for (int i = 0; i < 200'000; ++i)
        deep += "\1\0\0"s;
    std::vector<std::string> damaged{root + "\7\xFF", root + "\2\0\0\1\xFF\xFF\xFF\xFF\xFF"s, root + "\1\xFF\xFF\xFF",
                                     deep + std::string(200'001, '\xFF'), "_TVX\0\3"s + good.substr(6)};
    // Adds each truncation from the empty file up to one that ends after the first byte of the FF
    // FF pair. An empty file is thus refused, unlike a missing one, which loads as an empty tree.
    for (size_t length = 0; length <= good.find("\xFF\xFF") + 1; ++length)
        damaged.push_back(good.substr(0, length));

    const test::LogCapture log;
    for (const std::string& bytes : damaged)
    {
        test::WriteFile(m_path, bytes);
        // The check is switched off so that the tree parser itself must find the damage, and the
        // branch loaded before must still be there afterwards.
        EXPECT_FALSE(Load(tvx, false)) << bytes.size();
        EXPECT_TRUE(tvx.FindBranch("CONFIG"));
    }
    EXPECT_TRUE(log.Contains("rejected : damaged tree"));
}

TEST_F(TVXFile, SavingAfterARejectedLoadDestroysNeitherFile)
{
    SaveGeneration(1);
    SaveGeneration(2);
    const std::string previous = test::ReadFile(m_path + ".old");

    for (const char* garbage : {"first", "second"})
    {
        test::WriteFile(m_path, garbage);
        CQVTVX tvx;
        ASSERT_FALSE(Load(tvx));
        ASSERT_TRUE(tvx.Save());
        // The second save is the one that would push the new file over .old and lose generation 1,
        // so the earlier .old must have been set aside by then. It must not set aside a further
        // current file, as the missing .rejected-3 confirms after both rounds.
        ASSERT_TRUE(tvx.Save());
    }
    EXPECT_EQ(test::ReadFile(m_path + ".rejected-1"), "first");
    EXPECT_EQ(test::ReadFile(m_path + ".old.rejected-1"), previous);
    EXPECT_EQ(test::ReadFile(m_path + ".rejected-2"), "second");
    EXPECT_FALSE(fs::exists(m_path + ".rejected-3"));
}

TEST_F(TVXFile, AFailedSaveKeepsTheCurrentFile)
{
    SaveGeneration(1);
    CQVTVX tvx;
    ASSERT_TRUE(Load(tvx));
    tvx.DeleteBranch("CONFIG");
    tvx.AddString("LARGE", std::string(100'000, 'x'));

    // Runs in the child process of EXPECT_EXIT, so the file size limit does not affect the test
    // itself. Ignoring SIGXFSZ turns the write beyond 4096 bytes into an error instead of a fatal
    // signal. The exit code is 0 when Save fails, which is the outcome wanted here.
    const auto saveOnFullDisk = [&] {
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(tvx.Save() ? 1 : 0);
    };
    EXPECT_EXIT(saveOnFullDisk(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(LoadGeneration(), 1);

    // A directory that is not empty cannot be replaced by a rename, so the current file cannot be
    // moved to .old and the save has to give up.
    fs::create_directories(m_path + ".old/in the way");
    EXPECT_FALSE(tvx.Save());
    fs::remove_all(m_path + ".old");

    // The name is one byte longer than 65,535, the largest 16-bit number, and makes the save fail
    // without leaving a .tmp file.
    tvx.AddInt(std::string(65'536, 'N'), 0);
    EXPECT_FALSE(tvx.Save());
    EXPECT_EQ(LoadGeneration(), 1);
    EXPECT_FALSE(fs::exists(m_path + ".tmp"));
}

TEST_F(TVXFile, AProcessKilledWhileSavingLeavesAWholeTree)
{
    SaveGeneration(1);
    // The saver is killed as soon as it is seen at the stage in question, or has gone past it several times.
    for (const bool betweenRenames : {false, true, false, true})
    {
        const int before = LoadGeneration();
        const pid_t saver = fork();
        ASSERT_NE(saver, -1);
        if (saver == 0)
        {
            for (int i = 1; i <= 5; ++i)
                SaveGeneration(before + i, 500'000);
            _exit(0);
        }
        const auto atStage = [&] { return betweenRenames ? !fs::exists(m_path) : fs::exists(m_path + ".tmp"); };
        pid_t ended = 0;
        // waitpid returns 0 while the saver runs. Any other result ends the wait, and a saver that
        // ended by itself has then been reaped, so it must be neither killed nor waited for again.
        while (!atStage() && (ended = waitpid(saver, nullptr, WNOHANG)) == 0)
            std::this_thread::yield();
        if (ended == 0)
        {
            kill(saver, SIGKILL);
            waitpid(saver, nullptr, 0);
        }
        // A failed load gives -1 and would fail here too. With before = 1 the saver writes
        // generations 2 to 6; the parent then saves 11 over whatever the killed process left
        // behind.
        EXPECT_GE(LoadGeneration(), before);
        SaveGeneration(before + 10);
    }
}

TEST(TVXCursor, WalksRepeatedBranchesAndLeaves)
{
    CQVTVX tvx;
    EXPECT_FALSE(tvx.Up());
    // A leaf and two branches share the name ITEM, to show that searching and deleting branches
    // does not touch the leaf.
    tvx.AddInt("ITEM", 9);
    for (int i = 1; i <= 2; ++i)
    {
        const auto branch = tvx.WriteBranch("ITEM");
        tvx.AddInt("N", i);
        tvx.AddString("S", "s" + std::to_string(i), kScrambled);
        tvx.AddInt("N", i * 10);
    }

    std::vector<int> numbers;
    for (bool found = tvx.FindBranch("ITEM"); found; found = tvx.FindNextBranch())
    {
        int number = 0;
        for (bool more = tvx.GetInt("N", number); more; more = tvx.GetNextInt(number))
            numbers.push_back(number);
        // FindNextBranch continues among the siblings, so the cursor must first leave the branch
        // just read.
        tvx.Up();
    }
    EXPECT_THAT(numbers, ElementsAre(1, 10, 2, 20));

    ASSERT_TRUE(tvx.FindBranch("ITEM"));
    EXPECT_THAT(tvx.GetInts("N"), ElementsAre(1, 10));
    EXPECT_THAT(tvx.GetStrings("S", kScrambled), ElementsAre("s1"));

    tvx.DeleteFromRoot("ITEM");
    EXPECT_FALSE(tvx.ReadBranch("ITEM"));
    EXPECT_EQ(tvx.GetIntOr("ITEM", 0), 9);
}

TEST(TVXCursor, GuardsRecoverFromCarelessLoaders)
{
    CQVTVX tvx;
    tvx.AddBranch("LIST");
    for (int i = 1; i <= 3; ++i)
    {
        const auto branch = tvx.WriteBranch("ITEM");
        tvx.AddInt("N", i);
        // The inner branch is left open on purpose: the guard must return to LIST all the same, or
        // the next ITEM would land inside LEFT_OPEN.
        tvx.AddBranch("LEFT_OPEN");
    }

    std::vector<int> numbers;
    // The callback moves the cursor up, starts another search and jumps to the root, yet the loop
    // must still visit 1, 2 and 3 once each.
    tvx.ForEachBranch("ITEM", [&] {
        numbers.push_back(tvx.GetIntOr("N", 0));
        tvx.Up();
        tvx.GetIntOr("RESTARTS_THE_SEARCH", 0);
        tvx.Root();
    });
    EXPECT_THAT(numbers, ElementsAre(1, 2, 3));

    {
        const auto branch = tvx.ReadBranch("ITEM");
        ASSERT_TRUE(branch);
        // Deletes the branch that the guard is standing in, so the guard's end must cope with its
        // place being gone and leave the cursor at the root.
        tvx.DeleteFromRoot("LIST");
    }
    EXPECT_FALSE(tvx.Up());
}

TEST(TVXCursor, OnlyTheFirstLeafOfANameCountsAndItsTypeMustMatch)
{
    enum class Mode : uint8_t
    {
        Off,
        On
    };
    CQVTVX tvx;
    tvx.AddByte("KEY", Mode::On);
    tvx.AddInt("KEY", 5);
    // 256 has a zero low byte: it reads as true only if the whole int is compared with zero before
    // it becomes a bool.
    tvx.AddInt("FLAG", 256);
    tvx.AddInt("WIDE", std::atomic<uint32_t>(0xFFFFFFFE));

    int untouched = 77;
    // The first KEY is a byte, so the int read fails and does not go on to the second KEY, which
    // would match. Names are also case-sensitive, and a failed read leaves the variable alone.
    EXPECT_FALSE(tvx.GetInt("KEY", untouched));
    EXPECT_FALSE(tvx.GetInt("flag", untouched));
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(tvx.GetByteOr("KEY", Mode::Off), Mode::On);
    EXPECT_TRUE(tvx.GetIntOr("FLAG", false));
    std::atomic<uint32_t> wide = 0;
    EXPECT_TRUE(tvx.GetInt("WIDE", wide));
    EXPECT_EQ(wide, 0xFFFFFFFE);
}

} // namespace
