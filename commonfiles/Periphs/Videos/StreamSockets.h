// What the streams that speak a camera's own protocol over plain TCP connections share: a connection that is tried at most
// once a second, and a reply gathered over as many reads as it takes until it is whole, then judged by its marker.
//
// Both belong to the stream's thread, which reads the socket itself (CQVSocket::SetReader) and sleeps until bytes arrive or
// the pause or the time-out that they name runs out.
#pragma once

#include "Network/QVSocket.h"
#include "System/QVTimeout.h"

#include <functional>

class CQVThread;

class PacedConnection
{
public:
    static constexpr uint32_t kConnectTimeoutMs = 5000;
    static constexpr uint32_t kRetryPauseMs = 1000;

    explicit PacedConnection(CQVThread& reader);

    // False while the pause after a failed attempt runs (the thread wakes at its end) and when this attempt fails.
    [[nodiscard]] bool Connect(std::string_view host, uint16_t port);
    void Close() { m_socket.Close(); }
    void AllowAtOnce() { m_pause.Start(0); } // for a new session

    // Hands what the reader has taken in to the ring; at the start of every step while open.
    void ReceiveWaiting() { m_socket.ReceiveWaiting(); }
    CQVSocket& GetSocket() { return m_socket; }

private:
    CQVThread& m_reader;
    CQVSocket m_socket;
    CQVTimeout m_pause;
};

class MarkedReply
{
public:
    static constexpr uint32_t kTimeoutMs = 5000;
    static constexpr size_t kLongestReply = 64 * 1024;

    enum class Outcome
    {
        Waiting,
        Found,  // the reply is whole and holds the marker
        Refused // a whole reply without the marker, one too long to be a reply, the time-out or the end of the connection
    };

    // Whether what was gathered is a whole reply, which is then judged.
    using WholeTest = std::function<bool(std::string_view gathered)>;

    // Forgets what was gathered and starts the time-out.
    void Expect(std::string_view marker, WholeTest isWhole);

    // Takes what waits on the socket; while waiting, the thread wakes at the time-out at the latest.
    [[nodiscard]] Outcome Read(CQVSocket& socket, CQVThread& thread);

    std::string_view GetText() const { return m_gathered.GetText(); }

private:
    std::string m_marker;
    WholeTest m_isWhole;
    CQVBuffer m_gathered;
    CQVTimeout m_timeout;
};
