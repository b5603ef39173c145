#include "Periphs/Discovery/QVPeriphInstaller.h"

#include "System/Text/Text.h"
#include "support/LogCapture.h"
#include "support/NetworkNamespace.h"
#include "support/OnvifCamera.h"
#include "support/Places.h"
#include "support/TcpPeer.h"

#include <future>
#include <gmock/gmock.h>

namespace
{

using namespace testing;
using Texts = std::vector<std::string>;

std::string Reply(const std::string& status, const std::string& body = "Status=0", const std::string& headers = {})
{
    return "HTTP/1.0 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class PeriphInstaller : public Test
{
protected:
    // Gives each reply on a connection of its own while `call` runs, and keeps the requests.
    bool Serve(const Texts& replies, const std::function<bool()>& call)
    {
        heads.clear();
        requests.clear();
        auto result = std::async(std::launch::async, call);
        for (const std::string& reply : replies)
        {
            const test::TcpPeer peer = listener.Accept();
            const std::string& head = heads.emplace_back(peer.ReceiveHeader());
            std::string length;
            ExtractTextBetween(head, "Content-Length: ", "\r\n", length);
            requests.push_back(head.substr(0, head.find("HTTP/1.1")) + (length.empty() ? "" : peer.Receive(std::stoul(length))));
            peer.Send(reply);
        }
        return result.get();
    }

    bool SetAddress(BrandIndex brand, const Texts& replies)
    {
        return Serve(replies, [&] { return installer.SetNetworkConfig(brand, device, config); });
    }

    bool SetPassword(BrandIndex brand, const Texts& replies)
    {
        return Serve(replies, [&] { return installer.SetCredentials(brand, device, "fresh&<", waitMs); });
    }

    CQVPeriphInstaller installer;
    test::TcpListener listener;
    CQVPeriphInstaller::TAccess device{"127.0.0.1", listener.Port(), "a b", "former#"};
    CQVPeriphInstaller::TNetworkConfig config{"010.0.0.9", "255.255.255.0", "10.0.0.1"};
    uint32_t waitMs = 1;
    Texts heads;
    Texts requests;
    const std::string ok = Reply("200 OK");
};

TEST_F(PeriphInstaller, FindsAnOnvifCameraOnceAndRoutesLinkLocalAddresses)
{
    if (!test::InOwnNetwork("ip link add v0 type veth peer name v1; ip addr add 10.7.0.1/24 dev v0; "
                            "ip link set v0 up; ip link set v1 up"))
        return;
    const std::string name = "onvif://www.onvif.org/name/";
    const test::OnvifCamera camera(
        {"--discovery", "10.7.0.1", "nameless", name + "Door onvif://www.onvif.org/hardware/M1", name + "Twin"});

    CQVPeriphInstaller::Results found;
    for (uint32_t budgetMs = 200; found.GetSize() == 0 && budgetMs < 10000; budgetMs *= 2)
        installer.SearchDevices(found, budgetMs);
    ASSERT_EQ(found.GetSize(), 1);
    EXPECT_THAT(*found.GetFirst(), FieldsAre(BrandIndex::ONVIF, "Door M1", "", "10.7.0.1", "", "http://10.7.0.1/a http://[::1]/a",
                                             false, "10.7.0.1"));

    // Not earlier: the camera shares this network stack, and would answer from both addresses.
    ASSERT_EQ(test::RunProgram({"ip", "addr", "add", "10.8.0.1/24", "dev", "v1"}).exitCode, 0);
    CQVPeriphInstaller::AddLinkLocalRoutes();
    EXPECT_THAT(test::RunProgram({"ip", "route"}).output,
                AllOf(HasSubstr("169.254.0.0/16 dev v0"), HasSubstr("169.254.0.0/16 dev v1")));

    std::promise<void> searching;
    CQVThread search("search", [&] {
        searching.set_value();
        installer.SearchDevices(found, platform::kWaitForever / 2);
        return false;
    });
    search.Start();
    searching.get_future().wait();
    search.Stop(); // would never return if the search ignored it
}

TEST_F(PeriphInstaller, TellsDevicesApartByMacOrElseByAddressAndBrand)
{
    CQVPeriphInstaller::Results found;
    const auto add = [&](BrandIndex brand, const char* mac, const char* address) {
        CQVPeriphInstaller::AddIfNew(found, {.BrandIndex = brand, .MacAddress = mac, .IPAddress = address});
        return found.GetSize();
    };
    EXPECT_EQ(add(BrandIndex::Axis, "00-01", "10.0.0.1"), 1);
    EXPECT_EQ(add(BrandIndex::Axis, "00-01", "10.0.0.2"), 1);
    EXPECT_EQ(add(BrandIndex::ONVIF, "", "10.0.0.1"), 2);
    EXPECT_EQ(add(BrandIndex::ONVIF, "", "10.0.0.2"), 3);
    EXPECT_EQ(add(BrandIndex::ONVIF, "", "10.0.0.2"), 3);
}

TEST_F(PeriphInstaller, TheShippedLoginsAllBelongToABrand)
{
    int brands = 0;
    for (int brand = -1; brand <= static_cast<int>(BrandIndex::Count); ++brand)
        brands += CQVPeriphInstaller::GetDefaultCredentials(static_cast<BrandIndex>(brand), device.user, device.password);
    EXPECT_EQ(brands, 28);
    EXPECT_TRUE(CQVPeriphInstaller::GetDefaultCredentials(BrandIndex::Bosch, device.user, device.password));
    EXPECT_FALSE(CQVPeriphInstaller::GetDefaultCredentials(BrandIndex::ONVIF, device.user, device.password));
    EXPECT_EQ(device.user + ":" + device.password, "service:");
}

TEST_F(PeriphInstaller, PasswordsAreEscapedAndKeptOutOfTheLog)
{
    const test::LogCapture log(LogLevel::Debug);
    const std::pair<BrandIndex, std::string> cases[] = {
        {BrandIndex::ACTi, "GET /cgi-bin/system?USER=a%20b&PWD=former%23&ACCOUNT_ROOT=a%20b,fresh%26%3c "},
        {BrandIndex::Axis, "&user=a%20b&pwd=fresh%26%3c "},
        {BrandIndex::Canon, "&aa00=a%20b&aa01=fresh%26%3c&aa02=fresh%26%3c&em=2 "},
        {BrandIndex::HIKVision, "<userName>a b</userName><password>fresh&amp;&lt;</password>"},
        {BrandIndex::Mobotix, "POST /admin/access user_name_0=a%20b&user_group_0=admins&user_passwd_a_0=fresh%26%3c&"},
        {BrandIndex::Samsung, "&UserID=a%20b&Password=fresh%26%3c "},
        {BrandIndex::Sony, "?Administrator=YSBiOmZyZXNoJjw= "},
        {BrandIndex::Vivotek, "_name=a%20b&security_user_i0_pass=fresh%26%3c "}};
    for (const auto& [brand, expected] : cases)
    {
        EXPECT_TRUE(SetPassword(brand, {ok}));
        EXPECT_THAT(requests, ElementsAre(HasSubstr(expected)));
        EXPECT_EQ(waitMs, 0u);
    }
    EXPECT_THAT(log.Text(), AllOf(HasSubstr("pwdgrp"), Not(AnyOf(HasSubstr("fresh"), HasSubstr("former"), HasSubstr("YSBi")))));

    EXPECT_FALSE(SetPassword(BrandIndex::Canon, {Reply("200 OK", "Status=1 reboot=1")}));
    EXPECT_EQ(waitMs, 70000u);
    EXPECT_FALSE(SetPassword(BrandIndex::Zavio, {}));
    EXPECT_EQ(waitMs, 0u);
}

TEST_F(PeriphInstaller, EachMakerGetsItsAddressRequest)
{
    const std::pair<BrandIndex, std::string> cases[] = {
        {BrandIndex::ACTi, "&WAN_IP=10.0.0.9&WAN_NETMASK=255.255.255.0&WAN_GATEWAY=10.0.0.1&REBOOT "},
        {BrandIndex::Axis, "IPAddress=10.0.0.9&Network.SubnetMask=255.255.255.0&Network.DefaultRouter=10.0.0.1 "},
        {BrandIndex::Canon, "&ca02=10.0.0.9&ca03=255.255.255.0&cc01=10.0.0.1&em=2 "},
        {BrandIndex::Mobotix,
         "IPADDR=10.0.0.9\nethernet/NETMASK=255.255.255.0\nroute/GW=10.0.0.1\nupdate\nstore\nreboot\nquit\n"},
        {BrandIndex::Samsung, "Address=10.0.0.9&IPv4PrefixLength=24&IPv4Gateway=10.0.0.1 "},
        {BrandIndex::Sony, "&Ip=10.0.0.9&Subnetmask=255.255.255.0&Gateway=10.0.0.1 "},
        {BrandIndex::Vivotek, "ipaddress=10.0.0.9&network_subnet=255.255.255.0&network_router=10.0.0.1&"}};
    for (const auto& [brand, expected] : cases)
    {
        EXPECT_TRUE(SetAddress(brand, {ok}));
        EXPECT_THAT(requests, ElementsAre(HasSubstr(expected)));
        EXPECT_FALSE(SetAddress(brand, {Reply("500 No", "HTTP/1.1 200 OK Status=0")})) << expected;
    }
    for (const BrandIndex brand : {BrandIndex::HIKVision, BrandIndex::NG})
    {
        EXPECT_TRUE(SetAddress(brand, {ok, ok}));
        EXPECT_FALSE(SetAddress(brand, {Reply("400 No"), ok}));
        EXPECT_THAT(requests, ElementsAre(HasSubstr("10.0.0.9"), EndsWith("/reboot ")));
    }

    EXPECT_TRUE(SetAddress(BrandIndex::Sony, {""}));
    EXPECT_FALSE(SetAddress(BrandIndex::Axis, {""}));
    device.port = test::FreePort();
    EXPECT_FALSE(SetAddress(BrandIndex::Sony, {}));
}

TEST_F(PeriphInstaller, AnswersADigestChallengeABoundedNumberOfTimes)
{
    const std::string challenge = Reply("401 Who", "", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", stale=true\r\n");
    EXPECT_TRUE(SetAddress(BrandIndex::Axis, {challenge, ok}));
    EXPECT_THAT(heads, ElementsAre(HasSubstr("Authorization: Basic"), HasSubstr("Authorization: Digest")));
    EXPECT_EQ(installer.GetResponseBuffer().GetText(), ok);
    EXPECT_FALSE(SetAddress(BrandIndex::Sony, {challenge, challenge, challenge}));

    device.user = device.password = "";
    EXPECT_TRUE(SetAddress(BrandIndex::Axis, {ok}));
    EXPECT_THAT(heads, ElementsAre(Not(HasSubstr("Authorization"))));
}

TEST_F(PeriphInstaller, SetsUpAnOnvifCameraAndSendsItNoBadAddress)
{
    test::OnvifCamera camera({"--password", "former"});
    device = {"127.0.0.1", camera.Port(), "admin", "former"};
    for (const auto& bad : {CQVPeriphInstaller::TNetworkConfig{"10.0.0.9\nreboot", "255.0.0.0", ""},
                            {"10.0.0.256", "255.0.0.0", ""},
                            {"10.0.0.9", "255.0.255.0", ""},
                            {"10.0.0.9", "255.0.0.0", "10..0.0.1"}})
        EXPECT_FALSE(installer.SetNetworkConfig(BrandIndex::ONVIF, device, bad));
    EXPECT_THAT(camera.Requests(), IsEmpty());

    EXPECT_TRUE(SetPassword(BrandIndex::ONVIF, {}));
    EXPECT_THAT(camera.LastRequest(), "SetUser admin fresh&< Administrator");
    EXPECT_FALSE(SetAddress(BrandIndex::ONVIF, {}));
    device.password = "fresh&<";
    EXPECT_TRUE(SetAddress(BrandIndex::Bosch, {}));
    EXPECT_THAT(camera.Requests("SetNetwork"), ElementsAre("SetNetworkInterfaces if0 true true false 10.0.0.9 24"));
    EXPECT_EQ(camera.LastRequest(), "SystemReboot");
}

TEST_F(PeriphInstaller, AnOnvifUserDoesNotTakeTheLevelOfAnother)
{
    const test::OnvifCamera camera({"--operator", "porter"});
    device = {"127.0.0.1", camera.Port(), "porter", ""};
    EXPECT_TRUE(SetPassword(BrandIndex::ONVIF, {}));
    EXPECT_EQ(camera.LastRequest(), "SetUser porter fresh&< Operator");
}

} // namespace
