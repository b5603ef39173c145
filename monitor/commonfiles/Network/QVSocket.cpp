#include "monitor/commonfiles/Network/QVSocket.h"

#include "monitor/commonfiles/System/QVDateTime.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "platform/Clock.h"

#include <array>

namespace Monitor
{
namespace
{
constexpr int kLongestWaitMs = 250; // a limit follows the tick count, which poll does not
constexpr size_t kLongestDatagram = 65'507;
constexpr int kDatagramBufferSize = 512 << 10;
} // namespace

using platform::IoStatus;

std::optional<uint32_t> CQVBaseSocket::ResolveHostAddress(std::string_view host) const
{
    return platform::ResolveHost(host, [this] { return IsInterrupted(); });
}

bool CQVBaseSocket::IsInterrupted() const
{
    return platform::WaitReadable(m_interrupt, 0) == platform::WaitResult::Ready;
}

void CQVBaseSocket::Release(const char* logText)
{
    if (IsOpen())
        LogInfo("socket", "%s", logText);
    m_socket.Close();
    m_peer = {};
}

bool CQVTCPSocket::Create()
{
    if (IsOpen())
        return false;
    m_socket = platform::Socket::Tcp();
    if (IsOpen())
        LogInfo("socket", "tcp create");
    return IsOpen();
}

bool CQVTCPSocket::Connect(const std::string& host, uint16_t port)
{
    if (!IsOpen() || m_connected)
        return m_connected;
    const auto address = ResolveHostAddress(host);
    if (address && m_socket.StartConnect({*address, port}) && WaitConnect())
        SetConnected({host, port});
    LogInfo("socket", m_connected ? "tcp connect to %s:%d" : "failed to tcp connect to %s:%d", host.c_str(), port);
    return m_connected;
}

bool CQVTCPSocket::WaitConnect() const
{
    return WaitFor(Readiness::Write, CQVTimeout(kConnectTimeoutMs)) && m_socket.FinishConnect();
}

bool CQVTCPSocket::Attach(platform::Socket socket, const TPeerAddress& peer)
{
    if (!socket.IsOpen())
        return false;
    LogInfo("socket", "accept tcp connection from %s:%d", peer.address.c_str(), peer.port);
    m_socket = std::move(socket);
    m_connectTime = GetSystemFileTime();
    SetConnected(peer);
    return true;
}

void CQVTCPSocket::SetConnected(const TPeerAddress& peer)
{
    m_peer = peer;
    m_connected = true;
    m_closedByPeer = false;
    m_sendError = false;
}

void CQVTCPSocket::Close()
{
    Release("tcp close");
    m_connected = false;
    m_received.Clear();
}

bool CQVTCPSocket::WaitFor(Readiness readiness, const CQVTimeout& limit) const
{
    // A socket is looked at once even when the time is already up: a thread that a busy machine held up until then must not
    // fail a connection or a read that is ready.
    const auto wait = readiness == Readiness::Read ? platform::WaitReadable : platform::WaitWritable;
    do
        if (const auto result = wait(GetDescriptor(), limit.GetWaitMs(kLongestWaitMs), m_interrupt);
            result != platform::WaitResult::TimedOut)
            return result == platform::WaitResult::Ready;
    while (!limit.IsExpired());
    return false;
}

platform::IoResult CQVTCPSocket::ReadSome(std::span<char> bytes)
{
    return m_socket.Receive(bytes.data(), bytes.size());
}

platform::IoResult CQVTCPSocket::WriteSome(std::string_view bytes)
{
    m_awaited = Readiness::Write;
    return m_socket.Send(bytes.data(), bytes.size());
}

bool CQVTCPSocket::Send(std::string_view bytes)
{
    CQVTimeout limit(kSendTimeoutMs);
    while (m_connected && !m_sendError && !bytes.empty())
    {
        const platform::IoResult result = WriteSome(bytes);
        if (result.IsDone())
        {
            m_bandwidth.AddSent(result.count);
            bytes.remove_prefix(result.count);
            limit.Restart();
            m_lastSentMs = platform::TickMs();
        }
        else if (result.status != IoStatus::WouldBlock || !WaitFor(m_awaited, limit))
        {
            LogDebug("socket", "%s send error %d", GetLayerName(), result.error);
            m_sendError = true;
        }
    }
    return m_connected && !m_sendError;
}

std::string_view CQVTCPSocket::Peek()
{
    std::array<char, 16 << 10> block;
    while (GetReadDescriptor() != platform::kNoDescriptor)
    {
        const platform::IoResult result = ReadSome(block);
        if (result.status == IoStatus::WouldBlock)
            break;
        m_closedByPeer = !result.IsDone() || !m_received.Append({block.data(), result.count});
        if (m_closedByPeer)
            LogInfo("socket", "tcp closed by peer");
    }
    return m_received.View();
}

int CQVTCPSocket::GetReadDescriptor() const
{
    return m_connected && !m_closedByPeer && m_received.GetSize() < kMostAvailable ? GetDescriptor() : platform::kNoDescriptor;
}

std::optional<std::string> CQVTCPSocket::Receive(size_t count, Take take)
{
    if (GetAvailable() < count)
        return std::nullopt;
    if (take == Take::Peek)
        return m_received.ReadStringAt(0, count);
    m_bandwidth.AddReceived(count);
    return m_received.TakeHead(count);
}

bool CQVTCPSocket::ReceiveExact(CQVBuffer& buffer, size_t count, Take take)
{
    const auto bytes = Receive(count, take);
    if (bytes)
        buffer.Clear();
    return bytes && buffer.Append(*bytes);
}

size_t CQVTCPSocket::ReceiveAvailable(CQVBuffer& buffer, Take take)
{
    const size_t count = GetAvailable();
    return count > 0 && ReceiveExact(buffer, count, take) ? count : 0;
}

bool CQVTCPServer::Listen(uint16_t port)
{
    if (IsOpen())
        return false;
    platform::Socket socket = platform::Socket::Tcp();
    socket.SetReuseAddress();
    if (!socket.Bind({platform::kAnyAddress, port}))
    {
        LogInfo("socket", "failed to tcp create port %d", port);
        return false;
    }
    if (!socket.Listen())
    {
        LogInfo("socket", "failed to tcp listen");
        return false;
    }
    m_socket = std::move(socket);
    m_peer.localPort = port;
    LogInfo("socket", "tcp listen port %d", port);
    return true;
}

void CQVTCPServer::Close()
{
    Release("tcp close");
    m_accepted.clear();
}

CQVTCPSocket* CQVTCPServer::Accept()
{
    platform::Endpoint remote;
    platform::Socket accepted = m_socket.Accept(remote);
    if (!accepted.IsOpen())
        return nullptr;
    const TPeerAddress peer{platform::FormatAddress(remote.address), remote.port, m_peer.localPort};
    auto socket = CreateSocket(peer);
    if (!socket)
        return nullptr; // refused, and closed as `accepted` goes
    return socket->Attach(std::move(accepted), peer) ? m_accepted.emplace_back(std::move(socket)).get() : nullptr;
}

std::shared_ptr<CQVTCPSocket> CQVTCPServer::CreateSocket(const TPeerAddress&)
{
    return std::make_shared<CQVTCPSocket>();
}

bool CQVUDPSocket::Open(uint16_t port, const std::string& group, const std::string& interfaceAddress)
{
    if (IsOpen())
        return false;
    platform::Socket socket = platform::Socket::Udp();
    socket.SetReceiveBufferSize(kDatagramBufferSize);
    LogInfo("socket", "udp create port %d", port);

    // A socket that is bound to one of the machine's addresses would hear no multicast.
    const auto local = interfaceAddress.empty() ? platform::kAnyAddress : platform::ParseAddress(interfaceAddress);
    if (!local || !socket.Bind({group.empty() ? *local : platform::kAnyAddress, port}))
    {
        LogInfo("socket", "failed to udp create port %d", port);
        return false;
    }
    if (const auto groupAddress = platform::ParseAddress(group))
    {
        LogInfo("socket", "join udp multicast %s", group.c_str());
        socket.JoinGroup(*groupAddress, *local);
    }
    m_socket = std::move(socket);
    m_peer.localPort = m_socket.GetLocalEndpoint().port;
    return true;
}

bool CQVUDPSocket::Send(std::string_view datagram, platform::Endpoint remote)
{
    if (remote.address == platform::kBroadcastAddress)
        m_socket.AllowBroadcast();
    const bool sent = m_socket.SendTo(datagram.data(), datagram.size(), remote).IsDone();
    if (sent)
        m_bandwidth.AddSent(datagram.size());
    return sent;
}

std::optional<platform::Endpoint> CQVUDPSocket::Receive(CQVBuffer& datagram)
{
    platform::Endpoint sender;
    datagram.SetSize(kLongestDatagram);
    const platform::IoResult result = m_socket.ReceiveFrom(datagram.Span().data(), datagram.GetSize(), sender);
    datagram.SetSize(result.count);
    m_bandwidth.AddReceived(result.count);
    return result.IsDone() ? std::optional(sender) : std::nullopt;
}

} // namespace Monitor
