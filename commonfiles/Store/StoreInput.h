// The reading of one store's input: its place in the input's ring, what it lost there, and who reads. Each bubble read goes to
// the writer at once, under the writer's lock.
//
// The store owns it. While the store runs, whoever holds the input's lock reads: the store's own thread at each step, or the
// input's producer (a camera's recording switch, Feed::ByProducer) on its own thread after it published a batch; the store's
// start and stop read on the owner's thread. While the store is stopped its owner may move the cursor. Lock order: the input's
// lock first, then the upkeep lock and the writer's (checked, OrderedMutex.h).
#pragma once

#include "Bubble/QVRotateVector.h"
#include "Store/StoreWriter.h"
#include "System/Thread/OrderedMutex.h"

#include <atomic>

class CQVBubbleDistributor;
class CQVBubbleFilterStore;

class StoreInput
{
public:
    StoreInput(CQVBubbleFilterStore& store, StoreWriter& writer);

    // Set by the owner before the start.
    void SetBuildOnly(bool buildOnly) { m_buildOnly = buildOnly; }
    void SetWritesEachBatch(bool writesEachBatch) { m_writesEachBatch = writesEachBatch; }

    void BeginReadingPublished(); // the store's thread, as it begins: from now on the producer may read
    void ReadPublished();         // the producer's thread
    bool Step();                  // the store's thread
    void Finish();                // as the store stops: records what the input still holds, and lets the input go
    bool RecordNext(bool reportsLoss = true);

    // While the store is stopped.
    CQVRingCursor GetCursor() const { return m_cursor; }
    void SetCursor(CQVRingCursor cursor)
    {
        m_cursor = cursor;
        m_cursor.SetKeepsAll(true);
        m_cursor.SetStartsAtOldest(true);
    }
    void ResetCursor() { m_cursor.Reset(); }

    // Any thread, while the store runs (CQVBubbleFilterStore::HandOverAtKeyFrame).
    void HandOverAtKeyFrame() { m_handsOver = true; }
    bool IsHandedOver() const { return m_handedOver; }

private:
    bool RecordNextFrom(const CQVBubbleDistributor& input, bool reportsLoss, const StoreWriter::Held& writer);
    void ReportLoss(const CQVBubbleDistributor& input, uint64_t resumedAt);

    CQVBubbleFilterStore& m_store;
    StoreWriter& m_writer; // the store's

    std::atomic<bool> m_buildOnly{false};       // a build-only store reads nothing
    std::atomic<bool> m_writesEachBatch{false}; // EachBatch, ByProducer and GatheredRecords

    OrderedMutex<LockLevel::StoreReader>
        m_readerMutex;             // held by whoever reads the input while the store runs: its thread, or its producer's
    bool m_readsPublished = false; // guarded by m_readerMutex; from the start of the store's thread to its end
    CQVRingCursor m_cursor;      // belongs to the holder of m_readerMutex while the store runs, to the owner while it is stopped
    uint64_t m_lastReadTime = 0; // of the last bubble read, like the next one; the holder of m_readerMutex
    bool m_lossPending = false;  // the cursor was overtaken, and the store has not read since; likewise
    std::atomic<bool> m_handsOver{false};  // set by the owner; cleared as the store stops
    std::atomic<bool> m_handedOver{false}; // set by the holder of m_readerMutex: the input is left at a bubble that begins a file
};
