// The base of every processing stage. A filter reads upstream distributors (its inputs) and publishes into its own (its outputs).
// Its thread sleeps on the inputs; an owner may instead call ThreadStep from a thread of its own and never start the filter.
//
// The owner wires, starts and stops it. Its thread calls the virtual functions of the most derived class, so a filter is stopped
// by its own most derived Stop before the first of its destructors runs: delete sees to it (CQVStopFirst), and so does every
// unique_ptr or shared_ptr that was given what new made (never std::make_shared, whose last owner destroys without delete), and
// no derived class writes a destructor for that. One that lives on the stack or inside another object is not ended by delete:
// its owner stops it before it goes.
//
// Lock order: the start/stop lock, the filter mutex, then the locks of the input table and of the distributors (checked,
// OrderedMutex.h). The filter mutex comes after every lock of ours but the diagnostic log's, so that any caller may take it;
// under it, nothing but the leaf locks of rings, wake-ups and pools is taken, and no journal record is written.
#pragma once

#include "Bubble/QVBubbleDistributor.h"
#include "System/Thread/OrderedMutex.h"
#include "System/Thread/QVStopFirst.h"
#include "System/Thread/QVThread.h"

#include <atomic>
#include <string>
#include <vector>

// A recording switch in continuous mode takes what came in the last quarter of a second at once and hands it to its store in one
// batch, which the store writes at once on the thread that steps the switch: they wake a few times a second in place of once a
// frame each (CQVThread::SetGatherTime).
inline constexpr uint32_t kRecordingBatchMs = 250;

// A reader of a filter's output that the filter runs on its own thread each time it has published, in place of a thread of the
// reader's that the publication would wake: a camera's store, written by its recording switch.
class CQVPublishedReader
{
public:
    virtual ~CQVPublishedReader() = default;
    virtual void ReadPublished() = 0;
    // Where the reader writes, as its mount point: the readers on one volume share the threads that run them, so that a disk
    // that stalls holds up only its own. Empty when it writes nowhere, or does not know yet.
    virtual std::string GetVolume() const { return {}; }
    // For the last words of a process that cannot wait for the disk any more: what the reader loses of its input, which holds
    // bubbles up to `newestHeld` (a FILETIME), as a line; empty when nothing. It must not wait for the disk.
    virtual std::string DescribeLossAtExit(uint64_t /*newestHeld*/) const { return {}; }
};

class CQVBubbleFilter : public CQVStopFirst, public CQVObject
{
public:
    CQVBubbleFilter();
    ~CQVBubbleFilter() override;

    std::string_view GetClassName() const override { return "CQVBubbleFilter"; }

    // Run by every start. Clears the outputs, so that their readers resynchronise. Takes the filter mutex.
    virtual void Prepare();

    virtual bool Start(); // true, too, when it is already started
    virtual void Stop();
    virtual void RequestStop();
    bool IsStarted() const { return m_started; }

    // One unit of work; false when there was nothing to do.
    virtual bool ThreadStep() { return false; }

    // Null disconnects. An index without a slot is ignored. Takes the filter mutex.
    void SetInput(int index, DistributorPtr distributor);

    // Null when there is none. Neither takes the filter mutex.
    DistributorPtr GetInput(int index) const;
    DistributorPtr GetOutput(int index) const;

protected:
    virtual bool ThreadInit() { return true; } // on the filter's thread; false ends it at once
    virtual void ThreadExit() {}               // on the thread that calls Stop, once the filter's has ended

    // For constructors.
    void AddInput();
    CQVBubbleDistributor& AddOutput(uint32_t maxCount, uint32_t maxAgeMs, uint32_t maxMegabytes = 0);

    CQVThread& GetThread() { return m_thread; }

    void StopBeforeDestroy() override { Stop(); }

    mutable OrderedMutex<LockLevel::Filter> m_mutex; // the filter mutex, which subclasses also hold around their own state

private:
    mutable std::mutex m_inputsMutex;
    std::vector<DistributorPtr> m_inputs;
    std::vector<DistributorPtr> m_outputs;
    OrderedRecursiveMutex<LockLevel::FilterStartStop> m_startStop;
    std::atomic<bool> m_started{false};
    CQVThread m_thread;
};
