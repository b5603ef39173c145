/*
 * Tests the plain TCP socket over loopback as client, as listener and as a session of a listener.
 * In the fixture a connected socket faces a peer that the test plays by hand: bytes from the peer
 * gather in the socket's receive ring until they are read, and sends run on a second thread where
 * they are expected to block. Tests of time limits replace the platform clock and move it
 * themselves, so limits of seconds pass without real waiting. Waits on other threads are polled
 * with WaitUntil, because their effects show up later.
 */
#include "Network/QVSocket.h"

#include "System/Encoding.h"
#include "System/NativeText.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/Places.h"
#include "support/TcpPeer.h"

#include <array>
#include <cerrno>
#include <future>

#include <sys/socket.h>

using namespace std::literals;
using test::WaitUntil;

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

// The period of 251 is prime, so a lost or repeated block shows up: after a gap of 4096 bytes the
// values would be off by 4096 % 251 = 80.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class Socket : public testing::Test
{
protected:
    void SetUp() override { Connect(); }

    // Also called by tests to connect again after a Close. The listener stays the same, and the
    // new peer replaces the old one.
    void Connect()
    {
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect(listener.Port(), "localhost", kPatienceMs));
        peer = listener.Accept();
    }

    // The target is worked out before sending, because bytes that arrive at once would otherwise
    // be counted twice. With 3 bytes still unread and 10 sent, it waits for 13.
    void Arrive(std::string_view bytes)
    {
        const size_t expected = socket.GetAvailable() + bytes.size();
        peer.Send(bytes);
        ASSERT_TRUE(socket.WaitForData(expected, kPatienceMs));
    }

    // The total runs on across connections, so a test that reconnects has to compare with an
    // earlier reading.
    uint32_t BytesSent()
    {
        socket.TransferFlowStat(total);
        return total.GetCounts().sent;
    }

    test::TcpListener listener;
    test::TcpPeer peer;
    CQVSocket socket;
    CQVFlowStat total;
};

TEST_F(Socket, KeepsWhatCameBeforeThePeerClosedAndCanBeUsedAgain)
{
    const test::LogCapture log;
    // A socket in use refuses to be created or connected again, and the refusal leaves the running
    // connection as it was.
    EXPECT_FALSE(socket.Create());
    EXPECT_FALSE(socket.Connect(listener.Port(), "localhost", 100));
    peer.Send("last words");
    peer.Close();
    // Only 10 bytes come before the close, so the wait for 100 has to end by the close and return
    // false.
    EXPECT_FALSE(socket.WaitForData(100, kPatienceMs));
    EXPECT_TRUE(socket.HasError() && socket.IsOpen() && !socket.IsConnected());
    EXPECT_FALSE(socket.SendText("too late"));
    EXPECT_TRUE(log.Contains("tcp closed by peer at localhost:" + std::to_string(listener.Port())));
    std::string text;
    EXPECT_TRUE(socket.ReadText(text, false));
    EXPECT_EQ(text, "last words");

    // The socket stays open after the peer has gone, and an open socket cannot be created anew, so
    // Close has to come before Connect.
    socket.Close();
    EXPECT_EQ(socket.GetAvailable(), 0u);
    Connect();
    EXPECT_TRUE(socket.IsConnected());
    Arrive("again");
}

TEST_F(Socket, WritesTypedValues)
{
    socket.WriteFlag(true);
    socket.WriteInt16(-2);
    socket.WriteInt32(0x01020304);
    socket.WriteInt64(0x0102030405060708);
    socket.WriteUTF("é");
    EXPECT_TRUE(socket.SendInt32(0x0A0B0C0D)); // overtakes what is not flushed
    EXPECT_TRUE(socket.Flush());
    // SendInt32 comes first and low byte first, while the written values follow in order with the
    // high byte first: the flag as FF, -2 as FF FE, and the text behind a two-byte count of its
    // UTF-8 bytes.
    EXPECT_EQ(peer.Receive(23), "\x0D\x0C\x0B\x0A\xFF\xFF\xFE\1\2\3\4\1\2\3\4\5\6\7\x08\0\2\xC3\xA9"s);

    // Each character takes two bytes, 80000 in all, but the count has only 16 bits. The text is
    // cut to 32767 whole characters, which is 65534 bytes or FF FE.
    socket.WriteUTF(std::string(40000, 'é'));
    EXPECT_TRUE(socket.Flush());
    EXPECT_EQ(peer.Receive(2), "\xFF\xFE");
}

