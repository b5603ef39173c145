#include "platform/Adapters.h"

#include "platform/Deadline.h"
#include "platform/Socket.h"

#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>

namespace platform
{
namespace
{

constexpr size_t kEchoHeaderSize = 8; // type, code, checksum, identifier, sequence number
constexpr size_t kLargestIpHeader = 60;
constexpr int kTimeToLive = 128;

Socket OpenIcmp(int type)
{
    return Socket(Descriptor(socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP)));
}

std::vector<uint8_t> BuildEchoRequest(std::string_view payload)
{
    static std::atomic<uint8_t> sequence;
    std::vector<uint8_t> packet(kEchoHeaderSize + payload.size());
    packet[0] = ICMP_ECHO;
    packet[7] = ++sequence;
    std::ranges::copy(payload, packet.begin() + kEchoHeaderSize);

    uint32_t sum = 0;
    for (size_t i = 0; i < packet.size(); ++i)
        sum += static_cast<uint32_t>(packet[i]) << (i % 2 ? 0 : 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    packet[2] = static_cast<uint8_t>(~sum >> 8);
    packet[3] = static_cast<uint8_t>(~sum);
    return packet;
}

bool IsEchoOf(std::string_view packet, bool hasIpHeader, std::string_view payload)
{
    if (hasIpHeader && !packet.empty())
        packet.remove_prefix(std::min(packet.size(), static_cast<size_t>(packet[0] & 0x0F) * 4));
    return packet.size() >= kEchoHeaderSize && packet[0] == ICMP_ECHOREPLY && packet.substr(kEchoHeaderSize) == payload;
}

} // namespace

PingResult Ping(uint32_t address, std::string_view payload, TimeoutMs timeoutMs)
{
    Socket socket = OpenIcmp(SOCK_DGRAM);
    const bool raw = !socket.IsOpen();
    if (raw)
        socket = OpenIcmp(SOCK_RAW);
    if (!socket.IsOpen())
        return PingResult::NotPermitted;

    socket.SetTimeToLive(kTimeToLive);
    const std::vector<uint8_t> request = BuildEchoRequest(payload);
    if (address == kAnyAddress || !socket.SendTo(request.data(), request.size(), {address, 0}).IsDone())
        return PingResult::NotSent;

    const Deadline deadline(timeoutMs);
    std::string reply(kLargestIpHeader + request.size(), '\0');
    for (;;)
    {
        if (WaitReadable(socket.GetDescriptor(), deadline.RemainingMs()) != WaitResult::Ready)
            return PingResult::NoAnswer;
        Endpoint sender;
        const IoResult received = socket.ReceiveFrom(reply.data(), reply.size(), sender);
        if (received.IsDone() && sender.address == address && IsEchoOf({reply.data(), received.count}, raw, payload))
            return PingResult::Answered;
    }
}

} // namespace platform
