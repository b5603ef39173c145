#include "Network/Protocols/HTTP/QVHTTPServer.h"

#include "Network/Protocols/HTTP/HTTPAuthentication.h"
#include "commonfiles/Network/ClosedLogins.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

using namespace std::chrono_literals;
using test::TcpPeer;
using test::WaitUntil;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{

// A session that ends more than its base knows of: it counts its closes.
class Connection : public CQVHTTPSocket
{
public:
    explicit Connection(std::atomic<int>& closes) : m_closes(closes) {}

    void Close() override
    {
        ++m_closes;
        CQVHTTPSocket::Close();
    }

private:
    bool OnGet(const std::string& url, const std::string& headers, bool& streaming) override
    {
        if (url.starts_with("/private") && !Authenticate("GET", headers))
            return SendResponse(401, BuildBasicChallenge("site") + IssueDigestChallenge("site") + "Content-Length: 0\r\n");
        streaming = url == "/stream";
        return streaming ? SendResponse(200) : SendHtml(url == "/broken" ? 500 : 200, "[" + url + "]");
    }

    bool OnPut(const std::string&, const std::string& headers) override
    {
        CQVBuffer body(ParseContentLength(GetHeaderValue("Content-Length", headers)).value_or(0));
        return WaitForData(body.GetSize(), platform::kWaitForever) && Read(body) > 0 && SendBinary(200, body);
    }

    bool OnStreamStep() override { return SendText(m_part); }

    const std::string m_part = std::string(100'000, 's');
    std::atomic<int>& m_closes;
};

class Server : public CQVHTTPServer
{
public:
    std::atomic<int> sessionCloses{0};

    CQVObject* GetUserPassword(std::string_view user, std::string& password) override
    {
        password = user == "me" ? "s3:cret" : "";
        return user == "me" || user == "open" ? this : nullptr;
    }

    CQVObject* FindUser(std::string_view user, std::string_view password) override
    {
        std::string expected;
        return GetUserPassword(user, expected) && password == expected ? this : nullptr;
    }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override
    {
        auto connection = std::make_unique<Connection>(sessionCloses);
        connection->InitAccepted(peer);
        connection->SetServer(this);
        return connection;
    }
};

class HTTPServer : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(port)); }

    TcpPeer Ask(std::string_view request) const
    {
        TcpPeer peer = TcpPeer::ConnectTo(port);
        peer.Send(request);
        return peer;
    }

    std::string Curl(const std::string& scheme, const std::string& login) const
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/private?a=1,%202";
        return test::RunProgram({"curl", "-s", "--noproxy", "*", "-w", "%{http_code}", scheme, "-u", login, url}).output;
    }

    bool ListsConnection(const TcpPeer& peer, std::string_view user) const
    {
        const auto matches = [&](const CQVSocket::TInfos& infos) { return infos.port == peer.LocalPort() && infos.user == user; };
        return WaitUntil([&] { return std::ranges::any_of(server.GetClientInfos(), matches); });
    }

    test::TestApp app;
    platform::TestClock clock;
    const uint16_t port = test::FreePort();
    // Deleted at the end of each test, which stops it with whatever connections the test left busy while all of it is whole.
    const std::unique_ptr<Server> owned = std::make_unique<Server>();
    Server& server = *owned;
};

// A session that the server hands over, as it does a tunnel's, goes when its new owner drops it: through its own Close, while its
// request thread is still inside it, sending a stream.
TEST_F(HTTPServer, ASessionThatItsOwnerDropsEndsThroughItsOwnClose)
{
    const TcpPeer peer = Ask("GET /stream HTTP/1.1\r\n\r\n");
    EXPECT_THAT(peer.ReceiveHeader(), StartsWith("HTTP/1.1 200"));
    ASSERT_TRUE(ListsConnection(peer, ""));
    std::unique_ptr<CQVSocket> session = server.DetachClient(server.GetClients().GetAt(0));
    ASSERT_TRUE(session);
    ASSERT_EQ(server.sessionCloses, 0);

    session.reset();
    EXPECT_EQ(server.sessionCloses, 1);
}

TEST_F(HTTPServer, CurlLogsIn)
{
    const test::LogCapture log(LogLevel::Debug, "http.server");
    for (const char* scheme : {"--basic", "--digest"})
    {
        EXPECT_EQ(Curl(scheme, "me:s3:cret"), "[/private?a=1,%202]200") << scheme;
        EXPECT_EQ(Curl(scheme, "me:wrong"), "401") << scheme;
        EXPECT_EQ(Curl(scheme, "nobody:s3:cret"), "401") << scheme;
    }
    EXPECT_EQ(Curl("--basic", "open:"), "401");
    EXPECT_TRUE(log.Contains("Authorization: ***"));
}

TEST_F(HTTPServer, AWrongLoginWhoseClientHasGoneGivesItsTurnBack)
{
    platform::TestClock frozen(platform::TestClock::Mode::Frozen);
    const auto sendLogin = [&](std::string_view password) {
        return std::make_unique<TcpPeer>(Ask("GET /private HTTP/1.1\r\n" + BuildBasicAuthorization("me", password) + "\r\n"));
    };
    test::ExpectClosedLoginsToGiveTheirTurnsBack(
        server, "http", frozen, [&] { return sendLogin("wrong"); }, [&] { return sendLogin("s3:cret"); },
        [](const std::unique_ptr<TcpPeer>& peer) { return peer->ReceiveHeader().starts_with("HTTP/1.1 200"); });
}

