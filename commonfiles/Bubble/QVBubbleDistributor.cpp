/*
 * Sets the ring's three limits, keeps the two halves of the stream GUID consistent through a
 * sequence count, and gives the ring's read the key frame as its starting point.
 */
#include "Bubble/QVBubbleDistributor.h"

CQVBubbleDistributor::CQVBubbleDistributor(uint32_t maxCount, uint32_t maxAgeMs, uint32_t maxMegabytes)
{
    SetMaxCount(maxCount);
    SetMaxAge(maxAgeMs);
    SetMaxSize(maxMegabytes);
}

void CQVBubbleDistributor::SetStreamGUID(CQVGUID guid)
{
    const std::lock_guard lock(m_guidMutex);
    const uint32_t sequence = m_guidSequence.load(std::memory_order_relaxed);
    m_guidSequence.store(sequence + 1, std::memory_order_relaxed);
    // A reader that sees either new half must also see the odd count at its second look, so this
    // fence stands between them.
    std::atomic_thread_fence(std::memory_order_release);
    m_guidHigh.store(guid.high, std::memory_order_relaxed);
    m_guidLow.store(guid.low, std::memory_order_relaxed);
    m_guidSequence.store(sequence + 2, std::memory_order_release);
}

CQVGUID CQVBubbleDistributor::GetStreamGUID() const
{
    for (;;)
    {
        const uint32_t before = m_guidSequence.load(std::memory_order_acquire);
        const CQVGUID guid{m_guidHigh.load(std::memory_order_relaxed), m_guidLow.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        // If a change takes the count from 4 to 6, a reader that began at 4 and got a new half
        // finds 5 or 6 here and retries.
        if ((before & 1) == 0 && m_guidSequence.load(std::memory_order_relaxed) == before)
            return guid;
    }
}

bool CQVBubbleDistributor::ReadNextSynchronized(CQVBubble& target, CQVRingCursor& cursor) const
{
    return ReadNextFromStart(target, cursor, [](const CQVBubble& bubble) { return bubble.IsKeyFrame(); });
}
