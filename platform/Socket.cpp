#include "platform/Socket.h"

#include "platform/Adapters.h"
#include "platform/Threads.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

constexpr size_t kMaxPiecesPerCall = 256;
constexpr std::chrono::milliseconds kGiveUpPeriod{20};

sockaddr_in ToSystem(Endpoint endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

Endpoint FromSystem(const sockaddr_in& address)
{
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

sockaddr* Generic(sockaddr_in& address)
{
    return reinterpret_cast<sockaddr*>(&address);
}

template <typename Value>
bool SetOption(int descriptor, int level, int name, const Value& value)
{
    return setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

IoResult ToResult(ssize_t count)
{
    if (count >= 0)
        return {IoStatus::Done, static_cast<size_t>(count)};
    return errno == EAGAIN ? IoResult{IoStatus::WouldBlock} : IoResult{IoStatus::Failed, 0, errno};
}

IoResult SendMessage(int descriptor, msghdr message, std::span<const SendPiece> pieces)
{
    std::array<iovec, kMaxPiecesPerCall> vectors;
    message.msg_iov = vectors.data();
    message.msg_iovlen = std::min(pieces.size(), vectors.size());
    for (size_t i = 0; i < message.msg_iovlen; ++i)
        vectors[i] = {const_cast<uint8_t*>(pieces[i].data()), pieces[i].size()};
    return ToResult(RetryOnSignal([&] { return sendmsg(descriptor, &message, MSG_NOSIGNAL); }));
}

std::optional<uint32_t> AskResolver(const std::string& name)
{
    addrinfo wanted{};
    wanted.ai_family = AF_INET;
    wanted.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0)
        return std::nullopt;
    const uint32_t address = FromSystem(*reinterpret_cast<sockaddr_in*>(found->ai_addr)).address;
    freeaddrinfo(found);
    return address;
}

// The system's resolver blocks and cannot be interrupted, so look-ups that their askers may give up run on the resolver's own
// named threads: as many as there are look-ups at once, up to kMaxWorkers, which then wait for the next. An asker waits for its
// answer on the resolver's condition and asks its `giveUp` every kGiveUpPeriod; one that gives up takes its request back if no
// worker has begun it, and otherwise leaves the worker to finish and forget it. The one resolver is stopped at exit, which
// drops what is still queued and joins each worker after its current look-up. All members are guarded by m_mutex.
class Resolver
{
public:
    static constexpr size_t kMaxWorkers = 8;

    static Resolver& Get()
    {
        static Resolver resolver;
        return resolver;
    }

    ~Resolver()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_stopping = true;
            m_queue.clear();
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers)
            worker.join();
    }

    std::optional<uint32_t> Resolve(const std::string& host, const std::function<bool()>& giveUp)
    {
        const auto request = std::make_shared<Request>(host);
        std::unique_lock lock(m_mutex);
        if (!Enqueue(request))
        {
            lock.unlock();
            return AskResolver(host);
        }
        while (!m_changed.wait_for(lock, kGiveUpPeriod, [&] { return request->done; }))
        {
            lock.unlock();
            const bool givenUp = giveUp();
            lock.lock();
            if (givenUp && !request->done)
            {
                std::erase(m_queue, request);
                return std::nullopt;
            }
        }
        return request->address;
    }

private:
    struct Request
    {
        explicit Request(std::string name) : host(std::move(name)) {}

        std::string host;
        std::optional<uint32_t> address;
        bool done = false;
    };

    Resolver() = default;

    // False when there is no worker and none can be started: the asker then looks up itself.
    bool Enqueue(const std::shared_ptr<Request>& request)
    {
        m_queue.push_back(request);
        if (m_queue.size() > m_idle && m_workers.size() < kMaxWorkers)
        {
            try
            {
                m_workers.emplace_back([this] { Work(); });
                ++m_idle;
            }
            catch (const std::system_error&)
            {
                if (m_workers.empty())
                {
                    m_queue.pop_back();
                    return false;
                }
            }
        }
        m_changed.notify_all();
        return true;
    }

    void Work()
    {
        NameCurrentThread("resolver");
        std::unique_lock lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            const std::shared_ptr<Request> request = std::move(m_queue.front());
            m_queue.pop_front();
            --m_idle;
            lock.unlock();
            std::optional<uint32_t> address = AskResolver(request->host);
            lock.lock();
            request->address = address;
            request->done = true;
            ++m_idle;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed; // a request was queued or answered, or the resolver stops
    std::deque<std::shared_ptr<Request>> m_queue;
    std::vector<std::thread> m_workers;
    size_t m_idle = 0; // workers waiting for a request
    bool m_stopping = false;
};

} // namespace

