// The requests by which each maker's devices take a fixed address and a new password.
#include "Periphs/Discovery/QVPeriphInstaller.h"

#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "System/Encoding.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"

#include <algorithm>
#include <charconv>

namespace
{

using TAccess = CQVPeriphInstaller::TAccess;
using TNetworkConfig = CQVPeriphInstaller::TNetworkConfig;
using RequestResult = CQVPeriphInstaller::RequestResult;

constexpr std::string_view kCanonSuccess = "Status=0";
constexpr uint32_t kCanonRestartMs = 70000;

struct TTarget
{
    CQVPeriphInstaller& installer;
    const TAccess& device;
    uint32_t waitMs = 0;

    bool Send(const TDeviceRequest& request, std::string_view expectedText = {}) const
    {
        return installer.SendDeviceRequest(device, request, expectedText) == RequestResult::Accepted;
    }

    bool Get(const std::string& path, std::string_view expectedText = {}) const { return Send({.path = path}, expectedText); }

    bool PostForm(const std::string& path, const std::string& body) const
    {
        return Send({HttpMethod::Post, path, body, "application/x-www-form-urlencoded"});
    }

    bool PutXml(const std::string& path, const std::string& root) const
    {
        return Send({HttpMethod::Put, path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + root, "text/xml; charset=UTF-8"});
    }

    std::string EncodedUser() const { return UrlEncode(device.user); }
};

// Without leading zeros, which a device could read as octal. Nothing unless the whole text is an IPv4 address.
std::optional<std::string> NormaliseAddress(std::string_view text)
{
    const std::vector<std::string> numbers = SplitString(text, ".");
    if (numbers.size() != 4 || std::ranges::count(text, '.') != 3)
        return std::nullopt;
    uint32_t address = 0;
    for (const std::string& number : numbers)
    {
        uint8_t byte = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), byte);
        if (error != std::errc() || end != number.data() + number.size())
            return std::nullopt;
        address = address << 8 | byte;
    }
    return FormatDottedQuad(address);
}

std::string BuildActiPath(const TTarget& target)
{
    return "/cgi-bin/system?USER=" + target.EncodedUser() + "&PWD=" + UrlEncode(target.device.password);
}

bool OpenOnvif(CQVOnvifClient& client, const TAccess& device)
{
    client.SetAddress(device.address, device.port);
    // A device whose login has no user name, as the wizard sets it, still signs with its password.
    client.SetAuthentication(!device.password.empty(), device.user, device.password);
    return client.SynchroniseClock();
}

bool SetNetworkConfigActi(const TTarget& target, const TNetworkConfig& config)
{
    return target.Get(BuildActiPath(target) + "&WAN_TYPE=2&WAN_IP=" + config.address + "&WAN_NETMASK=" + config.netmask +
                      "&WAN_GATEWAY=" + config.gateway + "&REBOOT");
}

bool SetNetworkConfigAxis(const TTarget& target, const TNetworkConfig& config)
{
    return target.Get("/axis-cgi/param.cgi?action=update&Network.BootProto=none&Network.IPAddress=" + config.address +
                      "&Network.SubnetMask=" + config.netmask + "&Network.DefaultRouter=" + config.gateway);
}

bool SetNetworkConfigCanon(const TTarget& target, const TNetworkConfig& config)
{
    return target.Get("/admin/-set-?pt=4&ca01=0&ca02=" + config.address + "&ca03=" + config.netmask + "&cc01=" + config.gateway +
                          "&em=2",
                      kCanonSuccess);
}

bool SetNetworkConfigSamsung(const TTarget& target, const TNetworkConfig& config)
{
    const int prefixLength = NetmaskToPrefixLength(config.netmask);
    return prefixLength >= 0 &&
           target.Get("/stw-cgi/network.cgi?msubmenu=interface&action=set&IPv4Type=Manual&IPv4Address=" + config.address +
                      "&IPv4PrefixLength=" + FormatInt32(prefixLength) + "&IPv4Gateway=" + config.gateway);
}

// The device may move to its new address before it has answered.
bool SetNetworkConfigSony(const TTarget& target, const TNetworkConfig& config)
{
    const std::string path =
        "/command/network.cgi?Dhcp=off&Ip=" + config.address + "&Subnetmask=" + config.netmask + "&Gateway=" + config.gateway;
    const RequestResult result = target.installer.SendDeviceRequest(target.device, {.path = path});
    return result == RequestResult::Accepted || result == RequestResult::Unanswered;
}

bool SetNetworkConfigVivotek(const TTarget& target, const TNetworkConfig& config)
{
    return target.Get("/cgi-bin/admin/setparam.cgi?network_resetip=0&network_ipaddress=" + config.address +
                      "&network_subnet=" + config.netmask + "&network_router=" + config.gateway + "&system_reset=1");
}

