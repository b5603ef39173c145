// Creating, connecting, listening and closing. The flow of bytes is in QVSocketTransfer.cpp.
#include "Network/QVSocket.h"

#include "Network/QVLoginThrottle.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"

#include <cerrno>

namespace
{

// The ring starts at this size, and StartRead also gives it kMaxReceiveRingSize as its limit.
constexpr size_t kInitialReceiveRingSize = 256 * 1024;
// The longest single wait in AwaitHandle, and so about the longest time until it notices
// m_stopping.
constexpr uint32_t kWaitSliceMs = 100;
constexpr uint32_t kAcceptRetryMs = 100;
constexpr uint32_t kAdmissionSweepMs = 250;

} // namespace

bool InitSockets()
{
    return platform::RaiseDescriptorLimit();
}

std::string GetLocalHostName()
{
    return platform::LocalHostName();
}

std::string ResolveHostAddress(std::string_view host)
{
    // Text of digits and dots alone is returned as it stands, without a lookup or a check that it
    // is a valid address. Empty text takes this path too.
    if (std::ranges::all_of(host, [](char c) { return IsAsciiDigit(c) || c == '.'; }))
        return std::string(host);
    const auto address = platform::ResolveHost(host, CQVThread::IsCurrentStopRequested);
    return address ? platform::FormatAddress(*address) : "";
}

CQVSocket::CQVSocket() : CQVSocket("CQVSocket(TCP read)") {}

// The read step is chosen anew at each run: m_readStep where one is set, else ReadStep. Neither
// thread is started here; ResumeReader and Listen do that.
CQVSocket::CQVSocket(std::string_view readThreadName)
    : m_readThread(readThreadName, [this] { return m_readStep ? m_readStep(*this) : ReadStep(); }),
      m_clientsChanged(std::make_shared<WakeSource>()), m_listenThread("CQVSocket(TCP listen)", [this] { return AcceptStep(); })
{
    // Neither has a time-out to look after.
    m_readThread.SetIdleTimeout(platform::kWaitForever);
    m_listenThread.SetIdleTimeout(platform::kWaitForever);
}

CQVSocket::~CQVSocket()
{
    CQVSocket::Close();
}

bool CQVSocket::Create(uint16_t localPort, unsigned options)
{
    // A port that this socket has claimed is already bound, so its handle is taken over instead of
    // bound a second time.
    if (localPort != 0 && m_claimedPort == localPort)
        return TakeClaim(localPort, options);
    if (const auto use = UseHandle(); m_handle.IsOpen())
        return false;
    platform::Socket handle = platform::Socket::Tcp();
    if (!handle.IsOpen())
        return false;

    // Without the reuse, the connections of an earlier run would keep a server off its port for a minute.
    if (localPort != 0 && !(handle.SetReuseAddress() && handle.Bind({platform::kAnyAddress, localPort})))
    {
        if (errno == EACCES)
            QV_WARNING("socket", "tcp port %d needs the capability CAP_NET_BIND_SERVICE", localPort);
        QV_INFO("socket", "failed to tcp create port %d", localPort);
        return false;
    }
    if (options & kNoDelay)
        handle.SetNoDelay();

    // The new handle was made without the lifecycle lock, so another thread may have opened the
    // socket meanwhile. In that case the local handle closes on return and the first one stays.
    const std::scoped_lock lifecycle(m_lifecycle);
    if (m_handle.IsOpen())
        return false;
    AdoptHandle(std::move(handle));
    QV_INFO("socket", "tcp create port %d", localPort);
    return true;
}

// Binds the port and puts it into the listening state without a thread to accept, so that the port
// is held until Create takes it over or Close gives it up.
bool CQVSocket::Claim(uint16_t port)
{
    platform::Socket handle = platform::Socket::Tcp();
    if (port == 0 || !handle.IsOpen() || !handle.SetReuseAddress() || !handle.Bind({platform::kAnyAddress, port}) ||
        !handle.Listen())
        return false;
    const std::scoped_lock lifecycle(m_lifecycle);
    if (m_handle.IsOpen())
    {
        // No system call has failed here, so errno is set by hand for a caller that reads it.
        errno = EISCONN;
        return false;
    }
    AdoptHandle(std::move(handle));
    m_claimedPort = port;
    QV_INFO("socket", "tcp claim port %d", port);
    return true;
}

