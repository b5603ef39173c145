#include "Network/QVSocket.h"

#include "System/Text/Format.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/Places.h"
#include "support/TcpPeer.h"
#include "support/Wait.h"

#include <list>
#include <sys/socket.h>

using namespace std::literals;
using test::WaitUntil;

namespace
{

class Admission : public testing::Test
{
protected:
    void Listen(TAdmissionLimits limits)
    {
        server.GuardAdmission("test.server", limits);
        ASSERT_TRUE(server.Create(port) && server.Listen());
    }

    bool HoldsConnected(size_t count)
    {
        return WaitUntil([&] {
            server.PurgeClients();
            return server.GetClientInfos().size() == count;
        });
    }

    const uint16_t port = test::FreePort();
    CQVSocket server;
};

size_t Count(const std::string& text, std::string_view what)
{
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// An address at its cap of connections that have not logged in makes room for its newcomer from its quietest: a client behind
// the router of a guesser that holds them all still gets in, and the guesser gains no place. A run is one line in the log.
TEST_F(Admission, AnAddressAtItsCapMakesRoomForItsNewcomerFromItsQuietest)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log;
    Listen({.connections = 4, .perAddress = 2});
    std::vector<test::TcpPeer> held;
    for (int i = 0; i < 2; ++i)
    {
        held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
        ASSERT_TRUE(HoldsConnected(held.size()));
        clock.Advance(1ms);
    }
    // The oldest speaks last, so the younger is the quietest.
    const auto speak = [&](const test::TcpPeer& peer) {
        const auto received = [&] {
            size_t bytes = 0;
            const auto lock = server.GetClients().Lock();
            for (const auto& session : server.GetClients())
                bytes += session->GetReadBuffer().GetAvailable();
            return bytes;
        };
        const size_t before = received();
        ASSERT_TRUE(peer.Send("a"));
        ASSERT_TRUE(WaitUntil([&] { return received() > before; }));
        clock.Advance(1ms);
    };
    speak(held[0]);

    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_TRUE(held[1].IsClosedByOtherEnd()) << "the quietest of the address made room";
    EXPECT_FALSE(held[2].IsClosedByOtherEnd(200ms)) << "the newcomer of the address at its cap gets in";
    EXPECT_FALSE(held[0].IsClosedByOtherEnd(0ms));
    EXPECT_TRUE(log.Contains("127.0.0.1: its quietest connection makes room for a new one from 127.0.0.1 -> close"));
    clock.Advance(1ms);
    speak(held[0]);
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_TRUE(held[2].IsClosedByOtherEnd()) << "the one that has sent nothing since";
    EXPECT_FALSE(held[0].IsClosedByOtherEnd(200ms));
    ASSERT_TRUE(HoldsConnected(2)) << "the address holds no more than its cap";

    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.2", port));
    ASSERT_TRUE(HoldsConnected(3)) << "another address still gets in";
    EXPECT_EQ(Count(log.Text(), "the most for one address: the quietest of them make room for its new ones from now on"), 1u);
    EXPECT_EQ(Count(log.Text(), "connections from 127.0.0.1 refused"), 0u);
}

// On a real listener: a newcomer takes the place of a connection of the address that holds the most, not of the oldest, which
// is a login that takes its time; only a listener where none may give way refuses.
TEST_F(Admission, AFullListenerEndsAConnectionOfTheAddressThatHoldsTheMost)
{
    const test::LogCapture log;
    Listen({.connections = 4, .perAddress = 3});
    std::list<test::TcpPeer> held;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.2", "127.0.0.2"})
    {
        held.push_back(test::TcpPeer::ConnectFrom(address, port));
        ASSERT_TRUE(HoldsConnected(held.size()));
    }
    const auto peer = [&](size_t index) -> const test::TcpPeer& { return *std::next(held.begin(), index); };
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.4", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms)) << "the newcomer gets in";
    EXPECT_TRUE(peer(1).IsClosedByOtherEnd()) << "the quietest of the address that holds the most made room";
    EXPECT_FALSE(peer(0).IsClosedByOtherEnd(100ms)) << "the oldest, alone of its address, stays";
    ASSERT_TRUE(HoldsConnected(4));
    EXPECT_EQ(Count(log.Text(), "make room for new ones from now on"), 1u);
    EXPECT_TRUE(log.Contains("127.0.0.2: a connection of the address that holds the most makes room for 127.0.0.4 -> close"));

    // The address that lost one still weighs the most; then each of the addresses holds one, and none gives way.
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.5", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms));
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.6", port));
    EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms));
    EXPECT_TRUE(peer(2).IsClosedByOtherEnd());
    EXPECT_TRUE(peer(3).IsClosedByOtherEnd());
    ASSERT_TRUE(HoldsConnected(4));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.7", port).IsClosedByOtherEnd()) << "lone addresses only, try " << i;
    for (size_t index : {0u, 4u, 5u, 6u})
        EXPECT_FALSE(peer(index).IsClosedByOtherEnd(100ms)) << index;
    EXPECT_EQ(Count(log.Text(), "connections refused from now on"), 1u);
}

