// What the streams of a camera's own protocol share: a connection tried at most once a second, and a reply gathered until it
// is whole, then judged by its marker.
#include "Periphs/Videos/StreamSockets.h"

#include "EndpointTest.h"
#include "support/Places.h"
#include "support/TcpPeer.h"

using namespace std::chrono_literals;

namespace
{

// On a frozen clock the pause is measured by Advance alone: 999 ms after the failure is too soon,
// and 1 ms more is enough. The two calls turned away in between must not start the pause anew, or
// the last one would fail as well.
TEST(PacedConnection, TriesAgainOnlyASecondAfterAFailedAttempt)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVThread reader("paced");
    PacedConnection connection(reader);
    const uint16_t port = test::FreePort();
    EXPECT_FALSE(connection.Connect("127.0.0.1", port)); // nobody listens

    CQVSocket listener;
    ASSERT_TRUE(listener.Create(port) && listener.Listen());
    EXPECT_FALSE(connection.Connect("127.0.0.1", port)); // within the pause, not even tried
    clock.Advance(999ms);
    EXPECT_FALSE(connection.Connect("127.0.0.1", port));
    clock.Advance(1ms);
    EXPECT_TRUE(connection.Connect("127.0.0.1", port));

    connection.Close();
    listener.Close();
    // The failure starts a new pause, and the clock does not move again, so only AllowAtOnce can
    // let the last Connect through.
    EXPECT_FALSE(connection.Connect("127.0.0.1", port));
    ASSERT_TRUE(listener.Create(port) && listener.Listen());
    connection.AllowAtOnce(); // a new session does not wait for the last one's pause
    EXPECT_TRUE(connection.Connect("127.0.0.1", port));
}

class MarkedReplies : public testing::Test
{
protected:
    void SetUp() override
    {
        // The system completes the connect from the listener's queue, so one thread can connect
        // first and accept afterwards.
        ASSERT_TRUE(m_socket.Create() && m_socket.Connect(m_listener.Port(), "127.0.0.1", 1000));
        m_peer = m_listener.Accept();
    }

    // What Read answers once the bytes sent have arrived.
    MarkedReply::Outcome ReadAfter(std::string_view bytes)
    {
        // Bytes that an earlier Read left in the socket count too. Without the wait, Read could
        // run on a part of what was sent.
        const size_t waiting = m_socket.GetAvailable() + bytes.size();
        EXPECT_TRUE(m_peer.Send(bytes));
        EXPECT_TRUE(test::WaitUntil([&] { return m_socket.GetAvailable() >= waiting; }));
        return m_reply.Read(m_socket, m_thread);
    }

    static bool EndsWithEmptyLine(std::string_view gathered) { return gathered.find("\r\n\r\n") != std::string_view::npos; }

    test::TcpListener m_listener;
    test::TcpPeer m_peer;
    CQVSocket m_socket;
    CQVThread m_thread{"replies"};
    MarkedReply m_reply;
};

TEST_F(MarkedReplies, AreJudgedOnlyOnceWholeHoweverTheyAreCut)
{
    using Outcome = MarkedReply::Outcome;
    m_reply.Expect("SETUP_SYN_ACK", EndsWithEmptyLine);
    const std::string reply = "VCM/1.0 200 SETUP_SYN_ACK\r\n\r\n";
    // Sends 28 of the 29 bytes one by one. The marker is complete after the 25th, yet the answer
    // has to stay Waiting until the empty line is.
    for (size_t at = 0; at + 1 < reply.size(); ++at)
        ASSERT_EQ(ReadAfter(reply.substr(at, 1)), Outcome::Waiting) << at;
    EXPECT_EQ(ReadAfter(reply.substr(reply.size() - 1)), Outcome::Found);
    EXPECT_EQ(m_reply.GetText(), reply);

    m_reply.Expect("START_STREAM_ACK", EndsWithEmptyLine);
    // The reply is whole but lacks the marker, which is enough to refuse it.
    EXPECT_EQ(ReadAfter("VCM/1.0 400 Bad Request\r\n\r\n"), Outcome::Refused);

    m_reply.Expect("OPEN VCM", EndsWithEmptyLine);
    // Exactly the longest length is still allowed; one byte more is not.
    EXPECT_EQ(ReadAfter(std::string(MarkedReply::kLongestReply, 'x')), Outcome::Waiting);
    EXPECT_EQ(ReadAfter("x"), Outcome::Refused); // too long to be a reply
}

TEST_F(MarkedReplies, AreRefusedAtTheirTimeOutAndAtTheEndOfTheConnection)
{
    using Outcome = MarkedReply::Outcome;
    {
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        m_reply.Expect("SDVR", [](std::string_view gathered) { return gathered.size() >= 12; });
        EXPECT_EQ(ReadAfter("SDV"), Outcome::Waiting);
        // The limit itself already counts as timed out. The frozen clock is confined to this
        // block, so it does not govern the second half.
        clock.Advance(std::chrono::milliseconds(MarkedReply::kTimeoutMs));
        EXPECT_EQ(m_reply.Read(m_socket, m_thread), Outcome::Refused);
    }
    m_reply.Expect("SDVR", [](std::string_view gathered) { return gathered.size() >= 12; });
    EXPECT_EQ(ReadAfter("SDV"), Outcome::Waiting);
    m_peer.Close();
    // The close takes a moment to arrive, and a Read before it would still answer Waiting.
    ASSERT_TRUE(test::WaitUntil([&] { return m_socket.HasError() || !m_socket.IsConnected(); }));
    EXPECT_EQ(m_reply.Read(m_socket, m_thread), Outcome::Refused);
}

} // namespace
