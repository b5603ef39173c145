#include "Network/QVMachineNetwork.h"

#include "support/App/TestApp.h"
#include "support/NetworkNamespace.h"
#include "support/Places.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <thread>

using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

namespace
{

// Three veth pairs: NetworkManager's stand-in manages "nm0"; "ip0" is left to `ip`; "out0" is not the wizard's to change.
constexpr auto kThreeLinks = "for name in nm ip out; do ip link add ${name}0 type veth peer name ${name}1;"
                             " ip link set ${name}1 up; ip link set ${name}0 up; done;"
                             " ip address add 10.5.0.1/24 dev nm0; ip address add 10.6.0.1/24 dev ip0;"
                             " ip address add 10.7.0.1/24 dev out0";

// m_network may change nm0 and ip0. The third link, out0, has an address too but is not on the
// list, so the tests can show that it stays untouched.
class MachineNetwork : public testing::Test
{
protected:
    // PATH holds the real `ip` and the stand-in `nmcli`, or neither.
    void UseTools(bool present)
    {
        // With `false` the folder stays empty, and a program looked up by name is not found at
        // all.
        if (present)
        {
            std::filesystem::create_symlink("/bin/ip", m_tools.Path("ip"));
            // The script gives python3 its full path, since PATH is replaced below and leads only
            // to this folder.
            test::WriteFile(m_tools.Path("nmcli"),
                            "#!/bin/sh\nexec /usr/bin/python3 " + test::SourcePath("tests/peers/nmcli_standin.py") + " \"$@\"\n");
            std::filesystem::permissions(m_tools.Path("nmcli"), std::filesystem::perms::owner_all);
        }
        setenv("PATH", m_tools.Path().c_str(), 1);
        setenv("NMCLI_LOG", m_tools.Path("nmcli.log").c_str(), 1);
        setenv("NMCLI_MANAGED", "nm0", 1);
    }

    // Uses the full path, so it works after UseTools(false) as well. With `-o` each address takes
    // one line, which lets a test look for an adapter and its address in a single piece of text.
    static std::string ShowAddresses() { return test::RunProgram({"/bin/ip", "-4", "-o", "address", "show"}).output; }

    std::string ReadCalls() const { return test::ReadFile(m_tools.Path("nmcli.log")); }

    // Points at the element inside m_adapters, so a change made through it is a change to the
    // listed adapter. The tests dereference the answer at once: fill the list first and ask for a
    // name that is in it.
    CQVNetworkAdapter* Find(const std::string& name)
    {
        return m_adapters.FindIf([&](const CQVNetworkAdapter& adapter) { return adapter.GetName() == name; });
    }

