/*
 * Runs CQVWizardPlan on a hand-filled TWizardData against two doubles, one for the machine's
 * network and one for the devices' installer. Both write down each request that changes something
 * and answer from values that the test sets. The fixture's AddAdapter and AddDevice fill the
 * input, Run executes the plan on the calling thread, and the callbacks of Events gather its
 * lines, buttons and journal for the checks. Tests with a table of cases share one fixture, so
 * they must empty the lists and recordings themselves before each run. The storage and rights
 * tests need no plan and call their functions directly.
 */
#include "Wizard/Plan/QVWizardPlan.h"

#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <deque>
#include <map>

using platform::PingResult;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{

constexpr uint32_t kMask24 = 0xFFFFFF00;

// AddAdapter also passes its gateway through here, so an empty text has to come out as address 0,
// which the plan treats as no gateway.
uint32_t Address(std::string_view text)
{
    return CQVIPAddress(text).ToUInt32();
}

// The machine as the plan sees it: every change and every echo is written down, and echoes answer from a table.
class RecordingNetwork : public IMachineNetwork
{
public:
    // Lists nothing: the plan works on the adapters that the tests put in m_data.Adapters.
    bool ListAdapters(CQVList<CQVNetworkAdapter>&) override { return false; }

    // Writes down the adapter as it is at the moment of the call. The " dhcp" ending appears only
    // if the plan has not yet turned it to a fixed address, so an expected line without it also
    // proves that DHCP was switched off first.
    bool ApplyAdapter(CQVNetworkAdapter& adapter, uint32_t) override
    {
        changes.push_back("apply " + adapter.GetName() + " " + adapter.GetAddress().ToString() + " " +
                          adapter.GetMask().ToString() + " " + adapter.GetGateway().ToString() +
                          (adapter.IsDHCP() ? " dhcp" : ""));
        return applies;
    }

    // Written in the same form as the removal below, so that a test can match each added address
    // with the one taken away.
    bool AddTemporaryAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& mask) override
    {
        changes.push_back("add " + std::string(adapter) + " " + address.ToString() + " " + mask.ToString());
        return true;
    }

    bool RemoveTemporaryAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& mask) override
    {
        changes.push_back("remove " + std::string(adapter) + " " + address.ToString() + " " + mask.ToString());
        return true;
    }

    // The probe is noted before the answer is chosen, so probes also holds addresses whose echo
    // was not permitted. An address missing from the table gives NoAnswer, which the scan takes as
    // free.
    PingResult Ping(const CQVIPAddress& address, uint32_t) override
    {
        probes.push_back(address.ToString());
        if (!echoPermitted)
            return PingResult::NotPermitted;
        const auto echo = echoes.find(address.ToString());
        return echo == echoes.end() ? PingResult::NoAnswer : echo->second;
    }

    // Keyed by the dotted text of the address, the same form in which probes keeps it.
    std::map<std::string, PingResult> echoes; // NoAnswer for the others
    bool echoPermitted = true;
    bool applies = true;
    std::vector<std::string> changes;
    std::vector<std::string> probes;
};

// Stands for the devices: it accepts everything unless a test says otherwise, and each recorded
// request shows the login it was sent with, which is how the tests see which password the plan
// believed in.
class RecordingInstaller : public IWizardInstaller
{
public:
    // Gives one login for whatever brand is asked, so "admin/factory" in a recorded request means
    // that the plan still uses the factory login.
    bool GetDefaultCredentials(BrandIndex, std::string& user, std::string& password) override
    {
        user = "admin";
        password = "factory";
        return true;
    }

    // Each call takes one answer from the front of passwordAnswers, and an empty queue accepts.
    // With {false, false} the first try and the retry are both refused. The restart time is handed
    // back in either case.
    bool SetCredentials(BrandIndex, const TAccess& device, const std::string& newPassword, uint32_t& waitMs) override
    {
        requests.push_back("password " + device.address + ":" + std::to_string(device.port) + " " + device.user + "/" +
                           device.password + " -> " + newPassword);
        waitMs = restartMs;
        const bool accepted = passwordAnswers.empty() || passwordAnswers.front();
        if (!passwordAnswers.empty())
            passwordAnswers.pop_front();
        return accepted;
    }

    bool SetNetworkConfig(BrandIndex, const TAccess& device, const TNetworkConfig& config) override
    {
        // The brackets keep an empty gateway visible: it is recorded as "[]".
        requests.push_back("address " + device.address + " " + device.user + "/" + device.password + " -> " + config.address +
                           " " + config.netmask + " [" + config.gateway + "]");
        return addressesAccepted;
    }

    bool AutoDetect(CQVPeriphBasic& device) override
    {
        requests.push_back("detect " + device.GetAddress());
        return true;
    }

    TLinkFault TryStream(CQVPeriphBasic& device) override
    {
        requests.push_back("stream " + device.GetAddress() + " " + device.GetUser() + "/" + device.GetPassword());
        return streamFault;
    }

    // One answer for each password request, in order; answers left over would reach the next run
    // unless the installer is reset.
    std::deque<bool> passwordAnswers;
    bool addressesAccepted = true;
    // Time the device is said to need after a password change; 0 leaves the restart line out of
    // the report.
    uint32_t restartMs = 0;
    // As constructed it holds no fault, and the plan then reports the stream as OK.
    TLinkFault streamFault;
    std::vector<std::string> requests;
};

