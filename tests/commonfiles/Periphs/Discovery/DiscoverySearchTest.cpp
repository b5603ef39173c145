#include "Periphs/Discovery/DiscoveryReplies.h"
#include "Periphs/Discovery/QVPeriphInstaller.h"
#include "System/QVTimeout.h"

#include "platform/Socket.h"
#include "support/Child.h"
#include "support/Discovery/DiscoveryCaptures.h"
#include "support/NetworkNamespace.h"
#include "support/TcpPeer.h"

#include <future>
#include <gmock/gmock.h>
#include <map>
#include <thread>

namespace
{

using namespace testing;

std::vector<std::string> Rows(const CQVPeriphInstaller::Results& found)
{
    std::vector<std::string> rows;
    for (const auto& device : found)
    {
        rows.push_back(test::DeviceRow(device->BrandIndex, device->Model, device->MacAddress, device->IPAddress) +
                       device->LinkLocalAddress +
                       (device->AdapterAddress == "10.9.0.1" ? "" : " from " + device->AdapterAddress));
    }
    return rows;
}

TEST(DiscoverySearch, FindsEachSimulatedDeviceOnceAcrossAVethPair)
{
    if (!test::InOwnNetwork(test::kPeerVethPair))
        return;
    const test::PeerNetwork devices(test::PythonPeer("discovery_devices.py", {"--interface", "v1", "--adapter", "10.9.0.1"}));
    const std::vector<std::string> expected = test::GetSimulatedDeviceRows();

    // A search lasts a fixed time, which an answer can miss on a busy machine, so one that finds too few is made again.
    CQVPeriphInstaller installer;
    CQVPeriphInstaller::Results found;
    const auto search = [&] {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            found.DeleteAll();
            installer.SearchDevices(found, CQVPeriphInstaller::kSearchBudgetMs);
            if (found.GetSize() >= std::ssize(expected))
                break;
        }
        return Rows(found);
    };
    EXPECT_THAT(search(), UnorderedElementsAreArray(expected)) << devices.Output();
    EXPECT_THAT(search(), UnorderedElementsAreArray(expected)) << devices.Output(); // the same installer again

    // No search runs the Hunt row, but it works when asked; the port-10000 stage that follows it names a D-Link model only up
    // to its first hyphen.
    CQVPeriphInstaller::Results hunt;
    installer.RunProbe(BrandIndex::Hunt, "10.9.0.1", hunt, 1000);
    EXPECT_THAT(Rows(hunt), UnorderedElementsAre("Hunt|HLC-81M||10.9.0.40", "Vivotek|IP8330|02-00-00-00-00-16|10.9.0.22",
                                                 "D-Link|DCS|02-00-00-00-00-17|10.9.0.23"));
    EXPECT_THAT(devices.Output(), Not(HasSubstr("refused"))); // every query was right to the byte

    // With no time to listen, each probe still sends its query.
    const std::vector<std::string> queries{"AV_SEARCH",
                                           "ACTi",
                                           "eneo",
                                           "Etrovision",
                                           "Brickcom",
                                           "Fiber SenSys",
                                           "screen recorder",
                                           "Canon",
                                           "Bosch",
                                           "port 10000 of D-Link",
                                           "port 10000 of Vivotek",
                                           "D-Link",
                                           "Samsung A",
                                           "Samsung B",
                                           "Panasonic A",
                                           "Panasonic B",
                                           "Sony",
                                           "Advantech 1",
                                           "PlusTek",
                                           "IQinVision",
                                           "Arecont",
                                           "AXIS",
                                           "MOBOTIX"};
    const auto count = [&](const std::string& query) {
        const std::string output = devices.Output();
        size_t times = 0;
        for (size_t at = output.find("asked " + query + "\n"); at != std::string::npos;
             at = output.find("asked " + query + "\n", at + 1))
            ++times;
        return times;
    };
    std::map<std::string, size_t> before;
    for (const std::string& query : queries)
        before[query] = count(query);
    installer.SearchDevices(found, 0);
    for (const std::string& query : queries)
        EXPECT_TRUE(test::WaitUntil([&] { return count(query) > before[query]; })) << query;
}

// Many devices send their description in pieces and close the connection straight after the last. Each racer fetches from a
// loopback peer of its own that does so, over and over, so that the end often comes while the fetch takes what came before it:
// every description must still be whole. A loss is counted, and the racers then stop.
TEST(DiscoverySearch, ADescriptionThatItsConnectionEndsRightAfterIsKeptWhole)
{
    constexpr int kRacers = 12;
    constexpr int kRounds = 2500;
    constexpr int kPieces = 16;
    constexpr uint32_t kBudgetMs = 1000; // as long as a fetch takes at most
    const std::string last = "<modelNumber>X</modelNumber></device></root>";
    std::atomic<int> cut = 0;
    std::vector<std::thread> racers;
    for (int racer = 0; racer < kRacers; ++racer)
        racers.emplace_back([&] {
            const test::TcpListener listener;
            const discovery::TSsdpLocation location{"127.0.0.1", listener.Port(), "/description.xml"};
            for (int round = 0; round < kRounds && cut == 0; ++round)
            {
                std::thread device([&] {
                    const test::TcpPeer connection = listener.Accept();
                    connection.ReceiveHeader();
                    for (int piece = 0; piece < kPieces; ++piece)
                        connection.Send("<root><device>");
                    connection.Send(last);
                });
                const std::string description =
                    discovery::FetchSsdpDescription(discovery::SsdpVariant::RootDevice, location, CQVTimeout(kBudgetMs));
                device.join();
                if (!description.ends_with(last))
                    ++cut;
            }
        });
    for (std::thread& racer : racers)
        racer.join();
    EXPECT_EQ(cut, 0);
}

TEST(DiscoverySearch, ReadsWhatARealMdnsResponderPublishes)
{
    if (!test::InOwnNetwork(test::kPeerVethPair))
        return;
    // Where avahi-daemon would be: it must still get the unicast datagrams sent to it while the probes run.
    const platform::Socket responder = platform::Socket::Udp();
    ASSERT_TRUE(responder.SetReuseAddress() && responder.Bind({platform::kAnyAddress, 5353}));
    const test::PeerNetwork services(test::PythonPeer("mdns_services.py", {"--address", "10.9.0.2"}));

    CQVPeriphInstaller::Results found;
    auto search = std::async(std::launch::async, [&] {
        CQVPeriphInstaller installer;
        std::thread mobotix([&] { installer.RunProbe(BrandIndex::Mobotix, "10.9.0.1", found, 1500); });
        installer.RunProbe(BrandIndex::Axis, "10.9.0.1", found, 1500);
        mobotix.join();
    });
    EXPECT_TRUE(test::WaitUntil([] {
        const std::string sockets = test::RunProgram({"cat", "/proc/net/udp"}).output;
        return sockets.find("FB0000E0:14E9") != sockets.rfind("FB0000E0:14E9"); // both probes hold the group's port
    }));
    const platform::Socket sender = platform::Socket::Udp();
    const std::string unicast = "for the responder";
    EXPECT_TRUE(sender.SendTo(unicast.data(), unicast.size(), {*platform::ParseAddress("10.9.0.1"), 5353}).IsDone());
    EXPECT_EQ(CQVThread::WaitReadable(responder.GetDescriptor(), 5000), CQVThread::WaitResult::Ready);
    search.get();

    EXPECT_THAT(Rows(found),
                UnorderedElementsAre("Axis Communications|AXIS M1|00-40-8C-1A-2B-3C|10.9.0.2", "Mobotix|M16B-Sec||10.9.0.2"));
}

} // namespace
