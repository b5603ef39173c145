// The one TCP endpoint: an outgoing connection, a listener, or a session that a listener accepted and owns.
//
// The thread "CQVSocket(TCP read)" moves what arrives into a ring, and the owner takes it from there without ever blocking. The
// owner sleeps between arrivals by naming the socket once, which holds across reconnections:
//
//     m_thread.WakeOn(m_socket.GetWakeSource());
//
// Sending happens on the caller's thread. Any thread may send or close; one thread at a time takes bytes out and uses the typed
// writers.
//
// The listen thread calls the listener's CreateAcceptedSocket and OnAttached, and a session's own thread its handlers, so a
// socket must be closed while all of it is whole, by its most derived Close: delete does that before any destructor runs
// (CQVStopFirst). A session, which its listener or whoever detached it owns, therefore writes no destructor to close itself,
// and a class that runs a thread of its own on the socket stops it in its Close. A socket that lives inside another object or
// on the stack is not ended by delete: its owner closes it, and the transports that live so (this class and the SSL, UDP and
// bubble sockets) still stop, in their own destructors, what their class adds. A listener writes no such destructor: its
// owner stops it.
//
// Lock order: the list of sessions, then a socket's lifecycle, sending and the handle (checked, OrderedMutex.h); under the handle
// only leaves, such as a transport's own lock. The list of sessions comes before any lock of a session, and is never held while
// one is destroyed. A listener's close takes its sessions from the list once its lifecycle lock is let go; a transport that
// closes under that lock is never a listener.
#pragma once

#include "Network/LinkFault.h"
#include "Network/QVAdmission.h"
#include "System/Buffer/QVRotateBuffer.h"
#include "System/Containers/QVAtomic.h"
#include "System/Containers/QVList.h"
#include "System/QVFlowStat.h"
#include "System/QVObject.h"
#include "System/QVTimeout.h"
#include "System/Thread/OrderedMutex.h"
#include "System/Thread/QVStopFirst.h"
#include "System/Thread/QVThread.h"
#include "platform/Socket.h"

#include <optional>
#include <shared_mutex>
#include <vector>

// Once, when the application starts: makes room for many connections.
bool InitSockets();

std::string GetLocalHostName();

// A text of digits and dots as it is; for a name its first IPv4 address, or an empty text.
std::string ResolveHostAddress(std::string_view host);

// For message bodies that are built apart from a socket, in the byte order of the typed writers.
void AppendInt64BigEndian(int64_t value, CQVBuffer& buffer);
void AppendByte(uint8_t value, CQVBuffer& buffer);

class CQVSocket : public CQVStopFirst, public CQVObject
{
public:
    struct TInfos
    {
        uint64_t connectTime = 0; // FILETIME, UTC; for accepted connections only
        std::string address;      // dotted when accepted, otherwise the host as it was given to Connect
        uint16_t port = 0;
        std::string user; // who has logged in on this connection
    };

    // Sessions inherit them from their listener.
    enum Option : unsigned
    {
        kNoDelay = 1,
        // Accepted and ignored: the smallest kernel buffers would throttle video to a few Mbit/s.
        kNoReceiveBuffer = 2,
        kNoSendBuffer = 4
    };

    static constexpr size_t kMaxReceiveRingSize = 5 * 1024 * 1024;

    // A full ring holds the peer back. If it stays full for this long, the connection counts as lost.
    static constexpr uint32_t kOverflowDelayMs = 5000;

    // A send that hands nothing to the system for this long fails: the peer has stopped reading. A viewer that stalls is
    // dropped sooner, so that its session frees its resources; an upload may wait on a server that is busy with what it has.
    static constexpr uint32_t kDefaultSendStallMs = 10000;
    static constexpr uint32_t kViewerSendStallMs = 5000;
    static constexpr uint32_t kUploadSendStallMs = 30000;

