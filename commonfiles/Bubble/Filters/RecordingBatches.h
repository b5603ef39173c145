// The threads that take the batches of the recording switches that record continuously. A thread takes those of up to
// kSwitchesAThread switches, one after the other, a quarter of a second at a time (kRecordingBatchMs), so that their stores'
// writes run back to back on one processor: a write that follows another finds the system's caches warm, and costs about half
// of one made after a sleep of its own. It sleeps through its switches' inputs while it gathers, and until the next frame once
// they fall silent. A switch in event mode is not stepped here: its own thread takes each frame that passes.
//
// A switch joins when it starts and leaves when it stops (CQVBubbleFilterSwitch); leaving waits for its own step if one runs,
// so that no step reaches a switch that has left, but not for the other switches' writes. A thread that has no switch left ends.
// Lock order: the list of threads, then a thread's switches; a switch is stepped with neither held. Join and Leave may be called
// from any thread but the one that steps the switch.
#pragma once

#include "Bubble/QVBubbleDistributor.h"

#include <cstddef>
#include <list>
#include <mutex>

class CQVBubbleFilterSwitch;

class RecordingBatches
{
public:
    static constexpr size_t kSwitchesAThread = 16;

    static RecordingBatches& Shared(); // the process's one

    RecordingBatches() = default;
    ~RecordingBatches();
    RecordingBatches(const RecordingBatches&) = delete;
    RecordingBatches& operator=(const RecordingBatches&) = delete;

    void Join(CQVBubbleFilterSwitch& filter, DistributorPtr input); // the switch's input wakes the thread that takes it
    void Leave(CQVBubbleFilterSwitch& filter);

    size_t CountThreads() const; // that run

private:
    struct Group;

    mutable std::mutex m_mutex; // the list, and each group's count of switches
    std::list<Group> m_groups;
};
