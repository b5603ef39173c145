// The threads that take the batches of the recording switches that record continuously. A thread takes those of up to
// kSwitchesAThread switches whose stores write on one volume, one after the other, so that their stores' writes run back to
// back on one processor: a write that follows another finds the system's caches warm, and costs about half of one made after a
// sleep of its own. A disk that stalls so holds up the switches that record on it alone.
//
// A kill loses what came after the newest bubble that a store wrote, so a thread takes its next batches before the stalest of
// the newest bubbles that its last step wrote is a quarter of a second old (kRecordingBatchMs) by the clock, less
// kWriteMarginMs for the wake-up and the writes themselves (DozeAfter). A stream whose times lag further behind the clock (a
// backlog that catches up, a camera that stamps its frames late) is still taken in batches at least kShortestDozeMs apart
// rather than frame by frame: what was stamped before it came, no write can keep. A switch that wrote nothing in a step sets no
// time, and a step that wrote nothing is followed by a whole batch's doze. A thread sleeps through its switches' inputs while it
// gathers, and until the next frame once they fall silent. A switch in event mode joins too, and its frames wake the thread,
// but its StepBatch returns at once: its own thread takes each frame that passes.
//
// A switch joins when it starts and leaves when it stops (CQVBubbleFilterSwitch); leaving waits for its own step if one runs,
// so that no step reaches a switch that has left, but neither for the other switches' writes nor with a lock that the others
// need. A thread that has no switch left ends, and its group takes no switch until it has.
// Lock order: the list of threads, then a thread's switches (checked, OrderedMutex.h); a switch is stepped with neither held,
// and waited for with only its group's switches held. Join and Leave may be called from any thread but the one that steps the
// switch.
#pragma once

#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/QVBubbleFilter.h"
#include "System/Thread/OrderedMutex.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

class CQVBubbleFilterSwitch;

class RecordingBatches
{
public:
    static constexpr size_t kSwitchesAThread = 16;
    static constexpr uint32_t kWriteMarginMs = 20;
    static constexpr uint32_t kShortestDozeMs = kRecordingBatchMs / 2;

    // How long a thread gathers after a step whose stalest newest bubble written has the time `newestWritten`, both FILETIMEs.
    static uint32_t DozeAfter(uint64_t newestWritten, uint64_t now);

    static RecordingBatches& Shared(); // the process's one

    RecordingBatches() = default;
    ~RecordingBatches();
    RecordingBatches(const RecordingBatches&) = delete;
    RecordingBatches& operator=(const RecordingBatches&) = delete;

    // The switch's input wakes the thread that takes it; the volume is that of its store (CQVPublishedReader::GetVolume).
    void Join(CQVBubbleFilterSwitch& filter, DistributorPtr input, const std::string& volume = {});
    void Leave(CQVBubbleFilterSwitch& filter);

    size_t CountThreads() const; // that run

private:
    struct Group;

    // The list, and each group's volume and retirement. A group, once made, stays in the list, so that its thread may be
    // stopped without the lock.
    Guarded<std::list<Group>, LockLevel::RecordingGroups> m_groups;
};
