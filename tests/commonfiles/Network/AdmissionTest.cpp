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

TEST_F(Admission, CapsConnectionsPerAddressAndInAllWithOneLineAnEpisode)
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
    EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.3", port).IsClosedByOtherEnd()) << "beyond the cap of the listener";

    const std::string text = log.Text();
    const auto count = [&](std::string_view what) {
        size_t found = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("connections from 127.0.0.1 refused"), 1u);
    EXPECT_EQ(count("connections refused from now on"), 1u);

    // Once there is room again, the episode is over and the address gets in.
    held.pop_front();
    ASSERT_TRUE(HoldsConnected(2));
    held.push_back(test::TcpPeer::ConnectFrom("127.0.0.1", port));
    EXPECT_TRUE(HoldsConnected(3));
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
    EXPECT_TRUE(test::TcpPeer::ConnectFrom("127.0.0.3", port).IsClosedByOtherEnd()) << "the listener's cap counts them all";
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
