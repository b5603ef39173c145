// The download of an export file: chunks up to the size at the opening, progress, the one completion, and what it refuses.
#include "Servers/Mobile/MobileDownload.h"
#include "System/Buffer/QVBuffer.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{

std::string TextOf(const CQVBuffer& chunk)
{
    // The length is passed because the test's bytes include zeros, at which a plain C string would
    // end.
    return chunk.IsEmpty() ? std::string() : std::string(reinterpret_cast<const char*>(chunk.GetData()), chunk.GetSize());
}

TEST(MobileDownload, SendsTheFileAsItWasAtTheOpeningInChunksAndIsCompleteOnce)
{
    test::TempDir folder;
    // Two full chunks and 100 bytes take three reads: the opening delivers the first chunk,
    // ReadNext the other two.
    std::string bytes(2 * mobile::Download::kChunkSize + 100, '\0');
    // The pattern repeats after 251 bytes, so a chunk lost, repeated or out of order shows in the
    // comparison unless the shift is a multiple of 251.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    test::WriteFile(folder.Path("clip.avi"), bytes);

    mobile::Download download;
    CQVBuffer chunk;
    ASSERT_TRUE(download.Open(folder.Path(), "clip.avi", chunk));
    EXPECT_EQ(chunk.GetSize(), mobile::Download::kChunkSize);
    std::string sent = TextOf(chunk);
    // The temporary stream closes at the end of the statement, so the added text is in the file
    // before the next read.
    std::ofstream(folder.Path("clip.avi"), std::ios::app) << "written after the opening";

    std::vector<int> progress;
    // The bound of four rounds ends the loop should the download never complete.
    while (!download.IsComplete() && progress.size() < 4)
    {
        EXPECT_FALSE(download.TakeCompletion());
        CQVBuffer next;
        download.ReadNext(next);
        sent += TextOf(next);
        progress.push_back(download.GetProgress());
    }
    EXPECT_EQ(sent, bytes);
    // With 100 bytes still to send the progress stays at 99; 100 is kept for the end.
    EXPECT_EQ(progress, (std::vector<int>{99, 100}));
    EXPECT_TRUE(download.TakeCompletion());
    EXPECT_FALSE(download.TakeCompletion()) << "the completion is told once";
    CQVBuffer after;
    download.ReadNext(after);
    EXPECT_TRUE(after.IsEmpty());

    download.Reset();
    test::WriteFile(folder.Path("empty.avi"), "");
    // The chunk still holds the first file's bytes, so the opening has to empty it.
    ASSERT_TRUE(download.Open(folder.Path(), "empty.avi", chunk));
    EXPECT_TRUE(chunk.IsEmpty());
    EXPECT_EQ(download.GetProgress(), 0);
    EXPECT_TRUE(download.TakeCompletion()) << "an empty file is whole at once, and after a reset told again";
}

TEST(MobileDownload, OpensOnlyARegularFileRightInTheFolder)
{
    test::TempDir folder;
    test::TempDir outside;
    test::WriteFile(outside.Path("secret.avi"), "not an export");
    // The link itself is in the folder and its target is a readable file, so only a check of the
    // link can refuse it.
    ASSERT_EQ(symlink(outside.Path("secret.avi").c_str(), folder.Path("link.avi").c_str()), 0);
    folder.MakeDirectory("sub.avi");
    test::WriteFile(folder.Path("clip.avi"), "an export");

    struct TCase
    {
        std::string folder;
        std::string name;
    };
    for (const TCase& test : {TCase{folder.Path(), "missing.avi"}, TCase{folder.Path(), "link.avi"},
                              TCase{folder.Path(), "sub.avi"}, TCase{"", "clip.avi"}})
    {
        mobile::Download download;
        CQVBuffer chunk;
        EXPECT_FALSE(download.Open(test.folder, test.name, chunk)) << "'" << test.folder << "' / " << test.name;
        EXPECT_TRUE(chunk.IsEmpty());
        // A refused download counts as complete, so a loop that reads until completion ends at
        // once.
        EXPECT_TRUE(download.IsComplete());
    }
    mobile::Download download;
    CQVBuffer chunk;
    EXPECT_TRUE(download.Open(folder.Path(), "clip.avi", chunk));
    EXPECT_EQ(TextOf(chunk), "an export");
}

} // namespace