std::string FormatAddress(uint32_t address)
{
    std::string text = std::to_string(address >> 24);
    for (int shift : {16, 8, 0})
        text.append(1, '.').append(std::to_string((address >> shift) & 0xFF));
    return text;
}

std::optional<uint32_t> ParseAddress(std::string_view text)
{
    const char* position = text.data();
    const char* const end = position + text.size();
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0 && (position == end || *position++ != '.'))
            return std::nullopt;
        uint8_t number = 0;
        const auto [next, error] = std::from_chars(position, end, number);
        if (error != std::errc{})
            return std::nullopt;
        address = address << 8 | number;
        position = next;
    }
    return position == end ? std::optional(address) : std::nullopt;
}

std::optional<uint32_t> ResolveHost(std::string_view host, const std::function<bool()>& giveUp)
{
    if (host.find_first_not_of("0123456789.") == std::string_view::npos)
        return ParseAddress(host);
    if (host.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!giveUp)
        return AskResolver(std::string(host));

    return Resolver::Get().Resolve(std::string(host), giveUp);
}

std::string LocalHostName()
{
    std::array<char, 1024> name{};
    return gethostname(name.data(), name.size() - 1) == 0 ? name.data() : "";
}

bool RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

Socket Socket::Tcp()
{
    return Socket(Descriptor(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)));
}

Socket Socket::Udp()
{
    return Socket(Descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)));
}

void Socket::Shutdown() const
{
    shutdown(GetDescriptor(), SHUT_RDWR);
}

// With a zero linger the close resets too, should the disconnect find the connection gone already.
void Socket::Reset() const
{
    const linger abortive{.l_onoff = 1, .l_linger = 0};
    setsockopt(GetDescriptor(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(GetDescriptor(), &unspecified, sizeof unspecified); // a TCP socket disconnects, and resets what is open
}

void Socket::StopSending() const
{
    shutdown(GetDescriptor(), SHUT_WR);
}

void Socket::StopReceiving() const
{
    shutdown(GetDescriptor(), SHUT_RD);
}

bool Socket::Bind(Endpoint local) const
{
    sockaddr_in address = ToSystem(local);
    return bind(GetDescriptor(), Generic(address), sizeof address) == 0;
}

// The system keeps a port that was named, so the port that it chose for a second socket is named: both share it for a moment.
bool Socket::BindKeepingPort(uint32_t address) const
{
    const Socket chooser = Tcp();
    if (!chooser.IsOpen() || !chooser.SetReuseAddress() || !chooser.Bind({address, 0}))
        return false;
    const uint16_t port = chooser.GetLocalEndpoint().port;
    return port != 0 && SetReuseAddress() && Bind({address, port});
}

Endpoint Socket::GetLocalEndpoint() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    return getsockname(GetDescriptor(), Generic(address), &size) == 0 ? FromSystem(address) : Endpoint{};
}

Endpoint Socket::GetPeerEndpoint() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    return getpeername(GetDescriptor(), Generic(address), &size) == 0 ? FromSystem(address) : Endpoint{};
}

bool Socket::SetReuseAddress() const
{
    return SetOption(GetDescriptor(), SOL_SOCKET, SO_REUSEADDR, 1);
}

bool Socket::SetNoDelay() const
{
    return SetOption(GetDescriptor(), IPPROTO_TCP, TCP_NODELAY, 1);
}

