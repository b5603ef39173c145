// What the readers answer for the store.
#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreReaders.h"
#include "Store/StoreWalker.h"

StoreWalker CQVBubbleFilterStore::Walk() const
{
    return m_readers->Walk();
}

TStorePosition CQVBubbleFilterStore::Locate(CQVGUID bubbleGUID, CQVBubble& bubble)
{
    return m_readers->Locate(bubbleGUID, bubble);
}

TStorePosition CQVBubbleFilterStore::ReadAt(uint64_t time, int direction, CQVBubble& bubble)
{
    return m_readers->ReadAt(time, direction, bubble);
}

bool CQVBubbleFilterStore::ReadNext(TStorePosition& position, CQVBubble& bubble)
{
    return m_readers->ReadBeside(position, 1, bubble);
}

bool CQVBubbleFilterStore::ReadPrevious(TStorePosition& position, CQVBubble& bubble)
{
    return m_readers->ReadBeside(position, -1, bubble);
}

TStorePosition CQVBubbleFilterStore::SearchReference(uint64_t time, int direction, CQVBubble& bubble)
{
    return m_readers->SearchReference(time, direction, bubble);
}

bool CQVBubbleFilterStore::ReadNextAfter(CQVGUID bubbleGUID, CQVBubble& bubble)
{
    return m_readers->ReadBesideBubble(bubbleGUID, 1, bubble);
}

bool CQVBubbleFilterStore::ReadPreviousBefore(CQVGUID bubbleGUID, CQVBubble& bubble)
{
    return m_readers->ReadBesideBubble(bubbleGUID, -1, bubble);
}

TStorePosition CQVBubbleFilterStore::PushAt(uint64_t time, int direction, CQVBubbleDistributor& target)
{
    return m_readers->PushAt(time, direction, target);
}

bool CQVBubbleFilterStore::PushByGUID(CQVGUID bubbleGUID, CQVBubbleDistributor& target)
{
    return m_readers->PushBeside(bubbleGUID, 0, target);
}

bool CQVBubbleFilterStore::PushPreviousBefore(CQVGUID bubbleGUID, CQVBubbleDistributor& target)
{
    return m_readers->PushBeside(bubbleGUID, -1, target);
}

bool CQVBubbleFilterStore::PushNextAfter(CQVGUID bubbleGUID, CQVBubbleDistributor& target)
{
    return m_readers->PushBeside(bubbleGUID, 1, target);
}
