/*
 * Plays the update service for CQVAppUpdater over a local TCP listener, one scripted answer for
 * each request. Check has the updater ask for a version and Download goes on to start fetching the
 * link it was given; the tests then answer, cut or withhold the file and follow the download
 * state. The clock is frozen, so the pause between attempts ends only when SitOutThePause moves it
 * on.
 */
#include "Network/Protocols/HTTP/QVAppUpdater.h"

#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/Certificate.h"
#include "support/TcpPeer.h"

#include <future>

using namespace std::chrono_literals;
using State = CQVAppUpdater::DownloadState;
using test::WaitUntil;

namespace
{

// The order of the members matters: `file` needs `folder` and `host` needs `service`. The updater
// comes last, so it is destroyed first, while all it uses still exists.
class AppUpdater : public testing::Test
{
protected:
    void SetUp() override { app.WriteSetup("[Update]\nHost=" + host + "\n"); }

    // Serves one connection and keeps its header in `request`. Hold on to the returned peer to
    // keep the connection open; dropping it ends the answer there.
    test::TcpPeer Answer(const std::string& response)
    {
        test::TcpPeer peer = service.Accept();
        request = peer.ReceiveHeader();
        peer.Send("HTTP/1.1 " + response);
        return peer;
    }

    bool Check(const std::string& body, const std::string& status = "200 OK")
    {
        // CheckForUpdate blocks until it is answered, so it runs on another thread while this one
        // plays the service.
        auto answered = std::async(std::launch::async, [this] { return updater.CheckForUpdate("FR"); });
        Answer(status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return answered.get();
    }

    void Download(const std::string& link, const std::string& into)
    {
        ASSERT_TRUE(Check("STATUT=1&LINK=" + link) && updater.StartDownload(into));
    }

    bool Reaches(State state)
    {
        return WaitUntil([&] { return updater.GetDownloadState() == state; });
    }

    void SitOutThePause()
    {
        // The failure must be seen first: time moved on before the pause begins would not shorten
        // it.
        ASSERT_TRUE(Reaches(State::Failed));
        clock.Advance(std::chrono::milliseconds(CQVAppUpdater::kTimeoutMs));
    }

    test::TestApp app;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    test::TempDir folder;
    const std::string file = folder.Path("update.zip");
    test::TcpListener service;
    const std::string host = "127.0.0.1:" + std::to_string(service.Port());
    std::string request;
    CQVAppUpdater updater;
};

TEST_F(AppUpdater, ReadsTheServicesAnswer)
{
    // The reader copes with stray text: it finds LINK behind an `x`, cuts the link at the `?`, and
    // takes `VER: ` with a colon and a space.
    EXPECT_TRUE(Check("&&xLINK=http://h/a.zip?junk&VER: 5.0.0.0&STATUT=1\r\n") && updater.HasDownload());
    EXPECT_THAT(request, testing::MatchesRegex("GET /app/version.awp[?]APP=[0-9]+&MQB=[0-9]+&VER=" + app.GetVersion().ToString() +
                                               "&ARCH=64&LANG=FR HTTP/1.1\r\n.*"));
    EXPECT_EQ(updater.GetDownloadLink(), "http://h/a.zip");
    EXPECT_EQ(updater.GetOfferedVersion(), "5.0.0.0");

    EXPECT_TRUE(Check("STATUT=2") && !updater.StartDownload(file));
    EXPECT_EQ(updater.GetResultText(), "L'application est à jour.");
    // The status line decides, although the body offers an update, and the text of the answer
    // before is cleared.
    EXPECT_FALSE(Check("STATUT=1", "404 Not Found") || updater.HasDownload());
    EXPECT_EQ(updater.GetResultText(), "");

    app.WriteSetup("");
    // Called directly, not through Check: with no host in the setup no request is made, and Answer
    // would wait for one in vain.
    EXPECT_FALSE(updater.CheckForUpdate("FR"));
}

TEST_F(AppUpdater, FollowsRedirectionsAndRecoversFromACut)
{
    Download("http://" + host + "/first", file);
    Answer("302 Found\r\nLocation: /second\r\n\r\n");
    // Nine bytes of the 200000 promised, then the connection closes, which makes the attempt fail.
    Answer("200 OK\r\nContent-Length: 200000\r\n\r\ncut short");
    EXPECT_THAT(request, testing::StartsWith("GET /second "));
    SitOutThePause();

    const test::TcpPeer peer = Answer("200 OK\r\nContent-Length: 200000\r\n\r\n" + std::string(65536, 'x'));
    // 65536 of 200000 bytes is 32.768 percent, rounded down to 32.
    EXPECT_TRUE(WaitUntil([&] { return updater.GetProgress() == 32; }));
    // More than the 134464 bytes still due; what goes beyond the promised length must not reach
    // the file. Nor may the "cut short" of the first attempt, so the file is written afresh.
    peer.Send(std::string(200000, 'x'));
    EXPECT_TRUE(Reaches(State::Finished));
    EXPECT_EQ(updater.GetDownloadText(), "Téléchargement terminé !");
    EXPECT_TRUE(test::ReadFile(file) == std::string(200000, 'x'));
}

TEST_F(AppUpdater, GivesUpAfterItsLastAttempt)
{
    Download("http://" + host + "/a", file);
    Answer("200 OK\r\n\r\nno length");
    SitOutThePause();
    // Runs one time more than kMaxRedirections, so the last redirection is the one too many.
    for (int i = 0; i <= CQVAppUpdater::kMaxRedirections; ++i)
        Answer("302 Found\r\nLocation: http://" + host + "/a\r\n\r\n");
    SitOutThePause();
    Answer("500 Error\r\n\r\n");
    SitOutThePause();
    Answer("200 OK\r\nContent-Length: -1\r\n\r\n");
    // The fourth failure is final: the state is GivenUp and not Failed, so no further attempt
    // follows.
    EXPECT_TRUE(Reaches(State::GivenUp));
}

TEST_F(AppUpdater, FullDiskIsAFailureAndCancelEndsAWait)
{
    // Every write to /dev/full fails as on a full disk.
    Download("http://" + host + "/a", "/dev/full");
    Answer("200 OK\r\nContent-Length: 2\r\n\r\nab");
    EXPECT_TRUE(Reaches(State::Failed));
    updater.StopDownload();

    ASSERT_TRUE(updater.StartDownload(file));
    // Promises two bytes and sends none, so the download stays in Receiving until it is stopped.
    const test::TcpPeer silent = Answer("200 OK\r\nContent-Length: 2\r\n\r\n");
    EXPECT_TRUE(Reaches(State::Receiving));
    updater.StopDownload();
    EXPECT_EQ(updater.GetDownloadState(), State::None);
    EXPECT_EQ(silent.ReceiveToEnd(), "");
}

TEST_F(AppUpdater, HttpsLinkNeedsATrustedCertificate)
{
    const test::Certificate certificate;
    const std::string port = std::to_string(test::FreePort());
    // socat ends the TLS connection and passes plain HTTP on to `service`, so Answer works as
    // before.
    const test::Child front(
        {"socat",
         "OPENSSL-LISTEN:" + port + ",bind=127.0.0.1,fork,verify=0,cert=" + certificate.Path() + ",key=" + certificate.KeyPath(),
         "TCP:" + host});
    ASSERT_TRUE(test::WaitForListener(static_cast<uint16_t>(std::stoi(port))));
    Download("https://localhost:" + port + "/a", file);
    // The updater refuses the certificate before it sends a request, so there is nothing to answer
    // here.
    ASSERT_TRUE(Reaches(State::Failed));
    updater.StopDownload();
    certificate.Trust();
    // The link from the earlier check is kept, so the download can start again without another
    // one.
    ASSERT_TRUE(updater.StartDownload(file));
    Answer("200 OK\r\nContent-Length: 2\r\n\r\nab");
    EXPECT_TRUE(Reaches(State::Finished));
}

} // namespace