bool CQVSocket::TakeClaim(uint16_t port, unsigned options)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    // Create compared the port without the lock, so the claim is checked again here; another
    // thread may have taken or closed it.
    if (m_claimedPort != port || !m_handle.IsOpen() || m_open || m_listening)
        return false;
    // A claim is good for one Create. The next one finds the handle open and fails.
    m_claimedPort = 0;
    if (options & kNoDelay)
        m_handle.SetNoDelay();
    QV_INFO("socket", "tcp create port %d", port);
    return true;
}

void CQVSocket::AdoptHandle(platform::Socket handle)
{
    const std::unique_lock exclusive(m_handleMutex);
    m_handle = std::move(handle);
    // A socket can be opened again after a Close, which left this flag set. Left so, AcceptStep
    // would stop its thread at once and AwaitHandle would always fail.
    m_stopping = false;
}

// Needs a handle from Create. The lifecycle lock is held for the whole attempt, so another thread
// can end it only with Interrupt, which does without that lock.
bool CQVSocket::Connect(uint16_t port, std::string_view host, uint32_t timeoutMs)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (!m_handle.IsOpen() || m_open)
        return false;

    // One budget for the lookup and the connection: of 5000 ms, a lookup that takes 2000 leaves
    // 3000 for the rest.
    const CQVTimeout timeout(timeoutMs);
    const auto giveUp = [&] { return m_stopping || timeout.IsExpired() || CQVThread::IsCurrentStopRequested(); };
    // A stop is nobody's fault, and says nothing of the device.
    const auto failWith = [&](LinkFault fault) {
        m_connectFault = m_stopping || CQVThread::IsCurrentStopRequested() ? LinkFault::None : fault;
        return false;
    };
    m_connectFault = LinkFault::None;
    const auto address = platform::ResolveHost(host, giveUp);
    const bool started = address && m_handle.StartConnect({*address, port});
    if (started && !AwaitHandle(true, timeout))
        return failWith(LinkFault::TimedOut);
    if (!started || !m_handle.FinishConnect())
    {
        // Saved at once, because the log call may change errno.
        const int error = errno;
        QV_INFO("socket", "failed to tcp connect to %.*s:%d", QV_TEXT(host), port);
        // Without an address no connection was tried, so errno tells nothing and the time-out
        // decides between the two faults.
        if (!address)
            return failWith(timeout.IsExpired() ? LinkFault::TimedOut : LinkFault::UnknownHost);
        return failWith(ClassifyConnectError(error));
    }

    {
        const auto infos = m_infos.Lock();
        infos->address = host;
        infos->port = port;
    }
    QV_INFO("socket", "tcp connect to %.*s:%d", QV_TEXT(host), port);
    StartRead();
    m_open = true;
    return true;
}

// Waits in slices so that a stop is noticed in between: 250 ms become waits of 100, 100 and 50.
// The handle is looked at once even when no time is left.
bool CQVSocket::AwaitHandle(bool writable, const CQVTimeout& timeout) const
{
    const auto wait = writable ? CQVThread::WaitWritable : CQVThread::WaitReadable;
    CQVThread::WaitResult result = CQVThread::WaitResult::TimedOut;
    do
        result = wait(m_handle.GetDescriptor(), std::min(timeout.GetRemaining(), kWaitSliceMs), true);
    while (result == CQVThread::WaitResult::TimedOut && !m_stopping && !timeout.IsExpired());
    // A shutdown also makes a descriptor ready, so readiness counts only while nobody has stopped
    // the socket.
    return result == CQVThread::WaitResult::Ready && !m_stopping;
}