    // A logged-in session quiet for this long is probed, every kKeepAliveIntervalS, and ended after kKeepAliveProbes unanswered.
    static constexpr int kKeepAliveIdleS = 60;
    static constexpr int kKeepAliveIntervalS = 10;
    static constexpr int kKeepAliveProbes = 6;

    CQVSocket();
    ~CQVSocket() override;

    std::string_view GetClassName() const override { return "CQVSocket"; }

    [[nodiscard]] bool Create(uint16_t localPort = 0, unsigned options = 0);

    // A listener's port, taken ahead of its start so that nothing can take it in between: the system already queues the
    // connections that come to it, and a Create with the same port keeps this socket, which Listen then serves. Close lets it go.
    // False, with the reason in errno, when the port cannot be had.
    [[nodiscard]] bool Claim(uint16_t port);

    // The time-out covers the name look-up. Close, and a stop of the calling thread, end the wait.
    [[nodiscard]] bool Connect(uint16_t port, std::string_view host, uint32_t timeoutMs);
    LinkFault GetConnectFault() const { return m_connectFault; } // why the last Connect failed; None after one that worked
    [[nodiscard]] virtual bool Listen();
    void Attach(platform::Socket accepted);
    void StartRead();

    // Drops the unread bytes and destroys the sessions. The socket can then be created again.
    virtual void Close();

    // The first half of Close, which never waits: ends the connection and every send or connect that is under way.
    void Interrupt();

    bool IsOpen() const { return m_open; } // from Connect or Attach to Close, whatever the peer does
    bool IsConnected() const { return m_open && !m_stopping && !HasError() && !m_overflow; }
    bool HasError() const { return m_readError || m_sendError; } // what came before the error can still be read
    // The connection ended with a reset from the peer, as a peer that closes with bytes unread makes it: what it was sent last
    // may never have been read.
    bool WasResetByPeer() const { return m_peerReset; }
    bool HasOverflowed() const { return m_overflow; }

    // Sending. True when every byte was handed to the system. A send fails, and ends the connection, when it makes no progress
    // for `stallMs` or is not done within `deadlineMs` (platform::kWaitForever: however long it takes while it moves), when the
    // connection ends, or on a stop of the calling thread. The messages of two threads are never mixed. Sessions take the
    // limits of their listener when they are accepted; any thread may change them, for the sends that begin afterwards.
    void SetSendTimeout(uint32_t stallMs, uint32_t deadlineMs = platform::kWaitForever);
    bool HasSendTimedOut() const { return m_sendTimedOut; }
    bool Send(ByteSpan bytes) { return SendGathered({&bytes, 1}); }
    bool SendGathered(std::span<const ByteSpan> pieces); // one message, without a copy and in few system calls
    bool SendText(std::string_view text) { return Send(AsBytes(text)); }
    bool SendBuffer(const CQVBuffer& buffer) { return Send(buffer); }
    bool SendInt32(int32_t value); // little-endian

    // The typed writers gather big-endian values, which Flush sends.
    void WriteBytes(ByteSpan bytes) { m_output.Append(bytes); }
    void WriteFlag(bool flag);
    void WriteByte(uint8_t value) { m_output.AppendUInt8(value); }
    void WriteInt16(int16_t value);
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteUTF(std::string_view text); // a 16-bit count, then TextToUtf8; cut to what the count can say
    bool Flush();

    // Reading. None of these waits, and with `consume` false they only peek.
    size_t GetAvailable() const { return m_ring.GetAvailable(); }
    size_t Read(MutableByteSpan target, bool consume = true) { return m_ring.Read(target, consume); } // up to its size
    bool ReadAll(CQVBuffer& buffer, bool consume = true);                                             // replaces the content
    bool ReadText(std::string& text, bool consume = true);
    bool AppendAvailable(CQVBuffer& buffer) { return m_ring.AppendTo(buffer) > 0; }
    CQVRotateBuffer& GetReadBuffer() { return m_ring; }

