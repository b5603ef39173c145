#include "platform/PortHolders.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <sstream>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr int kListenState = 0x0A;

struct PortSocket
{
    uint64_t inode = 0;
    bool listening = false;
};

// The local address of a row as an IPv4 address in host order, kAnyAddress for a wildcard; nothing for an IPv6 address that
// no IPv4 bind can clash with. The table prints each 32-bit word of the address as it lies in memory, in hexadecimal.
struct RowAddress
{
    bool clashesWithIpv4 = false;
    uint32_t address = kAnyAddress;
};

std::optional<RowAddress> ParseRowAddress(std::string_view hex)
{
    constexpr size_t kWordDigits = 8;
    if (hex.size() != kWordDigits && hex.size() != 4 * kWordDigits)
        return std::nullopt;
    std::array<uint32_t, 4> words{};
    for (size_t i = 0; i < hex.size() / kWordDigits; ++i)
    {
        const char* first = hex.data() + i * kWordDigits;
        uint32_t raw = 0;
        if (std::from_chars(first, first + kWordDigits, raw, 16).ptr != first + kWordDigits)
            return std::nullopt;
        words[i] = ntohl(raw);
    }
    if (hex.size() == kWordDigits)
        return RowAddress{true, words[0]};
    constexpr uint32_t kMappedMark = 0x0000FFFF; // ::ffff:a.b.c.d
    if (words[0] == 0 && words[1] == 0 && (words[2] == kMappedMark || (words[2] == 0 && words[3] == 0)))
        return RowAddress{true, words[2] == kMappedMark ? words[3] : kAnyAddress};
    return RowAddress{false, kAnyAddress};
}

bool Clashes(const RowAddress& row, uint32_t asked)
{
    return row.clashesWithIpv4 && (asked == kAnyAddress || row.address == kAnyAddress || row.address == asked);
}

// A row of /proc/net/tcp: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...", with
// the local address as hexadecimal "ADDRESS:PORT".
void ReadSockets(const char* table, Endpoint asked, std::vector<PortSocket>& found)
{
    const auto text = ReadWholeFile(NativeString(table));
    if (!text)
        return;
    std::istringstream lines(*text);
    std::string line;
    std::getline(lines, line); // the titles
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, user, timeout;
        uint64_t inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> user >> timeout >> inode))
            continue;
        const size_t colon = local.rfind(':');
        unsigned localPort = 0;
        int stateCode = 0;
        if (colon == std::string::npos ||
            std::from_chars(local.data() + colon + 1, local.data() + local.size(), localPort, 16).ec != std::errc() ||
            std::from_chars(state.data(), state.data() + state.size(), stateCode, 16).ec != std::errc())
            continue;
        if (localPort != asked.port || inode == 0)
            continue;
        const std::optional<RowAddress> address = ParseRowAddress(std::string_view(local).substr(0, colon));
        if (address && Clashes(*address, asked.address))
            found.push_back({inode, stateCode == kListenState});
    }
}

std::optional<uint64_t> SocketInode(const NativeString& link)
{
    std::string target(64, '\0');
    const ssize_t size = readlink(link.CStr(), target.data(), target.size());
    if (size <= 0)
        return std::nullopt;
    target.resize(static_cast<size_t>(size));
    constexpr std::string_view kPrefix = "socket:[";
    uint64_t inode = 0;
    if (!target.starts_with(kPrefix) ||
        std::from_chars(target.data() + kPrefix.size(), target.data() + target.size(), inode).ec != std::errc())
        return std::nullopt;
    return inode;
}

// 0 when it holds none; otherwise 2 for a listener and 1 for another state.
int HoldsSocket(const NativeString& process, const std::vector<PortSocket>& sockets)
{
    const NativeString descriptors = process / "fd";
    int best = 0;
    for (const DirectoryEntry& entry : ListDirectory(descriptors).value_or(std::vector<DirectoryEntry>()))
    {
        const std::optional<uint64_t> inode = SocketInode(descriptors / entry.name);
        const auto match = inode ? std::ranges::find(sockets, *inode, &PortSocket::inode) : sockets.end();
        if (match != sockets.end())
            best = std::max(best, match->listening ? 2 : 1);
    }
    return best;
}

} // namespace

std::vector<PortHolder> FindTcpPortHolders(Endpoint local)
{
    std::vector<PortSocket> sockets;
    ReadSockets("/proc/net/tcp", local, sockets);
    ReadSockets("/proc/net/tcp6", local, sockets);
    if (sockets.empty())
        return {};

    std::vector<std::pair<int, PortHolder>> holders;
    for (const DirectoryEntry& entry : ListDirectory(NativeString("/proc")).value_or(std::vector<DirectoryEntry>()))
    {
        uint32_t id = 0;
        const std::string& name = entry.name.Bytes();
        if (std::from_chars(name.data(), name.data() + name.size(), id).ptr != name.data() + name.size() || id == 0)
            continue;
        const NativeString process = NativeString("/proc") / entry.name;
        if (const int held = HoldsSocket(process, sockets); held != 0)
        {
            std::string command = ReadWholeFile(process / "comm", 256).value_or("");
            while (!command.empty() && command.back() == '\n')
                command.pop_back();
            holders.push_back({held, {id, NativeString(command)}});
        }
    }
    std::ranges::stable_sort(holders, [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PortHolder> sorted;
    for (auto& [held, holder] : holders)
        sorted.push_back(std::move(holder));
    return sorted;
}

} // namespace platform