// Holds the plan's input, the two doubles and everything the plan reports. The constructor
// switches on both the address and the password step, so a test that wants less must switch them
// off.
class WizardPlan : public testing::Test
{
protected:
    WizardPlan()
    {
        m_data.DefineAddress = true;
        m_data.DefinePassword = true;
        m_data.DevicePassword = "secret";
    }

    // The list owns the adapter and the returned reference points into it, so a test can look at
    // the adapter after the plan has changed it.
    CQVNetworkAdapter& AddAdapter(std::string_view name, std::string_view address, uint32_t mask = kMask24,
                                  std::string_view gateway = {}, bool dhcp = false)
    {
        platform::Adapter adapter{platform::NativeString(std::string(name)), dhcp, Address(address), mask, Address(gateway)};
        return *m_data.Adapters.Add(std::make_unique<CQVNetworkAdapter>(adapter));
    }

    TWizardDevice& AddDevice(std::string_view address, std::string_view model = "Cam", BrandIndex brand = BrandIndex::ONVIF,
                             std::string_view linkLocal = {})
    {
        auto record = std::make_unique<CQVPeriphInstaller::TPeriph>();
        record->BrandIndex = brand;
        record->Model = model;
        record->IPAddress = address;
        record->LinkLocalAddress = linkLocal;
        record->ServiceAddress = "http://" + std::string(address) + ":8080/onvif/device_service";
        return m_data.FoundDevices.emplace_back(TWizardDevice{std::move(record)});
    }

    // Executes the plan to its end before returning, with the pause after each device set to 0 to
    // save time. m_lines is not emptied here: a second run in the same test adds to the lines of
    // the first unless the test clears them.
    std::vector<std::string> Run()
    {
        CQVWizardPlan plan(m_data, m_network, m_installer, Events());
        plan.SetPauseAfterDevice(0);
        // Lets the button callback ask the plan whether it has ended. It must be reset before the
        // plan goes out of scope, or the fixture would keep a dangling pointer.
        m_plan = &plan;
        plan.Execute();
        m_plan = nullptr;
        return m_lines;
    }

    TWizardPlanEvents Events()
    {
        return {[this](const std::string& line) { m_lines.push_back(line); },
                [this](TWizardButtons buttons) {
                    m_buttons.push_back(buttons);
                    // m_plan is null when a test drives the plan without Run, and false is then
                    // noted.
                    m_endedAtButtons.push_back(m_plan && m_plan->HasEnded());
                },
                [this](const std::string& text) { m_nextText = text; },
                [this](const std::string& text) { m_journal.push_back(text); }};
    }

    // The lines from the one that begins with `first` up to the next empty one.
    std::vector<std::string> Section(std::string_view first) const
    {
        // The empty line between two steps of the report ends the section. If no line begins with
        // the text, both iterators are the end and the result is empty, so the comparison in the
        // test fails cleanly.
        auto begin = std::ranges::find_if(m_lines, [&](const std::string& line) { return line.starts_with(first); });
        return {begin, std::find(begin, m_lines.end(), std::string())};
    }

    // Where the devices that were kept are reachable after the run, in the order of installation.
    std::vector<std::string> NewAddresses() const
    {
        std::vector<std::string> addresses;
        for (const auto& device : m_data.NewDevices)
            addresses.push_back(device->GetAddress());
        return addresses;
    }

    TWizardData m_data{GetDeviceFactory()};
    RecordingNetwork m_network;
    RecordingInstaller m_installer;
    std::vector<std::string> m_lines;
    std::vector<TWizardButtons> m_buttons;
    std::vector<bool> m_endedAtButtons; // whether the plan said it had ended when it set the buttons
    // Set only while Run executes the plan.
    const CQVWizardPlan* m_plan = nullptr;
    std::vector<std::string> m_journal;
    std::string m_nextText;
};

// One run of the address scan: the input, the answers of the network, and what the report and the
// devices must show afterwards.
struct ScanCase
{
    const char* name;
    const char* start;
    std::vector<const char*> devices;
    std::map<std::string, PingResult> echoes; // NoAnswer for the others
    // When false, each echo returns NotPermitted and the echoes table is not looked at.
    bool echoPermitted;
    std::vector<std::string> scan;      // the lines after the heading
    std::vector<std::string> addresses; // where the devices are afterwards
};

