#include "Network/QVKnocker.h"

#include "platform/Clock.h"
#include "support/Places.h"
#include "support/TcpPeer.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace std::literals;
using test::WaitUntil;

namespace
{

class Knocker : public testing::Test
{
protected:
    ~Knocker() override
    {
        for (CQVKnockTarget& target : m_targets)
            m_knocker.Remove(target);
    }

    // Moves the clock and waits until the knocker has made, and heard, every knock that was due.
    void Pass(std::chrono::milliseconds time)
    {
        m_clock.Advance(time);
        ASSERT_TRUE(WaitUntil([&] { return m_knocker.IsSettled(); }));
    }

    // The time that passes until the target is answered, in steps of 100 ms; -1 for none in `limit`.
    std::chrono::milliseconds UntilAnswered(const CQVKnockTarget& target, std::chrono::milliseconds limit = 10s)
    {
        for (auto passed = 0ms; passed < limit;)
        {
            Pass(100ms);
            passed += 100ms;
            if (target.IsAnswered())
                return passed;
        }
        return -1ms;
    }

    static platform::Endpoint Loopback(uint16_t port) { return {platform::kLoopbackAddress, port}; }

    CQVKnocker& m_knocker = CQVKnocker::Get();
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    std::array<CQVKnockTarget, 2> m_targets;
};

TEST_F(Knocker, KnocksAtARefusingPortEverySecondAndHearsItTheFirstTimeItListens)
{
    const uint16_t port = test::FreePort();
    CQVKnockTarget& target = m_targets[0];
    ASSERT_TRUE(m_knocker.Add(target, Loopback(port), 1000));
    EXPECT_TRUE(target.IsKnocking());
    EXPECT_EQ(target.GetRemaining(), 1000u);
    EXPECT_EQ(target.GetFault(), LinkFault::None);

    // Each knock reuses its socket, and plans the next one a second later, give or take 20 %.
    std::set<uint32_t> pauses;
    Pass(1000ms);
    for (int knock = 0; knock < 20; ++knock)
    {
        EXPECT_EQ(target.GetFault(), LinkFault::Refused);
        const uint32_t pause = target.GetRemaining();
        ASSERT_THAT(pause, testing::AllOf(testing::Ge(800u), testing::Le(1200u)));
        pauses.insert(pause);
        Pass(std::chrono::milliseconds(pause));
    }
    EXPECT_GT(pauses.size(), 10u);
    EXPECT_FALSE(target.IsAnswered());

    const test::TcpListener camera = test::TcpListener::OnPort(port);
    EXPECT_THAT(UntilAnswered(target), testing::AllOf(testing::Gt(0ms), testing::Le(1200ms)));
    m_knocker.Remove(target);
    EXPECT_FALSE(target.IsKnocking());
    EXPECT_EQ(target.GetRemaining(), 0u);
}

// The listener lets one connection wait for it, and drops every other SYN meanwhile, as a camera that is away does.
TEST_F(Knocker, AKnockWithoutAnswerTimesOutWhenTheNextIsDueAndOnlyTheAnsweredTargetIsWoken)
{
    const test::TcpListener camera(0);
    const test::TcpPeer waiting = test::TcpPeer::ConnectTo(camera.Port());
    const uint16_t refusing = test::FreePort();
    auto& [silent, away] = m_targets;
    ASSERT_TRUE(m_knocker.Add(silent, Loopback(camera.Port()), 0));
    ASSERT_TRUE(m_knocker.Add(away, Loopback(refusing), 0));
    ASSERT_TRUE(WaitUntil([&] { return away.GetFault() == LinkFault::Refused; }));
    EXPECT_EQ(silent.GetFault(), LinkFault::None); // its knock still waits
    EXPECT_FALSE(m_knocker.IsSettled());

    m_clock.Advance(1200ms);
    ASSERT_TRUE(WaitUntil([&] { return silent.GetFault() == LinkFault::TimedOut; }));
    EXPECT_FALSE(silent.IsAnswered());

    const test::TcpPeer accepted = camera.Accept();
    bool woken = false;
    std::thread watcher([&] {
        woken = CQVThread::WaitUntil(
                    silent.GetWakeSource(), [&] { return silent.IsAnswered(); }, 60'000) == CQVThread::WaitResult::Ready;
    });
    ASSERT_TRUE(WaitUntil([&] {
        m_clock.Advance(100ms);
        return silent.IsAnswered();
    }));
    watcher.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(away.IsAnswered());
    EXPECT_EQ(away.GetFault(), LinkFault::Refused);
}

// The local port of this machine's connection to `port` that still waits for its answer, as the system lists it.
std::optional<uint16_t> PortKnockingAt(uint16_t port)
{
    constexpr std::string_view kSynSent = "02";
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == kSynSent && std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16) == port)
            return static_cast<uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return std::nullopt;
}

