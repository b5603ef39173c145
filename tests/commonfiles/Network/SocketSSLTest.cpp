/*
 * Drives the TLS client socket against real servers run as child processes, and against a bare
 * listener that never answers in TLS. The tests connect in plain TCP, negotiate on that same
 * connection and then exchange text. Child servers are waited for until they listen, since an
 * earlier connection would be refused.
 */
#include "Network/QVSocketSSL.h"

#include "support/Certificate.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

#include <future>

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

bool Connect(CQVSocket& socket, uint16_t port, std::string_view host = "localhost")
{
    return socket.Create() && socket.Connect(port, host, kPatienceMs);
}

// Returns whatever has come when the wait fails, so a missing answer shows as a mismatch. The
// ending counts only at the very end of the buffer, so nothing may follow it.
std::string ReadUntil(CQVSocket& socket, std::string_view ending)
{
    CQVBuffer received;
    while (!received.GetText().ends_with(ending) && socket.WaitForData(1, kPatienceMs))
        socket.AppendAvailable(received);
    return received.ToString();
}

// Answers each line with the line reversed.
struct ReversingServer
{
    ReversingServer(const test::Certificate& certificate, const test::Arguments& options)
    {
        test::Arguments arguments{
            "openssl", "s_server",           "-rev", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", certificate.Path(),
            "-key",    certificate.KeyPath()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process.emplace(arguments);
        EXPECT_TRUE(test::WaitForListener(port));
    }

    const uint16_t port = test::FreePort();
    std::optional<test::Child> process;
};

TEST(SocketSSL, VerifiesChainAndNameOnlyWhenAsked)
{
    const test::Certificate certificate("DNS:localhost");
    const ReversingServer server(certificate, {});
    std::string why;
    // True only when the handshake and a round trip both succeed. A failed handshake must close
    // the socket and give a reason, and a second Negotiate must fail either way.
    const auto talks = [&](std::string_view host, bool verify) {
        CQVSocketSSL socket;
        socket.SetVerifyPeer(verify);
        EXPECT_TRUE(Connect(socket, server.port, host));
        const bool negotiated = socket.Negotiate(kPatienceMs);
        EXPECT_EQ(socket.IsOpen(), negotiated);
        EXPECT_EQ(socket.GetFailure() == CQVSocketSSL::Failure::None, negotiated);
        why = socket.GetFailureText();
        EXPECT_FALSE(socket.Negotiate(kPatienceMs));
        return negotiated && socket.SendText("abc\n") && ReadUntil(socket, "\n") == "cba\n";
    };
    EXPECT_TRUE(talks("localhost", false));
    EXPECT_FALSE(talks("localhost", true));
    EXPECT_EQ(why, "self-signed certificate");
    // Until now the chain itself failed. From here on only the name decides: the certificate is
    // made out to localhost, so the same server is refused when reached as 127.0.0.1.
    certificate.Trust();
    EXPECT_TRUE(talks("localhost", true));
    EXPECT_FALSE(talks("127.0.0.1", true));
    EXPECT_EQ(why, "IP address mismatch");
}

TEST(SocketSSL, SendsTheServerName)
{
    const test::Certificate fallback("DNS:other");
    const test::Certificate named("DNS:localhost");
    named.Trust();
    // The server shows the second certificate only to a client that names localhost in its
    // handshake. The fallback is not trusted, so passing verification proves that the name was
    // sent.
    const ReversingServer server(fallback, {"-servername", "localhost", "-cert2", named.Path(), "-key2", named.KeyPath()});
    CQVSocketSSL socket;
    socket.SetVerifyPeer(true);
    EXPECT_TRUE(Connect(socket, server.port) && socket.Negotiate(kPatienceMs));
}

TEST(SocketSSL, SpeaksOldVersionsToDevicesOnly)
{
    const test::Certificate certificate;
    // Trusted, so that the refusal with verification on comes from the TLS 1.0 server and not from
    // its certificate.
    certificate.Trust();
    const ReversingServer server(certificate, {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"});
    CQVSocketSSL socket;
    for (bool verify : {true, false})
    {
        socket.SetVerifyPeer(verify);
        ASSERT_TRUE(Connect(socket, server.port));
        EXPECT_EQ(socket.Negotiate(kPatienceMs), !verify);
    }
}

TEST(SocketSSL, HandshakeEndsOnSilenceOnGarbageAndOnClose)
{
    const test::LogCapture log;
    const test::TcpListener listener;
    CQVSocketSSL socket;
    EXPECT_FALSE(socket.Negotiate(100));
    ASSERT_TRUE(Connect(socket, listener.Port()));
    EXPECT_FALSE(socket.Negotiate(100) || socket.IsOpen());
    EXPECT_EQ(socket.GetFailure(), CQVSocketSSL::Failure::TimedOut);
    EXPECT_FALSE(log.Contains("failed ssl tcp negociation"));
    // Takes the timed-out connection off the queue, otherwise the first Accept in the loop would
    // return it instead of the new one.
    listener.Accept();

    for (bool garbage : {false, true})
    {
        ASSERT_TRUE(Connect(socket, listener.Port()));
        const test::TcpPeer peer = listener.Accept();
        // The limit is so long that the garbage or the close has to end the handshake. Receiving
        // one byte first makes sure it has begun.
        auto negotiated = std::async(std::launch::async, [&] { return socket.Negotiate(platform::kWaitForever / 4); });
        peer.Receive(1);
        garbage ? void(peer.Send("HTTP/1.1 400 Bad Request\r\n\r\n")) : socket.Close();
        EXPECT_FALSE(negotiated.get() || socket.IsOpen());
        EXPECT_EQ(socket.GetFailure(), CQVSocketSSL::Failure::Refused);
    }
    EXPECT_TRUE(log.Contains("failed ssl tcp negociation : wrong version number"));
}

TEST(SocketSSL, UpgradesAPlainExchange)
{
    const test::Certificate certificate;
    const uint16_t port = test::FreePort();
    const test::Child server({"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port), "--tlscert",
                              certificate.Path(), "--tlskey", certificate.KeyPath()});
    ASSERT_TRUE(test::WaitForListener(port));
    CQVSocketSSL socket;
    // Returns the three-digit reply code. An empty line just reads the greeting, and a failed send
    // gives an empty string, which matches no code.
    const auto ask = [&](std::string_view line) { return socket.SendText(line) ? ReadUntil(socket, "\r\n").substr(0, 3) : ""; };
    ASSERT_TRUE(Connect(socket, port));
    EXPECT_EQ(ask(""), "220");
    EXPECT_EQ(ask("HELO me\r\n"), "530");
    EXPECT_EQ(ask("STARTTLS\r\n"), "220");
    ASSERT_TRUE(socket.Negotiate(kPatienceMs));
    EXPECT_EQ(ask("HELO me\r\n"), "250");
    EXPECT_EQ(ask("QUIT\r\n"), "221");
    EXPECT_TRUE(test::WaitUntil([&] { return socket.HasError(); }));
}

TEST(SocketSSL, CarriesMegabytesBothWaysAtOnce)
{
    const test::Certificate certificate;
    const uint16_t port = test::FreePort();
    const test::Child echo({"socat",
                            "OPENSSL-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,verify=0,cert=" + certificate.Path() +
                                ",key=" + certificate.KeyPath(),
                            "EXEC:cat"});
    ASSERT_TRUE(test::WaitForListener(port));
    CQVSocketSSL socket;
    ASSERT_TRUE(Connect(socket, port) && socket.Negotiate(kPatienceMs));

    std::string body;
    for (int i = 0; i < 1'500'000; ++i)
        body += std::to_string(i);
    // Sent from another thread because the echo comes back meanwhile: with nobody reading, the
    // buffers would fill and both directions stall. The body is some 9.4 million digits, so the
    // letters of the ending cannot turn up early.
    auto sent = std::async(std::launch::async, [&] {
        return socket.SendGathered(std::array{AsBytes("begin"), AsBytes(body), ByteSpan(), AsBytes("end")});
    });
    EXPECT_TRUE(ReadUntil(socket, "end") == "begin" + body + "end");
    EXPECT_TRUE(sent.get());
}

} // namespace
