#include "monitor/MonitorTest.h"
#include "monitor/commonfiles/Network/Protocols/QVHTTPClient.h"
#include "monitor/commonfiles/Network/Protocols/QVHTTPServer.h"
#include "monitor/commonfiles/Network/Protocols/QVNTPClient.h"
#include "monitor/commonfiles/Network/QVSocket.h"
#include "monitor/commonfiles/System/QVTimeout.h"

#include "platform/Clock.h"
#include "support/TcpPeer.h"

#include <future>
#include <list>

namespace Monitor
{
namespace
{

// Sends each POST's content back; takes over a connection that asks for "/mine".
class MonitorHTTP : public Test, public IHTTPWrapper
{
protected:
    void TearDown() override { server.Stop(); }

    void Start(const std::string& certificate = {})
    {
        server.AddWrapper(*this);
        server.UseTLS(certificate);
        server.SetAllowedOrigins(" https://desk.site.test\thttps://wall.site.test ");
        ASSERT_TRUE(server.Start(port));
    }

    HTTPAnswer OnRequest(CQVHTTPSocket& connection, const THTTPRequest& request) override
    {
        if (request.target == "/mine")
        {
            taken.set_value(connection.shared_from_this());
            return HTTPAnswer::HandedOver;
        }
        if (request.target == "/secret")
            connection.SendHeader(401);
        else if (request.method == HTTPMethod::Post)
            connection.SendText("text/plain", '<' + request.content + '>');
        else
            return HTTPAnswer::NotMine;
        return HTTPAnswer::KeepAlive;
    }

    bool TakesMethod(HTTPMethod method) const override { return method != HTTPMethod::Put; }

    std::string ReadUntil(std::string_view end)
    {
        CQVBuffer bytes;
        EXPECT_TRUE(test::WaitUntil([&] { return client.GetSocket().Peek().ends_with(end); })) << end;
        client.GetSocket().ReceiveAvailable(bytes);
        return bytes.ToString();
    }

