// IPv4 sockets. Every one is non-blocking and close-on-exec: a thread waits for it with platform/Poll.h. A failed call leaves its
// reason in errno. Sending and receiving may run on two threads at once; Close may not run beside either.
#pragma once

#include "platform/Poll.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform
{

// Addresses are numbers in host order: 10.0.0.1 is 0x0A000001.
inline constexpr uint32_t kAnyAddress = 0;
inline constexpr uint32_t kLoopbackAddress = 0x7F000001;
inline constexpr uint32_t kBroadcastAddress = 0xFFFFFFFF;

struct Endpoint
{
    uint32_t address = kAnyAddress;
    uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

std::string FormatAddress(uint32_t address);

// Exactly four decimal numbers from 0 to 255. Leading zeros are allowed and do not mean octal.
std::optional<uint32_t> ParseAddress(std::string_view text);

// A dotted address, or the first IPv4 address of a name. The resolver can take many seconds, so `giveUp` is asked every few
// milliseconds and ends the wait.
std::optional<uint32_t> ResolveHost(std::string_view host, const std::function<bool()>& giveUp = {});

std::string LocalHostName(); // empty on failure

// Lifts the limit on open descriptors as far as this user may.
bool RaiseDescriptorLimit();

enum class IoStatus
{
    Done,
    WouldBlock,
    Closed, // the peer will send nothing more
    Failed
};

struct IoResult
{
    IoStatus status = IoStatus::Failed;
    size_t count = 0;
    int error = 0; // errno, when it failed

    bool IsDone() const { return status == IoStatus::Done; }
};

using SendPiece = std::span<const uint8_t>;

// Room for one datagram of a batch, and what came into it.
struct DatagramSlot
{
    std::span<uint8_t> room;
    size_t size = 0; // more than the room: the datagram did not fit, and is dropped
    Endpoint sender;
};

class Socket
{
public:
    Socket() = default;
    explicit Socket(Descriptor descriptor) : m_descriptor(std::move(descriptor)) {}

    // Not open when the system refuses.
    static Socket Tcp();
    static Socket Udp();

    bool IsOpen() const { return m_descriptor.IsOpen(); }
    int GetDescriptor() const { return m_descriptor.Get(); }
    void Close() { m_descriptor.Reset(); }

    // Ends both directions, after what is already queued, and wakes every thread that waits on the socket. Safe from any thread.
    void Shutdown() const;
    void StopReceiving() const; // the receiving direction only
    void StopSending() const;   // the sending direction only
    // Ends a connection at once with a reset: what is still queued is dropped, and the peer sees the end without reading it
    // first. Safe from any thread; the descriptor stays open until Close.
    void Reset() const;

    [[nodiscard]] bool Bind(Endpoint local) const;
    // Binds to this address of the machine and to a free port that the system chooses and that the socket keeps from one
    // connect to the next, which spares the system its search for a port at each (a socket bound to port 0 gives it back
    // whenever a connection ends). It sets SetReuseAddress, which lets another socket that sets it bind the same pair.
    [[nodiscard]] bool BindKeepingPort(uint32_t address) const;
    Endpoint GetLocalEndpoint() const;
    Endpoint GetPeerEndpoint() const;

    bool SetReuseAddress() const;
    bool SetNoDelay() const;
    // Probes a connection that has been quiet for `idleS`, every `intervalS`, and ends it after `probes` unanswered ones, so
    // that a peer that went away without a word (a phone out of coverage, a machine switched off) does not hold it for ever.
    bool SetKeepAlive(int idleS, int intervalS, int probes) const;
    bool SetReceiveBufferSize(int bytes) const; // the system may grant less
    int GetReceiveBufferSize() const;           // what it granted, in bytes of data; 0 when it cannot tell
    bool CountDrops() const;                    // then ReceiveFrom tells how many datagrams a full buffer has cost
    bool SetSendBufferSize(int bytes) const;
    bool SetTimeToLive(int hops) const;
    bool SetMulticastTimeToLive(int hops) const;
    bool AllowBroadcast() const;

    // Confines the socket to the adapter that has this address, in both directions. Unlike a socket bound to the address itself,
    // it still hears broadcasts and multicasts. False when no adapter has the address.
    bool ConfineToAdapter(uint32_t adapterAddress) const;

    // The socket then hears this group only. Closing it leaves the group.
    bool JoinGroup(uint32_t group, uint32_t adapterAddress = kAnyAddress) const;

    [[nodiscard]] bool Listen() const;

    // Not open when nobody is waiting (errno is EAGAIN) or on failure.
    Socket Accept(Endpoint& peer) const;

    // Begins to connect. Once the socket is writable, FinishConnect tells whether it worked.
    [[nodiscard]] bool StartConnect(Endpoint remote) const;
    [[nodiscard]] bool FinishConnect() const;
    // How the connection that StartConnect began to `remote` stands, asked by connecting again, which does not wait. A failure
    // leaves its reason in errno, and the socket may then connect again as a new one would, so that a caller that tries often
    // needs no new descriptor for each try.
    enum class ConnectStage
    {
        Connected,
        Connecting,
        Failed
    };
    ConnectStage AskConnect(Endpoint remote) const;
    // Ends a connection or an attempt of a TCP socket, which may then connect again in the same way.
    [[nodiscard]] bool Disconnect() const;

    // Each may take fewer bytes than it is offered. None raises SIGPIPE.
    IoResult Send(const void* data, size_t size) const;
    IoResult Send(std::span<const SendPiece> pieces) const;
    IoResult Receive(void* data, size_t size) const;

    // One datagram made of all the pieces. `source` chooses among the machine's addresses.
    IoResult SendTo(std::span<const SendPiece> pieces, Endpoint remote, uint32_t source = kAnyAddress) const;
    IoResult SendTo(const void* data, size_t size, Endpoint remote) const;

    // One datagram. One that does not fit is dropped and reported as EMSGSIZE.
    IoResult ReceiveFrom(void* data, size_t size, Endpoint& sender, uint32_t* dropsSoFar = nullptr) const;

    // As many datagrams as wait, up to one a slot, in one call: how many slots it filled, 0 when none waits or on an error.
    size_t ReceiveBatch(std::span<DatagramSlot> slots, uint32_t* dropsSoFar = nullptr) const;

private:
    Descriptor m_descriptor;
};

} // namespace platform
