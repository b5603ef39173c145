#include "Network/Protocols/HTTP/QVHTTPSClient.h"

#include "System/Encoding.h"
#include "support/Certificate.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

class ScriptedHTTP : public testing::Test
{
protected:
    void SetUp() override { Connect(); }

    void Connect()
    {
        client.Disconnect();
        ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port(), kPatienceMs));
        peer = listener.Accept();
    }

    void Arrive(std::string_view bytes)
    {
        const size_t expected = client.GetAvailable() + bytes.size();
        peer.Send(bytes);
        ASSERT_TRUE(client.GetSocket().WaitForData(expected, kPatienceMs));
    }

    test::TcpListener listener;
    test::TcpPeer peer;
    CQVHTTPSClient client;
    CQVBuffer buffer;
};

TEST_F(ScriptedHTTP, WritesRequestsInTheFixedLayout)
{
    const std::string rest = ":" + std::to_string(listener.Port()) + "\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\n";
    EXPECT_TRUE(client.SendDelete("/a\r\nEvil: 1"));
    EXPECT_EQ(peer.ReceiveHeader(), "DELETE /a%0D%0AEvil: 1 HTTP/1.1\r\nHost: 127.0.0.1" + rest + "\r\n");
    EXPECT_TRUE(client.SendPut("/b", "", 0));
    EXPECT_EQ(peer.ReceiveHeader(), "PUT /b HTTP/1.1\r\nHost: 127.0.0.1" + rest + "Cache-Control: no-cache\r\n\r\n");

    client.SetUseProxy(true);
    client.SetTargetHost("10.0.0.7");
    client.SetAuthentication(AuthScheme::Basic, "me", "");
    EXPECT_TRUE(client.SendPost("/c", "text/xml", 4, "Extra: 1\r\n"));
    EXPECT_EQ(peer.ReceiveHeader(), "POST http://10.0.0.7/c HTTP/1.1\r\nHost: 10.0.0.7" + rest +
                                        "Cache-Control: no-cache\r\nContent-Type: text/xml\r\nContent-Length: 4\r\nExtra: 1\r\n"
                                        "Authorization: Basic bWU6\r\n\r\n");
}

// A device may answer a request with no body as soon as its header arrives, and close.
TEST_F(ScriptedHTTP, AnEmptyBodyIsSentEvenOnceThePeerHasAnsweredAndClosed)
{
    ASSERT_TRUE(client.SendPut("/reboot", "", 0));
    peer.ReceiveHeader();
    peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    peer.Close();
    ASSERT_TRUE(test::WaitUntil([&] { return client.HasError(); }));
    EXPECT_TRUE(client.SendText(""));
    EXPECT_FALSE(client.SendText("x"));
    EXPECT_TRUE(client.WaitResponse(buffer, kPatienceMs));
    EXPECT_EQ(CQVHTTPClient::GetStatusCode(buffer), 200);
}

TEST_F(ScriptedHTTP, DribbledResponsesCompleteWithTheirLastByte)
{
    for (std::string_view response : {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 401 No\n\n",
                                      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n0\r\n\r\n0\r\n",
                                      "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=x\r\n\r\n"})
    {
        buffer.Clear();
        for (size_t at = 0; at < response.size(); ++at)
        {
            Arrive(response.substr(at, 1));
            bool progress = false;
            ASSERT_EQ(client.ReadResponse(buffer, &progress), at + 1 == response.size()) << response.substr(0, at + 1);
            EXPECT_TRUE(progress);
        }
        EXPECT_EQ(buffer.GetText(), response);
        EXPECT_EQ(client.GetAvailable(), 0u);
    }
}

TEST_F(ScriptedHTTP, TakesOneMessageAndLeavesTheNext)
{
    Arrive("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n\r\n3;e=1\r\nabc");
    EXPECT_TRUE(client.ReadResponse(buffer));
    EXPECT_EQ(client.GetBody(buffer), "ok");
    EXPECT_TRUE(client.ReadHeader(buffer));
    EXPECT_FALSE(client.ReadChunk(buffer));
    Arrive("\r\n0\r\n\r\nmore");
    EXPECT_TRUE(client.ReadChunk(buffer));
    EXPECT_EQ(buffer.GetText(), "3;e=1\r\nabc\r\n");
    EXPECT_TRUE(client.ReadChunk(buffer) && client.ReadAvailable(buffer));
    EXPECT_EQ(buffer.GetText(), "more");
}

