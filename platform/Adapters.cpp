#include "platform/Adapters.h"

#include "platform/Socket.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>

namespace platform
{
namespace
{

struct InterfaceAddress
{
    NativeString name;
    unsigned flags;
    uint32_t address;
    uint32_t mask;
};

uint32_t AddressOf(const sockaddr* address)
{
    return address ? ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) : 0;
}

std::optional<std::vector<InterfaceAddress>> ListAddresses()
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return std::nullopt;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, freeifaddrs);

    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const std::string_view label = entry->ifa_name; // "eth0:1" is a further address of eth0
        addresses.push_back({NativeString(label.substr(0, label.find(':'))), entry->ifa_flags, AddressOf(entry->ifa_addr),
                             AddressOf(entry->ifa_netmask)});
    }
    return addresses;
}

void NoteIfLeased(nlmsghdr* message, std::set<uint32_t>& leased)
{
    auto* record = static_cast<ifaddrmsg*>(NLMSG_DATA(message));
    if (record->ifa_flags & IFA_F_PERMANENT)
        return;
    int left = static_cast<int>(IFA_PAYLOAD(message));
    for (rtattr* attribute = IFA_RTA(record); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left))
    {
        if (attribute->rta_type == IFA_LOCAL)
            leased.insert(ntohl(static_cast<in_addr*>(RTA_DATA(attribute))->s_addr));
    }
}

// The kernel knows nothing of DHCP, but DHCP clients give their addresses a lifetime.
std::set<uint32_t> ListLeasedAddresses()
{
    std::set<uint32_t> leased;
    const Descriptor link(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    struct
    {
        nlmsghdr header;
        ifaddrmsg filter;
    } request{{sizeof request, RTM_GETADDR, NLM_F_REQUEST | NLM_F_DUMP, 1, 0}, {AF_INET, 0, 0, 0, 0}};
    if (send(link.Get(), &request, sizeof request, 0) < 0)
        return leased;

    alignas(nlmsghdr) std::array<char, 32768> reply;
    for (;;)
    {
        ssize_t left = RetryOnSignal([&] { return recv(link.Get(), reply.data(), reply.size(), 0); });
        if (left <= 0)
            return leased;
        for (auto* message = reinterpret_cast<nlmsghdr*>(reply.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left))
        {
            if (message->nlmsg_type != RTM_NEWADDR)
                return leased;
            NoteIfLeased(message, leased);
        }
    }
}

uint32_t FindGateway(const NativeString& adapterName)
{
    std::ifstream routes("/proc/thread-self/net/route");
    for (std::string line; std::getline(routes, line);)
    {
        std::istringstream fields(line);
        std::string name;
        uint32_t destination = 0;
        uint32_t gateway = 0;
        unsigned flags = 0;
        if (fields >> name >> std::hex >> destination >> gateway >> flags && name == adapterName.Bytes() && destination == 0 &&
            (flags & RTF_GATEWAY))
            return ntohl(gateway);
    }
    return 0;
}

std::vector<uint32_t> ReadNameServers(const char* path)
{
    std::vector<uint32_t> servers;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
    {
        std::string keyword;
        std::string value;
        std::istringstream(line) >> keyword >> value;
        // A server on the loopback is only a local cache, and no setting to hand back to an adapter.
        if (const auto server = ParseAddress(value); keyword == "nameserver" && server && *server >> 24 != kLoopbackAddress >> 24)
            servers.push_back(*server);
    }
    return servers;
}

std::vector<uint32_t> ListNameServers()
{
    const std::vector<uint32_t> servers = ReadNameServers("/etc/resolv.conf");
    return servers.empty() ? ReadNameServers("/run/systemd/resolve/resolv.conf") : servers;
}

uint64_t ReadCounter(const std::filesystem::path& path)
{
    int64_t value = 0;
    std::ifstream(path) >> value;
    return static_cast<uint64_t>(std::max<int64_t>(value, 0));
}

std::array<uint8_t, 6> ReadHardwareAddress(const std::filesystem::path& path)
{
    std::array<uint8_t, 6> address{};
    std::ifstream file(path);
    for (uint8_t& byte : address)
    {
        unsigned value = 0;
        (file >> std::hex >> value).ignore();
        byte = static_cast<uint8_t>(value);
    }
    return address;
}

using Words = std::vector<std::string>;

std::optional<std::string> Run(const CommandRunner& run, const Words& words)
{
    return run(std::vector<NativeString>(words.begin(), words.end()));
}

std::string AddressWithPrefix(const Adapter& adapter)
{
    return FormatAddress(adapter.address) + "/" + std::to_string(std::countl_one(adapter.mask));
}

bool ConfigureWithNetworkManager(const Adapter& adapter, const std::string& connection, const CommandRunner& run)
{
    Words modify{"nmcli", "connection", "modify", "id", connection, "ipv4.method", adapter.dhcp ? "auto" : "manual"};
    std::string address;
    std::string gateway;
    std::string servers;
    if (!adapter.dhcp)
    {
        address = AddressWithPrefix(adapter);
        gateway = adapter.gateway ? FormatAddress(adapter.gateway) : "";
        for (uint32_t server : adapter.dnsServers)
            servers.append(servers.empty() ? "" : ",").append(FormatAddress(server));
    }
    modify.insert(modify.end(), {"ipv4.addresses", address, "ipv4.gateway", gateway, "ipv4.dns", servers});
    return Run(run, modify) && Run(run, {"nmcli", "connection", "up", "id", connection});
}

bool ConfigureWithIp(const Adapter& adapter, const CommandRunner& run)
{
    const std::string& name = adapter.name.Bytes();
    if (adapter.dhcp)
        return Run(run, {"dhclient", "-1", name}).has_value();

    if (!Run(run, {"ip", "-4", "address", "flush", "dev", name}) ||
        !Run(run, {"ip", "address", "add", AddressWithPrefix(adapter), "broadcast", "+", "dev", name}))
        return false;
    if (adapter.gateway &&
        !Run(run, {"ip", "route", "replace", "default", "via", FormatAddress(adapter.gateway), "dev", name, "metric", "1"}))
        return false;

    // Without systemd-resolved the name servers are the machine's, not the adapter's, and stay as they are.
    if (adapter.dnsServers.empty() || !Run(run, {"resolvectl", "dns", name}))
        return true;
    Words setServers{"resolvectl", "dns", name};
    std::ranges::transform(adapter.dnsServers, std::back_inserter(setServers), FormatAddress);
    return Run(run, setServers).has_value();
}

} // namespace

