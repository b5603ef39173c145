/*
 * Runs CQVFTPClient against a Python FTP server in a child process, and against bare TCP listeners
 * where no server should answer. Serve starts the server on a temporary folder and logs in, so a
 * test can compare what the client reports with the files on disk. The tests of broken transfers
 * run the blocking call on a second thread, wait for the first bytes to move, and then kill,
 * freeze or disconnect. Where a time limit is tested, a frozen clock is moved on by hand, so
 * thirty seconds pass without being waited for.
 */
#include "Network/Protocols/FTP/QVFTPClient.h"

#include "System/Random.h"
#include "platform/Clock.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

#include <csignal>
#include <future>

using Error = CQVFTPClient::Error;
using testing::UnorderedElementsAre;

namespace
{

// Futures from std::async wait for their thread when destroyed. Kept as locals of a test, they end
// before the client and content that the thread uses.
class FTPClient : public testing::Test
{
protected:
    void Serve(const test::Arguments& options = {})
    {
        test::Arguments arguments{std::to_string(port), root.Path()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        server.emplace(test::PythonPeer("ftp_server.py", arguments));
        // Waits for the port to be open, or Connect could come before the child listens.
        ASSERT_TRUE(test::WaitForListener(port)) << server->Errors();
        ASSERT_TRUE(client.Connect("localhost", port, "camera", "p@ss word"));
    }

    // A null handle from FindFirstFile means either that nothing matched or that the listing was
    // refused; GetLastError tells the two apart.
    std::vector<std::string> Find(std::string_view pattern)
    {
        std::vector<std::string> names;
        CQVFTPClient::TFindData entry;
        const auto find = client.FindFirstFile(pattern, entry);
        for (bool more = find != nullptr; more; more = client.FindNextFile(find, entry))
            names.push_back(entry.name);
        return names;
    }

    // Run with and without MLSD on the server, so both ways of listing must give the same answers.
    void ExpectListings()
    {
        root.MakeDirectory("in box");
        root.MakeDirectory("empty");
        for (const char* name : {"in box/a 1.jpg", "in box/B.JPG", "in box/c.txt", "top.jpg"})
            test::WriteFile(root.Path(name), "x");
        // The pattern ignores case, as B.JPG matches *.jpg.
        EXPECT_THAT(Find("/in box/*.jpg"), UnorderedElementsAre("a 1.jpg", "B.JPG"));
        EXPECT_THAT(Find("*"), UnorderedElementsAre("in box", "empty", "top.jpg"));
        EXPECT_TRUE(Find("empty/*").empty());
        EXPECT_EQ(client.GetLastError(), Error::NoMoreFiles);
        EXPECT_TRUE(Find("missing/*").empty());
        EXPECT_EQ(client.GetLastError(), Error::Refused);
    }

    std::future<bool> StartSlowDownload()
    {
        test::WriteFile(root.Path("big"), std::string(20'000'000, 'x'));
        Serve({"--slow"});
        auto result = std::async(std::launch::async, [this] { return client.Download("big", content); });
        // Returns only once bytes have arrived, so whatever the test does next hits a transfer
        // under way. Read `content` only after the future is ready, as the other thread writes to
        // it.
        EXPECT_TRUE(test::WaitUntil([this] { return client.GetFlowStat().GetCounts().received > 0; }));
        return result;
    }

    const uint16_t port = test::FreePort();
    test::TempDir root;
    std::optional<test::Child> server;
    CQVFTPClient client;
    CQVBuffer content;
};

TEST_F(FTPClient, TransfersAndManagesFilesInOneSession)
{
    // The client must take no proxy from the environment: through this one its requests would not
    // reach the server.
    setenv("ftp_proxy", "http://127.0.0.1:1", 1);
    Serve();
    CQVBuffer original(2'500'000);
    RandomBytes(original);
    EXPECT_FALSE(client.SetCurrentDirectory("site"));
    EXPECT_TRUE(client.CreateDirectory("site") && client.SetCurrentDirectory("site"));
    EXPECT_FALSE(client.CreateDirectory("/site"));

    // In an FTP URL `#`, `?`, `%20` and `;type=a` each have a meaning of their own. Here they are
    // part of the name and must reach the server as they stand.
    EXPECT_TRUE(client.Upload(original, "a #1;type=a%20?.tmp") && client.RenameFile("a #1;type=a%20?.tmp", "a.bin"));
    EXPECT_TRUE(test::ReadFile(root.Path("site/a.bin")) == original.GetText());
    EXPECT_TRUE(client.Download("/site/a.bin", content) && content == original);
    // Only file bytes count: 2,500,000 after one upload, with nothing added for the commands.
    EXPECT_EQ(client.GetFlowStat().GetCounts().sent, original.GetSize());

    // An empty file must also empty `content`, which still holds the 2,500,000 bytes of the
    // download before.
    EXPECT_TRUE(client.Upload({}, "../void") && client.Download("/void", content) && content.IsEmpty());
    // The line break would make a second command of the rest. The name is refused, and /void is
    // still there to be deleted at the end.
    EXPECT_FALSE(client.DeleteFile("x\r\nDELE /void"));
    // An Abort with nothing under way succeeds and leaves the session usable.
    EXPECT_TRUE(client.Abort() && client.DeleteFile("a.bin"));
    EXPECT_FALSE(client.Download("a.bin", content));
    EXPECT_FALSE(client.Upload(original, "missing/a.bin"));
    EXPECT_EQ(client.GetLastError(), Error::Refused);
    EXPECT_TRUE(client.DeleteFile("/void"));

    client.Disconnect();
    EXPECT_FALSE(client.CreateDirectory("late"));
    EXPECT_FALSE(client.Connect("127.0.0.1", port, "camera", "wrong") || client.IsConnected());
    EXPECT_EQ(client.GetLastError(), Error::LoginRefused);
}

TEST_F(FTPClient, ListsWithMLSD)
{
    Serve();
    ExpectListings();
    EXPECT_TRUE(client.ListFiles("empty").value().at(0).isDirectory);
}

TEST_F(FTPClient, ListsWithoutMLSD)
{
    Serve({"--no-mlsd"});
    ExpectListings();
}

TEST_F(FTPClient, ServerThatDiesMidwayFailsTheTransfer)
{
    auto downloaded = StartSlowDownload();
    // The system closes the sockets of a killed process, so the client sees the connection end by
    // itself.
    server->Signal(SIGKILL);
    EXPECT_FALSE(downloaded.get());
    EXPECT_FALSE(client.Upload(content, "copy"));
}

TEST_F(FTPClient, DisconnectEndsATransferWithAFrozenServer)
{
    auto downloaded = StartSlowDownload();
    // A stopped process keeps its sockets open, so nothing on the connection tells the client that
    // the server has gone quiet.
    server->Signal(SIGSTOP);
    client.Disconnect();
    // The download fails, but the part that had arrived is kept in `content`.
    EXPECT_FALSE(downloaded.get() || content.IsEmpty());
    EXPECT_EQ(client.GetLastError(), Error::Stopped);
    server->Signal(SIGCONT);
}

TEST_F(FTPClient, AnUploadToAServerThatStopsReadingGivesUpAfterItsLimit)
{
    using namespace std::chrono_literals;
    Serve();
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log;
    const std::string picture(64 << 20, 'p'); // more than the connection holds
    auto uploaded = std::async(std::launch::async, [&] { return client.Upload(AsBytes(picture), "picture.jpg"); });
    ASSERT_TRUE(test::WaitUntil([this] { return client.GetFlowStat().GetCounts().sent > 0; }));
    server->Signal(SIGSTOP);
    // Moves on a second at a time because bytes may still be going into the buffers; the limit
    // counts from the last progress.
    EXPECT_TRUE(test::WaitUntil([&] {
        clock.Advance(1s);
        return uploaded.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_FALSE(uploaded.get());
    EXPECT_EQ(client.GetLastError(), Error::TransferFailed);
    EXPECT_TRUE(log.Contains("timed out after 30000 ms"));
    server->Signal(SIGCONT);
}

// libcurl's own bound of the connection phase holds the replies of a slow login; a connection that never completes makes no
// progress, and ends at that limit.
TEST_F(FTPClient, AConnectionThatTheServerNeverTakesGivesUpAtTheLimitOfNoProgress)
{
    using namespace std::chrono_literals;
    const test::TcpListener full(0);
    // Nobody accepts this connection, so it fills the listener's queue and the client's own
    // attempt is left hanging. It has to stay open for the whole test.
    const test::TcpPeer waiting = test::TcpPeer::ConnectTo(full.Port());
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log;
    auto connected = std::async(std::launch::async, [&] { return client.Connect("127.0.0.1", full.Port(), "a", "b"); });
    EXPECT_TRUE(test::WaitUntil([&] {
        clock.Advance(1s);
        return connected.wait_for(0s) == std::future_status::ready;
    }));
    EXPECT_FALSE(connected.get());
    // A timeout counts as temporary, which tells a caller that another try may work.
    EXPECT_TRUE(client.IsTemporaryFailure());
    EXPECT_TRUE(log.Contains("timed out after 30000 ms"));
}

TEST_F(FTPClient, DisconnectEndsALoginToASilentServer)
{
    const test::TcpListener listener;
    auto connected = std::async(std::launch::async, [&] { return client.Connect("127.0.0.1", listener.Port(), "a", "b"); });
    // Once Accept returns, Connect is waiting for a greeting that never comes, so Disconnect is
    // sure to land in the middle of the login.
    const test::TcpPeer silent = listener.Accept();
    client.Disconnect();
    EXPECT_FALSE(connected.get());
    EXPECT_EQ(client.GetLastError(), Error::Stopped);
}

} // namespace
