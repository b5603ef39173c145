#include "System/Thread/Sleeper.h"

#include "platform/Threads.h"

#include <algorithm>
#include <limits>

void Sleeper::Wake()
{
    ++m_wakeCount;
    Posture posture = m_posture;
    do
    {
        if (posture == Posture::Awake || posture == Posture::Dozing)
            return;
    } while (!m_posture.compare_exchange_weak(posture, Posture::Awake));
    if (posture == Posture::Polling)
        m_pollWaker->Wake();
    else
        platform::WakeOneOn(m_wakeCount);
}

void Sleeper::Rouse()
{
    ++m_rouseCount;
    Wake();
    if (m_posture == Posture::Dozing)
        platform::WakeOneOn(m_rouseCount);
}

// As in Sleep: either Rouse sees the posture, or the kernel sees the new count.
void Sleeper::Doze(uint32_t rousesSeen, uint32_t milliseconds)
{
    m_posture = Posture::Dozing;
    if (m_rouseCount == rousesSeen)
        platform::SleepWhileEquals(m_rouseCount, rousesSeen, milliseconds);
    m_posture = Posture::Awake;
}

void Sleeper::Sleep(uint32_t wakesSeen, uint32_t milliseconds)
{
    if (milliseconds == 0)
        return;
    // Either Wake sees the posture, or the kernel sees the new count: both are sequentially consistent.
    m_posture = Posture::Sleeping;
    if (m_wakeCount == wakesSeen)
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
    const int ready = platform::Poll(items, m_wakeCount == wakesSeen ? milliseconds : 0);
    m_posture = Posture::Awake;
    if (items.back().readable)
        m_pollWaker->Clear();
    items.pop_back();
    if (ready < 0)
        return platform::WaitResult::Failed;
    return std::ranges::any_of(items, &platform::PollItem::IsReady) ? platform::WaitResult::Ready
                                                                    : platform::WaitResult::TimedOut;
}
