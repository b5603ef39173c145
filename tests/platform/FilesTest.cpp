/*
 * Tests files, directories, disks, mounts and autostart entries mostly against the real file
 * system. The fixture gives each test a temporary directory, and the tests name their files
 * relative to it. Failures are provoked for real: a size limit cuts writes short, and pipes, links
 * and directories stand where a file is expected. What changes the whole process, such as that
 * limit or a test disk, is held by an object in an inner scope, so the checks after the scope see
 * the normal state again.
 */
#include "platform/Autostart.h"
#include "platform/Disks.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Signals.h"
#include "support/Child.h"
#include "support/NetworkNamespace.h"

#include <filesystem>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;

namespace
{

// The test framework builds a new fixture for each test, so names such as "a" or "state" can be
// used again without meeting what another test left.
class Files : public testing::Test
{
protected:
    NativeString Path(std::string_view name) const { return NativeString(m_directory.Path(name)); }
    std::string Content(std::string_view name) const { return test::ReadFile(m_directory.Path(name)); }

    NativeString Make(std::string_view name, std::string_view content) const
    {
        test::WriteFile(m_directory.Path(name), content);
        return Path(name);
    }

    test::TempDir m_directory;
};

// The way a full disk behaves, without filling one.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Comes before the limit: a write past it raises SIGXFSZ, which ends the process by
        // default. With the signal ignored the write fails with EFBIG, which the tests look for.
        IgnoreWriteSignals();
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Lowers the soft limit alone. A process without privileges could not raise a lowered hard
        // limit again, and the destructor would fail to restore it.
        const rlimit limit{bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

} // namespace

TEST_F(Files, ARefusedExclusiveOpenerEmptiesNothing)
{
    // Creating or emptying meets the lock here: if the opening itself emptied the file, the
    // refused opener would already have destroyed the holder's content. The file may be emptied
    // only once the lock is held.
    const OpenOptions options{.access = Access::Write, .creation = Creation::CreateOrEmpty, .exclusive = true};
    File first;
    File second;
    ASSERT_TRUE(first.Open(Path("lock"), options) && first.WriteAll("mine"));
    EXPECT_FALSE(second.Open(Path("lock"), options));
    EXPECT_EQ(LastError(), EWOULDBLOCK);
    EXPECT_EQ(Content("lock"), "mine");
    first.Close();
    EXPECT_TRUE(second.Open(Path("lock"), options));
    EXPECT_EQ(Content("lock"), "");
}

TEST_F(Files, ANameIsNeverCutAtANul)
{
    const NativeString file = Make("a", "kept");
    // A system call takes a name up to its first NUL, so passing this one on would delete "a"
    // itself. The whole name has to be refused.
    EXPECT_FALSE(RemoveFile(NativeString(file.Bytes() + '\0' + ".tmp")));
    EXPECT_TRUE(Exists(file));
}

TEST_F(Files, OpenBeneathStaysInsideItsDirectory)
{
    Make("secret", "no");
    m_directory.MakeDirectory("www");
    m_directory.MakeDirectory("www/sub");
    Make("www/sub/page", "yes");
    std::filesystem::create_symlink("../secret", Path("www/file-link").Bytes());
    std::filesystem::create_symlink("..", Path("www/directory-link").Bytes());
    ASSERT_EQ(mkfifo(Path("www/fifo").CStr(), 0600), 0);

    File file;
    // A leading slash and a doubled one are accepted, and the name still counts from the given
    // directory, not from the root.
    ASSERT_TRUE(file.OpenBeneath(Path("www"), NativeString("/sub//page")));
    EXPECT_EQ(file.ReadToEnd(3), "yes");
    // Names that climb out, links to a file or a directory outside, a pipe, a directory, an empty
    // name and a missing folder are all refused. The pipe has no writer, so an opening that waited
    // for one would hang the test.
    for (const char* name : {"../secret", "sub/../../secret", "file-link", "directory-link/secret", "fifo", "sub", "", "none/x"})
        EXPECT_FALSE(file.OpenBeneath(Path("www"), NativeString(name))) << name;
}

TEST_F(Files, AFailedWriteKeepsTheOldFileAndLeavesNoTornOne)
{
    const NativeString large = Make("large", std::string(600'000, 'x'));
    ASSERT_TRUE(WriteFileAtomically(Path("state"), "old", Privacy::OwnerOnly));
    EXPECT_EQ(GetFileInfo(Path("state"))->permissions, 0600u);
    {
        const FileSizeLimit limit(10'000);
        // The 20'000 bytes pass the limit of 10'000 halfway, when part of the new content is
        // already written.
        EXPECT_FALSE(WriteFileAtomically(Path("state"), std::string(20'000, 'n')));
        EXPECT_FALSE(Copy(large, Path("copy"), IfExists::Fail));
        // The error has to outlast the clean-up: removing the torn copy must not replace the cause
        // that the caller reads.
        EXPECT_EQ(LastError(), EFBIG);
    }
    EXPECT_EQ(Content("state"), "old");
    // Only "large" and "state" are left, so neither a draft nor a partial copy stayed behind.
    EXPECT_EQ(ListDirectory(Path(""))->size(), 2u);
    EXPECT_TRUE(Copy(large, Path("copy"), IfExists::Fail));
    EXPECT_EQ(ReadWholeFile(Path("copy")), Content("large"));
    // The file holds 600'000 bytes, one more than allowed, which gives nothing instead of a cut
    // content.
    EXPECT_EQ(ReadWholeFile(Path("copy"), 599'999), std::nullopt);
}

// A pipe in the place of the temporary file fails the write at once, as a directory and a link do: a writer that waited for a
// reader would never come back. The pipe is read here only if the write still waits after a while, so that the test ends.
TEST_F(Files, AnythingButAFileInThePlaceOfTheDraftFailsTheWriteAtOnce)
{
    ASSERT_TRUE(WriteFileAtomically(Path("state"), "old"));
    const std::string draft = m_directory.Path("state") + std::string(kDraftSuffix);
    const std::vector<std::pair<const char*, std::function<void()>>> entries{
        {"a pipe", [&] { ASSERT_EQ(mkfifo(draft.c_str(), 0600), 0); }},
        {"a directory", [&] { std::filesystem::create_directory(draft); }},
        {"a link", [&] { std::filesystem::create_symlink(m_directory.Path("elsewhere"), draft); }},
    };
    for (const auto& [name, makeEntry] : entries)
    {
        SCOPED_TRACE(name);
        makeEntry();
        // Runs on a thread of its own so that the test can notice a write that hangs.
        auto writing = std::async(std::launch::async, [&] { return WriteFileAtomically(Path("state"), "new"); });
        if (writing.wait_for(std::chrono::seconds(10)) == std::future_status::timeout)
        {
            ADD_FAILURE() << "the write waits";
            File reader;
            // Opening the pipe for reading releases a writer that is stuck in its own opening.
            // Without it get() below would wait forever.
            std::ignore = reader.Open(NativeString(draft));
        }
        EXPECT_FALSE(writing.get());
        EXPECT_EQ(Content("state"), "old");
        // Had the write followed the link, it would have created this file.
        EXPECT_FALSE(std::filesystem::exists(m_directory.Path("elsewhere")));
        std::filesystem::remove_all(draft);
    }
}

// More pieces than one system call takes, and as few as a batch holds, each with a write that the file's size limit cuts in the
// middle of a piece.
TEST_F(Files, WritesPiecesInTheirOrderAndCountsAShortWrite)
{
    // Linux takes at most 1024 pieces in a call, so 3000 need several. Of the 40, those up to
    // index 26 make 309 bytes, so the limit of 333 cuts the piece of index 27 after 24 of its 27
    // bytes.
    for (const auto& [count, limitedTo] : {std::pair{3000, 1001u}, std::pair{40, 333u}})
    {
        SCOPED_TRACE(count);
        std::vector<std::string> texts;
        // Every seventh piece is empty, the first included, so the count has to step over pieces
        // that add nothing.
        for (int index = 0; index < count; ++index)
            texts.push_back(index % 7 == 0 ? std::string()
                                           : std::string(static_cast<size_t>(index % 50), static_cast<char>('a' + index % 26)));
        std::vector<std::span<const uint8_t>> pieces;
        std::string whole;
        for (const std::string& text : texts)
        {
            pieces.push_back({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
            whole += text;
        }
        File file;
        ASSERT_TRUE(file.Open(Path("pieces"), {.access = Access::Write, .creation = Creation::CreateOrEmpty}));
        // Writing at 3 in an empty file leaves three zero bytes in front, which are not part of
        // the returned count.
        ASSERT_EQ(file.WriteAt(3, pieces), whole.size());
        EXPECT_EQ(Content("pieces"), std::string(3, '\0') + whole);

        ASSERT_TRUE(file.Truncate(0));
        {
            const FileSizeLimit limit(limitedTo);
            EXPECT_EQ(file.WriteAt(0, pieces), limitedTo);
            EXPECT_EQ(LastError(), EFBIG);
        }
        EXPECT_EQ(Content("pieces"), whole.substr(0, limitedTo));
    }
}

// Blocks allocated ahead are the file's, though its size stays 0 until something is written there.
TEST_F(Files, BlocksAllocatedAheadLeaveTheSize)
{
    File file;
    ASSERT_TRUE(file.Open(Path("ahead"), {.access = Access::Write, .creation = Creation::CreateNew}));
    if (!file.AllocateAhead(1 << 20))
        GTEST_SKIP() << "this file system allocates nothing ahead: " << LastError();
    struct stat status = {};
    ASSERT_EQ(fstat(file.GetDescriptor(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    // st_blocks counts units of 512 bytes whatever the block size of the file system is.
    EXPECT_GE(status.st_blocks * 512, 1 << 20);
    ASSERT_TRUE(file.WriteAll("record"));
    ASSERT_EQ(fstat(file.GetDescriptor(), &status), 0);
    EXPECT_EQ(status.st_size, 6);
    EXPECT_GE(status.st_blocks * 512, 1 << 20);
}

// The file keeps its identity from the opening and asks about the path alone: a file that another took the place of, even one
// made anew under the same name, is no longer there.
TEST_F(Files, AnOpenFileKnowsWhetherItsPathStillNamesIt)
{
    const NativeString path = Path("watched");
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"nothing", [] {}},
        {"deleted", [&] { RemoveFile(path); }},
        {"replaced by a rename", [&] { Rename(Make("other", "second"), path, IfExists::Replace); }},
        {"deleted and made anew", [&] { RemoveFile(path), Make("watched", "third"); }},
    };
    for (const auto& [change, make] : changes)
    {
        // Both ways of opening have to record the file's identity, so each change is played once
        // for each.
        for (const bool beneath : {false, true})
        {
            Make("watched", "first");
            File file;
            ASSERT_TRUE(beneath ? file.OpenBeneath(Path("."), NativeString("watched")) : file.Open(path)) << change;
            EXPECT_TRUE(file.IsLinkedAt(path)) << change;
            // The open descriptor keeps a deleted file's inode in use, so the file made anew
            // cannot be given the same inode number and be taken for the old one.
            make();
            EXPECT_EQ(file.IsLinkedAt(path), change == "nothing") << change;
            file.Close();
            EXPECT_FALSE(file.IsLinkedAt(path)) << "closed, " << change;
        }
    }
}

TEST_F(Files, MovesAndCopiesDestroyNothingUnasked)
{
    const NativeString a = Make("a", "first");
    const NativeString b = Make("b", "second");
    EXPECT_FALSE(Move(a, b));
    EXPECT_FALSE(Copy(a, b, IfExists::Fail));
    // The same file under another spelling: a copy that emptied its target first would lose the
    // source.
    EXPECT_FALSE(Copy(a, Path("./a"), IfExists::Replace));
    EXPECT_EQ(Content("a") + Content("b"), "firstsecond");

    ASSERT_TRUE(SetPermissions(a, 0600) && Copy(a, b, IfExists::Replace));
    EXPECT_EQ(Content("b"), "first");
    EXPECT_EQ(GetFileInfo(b)->permissions, 0600u);
}

TEST_F(Files, AMoveCrossesFileSystems)
{
    // A rename cannot cross file systems, so the move has to copy the content and then remove the
    // source. The process id keeps runs at the same time apart.
    const NativeString elsewhere("/dev/shm/tovu-test-" + std::to_string(GetProcessId()));
    if (!IsWritable(ParentDirectory(elsewhere)))
        GTEST_SKIP() << "no second file system";
    EXPECT_TRUE(Move(Make("a", "content"), elsewhere));
    EXPECT_FALSE(Exists(Path("a")));
    EXPECT_TRUE(Move(elsewhere, Path("b")));
    EXPECT_EQ(Content("b"), "content");
}

TEST_F(Files, MakesEveryMissingLevel)
{
    EXPECT_TRUE(MakeDirectories(Path("a/b//c/"), Privacy::OwnerOnly));
    // A directory that is already there counts as success, and the check below shows that the
    // level above keeps its owner-only permissions.
    EXPECT_TRUE(MakeDirectories(Path("a/b")));
    EXPECT_EQ(GetFileInfo(Path("a"))->permissions, 0700u);
    EXPECT_FALSE(MakeDirectories(Make("file", "")));
    EXPECT_FALSE(MakeDirectories(Path("file/below")));
    EXPECT_FALSE(MakeDirectories(NativeString()));
    for (const auto& [path, parent] : {std::pair{"/a/b/", "/a"}, {"/a//b", "/a"}, {"/a", "/"}, {"/", "/"}, {"a/", "."}})
        EXPECT_EQ(ParentDirectory(NativeString(path)).Bytes(), parent) << path;
}

TEST_F(Files, MountPointAndSizeAgreeWithDf)
{
    for (const std::string& directory : {m_directory.Path(), std::string("/dev/shm"), std::string("/")})
    {
        // df gives the expected values independently: the first line is its heading, the second
        // the size in bytes and the mount point.
        std::istringstream df(test::RunProgram({"df", "-B1", "--output=size,target", directory}).output);
        uint64_t size = 0;
        std::string mountPoint;
        df.ignore(INT_MAX, '\n') >> size >> mountPoint;
        // Nothing of this path exists below the directory, so the answer has to come from the
        // nearest folder that does.
        const NativeString path = NativeString(directory) / "not/made/yet/";
        EXPECT_EQ(GetMountPoint(path).Bytes(), mountPoint);
        EXPECT_EQ(GetDiskSpace(path).value().totalBytes, size);
    }
    EXPECT_TRUE(GetMountPoint(NativeString()).IsEmpty());
    EXPECT_FALSE(GetDiskSpace(NativeString()));
    // A relative path is the working folder's; one below a file is no folder at all.
    EXPECT_EQ(GetDiskSpace(NativeString("not/made/yet"))->totalBytes, GetDiskSpace(NativeString("."))->totalBytes);
    EXPECT_FALSE(GetDiskSpace(Make("file", "") / "below"));
    for (const Mount& drive : ListDrives())
        EXPECT_NE(drive.mountPoint.Bytes(), "/proc");
}

TEST_F(Files, ATestDiskCoversItsDirectoryOnly)
{
    const NativeString directory = ResolvePath(NativeString(m_directory.MakeDirectory("disk")));
    {
        TestDisk disk(directory, DiskSpace{1000, 500});
        disk.SetSpace({1000, 7});
        EXPECT_EQ(GetDiskSpace(directory / "video")->freeBytes, 7u);
        EXPECT_EQ(GetMountPoint(directory / "video"), directory);
        EXPECT_EQ(ListDrives().back().mountPoint, directory);
        // "disk2" starts with the same letters as "disk", so comparing paths as plain text would
        // wrongly put it on the test disk.
        EXPECT_NE(GetDiskSpace(Path("disk2"))->totalBytes, 1000u);
        EXPECT_NE(GetMountPoint(Path("disk2")), directory);
    }
    EXPECT_NE(GetDiskSpace(directory)->totalBytes, 1000u);
}

// The mount table is parsed again once it changes, so a disk mounted or taken away while the server runs is seen at the next
// look. The mount is made in a namespace of the test's own.
TEST_F(Files, AMountMadeOrUndoneAfterALookIsSeenAtTheNext)
{
    if (!test::InOwnNetwork())
        return;
    const NativeString directory = ResolvePath(NativeString(m_directory.MakeDirectory("disk")));
    // This look has to come before the mount: it makes sure that the table has been read once, so
    // that the next look must notice the change.
    const NativeString before = GetMountPoint(directory);
    ASSERT_NE(before, directory);
    ASSERT_EQ(test::RunProgram({"mount", "-t", "tmpfs", "none", directory.Bytes()}).exitCode, 0);
    EXPECT_EQ(GetMountPoint(directory / "video"), directory);
    ASSERT_EQ(test::RunProgram({"umount", directory.Bytes()}).exitCode, 0);
    EXPECT_EQ(GetMountPoint(directory / "video"), before);
}

TEST(Disks, ReadsTheKernelsMountTable)
{
    // Both entries at /mnt/my disk count as one, the ext4 one; \040 is a space in octal. The
    // fields before the lone dash vary in number, so the type is found after it. A disk is
    // read-only if its last options say so, even when the mount's own say rw, but "remount-ro" is
    // not "ro".
    const auto mounts =
        ParseMounts("20 1 0:40 / /mnt/my\\040disk rw - autofs systemd-1 rw\n"
                    "damaged - line\n"
                    "21 20 8:17 / /mnt/my\\040disk rw,relatime shared:1 master:2 - ext4 /dev/sdb1 ro,errors=remount-ro\n"
                    "22 1 8:1 / / rw - ext4 /dev/sda1 rw,errors=remount-ro\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_THAT(mounts[0], testing::FieldsAre(NativeString("/mnt/my disk"), NativeString("/dev/sdb1"), "ext4", 8u, 17u, true));
    EXPECT_FALSE(mounts[1].readOnly);
}

TEST(Autostart, AnEntryHoldsAnyProgramPathOnOneLine)
{
    const NativeString name("abc");
    const NativeString command(QuoteAutostartArgument(NativeString("/opt/a b/100%$\"\\\nx")).Bytes() + " start");
    ASSERT_TRUE(WriteAutostartEntry(name, command));
    // Two layers of escaping meet here. The quotes of Exec need a backslash before $, " and \, and
    // the entry's text format doubles each backslash again, so $ becomes \\$. A percent sign is
    // doubled, and the newline becomes \n, which keeps the entry on one line.
    EXPECT_THAT(test::ReadFile(GetUserConfigDirectory().Bytes() + "/autostart/abc.desktop"),
                testing::HasSubstr("\n" + std::string(R"(Exec="/opt/a b/100%%\\$\\"\\\\\nx" start)") + "\n"));
    EXPECT_EQ(ReadAutostartEntry(name), command);
    EXPECT_TRUE(RemoveAutostartEntry(name));
    EXPECT_EQ(ReadAutostartEntry(name), std::nullopt);
    // The name becomes part of a file name, so one that leads out of the autostart folder is
    // refused.
    EXPECT_FALSE(WriteAutostartEntry(NativeString("../escape"), command));
}