// Every reader passes over the interim answers before the final one; 101 ends HTTP on the connection, and is final.
TEST_F(ScriptedHTTP, PassesOverInterimAnswers)
{
    Arrive("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 2");
    EXPECT_FALSE(client.ReadResponse(buffer));
    EXPECT_EQ(buffer.GetText(), "HTTP/1.1 2");
    Arrive("00 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_TRUE(client.WaitResponse(buffer, kPatienceMs));
    EXPECT_EQ(std::pair(CQVHTTPClient::GetStatusCode(buffer), client.GetBody(buffer)), std::pair(200, std::string("ok")));

    Arrive("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 101 Switching Protocols\r\n\r\n");
    EXPECT_TRUE(client.ReadHeader(buffer));
    EXPECT_EQ(CQVHTTPClient::GetStatusCode(buffer), 101);
}

TEST_F(ScriptedHTTP, BodyWithoutALengthEndsWithTheConnection)
{
    Arrive("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall");
    EXPECT_FALSE(client.WaitResponse(buffer, 20));
    peer.Close();
    EXPECT_TRUE(client.WaitResponse(buffer, kPatienceMs));
    EXPECT_EQ(client.GetBody(buffer), "all");
    EXPECT_TRUE(client.IsConnected() && client.HasError());
    EXPECT_TRUE(client.Reconnect() && !client.HasError());
}

TEST_F(ScriptedHTTP, ImpossibleLengthsNeverMakeAResponse)
{
    for (const char* rest : {"Content-Length: -1\r\n\r\nabc", "Content-Length: 4294967297\r\n\r\nabc",
                             "Transfer-Encoding: chunked\r\n\r\nFFFFFFF4\r\n0\r\n\r\n"})
    {
        Connect();
        peer.Send(std::string("HTTP/1.1 200 OK\r\n") + rest);
        peer.Close();
        EXPECT_FALSE(client.WaitResponse(buffer, kPatienceMs)) << rest;
    }
}

class RealHTTP : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* folder : {"basic", "MD5", "MD5-sess"})
            test::WriteFile(root.MakeDirectory(folder) + "/page.txt", folder);
        test::WriteFile(root.Path("users"), "me:s3cret\n");
        test::WriteFile(root.Path("echo.sh"), "printf 'Content-Type: text/plain\\r\\n\\r\\n'; cat; seq 100000");
        test::WriteFile(root.Path("config"),
                        "server.document-root = \"" + root.Path() + "\"\nserver.port = " + std::to_string(port) + R"(
            server.bind = "127.0.0.1"
            server.modules = ("mod_auth", "mod_authn_file", "mod_cgi")
            server.stream-response-body = 2
            cgi.assign = (".sh" => "/bin/sh")
            auth.backend = "plain"
            auth.backend.plain.userfile = server.document-root + "/users"
            auth.require = (
                "/basic/" => ("method" => "basic", "realm" => "r", "require" => "valid-user"),
                "/MD5/" => ("method" => "digest", "algorithm" => "SHA-256|MD5", "realm" => "a, b", "require" => "valid-user"),
                "/MD5-sess/" => ("method" => "digest", "algorithm" => "MD5-sess", "realm" => "r", "require" => "valid-user"))
        )");
        server.emplace(test::Arguments{"/usr/sbin/lighttpd", "-D", "-f", root.Path("config")});
        ASSERT_TRUE(test::WaitForListener(port)) << server->Errors();
    }

    // As a driver does it. Gives the status and the body of a success.
    std::string Get(uint16_t through, const std::string& path, std::string_view password = "s3cret")
    {
        CQVBuffer response;
        while (client.Connect("127.0.0.1", through, kPatienceMs) && client.SendGet(path) &&
               client.WaitResponse(response, kPatienceMs))
        {
            if (const int status = client.GetStatusCode(response); !client.ShouldRetryAuthentication(response))
                return status == 200 ? client.GetBody(response) : std::to_string(status);
            client.SetAuthentication(AuthScheme::Digest, "me", password);
            client.ParseAuthenticationChallenge(response);
            client.Disconnect();
        }
        return "no response";
    }

    const uint16_t port = test::FreePort(2);
    const uint16_t frontPort = port + 1;
    test::TempDir root;
    std::optional<test::Child> server;
    CQVHTTPSClient client;
};

