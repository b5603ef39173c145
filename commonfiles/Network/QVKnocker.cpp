#include "Network/QVKnocker.h"

#include "System/QVRetryPace.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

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
    m_thread.SetIdleTimeout(CQVThread::kWaitForever);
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
            target.m_knocking = true;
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
            m_pending.Remove(m_spare.back().GetDescriptor());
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
    if (StartConnect(target))
        return TakeAnswer(target);
    // What the connect says at once, such as a network that is down. A failure that names no such reason is left to the full
    // attempt, which reports it in its own words.
    if (const LinkFault fault = ClassifyConnectError(errno); fault != LinkFault::None)
        Unanswered(target, fault);
    else
        Answered(target);
}

// A socket that knocked before may refuse to begin again where a new one would not, so a refusal of it is tried once more
// with a new one.
bool CQVKnocker::StartConnect(CQVKnockTarget& target)
{
    if (!target.m_socket.IsOpen() && !m_spare.empty())
    {
        target.m_socket = std::move(m_spare.back());
        m_spare.pop_back();
    }
    for (bool reused = target.m_socket.IsOpen();; reused = false)
    {
        if (!reused)
            target.m_socket = platform::Socket::Tcp();
        if (!target.m_socket.IsOpen())
            return false;
        if (target.m_socket.StartConnect(target.m_endpoint))
        {
            target.m_pending = true;
            return true;
        }
        CloseSocket(target);
        if (!reused)
            return false;
    }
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
    case platform::Socket::ConnectStage::Connecting:
        if (m_pending.Arm(target.m_socket.GetDescriptor(), &target))
            target.m_armed = true;
        else
            Unanswered(target, LinkFault::None);
        return;
    case platform::Socket::ConnectStage::Failed: break;
    }
    const LinkFault fault = ClassifyConnectError(errno);
    target.m_pending = false;
    target.m_fault = fault == LinkFault::None ? LinkFault::Refused : fault;
    ReleaseSocket(target);
}

void CQVKnocker::Answered(CQVKnockTarget& target)
{
    CloseSocket(target);
    target.m_pending = false;
    m_entries[target.m_entry].dueMs = kNever;
    target.m_answered = true;
    target.m_answer.Notify();
}

// A knock that is still under way is ended, and the socket kept for the next one: a new socket would cost the system about as
// much again as the knock itself.
void CQVKnocker::Unanswered(CQVKnockTarget& target, LinkFault fault)
{
    if (fault != LinkFault::None)
        target.m_fault = fault;
    target.m_pending = false;
    if (target.m_socket.IsOpen() && !target.m_socket.Disconnect())
        CloseSocket(target);
}

// A socket whose readiness is still to come stays with its target, so that the poll set names only targets that hold the
// socket it watches. The refused connect has left the socket free to connect again.
void CQVKnocker::ReleaseSocket(CQVKnockTarget& target)
{
    if (!target.m_armed)
        m_spare.push_back(std::move(target.m_socket));
}

void CQVKnocker::CloseSocket(CQVKnockTarget& target)
{
    if (!target.m_socket.IsOpen())
        return;
    m_pending.Remove(target.m_socket.GetDescriptor());
    target.m_socket.Close();
    target.m_armed = false;
}