bool CQVSocket::Listen()
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (m_open)
        return false;
    if (m_listening)
        return true;

    QV_INFO("socket", "tcp listen");
    if (m_handle.Listen())
    {
        // The descriptor is registered before the thread starts, so that the thread has something
        // to wake it from its first wait on.
        m_listenThread.WakeOnReadable(m_handle.GetDescriptor());
        m_listening = m_listenThread.Start();
    }
    if (!m_listening)
        QV_INFO("socket", "failed to tcp listen");
    return m_listening;
}

// Deals with one connection at most. The answer is true when one was taken from the queue, even if
// it was then turned away, and false when there was none or the socket is stopping.
bool CQVSocket::AcceptStep()
{
    if (m_stopping)
    {
        m_listenThread.RequestStop();
        return false;
    }

    // Done before the accept, so that an address whose login was just refused is already marked
    // when Admits judges the next connection.
    if (m_admission)
        WeighRefusedLogins();
    // While a session has a deadline, the sweep comes round a few times a second.
    if (m_admission && EndOverdueSessions())
        m_listenThread.WakeWithinClock(kAdmissionSweepMs);

    platform::Endpoint peer;
    platform::Socket handle = m_handle.Accept(peer);
    if (!handle.IsOpen())
    {
        // Out of descriptors, the connection stays in the queue and would wake us at once.
        if (errno != EAGAIN && errno != ECONNABORTED)
            CQVThread::Sleep(kAcceptRetryMs);
        return false;
    }

    if (!Admits(peer))
        return true; // the handle closes here
    // With no session object, the handle is still here and closes at the end of the step.
    if (std::unique_ptr<CQVSocket> session = CreateAcceptedSocket(peer))
    {
        // All of this must be in place before Attach, which starts the reader. RequireAdmission in
        // turn needs m_admissionNews, through which it wakes the sweep.
        session->m_listenerNews = m_clientsChanged;
        session->SetSendTimeout(m_sendStallMs, m_sendDeadlineMs);
        if (m_admission)
        {
            session->m_admissionNews = m_admissionNews;
            session->m_refusedLogins = m_refusedLogins;
            session->m_addressGroup = AddressGroup(platform::FormatAddress(peer.address));
            session->m_tracksTraffic = true;
            // Both times start at the accept; from 0, a new session would look as if it had been
            // quiet since the clock began.
            session->m_lastTrafficMs = session->m_lastDeliveredMs = platform::TickMs();
            // A peer without a password may wait for its first message as long as it likes: a till for its first sale.
            if (m_admission->GetPolicy().proof == PeerProof::Login)
                session->RequireAdmission();
        }
        // Attached before it is listed, since PurgeClients removes and destroys any listed session
        // that is not connected.
        session->Attach(std::move(handle));
        const auto lock = m_clients.Lock();
        m_clients.Add(std::move(session));
    }
    m_clientsChanged->Notify();
    if (m_admission)
        m_listenThread.WakeWithinClock(kAdmissionSweepMs);
    return true;
}

void CQVSocket::GuardAdmission(std::string_view logCategory, TAdmissionLimits limits, TAdmissionPolicy policy)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    // The listening thread reads m_admission without a lock, so the guard cannot be changed while
    // it runs; a call then has no effect.
    if (m_listening)
        return;
    m_admission = std::make_unique<CQVAdmission>(logCategory, limits, policy);
    m_refusedLogins = std::make_shared<CQVRefusedLogins>();
    // The wake source is made and registered once. A second call replaces the limits and the
    // policy but keeps the source.
    if (!m_admissionNews)
    {
        m_admissionNews = std::make_shared<WakeSource>();
        m_listenThread.WakeOn(*m_admissionNews);
    }
}

// Whether a session may be closed in favour of a new connection. Where a message is the proof, or
// nobody has logged in, it may; a logged-in session only under a policy with an idle limit, once
// it has been quiet for kIdleYieldMs.
bool CQVSocket::MayGiveWay(const CQVSocket& session, int64_t nowMs) const
{
    const TAdmissionPolicy& policy = m_admission->GetPolicy();
    if (policy.proof == PeerProof::Message || !session.IsLoggedIn())
        return true;
    return policy.idleLimitMs > 0 && nowMs - session.m_lastTrafficMs >= CQVAdmission::kIdleYieldMs;
}