TEST_F(Socket, ReadsOnlyWholeValues)
{
    Arrive("\1\2\3");
    // Three bytes are too few for an Int32, and the failed read takes none of them.
    // ReadRaw16(false) leaves its bytes in place too, so the next ReadInt32 still begins at the 1.
    EXPECT_EQ(socket.ReadInt32(), std::nullopt);
    EXPECT_EQ(socket.ReadRaw16(false), 0x0201);
    Arrive("\4\xFF\0\1\0\0\0\x08\xC3\xA9"s);
    EXPECT_EQ(socket.ReadInt32(), 0x01020304);
    // The bytes are FF, 00 and 01: only FF reads as true and 00 as false, while 01 gives -1.
    for (int flag : {1, 0, -1})
        EXPECT_EQ(socket.ReadFlag(), flag);
    EXPECT_EQ(socket.ReadUTF(), "");
    // The count says 8 but only two bytes of text are there. Nothing is consumed, so the same text
    // can be read once the other six have come.
    EXPECT_EQ(socket.ReadUTF(), std::nullopt);

    // A character without an 8-bit form must not leave the rest of its text in front of the next value.
    Arrive("\xF0\x9F\x98\x80ok\x12\x34");
    EXPECT_EQ(TextToUtf8(socket.ReadUTF().value_or("")), "\xC3\xA9\xF0\x9F\x98\x80ok");
    EXPECT_EQ(socket.ReadInt16(), 0x1234);
}

// The server's texts are Windows-1252: "€" and "…" go as themselves, and a peer that echoes what it got as ISO-8859-1 is read so.
TEST_F(Socket, UtfTextsAreWindows1252)
{
    const std::pair<std::string_view, std::string_view> kTexts[] = {
        {"é", "\xC3\xA9"}, {"€", "\xE2\x82\xAC"}, {"œ", "\xC5\x93"}, {"…", "\xE2\x80\xA6"}, {"Š", "\xC5\xA0"}};
    for (const auto& [text, utf8] : kTexts)
    {
        socket.WriteUTF(text);
        ASSERT_TRUE(socket.Flush());
        EXPECT_EQ(peer.Receive(2 + utf8.size()), "\0"s + static_cast<char>(utf8.size()) + std::string(utf8)) << text;
        // In Windows-1252 the euro sign is byte 80, which read as ISO-8859-1 becomes C2 80 in
        // UTF-8 instead of E2 82 AC. Both forms must come back as the same text.
        const std::string asLatin1 = Latin1ToUtf8(text);
        Arrive("\0"s + static_cast<char>(utf8.size()) + std::string(utf8) + "\0"s + static_cast<char>(asLatin1.size()) +
               asLatin1);
        EXPECT_EQ(socket.ReadUTF(), text);
        EXPECT_EQ(socket.ReadUTF(), text) << "as ISO-8859-1";
    }

    // The count never ends inside a character of three bytes.
    socket.WriteUTF("a" + std::string(30000, '\x80'));
    ASSERT_TRUE(socket.Flush());
    EXPECT_EQ(peer.Receive(2), "\xFF\xFD");
    std::string euros;
    for (int i = 0; i < 21844; ++i)
        euros += "\xE2\x82\xAC";
    EXPECT_EQ(peer.Receive(65533), "a" + euros);
}

TEST_F(Socket, GatheredSendSurvivesPartialWrites)
{
    const std::string message = Pattern(12'000'000);
    std::vector<ByteSpan> pieces;
    // Piece sizes run 0, 1, 2, 0, 4, 5, 0, 7 and so on, so partial writes can stop at any place
    // within a piece and empty pieces lie in between. The message makes about 6000 pieces, more
    // than Linux takes in one gathered write.
    for (size_t at = 0, i = 0; at < message.size(); at += pieces.back().size(), ++i)
        pieces.push_back(AsBytes(std::string_view(message).substr(at, i % 3 == 0 ? 0 : i % 9973)));
    auto received = std::async(std::launch::async, [&] { return peer.Receive(message.size()); });
    EXPECT_TRUE(socket.SendGathered(pieces));
    EXPECT_TRUE(received.get() == message);
    EXPECT_EQ(BytesSent(), message.size());
}