// The plan gathers silent addresses from the start address upwards, one for each device, and stops
// at the end of the subnet. Each case is checked in three places: the scan's lines, the final
// addresses, and the count of devices that were told there is none left.
TEST_F(WizardPlan, ScanHandsOutSilentAddressesOfTheSubnet)
{
    constexpr auto kNone = "Impossible de définir l'adresse IP : aucune adresse disponible !";
    // From .10, which answers, three devices get .11, .12 and .13. From .20, the answering .21
    // belongs to a device of the list, which keeps it, while .20 goes to the other. From .253,
    // only .253 and .254 come before the broadcast address, so the third device stays at .103.
    // From .0, the network address and the machine's own .1 are passed over, giving .2 and .3. An
    // echo that was not sent proves nothing about an address, so .10 is passed over there too.
    const std::vector<ScanCase> cases{
        {"a busy address is passed over",
         "192.168.1.10",
         {"192.168.1.101", "192.168.1.102", "192.168.1.103"},
         {{"192.168.1.10", PingResult::Answered}},
         true,
         {"192.168.1.11", "192.168.1.12", "192.168.1.13", "-> OK"},
         {"192.168.1.11", "192.168.1.12", "192.168.1.13"}},
        {"a device answering in the range keeps its address",
         "192.168.1.20",
         {"192.168.1.50", "192.168.1.21"},
         {{"192.168.1.21", PingResult::Answered}},
         true,
         {"192.168.1.20", "192.168.1.21"},
         {"192.168.1.20", "192.168.1.21"}},
        {"the subnet ends, and its broadcast address is skipped",
         "192.168.1.253",
         {"192.168.1.101", "192.168.1.102", "192.168.1.103"},
         {},
         true,
         {"192.168.1.253", "192.168.1.254", "-> Pas d'autre adresse IP disponible !"},
         {"192.168.1.253", "192.168.1.254", "192.168.1.103"}},
        {"the network address is skipped, and so is the machine's own",
         "192.168.1.0",
         {"192.168.1.101", "192.168.1.102"},
         {{"192.168.1.1", PingResult::Answered}},
         true,
         {"192.168.1.2", "192.168.1.3", "-> OK"},
         {"192.168.1.2", "192.168.1.3"}},
        {"an echo that cannot leave finds no free address",
         "192.168.1.10",
         {"192.168.1.101", "192.168.1.102"},
         {{"192.168.1.10", PingResult::NotSent}},
         true,
         {"192.168.1.11", "192.168.1.12", "-> OK"},
         {"192.168.1.11", "192.168.1.12"}},
        {"echoes not permitted hand out nothing",
         "192.168.1.10",
         {"192.168.1.101", "192.168.1.102"},
         {},
         false,
         {"-> Erreur !"},
         {"192.168.1.101", "192.168.1.102"}},
    };
    for (const ScanCase& scan : cases)
    {
        SCOPED_TRACE(scan.name);
        // Everything an earlier case left in the shared fixture has to go, the adapters included,
        // or its lines and addresses would be counted in this one.
        m_data.FoundDevices.clear();
        m_data.NewDevices.DeleteAll();
        m_data.Adapters.DeleteAll();
        m_lines.clear();
        m_network = {};
        AddAdapter("eth0", "192.168.1.1", kMask24, "192.168.1.254");
        m_data.StartAddress.Parse(scan.start);
        for (const char* device : scan.devices)
            AddDevice(device);
        m_network.echoes = scan.echoes;
        m_network.echoPermitted = scan.echoPermitted;

        Run();
        std::vector<std::string> expected{"Recherche des adresses IP disponibles sur le réseau"};
        expected.insert(expected.end(), scan.scan.begin(), scan.scan.end());
        EXPECT_THAT(Section("Recherche"), ElementsAreArray(expected));
        EXPECT_THAT(NewAddresses(), ElementsAreArray(scan.addresses));
        // Not even an echo may go to the network or broadcast address, including in the case that
        // starts at .0.
        for (const char* skipped : {"192.168.1.0", "192.168.1.255"})
            EXPECT_THAT(m_network.probes, testing::Not(testing::Contains(skipped)));
        // A device that ends where it began got no new address, unless that address answered the
        // scan and so was its own to keep. That gives 1 for the subnet that ends, 2 when echoes
        // are not permitted and 0 for .21, which keeps its place by right.
        const size_t homeless = std::ranges::count(m_lines, kNone);
        EXPECT_EQ(homeless, std::ranges::count_if(scan.addresses, [&](const std::string& address) {
                      return std::ranges::count(scan.devices, address) && !scan.echoes.contains(address);
                  }));
    }
}

// A device that no adapter's subnet holds can be asked only from an address in its own network, so
// the plan lends the adapter a second one and takes it back, whether or not the device accepts the
// requests. Without the address step the device would stay out of reach, so it is reported as
// inaccessible and dropped.
TEST_F(WizardPlan, DeviceOutsideEverySubnetIsReachedThroughASecondAddressThatIsRemoved)
{
    struct Case
    {
        const char* device;
        bool defineAddress;
        bool requestsSucceed;
        std::vector<std::string> changes;
        // How many devices remain in NewDevices: a refused request still leaves the device there.
        size_t kept;
    };
    const std::vector<Case> cases{
        {"169.254.7.9", false, true, {}, 0},
        {"169.254.7.9", true, true, {"add eth0 169.254.7.254 255.255.0.0", "remove eth0 169.254.7.254 255.255.0.0"}, 1},
        {"169.254.7.9", true, false, {"add eth0 169.254.7.254 255.255.0.0", "remove eth0 169.254.7.254 255.255.0.0"}, 1},
        {"10.20.30.254", true, false, {"add eth0 10.20.30.253 255.0.0.0", "remove eth0 10.20.30.253 255.0.0.0"}, 1},
    };
    for (const Case& device : cases)
    {
        SCOPED_TRACE(std::string(device.device) + (device.defineAddress ? " defining" : "") +
                     (device.requestsSucceed ? "" : " refused"));
        m_data.FoundDevices.clear();
        m_data.NewDevices.DeleteAll();
        m_data.Adapters.DeleteAll();
        m_lines.clear();
        m_network = {};
        // A case whose first password request succeeds can leave its second answer in the queue,
        // so the installer is made new as well.
        m_installer = {};
        AddAdapter("eth0", "192.168.1.1");
        AddAdapter("eth1", "10.0.0.1", 0xFFFFFF00);
        m_data.StartAddress.Parse("192.168.1.30");
        m_data.DefineAddress = device.defineAddress;
        // Two answers, because a refused password request is tried a second time with the new
        // password as login.
        m_installer.passwordAnswers = {device.requestsSucceed, device.requestsSucceed};
        m_installer.addressesAccepted = device.requestsSucceed;
        AddDevice(device.device);

        Run();
        EXPECT_THAT(m_network.changes, ElementsAreArray(device.changes));
        EXPECT_EQ(m_data.NewDevices.GetSize(), device.kept);
        EXPECT_EQ(std::ranges::count(m_lines, "-> Périphérique inaccessible !"), device.kept ? 0 : 1);
    }
}