bool Socket::SetKeepAlive(int idleS, int intervalS, int probes) const
{
    const int descriptor = GetDescriptor();
    return SetOption(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, idleS) &&
           SetOption(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, intervalS) &&
           SetOption(descriptor, IPPROTO_TCP, TCP_KEEPCNT, probes) && SetOption(descriptor, SOL_SOCKET, SO_KEEPALIVE, 1);
}

bool Socket::SetReceiveBufferSize(int bytes) const
{
    // Only a privileged process may pass net.core.rmem_max.
    return SetOption(GetDescriptor(), SOL_SOCKET, SO_RCVBUFFORCE, bytes) ||
           SetOption(GetDescriptor(), SOL_SOCKET, SO_RCVBUF, bytes);
}

// The system counts its own bookkeeping in the size, and reports twice what it grants for data.
int Socket::GetReceiveBufferSize() const
{
    int bytes = 0;
    socklen_t length = sizeof bytes;
    return getsockopt(GetDescriptor(), SOL_SOCKET, SO_RCVBUF, &bytes, &length) == 0 ? bytes / 2 : 0;
}

bool Socket::CountDrops() const
{
    return SetOption(GetDescriptor(), SOL_SOCKET, SO_RXQ_OVFL, 1);
}

bool Socket::SetSendBufferSize(int bytes) const
{
    return SetOption(GetDescriptor(), SOL_SOCKET, SO_SNDBUF, bytes);
}

bool Socket::SetTimeToLive(int hops) const
{
    return SetOption(GetDescriptor(), IPPROTO_IP, IP_TTL, hops);
}

bool Socket::SetMulticastTimeToLive(int hops) const
{
    return SetOption(GetDescriptor(), IPPROTO_IP, IP_MULTICAST_TTL, hops);
}

bool Socket::AllowBroadcast() const
{
    return SetOption(GetDescriptor(), SOL_SOCKET, SO_BROADCAST, 1);
}

bool Socket::ConfineToAdapter(uint32_t adapterAddress) const
{
    const std::string name = FindAdapterName(adapterAddress).Bytes();
    const auto nameSize = static_cast<socklen_t>(name.size());
    return !name.empty() && setsockopt(GetDescriptor(), SOL_SOCKET, SO_BINDTODEVICE, name.data(), nameSize) == 0 &&
           SetOption(GetDescriptor(), IPPROTO_IP, IP_MULTICAST_IF, in_addr{htonl(adapterAddress)});
}

bool Socket::JoinGroup(uint32_t group, uint32_t adapterAddress) const
{
    return SetOption(GetDescriptor(), IPPROTO_IP, IP_MULTICAST_ALL, 0) &&
           SetOption(GetDescriptor(), IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{{htonl(group)}, {htonl(adapterAddress)}});
}

bool Socket::Listen() const
{
    return listen(GetDescriptor(), SOMAXCONN) == 0;
}

Socket Socket::Accept(Endpoint& peer) const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int accepted =
        RetryOnSignal([&] { return accept4(GetDescriptor(), Generic(address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC); });
    peer = FromSystem(address);
    return Socket(Descriptor(accepted));
}

bool Socket::StartConnect(Endpoint remote) const
{
    // The system would take 0.0.0.0 for this machine.
    if (remote.address == kAnyAddress)
    {
        errno = EADDRNOTAVAIL;
        return false;
    }
    sockaddr_in address = ToSystem(remote);
    return connect(GetDescriptor(), Generic(address), sizeof address) == 0 || errno == EINPROGRESS;
}