    const uint16_t port = test::FreePort();
    const test::TempDir folder;
    std::promise<std::shared_ptr<CQVHTTPSocket>> taken;
    CQVHTTPServer server;
    CQVHTTPClient client;
};

TEST_F(MonitorHTTP, OneConnectionCarriesEveryKindOfContent)
{
    Start();
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    client.SendText("POST / HTTP/1.1\r\ncontent-length: 2\r\n\r\nabPOST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_THAT(ReadUntil("<>"), HasSubstr("Content-Length: 4\r\n\r\n<ab>HTTP/1.1 200 OK"));
    client.SendText("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;x\r\n\r\n0\r\n\r\n0\r\n\r\n");
    ReadUntil("<5;x\r\n\r\n0\r\n\r\n0\r\n\r\n>");
    client.SendText("POST / HTTP/1.1\r\nContent-Type: Application/X-RTSP-Tunnelled\r\nContent-Length: 9\r\n\r\n");
    ReadUntil("<>");
    client.SendText("GET /secret HTTP/1.1\r\n\r\n");
    EXPECT_THAT(ReadUntil("\r\n\r\n"),
                ContainsRegex("401 Unauthorized.*Digest realm=\"\", nonce=\"[a-zA-Z0-9]{24}\"\r\nContent-Length: 0"));
    client.SendText("OPTIONS * HTTP/1.1\r\nOrigin: https://desk.site.test\r\n\r\n");
    EXPECT_THAT(ReadUntil("\r\n\r\n"),
                HasSubstr("Allow-Origin: https://desk.site.test\r\nVary: Origin\r\nAccess-Control-Allow-Methods: GET\r\n"));
    EXPECT_TRUE(test::WaitUntil([&] { return client.GetSocket().Peek().empty() && client.GetSocket().IsClosedByPeer(); }));

    server.Stop();
    EXPECT_EQ(server.GetBandwidth().GetTotal().received, client.GetSocket().GetBandwidth().GetTotal().sent);
    EXPECT_EQ(server.GetBandwidth().GetTotal().sent, client.GetSocket().GetBandwidth().GetTotal().received);
}

// A page of any other site, which an operator may have open in the same browser, must not read the answers.
TEST_F(MonitorHTTP, OnlyTheAllowedOriginsMayReadTheAnswers)
{
    Start();
    for (const std::string origin : {"https://evil.test", "https://desk.site.test.evil.test", "", "https://wall.site.test"})
    {
        ASSERT_TRUE(client.Connect("127.0.0.1", port));
        const std::string header = origin.empty() ? "" : "Origin: " + origin + "\r\n";
        client.SendText("POST / HTTP/1.1\r\nContent-Length: 0\r\n" + header + "\r\n");
        const bool allowed = origin == "https://wall.site.test";
        const std::string answer = ReadUntil("<>");
        client.SendText("OPTIONS * HTTP/1.1\r\n" + header + "\r\n");
        EXPECT_EQ(answer.find("Access-Control"),
                  allowed ? answer.find("Access-Control-Allow-Origin: " + origin) : std::string::npos)
            << origin;
        EXPECT_TRUE(test::WaitUntil([&] { return client.GetSocket().Peek(), client.GetSocket().IsClosedByPeer(); }));
        const std::string preflight(client.GetSocket().Peek());
        EXPECT_EQ(preflight.find("200 OK") != std::string::npos, allowed) << origin;
        EXPECT_EQ(preflight.find("*"), std::string::npos) << origin;
        client.Disconnect();
    }
}

TEST_F(MonitorHTTP, ConnectionThatIsHandedOverOutlivesTheServer)
{
    Start();
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    client.SendText("GET /mine HTTP/1.1\r\n\r\n");
    const auto connection = taken.get_future().get();
    server.Stop();
    EXPECT_TRUE(connection->Send("still here"));
    ReadUntil("still here");
}

// Its connections call it back, so its owner stops it; one that forgets shows in a debug build.
TEST(MonitorHTTPDeathTest, ADebugBuildEndsTheProcessOnAListeningServerThatItsOwnerDestroys)
{
#ifdef NDEBUG
    GTEST_SKIP() << "a release build does not check";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint16_t port = test::FreePort();
    EXPECT_DEATH(
        {
            CQVHTTPServer server;
            if (!server.Start(port))
                std::exit(0);
        },
        "http server destroyed while listening: its owner stops it first");
#endif
}

// Past its caps the interface makes room for a newcomer from those that have sent no whole request, and a header that does
// not come whole in time ends its own.
TEST_F(MonitorHTTP, CapsConnectionsAndWaitsForAHeaderOnlySoLong)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    server.SetLimits({.connections = 4, .perAddress = 2});
    Start();
    std::list<test::TcpPeer> held;
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    held.back().Send("GET /unfinished HTTP/1.1\r\n");
    clock.Advance(1ms);
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms));
    clock.Advance(1ms);
    // At the cap of its address a newcomer takes the place of the quietest of that address.
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms)) << "a newcomer of the address at its cap gets in";
    EXPECT_TRUE(held.front().IsClosedByOtherEnd()) << "the quietest of its address made room";
    held.pop_front();
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.2", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms)) << "another address still gets in";

    // One that has had its answer may wait for its next request; the others have 10 s for their first header.
    const test::TcpPeer answered = test::TcpPeer::ConnectFrom("127.0.0.4", port);
    answered.Send("POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
    EXPECT_THAT(answered.ReceiveUntil("<x>"), HasSubstr("200 OK"));
    // Full, the interface makes room for a newcomer from the address that holds the most, by its quietest connection that
    // has sent no whole request; the lone one of another address keeps its place.
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.3", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms)) << "a newcomer gets in";
    EXPECT_TRUE(held.front().IsClosedByOtherEnd()) << "the quietest of the address that holds the most made room";
    held.pop_front();
    EXPECT_FALSE(std::next(held.begin())->IsClosedByOtherEnd(0ms));

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kRequestDeadlineMs - 1));
    EXPECT_FALSE(held.front().IsClosedByOtherEnd(300ms)) << "not before its time";
    clock.Advance(1ms);
    for (const test::TcpPeer& peer : held)
        EXPECT_TRUE(peer.IsClosedByOtherEnd());
    answered.Send("POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\ny");
    EXPECT_THAT(answered.ReceiveUntil("<y>"), HasSubstr("200 OK"));
}

