#include "Network/QVLoginThrottle.h"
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

TEST(LoginThrottle, DelaysEachFailureAfterTheFifthDoublingUpToThirtySeconds)
{
    const platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVLoginThrottle throttle;
    constexpr std::array<uint32_t, 13> kDelays{0, 0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (size_t i = 0; i < kDelays.size(); ++i)
        EXPECT_EQ(throttle.Record("http", "10.0.0.1", "ann", false), kDelays[i]) << "failure " << i + 1;
}

TEST(LoginThrottle, CountsByAddressAndByUserAndForgetsAfterAMinute)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVLoginThrottle throttle;
    std::vector<std::string> journal;
    throttle.SetJournalHook([&](std::string_view protocol, std::string_view address, std::string_view user) {
        journal.push_back(std::string(protocol) + " " + std::string(address) + " " + std::string(user));
    });
    const test::LogCapture log(LogLevel::Warning);

    // Many names from one address: the address is slowed, and answers it even a right password late.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(throttle.Record("rtsp", "10.0.0.1", "user" + std::to_string(i), false), 0u);
    EXPECT_EQ(throttle.Record("rtsp", "10.0.0.1", "user5", false), 1000u);
    EXPECT_EQ(throttle.Record("mobile", "10.0.0.1", "user6", false), 2000u) << "one rule for every protocol";
    EXPECT_EQ(throttle.Record("rtsp", "10.0.0.1", "bob", true), 4000u);
    EXPECT_EQ(throttle.Record("rtsp", "10.0.0.2", "bob", true), 0u);

    // One name from many addresses: its failures are slowed, its right password from anywhere is not.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(throttle.Record("native", "10.1.0." + std::to_string(i), "ann", false), 0u);
    EXPECT_EQ(throttle.Record("native", "10.1.0.9", "ann", false), 1000u);
    EXPECT_EQ(throttle.Record("native", "10.1.1.1", "ann", true), 0u);
    EXPECT_EQ(throttle.Record("native", "10.1.0.10", "ann", false), 2000u);

    EXPECT_EQ(journal, (std::vector<std::string>{"rtsp 10.0.0.1 user5", "native 10.1.0.9 ann"})) << "one event an episode";
    EXPECT_TRUE(log.Contains("repeated wrong passwords over rtsp from 10.0.0.1 for user 'user5'"));
    EXPECT_FALSE(log.Contains("user6"));

    clock.Advance(std::chrono::milliseconds(CQVLoginThrottle::kWindowMs));
    EXPECT_EQ(throttle.Record("rtsp", "10.0.0.1", "user7", false), 0u) << "failures a minute old count no more";
    EXPECT_EQ(throttle.Record("native", "10.1.0.11", "ann", false), 0u);
    for (int i = 0; i < 5; ++i)
        std::ignore = throttle.Record("rtsp", "10.0.0.1", "user7", false);
    EXPECT_EQ(journal.size(), 3u) << "a new episode is seen again";
}

TEST(LoginThrottle, KeepsABoundedNumberOfKeys)
{
    const platform::TestClock clock(platform::TestClock::Mode::Frozen);
    CQVLoginThrottle throttle;
    for (size_t i = 0; i < 5; ++i)
        std::ignore = throttle.Record("http", "10.0.0.1", "ann", false);
    // Names from elsewhere push older keys out; the address that fails most recently is still remembered.
    for (size_t i = 0; i < 2 * CQVLoginThrottle::kMostKeys; ++i)
        std::ignore = throttle.Record("http", "10.2." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                                      "x" + std::to_string(i), true);
    EXPECT_EQ(throttle.Record("http", "10.0.0.1", "ann", false), 1000u);
}

} // namespace
