/*
 * Tests the camera that takes its pictures from a folder, local or on an FTP server, and the
 * folder logic beneath it. The first fixture drives the stream step by step on the test's own
 * thread with a frozen clock, so both the work done and the time passed are exact. The second one
 * is itself the storage, a map from path to content with switches that make deleting, renaming or
 * reading fail. In both, pictures are dropped in, passes are run, and what was published and what
 * is left are compared.
 */
#include "Periphs/Videos/QVVideoFTPCamera.h"

#include "EndpointTest.h"
#include "System/Text/Text.h"
#include "support/Child.h"
#include "support/LogCapture.h"

#include <filesystem>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace
{

enum class Place
{
    Local,
    Server,
    ServerWithoutSizes
};

class FTPCamera : public EndpointTest, public testing::WithParamInterface<Place>
{
protected:
    // With the clock frozen, settling times, event delays and retry pauses pass when a test
    // advances it.
    FTPCamera() : EndpointTest(platform::TestClock::Mode::Frozen) {}

    void Serve(std::string_view password = "p@ss word")
    {
        // Both kinds of place end up in m_root, where Drop writes. A server gets one relative and
        // one absolute folder name, so both forms are exercised.
        m_settings.remote = GetParam() != Place::Local;
        m_settings.periodicFolder = m_settings.remote ? "periodic" : m_root.Path("periodic");
        m_settings.eventFolder = m_settings.remote ? "/events" : m_root.Path("events");
        if (m_settings.remote)
        {
            m_device.SetPort(test::FreePort());
            m_device.SetCredentials(true, "camera", password);
            test::Arguments arguments{std::to_string(m_device.GetPort()), m_root.Path()};
            if (GetParam() == Place::ServerWithoutSizes)
                arguments.push_back("--no-mlsd");
            m_server.emplace(test::PythonPeer("ftp_server.py", arguments));
            // A failure here leaves Serve but not the test that called it, and the stream is then
            // left without its device.
            ASSERT_TRUE(test::WaitForListener(m_device.GetPort()));
        }
        m_stream.SetDevice(&m_device);
    }

    // The test is the stream's thread.
    void Steps(int count)
    {
        while (count-- > 0)
            m_stream.ThreadStep();
    }

    void Drop(std::string_view name, std::string_view content) { test::WriteFile(m_root.Path(name), FakeJpeg(content)); }
    bool IsEmpty(std::string_view folder) { return std::filesystem::is_empty(m_root.Path(folder)); }

    // Declared before the server and the stream, so the directory is removed after both have gone.
    test::TempDir m_root;
    std::optional<test::Child> m_server;
    TFTPCameraSettings m_settings;
    // Built from m_settings, which must therefore be declared before it; Serve fills the settings
    // in before the first step.
    CQVVideoFTPCamera m_stream{m_settings};
    BubbleCollector m_frames{m_stream};
};

TEST_P(FTPCamera, PublishesNewPicturesAndPutsEventsFirst)
{
    m_root.MakeDirectory("periodic");
    // Lies there before the stream first looks, so it must be cleared away and not published.
    Drop("periodic/old.jpg", "from before");
    m_settings.eventDelayMs = 20'000;
    Serve();
    Steps(4);
    EXPECT_EQ(m_stream.GetState(), FluxState::Connecting) << "open folders are no picture yet";
    EXPECT_EQ(m_stream.GetFault().code, LinkFault::AwaitingFirstPicture);
    ASSERT_TRUE(m_log.Contains("waits for its first picture")) << m_log.Text();

    // The capital extension has to count as a picture too.
    Drop("periodic/a.JPG", "periodic");
    Steps(2);
    EXPECT_TRUE(m_stream.IsConnected());
    EXPECT_EQ(m_stream.GetFault().code, LinkFault::None);
    // The second event is dropped before the first, yet they are expected as 1 and 2: the name
    // decides, not the arrival.
    Drop("events/2.jpg", "second");
    Steps(2);
    Drop("events/1.jpg", "first");
    Drop("periodic/b.jpg", "during the event");
    Steps(3);
    // The events are still held back by their delay of 20 s, and b.jpg does not slip in ahead of
    // them.
    EXPECT_THAT(m_frames.GetPayloads(), ElementsAre(FakeJpeg("periodic")));

    m_clock.Advance(20s);
    Steps(3);
    EXPECT_THAT(m_frames.GetPayloads(), ElementsAre(FakeJpeg("periodic"), FakeJpeg("first"), FakeJpeg("second")));
    // The picture that came during the event is gone without having been published, so nothing
    // piles up.
    EXPECT_TRUE(IsEmpty("events") && IsEmpty("periodic"));
}

INSTANTIATE_TEST_SUITE_P(Places, FTPCamera, testing::Values(Place::Local, Place::Server, Place::ServerWithoutSizes));

using FTPCameraOnAServer = FTPCamera;

TEST_P(FTPCameraOnAServer, AWrongPasswordIsTriedOnceAnAttempt)
{
    const auto countLogins = [&] {
        // The server process reports each refused login on its error output, which makes it the
        // witness of what was really sent.
        const std::vector<std::string> lines = SplitString(m_server->Errors(), "\n");
        return std::ranges::count_if(lines, [](const std::string& line) { return Contains(line, "failed login"); });
    };
    Serve("wrong");
    Steps(10);
    EXPECT_TRUE(m_log.Contains("ftp login, error 4"));
    // The 21 steps span one retry pause, so exactly two logins are due, however many steps each
    // attempt takes.
    m_clock.Advance(30s);
    Steps(1);
    m_clock.Advance(1s);
    Steps(10);
    // The server's output comes from another process and may lag, hence the wait; the exact
    // comparison after it catches a login too many.
    EXPECT_TRUE(test::WaitUntil([&] { return countLogins() >= 2; }));
    EXPECT_EQ(countLogins(), 2);
    EXPECT_EQ(m_app.CountAudits(AuditEvent::StreamConnected), 0u);
}

// Waiting for a picture is no failure of its own: a server that goes away meanwhile is the one failure that the stream reports.
TEST_P(FTPCameraOnAServer, WaitingIsNoFaultOnceTheServerHasGoneAway)
{
    Serve();
    Steps(4);
    ASSERT_EQ(m_stream.GetFault().code, LinkFault::AwaitingFirstPicture);
    // Ends the server process while the stream is still waiting for its first picture.
    m_server.reset();
    Steps(4);
    ASSERT_TRUE(m_log.Contains("ftp listing")) << m_log.Text();
    EXPECT_EQ(m_stream.GetState(), FluxState::Disconnected);
    EXPECT_EQ(m_stream.GetFault().code, LinkFault::None);
    EXPECT_FALSE(m_log.Contains("receives nothing")) << m_log.Text();
    EXPECT_THAT(m_app.GetJournal(), testing::IsEmpty());
}

// These tests need a server process, which Place::Local does not have. The alias gives them a
// suite name of their own and so a separate list of places.
INSTANTIATE_TEST_SUITE_P(Places, FTPCameraOnAServer, testing::Values(Place::Server));

// A folder in memory, for the faults that no real server shows on demand.
class Folder : public EndpointTest, public PictureStorage
{
protected:
    std::optional<std::vector<Entry>> ListPictures(const std::string&) override
    {
        std::vector<Entry> entries;
        for (const auto& [path, content] : m_files)
        {
            // Files under another extension stay out of the listing, and the two characters of
            // "f/" are cut off the name. A size of 0 stands for a server that tells none.
            if (path.ends_with(".jpg"))
                entries.push_back({path.substr(2), m_listsSizes ? content.size() : 0});
        }
        return entries;
    }

    void CreateFolder(const std::string&) override {}
    // With m_deletes off the file stays in the map and the caller is told of the failure.
    bool Remove(const std::string& path) override { return m_deletes && m_files.erase(path); }
    bool Read(const std::string& path, CQVBuffer& content) override
    {
        // The comma yields true after the content has been filled in. The unreadable path is
        // refused before the map is asked, and a path that is absent would throw.
        return path != m_unreadable && (content.SetData(AsBytes(m_files.at(path))), true);
    }

    bool Rename(const std::string& from, const std::string& to) override
    {
        // Renaming away from .jpg works in any case; the switch refuses the way back.
        if (to.ends_with(".jpg") && !m_renamesBack)
            return false;
        // The right side is evaluated first, so the old entry has left the map before the new one
        // is made. The old path must exist.
        m_files[to] = m_files.extract(from).mapped();
        return true;
    }

    std::vector<std::string> Passes(int count)
    {
        std::vector<std::string> published;
        // One pass lists the folder and takes at most one turn at publishing; a listing that fails
        // ends the passes early.
        for (int pass = 0; pass < count && m_folder.List(); ++pass)
            m_folder.TakeNext([&](ByteSpan jpeg) { published.emplace_back(AsText(jpeg)); });
        return published;
    }

    std::map<std::string, std::string> m_files;
    bool m_listsSizes = true;
    bool m_deletes = true;
    bool m_renamesBack = true;
    std::string m_unreadable; // the path of a file that no read takes
    PictureFolder m_folder{*this, "f"};
};

TEST_F(Folder, AnUploadUnderWayIsNeverPublishedButAnAbandonedOneIs)
{
    for (const bool listsSizes : {true, false})
    {
        m_listsSizes = listsSizes;
        // The clock also advances after the last piece, so with the 3 s below the file has been
        // still for 6 s when it is published. The second round expects four pieces again, not
        // eight, which shows that the first file was removed.
        for (int piece = 0; piece < 4; ++piece, m_clock.Advance(3s))
        {
            m_files["f/a.jpg"] += "piece";
            EXPECT_TRUE(Passes(3).empty());
        }
        m_clock.Advance(3s);
        EXPECT_THAT(Passes(3), ElementsAre("piecepiecepiecepiece"));
    }
}

TEST_F(Folder, APictureThatCannotBeDeletedComesOnceAndBlocksNothing)
{
    m_deletes = false;
    m_files = {{"f/0.jpg", FakeJpeg("purged")}};
    // The purge cannot delete 0.jpg, but must still keep it from being published later.
    m_folder.Purge();
    m_files.insert({{"f/a.jpg", FakeJpeg("a")}, {"f/b.jpg", FakeJpeg("b")}});
    EXPECT_THAT(Passes(6), ElementsAre(FakeJpeg("a"), FakeJpeg("b")));
    // The same name with other content is a new picture, even though the old file never went away.
    m_files["f/a.jpg"] = FakeJpeg("A");
    m_clock.Advance(2s);
    EXPECT_THAT(Passes(6), ElementsAre(FakeJpeg("A")));
}

// A picture that cannot be read, or holds nothing, goes once it has settled, and holds back none of those after it.
TEST_F(Folder, APictureThatCannotBeReadGoesWithAWarning)
{
    m_files = {{"f/a.jpg", ""}, {"f/b.jpg", "unreadable"}, {"f/c.jpg", FakeJpeg("c")}};
    m_unreadable = "f/b.jpg";
    EXPECT_TRUE(Passes(3).empty());
    // Begun after the first passes, so the two warnings counted below, for the empty and the
    // unreadable file, come from the passes after settling.
    const test::LogCapture log(LogLevel::Warning);
    m_clock.Advance(6s);
    EXPECT_THAT(Passes(3), ElementsAre(FakeJpeg("c")));
    EXPECT_TRUE(m_files.empty());
    EXPECT_EQ(log.Count("cannot be read or is empty : it is removed"), 2U) << log.Text();
}

TEST_F(Folder, StrandsNothingAndTouchesNoHostileName)
{
    m_renamesBack = false;
    // One name climbs out of the folder and one holds a line break, which would begin a second
    // command in FTP. The third is an upload cut in half.
    m_files = {{"f/../up.jpg", FakeJpeg("up")}, {"f/a\r\nDELE b.jpg", FakeJpeg("line")}, {"f/z.jpg", "half"}};
    EXPECT_TRUE(Passes(3).empty());
    // The file is found by its content because it may by now lie under another name, with the way
    // back refused.
    for (auto& [path, content] : m_files)
        content = content == "half" ? FakeJpeg("whole") : content;
    EXPECT_THAT(Passes(3), ElementsAre(FakeJpeg("whole")));
    m_folder.Purge();
    // The two odd names are left, neither published nor deleted, while z.jpg is gone.
    EXPECT_EQ(m_files.size(), 2u);
}

} // namespace
