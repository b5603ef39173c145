// IPv4 sockets: a TCP connection, a listener and a datagram socket. Each belongs to one thread, which alone closes it; only the
// byte counters may be read from another. Reads never wait. Connecting and sending wait for a bounded time, and end at once when
// the interrupt descriptor (the owner thread's stop) becomes readable.
#pragma once

#include "monitor/commonfiles/System/QVObject.h"
#include "monitor/commonfiles/System/QVStat.h"
#include "monitor/commonfiles/System/QVTimeout.h"
#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"
#include "platform/Socket.h"

#include <atomic>
#include <memory>

namespace Monitor
{

struct TPeerAddress
{
    std::string address;
    uint16_t port = 0;
    uint16_t localPort = 0;
};

class CQVBaseSocket : public CQVObject
{
public:
    const char* GetClassName() const override { return "CQVBaseSocket"; }

    bool IsOpen() const { return m_socket.IsOpen(); }
    int GetDescriptor() const { return m_socket.GetDescriptor(); }
    const TPeerAddress& GetPeer() const { return m_peer; }
    CQVBandwidth& GetBandwidth() { return m_bandwidth; }

    void SetInterrupt(int descriptor) { m_interrupt = descriptor; }

    // Nothing when the name does not resolve, or on an interrupt.
    std::optional<uint32_t> ResolveHostAddress(std::string_view host) const;

protected:
    bool IsInterrupted() const;
    void Release(const char* logText);

    platform::Socket m_socket;
    TPeerAddress m_peer;
    CQVBandwidth m_bandwidth;
    std::atomic<int> m_interrupt = platform::kNoDescriptor;
};

class CQVTCPSocket : public CQVBaseSocket
{
public:
    static constexpr int64_t kConnectTimeoutMs = 5000;
    static constexpr int64_t kSendTimeoutMs = 60'000; // without the peer taking a byte
    static constexpr size_t kMostAvailable = 1 << 20;

    enum class Take
    {
        Peek,
        Remove
    };

    ~CQVTCPSocket() override { CQVTCPSocket::Close(); }
    const char* GetClassName() const override { return "CQVTCPSocket"; }

    [[nodiscard]] bool Create();
    [[nodiscard]] bool Connect(const std::string& host, uint16_t port); // after Create; after a failure, Close
    virtual bool Attach(platform::Socket socket, const TPeerAddress& peer);
    virtual void Close();

    bool IsConnected() const { return m_connected; }
    bool IsClosedByPeer() const { return m_closedByPeer; } // it may have stopped sending only, and still be reading
    bool HasSendError() const { return m_sendError; }
    uint64_t GetConnectTime() const { return m_connectTime; } // a FileTime; 0 unless the connection was accepted

    bool Send(std::string_view bytes);
    int64_t GetLastSentMs() const { return m_lastSentMs; } // when the peer last took a byte, on the platform's ticks; 0 before

    // All that has come and has not been removed, up to kMostAvailable. The view lasts until the next read.
    std::string_view Peek();
    size_t GetAvailable() { return Peek().size(); }
    std::optional<std::string> Receive(size_t count, Take take = Take::Remove); // all of them or nothing
    [[nodiscard]] bool ReceiveExact(CQVBuffer& buffer, size_t count, Take take = Take::Remove);
    size_t ReceiveAvailable(CQVBuffer& buffer, Take take = Take::Remove);

    // What to sleep on until more has come; none when nothing more will be read.
    int GetReadDescriptor() const;
    bool WaitForData(const CQVTimeout& limit) { return !m_closedByPeer && WaitFor(Readiness::Read, limit); }

protected:
    enum class Readiness
    {
        Read,
        Write
    };

    // After IoStatus::WouldBlock, m_awaited tells what must come first.
    virtual platform::IoResult ReadSome(std::span<char> bytes);
    virtual platform::IoResult WriteSome(std::string_view bytes);
    virtual const char* GetLayerName() const { return "tcp"; }

    bool WaitFor(Readiness readiness, const CQVTimeout& limit) const;

    Readiness m_awaited = Readiness::Write;

private:
    void SetConnected(const TPeerAddress& peer);
    bool WaitConnect() const;

    CQVBuffer m_received;
    bool m_connected = false;
    bool m_closedByPeer = false;
    bool m_sendError = false;
    std::atomic<int64_t> m_lastSentMs = 0;
    uint64_t m_connectTime = 0;
};

class CQVTCPServer : public CQVBaseSocket
{
public:
    ~CQVTCPServer() override { Close(); }
    const char* GetClassName() const override { return "CQVTCPServer"; }

    [[nodiscard]] bool Listen(uint16_t port); // on every address
    void Close();                             // drops the accepted sockets too

    // Takes over one waiting connection and adds it to the accepted sockets. Null when there is none; errno says why.
    CQVTCPSocket* Accept();

protected:
    virtual std::shared_ptr<CQVTCPSocket> CreateSocket(const TPeerAddress& peer); // null refuses the connection

    CQVList<std::shared_ptr<CQVTCPSocket>> m_accepted; // oldest first
};

class CQVUDPSocket : public CQVBaseSocket
{
public:
    ~CQVUDPSocket() override { Close(); }
    const char* GetClassName() const override { return "CQVUDPSocket"; }

    // Port 0: any. With a multicast group, it is joined until Close. No interface address: every interface.
    bool Open(uint16_t port = 0, const std::string& group = {}, const std::string& interfaceAddress = {});
    void Close() { Release("udp close"); }

    bool Send(std::string_view datagram, platform::Endpoint remote);
    std::optional<platform::Endpoint> Receive(CQVBuffer& datagram); // answers the sender
};

} // namespace Monitor
