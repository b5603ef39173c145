/*
 * Exercises file access, directory listing, tree deletion, moving and the stored settings against
 * real entries on disk. The fixture gives each file test a temporary directory, and results are
 * checked through the file system as well as through the return values. Many checks are about what
 * must stay untouched, such as a link's target, an existing file or the caller's string.
 */
#include "System/IO/Files.h"
#include "System/Buffer/QVBuffer.h"
#include "System/IO/QVFile.h"
#include "System/IO/QVFindFile.h"
#include "System/IO/QVRegistre.h"
#include "support/Places.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace
{

class Files : public testing::Test
{
protected:
    std::string Path(std::string_view name) const { return m_directory.Path(name); }

    // Returns the names in the order the finder yields them. An attribute of 0 means no filter,
    // and a pattern without a match gives an empty list.
    std::vector<std::string> Find(std::string_view pattern, uint32_t attribute = 0) const
    {
        std::vector<std::string> names;
        CQVFindFile finder;
        for (bool found = CQVFindFile::FindFirst(Path(pattern), finder); found; found = finder.FindNext())
        {
            if (attribute == 0 || finder.HasAttribute(attribute))
                names.push_back(finder.GetFileName());
        }
        return names;
    }

    test::TempDir m_directory;
};

} // namespace

TEST_F(Files, TheFlagsDecideWhatHappensToTheContent)
{
    CQVFile file;
    EXPECT_FALSE(file.Open(Path("a"), CQVFile::kReadWrite | CQVFile::kKeepContent));
    EXPECT_EQ(file.GetLastError(), ENOENT);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Seek(0), -1);
    // Opening a directory fails with EISDIR. That code is still expected further down, after
    // several calls that succeed.
    EXPECT_FALSE(file.Open(m_directory.Path()));

    ASSERT_TRUE(file.Open(Path("a"), CQVFile::kWrite | CQVFile::kCreate | CQVFile::kPrivate));
    EXPECT_EQ(file.WriteString("hello"), 5u);
    EXPECT_EQ(fs::status(Path("a")).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Without a write flag the file is opened for reading. Its five bytes are kept, so two back
    // from the end is position 3 and the read gives "lo".
    ASSERT_TRUE(file.Open(file.GetPath(), CQVFile::kCreate | CQVFile::kKeepContent));
    std::array<uint8_t, 8> bytes{};
    EXPECT_EQ(file.Seek(-2, SeekOrigin::End), 3);
    EXPECT_EQ(AsText(ByteSpan(bytes).first(file.Read(bytes))), "lo");
    EXPECT_EQ(file.GetLastError(), EISDIR) << "the end of the file is no error, and a success clears nothing";
    EXPECT_FALSE(file.WriteAll("x"));
    EXPECT_EQ(file.GetLastError(), EBADF);

    // Without kKeepContent an existing file is emptied on opening.
    ASSERT_TRUE(file.Open(Path("a"), CQVFile::kReadWrite | CQVFile::kCreate));
    EXPECT_EQ(file.GetSize(), 0);
    // 5 << 30 is 5,368,709,120, which doesn't fit in 32 bits. The positioned calls leave the
    // file's own position at 0.
    constexpr int64_t kBeyond4GiB = int64_t{5} << 30;
    EXPECT_TRUE(file.WriteAllAt(kBeyond4GiB, AsBytes("far away")) && file.ReadAllAt(kBeyond4GiB, bytes));
    EXPECT_EQ(AsText(bytes), "far away");
    EXPECT_EQ(file.GetPosition(), 0);
}

TEST_F(Files, AFullDiskIsReported)
{
    CQVFile file;
    // Linux answers each write to /dev/full with ENOSPC, so no disk has to be filled.
    ASSERT_TRUE(file.Open("/dev/full", CQVFile::kWrite));
    EXPECT_EQ(file.WriteString("lost"), 0u);
    EXPECT_EQ(file.GetLastError(), ENOSPC);
}

TEST_F(Files, PatternsIgnoreCaseAndListInOrder)
{
    for (const char* name : {"b.DAT", "a.dat", "a.dat.old", ".hidden", "\xC3\x89t\xC3\xA9.log"})
        test::WriteFile(Path(name), "");
    m_directory.MakeDirectory("1-2");
    fs::create_symlink("1-2", Path("link"));
    fs::permissions(Path("a.dat"), fs::perms::owner_read);

    EXPECT_THAT(Find("*.dat"), ElementsAre("a.dat", "b.DAT"));
    // a.dat.old matches because its last letter is a d; '*' also spans the second dot.
    EXPECT_THAT(Find("?.d*d"), ElementsAre("a.dat.old"));
    EXPECT_THAT(Find("été.*"), ElementsAre("Été.log"));
    // "*.*" also matches a name without a dot, such as 1-2. The link to that directory is not
    // reported as a directory itself.
    EXPECT_THAT(Find("*.*", CQVFindFile::kDirectory), ElementsAre(".", "..", "1-2"));
    // Two attributes together select entries that have either one: .hidden is hidden, and a.dat is
    // read-only.
    EXPECT_THAT(Find("*", CQVFindFile::kHidden | CQVFindFile::kReadOnly), ElementsAre(".hidden", "a.dat"));
    EXPECT_THAT(Find("missing/*.*"), ElementsAre());
}

