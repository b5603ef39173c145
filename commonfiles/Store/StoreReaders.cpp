/*
 * Each operation makes its own walker, seeks a start with it, then reads or pushes from there, and
 * a failure at any link of that chain comes back as false or a default position. Searches and
 * pushes split on whether the store works by key frames: if not, one bubble answers; if so, the
 * search goes on to a key frame, or the push gathers a group backwards. All pushes by key frame
 * end in PushKeyFrameGroup, which adds to the target only once the group has reached its key
 * frame.
 */
#include "Store/StoreReaders.h"

#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreWalker.h"
#include "System/Log.h"
#include "System/Text/DateText.h"

#include <ranges>
#include <vector>

namespace
{

// A camera that never sends a second key frame must not make a reader load its whole recording.
constexpr size_t kMaxGroupSize = size_t{256} << 20;

void LogSearch(const char* what, uint64_t time, int direction)
{
    QV_DEBUG("storage", "search %s to %s at direction %d", what, FormatDateTime(time, kDateSlashedMs, kInLocalTime).c_str(),
             direction);
}

} // namespace

// The store must have made its table and set its kind before this runs, since both are copied here
// once.
StoreReaders::StoreReaders(const CQVBubbleFilterStore& store)
    : m_store(store), m_table(store.m_table.get()), m_byKeyFrames(store.m_kind == CQVBubbleFilterStore::Kind::Data)
{
}

StoreWalker StoreReaders::Walk() const
{
    return StoreWalker(m_store.IsBuilt() ? m_table : nullptr);
}

TStorePosition StoreReaders::Locate(CQVGUID bubbleGUID, CQVBubble& bubble) const
{
    StoreWalker walker = Walk();
    return walker.SeekBubble(bubbleGUID) && walker.ReadBubble(bubble) ? walker.GetPosition() : TStorePosition();
}

TStorePosition StoreReaders::ReadAt(uint64_t time, int direction, CQVBubble& bubble) const
{
    LogSearch("data", time, direction);
    StoreWalker walker = Walk();
    // Direction 0 seeks without a side, but reading on needs one, so it goes towards older
    // records.
    return walker.SeekTime(time, direction) && walker.ReadOn(direction != 0 ? direction : -1, bubble) ? walker.GetPosition()
                                                                                                      : TStorePosition();
}

bool StoreReaders::ReadBeside(TStorePosition& position, int direction, CQVBubble& bubble) const
{
    StoreWalker walker = Walk();
    if (!walker.MoveBeside(position, direction) || !walker.ReadOn(direction, bubble))
        return false;
    // Written only on success, so after a failure the caller's position still stands where it was.
    position = walker.GetPosition();
    return true;
}

TStorePosition StoreReaders::SearchReference(uint64_t time, int direction, CQVBubble& bubble) const
{
    if (!m_byKeyFrames)
        return ReadAt(time, direction, bubble);

    LogSearch("reference data", time, direction);
    StoreWalker walker = Walk();
    const bool found = walker.SeekTimeOrExact(time, direction) && walker.ReadKeyFrameOn(direction, bubble);
    return found ? walker.GetPosition() : TStorePosition();
}

bool StoreReaders::ReadBesideBubble(CQVGUID bubbleGUID, int direction, CQVBubble& bubble) const
{
    if (!m_byKeyFrames)
    {
        // Locate uses the caller's bubble to read the starting record, so it may hold that one
        // when the step beside it fails; only the return value tells.
        TStorePosition position = Locate(bubbleGUID, bubble);
        return ReadBeside(position, direction, bubble);
    }

    StoreWalker walker = Walk();
    return walker.SeekBeyondBubble(bubbleGUID, direction) && walker.ReadKeyFrameOn(direction, bubble);
}

TStorePosition StoreReaders::PushAt(uint64_t time, int direction, CQVBubbleDistributor& target) const
{
    if (m_byKeyFrames)
        return PushKeyFrameGroupAt(time, direction, target);

    CQVBubble bubble;
    const TStorePosition position = ReadAt(time, direction, bubble);
    if (position.IsValid())
        target.Add(bubble);
    return position;
}

TStorePosition StoreReaders::PushKeyFrameGroupAt(uint64_t time, int direction, CQVBubbleDistributor& target) const
{
    LogSearch("data with reference", time, direction);
    StoreWalker walker = Walk();
    if (!walker.SeekTimeOrExact(time, direction))
        return {};
    // Where the group cannot be read whole, the nearest key frame beyond it that can be read answers.
    const int onward = direction != 0 ? direction : -1;
    // The position is taken before the push, which moves the walker back through the group. It is
    // both the answer, the frame sought and not its key frame, and the place from which the next
    // try sets out.
    for (TStorePosition position = walker.GetPosition();; position = walker.GetPosition())
    {
        if (PushKeyFrameGroup(walker, OnDamage::GiveUp, target))
            return position;
        if (!walker.MoveBeside(position, onward) || !walker.StepToKeyFrame(onward))
            return {};
    }
}

bool StoreReaders::PushBeside(CQVGUID bubbleGUID, int direction, CQVBubbleDistributor& target) const
{
    StoreWalker walker = Walk();
    // Direction 0 pushes the bubble itself. Backwards, one unreadable record fails the push;
    // otherwise it is left out and the rest of the group still goes.
    return walker.SeekBubble(bubbleGUID) && (direction == 0 || walker.Step(direction)) &&
           PushFrom(walker, direction < 0 ? OnDamage::GiveUp : OnDamage::PassOver, target);
}

bool StoreReaders::PushFrom(StoreWalker& walker, OnDamage onDamage, CQVBubbleDistributor& target) const
{
    if (m_byKeyFrames)
        return PushKeyFrameGroup(walker, onDamage, target);

    CQVBubble bubble;
    if (!walker.ReadBubble(bubble))
        return false;
    target.Add(bubble);
    return true;
}

bool StoreReaders::PushKeyFrameGroup(StoreWalker& walker, OnDamage onDamage, CQVBubbleDistributor& target) const
{
    std::vector<CQVBubble> group; // newest first
    // Counts only bubbles that were read. The limit is tested after the key frame check, so with
    // 250 MiB gathered, a 10 MiB key frame still completes the group, while any other bubble of
    // that size ends the search with nothing pushed.
    size_t size = 0;
    do
    {
        CQVBubble bubble;
        // Damage is reported in either mode, as the report stands in the condition's initializer;
        // the mode decides only whether the walk goes on.
        if (walker.ReadBubble(bubble))
            size += group.emplace_back(bubble).GetSerializedSize();
        else if (walker.ReportDamage(); onDamage == OnDamage::GiveUp)
            return false;

        if (bubble.IsKeyFrame())
        {
            // Gathered from the newest back, so reversed here: the target gets the key frame first
            // and the frame asked for last.
            for (const CQVBubble& member : group | std::views::reverse)
                target.Add(member);
            return true;
        }
    } while (size < kMaxGroupSize && walker.Step(-1));
    return false;
}
