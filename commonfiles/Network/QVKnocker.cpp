#include "Network/QVKnocker.h"

#include "System/QVRetryPace.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <ranges>

CQVKnockTarget::~CQVKnockTarget()
{
    CQVKnocker::Get().Remove(*this);
}

uint32_t CQVKnockTarget::GetRemaining() const
{
    if (!m_knocking)
        return 0;
    const int64_t remaining = m_nextKnockMs - platform::TickMs();
    return static_cast<uint32_t>(std::clamp<int64_t>(remaining, 0, std::numeric_limits<uint32_t>::max()));
}

CQVKnocker& CQVKnocker::Get()
{
    // Streams may still take their targets out while the process ends.
    static union Immortal {
        Immortal() : knocker() {}
        ~Immortal() {}
        CQVKnocker knocker;
    } instance;
    return instance.knocker;
}

CQVKnocker::CQVKnocker() : m_thread("CQVKnocker", [this] { return Step(); })
{
    m_thread.WakeOnReadable(m_pending.GetDescriptor());
    m_thread.SetIdleTimeout(platform::kWaitForever);
    m_thread.SetGatherTime(kGatherMs);
}

bool CQVKnocker::Add(CQVKnockTarget& target, platform::Endpoint endpoint, uint32_t firstKnockMs)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (!m_pending.IsOpen() || !m_thread.Start())
        return false;
    {
        const std::scoped_lock lock(m_mutex);
        if (!target.m_knocking)
        {
            const int64_t dueMs = platform::TickMs() + firstKnockMs;
            target.m_entry = m_entries.size();
            m_entries.push_back({dueMs, &target});
            target.m_nextKnockMs = dueMs;
            target.m_answered = false;
            target.m_fault = LinkFault::None;
            target.m_source = platform::kAnyAddress;
            target.m_knocking = true;
        }
        else if (endpoint.address != target.m_endpoint.address)
        {
            CloseSocket(target);
            target.m_pending = false;
            target.m_source = platform::kAnyAddress;
        }
        target.m_endpoint = endpoint;
    }
    m_thread.Wake();
    return true;
}

void CQVKnocker::Remove(CQVKnockTarget& target)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    bool empty = false;
    {
        const std::scoped_lock lock(m_mutex);
        if (!target.m_knocking)
            return;
        m_entries[target.m_entry] = m_entries.back();
        m_entries[target.m_entry].target->m_entry = target.m_entry;
        m_entries.pop_back();
        CloseSocket(target);
        target.m_pending = false;
        target.m_knocking = false;
        // The pool never holds more sockets than there are targets to knock with them.
        for (; m_spare.size() > m_entries.size(); m_spare.pop_back())
            m_pending.Remove(m_spare.back().socket.GetDescriptor());
        empty = m_entries.empty();
    }
    if (empty)
        m_thread.Stop();
}

bool CQVKnocker::IsSettled() const
{
    const std::scoped_lock lock(m_mutex);
    const int64_t now = platform::TickMs();
    return std::ranges::none_of(
        m_entries, [&](const Entry& entry) { return entry.dueMs <= now || (entry.dueMs != kNever && entry.target->m_pending); });
}

// The thread sleeps at least kGatherMs between two steps, whatever falls due or is answered meanwhile. Knocks that went out in
// the same step are mostly answered within it: a refusal on this machine comes back inside the connect itself.
bool CQVKnocker::Step()
{
    const std::scoped_lock lock(m_mutex);
    TakeAnswers();
    const int64_t now = platform::TickMs();
    int64_t nextMs = kNever;
    for (Entry& entry : m_entries)
    {
        if (entry.dueMs <= now)
            Knock(entry, now);
        nextMs = std::min(nextMs, entry.dueMs);
    }
    TakeAnswers();
    if (nextMs != kNever)
        m_thread.WakeWithinClock(static_cast<uint32_t>(std::max<int64_t>(nextMs - now, kGatherMs)));
    return false;
}

void CQVKnocker::TakeAnswers()
{
    std::array<void*, 64> keys;
    for (size_t count = keys.size(); count == keys.size();)
    {
        count = m_pending.TakeReady(keys);
        for (void* key : std::span(keys.data(), count))
        {
            CQVKnockTarget& target = *static_cast<CQVKnockTarget*>(key);
            target.m_armed = false;
            TakeAnswer(target);
        }
    }
}

// The next knock is planned from when this one was due, so that the gathering makes no knock later than its own delay.
void CQVKnocker::Knock(Entry& entry, int64_t nowMs)
{
    CQVKnockTarget& target = *entry.target;
    if (target.m_pending)
        Unanswered(target, LinkFault::TimedOut);
    entry.dueMs += CQVRetryPace::WithJitter(kPeriodMs);
    if (entry.dueMs <= nowMs)
        entry.dueMs = nowMs + CQVRetryPace::WithJitter(kPeriodMs);
    target.m_nextKnockMs = entry.dueMs;
    // A socket that is still armed is reported by the poll set, at the end of the step at the latest, if the knock has its
    // answer already, which spares the knocks that go unanswered a connect each.
    if (StartConnect(target))
        return target.m_armed ? void() : TakeAnswer(target);
    // What the connect says at once, such as a network that is down. A failure that names no such reason is left to the full
    // attempt, which reports it in its own words.
    if (const LinkFault fault = ClassifyConnectError(errno); fault != LinkFault::None)
        Unanswered(target, fault);
    else
        Answered(target);
}

