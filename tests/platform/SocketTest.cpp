#include "platform/Socket.h"
#include "platform/PortHolders.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

std::string OwnShortName()
{
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
}

// The process that listens on an endpoint is named once, however many of its sockets have it; an endpoint that nobody has
// names nobody.
TEST(PortHolders, NameTheProcessOfAPortOnce)
{
    platform::Socket listener = platform::Socket::Tcp();
    ASSERT_TRUE(listener.Bind({platform::kLoopbackAddress, 0}) && listener.Listen());
    const platform::Endpoint endpoint = listener.GetLocalEndpoint();
    const platform::Socket client = platform::Socket::Tcp();
    ASSERT_TRUE(client.StartConnect(endpoint));
    platform::Endpoint peer;
    ASSERT_EQ(platform::WaitReadable(listener.GetDescriptor(), 5000), platform::WaitResult::Ready);
    platform::Socket accepted = listener.Accept(peer);
    ASSERT_TRUE(accepted.IsOpen());

    const std::vector<platform::PortHolder> holders = platform::FindTcpPortHolders(endpoint);
    ASSERT_EQ(holders.size(), 1U);
    EXPECT_EQ(holders[0].process, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(holders[0].name.Bytes(), OwnShortName());

    listener.Close();
    accepted.Close();
    EXPECT_EQ(platform::FindTcpPortHolders(endpoint).size(), 0U); // what lingers in TIME_WAIT has no process
}

// A child that listens on the same port number as its parent, on 127.0.0.2 and, where the machine has IPv6, on ::1. It
// writes which of the two it holds, then keeps them until its parent closes its end of their pair.
enum HeldByChild : char
{
    kOtherLoopback = 1,
    kIpv6Loopback = 2,
};

pid_t ListenBesideOnTheSamePort(uint16_t port, int& readEnd)
{
    int pipeEnds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child != 0)
    {
        close(pipeEnds[1]);
        readEnd = pipeEnds[0];
        return child;
    }
    // What the child inherited from the parent would make it a true holder of the parent's endpoint.
    constexpr int kChildEnd = 3;
    if (dup2(pipeEnds[1], kChildEnd) != kChildEnd || close_range(kChildEnd + 1, ~0U, 0) != 0)
        _exit(1);
    pipeEnds[1] = kChildEnd;
    char held = 0;
    const int v4 = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in other{};
    other.sin_family = AF_INET;
    other.sin_port = htons(port);
    other.sin_addr.s_addr = htonl(0x7F000002);
    if (bind(v4, reinterpret_cast<const sockaddr*>(&other), sizeof other) == 0 && listen(v4, 1) == 0)
        held |= kOtherLoopback;
    const int v6 = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 loopback6{};
    loopback6.sin6_family = AF_INET6;
    loopback6.sin6_port = htons(port);
    loopback6.sin6_addr = in6addr_loopback;
    if (v6 >= 0 && bind(v6, reinterpret_cast<const sockaddr*>(&loopback6), sizeof loopback6) == 0 && listen(v6, 1) == 0)
        held |= kIpv6Loopback;
    if (write(pipeEnds[1], &held, 1) != 1)
        _exit(1);
    char ignored;
    while (read(pipeEnds[1], &ignored, 1) < 0 && errno == EINTR) // ends when the parent closes its end
    {
    }
    _exit(0);
}

// Another process with the same port number on other addresses, IPv4 or IPv6, does not hold this endpoint, and the message
// of a failed start must name only who keeps the port from it; the wildcard endpoint clashes with both processes.
TEST(PortHolders, NameOnlyWhoHoldsTheEndpointThatWasAsked)
{
    // The kernel gives a number that is free on 127.0.0.1 only; another process of the machine may hold it on 127.0.0.2, so
    // a number that the child cannot take there is given back for another.
    platform::Socket listener;
    platform::Endpoint endpoint;
    int fromChild = -1;
    pid_t child = -1;
    char held = 0;
    for (int draw = 0; draw < 50 && !(held & kOtherLoopback); ++draw)
    {
        if (child > 0)
        {
            close(fromChild);
            ASSERT_EQ(waitpid(child, nullptr, 0), child);
        }
        listener = platform::Socket::Tcp();
        ASSERT_TRUE(listener.Bind({platform::kLoopbackAddress, 0}) && listener.Listen());
        endpoint = listener.GetLocalEndpoint();
        child = ListenBesideOnTheSamePort(endpoint.port, fromChild);
        ASSERT_GT(child, 0);
        ASSERT_EQ(read(fromChild, &held, 1), 1);
    }
    ASSERT_TRUE(held & kOtherLoopback) << "127.0.0.2 with the same port, in 50 draws";

    const std::vector<platform::PortHolder> ofThisEndpoint = platform::FindTcpPortHolders(endpoint);
    const std::vector<platform::PortHolder> ofTheOther =
        platform::FindTcpPortHolders({platform::kLoopbackAddress + 1, endpoint.port});
    const std::vector<platform::PortHolder> ofTheWildcard = platform::FindTcpPortHolders({platform::kAnyAddress, endpoint.port});
    close(fromChild);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(ofThisEndpoint.size(), 1U);
    EXPECT_EQ(ofThisEndpoint[0].process, static_cast<uint32_t>(getpid()));
    ASSERT_EQ(ofTheOther.size(), 1U);
    EXPECT_EQ(ofTheOther[0].process, static_cast<uint32_t>(child));
    std::vector<uint32_t> wildcardHolders;
    for (const platform::PortHolder& holder : ofTheWildcard)
        wildcardHolders.push_back(holder.process);
    EXPECT_NE(std::ranges::find(wildcardHolders, static_cast<uint32_t>(getpid())), wildcardHolders.end());
    EXPECT_NE(std::ranges::find(wildcardHolders, static_cast<uint32_t>(child)), wildcardHolders.end());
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