bool SetNetworkConfigZavio(const TTarget& target, const TNetworkConfig& config)
{
    const std::string key = "&General.Network.eth0.";
    const bool set =
        target.Get("/cgi-bin/operator/param?action=update" + key + "BootProto=none" + key + "IPAddress=" + config.address + key +
                   "SubnetMask=" + config.netmask + key + "DefaultRouter=" + config.gateway);
    return target.Get("/cgi-bin/admin/reboot") && set;
}

bool SetNetworkConfigHikvision(const TTarget& target, const TNetworkConfig& config)
{
    const bool set = target.PutXml(
        "/ISAPI/System/Network/interfaces/1/ipAddress",
        "<IPAddress version=\"2.0\"><ipVersion>dual</ipVersion><addressingType>static</addressingType>" +
            onvif::Element("ipAddress", config.address) + onvif::Element("subnetMask", config.netmask) +
            "<ipv6Address>::</ipv6Address><bitMask>0</bitMask><DefaultGateway><ipAddress>" + config.gateway +
            "</ipAddress><ipv6Address>::</ipv6Address></DefaultGateway>"
            "<PrimaryDNS><ipAddress></ipAddress></PrimaryDNS><SecondaryDNS><ipAddress></ipAddress></SecondaryDNS>"
            "<Ipv6Mode><ipV6AddressingType>ra</ipV6AddressingType><ipv6AddressList><v6Address><id>1</id><type>manual</type>"
            "<address>::</address><bitMask>0</bitMask></v6Address></ipv6AddressList></Ipv6Mode></IPAddress>");
    return target.Send({HttpMethod::Put, "/ISAPI/System/reboot"}) && set;
}

// The body is a script, whatever the content type says.
bool SetNetworkConfigMobotix(const TTarget& target, const TNetworkConfig& config)
{
    return target.PostForm("/admin/remoteconfig", "helo\nwrite params\nethernet/BOOTP=no\nethernet/IPADDR=" + config.address +
                                                      "\nethernet/NETMASK=" + config.netmask + "\nroute/GW=" + config.gateway +
                                                      "\nupdate\nstore\nreboot\nquit\n");
}

// The device keeps its gateway.
bool SetNetworkConfigOnvif(const TTarget& target, const TNetworkConfig& config)
{
    const int prefixLength = NetmaskToPrefixLength(config.netmask);
    CQVOnvifClient client;
    std::vector<TOnvifNetworkInterface> interfaces;
    if (prefixLength < 0 || !OpenOnvif(client, target.device) || !client.SendGetNetworkInterfaces() ||
        !client.Await([&] { return client.ReadGetNetworkInterfaces(interfaces, 1); }) || interfaces.empty())
        return false;

    TOnvifNetworkInterface& settings = interfaces.front();
    settings.enabled = true;
    settings.ipv4Enabled = true;
    settings.dhcp = false;
    settings.address = config.address;
    settings.prefixLength = prefixLength;
    bool rebootNeeded = false;
    if (!client.SendSetNetworkInterfaces(settings) ||
        !client.Await([&] { return client.ReadSetNetworkInterfaces(rebootNeeded); }))
        return false;
    return !rebootNeeded || (client.SendSystemReboot() && client.AwaitResponse());
}

bool SetCredentialsActi(TTarget& target, const std::string& password)
{
    return target.Get(BuildActiPath(target) + "&ACCOUNT_ROOT=" + target.EncodedUser() + "," + UrlEncode(password));
}

bool SetCredentialsAxis(TTarget& target, const std::string& password)
{
    return target.Get("/axis-cgi/pwdgrp.cgi?action=update&user=" + target.EncodedUser() + "&pwd=" + UrlEncode(password));
}

bool SetCredentialsCanon(TTarget& target, const std::string& password)
{
    const std::string encoded = UrlEncode(password);
    const bool accepted = target.Get(
        "/admin/-set-?pt=4&aa00=" + target.EncodedUser() + "&aa01=" + encoded + "&aa02=" + encoded + "&em=2", kCanonSuccess);
    if (target.installer.ResponseHolds("reboot=1"))
        target.waitMs = kCanonRestartMs;
    return accepted;
}

bool SetCredentialsSamsung(TTarget& target, const std::string& password)
{
    return target.Get("/stw-cgi/security.cgi?msubmenu=users&action=update&Index=0&UserID=" + target.EncodedUser() +
                      "&Password=" + UrlEncode(password));
}

bool SetCredentialsSony(TTarget& target, const std::string& password)
{
    return target.Get("/command/user.cgi?Administrator=" + Base64Encode(target.device.user + ":" + password));
}

