/*
 * Checks port bookkeeping, IPv4 arithmetic and adapter settings, then pings and connects to hosts
 * that stay silent. The port, address and first adapter tests need no network of their own: a
 * recording lambda stands in for the system's commands. The later tests change or probe
 * interfaces, so they go on only when test::InOwnNetwork returns true, and two of them build on
 * the link that kLan sets up.
 */
#include "Network/QVNetworkAdapter.h"
#include "Network/QVPortManager.h"
#include "Network/QVSocket.h"

#include "support/NetworkNamespace.h"
#include "support/TcpPeer.h"

#include <future>

using platform::PingResult;
using testing::ElementsAre;

namespace
{

// The limited lifetime makes the address non-permanent, as a leased one is, and the adapter is
// expected to be listed as dhcp. The default route comes last, since the kernel takes a gateway
// only once an address makes it reachable.
constexpr auto kLan = "ip link add lan type veth peer name far; ip link set far up; ip link set lan up;"
                      "ip address add 10.1.0.5/24 dev lan valid_lft 900 preferred_lft 900; ip route add default via 10.1.0.254";

TEST(PortManager, SearchesUpwardsAndWraps)
{
    CQVPortManager ports;
    EXPECT_EQ(ports.ReserveNext(), 16384);
    EXPECT_EQ(ports.ReservePair(), 16385);
    EXPECT_FALSE(ports.Reserve(16386));
    EXPECT_TRUE(ports.Reserve(16388));
    // 16387 is free but its partner 16388 is taken, so the pair becomes 16389 and 16390. The
    // single reservation that follows fills the gap at 16387.
    EXPECT_EQ(ports.ReservePair(), 16389);
    EXPECT_EQ(ports.ReserveNext(), 16387);
    EXPECT_FALSE(ports.IsReserved(16387, 16387));
    ports.Release(16385);
    EXPECT_EQ(ports.ReserveNext(), 16385);

    EXPECT_EQ(ports.ReserveFrom(65535), 65535);
    EXPECT_EQ(ports.ReserveFrom(65535), 1);
    // 65534 is free but its partner 65535 is taken, and so is 1 after the wrap, which leaves 2 and
    // 3.
    EXPECT_EQ(ports.ReservePairFrom(65534), 2);
    // The counter is an int because a uint16_t would wrap from 65535 to 0 and never end the loop.
    for (int port = 1; port <= UINT16_MAX; ++port)
        ports.Reserve(static_cast<uint16_t>(port));
    EXPECT_EQ(ports.ReserveNext(), 0);
}

TEST(PortManager, NewSettingsLeaveRunningSessionsTheirPorts)
{
    CQVPortManager ports;
    const uint16_t session = ports.ReservePair();
    EXPECT_EQ(ports.ReserveListeningFrom(80), 80);
    EXPECT_EQ(ports.ReserveListeningFrom(80), 81);
    ports.ReleaseListening();
    EXPECT_FALSE(ports.IsReserved(80) || ports.IsReserved(81));
    EXPECT_TRUE(ports.IsReserved(session) && ports.IsReserved(session + 1));

    // The temporary listener lives until the end of the statement, so its port is still in use
    // during the check.
    EXPECT_FALSE(ports.IsTCPPortFree(test::TcpListener().Port()));
    EXPECT_TRUE(ports.IsTCPPortFree(test::FreePort()));
}

TEST(IPAddress, ParsesAndComputes)
{
    for (const char* bad : {"", "192.168.1", "300.1.1.1", "1.2.3.256", "1.-2.3.4", "a.b.c.d", "1..2.3"})
        EXPECT_TRUE(CQVIPAddress(bad).IsEmpty()) << bad;
    // Leading zeros do not mean octal: 010 is read as 10, not 8.
    EXPECT_EQ(CQVIPAddress(" 192.168.010.077:80").ToString(), "192.168.10.77");

    CQVIPAddress address(10, 0, 0, 255);
    address.Increment();
    EXPECT_EQ(address.ToString(), "10.0.1.0");
    EXPECT_EQ(address.Compare({10, 0, 1, 4}), 4);
    for (const auto& [text, mask] : {std::pair("127.1.1.1", "255.0.0.0"), std::pair("172.16.0.1", "255.255.0.0"),
                                     std::pair("192.0.0.1", "255.255.255.0"), std::pair("224.0.0.1", "0.0.0.0")})
        EXPECT_EQ(GetDefaultMask(CQVIPAddress(text)).ToString(), mask);
    EXPECT_EQ(GetFirstHostAddress({192, 168, 10, 77}, {255, 255, 255, 0}).ToString(), "192.168.10.1");

    CQVListIPAddress list;
    for (const CQVIPAddress& entry : {address, CQVIPAddress(1, 1, 1, 1), address})
        list.Add(entry);
    list.Remove(address);
    list.Remove({9, 9, 9, 9});
    EXPECT_EQ(list.Find(address), 1);
}

TEST(NetworkAdapter, ApplyStopsAtAFailureAndKeepsTheChange)
{
    std::vector<std::string> commands;
    bool succeed = false;
    const platform::CommandRunner run = [&](const auto& arguments) -> std::optional<std::string> {
        std::string line;
        for (const auto& argument : arguments)
            line += argument.Bytes() + "|";
        // The name query is answered but not recorded. Its space and semicolon must reach nmcli
        // within one argument, without the line end.
        if (line.ends_with("device|show|eth0|"))
            return "Wired; one\n";
        commands.push_back(line);
        return succeed ? std::optional("") : std::nullopt;
    };
    CQVNetworkAdapter adapter({platform::NativeString("eth0"), true, 0x0A000005, 0xFFFFFF00, 0x0A000001, {}});
    adapter.SetAddress({10, 0, 0, 5});
    EXPECT_TRUE(adapter.Apply(run) && commands.empty());

    adapter.SetDHCP(false);
    EXPECT_FALSE(adapter.Apply(run));
    EXPECT_TRUE(adapter.IsModified());
    succeed = true;
    EXPECT_TRUE(adapter.Apply(run) && !adapter.IsModified());
    const std::string modify = "nmcli|connection|modify|id|Wired; one|ipv4.method|manual|ipv4.addresses|10.0.0.5/24|"
                               "ipv4.gateway|10.0.0.1|ipv4.dns|10.0.0.1|";
    // The first modify failed, so no activation followed it; the retry repeats modify and then
    // brings the connection up.
    EXPECT_THAT(commands, ElementsAre(modify, modify, "nmcli|connection|up|id|Wired; one|"));

    // A mask with a gap in its bits has no prefix length, so Apply fails before it records a
    // fourth command.
    adapter.SetMask({255, 0, 255, 0});
    EXPECT_FALSE(adapter.Apply(run));
    EXPECT_EQ(commands.size(), 3u);
}

TEST(NetworkAdapter, IsListedAndReconfigured)
{
    if (!test::InOwnNetwork(kLan))
        return;
    CQVList<CQVNetworkAdapter> adapters;
    const auto describe = [&] {
        EXPECT_TRUE(test::WaitUntil([&] { return EnumerateNetworkAdapters(adapters) && adapters.GetSize() == 1; }));
        const CQVNetworkAdapter& only = *adapters.GetAt(0);
        return only.GetName() + (only.IsDHCP() ? " dhcp " : " static ") + only.GetAddress().ToString() + " " +
               only.GetMask().ToString() + " " + only.GetGateway().ToString();
    };
    ASSERT_EQ(describe(), "lan dhcp 10.1.0.5 255.255.255.0 10.1.0.254");
    EXPECT_TRUE(IsAddressInLocalSubnet(adapters, {10, 1, 0, 200}));
    EXPECT_FALSE(IsAddressInLocalSubnet(adapters, {10, 1, 1, 5}));

    // Only `ip` is within reach, because the other tools would talk to the services of the real machine.
    const test::TempDir tools;
    std::filesystem::create_symlink("/bin/ip", tools.Path("ip"));
    setenv("PATH", tools.Path().c_str(), 1);
    CQVNetworkAdapter& adapter = *adapters.GetAt(0);
    adapter.SetDHCP(false);
    adapter.SetAddress({172, 20, 0, 9});
    adapter.SetMask({255, 255, 0, 0});
    EXPECT_FALSE(adapter.Apply(test::kPatience.count())) << "the gateway is out of reach";
    adapter.SetGateway({172, 20, 0, 1});
    EXPECT_TRUE(adapter.Apply(test::kPatience.count()));
    EXPECT_EQ(describe(), "lan static 172.20.0.9 255.255.0.0 172.20.0.1");
}

TEST(SilentHost, EchoWithoutRouteIsNotSent)
{
    if (!test::InOwnNetwork())
        return;
    EXPECT_EQ(CQVIPAddress(203, 0, 113, 9).Ping(100), PingResult::NotSent);
}

TEST(SilentHost, DoesNotAnswerPingsAndHoldsNoConnectForEver)
{
    if (!test::InOwnNetwork(std::string(kLan) + "; ip neighbour add 10.1.0.77 lladdr 2:0:0:0:0:77 dev lan"))
        return;
    EXPECT_EQ(CQVIPAddress(10, 1, 0, 5).Ping(test::kPatience.count()), PingResult::Answered);
    EXPECT_EQ(CQVIPAddress(10, 1, 0, 77).Ping(100), PingResult::NoAnswer);
    // It cannot leave: nothing is known of it, which is not the silence of a free address.
    EXPECT_EQ(CQVIPAddress().Ping(100), PingResult::NotSent);

    CQVSocket socket;
    EXPECT_FALSE(socket.Create() && socket.Connect(80, "10.1.0.77", 100));
    socket.Close();
    ASSERT_TRUE(socket.Create());
    auto connected = std::async(std::launch::async, [&] { return socket.Connect(80, "10.1.0.77", platform::kWaitForever / 4); });
    // A local port shows that the connect has begun, so Close interrupts a wait in progress.
    EXPECT_TRUE(test::WaitUntil([&] { return socket.GetLocalEndpoint().port != 0; }));
    socket.Close();
    EXPECT_FALSE(connected.get());
}

} // namespace