TEST_F(WizardPlan, NewAddressTakesTheMaskAndGatewayOfItsAdapter)
{
    AddAdapter("eth0", "10.1.2.1", kMask24, "10.1.2.254");
    AddAdapter("eth1", "172.16.5.1", 0xFFFF0000);
    m_data.StartAddress.Parse("10.1.2.9");
    m_network.echoes = {{"10.1.2.9", PingResult::Answered}, {"172.16.5.20", PingResult::Answered}};
    AddDevice("10.1.2.9");
    AddDevice("172.16.5.20");
    AddDevice("192.0.2.7");
    m_data.StartAddress.Parse("10.1.2.9");

    Run();
    std::vector<std::string> addressRequests;
    // Password and detection requests are left aside. The login admin/secret in the rest shows
    // that the accepted password is used from then on.
    std::ranges::copy_if(m_installer.requests, std::back_inserter(addressRequests),
                         [](const std::string& request) { return request.starts_with("address"); });
    EXPECT_THAT(addressRequests, ElementsAre("address 10.1.2.9 admin/secret -> 10.1.2.9 255.255.255.0 [10.1.2.254]",
                                             "address 172.16.5.20 admin/secret -> 10.1.2.10 255.255.255.0 [10.1.2.254]",
                                             "address 192.0.2.7 admin/secret -> 10.1.2.11 255.255.255.0 [10.1.2.254]"));
}

TEST_F(WizardPlan, NoGatewayIsMadeUpForAnAdapterOrADevice)
{
    CQVNetworkAdapter& adapter = AddAdapter("eth0", "10.1.2.3", 0, {}, true);
    m_data.StartAddress.Parse("10.1.2.9");
    AddDevice("10.7.7.7");

    Run();
    // The first change is the fixed address for the DHCP adapter, since the devices are reached
    // through it afterwards. No " dhcp" at the end means it was already switched off.
    EXPECT_THAT(m_network.changes.front(), "apply eth0 10.1.2.3 255.0.0.0 0.0.0.0");
    EXPECT_TRUE(adapter.GetGateway().IsEmpty());
    EXPECT_THAT(m_installer.requests.back(), "address 10.7.7.7 admin/secret -> 10.1.2.9 255.0.0.0 []");
}

// The second request logs in with the new password, in case the device already has it. When that
// fails too, the plan must go back to the factory login: the later address request and the saved
// device both need the password that the device really has.
TEST_F(WizardPlan, DeviceKeepsItsFactoryPasswordWhenBothRequestsFail)
{
    AddAdapter("eth0", "192.168.1.1");
    m_data.StartAddress.Parse("192.168.1.40");
    m_installer.passwordAnswers = {false, false};
    AddDevice("192.168.1.100");

    Run();
    EXPECT_THAT(m_installer.requests, ElementsAre("password 192.168.1.100:8080 admin/factory -> secret",
                                                  "password 192.168.1.100:8080 admin/secret -> secret", "detect 192.168.1.100",
                                                  "address 192.168.1.100 admin/factory -> 192.168.1.40 255.255.255.0 []"));
    ASSERT_EQ(m_data.NewDevices.GetSize(), 1);
    EXPECT_EQ((*m_data.NewDevices.begin())->GetPassword(), "factory");
    // The refused password does not hold up the address, which is still changed from .100 to .40.
    EXPECT_EQ((*m_data.NewDevices.begin())->GetAddress(), "192.168.1.40");
}

// With the address and password steps off, the plan sends no request but the detection, so the
// login can be checked only on the device that is kept.
TEST_F(WizardPlan, TypedUserNameStandsForTheFactoryOne)
{
    AddAdapter("eth0", "192.168.1.1");
    m_data.DefineAddress = m_data.DefinePassword = false;
    m_data.DeviceUser = "operator";
    m_data.DevicePassword = "";
    AddDevice("192.168.1.100");

    Run();
    EXPECT_THAT(m_installer.requests, ElementsAre("detect 192.168.1.100"));
    ASSERT_EQ(m_data.NewDevices.GetSize(), 1);
    const CQVPeriphBasic& device = **m_data.NewDevices.begin();
    EXPECT_EQ(std::tie(device.GetUser(), device.GetPassword()), std::tuple("operator", ""));
}

