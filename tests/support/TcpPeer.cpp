/*
 * Wraps blocking TCP sockets on loopback for tests that play one end of a connection. A descriptor
 * of -1 stands for a closed peer, and failed connects, binds and accepts end in that state instead
 * of throwing, so callers check for it. The listener holds its socket as a peer too, and thereby
 * gets the same time-outs and closing.
 */
#include "support/TcpPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace test
{
namespace
{

int OpenSocket()
{
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

sockaddr_in Loopback(uint16_t port)
{
    return {AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
}

// A call with a time-out is not restarted after a signal.
template <class Call>
auto Uninterrupted(Call call)
{
    // Only EINTR repeats the call; a time-out comes back as an error with another errno, so it
    // ends the wait.
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

} // namespace

// Takes ownership of the descriptor. With -1 the options fail without effect, and the peer is
// simply closed.
TcpPeer::TcpPeer(int descriptor) : m_descriptor(descriptor)
{
    const timeval patience{std::chrono::duration_cast<std::chrono::seconds>(kPatience).count(), 0};
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    // Small writes leave at once instead of waiting to be merged with later ones.
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TcpPeer::TcpPeer(TcpPeer&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

TcpPeer& TcpPeer::operator=(TcpPeer&& other) noexcept
{
    Close();
    m_descriptor = std::exchange(other.m_descriptor, -1);
    return *this;
}

TcpPeer TcpPeer::ConnectTo(uint16_t port)
{
    TcpPeer peer(OpenSocket());
    const sockaddr_in address = Loopback(port);
    if (connect(peer.m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        peer.Close();
    return peer;
}

TcpPeer TcpPeer::ConnectFrom(const char* localAddress, uint16_t port)
{
    TcpPeer peer(OpenSocket());
    // Port 0 lets the system choose the local port; only the address is fixed, such as 127.0.0.2.
    sockaddr_in local = Loopback(0);
    inet_pton(AF_INET, localAddress, &local.sin_addr);
    const sockaddr_in address = Loopback(port);
    if (bind(peer.m_descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        connect(peer.m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        peer.Close();
    return peer;
}

bool TcpPeer::IsClosedByOtherEnd(std::chrono::milliseconds within) const
{
    pollfd wanted{m_descriptor, POLLIN, 0};
    char byte = 0;
    // poll also wakes for data and for errors, so recv decides: 0 is an orderly close, 1 means
    // that data was waiting, and -1 is an error such as a reset.
    return Uninterrupted([&] { return poll(&wanted, 1, static_cast<int>(within.count())); }) == 1 &&
           Uninterrupted([&] { return recv(m_descriptor, &byte, 1, MSG_DONTWAIT); }) == 0;
}

uint16_t TcpPeer::LocalPort() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

void TcpPeer::Close()
{
    if (IsOpen())
        close(std::exchange(m_descriptor, -1));
}

void TcpPeer::Reset()
{
    if (!IsOpen())
        return;
    // Lingering for zero seconds makes close drop unsent data and send a reset, where a plain
    // close would end the connection in order.
    const linger abort{.l_onoff = 1, .l_linger = 0};
    setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close();
}

bool TcpPeer::Send(std::string_view bytes) const
{
    while (!bytes.empty())
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE could end the
        // test program. One send may take only part of the bytes, hence the loop.
        const ssize_t count = Uninterrupted([&] { return send(m_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

std::string TcpPeer::Receive(size_t count) const
{
    std::string received;
    std::array<char, 65536> chunk;
    while (received.size() < count)
    {
        // Never asks for more than is still missing, so later bytes stay in the socket: for
        // 100000, at most 65536 first, then the rest.
        const size_t wanted = std::min(chunk.size(), count - received.size());
        const ssize_t got = Uninterrupted([&] { return recv(m_descriptor, chunk.data(), wanted, 0); });
        // A close, a time-out or an error ends the loop, and the caller gets what came before it,
        // which may be shorter than count.
        if (got <= 0)
            break;
        received.append(chunk.data(), static_cast<size_t>(got));
    }
    return received;
}

std::string TcpPeer::ReceiveUntil(std::string_view ending) const
{
    std::string received;
    // Reads byte by byte so that nothing after the ending is consumed. The "?" only lets the loop
    // begin and is replaced before anything is appended; an empty read ends it without the ending.
    for (std::string next = "?"; !next.empty() && !received.ends_with(ending); received += next)
        next = Receive(1);
    return received;
}

TcpListener::TcpListener() : TcpListener(SOMAXCONN) {}

TcpListener TcpListener::OnPort(uint16_t port)
{
    return TcpListener(SOMAXCONN, port);
}

TcpListener::TcpListener(int backlog, uint16_t port) : m_socket(OpenSocket())
{
    const int on = 1; // the port of a peer that has just ended may still have connections that linger
    if (port != 0)
        setsockopt(m_socket.m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(port);
    if (bind(m_socket.m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_socket.m_descriptor, backlog) != 0)
        m_socket.Close();
}

TcpPeer TcpListener::Accept() const
{
    // accept obeys the receive time-out set on m_socket; when it fails, its -1 becomes a closed
    // peer.
    return TcpPeer(Uninterrupted([&] { return accept4(m_socket.m_descriptor, nullptr, nullptr, SOCK_CLOEXEC); }));
}

bool TcpListener::HasWaiting() const
{
    pollfd wanted{m_socket.m_descriptor, POLLIN, 0};
    // poll returns 1 for an error alone as well, so POLLIN is checked too.
    return Uninterrupted([&] { return poll(&wanted, 1, 0); }) == 1 && (wanted.revents & POLLIN) != 0;
}

void TcpListener::Interrupt() const
{
    // On Linux this wakes a thread blocked in Accept, which then gets a closed peer. Closing the
    // descriptor instead would not wake it, and its number could be reused meanwhile.
    shutdown(m_socket.m_descriptor, SHUT_RDWR);
}

} // namespace test