bool Socket::FinishConnect() const
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(GetDescriptor(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return false;
    // A connection that the peer reset at once did succeed; its reader finds the end.
    if (error == ECONNRESET || error == EPIPE)
        return true;
    // A socket that retries a dead local port can end up connected to itself.
    if (error == 0 && GetPeerEndpoint() == GetLocalEndpoint())
        error = ECONNREFUSED;
    errno = error;
    return error == 0;
}

Socket::ConnectStage Socket::AskConnect(Endpoint remote) const
{
    sockaddr_in address = ToSystem(remote);
    if (connect(GetDescriptor(), Generic(address), sizeof address) != 0 && errno != EISCONN)
        return errno == EALREADY || errno == EINPROGRESS ? ConnectStage::Connecting : ConnectStage::Failed;
    // As in FinishConnect.
    if (GetPeerEndpoint() != GetLocalEndpoint())
        return ConnectStage::Connected;
    (void)Disconnect();
    errno = ECONNREFUSED;
    return ConnectStage::Failed;
}

// An address of no family dissolves the association (connect(2)).
bool Socket::Disconnect() const
{
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    return connect(GetDescriptor(), &none, sizeof none) == 0;
}

IoResult Socket::Send(const void* data, size_t size) const
{
    return ToResult(RetryOnSignal([&] { return send(GetDescriptor(), data, size, MSG_NOSIGNAL); }));
}

IoResult Socket::Send(std::span<const SendPiece> pieces) const
{
    return SendMessage(GetDescriptor(), {}, pieces);
}

IoResult Socket::Receive(void* data, size_t size) const
{
    const ssize_t count = RetryOnSignal([&] { return recv(GetDescriptor(), data, size, 0); });
    return count == 0 && size > 0 ? IoResult{IoStatus::Closed} : ToResult(count);
}

IoResult Socket::SendTo(std::span<const SendPiece> pieces, Endpoint remote, uint32_t source) const
{
    if (pieces.size() > kMaxPiecesPerCall)
        return {IoStatus::Failed, 0, errno = EMSGSIZE};

    sockaddr_in address = ToSystem(remote);
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;

    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(in_pktinfo))> control{};
    if (source != kAnyAddress)
    {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(source);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    return SendMessage(GetDescriptor(), message, pieces);
}

IoResult Socket::SendTo(const void* data, size_t size, Endpoint remote) const
{
    const SendPiece piece(static_cast<const uint8_t*>(data), size);
    return SendTo({&piece, 1}, remote);
}

IoResult Socket::ReceiveFrom(void* data, size_t size, Endpoint& sender, uint32_t* dropsSoFar) const
{
    sockaddr_in address{};
    iovec piece{data, size};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(uint32_t))> control{};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const IoResult result = ToResult(RetryOnSignal([&] { return recvmsg(GetDescriptor(), &message, MSG_TRUNC); }));
    sender = FromSystem(address);
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); dropsSoFar && header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL)
            std::memcpy(dropsSoFar, CMSG_DATA(header), sizeof *dropsSoFar);
    return result.count > size ? IoResult{IoStatus::Failed, 0, errno = EMSGSIZE} : result;
}

size_t Socket::ReceiveBatch(std::span<DatagramSlot> slots, uint32_t* dropsSoFar) const
{
    constexpr size_t kMaxBatch = 64;
    using Control = std::array<char, CMSG_SPACE(sizeof(uint32_t))>;
    const size_t count = std::min(slots.size(), kMaxBatch);
    std::array<sockaddr_in, kMaxBatch> addresses{};
    std::array<iovec, kMaxBatch> pieces{};
    alignas(cmsghdr) std::array<Control, kMaxBatch> controls{};
    std::array<mmsghdr, kMaxBatch> messages{};
    for (size_t index = 0; index < count; ++index)
    {
        pieces[index] = {slots[index].room.data(), slots[index].room.size()};
        msghdr& message = messages[index].msg_hdr;
        message.msg_name = &addresses[index];
        message.msg_namelen = sizeof addresses[index];
        message.msg_iov = &pieces[index];
        message.msg_iovlen = 1;
        message.msg_control = controls[index].data();
        message.msg_controllen = controls[index].size();
    }
    const int received = RetryOnSignal([&] {
        return recvmmsg(GetDescriptor(), messages.data(), static_cast<unsigned>(count), MSG_TRUNC | MSG_DONTWAIT, nullptr);
    });
    for (int index = 0; index < received; ++index)
    {
        slots[index].size = messages[index].msg_len;
        slots[index].sender = FromSystem(addresses[index]);
        msghdr& message = messages[index].msg_hdr;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); dropsSoFar && header; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL)
                std::memcpy(dropsSoFar, CMSG_DATA(header), sizeof *dropsSoFar);
    }
    return received > 0 ? static_cast<size_t>(received) : 0;
}

} // namespace platform