// A socket that knocked before, or one bound to an address that the machine may have lost since, may refuse to begin where a
// new one would not, so a refusal of it is tried once more with a new one, unbound.
bool CQVKnocker::StartConnect(CQVKnockTarget& target)
{
    const bool reused = target.m_socket.IsOpen() || TakeSocket(target);
    for (bool retry = reused || target.m_socketSource != platform::kAnyAddress;; retry = false)
    {
        if (target.m_socket.IsOpen() && target.m_socket.StartConnect(target.m_endpoint))
            return Started(target);
        CloseSocket(target);
        if (!retry)
            return false;
        target.m_source = platform::kAnyAddress;
        NewSocket(target, platform::kAnyAddress);
    }
}

// An unbound socket has its source address from the connect until the refusal or the disconnection clears it.
bool CQVKnocker::Started(CQVKnockTarget& target)
{
    target.m_pending = true;
    if (target.m_source == platform::kAnyAddress)
    {
        target.m_source = target.m_socket.GetLocalEndpoint().address;
        target.m_sourceLearntMs = platform::TickMs();
    }
    return true;
}

// One from the pool that is bound to the target's source, else a new one: true for one from the pool. A target whose source
// cannot be bound to knocks as one whose source is not known yet, so that its knocks take no new socket each.
bool CQVKnocker::TakeSocket(CQVKnockTarget& target)
{
    if (TakeSpare(target, target.m_source))
        return true;
    NewSocket(target, target.m_source);
    if (target.m_source == platform::kAnyAddress || target.m_socketSource != platform::kAnyAddress)
        return false;
    target.m_source = platform::kAnyAddress;
    return TakeSpare(target, platform::kAnyAddress);
}

bool CQVKnocker::TakeSpare(CQVKnockTarget& target, uint32_t source)
{
    const auto spare = std::ranges::find(m_spare | std::views::reverse, source, &SpareSocket::source);
    if (spare == m_spare.rend())
        return false;
    target.m_socket = std::move(spare->socket);
    target.m_socketSource = source;
    m_spare.erase(std::next(spare).base());
    return true;
}

// Unbound when the source is not known yet or cannot be bound to.
void CQVKnocker::NewSocket(CQVKnockTarget& target, uint32_t source)
{
    target.m_socket = platform::Socket::Tcp();
    target.m_socketSource = platform::kAnyAddress;
    if (source != platform::kAnyAddress && target.m_socket.IsOpen() && target.m_socket.BindKeepingPort(source))
        target.m_socketSource = source;
}

// Asked right after the connect, a knock at this machine has its answer already: a refusal comes back within the call. Only
// the others are watched, until their answer comes.
void CQVKnocker::TakeAnswer(CQVKnockTarget& target)
{
    if (!target.m_pending)
        return;
    switch (target.m_socket.AskConnect(target.m_endpoint))
    {
    case platform::Socket::ConnectStage::Connected: return Answered(target);
    case platform::Socket::ConnectStage::Connecting: return Watch(target);
    case platform::Socket::ConnectStage::Failed: break;
    }
    const LinkFault fault = ClassifyConnectError(errno);
    target.m_pending = false;
    target.m_fault = fault == LinkFault::None ? LinkFault::Refused : fault;
    // No way to the camera: the address that its knocks leave from may be the one that has lost it.
    if (fault == LinkFault::NoRoute)
    {
        target.m_source = platform::kAnyAddress;
        if (target.m_socketSource != platform::kAnyAddress)
            return CloseSocket(target);
    }
    ReleaseSocket(target);
}

// A one-shot arm stays until the poll set has reported its socket ready, which ending a knock and starting the next on the
// same socket does not make it do: the socket is by then in the middle of its next connect, so the arm carries over.
void CQVKnocker::Watch(CQVKnockTarget& target)
{
    if (target.m_armed)
        return;
    if (m_pending.Arm(target.m_socket.GetDescriptor(), &target))
        target.m_armed = true;
    else
        Unanswered(target, LinkFault::None);
}

void CQVKnocker::Answered(CQVKnockTarget& target)
{
    CloseSocket(target);
    target.m_pending = false;
    m_entries[target.m_entry].dueMs = kNever;
    target.m_answered = true;
    target.m_answer.Notify();
}

// A knock that is still under way is ended, and its socket kept for the next one, bound to its target's source so that it keeps
// its port: a new socket, or a port searched for at each connect, would cost the system about as much again as the knock. The
// source is learnt again, from a knock that leaves unbound, once it is kSourceLifeMs old, in case the route to the camera now
// leaves from another address and the knocks go unanswered for that.
void CQVKnocker::Unanswered(CQVKnockTarget& target, LinkFault fault)
{
    if (fault != LinkFault::None)
        target.m_fault = fault;
    target.m_pending = false;
    if (!target.m_socket.IsOpen())
        return;
    const bool stale = platform::TickMs() - target.m_sourceLearntMs >= kSourceLifeMs;
    if (target.m_socketSource != platform::kAnyAddress && stale)
    {
        target.m_source = platform::kAnyAddress;
        return CloseSocket(target);
    }
    if (!target.m_socket.Disconnect())
        return CloseSocket(target);
    if (target.m_socketSource == platform::kAnyAddress && target.m_source != platform::kAnyAddress &&
        target.m_socket.BindKeepingPort(target.m_source))
        target.m_socketSource = target.m_source;
}

// A socket whose readiness is still to come stays with its target, so that the poll set names only targets that hold the
// socket it watches. The refused connect has left the socket free to connect again.
void CQVKnocker::ReleaseSocket(CQVKnockTarget& target)
{
    if (!target.m_armed)
        m_spare.push_back({target.m_socketSource, std::move(target.m_socket)});
}

void CQVKnocker::CloseSocket(CQVKnockTarget& target)
{
    if (!target.m_socket.IsOpen())
        return;
    m_pending.Remove(target.m_socket.GetDescriptor());
    target.m_socket.Close();
    target.m_armed = false;
}