// A device added by its type is taken as the operator described it, even beyond every local subnet, and only its stream is
// asked, with the login typed.
TEST_F(WizardPlan, TypedDeviceIsAddedWithItsOwnAddressPortAndLogin)
{
    AddAdapter("eth0", "192.168.1.1");
    m_data.StartAddress.Parse("192.168.1.40");
    TWizardDevice& typed = AddDevice("10.9.8.7", "HTTP/RTSP", BrandIndex::None);
    // The path is left out here, which the last check of the test relies on. The other values are
    // the type, the port, the user and the password.
    typed.typed = TTypedDevice{CQVPeriphHTTPRTSP::kType, 8554, "viewer", "pw"};

    Run();
    EXPECT_THAT(m_installer.requests, ElementsAre("stream 10.9.8.7 viewer/pw"));
    // The fixture has the address step on and a start address is given, yet a typed device takes
    // no part in the scan, so nothing is probed.
    EXPECT_THAT(m_network.probes, IsEmpty());
    EXPECT_THAT(m_network.changes, IsEmpty());
    ASSERT_EQ(m_data.NewDevices.GetSize(), 1);
    const CQVPeriphBasic& device = **m_data.NewDevices.begin();
    EXPECT_EQ(std::tie(device.GetAddress(), device.GetUser(), device.GetPassword()), std::tuple("10.9.8.7", "viewer", "pw"));
    EXPECT_EQ(device.GetPort(), 8554);
    ASSERT_FALSE(device.GetVideoList(0)->IsEmpty());
    EXPECT_EQ(device.GetVideoList(0)->GetHead()->GetPort(), 8554); // the port typed is its stream's
    EXPECT_EQ(device.GetDescriptor().identity.type, CQVPeriphHTTPRTSP::kType);
    // The cast relies on the type checked just above.
    EXPECT_EQ(static_cast<const CQVPeriphHTTPRTSP&>(device).GetRequestUrl(1), "/"); // no path typed: the driver's own
}

// The report says what the camera answered to the login that it was given, and a refused camera is kept to be mended.
TEST_F(WizardPlan, TypedDeviceReportsWhatItsStreamAnswered)
{
    struct Case
    {
        TLinkFault fault;
        std::string result;
    };
    // The text in a fault, where there is one, is repeated in the line; a timeout has none.
    // Waiting for the first picture counts as OK, because the connection itself was accepted.
    const std::vector<Case> cases{
        {{}, "-> OK"},
        {{LinkFault::Unauthorized, "401 Unauthorized"},
         "-> Erreur ! Nom d'utilisateur ou mot de passe refusé (401 Unauthorized)"},
        {{LinkFault::Refusal, "404 Not Found"}, "-> Erreur ! réponse du périphérique : 404 Not Found"},
        {{LinkFault::UnsupportedCodec, "H.265"}, "-> Erreur ! codec vidéo non enregistrable : H.265"},
        {{LinkFault::TimedOut}, "-> Erreur ! délai dépassé"},
        {{LinkFault::AwaitingFirstPicture}, "-> OK (en attente de sa première image)"},
    };
    AddAdapter("eth0", "192.168.1.1");
    for (const Case& test : cases)
    {
        // Each case has the same heading and Section stops at the first match, so old lines would
        // make it compare the result of an earlier case.
        m_lines.clear();
        m_data.FoundDevices.clear();
        m_data.NewDevices.Clear();
        TWizardDevice& typed = AddDevice("127.0.0.1", "RTSP", BrandIndex::None);
        typed.typed = TTypedDevice{CQVPeriphHTTPRTSP::kType, 8555, "admin", "wrong", "/cam0"};
        m_installer.streamFault = test.fault;

        Run();
        // The first "-> OK" belongs to the device being added and comes whatever the stream
        // answers; the verdict on the stream is the last line. For a typed device the heading
        // shows port and path as well as the address.
        EXPECT_THAT(Section("3 - Installation du périphérique"),
                    ElementsAre("3 - Installation du périphérique \"RTSP\" : 127.0.0.1:8555/cam0", "-> OK",
                                "3 - Connexion au flux vidéo", test.result))
            << test.result;
        // Holds for the faults too: the camera stays in the list with the settings that were
        // typed.
        ASSERT_EQ(m_data.NewDevices.GetSize(), 1);
        const auto& device = static_cast<const CQVPeriphHTTPRTSP&>(**m_data.NewDevices.begin());
        EXPECT_EQ(device.GetRequestUrl(1), "/cam0");
        EXPECT_EQ(device.GetProtocol(1), StreamProtocol::Rtsp);
    }
}

