#include "Periphs/Discovery/QVPeriphInstaller.h"

#include "support/Child.h"
#include "support/NetworkNamespace.h"
#include "platform/Socket.h"

#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <gmock/gmock.h>

namespace
{

using namespace testing;

// A peer in a network of its own, behind the other end of the veth pair that the test made: 10.9.0.2 and 10.9.0.10 to 40 there,
// 10.9.0.1 here.
class OtherNetwork
{
public:
    explicit OtherNetwork(const test::Arguments& peer)
        : m_process([&] {
              test::Arguments line{"unshare", "-n", "sh", "-ec", kSetUp, "sh"};
              line.insert(line.end(), peer.begin(), peer.end());
              return line;
          }())
    {
        const std::string network = "/proc/" + std::to_string(m_process.Id()) + "/ns/net";
        const auto ours = std::filesystem::read_symlink("/proc/self/ns/net");
        std::error_code error;
        EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::read_symlink(network, error) != ours && !error; }));
        EXPECT_EQ(test::RunProgram({"ip", "link", "set", "v1", "netns", std::to_string(m_process.Id())}).exitCode, 0);
        EXPECT_TRUE(m_process.WaitForOutput("ready\n")) << m_process.Errors();
    }

    std::string Output() const { return m_process.Output(); }

private:
    static constexpr const char* kSetUp =
        "PATH=$PATH:/sbin:/usr/sbin; until ip link show v1 >/dev/null 2>&1; do sleep 0.02; done; ip link set lo up; "
        "ip addr add 10.9.0.2/24 dev v1; i=10; while [ $i -le 40 ]; do ip addr add 10.9.0.$i/32 dev v1; i=$((i+1)); done; "
        "ip link set v1 up; exec \"$@\"";

    test::Child m_process;
};

constexpr const char* kVethPair = "ip link add v0 type veth peer name v1; ip addr add 10.9.0.1/24 dev v0; ip link set v0 up";

std::string Row(BrandIndex brand, std::string_view model, std::string_view mac, int host)
{
    return GetBrandName(brand) + "|" + std::string(model) + "|" + std::string(mac) + "|10.9.0." + std::to_string(host);
}

std::vector<std::string> Rows(const CQVPeriphInstaller::Results& found)
{
    std::vector<std::string> rows;
    for (const auto& device : found)
    {
        rows.push_back(GetBrandName(device->BrandIndex) + "|" + device->Model + "|" + device->MacAddress + "|" +
                       device->IPAddress + device->LinkLocalAddress +
                       (device->AdapterAddress == "10.9.0.1" ? "" : " from " + device->AdapterAddress));
    }
    return rows;
}

TEST(DiscoverySearch, FindsEachSimulatedDeviceOnceAcrossAVethPair)
{
    if (!test::InOwnNetwork(kVethPair))
        return;
    const OtherNetwork devices(test::PythonPeer("discovery_devices.py", {"--interface", "v1", "--adapter", "10.9.0.1"}));
    const auto mac = [](int host) {
        char text[18];
        std::snprintf(text, sizeof text, "02-00-00-00-00-%02X", host);
        return std::string(text);
    };
    using B = BrandIndex;
    const std::vector<std::string> expected{Row(B::AVTECH, "AVTECH", mac(10), 10),
                                            Row(B::ACTi, "KCM-5311", "00-0f-7c-00-00-11", 11),
                                            Row(B::Eneo, "LC-7214", mac(12), 12),
                                            Row(B::Etrovision, "ET-200", mac(13), 13),
                                            Row(B::NG, "NG-3010", mac(14), 14),
                                            Row(B::Brickcom, "FB-100Ap", "02:00:00:00:00:0F", 15),
                                            Row(B::FiberSenSys, "FS", mac(16), 16),
                                            Row(B::FLIR, "A320", "", 17),
                                            Row(B::Survision, "SV-LPR", mac(18), 18),
                                            Row(B::Tovu, "tovuscreenrecorder", mac(19), 19),
                                            Row(B::Canon, "VB-H43", "", 20),
                                            Row(B::Bosch, "Dinion", "00-07-5F-00-00-21", 21),
                                            Row(B::Vivotek, "IP8330", mac(22), 22),
                                            Row(B::DLink, "DCS-4701E", mac(23), 23),
                                            Row(B::Samsung, "SNB-6004", mac(24), 24),
                                            Row(B::Samsung, "SNP-5200", "00:16:6c:00:00:25", 25),
                                            Row(B::Panasonic, "WV-SP306", mac(26), 26),
                                            Row(B::Panasonic, "WV-SC385", mac(27), 27),
                                            Row(B::Sony, "SNC-CH110", "08:00:46:00:00:1C", 28),
                                            Row(B::Advantech, "ADAM-6050", mac(29), 29),
                                            Row(B::PlusTek, "PT-100", mac(30), 30),
                                            "IQinVision|IQ862NE|" + mac(31) + "|192.168.0.31",
                                            Row(B::Arecont, "ARECONT", mac(32), 32),
                                            Row(B::Axis, "AXIS M1065-L", "00-40-8C-00-00-21", 33),
                                            Row(B::Mobotix, "M16B-Sec", "", 34),
                                            Row(B::HIKVision, "DS-2CD2032", "", 35),
                                            Row(B::Zavio, "F3106", "", 36),
                                            Row(B::NG, "NG-2000", "", 37),
                                            Row(B::Pelco, "IX30", "00-04-7d-00-00-26", 38)};

    CQVPeriphInstaller installer;
    CQVPeriphInstaller::Results found;
    for (int search = 0; search < 2; ++search)
    {
        found.DeleteAll();
        installer.SearchDevices(found, CQVPeriphInstaller::kSearchBudgetMs);
        EXPECT_THAT(Rows(found), UnorderedElementsAreArray(expected)) << devices.Output();
    }
    EXPECT_THAT(devices.Output(), Not(HasSubstr("refused"))); // every query was right to the byte

    // With no time to listen, each probe still sends its query.
    const std::vector<std::string> queries{"AV_SEARCH", "ACTi", "eneo", "Etrovision", "Brickcom", "Fiber SenSys",
                                           "screen recorder", "Canon", "Bosch", "port 10000 of D-Link", "port 10000 of Vivotek",
                                           "D-Link", "Samsung A", "Samsung B", "Panasonic A", "Panasonic B", "Sony",
                                           "Advantech 1", "PlusTek", "IQinVision", "Arecont", "AXIS", "MOBOTIX"};
    const auto count = [&](const std::string& query) {
        const std::string output = devices.Output();
        size_t times = 0;
        for (size_t at = output.find("asked " + query + "\n"); at != std::string::npos; at = output.find("asked " + query + "\n", at + 1))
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

TEST(DiscoverySearch, ReadsWhatARealMdnsResponderPublishes)
{
    if (!test::InOwnNetwork(kVethPair))
        return;
    // Where avahi-daemon would be: it must still get the unicast datagrams sent to it while the probes run.
    const platform::Socket responder = platform::Socket::Udp();
    ASSERT_TRUE(responder.SetReuseAddress() && responder.Bind({platform::kAnyAddress, 5353}));
    const OtherNetwork services(test::PythonPeer("mdns_services.py", {"--address", "10.9.0.2"}));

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
    EXPECT_EQ(CQVThread::WaitReadable(responder.GetDescriptor(), 5000), WaitResult::Ready);
    search.get();

    EXPECT_THAT(Rows(found), UnorderedElementsAre("Axis Communications|AXIS M1|00-40-8C-1A-2B-3C|10.9.0.2",
                                                  "Mobotix|M16B-Sec||10.9.0.2"));
}

} // namespace
