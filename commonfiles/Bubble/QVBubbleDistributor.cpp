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
    m_streamGUID = guid;
}

CQVGUID CQVBubbleDistributor::GetStreamGUID() const
{
    const std::lock_guard lock(m_guidMutex);
    return m_streamGUID;
}

bool CQVBubbleDistributor::ReadNextSynchronized(CQVBubble& target, CQVRingCursor& cursor) const
{
    return ReadNextFromStart(target, cursor, [](const CQVBubble& bubble) { return bubble.IsKeyFrame(); });
}