// Address and model do not tell these two cameras apart, so the port and path must be shown for
// each and both must be kept. The last value of the second one, true, asks for HTTP in place of
// RTSP.
TEST_F(WizardPlan, TypedHttpStreamAndTwoCamerasAtOneAddress)
{
    AddAdapter("eth0", "192.168.1.1");
    AddDevice("127.0.0.1", "RTSP", BrandIndex::None).typed = TTypedDevice{CQVPeriphHTTPRTSP::kType, 8555, "", "", "/cam0"};
    AddDevice("127.0.0.1", "RTSP", BrandIndex::None).typed =
        TTypedDevice{CQVPeriphHTTPRTSP::kType, 8080, "", "", "/video.mjpg", true};

    // Composed before the run, from the same data, so it describes what will be done and not what
    // was.
    const std::vector<std::string> summary = ComposeWizardSummary(m_data);
    EXPECT_THAT(summary, Contains("- Installation du périphérique \"RTSP\" : 127.0.0.1:8555/cam0"));
    EXPECT_THAT(summary, Contains("- Installation du périphérique \"RTSP\" : 127.0.0.1:8080/video.mjpg"));
    Run();
    ASSERT_EQ(m_data.NewDevices.GetSize(), 2);
    // The devices are kept in the order in which they were added, so index 1 is the HTTP one.
    const auto& second = static_cast<const CQVPeriphHTTPRTSP&>(*m_data.NewDevices.GetAt(1));
    EXPECT_EQ(second.GetProtocol(1), StreamProtocol::Http);
    EXPECT_EQ(second.GetRequestUrl(1), "/video.mjpg");
}

// A record without an ordinary address is reached at its link-local one, through a temporary
// address, and then gets an address of the subnet. A record with neither cannot be reached at all
// and is not kept.
TEST_F(WizardPlan, RecordWithOnlyALinkLocalAddressIsReachedThere)
{
    AddAdapter("eth0", "192.168.1.1");
    m_data.StartAddress.Parse("192.168.1.40");
    AddDevice("", "Cam", BrandIndex::ONVIF, "169.254.3.4");
    AddDevice("", "Mute");

    Run();
    // The heading shows the address at which the device was reached, and the later line the one it
    // was given.
    EXPECT_THAT(Section("3 - Installation du périphérique \"Cam\""),
                ElementsAre("3 - Installation du périphérique \"Cam\" : 169.254.3.4", "-> OK",
                            "4 - Définition du mot de passe root", "-> OK", "3 - Auto-configuration", "-> OK",
                            "4 - Définition de l'adresse IP : 192.168.1.40", "-> OK"));
    EXPECT_THAT(Section("3 - Installation du périphérique \"Mute\""),
                ElementsAre("3 - Installation du périphérique \"Mute\" : ", "-> Périphérique inaccessible !"));
    // One pair of changes for two devices: the record without an address asks for no temporary
    // one.
    EXPECT_THAT(m_network.changes, ElementsAre("add eth0 169.254.3.254 255.255.0.0", "remove eth0 169.254.3.254 255.255.0.0"));
    EXPECT_THAT(NewAddresses(), ElementsAre("192.168.1.40"));
}

// Retention is counted in minutes, with 0 for no limit. The description uses days when the minutes
// make whole days, as 43200 does with 30, and hours otherwise: 2160 is a day and a half, so it
// becomes 36 hours.
TEST(WizardStorage, RetentionLinesAndLimits)
{
    for (const auto& [minutes, line] : std::vector<std::pair<uint32_t, std::string>>{{43200, "-> Limitation à 30 jours"},
                                                                                     {2160, "-> Limitation à 36 heures"},
                                                                                     {1200, "-> Limitation à 20 heures"},
                                                                                     {0, "-> Pas de limitation"}})
        EXPECT_EQ(DescribeRetention(minutes), line) << minutes;

    struct Typed
    {
        const char* number;
        uint32_t unitHours;
        // Empty when the typed number is refused, which is not the same as 0, the value for no
        // limit.
        std::optional<uint32_t> minutes;
    };
    // The limit is 365 days, which is 8760 hours or 525600 minutes; one unit more is refused in
    // either unit. The large numbers guard the multiplication: 178956971 days are 2^32 + 8 hours,
    // so 32-bit arithmetic would wrap and accept 8 hours. The next number does not fit in 32 bits,
    // and the longest does not fit in 64.
    for (const Typed& typed : std::vector<Typed>{{"365", 24, 525600},
                                                 {"366", 24, std::nullopt},
                                                 {"8760", 1, 525600},
                                                 {"8761", 1, std::nullopt},
                                                 {"0", 24, 0},
                                                 {"Infini", 1, 0},
                                                 {"178956971", 24, std::nullopt},
                                                 {"99999999999", 1, std::nullopt},
                                                 {"99999999999999999999999", 24, std::nullopt},
                                                 {"48", 1, 2880}})
        EXPECT_EQ(ParseRetention(typed.number, typed.unitHours), typed.minutes) << typed.number << " x " << typed.unitHours;

    // 48 hours are shown as 2 days even if they were typed as hours, while 25 hours are no whole
    // number of days and stay in hours.
    EXPECT_EQ(ViewRetention(2880).number, 2);
    EXPECT_EQ(ViewRetention(2880).unitHours, 24);
    EXPECT_EQ(ViewRetention(25 * 60).unitHours, 1);
}