// The interface has no password, so a connection that has had its answer holds no place that a newcomer needs: where only lone
// addresses hold the interface, the quietest answered one gives way, and one whose request is still coming keeps its place.
TEST_F(MonitorHTTP, AnsweredConnectionsGiveWayToANewcomerByTheirQuiet)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    server.SetLimits({.connections = 2, .perAddress = 2});
    Start();
    std::list<test::TcpPeer> answered;
    for (const char* address : {"127.0.0.1", "127.0.0.2"})
    {
        answered.push_back(test::TcpPeer::ConnectFrom(address, port));
        answered.back().Send("POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
        EXPECT_THAT(answered.back().ReceiveUntil("<x>"), HasSubstr("200 OK"));
        clock.Advance(1ms);
    }
    const test::TcpPeer asking = test::TcpPeer::ConnectFrom("127.0.0.3", port);
    asking.Send("GET /unfinished HTTP/1.1\r\n");
    EXPECT_TRUE(answered.front().IsClosedByOtherEnd()) << "the quietest answered one made room";
    EXPECT_FALSE(answered.back().IsClosedByOtherEnd(200ms));
    clock.Advance(1ms);

    const test::TcpPeer newcomer = test::TcpPeer::ConnectFrom("127.0.0.4", port);
    EXPECT_TRUE(answered.back().IsClosedByOtherEnd()) << "and the other, for the next one";
    EXPECT_FALSE(asking.IsClosedByOtherEnd(200ms)) << "a request under way from a lone address keeps its place";
    EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.5", port).IsClosedByOtherEnd()) << "none gives way any more";
    newcomer.Send("POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\ny");
    EXPECT_THAT(newcomer.ReceiveUntil("<y>"), HasSubstr("200 OK"));
}

// The content is part of the request and has the same deadline; what can never come whole, or would not be answered, is not
// waited for at all.
TEST_F(MonitorHTTP, ContentComesWithinTheDeadlineOfItsRequest)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    Start();
    const std::string post = "POST / HTTP/1.1\r\n";
    std::list<test::TcpPeer> slow;
    for (const std::string& request :
         {post + "Content-Length: 100\r\n\r\nabc", post + "Transfer-Encoding: chunked\r\n\r\n5\r\nab",
          post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"})
        slow.emplace_back(test::TcpPeer::ConnectFrom("127.0.0.1", port)).Send(request);
    for (const std::string& request :
         {post + "Content-Length: 99999999999999999999\r\n\r\nabc", post + "Content-Length: 1048577\r\n\r\n",
          std::string("PUT / HTTP/1.1\r\nContent-Length: 5\r\n\r\n")})
    {
        const test::TcpPeer refused = test::TcpPeer::ConnectFrom("127.0.0.1", port);
        refused.Send(request);
        EXPECT_TRUE(refused.IsClosedByOtherEnd()) << request;
    }

    const test::TcpPeer kept = test::TcpPeer::ConnectFrom("127.0.0.1", port);
    kept.Send(post + "Content-Length: 1\r\n\r\nx");
    EXPECT_THAT(kept.ReceiveUntil("<x>"), HasSubstr("200 OK"));

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kRequestDeadlineMs - 1));
    for (const test::TcpPeer& peer : slow)
        EXPECT_FALSE(peer.IsClosedByOtherEnd(100ms)) << "not before its time";
    clock.Advance(1ms);
    for (const test::TcpPeer& peer : slow)
        EXPECT_TRUE(peer.IsClosedByOtherEnd());

    // A later request has its 10 s from its first byte, its content included.
    kept.Send(post + "Content-Length: 2\r\n\r\ny");
    EXPECT_FALSE(kept.IsClosedByOtherEnd(300ms)) << "it has just begun";
    clock.Advance(std::chrono::milliseconds(CQVAdmission::kRequestDeadlineMs - 1));
    EXPECT_FALSE(kept.IsClosedByOtherEnd(100ms)) << "not before its time";
    clock.Advance(1ms);
    EXPECT_TRUE(kept.IsClosedByOtherEnd());
}