TEST_F(Socket, FullRingHoldsThePeerBackWithoutLoss)
{
    // The clock stands still because a ring that stays full for too long ends the connection, and
    // here the ring is left full on purpose before reading starts.
    const platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const std::string message = Pattern(3 * CQVSocket::kMaxReceiveRingSize);
    const std::jthread sender([&] { peer.Send(message); });
    ASSERT_TRUE(socket.WaitForData(CQVSocket::kMaxReceiveRingSize - 1, kPatienceMs));
    CQVBuffer received;
    while (received.GetSize() < message.size() && socket.WaitForData(1, kPatienceMs))
        socket.AppendAvailable(received);
    EXPECT_TRUE(received.GetText() == message);
    // Close comes before the sender is joined at the end of the scope, so that a peer still
    // blocked in its send cannot hold up the join.
    socket.Close();
}

TEST_F(Socket, RingThatStaysFullEndsTheConnection)
{
    platform::TestClock clock;
    const test::LogCapture log;
    const std::jthread sender([&] { peer.Send(Pattern(CQVSocket::kMaxReceiveRingSize + 1)); });
    // One byte more than the ring's size is under way and nobody reads. The connection ends only
    // as the clock moves on, so each poll advances it by a second.
    EXPECT_TRUE(WaitUntil([&] {
        clock.Advance(1s);
        return !socket.IsConnected();
    }));
    EXPECT_TRUE(socket.HasOverflowed());
    EXPECT_TRUE(log.Contains("tcp read buffer overflow at localhost:"));
    socket.Close();
}

TEST_F(Socket, SendToADeafPeerEndsOnCloseAndOnStop)
{
    const std::string message(64'000'000, 'x');
    auto sent = std::async(std::launch::async, [&] { return socket.SendText(message); });
    // Waiting for the first bytes makes sure that Close meets a send in progress and not one that
    // has yet to start.
    ASSERT_TRUE(WaitUntil([&] { return BytesSent() > 0; }));
    socket.Close();
    EXPECT_FALSE(sent.get());

    Connect();
    const uint32_t before = BytesSent();
    CQVThread sender("sender", [&] { return socket.SendText(message); });
    sender.Start();
    ASSERT_TRUE(WaitUntil([&] { return BytesSent() > before; }));
    sender.Stop();
    // The peer could not tell where the next message begins after half of one, so a send broken
    // off by Stop must also end the connection.
    EXPECT_FALSE(socket.IsConnected()) << "half a message was sent";
}

TEST_F(Socket, OwnerCanReadInPlaceOfTheReadThread)
{
    Arrive("one ");
    std::atomic<int> steps = 0;
    CQVThread owner("owner", [&] {
        ++steps;
        socket.ReceiveWaiting();
        return false;
    });
    // Without an idle timeout the owner runs only when it is woken, so the bytes below arrive only
    // if the socket wakes it. The reader is set once and has to survive the Close and Connect.
    owner.SetIdleTimeout(platform::kWaitForever);
    socket.SetReader(&owner);
    owner.Start();
    Arrive("two ");
    socket.Close();
    Connect();
    Arrive(Pattern(1'000'000));
    peer.Close();
    EXPECT_TRUE(WaitUntil([&] { return socket.HasError(); }));

    // The end of the connection must not keep waking the owner.
    const int stepsAtEnd = steps;
    EXPECT_FALSE(WaitUntil([&] { return steps > stepsAtEnd + 100; }, 100ms));
    owner.Stop();
    socket.Close();
}

