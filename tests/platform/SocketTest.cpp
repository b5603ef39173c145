#include "platform/Socket.h"
#include "platform/PortHolders.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// More askers than the resolver has workers: each still gets its own answer, and those that would give up but never do wait
// for it.
TEST(Resolver, AnswersEveryAskerOfManyAtOnce)
{
    constexpr int kAskers = 20;
    std::atomic<int> answered{0};
    {
        std::vector<std::jthread> askers;
        for (int i = 0; i < kAskers; ++i)
            askers.emplace_back([&] {
                const auto address = platform::ResolveHost("localhost", [] { return false; });
                if (address == platform::kLoopbackAddress)
                    ++answered;
            });
    }
    EXPECT_EQ(answered.load(), kAskers);
}

TEST(Resolver, ReadsADottedAddressWithoutAsking)
{
    bool asked = false;
    EXPECT_EQ(platform::ResolveHost("10.0.0.1", [&] { return asked = true; }), 0x0A000001u);
    EXPECT_FALSE(asked);
    EXPECT_EQ(platform::ResolveHost("10.0.0.256", [&] { return asked = true; }), std::nullopt);
}

// The process that listens on a port is named once, however many of its sockets have the port; a port that nobody has names
// nobody.
TEST(PortHolders, NameTheProcessOfAPortOnce)
{
    platform::Socket listener = platform::Socket::Tcp();
    ASSERT_TRUE(listener.Bind({platform::kLoopbackAddress, 0}) && listener.Listen());
    const uint16_t port = listener.GetLocalEndpoint().port;
    const platform::Socket client = platform::Socket::Tcp();
    ASSERT_TRUE(client.StartConnect({platform::kLoopbackAddress, port}));
    platform::Endpoint peer;
    platform::Socket accepted;
    for (int tries = 0; tries < 1000 && !accepted.IsOpen(); ++tries)
    {
        accepted = listener.Accept(peer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(accepted.IsOpen());
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);

    const std::vector<platform::PortHolder> holders = platform::FindTcpPortHolders(port);
    ASSERT_EQ(holders.size(), 1U);
    EXPECT_EQ(holders[0].process, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(holders[0].name.Bytes(), name);

    listener.Close();
    accepted.Close();
    EXPECT_EQ(platform::FindTcpPortHolders(port).size(), 0U); // what lingers in TIME_WAIT has no process
}

using Stage = platform::Socket::ConnectStage;

platform::Endpoint FreeLoopbackEndpoint()
{
    const platform::Socket probe = platform::Socket::Tcp();
    EXPECT_TRUE(probe.Bind({platform::kLoopbackAddress, 0}));
    return {platform::kLoopbackAddress, probe.GetLocalEndpoint().port};
}

// How the connect that was started ends, and errno when it failed.
std::pair<Stage, int> ConnectOutcome(const platform::Socket& socket, platform::Endpoint remote)
{
    Stage stage = socket.AskConnect(remote);
    for (int tries = 0; stage == Stage::Connecting && tries < 600; ++tries)
    {
        (void)platform::WaitWritable(socket.GetDescriptor(), 100);
        stage = socket.AskConnect(remote);
    }
    return {stage, stage == Stage::Failed ? errno : 0};
}

// A socket whose connection was refused connects again as a new one would, so that one that tries every second keeps its
// descriptor; and asking again how a connect stands does not wait.
TEST(Socket, TellsHowAConnectStandsAndConnectsAgainAfterARefusalOrADisconnection)
{
    const platform::Endpoint camera = FreeLoopbackEndpoint();
    const platform::Socket knocker = platform::Socket::Tcp();
    for (int knock = 0; knock < 3; ++knock)
    {
        ASSERT_TRUE(knocker.StartConnect(camera)) << knock;
        EXPECT_EQ(ConnectOutcome(knocker, camera), std::pair(Stage::Failed, ECONNREFUSED)) << knock;
    }

    const platform::Socket listener = platform::Socket::Tcp();
    ASSERT_TRUE(listener.SetReuseAddress() && listener.Bind(camera) && listener.Listen());
    for (int connection = 0; connection < 2; ++connection)
    {
        ASSERT_TRUE(knocker.StartConnect(camera)) << connection;
        EXPECT_EQ(ConnectOutcome(knocker, camera), std::pair(Stage::Connected, 0)) << connection;
        EXPECT_EQ(knocker.AskConnect(camera), Stage::Connected);
        EXPECT_TRUE(knocker.Disconnect());
    }
}

// Refused, answered or disconnected, the socket connects from the same port, and the peer sees that port.
TEST(Socket, ABoundSocketKeepsItsPortFromOneConnectToTheNext)
{
    const platform::Endpoint camera = FreeLoopbackEndpoint();
    const platform::Socket knocker = platform::Socket::Tcp();
    ASSERT_TRUE(knocker.BindKeepingPort(platform::kLoopbackAddress));
    const platform::Endpoint local = knocker.GetLocalEndpoint();
    ASSERT_NE(local.port, 0);
    for (int knock = 0; knock < 3; ++knock)
    {
        ASSERT_TRUE(knocker.StartConnect(camera)) << knock;
        EXPECT_EQ(ConnectOutcome(knocker, camera), std::pair(Stage::Failed, ECONNREFUSED)) << knock;
        EXPECT_EQ(knocker.GetLocalEndpoint(), local) << knock;
    }

    const platform::Socket listener = platform::Socket::Tcp();
    ASSERT_TRUE(listener.SetReuseAddress() && listener.Bind(camera) && listener.Listen());
    ASSERT_TRUE(knocker.StartConnect(camera));
    EXPECT_EQ(ConnectOutcome(knocker, camera), std::pair(Stage::Connected, 0));
    platform::Endpoint peer;
    ASSERT_EQ(platform::WaitReadable(listener.GetDescriptor(), 5000), platform::WaitResult::Ready);
    EXPECT_TRUE(listener.Accept(peer).IsOpen());
    EXPECT_EQ(peer, local);
    EXPECT_TRUE(knocker.Disconnect());
    EXPECT_EQ(knocker.GetLocalEndpoint(), local);
}

// One-shot: a descriptor that stays ready is named once until it is armed again, and never once it is removed.
TEST(PollSet, NamesAnArmedDescriptorOnceWhenItIsReady)
{
    const platform::Socket listener = platform::Socket::Tcp();
    ASSERT_TRUE(listener.Bind({platform::kLoopbackAddress, 0}) && listener.Listen());
    const platform::Socket connection = platform::Socket::Tcp();
    ASSERT_TRUE(connection.StartConnect(listener.GetLocalEndpoint()));
    platform::PollSet set;
    ASSERT_TRUE(set.IsOpen());
    int key = 0;
    std::array<void*, 4> keys{};
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(set.Arm(connection.GetDescriptor(), &key));
        ASSERT_EQ(platform::WaitReadable(set.GetDescriptor(), 60'000), platform::WaitResult::Ready);
        ASSERT_EQ(set.TakeReady(keys), 1u) << round;
        EXPECT_EQ(keys[0], &key);
        EXPECT_EQ(set.TakeReady(keys), 0u);
    }
    ASSERT_TRUE(set.Arm(connection.GetDescriptor(), &key));
    set.Remove(connection.GetDescriptor());
    EXPECT_EQ(set.TakeReady(keys), 0u);
}

} // namespace