TEST_F(HTTPServer, DigestLineIsGoodForOnePageAndOneFreshNonce)
{
    const auto sign = [](const DigestChallenge& challenge) {
        DigestSigner signer;
        signer.SetChallenge(challenge);
        return signer.BuildAuthorization("GET", "/private/a", "me", "s3:cret");
    };
    const auto get = [&](const std::string& url, const std::string& line) {
        return Ask("GET " + url + " HTTP/1.1\r\n" + line + "\r\n").ReceiveHeader();
    };
    const DigestChallenge issued = FindDigestChallenge(get("/private/a", "")).value();

    const TcpPeer loggedIn = Ask("GET /private/a HTTP/1.1\r\n" + sign(issued) + "\r\n");
    EXPECT_THAT(loggedIn.ReceiveHeader(), StartsWith("HTTP/1.1 200"));
    EXPECT_TRUE(ListsConnection(loggedIn, "me"));

    EXPECT_THAT(get("/private/b", sign(issued)), StartsWith("HTTP/1.1 401"));
    EXPECT_THAT(get("/private/a", sign({"site", "foreign", "", ""})), StartsWith("HTTP/1.1 401"));
    EXPECT_THAT(get("/private/a", sign({"other", issued.nonce, "", ""})), StartsWith("HTTP/1.1 401"));
    clock.Advance(std::chrono::milliseconds(CQVHTTPServer::kNonceLifetimeMs));
    EXPECT_THAT(get("/private/a", sign(issued)), HasSubstr("stale=true"));
}

TEST_F(HTTPServer, ServesRequestsInARowOnOneConnection)
{
    const TcpPeer peer = Ask("GET /a HTTP/1.1\r\nVia: HTTP/1.0 proxy\r\n\r\nPUT / HTTP/1.0\nContent-Length: 3\n\nabc");
    EXPECT_THAT(peer.ReceiveUntil("]"), testing::MatchesRegex("HTTP/1.1 200 OK\r\nServer: " + app.GetName() +
                                                              "\r\nDate: ..., .. ... .... ..:..:.. GMT\r\n"
                                                              "Content-Type: text/html\r\nContent-Length: 4\r\n\r\n\\[/a]"));
    EXPECT_THAT(peer.ReceiveUntil("abc"), testing::EndsWith("application/octet-stream\r\nContent-Length: 3\r\n\r\nabc"));
    for (const char& byte : std::string_view("GET /broken HTTP/1.1\r\n\r\n"))
        peer.Send({&byte, 1});
    EXPECT_THAT(peer.ReceiveUntil("]"), StartsWith("HTTP/1.1 500 "));

    CQVFlowStat total;
    EXPECT_TRUE(WaitUntil([&] {
        server.TransferFlowStat(total);
        return total.GetCounts().received == 101;
    })) << total.GetCounts().received;
}

TEST_F(HTTPServer, ClosesOnWhatItDoesNotServe)
{
    for (const std::string line : {"OPTIONS / HTTP/1.1", "get / HTTP/1.1", "GET / HTTP/2.0", "GET HTTP/1.1", "POST / HTTP/1.1",
                                   "GET /\r\nX: HTTP/1.1", ""})
        EXPECT_EQ(Ask(line + "\r\n\r\n").ReceiveToEnd(), "") << line;

    // A header that outgrows what any request needs is not waited for.
    const TcpPeer endless = Ask("GET /" + std::string(CQVAdmission::kMaxRequestHeader + 1, 'x'));
    EXPECT_EQ(endless.ReceiveToEnd(), "");
    EXPECT_TRUE(WaitUntil([&] { return server.GetClientInfos().empty(); }));
}

TEST_F(HTTPServer, StopsWithBusyConnectionsAndStartsAgain)
{
    const TcpPeer idle = Ask("GET /unfinished");
    const TcpPeer awaitedBody = Ask("PUT / HTTP/1.1\r\nContent-Length: 9\r\n\r\n");
    const TcpPeer deaf = Ask("GET /stream HTTP/1.1\r\n\r\n");
    deaf.ReceiveUntil("sss");
    EXPECT_FALSE(Server().Start(port));

    server.Stop();
    EXPECT_EQ(idle.ReceiveToEnd(), "");
    ASSERT_TRUE(server.Start(port));
    EXPECT_EQ(Curl("--basic", "me:wrong"), "401");
}

TEST_F(HTTPServer, HandsTunnelsOver)
{
    struct Receiver : HTTPTunnelReceiver
    {
        bool AcceptTunnel(std::unique_ptr<CQVSocket> connection, std::string_view method, std::string_view url,
                          std::string_view headers) override
        {
            if (url != "/stream?id=1" || !connection->SendText(std::string(method) + " " + std::string(headers)))
                return false;
            taken = std::move(connection);
            return true;
        }

        std::unique_ptr<CQVSocket> taken;
    } receiver;
    server.SetRTSPServer(&receiver);

    const std::string postHeaders = "x-sessioncookie: 1\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n";
    const TcpPeer accepted = Ask("POST /stream?id=1 HTTP/1.0\r\n" + postHeaders + "early ");
    EXPECT_EQ(accepted.ReceiveHeader(), "POST " + postHeaders);
    EXPECT_EQ(Ask("GET /other HTTP/1.0\r\nx-sessioncookie: 1\r\nAccept: application/x-rtsp-tunnelled\r\n\r\n").ReceiveToEnd(),
              "");

    server.Stop();
    accepted.Send("late");
    std::string text;
    EXPECT_TRUE(receiver.taken->WaitForData(10, test::kPatience.count()) && receiver.taken->ReadText(text));
    EXPECT_EQ(text, "early late");
}

} // namespace