// What the read thread took first comes before what the owner reads itself, and the end is seen once the last byte is in.
TEST_F(Socket, OwnerCanReadStraightIntoItsOwnBuffer)
{
    Arrive("one ");
    // Locked because the owner's thread appends to the buffer while the test reads it.
    CQVAtomic<CQVBuffer> received;
    std::atomic<int> steps = 0;
    CQVThread owner("owner", [&] {
        ++steps;
        return socket.AppendReceived(*received.Lock());
    });
    owner.SetIdleTimeout(platform::kWaitForever);
    socket.SetReader(&owner);
    owner.Start();
    const std::string pattern = Pattern(1'000'000);
    peer.Send(pattern);
    peer.Close();
    EXPECT_TRUE(WaitUntil([&] { return socket.HasError(); }));
    EXPECT_TRUE(received.Lock()->GetText() == "one " + pattern);
    EXPECT_EQ(socket.GetAvailable(), 0u);
    // Called only to move the latest counts into the total. The four extra bytes received are
    // those of the first text, which the read thread took.
    BytesSent();
    EXPECT_EQ(total.GetCounts().received, pattern.size() + 4);

    const int stepsAtEnd = steps;
    EXPECT_FALSE(WaitUntil([&] { return steps > stepsAtEnd + 100; }, 100ms));
    owner.Stop();
    socket.Close();
}

TEST(SocketConnect, FailsForRefusalsAndBadHosts)
{
    const test::TcpListener listener;
    EXPECT_FALSE(CQVSocket().Connect(listener.Port(), "127.0.0.1", 100)) << "not created";
    // Nobody listens on the first port. The other targets use the listener's live port, so their
    // failure must come from the host text: empty, the any-address, or a shortened address that
    // system resolvers often accept.
    const std::pair<const char*, uint16_t> targets[] = {
        {"127.0.0.1", test::FreePort()}, {"", listener.Port()}, {"0.0.0.0", listener.Port()}, {"127.0.1", listener.Port()}};
    for (const auto& [host, port] : targets)
    {
        CQVSocket socket;
        ASSERT_TRUE(socket.Create());
        EXPECT_FALSE(socket.Connect(port, host, kPatienceMs) || socket.IsOpen()) << host;
    }
    EXPECT_EQ(ResolveHostAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(ResolveHostAddress("1.2"), "1.2");
}

TEST(SocketListener, OwnsItsSessionsAndFreesItsPortAtOnce)
{
    const uint16_t port = test::FreePort();
    CQVSocket server;
    ASSERT_TRUE(server.Create(port, CQVSocket::kNoDelay | CQVSocket::kNoSendBuffer) && server.Listen());
    EXPECT_FALSE(CQVSocket().Create(port));
    std::array peers{test::TcpPeer::ConnectTo(port), test::TcpPeer::ConnectTo(port), test::TcpPeer::ConnectTo(port)};
    ASSERT_TRUE(WaitUntil([&] { return server.GetClientInfos().size() == 3; }));
    const CQVSocket::TInfos first = server.GetClientInfos().front();
    EXPECT_EQ(first.address, "127.0.0.1");
    EXPECT_EQ(first.port, peers[0].LocalPort());
    EXPECT_NE(first.connectTime, 0u);

    peers[0].Close();
    // The close is noticed on another thread, so the purge is repeated until it finds the dead
    // session.
    EXPECT_TRUE(WaitUntil([&] {
        server.PurgeClients();
        return server.GetClientInfos().size() == 2;
    }));
    // With the first session purged, index 0 is now that of the second peer. Once detached it
    // outlives the listener's Close, which ends the third peer's connection.
    const auto detached = server.DetachClient(server.GetClients().GetAt(0));
    server.Close();
    EXPECT_EQ(peers[2].ReceiveToEnd(), "");
    peers[1].Send("still here");
    EXPECT_TRUE(detached->WaitForData(10, kPatienceMs));
    // Binding succeeds at once although the detached session still uses the same local port.
    EXPECT_TRUE(server.Create(port) && server.Listen());
}

// A claimed port is held from the claim on: nobody else binds it, a connection that comes meanwhile waits and is served once the
// listener listens, and only a Create of that very port takes the claim over.
TEST(SocketListener, HoldsAClaimedPortUntilItListensOnItOrCloses)
{
    // Two ports are requested because the next one is tried below: it has to be free, so that its
    // refusal comes from the claim.
    const uint16_t port = test::FreePort(2);
    CQVSocket server;
    ASSERT_TRUE(server.Claim(port));
    EXPECT_FALSE(CQVSocket().Claim(port));
    EXPECT_FALSE(CQVSocket().Create(port));
    EXPECT_FALSE(test::TcpListener::OnPort(port).Port());
    const test::TcpPeer early = test::TcpPeer::ConnectTo(port);
    ASSERT_TRUE(early.IsOpen());
    EXPECT_FALSE(server.Create(port + 1));
    EXPECT_FALSE(server.Claim(port + 1));

    ASSERT_TRUE(server.Create(port, CQVSocket::kNoDelay) && server.Listen());
    ASSERT_TRUE(WaitUntil([&] { return server.GetClientInfos().size() == 1; }));
    EXPECT_EQ(server.GetClientInfos().front().port, early.LocalPort());
    EXPECT_FALSE(server.Create(port)); // the claim is spent
    server.Close();

    ASSERT_TRUE(server.Claim(port));
    server.Close();
    EXPECT_TRUE(test::TcpListener::OnPort(port).Port());
}

} // namespace

