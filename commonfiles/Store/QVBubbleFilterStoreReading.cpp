// The read operations that both kinds of store share.
#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreWalker.h"
#include "System/Log.h"
#include "System/Text/DateText.h"

StoreWalker CQVBubbleFilterStore::Walk() const
{
    return StoreWalker(IsBuilt() ? m_table.get() : nullptr);
}

void CQVBubbleFilterStore::LogSearch(const char* what, uint64_t time, int direction)
{
    QV_DEBUG("storage", "search %s to %s at direction %d", what, FormatDateTime(time, kDateSlashedMs, kInLocalTime).c_str(),
             direction);
}

TStorePosition CQVBubbleFilterStore::Locate(CQVGUID bubbleGUID, CQVBubble& bubble)
{
    StoreWalker walker = Walk();
    return walker.SeekBubble(bubbleGUID) && walker.ReadBubble(bubble) ? walker.GetPosition() : TStorePosition();
}

TStorePosition CQVBubbleFilterStore::ReadAt(uint64_t time, int direction, CQVBubble& bubble)
{
    LogSearch("data", time, direction);
    StoreWalker walker = Walk();
    return walker.SeekTime(time, direction) && walker.ReadOn(direction != 0 ? direction : -1, bubble) ? walker.GetPosition()
                                                                                                      : TStorePosition();
}

bool CQVBubbleFilterStore::ReadBeside(TStorePosition& position, int direction, CQVBubble& bubble)
{
    StoreWalker walker = Walk();
    if (!walker.MoveBeside(position, direction) || !walker.ReadOn(direction, bubble))
        return false;
    position = walker.GetPosition();
    return true;
}

bool CQVBubbleFilterStore::ReadNext(TStorePosition& position, CQVBubble& bubble)
{
    return ReadBeside(position, 1, bubble);
}

bool CQVBubbleFilterStore::ReadPrevious(TStorePosition& position, CQVBubble& bubble)
{
    return ReadBeside(position, -1, bubble);
}

TStorePosition CQVBubbleFilterStore::SearchReference(uint64_t time, int direction, CQVBubble& bubble)
{
    return ReadAt(time, direction, bubble);
}

bool CQVBubbleFilterStore::ReadNextAfter(CQVGUID bubbleGUID, CQVBubble& bubble)
{
    TStorePosition position = Locate(bubbleGUID, bubble);
    return ReadNext(position, bubble);
}

bool CQVBubbleFilterStore::ReadPreviousBefore(CQVGUID bubbleGUID, CQVBubble& bubble)
{
    TStorePosition position = Locate(bubbleGUID, bubble);
    return ReadPrevious(position, bubble);
}

TStorePosition CQVBubbleFilterStore::PushAt(uint64_t time, int direction, CQVBubbleDistributor& target)
{
    CQVBubble bubble;
    const TStorePosition position = ReadAt(time, direction, bubble);
    if (position.IsValid())
        target.Add(bubble);
    return position;
}

bool CQVBubbleFilterStore::PushBeside(CQVGUID bubbleGUID, int direction, CQVBubbleDistributor& target)
{
    StoreWalker walker = Walk();
    return walker.SeekBubble(bubbleGUID) && (direction == 0 || walker.Step(direction)) &&
           PushFrom(walker, direction < 0 ? OnDamage::GiveUp : OnDamage::PassOver, target);
}

bool CQVBubbleFilterStore::PushFrom(StoreWalker& walker, OnDamage, CQVBubbleDistributor& target) const
{
    CQVBubble bubble;
    if (!walker.ReadBubble(bubble))
        return false;
    target.Add(bubble);
    return true;
}