TEST_F(MonitorHTTP, CurlSpeaksTLSToTheServer)
{
    const std::string certificate = MakeCertificate();
    test::WriteFile(folder.Path("ca.pem"), certificate);
    Start(certificate);
    const std::string big(100'000, 'x');
    const auto result = test::RunProgram({"curl", "-sS", "--noproxy", "*", "--cacert", folder.Path("ca.pem"), "--data-binary",
                                          big, "https://localhost:" + std::to_string(port)});
    EXPECT_TRUE(result.output == '<' + big + '>') << result.errors;
}

TEST_F(MonitorHTTP, ClientGoesThroughARealProxy)
{
    const std::string certificate = MakeCertificate();
    test::WriteFile(folder.Path("ca.pem"), certificate);
    Start(certificate);
    const uint16_t proxyPort = test::FreePort();
    test::WriteFile(folder.Path("proxy.conf"),
                    "Listen 127.0.0.1\nPort " + std::to_string(proxyPort) + "\nConnectPort " + std::to_string(port) + '\n');
    test::Child proxy({"tinyproxy", "-d", "-c", folder.Path("proxy.conf")});
    ASSERT_TRUE(test::WaitForListener(proxyPort));

    client.UseProxy({"127.0.0.1", proxyPort});
    client.UseTLS(folder.Path("ca.pem"));
    EXPECT_FALSE(client.Connect("localhost", port + 1)) << "the proxy refuses this port";
    EXPECT_FALSE(client.Connect("127.0.0.1", port)) << "the certificate does not name it";
    ASSERT_TRUE(client.Connect("localhost", port));
    EXPECT_TRUE(client.SendPost("/put", "text/plain", 2) && client.SendText("hi"));
    std::optional<std::string> head;
    ASSERT_TRUE(test::WaitUntil([&] { return (head = client.ReadHeader()).has_value(); }));
    EXPECT_EQ(CQVHTTPClient::GetStatusCode(*head), 200);
    EXPECT_EQ(ReadUntil(">"), "<hi>");
}

// A thread that a busy machine holds up past its deadline still takes what is there by then.
TEST(MonitorSocket, WhatIsReadyWhenTheTimeIsUpIsTaken)
{
    const test::TcpListener listener;
    CQVTCPSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.Connect("127.0.0.1", listener.Port()));
    const test::TcpPeer peer = listener.Accept();
    const CQVTimeout spent(0);
    EXPECT_FALSE(socket.WaitForData(spent)) << "nothing has come yet";
    peer.Send("220 ready\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return socket.WaitForData(spent); }));
    EXPECT_EQ(socket.Receive(11), "220 ready\r\n");
}

TEST(MonitorHTTPClient, AuthorizationFollowsRFC2617)
{
    CQVHTTPClient client;
    client.SetCredentials({CQVHTTPClient::Scheme::Basic, "Aladdin", "open sesame"});
    EXPECT_EQ(client.GetAuthorization("GET", "/"), "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    client.SetCredentials({CQVHTTPClient::Scheme::Digest, "Mufasa", "Circle Of Life"});
    EXPECT_EQ(client.GetAuthorization("GET", "/"), "");

    client.SetCredentials({CQVHTTPClient::Scheme::Digest, "Mufasa", "Circle Of Life", "testrealm@host.com",
                           "dcd98b7102dd2f0e8b11d0f600bfb0c093", "MD5", "auth", "0a4f113b"});
    EXPECT_THAT(client.GetAuthorization("GET", "/dir/index.html"),
                EndsWith("uri=\"/dir/index.html\", algorithm=MD5, qop=\"auth\", nc=00000001, cnonce=\"0a4f113b\", "
                         "response=\"6629fae49393a05397450978507c4ef1\"\r\n"));
    EXPECT_THAT(client.GetAuthorization("GET", "/"), HasSubstr("nc=00000002"));
}

TEST(MonitorNTP, TimesSurviveTheWrapOf2036)
{
    constexpr FileTime kWrap = (9'435'484'800 + (uint64_t{1} << 32)) * kFileTimeSecond;
    for (const FileTime time :
         {FileTime{0}, kWrap - kFileTimeSecond / 2, kWrap + kFileTimeSecond / 4, kWrap + 9000 * kFileTimeDay})
        EXPECT_EQ(NTPToFileTime(FileTimeToNTP(time)), time);
    EXPECT_EQ(FileTimeToNTP(kWrap + kFileTimeSecond * 3 / 2), 0x1'8000'0000u);
}

} // namespace
} // namespace Monitor