// Each case sends more than the kernel buffers hold to a peer that reads as it says, while the platform clock moves a second
// at a time and only after the peer's step.
TEST(SocketSend, EndsWhenThePeerStopsReadingOrTheDeadlinePasses)
{
    enum class Peer
    {
        NeverReads,
        ReadsEachSecond
    };
    struct Case
    {
        const char* name;
        std::optional<std::pair<uint32_t, uint32_t>> limits; // stall and deadline; none for the default
        Peer peer;
        bool sent;
        // The limit expected to end the send, which is also the figure in the log line; 0 where
        // the send goes through.
        uint32_t endingLimitMs;
    };
    // The third case restarts its 3000 ms with each 2 MiB the peer takes, so a send of 16 MiB can
    // outlast them. In the last case such progress does not help, as the deadline counts from the
    // start.
    const Case cases[] = {
        {"default", std::nullopt, Peer::NeverReads, false, CQVSocket::kDefaultSendStallMs},
        {"viewer", std::pair{2000u, platform::kWaitForever}, Peer::NeverReads, false, 2000},
        {"progress keeps it going", std::pair{3000u, platform::kWaitForever}, Peer::ReadsEachSecond, true, 0},
        {"deadline", std::pair{platform::kWaitForever, 5000u}, Peer::ReadsEachSecond, false, 5000},
    };
    constexpr size_t kStepSize = 2 << 20;

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        const test::LogCapture log;
        test::TcpListener listener;
        CQVSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect(listener.Port(), "localhost", kPatienceMs));
        const test::TcpPeer peer = listener.Accept();
        if (c.limits)
            socket.SetSendTimeout(c.limits->first, c.limits->second);

        // The sends meant to fail need far more than the kernel buffers and the peer's reads
        // together can take; otherwise they would finish before the limit.
        const std::string message = Pattern(c.sent ? 16 << 20 : 64 << 20);
        auto sending = std::async(std::launch::async, [&] { return socket.Send(AsBytes(message)); });
        const auto isDone = [&] { return sending.wait_for(0s) == std::future_status::ready; };
        CQVFlowStat total;
        const auto sentSoFar = [&] {
            socket.TransferFlowStat(total);
            return total.GetCounts().sent;
        };

        std::string received;
        std::chrono::seconds advanced{0};
        const auto step = [&] {
            if (c.peer == Peer::ReadsEachSecond && received.size() < message.size())
            {
                const uint32_t before = sentSoFar();
                received += peer.Receive(std::min(kStepSize, message.size() - received.size()));
                // The sender must have seen the room before the clock moves on, or the stall would be the test's doing.
                if (!WaitUntil([&] { return sentSoFar() != before || isDone(); }))
                    return false;
            }
            clock.Advance(1s);
            advanced += 1s;
            return true;
        };
        // A step that sees no progress also ends the wait, so isDone is asked once more to tell
        // that failure from a finished send.
        const bool ended = WaitUntil([&] { return isDone() || !step(); }) && isDone();
        // A future from std::async waits in its destructor. With the send still blocked on a
        // frozen clock, the failing assert below would hang instead of reporting.
        if (!ended)
            socket.Interrupt(); // lets the send return, so that the case can fail
        ASSERT_TRUE(ended);

        EXPECT_EQ(sending.get(), c.sent);
        EXPECT_EQ(socket.HasSendTimedOut(), !c.sent);
        if (c.sent)
        {
            received += peer.Receive(message.size() - received.size());
            EXPECT_TRUE(received == message);
            EXPECT_TRUE(socket.IsConnected());
            continue;
        }
        // A send that gives up early would also return false, so the clock must have moved at
        // least as far as the limit.
        EXPECT_GE(advanced, std::chrono::milliseconds(c.endingLimitMs));
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_FALSE(socket.SendText("after the end"));
        EXPECT_TRUE(log.Contains("tcp send to localhost:" + std::to_string(listener.Port()) + " timed out after " +
                                 std::to_string(c.endingLimitMs) + " ms"));
        // The peer finds the end of the connection after what had gone, never a message's tail after a gap.
        received += peer.ReceiveToEnd();
        EXPECT_LT(received.size(), message.size());
        EXPECT_TRUE(message.starts_with(received));
    }
}

