#include "System/Thread/Sleeper.h"

#include "platform/Threads.h"

#include <algorithm>
#include <limits>

// Every wake that finds the sleeper asleep makes the system call: which sleep a wake belongs to only the sleeper knows.
void Sleeper::Wake()
{
    ++m_wakeCount;
    const Posture posture = m_posture;
    if (posture == Posture::Polling)
        m_pollWaker->Wake();
    else if (posture == Posture::Sleeping)
        platform::WakeOneOn(m_wakeCount);
}

void Sleeper::Rouse()
{
    ++m_rouseCount;
    Wake();
    if (m_posture == Posture::Dozing)
        platform::WakeOneOn(m_rouseCount);
}

void Sleeper::Stop()
{
    m_stopped = true;
    Rouse();
}

void Sleeper::Resume()
{
    m_stopped = false;
}

// As in Sleep: either Rouse sees the posture, or the kernel sees the new count.
void Sleeper::Doze(uint32_t rousesSeen, uint32_t milliseconds)
{
    m_posture = Posture::Dozing;
    if (m_rouseCount == rousesSeen && !m_stopped)
        platform::SleepWhileEquals(m_rouseCount, rousesSeen, milliseconds);
    m_posture = Posture::Awake;
}

void Sleeper::Sleep(uint32_t wakesSeen, uint32_t milliseconds)
{
    if (milliseconds == 0)
        return;
    // Either Wake sees the posture, or the kernel sees the new count: both are sequentially consistent. A stop is seen the
    // same way, since it is stored before its wake.
    m_posture = Posture::Sleeping;
    if (m_wakeCount == wakesSeen && !m_stopped)
        platform::SleepWhileEquals(m_wakeCount, wakesSeen, milliseconds);
    m_posture = Posture::Awake;
}

platform::WaitResult Sleeper::Poll(uint32_t wakesSeen, std::vector<platform::PollItem>& items, platform::TimeoutMs milliseconds)
{
    if (!m_pollWaker)
        m_pollWaker.emplace();

    // A process that is out of descriptors gets no waker, and must still notice a stop.
    constexpr uint32_t kLongestDeafPollMs = 10;
    const bool deaf = m_pollWaker->GetDescriptor() == platform::kNoDescriptor;
    if (deaf)
        milliseconds = std::min<platform::TimeoutMs>(milliseconds, kLongestDeafPollMs);

    items.push_back({.descriptor = m_pollWaker->GetDescriptor()});
    m_posture = Posture::Polling;
    const int ready = platform::Poll(items, m_wakeCount == wakesSeen && !m_stopped ? milliseconds : 0);
    m_posture = Posture::Awake;
    if (items.back().readable)
        m_pollWaker->Clear();
    items.pop_back();
    if (ready < 0)
        return platform::WaitResult::Failed;
    return std::ranges::any_of(items, &platform::PollItem::IsReady) ? platform::WaitResult::Ready
                                                                    : platform::WaitResult::TimedOut;
}