    test::TempDir m_tools;
    CQVMachineNetwork m_network{{"nm0", "ip0"}};
    CQVList<CQVNetworkAdapter> m_adapters;
};

TEST_F(MachineNetwork, MakesAllowedAdaptersStaticThroughTheirOwnTool)
{
    // The rest changes real addresses, so it goes on only when InOwnNetwork answers true.
    if (!test::InOwnNetwork(kThreeLinks))
        return;
    UseTools(true);
    ASSERT_TRUE(m_network.ListAdapters(m_adapters));
    std::vector<std::string> names;
    for (const auto& adapter : m_adapters)
        names.push_back(adapter->GetName());
    // out0 is up and has an address, yet ListAdapters leaves it out because it is not an allowed
    // name.
    EXPECT_THAT(names, UnorderedElementsAre("nm0", "ip0"));

    for (const auto& [name, address] : {std::pair{"nm0", "10.5.0.9"}, std::pair{"ip0", "10.6.0.9"}})
    {
        CQVNetworkAdapter& adapter = *Find(name);
        adapter.SetDHCP(false);
        adapter.SetAddress(CQVIPAddress(address));
        EXPECT_TRUE(m_network.ApplyAdapter(adapter)) << name;
        EXPECT_FALSE(adapter.IsModified());
    }
    const std::string shown = ShowAddresses();
    EXPECT_THAT(shown, HasSubstr("nm0    inet 10.5.0.9/24"));
    EXPECT_THAT(shown, HasSubstr("ip0    inet 10.6.0.9/24"));
    EXPECT_THAT(shown, Not(HasSubstr("10.5.0.1/")));
    EXPECT_THAT(shown, Not(HasSubstr("10.6.0.1/")));
    EXPECT_THAT(shown, HasSubstr("out0    inet 10.7.0.1/24"));

    const std::string calls = ReadCalls();
    // No gateway was set above, and the argument is then passed empty rather than left out.
    EXPECT_THAT(calls, HasSubstr(R"(["connection", "modify", "id", "wired-nm0", "ipv4.method", "manual", "ipv4.addresses", )"
                                 R"("10.5.0.9/24", "ipv4.gateway", "")"));
    EXPECT_THAT(calls, HasSubstr(R"(["connection", "up", "id", "wired-nm0"])"));
    // ip0 is not in NMCLI_MANAGED, so its change has to go through `ip` and leave no connection
    // call in this log.
    EXPECT_THAT(calls, Not(HasSubstr(R"("wired-ip0")")));
}

TEST_F(MachineNetwork, TemporaryAddressLeavesTheAdapterAsItWas)
{
    if (!test::InOwnNetwork(kThreeLinks))
        return;
    UseTools(true);
    const std::string before = ShowAddresses();
    const CQVIPAddress mask(255, 255, 0, 0);
    for (const char* name : {"nm0", "ip0"})
    {
        SCOPED_TRACE(name);
        const CQVIPAddress address(169, 254, 7, 254);
        ASSERT_TRUE(m_network.AddTemporaryAddress(name, address, mask));
        EXPECT_THAT(ShowAddresses(), HasSubstr(std::string(name) + "    inet 169.254.7.254/16"));
        EXPECT_TRUE(m_network.RemoveTemporaryAddress(name, address, mask));
        // Compared within the loop, so each adapter must be back as it was before the next one is
        // tried.
        EXPECT_EQ(ShowAddresses(), before);
    }
    // `device modify` changes the running device and not the saved connection; the + and - add and
    // take away one address beside those already there.
    EXPECT_THAT(ReadCalls(), HasSubstr(R"(["device", "modify", "nm0", "+ipv4.addresses", "169.254.7.254/16"])"));
    EXPECT_THAT(ReadCalls(), HasSubstr(R"(["device", "modify", "nm0", "-ipv4.addresses", "169.254.7.254/16"])"));
}

TEST_F(MachineNetwork, LeavesOtherAdaptersAlone)
{
    if (!test::InOwnNetwork(kThreeLinks))
        return;
    UseTools(true);
    const std::string before = ShowAddresses();
    // Lists without the filter of ListAdapters, which would leave out0 out and give Find nothing
    // to return.
    ASSERT_TRUE(EnumerateNetworkAdapters(m_adapters));
    CQVNetworkAdapter& outside = *Find("out0");
    outside.SetAddress(CQVIPAddress(10, 7, 0, 9));
    EXPECT_FALSE(m_network.ApplyAdapter(outside));
    EXPECT_FALSE(m_network.AddTemporaryAddress("out0", CQVIPAddress(10, 8, 0, 254), CQVIPAddress(255, 0, 0, 0)));
    // A tool would read this name as an option. It is not on the list, so it is refused like out0.
    EXPECT_FALSE(m_network.AddTemporaryAddress("-h", CQVIPAddress(10, 8, 0, 254), CQVIPAddress(255, 0, 0, 0)));
    EXPECT_EQ(ShowAddresses(), before);
    EXPECT_THAT(ReadCalls(), Not(HasSubstr("out0")));
}

TEST_F(MachineNetwork, WithoutToolsEveryChangeFails)
{
    if (!test::InOwnNetwork(kThreeLinks))
        return;
    UseTools(false);
    const std::string before = ShowAddresses();
    // Listing needs neither tool, so it still succeeds with an empty PATH; only the changes fail.
    ASSERT_TRUE(m_network.ListAdapters(m_adapters));
    for (const char* name : {"nm0", "ip0"})
    {
        CQVNetworkAdapter& adapter = *Find(name);
        adapter.SetAddress(CQVIPAddress(10, 9, 9, 9));
        EXPECT_FALSE(m_network.ApplyAdapter(adapter)) << name;
        // A failed change leaves the mark set, whereas a successful one clears it, so the caller
        // can tell what is still to be applied.
        EXPECT_TRUE(adapter.IsModified());
        EXPECT_FALSE(m_network.AddTemporaryAddress(name, CQVIPAddress(169, 254, 1, 254), CQVIPAddress(255, 255, 0, 0)));
    }
    EXPECT_EQ(ShowAddresses(), before);
}

TEST(MachineNetworkStop, StopEndsARunningCommand)
{
    // An `ip` that never ends, and tells when it has begun.
    const test::TempDir tools;
    // `exec` puts sleep in the place of the shell, so the process that was started is the very one
    // that has to be ended.
    test::WriteFile(tools.Path("ip"), "#!/bin/sh\n: > " + tools.Path("started") + "\nexec /bin/sleep 3600\n");
    std::filesystem::permissions(tools.Path("ip"), std::filesystem::perms::owner_all);
    // Copied into a string, because the pointer that getenv gives may not outlive the setenv
    // below.
    const std::string path = std::getenv("PATH");
    setenv("PATH", tools.Path().c_str(), 1);

    CQVMachineNetwork network{{"x0"}};
    CQVNetworkAdapter adapter(platform::Adapter{platform::NativeString("x0"), false, CQVIPAddress(10, 0, 0, 2).ToUInt32(),
                                                CQVIPAddress(255, 0, 0, 0).ToUInt32()});
    adapter.SetAddress(CQVIPAddress(10, 0, 0, 3));
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run); // a second plan is not stopped by the first one's end
        // Without this the second run would find the first run's mark and could call EndCommands
        // before its own command has begun.
        std::filesystem::remove(tools.Path("started"));
        network.AllowCommands();
        // ApplyAdapter blocks until its command ends, so the stop has to come from another thread.
        std::thread stopper([&] {
            EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(tools.Path("started")); }));
            network.EndCommands();
        });
        EXPECT_FALSE(network.ApplyAdapter(adapter, UINT32_MAX / 2));
        stopper.join();
    }
    setenv("PATH", path.c_str(), 1);
}

TEST(MachineNetworkSetup, ConfiguredInterfacesJoinTheHardwareOnes)
{
    const test::TestApp app;
    EXPECT_TRUE(CQVMachineNetwork::ReadConfiguredInterfaces().empty());
    // Two spaces and a tab part the names: a run of blanks counts as one separator and gives no
    // empty name.
    app.WriteSetup("[Wizard]\r\nInterfaces=vlan10  bond0\tveth7\r\n");
    EXPECT_THAT(CQVMachineNetwork::ReadConfiguredInterfaces(), UnorderedElementsAre("vlan10", "bond0", "veth7"));

    // Built after the setup is written, since its list comes from there and from the hardware.
    const CQVMachineNetwork network;
    EXPECT_TRUE(network.IsAllowed("veth7"));
    EXPECT_FALSE(network.IsAllowed("veth8"));
    EXPECT_FALSE(network.IsAllowed("lo"));
    for (const platform::AdapterTraffic& adapter : platform::ListHardwareAdapters())
        EXPECT_TRUE(network.IsAllowed(adapter.name.Bytes()));
}

} // namespace