TEST_F(RealHTTP, LogsInWithoutLoggingThePassword)
{
    const test::LogCapture log(LogLevel::Debug, "http");
    for (const std::string folder : {"basic", "MD5", "MD5-sess"})
    {
        client.SetAuthentication(AuthScheme::Basic, "me", "s3cret");
        EXPECT_EQ(Get(port, "/" + folder + "/page.txt?password=s3cret"), folder);
        EXPECT_EQ(Get(port, "/" + folder + "/page.txt?a=1,2"), folder) << "again, on the same connection";
    }
    client.SetAuthentication(AuthScheme::None, "", "");
    EXPECT_EQ(Get(port, "/MD5/page.txt", "wrong"), "401");
    EXPECT_THAT(log.Text(), testing::AllOf(HasSubstr("GET /basic/page.txt"), Not(HasSubstr("s3cret")),
                                           Not(HasSubstr(Base64Encode("me:s3cret")))));
}

TEST_F(RealHTTP, PostsAndReadsAChunkedReply)
{
    CQVBuffer response;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, kPatienceMs) && client.SendPost("/echo.sh", "text/plain", 5) &&
                client.SendText("hello") && client.WaitResponse(response, kPatienceMs));
    EXPECT_EQ(client.GetHeaderValue(response, "Transfer-Encoding"), "chunked");
    EXPECT_TRUE(client.GetBody(response) == "hello" + test::RunProgram({"seq", "100000"}).output);
}

TEST_F(RealHTTP, GoesThroughAProxy)
{
    test::WriteFile(root.Path("proxy"), "Listen 127.0.0.1\nPort " + std::to_string(frontPort) + "\n");
    const test::Child proxy({"tinyproxy", "-d", "-c", root.Path("proxy")});
    ASSERT_TRUE(test::WaitForListener(frontPort)) << proxy.Errors();
    client.SetUseProxy(true);
    client.SetTargetHost("127.0.0.1:" + std::to_string(port));
    client.SetAuthentication(AuthScheme::Basic, "me", "s3cret");
    EXPECT_EQ(Get(frontPort, "/basic/page.txt"), "basic");
}

TEST_F(RealHTTP, SpeaksTLSAndNegotiatesAgainOnReconnect)
{
    const test::Certificate certificate;
    const test::Child front({"socat",
                             "OPENSSL-LISTEN:" + std::to_string(frontPort) +
                                 ",bind=127.0.0.1,fork,verify=0,cert=" + certificate.Path() + ",key=" + certificate.KeyPath(),
                             "TCP:127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(test::WaitForListener(frontPort));
    client.SetSecure(true);
    EXPECT_FALSE(client.Connect("127.0.0.1", port, kPatienceMs) || client.IsConnected()) << "that port is plain";
    EXPECT_EQ(Get(frontPort, "/MD5/page.txt"), "MD5");

    EXPECT_TRUE(client.SendGet("/", "Connection: close\r\n") && test::WaitUntil([&] { return client.HasError(); }));
    EXPECT_TRUE(client.Reconnect());
    EXPECT_EQ(Get(frontPort, "/MD5/page.txt"), "MD5");
}

TEST(HTTPClient, ReadsAnMJPEGStreamChunkByChunk)
{
    const uint16_t port = test::FreePort();
    const test::Child camera({"ffmpeg", "-re", "-f", "lavfi", "-i", "testsrc=s=64x64", "-f", "mpjpeg", "-listen", "1",
                              "-content_type", "multipart/x-mixed-replace;boundary=ffmpeg",
                              "http://127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(test::WaitForListener(port)) << camera.Errors();
    CQVHTTPClient client;
    CQVBuffer buffer;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, kPatienceMs) && client.SendGet("/") && client.WaitHeader(buffer, kPatienceMs));
    EXPECT_THAT(client.GetHeaderValue(buffer, "Content-Type"), HasSubstr("boundary=ffmpeg"));

    std::string stream;
    while (stream.find("\xFF\xD9\r\n--ffmpeg") == std::string::npos)
    {
        ASSERT_TRUE(test::WaitUntil([&] { return client.ReadChunk(buffer); }));
        const ChunkHead head = ParseChunkHead(buffer.GetText());
        stream += buffer.GetText().substr(head.dataStart, head.dataSize);
    }
    const size_t length = ParseContentLength(FindHeaderValue(stream, "Content-Length")).value();
    const std::string picture = stream.substr(FindHeaderEnd(stream).value(), length);
    EXPECT_TRUE(picture.starts_with("\xFF\xD8") && picture.ends_with("\xFF\xD9"));
}

} // namespace