bool CQVSocket::Admits(const platform::Endpoint& peer)
{
    if (!m_admission)
        return true;
    const std::string address = platform::FormatAddress(peer.address);
    const bool byMessage = m_admission->GetPolicy().proof == PeerProof::Message;
    const int64_t nowMs = platform::TickMs();
    // Held until the return, because `sessions` has bare pointers into the list.
    const auto lock = m_clients.Lock();
    // The two vectors run in parallel, and the victim is an index into them, not into m_clients.
    // If the second of three clients is no longer connected, index 1 is the third.
    std::vector<CQVAdmission::TSeat> seats;
    std::vector<CQVSocket*> sessions;
    for (const auto& client : m_clients)
    {
        if (!client->IsConnected())
            continue;
        seats.push_back({.group = client->m_addressGroup,
                         .quietSinceMs = byMessage ? client->m_lastDeliveredMs.load() : client->m_lastTrafficMs.load(),
                         .waitingForTurn = client->m_waitingForLoginTurn,
                         .proven = client->IsLoggedIn(),
                         .mayGiveWay = MayGiveWay(*client, nowMs)});
        sessions.push_back(client.get());
    }
    const CQVAdmission::TJudgement judgement = m_admission->Judge(address, seats, nowMs);
    switch (judgement.verdict)
    {
    case CQVAdmission::Verdict::Admit: return true;
    case CQVAdmission::Verdict::Refuse: return false;
    case CQVAdmission::Verdict::Displace: break;
    }
    CQVSocket* const victim = sessions[judgement.victim];
    if (judgement.cap == platform::AdmissionRule::Cap::Address)
        QV_INFO(m_admission->GetLogCategory().c_str(), "%s: its quietest connection makes room for a new one from %s -> close",
                victim->m_addressGroup.c_str(), address.c_str());
    else
        QV_INFO(m_admission->GetLogCategory().c_str(),
                "%s: a connection of the address that holds the most makes room for %s -> close", victim->m_addressGroup.c_str(),
                address.c_str());
    // Cleared so that the sweep does not also charge this address with a missed deadline.
    victim->m_awaitingAdmission = false;
    // The session is only shut down here and stays in the list. Destroying it would run its Close,
    // which waits for its thread, under the list's lock.
    victim->Interrupt();
    return true;
}

void CQVSocket::RequireAdmission()
{
    RequireAdmission(platform::Tick32());
}

void CQVSocket::RequireAdmission(uint32_t sinceTick)
{
    // A deadline that is already running is kept, so repeated calls cannot put it off.
    if (m_awaitingAdmission)
        return;
    m_admissionDeadline.Start(CQVAdmission::kLoginDeadlineMs);
    // Counts from the given tick instead of now: if that lies 2000 ms back, the peer has 2000 ms
    // less.
    m_admissionDeadline.RestartAt(sinceTick);
    // Raised last, because the sweep looks at the flag first and then trusts the deadline.
    m_awaitingAdmission = true;
    // The listener's sweep may be asleep for want of a deadline.
    if (m_admissionNews)
        m_admissionNews->Notify();
}

