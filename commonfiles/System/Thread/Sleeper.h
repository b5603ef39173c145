// Where one thread sleeps and any other wakes it; the machinery under CQVThread and WakeSource.
//
// Wake-ups are counted, not consumed. The sleeper reads the count, looks for work, and sleeps only if the count has not moved,
// so none is lost, even to a wait nested inside that work. A sleep may end early for no reason. Only the sleeper changes its
// posture: a waker that cleared it could clear the posture of a later sleep, whose wake-ups would then all be lost.
//
// A stop is a wake-up that stays: once Stop() is called, every sleep, poll and doze ends at once until Resume(), whenever the
// sleeper read its counts, so a stop that lands between a look at the stop flag and the sleep is never missed.
//
// A plain sleep waits on the count itself, so that it costs one system call and no lock: the automaton goes through it
// a hundred times a second, and every idle thread a few times.
//
// A doze lets work gather: the sources' wakes only count, and only Rouse (a stop, or the thread's own Wake) ends it early.
#pragma once

#include "platform/Poll.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class Sleeper
{
public:
    uint32_t GetWakeCount() const { return m_wakeCount; }
    uint32_t GetRouseCount() const { return m_rouseCount; }
    void Wake();
    void Rouse(); // Wake, which also ends a doze
    void Stop();  // Rouse, for good
    void Resume();
    bool IsStopped() const { return m_stopped; }

    void Sleep(uint32_t wakesSeen, uint32_t milliseconds);
    void Doze(uint32_t rousesSeen, uint32_t milliseconds);

    // Also ends when one of `items` is ready: Ready then, TimedOut after the time-out or a wake, Failed when the poll failed.
    platform::WaitResult Poll(uint32_t wakesSeen, std::vector<platform::PollItem>& items, platform::TimeoutMs milliseconds);

private:
    enum class Posture
    {
        Awake,
        Sleeping,
        Polling,
        Dozing
    };

    std::atomic<uint32_t> m_wakeCount{0};
    std::atomic<uint32_t> m_rouseCount{0}; // what a doze waits on
    std::atomic<bool> m_stopped{false};
    std::atomic<Posture> m_posture{Posture::Awake};
    std::optional<platform::Waker> m_pollWaker; // most threads never poll, and so cost no descriptor
};
