#include "Network/QVSocket.h"

#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/Places.h"
#include "support/TcpPeer.h"
#include "support/Wait.h"

#include <list>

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

TEST_F(Admission, CapsConnectionsPerAddressWithOneLineAnEpisode)
{
    const test::LogCapture log;
    Listen({.connections = 3, .perAddress = 2});
    std::list<test::TcpPeer> held;
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    ASSERT_TRUE(HoldsConnected(2));

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.1", port).IsClosedByOtherEnd())
            << "beyond the cap of one address, try " << i;
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.2", port));
    ASSERT_TRUE(HoldsConnected(3)) << "another address still gets in";
    EXPECT_EQ(Count(log.Text(), "connections from 127.0.0.1 refused"), 1u);

    // Once there is room again, the episode is over and the address gets in.
    held.pop_front();
    ASSERT_TRUE(HoldsConnected(2));
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_TRUE(HoldsConnected(3));
}

// Connections that have proven nothing cannot keep a rightful client out of a full listener: the newcomer takes the place of the
// oldest of them. Only a listener whose every session has logged in refuses.
TEST_F(Admission, AFullListenerEndsItsOldestConnectionThatHasNotLoggedIn)
{
    const test::LogCapture log;
    Listen({.connections = 3, .perAddress = 2});
    std::list<test::TcpPeer> held;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
    {
        held.push_back(test::TcpPeer::ConnectFrom(address, port));
        ASSERT_TRUE(HoldsConnected(held.size()));
    }
    const auto logIn = [&](const test::TcpPeer& peer) {
        const auto lock = server.GetClients().Lock();
        for (const auto& session : server.GetClients())
            if (session->GetInfos().port == peer.LocalPort())
                session->SetLoggedIn(true);
    };
    logIn(*std::next(held.begin()));

    for (const char* address : {"127.0.0.4", "127.0.0.5"})
    {
        held.push_back(test::TcpPeer::ConnectFrom(address, port));
        EXPECT_FALSE(held.back().IsClosedByOtherEnd(200ms)) << address << " gets in";
    }
    const auto peer = [&](size_t index) -> const test::TcpPeer& { return *std::next(held.begin(), index); };
    EXPECT_TRUE(peer(0).IsClosedByOtherEnd()) << "the oldest made room";
    EXPECT_FALSE(peer(1).IsClosedByOtherEnd(200ms)) << "a session that has logged in stays";
    EXPECT_TRUE(peer(2).IsClosedByOtherEnd()) << "then the next oldest";
    ASSERT_TRUE(HoldsConnected(3));
    EXPECT_EQ(Count(log.Text(), "make room for new ones from now on"), 1u);
    EXPECT_TRUE(log.Contains("127.0.0.1: the oldest connection that has not logged in makes room for 127.0.0.4 -> close"));

    logIn(peer(3));
    logIn(peer(4));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.6", port).IsClosedByOtherEnd()) << "every session logged in, try " << i;
    for (size_t index : {1u, 3u, 4u})
        EXPECT_FALSE(peer(index).IsClosedByOtherEnd(100ms)) << index;
    EXPECT_EQ(Count(log.Text(), "connections refused from now on"), 1u);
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
    EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.1", port).IsClosedByOtherEnd()) << "two waiting for their login already";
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

    // A deadline that starts again runs from then.
    CQVSocket* const session = server.GetClients().GetAt(0);
    session->RequireAdmission();
    clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs));
    EXPECT_TRUE(admitted.IsClosedByOtherEnd());
}

} // namespace
