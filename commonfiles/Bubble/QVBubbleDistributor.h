// The publishing point of one stream of bubbles: a device stream, a filter's output, a log, an I/O history.
//
//     m_thread.WakeOn(input->GetWakeSource());
//     while (input->ReadNextSynchronized(bubble, m_cursor))
//
// Distributors are held through shared pointers, so a reader keeps its input alive whatever becomes of the producer.
// Any thread may use one; its locks are leaves.
#pragma once

#include "Bubble/QVBubble.h"
#include "Bubble/QVRotateVector.h"

#include <atomic>
#include <memory>
#include <mutex>

class CQVBubbleDistributor : public CQVRotateVector<CQVBubble>
{
public:
    // 0 lifts a limit.
    explicit CQVBubbleDistributor(uint32_t maxCount = 0, uint32_t maxAgeMs = 1000, uint32_t maxMegabytes = 0);

    std::string_view GetClassName() const override { return "CQVBubbleDistributor"; }

    // The source GUID that producers stamp their bubbles with; null until it is set. A producer reads it for every bubble, so the
    // read takes no lock: it tries again while a change is under way, which the sequence number tells.
    void SetStreamGUID(CQVGUID guid);
    CQVGUID GetStreamGUID() const;

    // Like ReadNext, but a reader that is new or has fallen behind jumps to the newest key frame, or waits for one. A reader that
    // keeps all and has fallen behind goes on at the oldest key frame still held instead, and so does one that keeps all and
    // starts at the oldest (CQVRingCursor::SetStartsAtOldest) when it comes in.
    [[nodiscard]] bool ReadNextSynchronized(CQVBubble& target, CQVRingCursor& cursor) const;

protected:
    size_t GetElementSize(const CQVBubble& bubble) const override { return bubble.GetSerializedSize(); }

private:
    std::mutex m_guidMutex;                  // between writers
    std::atomic<uint32_t> m_guidSequence{0}; // odd while a change is under way
    std::atomic<uint64_t> m_guidHigh{0};
    std::atomic<uint64_t> m_guidLow{0};
};

using DistributorPtr = std::shared_ptr<CQVBubbleDistributor>;

// The size limit of a small ring that a store records, such as a log's: it keeps what the store has not read yet past the
// ring's count, for a store whose thread is late or waits for the disk while a burst comes (CQVRotateVector).
inline constexpr uint32_t kRecordedRingMegabytes = 1;
