#include "platform/PortHolders.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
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

// A row of /proc/net/tcp: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...", with
// the local address as hexadecimal "ADDRESS:PORT".
void ReadSockets(const char* table, uint16_t port, std::vector<PortSocket>& found)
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
        if (localPort == port && inode != 0)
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

std::vector<PortHolder> FindTcpPortHolders(uint16_t port)
{
    std::vector<PortSocket> sockets;
    ReadSockets("/proc/net/tcp", port, sockets);
    ReadSockets("/proc/net/tcp6", port, sockets);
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
