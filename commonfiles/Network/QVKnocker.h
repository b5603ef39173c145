// Knocks, for every stream whose device does not answer at all, at the device's port: a bare TCP connect that sends nothing,
// every second give or take 20 %, and tells the stream the moment one is answered. One thread does it for the whole process,
// so that 500 cameras that are away cost about five wake-ups a second in all instead of 500: it lets what falls due gather
// for kGatherMs, so a knock comes up to that much late. It asks the connect again at once for its answer, which a refusal from
// this machine has already given, and watches the knocks that are still under way in one platform::PollSet, whose cost
// follows the answers and not the number of targets. A knock that has no answer when the next one is due counts as timed out.
//
// A socket belongs to a knock, not to a target: a refused knock gives its socket back to a pool that the next knocks take
// from, so the sockets number the knocks under way, and a knock that a refusal ends within its own calls finds the socket of
// the one before it still in the caches. A socket is bound to the address of this machine that its target's knocks leave
// from, learnt at the target's first knock, and keeps its port, which spares the system its search for a free port at each
// connect and the setting and clearing of the source address. A knock that times out hands its socket, bound and with its port,
// to the target's next knock; the address is learnt again after a knock that found no way, and at the first time-out after
// kSourceLifeMs, in case the route has changed.
//
// A stream owns its CQVKnockTarget, puts it in with Add when its device stops answering, and waits on the target's wake source
// until IsAnswered; Remove takes it out, after which the knocker touches it no more. The knocker's thread runs while it holds a
// target. Any thread may call Add and Remove, and any may read a target.
//
// Lock order: the lifecycle (Add and Remove, through the thread's start and stop), then the targets, which the thread holds
// through a step. Notifying a target's wake source takes only leaf locks.
#pragma once

#include "Network/LinkFault.h"
#include "System/Thread/OrderedMutex.h"
#include "System/Thread/QVThread.h"
#include "platform/Socket.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CQVKnockTarget
{
public:
    CQVKnockTarget() = default;
    ~CQVKnockTarget();
    CQVKnockTarget(const CQVKnockTarget&) = delete;
    CQVKnockTarget& operator=(const CQVKnockTarget&) = delete;

    const WakeSource& GetWakeSource() const { return m_answer; } // notified when a knock is answered
    bool IsKnocking() const { return m_knocking; }               // from Add to Remove
    bool IsAnswered() const { return m_answered; }               // a knock was answered since Add
    LinkFault GetFault() const { return m_fault; }               // why the last knock was not answered; None before one was
    uint32_t GetRemaining() const;                               // until the next knock; 0 outside the knocker

private:
    friend class CQVKnocker;

    // The knocker's alone, under its lock.
    platform::Endpoint m_endpoint;
    platform::Socket m_socket;                       // while a knock waits for its answer, and after one that timed out
    uint32_t m_socketSource = platform::kAnyAddress; // what it is bound to
    uint32_t m_source = platform::kAnyAddress;       // what a knock at the endpoint leaves from, once one has told it
    int64_t m_sourceLearntMs = 0;                    // when, on the platform's ticks
    bool m_pending = false;                          // a knock waits for its answer
    bool m_armed = false;                            // its socket is armed in the poll set, and its readiness has not been taken
    size_t m_entry = 0;                              // its place in the knocker's list

    std::atomic<bool> m_knocking{false};
    std::atomic<bool> m_answered{false};
    std::atomic<LinkFault> m_fault{LinkFault::None};
    std::atomic<int64_t> m_nextKnockMs{0};
    WakeSource m_answer;
};

class CQVKnocker
{
public:
    static constexpr uint32_t kPeriodMs = 1000; // from one knock to the next, give or take the jitter
    static constexpr uint32_t kGatherMs = 200;
    static constexpr int64_t kSourceLifeMs = 30'000; // the source address of a target's knocks is trusted that long

    static CQVKnocker& Get(); // the process's one, which is never destroyed

    // The first knock comes `firstKnockMs` later. A target that is in already only takes the new address. False when no knock
    // can be made (the process is out of threads or descriptors): the caller then asks the device itself.
    [[nodiscard]] bool Add(CQVKnockTarget& target, platform::Endpoint endpoint, uint32_t firstKnockMs);
    void Remove(CQVKnockTarget& target); // nothing for a target that is not in

    // Nothing is due on the platform's clock and no knock waits for its answer: what a test waits for after moving a TestClock.
    bool IsSettled() const;

private:
    CQVKnocker();

    // The knocker's list keeps the times apart from the targets, so that a step that looks for what is due reads one array.
    struct Entry
    {
        int64_t dueMs; // of the next knock, on the platform's ticks; kNever once the target was answered
        CQVKnockTarget* target;
    };
    static constexpr int64_t kNever = INT64_MAX;

    bool Step();
    void TakeAnswers();
    void Knock(Entry& entry, int64_t nowMs);
    bool StartConnect(CQVKnockTarget& target);
    bool Started(CQVKnockTarget& target);
    bool TakeSocket(CQVKnockTarget& target);
    bool TakeSpare(CQVKnockTarget& target, uint32_t source);
    void NewSocket(CQVKnockTarget& target, uint32_t source);
    void TakeAnswer(CQVKnockTarget& target);
    void Watch(CQVKnockTarget& target);
    void Answered(CQVKnockTarget& target);
    void Unanswered(CQVKnockTarget& target, LinkFault fault);
    void ReleaseSocket(CQVKnockTarget& target);
    void CloseSocket(CQVKnockTarget& target);

    OrderedMutex<LockLevel::KnockerLifecycle> m_lifecycle;
    mutable OrderedMutex<LockLevel::KnockerTargets> m_mutex; // guards the targets and the poll set
    std::vector<Entry> m_entries;
    struct SpareSocket
    {
        uint32_t source; // what it is bound to
        platform::Socket socket;
    };
    std::vector<SpareSocket> m_spare; // disconnected, and none armed in the poll set; the last one in is the first out
    platform::PollSet m_pending;
    CQVThread m_thread;
};