bool SetCredentialsVivotek(TTarget& target, const std::string& password)
{
    return target.Get("/cgi-bin/admin/setparam.cgi?security_user_i0_name=" + target.EncodedUser() +
                      "&security_user_i0_pass=" + UrlEncode(password));
}

bool SetCredentialsHikvision(TTarget& target, const std::string& password)
{
    return target.PutXml("/ISAPI/Security/users/1",
                         "<User version=\"2.0\" xmlns=\"http://www.isapi.org/ver20/XMLSchema\"><id>1</id><userName>" +
                             onvif::EncodeText(target.device.user) + "</userName><password>" + onvif::EncodeText(password) +
                             "</password><bondIpAddressList><bondIpAddress/></bondIpAddressList>"
                             "<bondMacAddressList><bondMacAddress/></bondMacAddressList></User>");
}

bool SetCredentialsMobotix(TTarget& target, const std::string& password)
{
    const std::string encoded = UrlEncode(password);
    return target.PostForm("/admin/access", "user_name_0=" + target.EncodedUser() + "&user_group_0=admins&user_passwd_a_0=" +
                                                encoded + "&user_passwd_b_0=" + encoded);
}

bool SetCredentialsOnvif(TTarget& target, const std::string& password)
{
    CQVOnvifClient client;
    std::vector<TOnvifUser> users;
    if (!OpenOnvif(client, target.device) || !client.SendGetUsers() || !client.Await([&] { return client.ReadGetUsers(users); }))
        return false;

    // Only an administrator may change users, so that is the level of one whose level the device does not tell.
    const auto listed = std::ranges::find(users, target.device.user, &TOnvifUser::name);
    const bool known = listed != users.end() && listed->level != OnvifUserLevel::Other;
    return client.SendSetUser({target.device.user, password, known ? listed->level : OnvifUserLevel::Administrator}) &&
           client.AwaitResponse();
}

struct TBrandRequests
{
    BrandIndex brand;
    bool (*setNetworkConfig)(const TTarget&, const TNetworkConfig&);
    bool (*setCredentials)(TTarget&, const std::string& password); // may be null
};

constexpr std::array kRequests{
    TBrandRequests{BrandIndex::ACTi, SetNetworkConfigActi, SetCredentialsActi},
    TBrandRequests{BrandIndex::Axis, SetNetworkConfigAxis, SetCredentialsAxis},
    TBrandRequests{BrandIndex::Bosch, SetNetworkConfigOnvif, SetCredentialsOnvif},
    TBrandRequests{BrandIndex::Canon, SetNetworkConfigCanon, SetCredentialsCanon},
    TBrandRequests{BrandIndex::HIKVision, SetNetworkConfigHikvision, SetCredentialsHikvision},
    TBrandRequests{BrandIndex::Mobotix, SetNetworkConfigMobotix, SetCredentialsMobotix},
    TBrandRequests{BrandIndex::NG, SetNetworkConfigZavio, nullptr},
    TBrandRequests{BrandIndex::ONVIF, SetNetworkConfigOnvif, SetCredentialsOnvif},
    TBrandRequests{BrandIndex::Samsung, SetNetworkConfigSamsung, SetCredentialsSamsung},
    TBrandRequests{BrandIndex::Sony, SetNetworkConfigSony, SetCredentialsSony},
    TBrandRequests{BrandIndex::Vivotek, SetNetworkConfigVivotek, SetCredentialsVivotek},
    TBrandRequests{BrandIndex::Zavio, SetNetworkConfigZavio, nullptr},
};

} // namespace

bool CQVPeriphInstaller::SetNetworkConfig(BrandIndex brand, const TAccess& device, const TNetworkConfig& config)
{
    const auto row = std::ranges::find(kRequests, brand, &TBrandRequests::brand);
    const std::optional<std::string> address = NormaliseAddress(config.address);
    const std::optional<std::string> netmask = NormaliseAddress(config.netmask);
    const std::optional<std::string> gateway = config.gateway.empty() ? config.gateway : NormaliseAddress(config.gateway);
    return row != kRequests.end() && address && netmask && gateway &&
           row->setNetworkConfig({*this, device}, {*address, *netmask, *gateway});
}

bool CQVPeriphInstaller::SetCredentials(BrandIndex brand, const TAccess& device, const std::string& newPassword, uint32_t& waitMs)
{
    const auto row = std::ranges::find(kRequests, brand, &TBrandRequests::brand);
    TTarget target{*this, device};
    const bool accepted = row != kRequests.end() && row->setCredentials && row->setCredentials(target, newPassword);
    waitMs = target.waitMs;
    return accepted;
}