// Runs on the session's side after its password check: counts the outcome, then blocks until the
// answer may go out. False means that the connection ended first and no answer should be sent.
bool CQVSocket::WaitForLoginTurn(std::string_view protocol, std::string_view user, bool succeeded)
{
    if (!succeeded && m_refusedLogins)
    {
        // Noted before the wait, so that the listener learns of the refusal at once and not after
        // the delay.
        m_refusedLogins->Note(m_addressGroup);
        m_admissionNews->Notify();
    }
    const CQVLoginThrottle::TTurn turn = LoginThrottle().Take(protocol, GetInfos().address, user, succeeded);
    if (turn.delayMs == 0)
        return true;

    // The throttle's delay is not the peer's slowness, so the login deadline is suspended for the
    // wait. Whether it was running is remembered, since only then is it started again, in full.
    const bool deadlineHeld = m_awaitingAdmission.exchange(false);
    m_waitingForLoginTurn = true;
    const auto settled = [&] { return !IsConnected() || platform::TickMs() >= turn.tick; };
    // The first source reports the end of this connection, through AnnounceEnd; the second, a move
    // of the clock by which the turn is measured.
    const WakeSource* const news[] = {&GetWakeSource(), &CQVThread::GetClockMoves()};
    CQVThread::WaitResult waited = CQVThread::WaitResult::TimedOut;
    while (waited == CQVThread::WaitResult::TimedOut)
    {
        // Worked out anew in each round, because a wait can time out before the clock has reached
        // the tick. At 3800 with a turn at 5000, 1200 ms remain; past the turn, the floor of 0
        // keeps a negative rest from becoming a huge unsigned one.
        const int64_t remaining = std::max<int64_t>(turn.tick - platform::TickMs(), 0);
        waited = CQVThread::WaitUntil(news, settled, static_cast<uint32_t>(remaining));
    }
    // The wait is also Ready when the peer has gone, so the connection is checked once more.
    const bool due = waited == CQVThread::WaitResult::Ready && IsConnected();
    // The turn goes back before the wait is seen to end, so that a login that comes next finds the queue without it.
    if (!due)
        LoginThrottle().GiveBack(turn);
    if (deadlineHeld)
        RequireAdmission();
    m_waitingForLoginTurn = false;
    return due;
}

void CQVSocket::SetLoggedIn(bool loggedIn)
{
    // The exchange tells a first login from a repeated one. Each login renews the admission and
    // the delivery time, but the keep-alive is set only when the state changes from logged out to
    // logged in.
    const bool wasLoggedIn = m_loggedIn.exchange(loggedIn);
    if (!loggedIn)
        return;
    SetAdmitted();
    NoteDelivered();
    if (wasLoggedIn)
        return;
    if (const auto use = UseHandle(); m_handle.IsOpen())
        (void)m_handle.SetKeepAlive(kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes);
}

void CQVSocket::NoteDelivered()
{
    // Only sessions of a guarded listener keep these times; AcceptStep sets the flag.
    if (m_tracksTraffic)
        m_lastDeliveredMs = platform::TickMs();
}

void CQVSocket::NoteTraffic()
{
    // Relaxed order is enough for a lone time stamp that announces no other data.
    if (m_tracksTraffic)
        m_lastTrafficMs.store(platform::TickMs(), std::memory_order_relaxed);
}

// Carries the address groups that WaitForLoginTurn noted on other threads over to m_admission, on
// the listener's thread.
void CQVSocket::WeighRefusedLogins()
{
    const int64_t nowMs = platform::TickMs();
    for (const std::string& group : m_refusedLogins->Take())
        m_admission->MarkRefused(group, nowMs);
}

// Closes the sessions that have overrun their idle limit or login deadline, and answers whether
// the sweep must come round again. It only interrupts them; they stay in the list.
bool CQVSocket::EndOverdueSessions()
{
    bool pending = false;
    const uint32_t idleLimitMs = m_admission->GetPolicy().idleLimitMs;
    const int64_t nowMs = platform::TickMs();
    const auto lock = m_clients.Lock();
    for (const auto& client : m_clients)
    {
        if (!client->IsConnected())
            continue;
        if (idleLimitMs > 0 && client->IsLoggedIn())
        {
            pending = true;
            // The limit itself is already too long: with 60000 ms, last traffic at 40000 and now
            // 100000, the session is closed.
            if (nowMs - client->m_lastTrafficMs < idleLimitMs)
                continue;
            QV_INFO(m_admission->GetLogCategory().c_str(), "%s: no traffic for %u s -> close", client->GetInfos().address.c_str(),
                    idleLimitMs / 1000);
            client->Interrupt();
            continue;
        }
        if (!client->m_awaitingAdmission)
            continue;
        if (!client->m_admissionDeadline.IsExpired())
        {
            pending = true;
            continue;
        }
        // Lowered before the penalty, so that one missed deadline is charged once. An idle close
        // costs the address nothing.
        client->m_awaitingAdmission = false;
        QV_INFO(m_admission->GetLogCategory().c_str(), "%s: nothing whole within %u s of its start -> close",
                client->GetInfos().address.c_str(), CQVAdmission::kLoginDeadlineMs / 1000);
        m_admission->Penalise(client->m_addressGroup, nowMs);
        client->Interrupt();
    }
    return pending;
}

