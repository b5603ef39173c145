// The other end of a TCP connection on loopback, played by the test itself. Every call blocks, for kPatience at most.
#pragma once

#include "support/Wait.h"

#include <string>
#include <string_view>

namespace test
{

class TcpPeer
{
public:
    static TcpPeer ConnectTo(uint16_t port);
    // From one of loopback's many addresses, such as 127.0.0.2, so that one test can play peers of several addresses.
    static TcpPeer ConnectFrom(const char* localAddress, uint16_t port);

    explicit TcpPeer(int descriptor = -1);
    TcpPeer(TcpPeer&& other) noexcept;
    TcpPeer& operator=(TcpPeer&& other) noexcept;
    ~TcpPeer() { Close(); }

    bool IsOpen() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; } // for the options of a test
    uint16_t LocalPort() const;
    void Close();
    void Reset(); // closes with a TCP reset in place of an orderly end

    bool Send(std::string_view bytes) const;

    // Each gives what it has when the connection ends first.
    std::string Receive(size_t count) const;
    std::string ReceiveUntil(std::string_view ending) const;
    std::string ReceiveHeader() const { return ReceiveUntil("\r\n\r\n"); }
    std::string ReceiveToEnd() const { return Receive(std::string::npos); }

    // True once the other end has closed the connection with nothing more to read; false when `within` passes first.
    bool IsClosedByOtherEnd(std::chrono::milliseconds within = kPatience) const;

private:
    friend class TcpListener;

    int m_descriptor;
};

// Connections are established as soon as they are made, whether or not they are accepted.
class TcpListener
{
public:
    TcpListener();
    explicit TcpListener(int backlog, uint16_t port = 0); // with 0, one connection that is not accepted makes the next ones hang
    static TcpListener OnPort(uint16_t port);             // such as that of a peer that comes back; not open when it is taken

    uint16_t Port() const { return m_socket.LocalPort(); }
    TcpPeer Accept() const;
    bool HasWaiting() const; // a connection that Accept would give at once
    void Interrupt() const;  // a waiting Accept gives a peer that is not open

private:
    TcpPeer m_socket;
};

} // namespace test