// A knock that times out leaves its socket bound and with its port for the next one, which spares the system a search for a
// port at each knock; the address is learnt again, from a socket of its own, once it is half a minute old.
TEST_F(Knocker, AKnockThatTimesOutKeepsItsPortUntilTheSourceIsLearntAgain)
{
    const test::TcpListener camera(0);
    const test::TcpPeer waiting = test::TcpPeer::ConnectTo(camera.Port());
    CQVKnockTarget& target = m_targets[0];
    ASSERT_TRUE(m_knocker.Add(target, Loopback(camera.Port()), 0));
    auto passed = 0ms;
    const auto nextKnock = [&] {
        const std::chrono::milliseconds pause(target.GetRemaining() + 1);
        m_clock.Advance(pause);
        passed += pause;
        std::optional<uint16_t> port;
        EXPECT_TRUE(WaitUntil([&] { return target.GetRemaining() > 0 && (port = PortKnockingAt(camera.Port())); }));
        return port.value_or(0);
    };
    ASSERT_TRUE(WaitUntil([&] { return PortKnockingAt(camera.Port()).has_value(); }));

    nextKnock(); // the first knock left unbound, to learn the address
    std::vector<uint16_t> ports;
    while (passed < 28s)
        ports.push_back(nextKnock());
    EXPECT_THAT(ports, testing::Each(ports.front()));
    EXPECT_EQ(target.GetFault(), LinkFault::TimedOut);

    // The knock that finds the address 30 s old leaves unbound, and the one after it binds to a port of its own again.
    std::vector<uint16_t> later;
    while (passed < 36s)
        later.push_back(nextKnock());
    EXPECT_THAT(later, testing::Contains(testing::Ne(ports.front())));
    EXPECT_EQ(later.end()[-1], later.end()[-2]);
    EXPECT_FALSE(target.IsAnswered());
}

// The socket of a knock that timed out stays armed in the poll set for the next knock, which hears a refusal through it.
TEST_F(Knocker, ACameraThatDroppedTheKnockAndNowRefusesIsHeardRefusing)
{
    auto camera = std::make_optional<test::TcpListener>(0);
    auto waiting = std::make_optional(test::TcpPeer::ConnectTo(camera->Port()));
    const uint16_t port = camera->Port();
    CQVKnockTarget& target = m_targets[0];
    ASSERT_TRUE(m_knocker.Add(target, Loopback(port), 0));
    ASSERT_TRUE(WaitUntil([&] { return PortKnockingAt(port).has_value(); }));
    m_clock.Advance(1200ms);
    ASSERT_TRUE(WaitUntil([&] { return target.GetFault() == LinkFault::TimedOut && PortKnockingAt(port).has_value(); }));

    waiting.reset();
    camera.reset();
    m_clock.Advance(1200ms);
    ASSERT_TRUE(WaitUntil([&] { return target.GetFault() == LinkFault::Refused; }));
    EXPECT_TRUE(WaitUntil([&] { return m_knocker.IsSettled(); }));
    EXPECT_FALSE(target.IsAnswered());
}

// A refusal ends a knock within its own calls, so its socket serves the next knock: many targets take a few descriptors.
TEST_F(Knocker, RefusedKnocksShareTheirSockets)
{
    const auto descriptors = [] {
        const std::filesystem::directory_iterator listing("/proc/self/fd");
        return std::distance(std::filesystem::begin(listing), std::filesystem::end(listing));
    };
    std::array<CQVKnockTarget, 40> targets;
    std::array<uint16_t, targets.size()> ports; // each holds a reservation of its own
    std::ranges::generate(ports, [] { return test::FreePort(); });
    const auto before = descriptors();
    for (size_t target = 0; target < targets.size(); ++target)
        ASSERT_TRUE(m_knocker.Add(targets[target], Loopback(ports[target]), 0));
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(WaitUntil([&] {
            return std::ranges::all_of(targets, [](const auto& target) { return target.GetFault() == LinkFault::Refused; });
        }));
        Pass(1200ms);
    }
    EXPECT_LE(descriptors() - before, 4);
    for (CQVKnockTarget& target : targets)
        m_knocker.Remove(target);
}

} // namespace