std::unique_ptr<CQVSocket> CQVSocket::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    auto session = std::make_unique<CQVSocket>();
    session->InitAccepted(peer);
    return session;
}

// Filled in before the handle is attached, so that the session knows its peer from the start.
// WaitForLoginTurn later uses this address as its key in the throttle.
void CQVSocket::InitAccepted(const platform::Endpoint& peer)
{
    const auto infos = m_infos.Lock();
    infos->connectTime = GetCurrentFileTime();
    infos->address = platform::FormatAddress(peer.address);
    infos->port = peer.port;
    QV_INFO("socket", "accept tcp connection from %s:%d", infos->address.c_str(), infos->port);
}

void CQVSocket::Attach(platform::Socket accepted)
{
    {
        const std::scoped_lock lifecycle(m_lifecycle);
        // A socket already in use keeps its handle; the accepted one closes, and OnAttached is not
        // called.
        if (m_handle.IsOpen())
            return;
        AdoptHandle(std::move(accepted));
        StartRead();
        m_open = true;
    }
    // Called without the lifecycle lock of this block, so that it may take its time without
    // holding up a Close. The reader may already be running by then.
    OnAttached();
}

void CQVSocket::StartRead()
{
    // Connect and Attach call this while they hold the same lock, so m_lifecycle must be a mutex
    // that one thread can lock repeatedly.
    const std::scoped_lock lifecycle(m_lifecycle);
    if (m_reading || !m_handle.IsOpen())
        return;
    m_ring.Init(kInitialReceiveRingSize, true, kMaxReceiveRingSize);
    m_ringFull.reset();
    // Marks of an earlier connection must go first: ResumeReader does nothing after a read error
    // or an overflow.
    m_readError = m_sendError = m_overflow = m_peerReset = m_sendTimedOut = false;
    m_reading = true;
    ResumeReader();
}

CQVThread& CQVSocket::GetReader()
{
    // Read once into a local, so that the test and the use see the same pointer even if SetReader
    // changes it in between.
    CQVThread* const reader = m_reader;
    return reader ? *reader : m_readThread;
}

void CQVSocket::SetReader(CQVThread* reader)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (reader == m_reader)
        return;
    // The order matters: parking takes the descriptor from the old reader, which GetReader must
    // still name, and resuming gives it to the new one. A null reader brings back the socket's own
    // thread.
    ParkReader();
    m_reader = reader;
    ResumeReader();
}

void CQVSocket::ResumeReader()
{
    if (!m_reading || m_readError || m_overflow)
        return;
    GetReader().WakeOnReadable(m_handle.GetDescriptor());
    // A shared reader has its own life and is only woken, to look at what has already arrived. The
    // socket's own thread has to be started, and if that fails, reading ends.
    if (m_reader)
        GetReader().Wake();
    else if (!m_readThread.Start())
        EndReading(m_readError);
}

void CQVSocket::ParkReader()
{
    if (!m_reading)
        return;
    m_readThread.Stop();
    // Must come before the handle closes, since the system may give the same descriptor number to
    // something else.
    GetReader().StopWakingOnReadable(m_handle.GetDescriptor());
}

// Ends the traffic but leaves the handle open and the object whole. It takes no lifecycle lock, so
// any thread can use it to break off a Connect that holds it.
void CQVSocket::Interrupt()
{
    const auto use = UseHandle();
    ShutdownHandle();
}

void CQVSocket::ShutdownHandle()
{
    // The exchange lets just one caller through for each handle. The flag is up before the
    // shutdown, so that a thread woken by it sees why.
    if (!m_handle.IsOpen() || m_stopping.exchange(true))
        return;
    m_handle.Shutdown();
    AnnounceEnd();
}