// One run through the steps, compared with the full text that the plan leaves in InstallReport:
// first the summary of what is to be done, then what each step answered. The order of the steps
// and the empty lines between them are part of what is checked.
TEST_F(WizardPlan, WholeReport)
{
    // The DHCP adapter is fixed at the address it already has. eth1 has a fixed address, so
    // neither the summary nor the changes mention it.
    AddAdapter("eth0", "192.168.1.5", kMask24, "192.168.1.254", true);
    AddAdapter("eth1", "10.0.0.1", 0xFF000000);
    m_data.StartAddress.Parse("192.168.1.20");
    // The start address is busy and belongs to no device, so the two devices are given .21 and
    // .22.
    m_network.echoes = {{"192.168.1.20", PingResult::Answered}};
    AddDevice("192.168.1.77", "Dome");
    // Without a brand the installation fails. The scan has still set an address aside for it, and
    // the failure does not stop the steps that follow.
    AddDevice("192.168.1.78", "Unknown", BrandIndex::None);
    m_data.NewUsers.AddNew()->SetName("paul");
    m_data.AppStoragePath = "/srv/old/";
    m_data.StoragePath = "/srv/video/";
    // The delay is the same as the application's and only the folder differs, yet the report gives
    // both.
    m_data.StorageDelay = m_data.AppStorageDelay = 43200;
    // Long enough to bring the restart line into the report, short enough not to slow the test.
    m_installer.restartMs = 1;

    Run();
    EXPECT_EQ(m_data.InstallReport, "Les opérations suivantes vont être effectuées :\r\n"
                                    "- Configuration de l'interface réseau \"eth0\", adresse IP fixe 192.168.1.5\r\n"
                                    "- Installation du périphérique \"Dome\"\r\n"
                                    "- Installation du périphérique \"Unknown\"\r\n"
                                    "- Ajout de l'utilisateur \"paul\"\r\n"
                                    "- Définition du répertoire d'enregistrement \"/srv/video/\"\r\n"
                                    "  Limitation à 30 jours\r\n"
                                    "\r\n"
                                    "Cliquez sur \"Terminer\" pour démarrer l'installation.\r\n"
                                    "\r\n"
                                    "2 - Configuration de l'interface réseau \"eth0\" : 192.168.1.5\r\n"
                                    "-> OK\r\n"
                                    "\r\n"
                                    "Recherche des adresses IP disponibles sur le réseau\r\n"
                                    "192.168.1.21\r\n"
                                    "192.168.1.22\r\n"
                                    "-> OK\r\n"
                                    "\r\n"
                                    "3 - Installation du périphérique \"Dome\" : 192.168.1.77\r\n"
                                    "-> OK\r\n"
                                    "4 - Définition du mot de passe root\r\n"
                                    "-> OK\r\n"
                                    "Redémarrage de la caméra............\r\n"
                                    "3 - Auto-configuration\r\n"
                                    "-> OK\r\n"
                                    "4 - Définition de l'adresse IP : 192.168.1.21\r\n"
                                    "-> OK\r\n"
                                    "\r\n"
                                    "3 - Installation du périphérique \"Unknown\" : 192.168.1.78\r\n"
                                    "-> Erreur !\r\n"
                                    "\r\n"
                                    "5 - Ajout de l'utilisateur \"paul\"\r\n"
                                    "-> OK\r\n"
                                    "\r\n"
                                    "6 - Définition du répertoire d'enregistrement \"/srv/video/\"\r\n"
                                    "-> Limitation à 30 jours\r\n"
                                    "-> OK\r\n"
                                    "\r\n"
                                    "Configuration terminée.\r\n");
    // Both devices are in the subnet of eth0, so no temporary address is added.
    EXPECT_THAT(m_network.changes, ElementsAre("apply eth0 192.168.1.5 255.255.255.0 192.168.1.254"));
    // The buttons are set twice: all off while the plan works, then one of them on at the end,
    // together with the new text "Fermer".
    EXPECT_THAT(m_buttons, ElementsAre(TWizardButtons{false, false, false}, TWizardButtons{false, true, false}));
    // The plan must say it has ended before it frees the button, because a handler may ask it at
    // that moment.
    EXPECT_THAT(m_endedAtButtons, ElementsAre(false, true));
    EXPECT_EQ(m_nextText, "Fermer");
    // Only the device that was installed goes into the journal and the list; the one without a
    // brand goes into neither.
    EXPECT_THAT(m_journal, ElementsAre("Ajout 'ONVIF - Dome'"));
    EXPECT_EQ(m_data.NewDevices.GetSize(), 1);
}

// With no adapter the plan ends before its first step. The report and the button text stay empty,
// and the third flag is set where a completed run sets the second.
TEST_F(WizardPlan, WithoutAdapterOnlyCancelIsLeft)
{
    AddDevice("192.168.1.77");
    Run();
    EXPECT_THAT(m_lines, ElementsAre("", "Aucune interface réseau connectée : impossible de continuer !"));
    EXPECT_THAT(m_buttons, ElementsAre(TWizardButtons{false, false, false}, TWizardButtons{false, false, true}));
    EXPECT_THAT(m_endedAtButtons, ElementsAre(false, true));
    EXPECT_THAT(m_data.InstallReport, IsEmpty());
    EXPECT_THAT(m_nextText, IsEmpty());
}