    // These give nothing, and take nothing, until the whole value is there. The raw ones are little-endian.
    std::optional<uint8_t> ReadRaw8(bool consume = true);
    std::optional<uint16_t> ReadRaw16(bool consume = true);
    std::optional<uint32_t> ReadRaw32(bool consume = true);
    std::optional<uint64_t> ReadRaw64(bool consume = true);
    std::optional<uint8_t> ReadByte() { return ReadRaw8(); }
    std::optional<int> ReadFlag(); // 0 or 1, and -1 for a byte that is no flag
    std::optional<int16_t> ReadInt16();
    std::optional<int32_t> ReadInt32();
    std::optional<int64_t> ReadInt64();
    std::optional<std::string> ReadUTF(); // into the server's text, as TextFromUtf8 reads it

    // Notified when bytes arrive and when the connection ends.
    const WakeSource& GetWakeSource() const { return m_ring.GetWakeSource(); }

    // True once `count` bytes are waiting. False at the time-out, at the end of the connection and on a stop of the caller.
    bool WaitForData(size_t count, uint32_t timeoutMs);

    // For a video stream, where waking two threads for every packet is most of the cost: `reader` takes the place of the read
    // thread. It is woken by the socket itself, and must call ReceiveWaiting at the start of every step while the socket is open.
    // May be called at any time and holds across reconnections; null goes back to the read thread. `reader` must outlive Close.
    // ReceiveWaiting answers whether the system may hold more than it took; it does nothing without such a reader.
    void SetReader(CQVThread* reader);
    bool ReceiveWaiting();

    // For such a reader that keeps a buffer of its own: appends what the ring holds, then what the system holds, which skips the
    // ring. True when a further call has more to find: the system may hold more, or the connection has just ended. Without a
    // reader it only empties the ring.
    bool AppendReceived(CQVBuffer& buffer);

    // The sessions of a listener. Hold the lock of the list for a walk: `const auto lock = GetClients().Lock();`.
    using ClientList = CQVList<CQVSocket, std::unique_ptr<CQVSocket>, OrderedRecursiveMutex<LockLevel::SocketSessions>>;
    const ClientList& GetClients() const { return m_clients; }
    ClientList::Position GetClientHead() const { return m_clients.GetHeadPosition(); }
    CQVSocket* GetNextClient(ClientList::Position& position) const { return m_clients.GetNextAt(position); }

    // These three take the lock. A session is closed before it is destroyed.
    void PurgeClients(); // those that are no longer connected
    void RemoveClient(const CQVSocket* client);
    [[nodiscard]] std::unique_ptr<CQVSocket> DetachClient(const CQVSocket* client);
    std::vector<TInfos> GetClientInfos() const;
    bool HasClients() const;

    // Notified when a session is accepted and when one ends.
    const WakeSource& GetClientsWakeSource() const { return *m_clientsChanged; }

    TInfos GetInfos() const { return m_infos.Get(); }
    void SetUser(std::string_view user) { m_infos.Lock()->user = user; }
    platform::Endpoint GetLocalEndpoint() const; // once connected or listening
    platform::Endpoint GetPeerEndpoint() const;
    void TransferFlowStat(CQVFlowStat& total) { m_flowStat.TransferTo(total); }

    void SetOwner(CQVObject* owner) { m_owner = owner; }
    CQVObject* GetOwner() const { return m_owner; }

    // For a listener, before Listen: caps its connections, in all and from one address, and gives each session of a listener
    // whose peers log in kLoginDeadlineMs to prove itself (QVAdmission.h). A connection past the cap of its address is closed
    // as it comes; one past the cap of the listener ends a connection of the address that holds the most, and is closed only
    // when none may give way. The cap of one address counts its sessions that have not logged in, so that many users behind
    // one address are all let in.
    void GuardAdmission(std::string_view logCategory, TAdmissionLimits limits = TAdmissionLimits::FromSetup(),
                        TAdmissionPolicy policy = {});
    void GuardAdmission(std::string_view logCategory, TAdmissionPolicy policy)
    {
        GuardAdmission(logCategory, TAdmissionLimits::FromSetup(), policy);
    }