// Floods that come back as soon as they are closed, from ten addresses and from three hundred, fill a listener; logins that
// take their time from other addresses are never the ones that go. Three hundred lone addresses look like as many clients
// until their connections have been out of time once, so that flood is first let run past its deadlines.
TEST_F(Admission, AFloodThatComesBackCutsNoLoginInProgress)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    Listen({});
    struct Flood
    {
        size_t addresses;
        size_t each;
    };
    size_t firstNetwork = 4; // each flood its own addresses
    for (const Flood flood : {Flood{10, 30}, Flood{300, 1}})
    {
        std::vector<std::string> sources;
        for (size_t address = 0; address < flood.addresses; ++address)
            for (size_t index = 0; index < flood.each; ++index)
                sources.push_back(Format("127.0.%zu.%zu", firstNetwork + address / 200, 1 + address % 200));
        firstNetwork += 2;
        std::vector<test::TcpPeer> peers(sources.size());
        const auto comeBack = [&] {
            size_t opened = 0;
            for (size_t index = 0; index < sources.size(); ++index)
                if (!peers[index].IsOpen() || peers[index].IsClosedByOtherEnd(0ms))
                {
                    peers[index] = test::TcpPeer::ConnectFrom(sources[index].c_str(), port);
                    ++opened;
                }
            return opened;
        };
        comeBack();
        if (flood.each == 1)
        {
            // Every connection judged before the deadlines run out: those past the cap have been closed already.
            ASSERT_TRUE(WaitUntil([&] {
                const auto closed = std::ranges::count_if(peers, [](const auto& peer) { return peer.IsClosedByOtherEnd(0ms); });
                return closed == static_cast<std::ptrdiff_t>(sources.size() - TAdmissionLimits::kDefaultConnections);
            }));
            ASSERT_TRUE(HoldsConnected(TAdmissionLimits::kDefaultConnections));
            clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs));
            ASSERT_TRUE(HoldsConnected(0));
            comeBack();
        }
        std::vector<test::TcpPeer> slow;
        for (const char* address : {"127.0.0.31", "127.0.0.32"})
        {
            slow.push_back(test::TcpPeer::ConnectFrom(address, port));
            ASSERT_TRUE(slow.back().Send("a")) << address;
        }
        size_t reopened = 0;
        for (int round = 0; round < 5000 && (round < 100 || reopened < 500); ++round)
            reopened += comeBack();
        EXPECT_GE(reopened, 500u);
        for (const test::TcpPeer& peer : slow)
            EXPECT_FALSE(peer.IsClosedByOtherEnd(0ms)) << flood.addresses << " addresses, " << reopened << " came back";
        peers.clear();
        slow.clear();
        ASSERT_TRUE(HoldsConnected(0));
    }
}

// Operators behind one address all get in: the cap of an address counts its sessions that have not logged in.
TEST_F(Admission, SessionsThatHaveLoggedInLeaveRoomForTheirAddress)
{
    Listen({.connections = 5, .perAddress = 2});
    std::list<test::TcpPeer> held;
    for (int i = 0; i < 2; ++i)
        held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    ASSERT_TRUE(HoldsConnected(2));
    {
        const auto lock = server.GetClients().Lock();
        for (const auto& session : server.GetClients())
            session->SetLoggedIn(true);
    }
    for (int i = 0; i < 2; ++i)
        held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    ASSERT_TRUE(HoldsConnected(4));
    // Two wait for their login already: a third takes the place of one of them, never of a session that has logged in.
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_TRUE(std::next(held.begin(), 2)->IsClosedByOtherEnd());
    held.erase(std::next(held.begin(), 2));
    ASSERT_TRUE(HoldsConnected(4));
    for (const test::TcpPeer& peer : held)
        EXPECT_FALSE(peer.IsClosedByOtherEnd(0ms));
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.2", port));
    ASSERT_TRUE(HoldsConnected(5));
    // The listener's cap counts them all: a newcomer takes the place of the oldest that waits for its login.
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.3", port));
    EXPECT_TRUE(std::next(held.begin(), 2)->IsClosedByOtherEnd());
    EXPECT_TRUE(HoldsConnected(5));
}