TEST(SocketSend, SessionsTakeTheLimitsOfTheirListener)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log;
    CQVSocket server;
    ASSERT_TRUE(server.Create());
    // Set before Listen, so that the limit is in place before the first session exists.
    server.SetSendTimeout(1000);
    ASSERT_TRUE(server.Listen());
    const test::TcpPeer client = test::TcpPeer::ConnectTo(server.GetLocalEndpoint().port);
    ASSERT_TRUE(WaitUntil([&] { return server.GetClientInfos().size() == 1; }));

    // The pointer is used after the lock is released. That holds because nothing here purges,
    // detaches or closes sessions until the send is over.
    CQVSocket* session = nullptr;
    {
        const auto lock = server.GetClients().Lock();
        auto position = server.GetClientHead();
        session = server.GetNextClient(position);
    }
    const std::string message = Pattern(64 << 20);
    auto sending = std::async(std::launch::async, [&] { return session->Send(AsBytes(message)); });
    const bool ended = WaitUntil([&] {
        clock.Advance(1s);
        return sending.wait_for(0s) == std::future_status::ready;
    });
    if (!ended)
        session->Interrupt();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(sending.get());
    EXPECT_TRUE(session->HasSendTimedOut());
    EXPECT_TRUE(log.Contains("timed out after 1000 ms"));

    // A client that was too slow is reset, so that it finds the end after what its own buffer holds, instead of after the
    // megabytes that were queued for it.
    size_t stale = 0;
    int end = 0;
    EXPECT_TRUE(WaitUntil([&] {
        std::array<char, 65536> room;
        ssize_t got = 0;
        // Reads without blocking until the buffer is empty, the stream ends or an error comes.
        // EAGAIN only means nothing is there yet, so the poll goes on, while an orderly end gives
        // 0 and fails the check for a reset.
        while ((got = recv(client.Descriptor(), room.data(), room.size(), MSG_DONTWAIT)) > 0)
            stale += static_cast<size_t>(got);
        end = got == 0 ? 0 : errno;
        return end != EAGAIN;
    }));
    EXPECT_EQ(end, ECONNRESET);
    EXPECT_LT(stale, 1u << 20);
    server.Close();
}

// A session that is closed in the ordinary way still delivers all that it sent before the end.
TEST(SocketSend, AnOrdinaryCloseOfASessionKeepsWhatWasSent)
{
    CQVSocket server;
    ASSERT_TRUE(server.Create() && server.Listen());
    const test::TcpPeer client = test::TcpPeer::ConnectTo(server.GetLocalEndpoint().port);
    ASSERT_TRUE(WaitUntil([&] { return server.GetClientInfos().size() == 1; }));
    const std::string message = Pattern(4 << 20);
    std::future<bool> sending;
    {
        const auto lock = server.GetClients().Lock();
        CQVSocket* const session = server.GetClients().GetAt(0);
        sending = std::async(std::launch::async, [session, &message] {
            const bool sent = session->Send(AsBytes(message));
            // Ends the connection as soon as Send returns, when part of the message may still be
            // waiting in the kernel's buffers.
            session->Interrupt();
            return sent;
        });
    }
    // The client reads before the result is fetched, because the send may need the room that this
    // reading makes.
    EXPECT_EQ(client.ReceiveToEnd(), message);
    EXPECT_TRUE(sending.get());
    server.Close();
}