    // For a session of such a listener, on any thread. Until SetAdmitted, the session must prove itself (a login, or a whole
    // request header) before its deadline, or the listener ends it. RequireAdmission starts the deadline again, unless it runs:
    // from now, or from `sinceTick` (platform::Tick32), read before the read that brought the first byte of what must now be
    // whole, so that the time spent on the messages that came before it in the same read does not lengthen it.
    void SetAdmitted() { m_awaitingAdmission = false; }
    void RequireAdmission();
    void RequireAdmission(uint32_t sinceTick);
    bool IsAwaitingAdmission() const { return m_awaitingAdmission; }

    // For a session whose peer has no password, at each whole message that it delivers: of the peers of one address, the one
    // that has delivered nothing for the longest gives way first.
    void NoteDelivered();

    // For a session that has read a login, on its own thread, before it answers: counts the login under the password rule
    // (QVLoginThrottle.h) and waits, on the platform's clock, until its answer may go. The login has come, so the login deadline
    // holds meanwhile and starts again afterwards. False when the answer must not go, because the connection ended first or a
    // stop of the calling thread cut the wait short: its turn then goes back to the logins after it, and the failure still
    // counts. A peer that has only stopped sending has ended the connection too, since nothing is sent to it any more.
    [[nodiscard]] bool WaitForLoginTurn(std::string_view protocol, std::string_view user, bool succeeded);
    bool IsWaitingForLoginTurn() const { return m_waitingForLoginTurn; }

    // A session that a user's password stands behind (or, where peers have no password, that has delivered a whole message)
    // has no deadline and counts toward the listener's cap only. It makes room for a newcomer only where peers have no password,
    // or where it has been idle for long (QVAdmission.h). The system probes it when it is quiet (kKeepAliveIdleS), so that a
    // peer that went away without a word loses it.
    void SetLoggedIn(bool loggedIn);
    bool IsLoggedIn() const { return m_loggedIn; }
    // Of a session accepted by a listener that guards its admission: its last byte either way, on the platform's ticks.
    int64_t GetLastTrafficMs() const { return m_lastTrafficMs; }

    // Fills the peer record of a new session; every CreateAcceptedSocket calls it.
    void InitAccepted(const platform::Endpoint& peer);

protected:
    explicit CQVSocket(std::string_view readThreadName);

    // On the listen thread. Null refuses the connection.
    virtual std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer);

    // On the listen thread, once the session is connected: the place to start its own thread.
    virtual void OnAttached() {}
    void NotifyListener() const;

    void StopBeforeDestroy() override { Close(); }

    // One attempt each, which never blocks. The handle stays open for as long as they run.
    platform::IoResult Receive(MutableByteSpan target);
    virtual platform::IoResult Transmit(std::span<const ByteSpan> pieces);

    // Takes in what the system holds. True when there may be more.
    bool ReadStep();
    size_t ReceiveChunk(MutableByteSpan target); // what it received; ends the reading at the end of the connection

    // A transport's constructor sets these; null stands for this class's own, which is then called directly, since every read
    // of a stream passes here. They are not virtual functions, because the read thread still runs while the destructors of a
    // derived class do.
    platform::IoResult (*m_receive)(CQVSocket& socket, MutableByteSpan target) = nullptr;
    bool (*m_readStep)(CQVSocket& socket) = nullptr;

    // For the transports that derive from this class. All but the last two need the lifecycle lock.
    const platform::Socket& GetHandle() const { return m_handle; }
    void AdoptHandle(platform::Socket handle);
    void ResumeReader();
    void ParkReader();
    bool AwaitHandle(bool writable, const CQVTimeout& timeout) const; // false at the time-out and on either kind of stop
    bool IsStopping() const { return m_stopping; }
    using HandleMutex = OrderedSharedMutex<LockLevel::SocketHandle>;
    [[nodiscard]] std::shared_lock<HandleMutex> UseHandle() const { return std::shared_lock(m_handleMutex); }

    OrderedRecursiveMutex<LockLevel::SocketLifecycle> m_lifecycle;
    CQVFlowStat m_flowStat;
    CQVThread m_readThread;