std::optional<std::vector<Adapter>> ListAdapters()
{
    const auto addresses = ListAddresses();
    if (!addresses)
        return std::nullopt;
    const std::set<uint32_t> leased = ListLeasedAddresses();
    const std::vector<uint32_t> nameServers = ListNameServers();

    std::vector<Adapter> adapters;
    for (const InterfaceAddress& entry : *addresses)
    {
        const bool usable = (entry.flags & (IFF_UP | IFF_RUNNING | IFF_LOOPBACK)) == (IFF_UP | IFF_RUNNING);
        if (usable && std::ranges::count(adapters, entry.name, &Adapter::name) == 0)
            adapters.push_back(
                {entry.name, leased.contains(entry.address), entry.address, entry.mask, FindGateway(entry.name), nameServers});
    }
    return adapters;
}

NativeString FindAdapterName(uint32_t address)
{
    const auto addresses = ListAddresses().value_or(std::vector<InterfaceAddress>{});
    const auto found = std::ranges::find(addresses, address, &InterfaceAddress::address);
    return found == addresses.end() ? NativeString() : found->name;
}

std::vector<AdapterTraffic> ListHardwareAdapters(const NativeString& sysfsFolder)
{
    constexpr uint64_t kBitsPerMegabit = 1'000'000;
    std::vector<AdapterTraffic> adapters;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(sysfsFolder.Bytes(), error), end; entry != end; entry.increment(error))
    {
        const std::filesystem::path& folder = entry->path();
        if (std::filesystem::exists(folder / "device", error))
            adapters.push_back({NativeString(folder.filename().string()), ReadHardwareAddress(folder / "address"),
                                ReadCounter(folder / "speed") * kBitsPerMegabit, ReadCounter(folder / "statistics/rx_bytes"),
                                ReadCounter(folder / "statistics/tx_bytes")});
    }
    std::ranges::sort(adapters, {}, &AdapterTraffic::name);
    return adapters;
}

bool ConfigureAdapter(const Adapter& adapter, const CommandRunner& run)
{
    // Checked first, because the old address is gone by the time a tool would refuse the new one.
    const bool validMask = adapter.mask != 0 && std::countl_one(adapter.mask) == std::popcount(adapter.mask);
    if (adapter.name.Bytes().starts_with('-') || (!adapter.dhcp && (adapter.address == 0 || !validMask)))
        return false;

    const std::string connection = FindManagingConnection(adapter.name, run);
    return connection.empty() ? ConfigureWithIp(adapter, run) : ConfigureWithNetworkManager(adapter, connection, run);
}

std::string FindManagingConnection(const NativeString& adapter, const CommandRunner& run)
{
    if (adapter.Bytes().starts_with('-'))
        return {};
    std::string connection =
        Run(run, {"nmcli", "--escape", "no", "-g", "GENERAL.CONNECTION", "device", "show", adapter.Bytes()}).value_or("");
    connection.resize(std::min(connection.size(), connection.find('\n')));
    return connection;
}

bool ChangeSecondAddress(const NativeString& adapter, uint32_t address, uint32_t mask, bool add, const CommandRunner& run)
{
    const bool validMask = mask != 0 && std::countl_one(mask) == std::popcount(mask);
    if (adapter.Bytes().empty() || adapter.Bytes().starts_with('-') || address == 0 || !validMask)
        return false;
    const std::string name = adapter.Bytes();
    const std::string withPrefix = FormatAddress(address) + "/" + std::to_string(std::countl_one(mask));
    if (!FindManagingConnection(adapter, run).empty())
        return Run(run, {"nmcli", "device", "modify", name, (add ? "+" : "-") + std::string("ipv4.addresses"), withPrefix})
            .has_value();
    return Run(run, {"ip", "address", add ? "add" : "del", withPrefix, "dev", name}).has_value();
}

} // namespace platform