void CQVSocket::Close()
{
    // A connect or a handshake holds the lifecycle lock until it is interrupted.
    Interrupt();
    std::unique_lock lifecycle(m_lifecycle);
    if (!m_handle.IsOpen())
        return;
    // Another thread may have opened the socket anew while this one waited for the lock; otherwise
    // the flag makes this call do nothing.
    Interrupt();

    const TInfos peer = GetInfos();
    QV_INFO("socket", "tcp close %s:%d", peer.address.c_str(), peer.port);
    // The listening thread ends first, so that no new session joins the list while the others are
    // taken out below.
    m_listenThread.Stop();
    m_listenThread.StopWakingOnAnything();
    ParkReader();
    const bool listened = m_listening;
    // Lowered only now, because ParkReader does nothing once m_reading is false.
    m_listening = m_reading = m_open = false;
    m_claimedPort = 0;
    {
        // The exclusive hold keeps the handle from closing under a thread that is still using it.
        const std::unique_lock exclusive(m_handleMutex);
        m_handle.Close();
    }
    {
        const auto infos = m_infos.Lock();
        infos->address.clear();
        infos->port = 0;
    }
    m_ring.Reset();
    lifecycle.unlock();
    if (!listened)
        return; // only a listener has sessions, and a transport may close under its own hold of the lifecycle lock

    auto clientsLock = m_clients.Lock();
    auto sessions = m_clients.RemoveAll();
    clientsLock.unlock();
    // All are interrupted before the first is destroyed, so that they wind down together and not
    // one after the other.
    for (const auto& session : sessions)
        session->Interrupt();
    sessions.clear(); // each through its own Close
}

// Wakes those who wait on this socket, such as WaitForLoginTurn, and those who watch its
// listener's sessions.
void CQVSocket::AnnounceEnd() const
{
    GetWakeSource().Notify();
    NotifyListener();
}

void CQVSocket::NotifyListener() const
{
    // Null for a socket that no listener accepted. The source is shared, so a detached session can
    // still notify it after its listener has gone.
    if (m_listenerNews)
        m_listenerNews->Notify();
}

void CQVSocket::PurgeClients()
{
    std::vector<std::unique_ptr<CQVSocket>> ended; // destroyed outside the lock, each through its own Close
    {
        const auto lock = m_clients.Lock();
        for (ClientList::Position next = GetClientHead(); next;)
        {
            // GetNextClient moves `next` on, so the position is kept for the removal, and the walk
            // is already past the removed entry.
            const ClientList::Position position = next;
            if (!GetNextClient(next)->IsConnected())
                ended.push_back(m_clients.RemoveAt(position));
        }
    }
}

void CQVSocket::RemoveClient(const CQVSocket* client)
{
    // The list's lock is released when DetachClient returns, so the session's Close runs without
    // it.
    DetachClient(client).reset();
}

// Passes the ownership to the caller: the listener's Close no longer ends this session.
std::unique_ptr<CQVSocket> CQVSocket::DetachClient(const CQVSocket* client)
{
    const auto lock = m_clients.Lock();
    return m_clients.Remove(client);
}

bool CQVSocket::HasClients() const
{
    const auto lock = m_clients.Lock();
    return !m_clients.IsEmpty();
}

// Copies made under the lock, so the answer stays valid when sessions go.
std::vector<CQVSocket::TInfos> CQVSocket::GetClientInfos() const
{
    std::vector<TInfos> infos;
    const auto lock = m_clients.Lock();
    for (const auto& client : m_clients)
        infos.push_back(client->GetInfos());
    return infos;
}

platform::Endpoint CQVSocket::GetLocalEndpoint() const
{
    const auto use = UseHandle();
    return m_handle.GetLocalEndpoint();
}

platform::Endpoint CQVSocket::GetPeerEndpoint() const
{
    const auto use = UseHandle();
    return m_handle.GetPeerEndpoint();
}