TEST_F(Files, DeletingATreeTouchesNothingOutsideIt)
{
    ASSERT_TRUE(MakeDirectoryPath(Path("tree/a/b")) && MakeDirectoryPath(Path("keep/")));
    test::WriteFile(Path("keep/video"), "precious");
    // The name holds a valid two-byte letter and then FF, which is not UTF-8, so deletion has to
    // work with the raw bytes.
    test::WriteFile(Path("tree/a/b/\xD0\x98\xFF"), "");
    // A backslash is an ordinary character in a Linux file name. Taken as a separator, this name
    // would lead out of the tree and into keep.
    m_directory.MakeDirectory("tree/..\\keep");
    fs::create_symlink(Path("keep"), Path("tree/a/link"));
    fs::create_symlink(Path("keep"), Path("link"));

    const fs::path previous = fs::current_path();
    // With keep as the current directory, an empty or dotted path that was taken literally would
    // delete the precious file or the whole test directory.
    fs::current_path(Path("keep"));
    for (const char* path : {"", " ", ".", "./", "../tree/.."})
        EXPECT_FALSE(DeleteDirectoryTree(path)) << path;
    fs::current_path(previous);

    EXPECT_TRUE(DeleteDirectoryTree(Path("tree/")));
    // Even with a slash at the end, the link is removed and not the directory it points to.
    EXPECT_TRUE(DeleteDirectoryTree(Path("link/")));
    EXPECT_FALSE(DeleteDirectoryTree(Path("tree")));
    EXPECT_THAT(Find("*"), ElementsAre(".", "..", "keep"));
    EXPECT_EQ(test::ReadFile(Path("keep/video")), "precious");
}

TEST_F(Files, OnlyReplaceFileOverwritesByMoving)
{
    test::WriteFile(Path("new"), "new");
    test::WriteFile(Path("old"), "old");
    EXPECT_FALSE(MoveFileTo(Path("new"), Path("old")));
    // With true as its last argument the copy refuses a target that exists, just as the move does.
    EXPECT_FALSE(CopyFileTo(Path("new"), Path("old"), true));
    EXPECT_EQ(test::ReadFile(Path("old")), "old");
    EXPECT_TRUE(ReplaceFile(Path("new"), Path("old")));
    EXPECT_EQ(test::ReadFile(Path("old")), "new");
    EXPECT_FALSE(MakeDirectoryPath(Path("old/below")));

    EXPECT_TRUE(IsDirectoryWritable(m_directory.Path()));
    EXPECT_FALSE(IsDirectoryWritable(Path("missing")));
    // The list also shows that the test for a writable directory leaves no file behind.
    EXPECT_THAT(Find("*"), ElementsAre(".", "..", "old"));
}

TEST(Registre, KeepsValuesApartAndOnlyWhileOpen)
{
    CQVRegistre registry;
    EXPECT_FALSE(registry.WriteString("one", "x"));
    ASSERT_TRUE(registry.Open(CQVRegistre::Key::Run));
    // The quotes keep the path together as one argument despite its space.
    ASSERT_TRUE(registry.WriteString("one", CQVRegistre::QuoteArgument("/opt/vidéo 1/server") + " start"));
    ASSERT_TRUE(registry.WriteString("two", "secret", true));

    std::string text;
    EXPECT_TRUE(registry.ReadString("one", text));
    EXPECT_EQ(text, "\"/opt/vidéo 1/server\" start");
    EXPECT_TRUE(registry.DeleteValue("one"));
    EXPECT_TRUE(registry.ReadString("two", text, true));
    EXPECT_FALSE(registry.ReadString("one", text));
    // A failed ReadString leaves the caller's text as it was, whereas a failed ReadBinary empties
    // the buffer.
    EXPECT_EQ(text, "secret");

    CQVBuffer stored;
    EXPECT_TRUE(registry.ReadBinary("two", stored));
    // The value written with the flag is stored as 13 letters from A to P and not as the text
    // itself, so it must be read with the flag too.
    EXPECT_THAT(stored.ToString(), testing::MatchesRegex("[A-P]{13}"));
    EXPECT_FALSE(registry.ReadBinary("one", stored));
    EXPECT_TRUE(stored.IsEmpty());
}
