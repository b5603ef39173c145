// The machine's network adapters: what they are, what they carry, how to give one a new address, and whether an address answers.
// Addresses are numbers in host order, and 0 means "not set". Any thread: each call stands alone and keeps no state.
#pragma once

#include "platform/NativeString.h"
#include "platform/Poll.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform
{

struct Adapter
{
    NativeString name;
    bool dhcp = false; // its address is a lease
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    std::vector<uint32_t> dnsServers;
};

// The adapters that are up and have an IPv4 address, less the loopback, each with its first address.
std::optional<std::vector<Adapter>> ListAdapters();

// The adapter, loopback included, that has this address; empty when none has.
NativeString FindAdapterName(uint32_t address);

struct AdapterTraffic
{
    NativeString name;
    std::array<uint8_t, 6> hardwareAddress{};
    uint64_t bitsPerSecond = 0; // 0 when the link is down or does not say
    uint64_t receivedBytes = 0;
    uint64_t sentBytes = 0;
};

// The adapters that a device stands behind (no loopback, bridge or tunnel), by name.
std::vector<AdapterTraffic> ListHardwareAdapters(const NativeString& sysfsFolder = NativeString("/sys/class/net"));

// Runs a program to its end. Gives what it printed, or nothing when it could not start or failed.
using CommandRunner = std::function<std::optional<std::string>(const std::vector<NativeString>& arguments)>;

// Gives the adapter these settings: through NetworkManager when it manages the adapter, and then for good; otherwise with `ip`
// or `dhclient`, until the machine restarts. Stops at the first command that fails.
[[nodiscard]] bool ConfigureAdapter(const Adapter& adapter, const CommandRunner& run);

// The NetworkManager connection that manages the adapter now; empty when none does or `nmcli` cannot tell.
std::string FindManagingConnection(const NativeString& adapter, const CommandRunner& run);

// Adds or removes an address beside the adapter's own, without a gateway, for the machine's present run only: through
// NetworkManager when it manages the adapter, leaving its profile as it is, otherwise with `ip`.
[[nodiscard]] bool ChangeSecondAddress(const NativeString& adapter, uint32_t address, uint32_t mask, bool add,
                                       const CommandRunner& run);

enum class PingResult
{
    Answered,
    NoAnswer,
    NotSent,     // the request could not leave, so nothing is known of the address
    NotPermitted // this process may not send echo requests, so nothing is known of any address
};

// One ICMP echo request, which must come back with the same payload.
PingResult Ping(uint32_t address, std::string_view payload, TimeoutMs timeoutMs);

} // namespace platform