// The restart wait lasts an hour here, so the test can finish in time only if Stop cuts the wait
// short.
TEST_F(WizardPlan, StopEndsTheRestartWait)
{
    AddAdapter("eth0", "192.168.1.1");
    m_data.StartAddress.Parse("192.168.1.40");
    AddDevice("192.168.1.100");
    m_installer.restartMs = 3'600'000;

    // Declared before the plan, so they are destroyed after it: the callback that the plan holds
    // refers to both.
    std::mutex lock;
    bool restarting = false;
    TWizardPlanEvents events = Events();
    // The lines arrive on the plan's own thread while the test waits, so the flag is shared under
    // the lock. The line is not stored in m_lines.
    events.appendLine = [&](const std::string& line) {
        const std::scoped_lock held(lock);
        restarting = restarting || line.starts_with("Redémarrage");
    };
    CQVWizardPlan plan(m_data, m_network, m_installer, events);
    plan.Start();
    // Stopping earlier could end the plan before it reaches the wait, and the test would then
    // prove nothing about it.
    EXPECT_TRUE(test::WaitUntil([&] {
        const std::scoped_lock held(lock);
        return restarting;
    }));
    plan.Stop();
    // The plan counts as ended, but without the closing line in its report and without keeping the
    // device it was working on.
    EXPECT_TRUE(plan.HasEnded());
    EXPECT_THAT(plan.GetReport(), testing::Not(testing::HasSubstr("Configuration terminée.")));
    EXPECT_EQ(m_data.NewDevices.GetSize(), 0);
}

// New users get rights on the first streams of new and already configured devices, existing users
// on those of the new devices only. Steering is granted just where the stream's source has a PTZ.
TEST(WizardRights, NewUsersSeeEveryFirstStreamAndExistingUsersTheNewDevices)
{
    constexpr PeriphType kFourChannels = 0x02010009; // AXIS 241Q
    const DeviceFactory& factory = GetDeviceFactory();
    CQVListPeriphBasic newDevices(factory);
    CQVListPeriphBasic appDevices(factory);
    CQVPeriphBasic& server = *newDevices.AddWithObjects(factory.CreateByType(kFourChannels), true);
    constexpr PeriphType kDome = 0x01010044;
    CQVPeriphBasic& dome = *newDevices.AddWithObjects(factory.CreateByType(kDome), true);
    // Without a steerable device the checks on PtzWrite could pass with the right missing
    // everywhere.
    ASSERT_NE(dome.GetPTZ(), nullptr);
    CQVPeriphBasic& camera = *appDevices.AddWithObjects(factory.CreateByType(CQVPeriphHTTPRTSP::kType), true);
    // The channels of this device are devices of their own, held as its children, so the grant has
    // to go down into them.
    ASSERT_NE(server.GetChildList(), nullptr);

    CQVListUserRights newUsers;
    CQVListUserRights appUsers;
    CQVUserRights& paul = *newUsers.AddNew();
    CQVUserRights& anne = *appUsers.AddNew();
    GrantWizardRights(newUsers, newDevices, appDevices, appUsers);

    // Each first stream, and whether the device or channel that gives it can be steered.
    const auto firstStreams = [](const CQVPeriphBasic& device) {
        std::vector<std::pair<const CQVVideoBasic*, bool>> streams;
        // The device comes first and then its channels, and each stream is paired with the PTZ of
        // its own source, not with that of the parent.
        std::vector<const CQVPeriphBasic*> sources{&device};
        if (device.GetChildList())
        {
            for (const auto& channel : *device.GetChildList())
                sources.push_back(channel.get());
        }
        for (const CQVPeriphBasic* source : sources)
        {
            for (const auto& video : *source->GetVideoList(0))
                streams.emplace_back(video.get(), source->GetPTZ() != nullptr);
        }
        return streams;
    };
    const auto serverStreams = firstStreams(server);
    // One first stream for each of the four channels. The loop below would pass on an empty list,
    // so the count is settled here.
    ASSERT_EQ(serverStreams.size(), 4U);
    const auto domeStreams = firstStreams(dome);
    ASSERT_TRUE(domeStreams.at(0).second);
    for (const auto& [video, steerable] : serverStreams)
    {
        for (const CQVUserRights* user : {&paul, &anne})
        {
            for (const Right right : {Right::LiveRead, Right::Consultation, Right::Exportation})
                EXPECT_TRUE(user->HasRight(video->GetGUID(), right));
            // Compared with the flag and not with true: the right must be missing where the source
            // cannot be steered.
            EXPECT_EQ(user->HasRight(video->GetGUID(), Right::PtzWrite), steerable);
        }
    }
    for (const CQVUserRights* user : {&paul, &anne})
        EXPECT_TRUE(user->HasRight(domeStreams.at(0).first->GetGUID(), Right::PtzWrite));
    // Keeps the loop below from passing without having checked a stream.
    ASSERT_FALSE(firstStreams(camera).empty());
    for (const auto& [video, steerable] : firstStreams(camera))
    {
        EXPECT_TRUE(paul.HasRight(video->GetGUID(), Right::LiveRead));
        // An existing user's rights on configured devices are left as they were, and anne had
        // none.
        EXPECT_FALSE(anne.HasAnyRight(video->GetGUID()));
    }
}

} // namespace