// The sweep reads the platform's ticks, so the clock is moved instead of waited for.
TEST_F(Admission, ClosesWhatDoesNotProveItselfInTimeAndLeavesTheRest)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log;
    Listen({});
    const test::TcpPeer silent = test::TcpPeer::ConnectTo(port);
    const test::TcpPeer admitted = test::TcpPeer::ConnectTo(port);
    ASSERT_TRUE(HoldsConnected(2));
    {
        const auto lock = server.GetClients().Lock();
        for (const auto& session : server.GetClients())
        {
            EXPECT_TRUE(session->IsAwaitingAdmission());
            if (session->GetInfos().port == admitted.LocalPort())
                session->SetAdmitted();
        }
    }

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs - 1));
    EXPECT_FALSE(silent.IsClosedByOtherEnd(300ms)) << "not before its time";
    clock.Advance(1ms);
    EXPECT_TRUE(silent.IsClosedByOtherEnd());
    EXPECT_TRUE(HoldsConnected(1));
    EXPECT_EQ(server.GetClientInfos().front().port, admitted.LocalPort());
    EXPECT_TRUE(log.Contains("nothing whole within 10 s of its start -> close"));

    // A deadline that starts again runs from then, or from the read that brought the first byte of what must be whole.
    CQVSocket* const session = server.GetClients().GetAt(0);
    session->RequireAdmission();
    const test::TcpPeer late = test::TcpPeer::ConnectTo(port);
    ASSERT_TRUE(HoldsConnected(2));
    CQVSocket* const lateSession = server.GetClients().GetAt(1);
    lateSession->SetAdmitted();
    const uint32_t readTick = platform::Tick32();
    clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs - 1));
    lateSession->RequireAdmission(readTick);
    EXPECT_FALSE(late.IsClosedByOtherEnd(300ms)) << "not before its time";
    clock.Advance(1ms);
    EXPECT_TRUE(admitted.IsClosedByOtherEnd());
    EXPECT_TRUE(late.IsClosedByOtherEnd());
}

// A listener whose sessions may go quiet after their login: one idle for its limit ends, one idle for long gives way to a
// newcomer when the listener is full, and each is probed by the system while it is quiet.
class IdleSessions : public testing::Test
{
protected:
    class Listener : public CQVSocket
    {
        std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override
        {
            auto session = std::make_unique<Session>();
            session->InitAccepted(peer);
            return session;
        }
    };

    class Session : public CQVSocket
    {
    public:
        bool IsProbed() const
        {
            int on = 0;
            socklen_t size = sizeof on;
            return getsockopt(GetHandle().GetDescriptor(), SOL_SOCKET, SO_KEEPALIVE, &on, &size) == 0 && on == 1;
        }
    };

    void Listen(size_t connections)
    {
        server.GuardAdmission("test.server", {.connections = connections, .perAddress = 32}, {.idleLimitMs = kLimitMs});
        ASSERT_TRUE(server.Create(port) && server.Listen());
    }

    Session* LogIn(const test::TcpPeer& peer)
    {
        Session* found = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            const auto lock = server.GetClients().Lock();
            for (const auto& session : server.GetClients())
                if (session->GetInfos().port == peer.LocalPort())
                    found = static_cast<Session*>(session.get());
            return found != nullptr;
        }));
        if (found)
            found->SetLoggedIn(true);
        return found;
    }

    static constexpr uint32_t kLimitMs = 60'000;
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const uint16_t port = test::FreePort();
    Listener server;
};

TEST_F(IdleSessions, EndAtTheirLimitAndGiveWayWhenIdleForLong)
{
    const test::LogCapture log;
    Listen(3);
    std::vector<test::TcpPeer> peers;
    for (const char* address : {"127.0.0.1", "127.0.0.1", "127.0.0.2"})
    {
        peers.push_back(test::TcpPeer::ConnectFrom(address, port));
        Session* const session = LogIn(peers.back());
        ASSERT_TRUE(session);
        EXPECT_TRUE(session->IsProbed());
    }
    EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.3", port).IsClosedByOtherEnd()) << "all logged in and busy";

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kIdleYieldMs));
    peers.push_back(test::TcpPeer::ConnectFrom("127.0.0.3", port));
    EXPECT_FALSE(peers.back().IsClosedByOtherEnd(200ms)) << "an idle one gave way";
    EXPECT_TRUE(peers[0].IsClosedByOtherEnd()) << "the quietest of the address that holds the most";
    EXPECT_FALSE(peers[1].IsClosedByOtherEnd(100ms));
    EXPECT_FALSE(peers[2].IsClosedByOtherEnd(100ms)) << "alone of its address";

    ASSERT_TRUE(peers[1].Send("x")) << "traffic keeps a session busy";
    ASSERT_TRUE(WaitUntil([&] {
        const auto lock = server.GetClients().Lock();
        return std::ranges::any_of(server.GetClients(),
                                   [&](const auto& session) { return session->GetReadBuffer().GetAvailable() > 0; });
    }));
    clock.Advance(std::chrono::milliseconds(kLimitMs - CQVAdmission::kIdleYieldMs - 1));
    EXPECT_FALSE(peers[2].IsClosedByOtherEnd(300ms)) << "not before its limit";
    clock.Advance(1ms);
    EXPECT_TRUE(peers[2].IsClosedByOtherEnd());
    EXPECT_FALSE(peers[1].IsClosedByOtherEnd(100ms)) << "its limit runs from its last traffic";
    EXPECT_TRUE(log.Contains("127.0.0.2: no traffic for 60 s -> close"));
}

} // namespace