private:
    bool TakeClaim(uint16_t port, unsigned options);
    bool AcceptStep();
    bool Admits(const platform::Endpoint& peer);
    void WeighRefusedLogins(); // what the sessions saw refused since, on the accept thread
    bool EndOverdueSessions(); // true while some session still has a deadline or an idle limit
    bool MayGiveWay(const CQVSocket& session, int64_t nowMs) const;
    void NoteTraffic();
    bool WaitForRoom();
    void EndReading(std::atomic<bool>& reason);
    void AnnounceEnd() const;
    void ShutdownHandle(); // under the shared use of the handle
    bool CanSend() const { return m_open && !m_stopping && !HasError(); }
    void EndStalledSend(uint32_t limitMs);
    CQVThread& GetReader();

    mutable HandleMutex m_handleMutex; // shared to use the handle, exclusive to replace it
    OrderedMutex<LockLevel::SocketSending> m_sendMutex;
    platform::Socket m_handle;
    bool m_listening = false;
    std::atomic<uint16_t> m_claimedPort{0}; // until a Create takes the claim, or Close
    std::atomic<bool> m_reading{false};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_readError{false};
    std::atomic<bool> m_sendError{false};
    std::atomic<bool> m_overflow{false};
    std::atomic<bool> m_peerReset{false};
    std::atomic<bool> m_sendTimedOut{false};
    std::atomic<LinkFault> m_connectFault{LinkFault::None};
    std::atomic<uint32_t> m_sendStallMs{kDefaultSendStallMs};
    std::atomic<uint32_t> m_sendDeadlineMs{platform::kWaitForever};

    // Beside the handle and the flags above, which a reader's every receive reads too.
    std::atomic<CQVThread*> m_reader{nullptr};
    // Set once bytes have gone into the ring. A reader, which fills the ring on its own thread, then takes its lock only when the
    // ring may hold bytes, which for a stream read straight from the system it never does.
    std::atomic<bool> m_ringFilled{false};
    bool m_tracksTraffic = false; // a session's of a guarded listener, set before it is attached
    CQVRotateBuffer m_ring;
    std::optional<CQVTimeout> m_ringFull; // the reader's own
    CQVBuffer m_output;
    CQVAtomic<TInfos> m_infos;
    CQVObject* m_owner = nullptr;

    ClientList m_clients;
    std::shared_ptr<WakeSource> m_clientsChanged;
    std::shared_ptr<WakeSource> m_listenerNews;        // a session may outlive its listener
    std::unique_ptr<CQVAdmission> m_admission;         // the listener's, set before Listen
    std::shared_ptr<WakeSource> m_admissionNews;       // wakes the listener's sweep; a session may outlive its listener
    std::shared_ptr<CQVRefusedLogins> m_refusedLogins; // the listener's, which its sessions feed
    std::atomic<bool> m_awaitingAdmission{false};
    std::atomic<bool> m_waitingForLoginTurn{false};
    std::atomic<bool> m_loggedIn{false};
    CQVTimeout m_admissionDeadline;
    // A session's of a guarded listener, on the platform's ticks: set before it is attached, then by its traffic.
    std::string m_addressGroup;
    std::atomic<int64_t> m_lastTrafficMs{0};   // a byte received or sent
    std::atomic<int64_t> m_lastDeliveredMs{0}; // a whole message, where peers have no password
    CQVThread m_listenThread;
};
