// The reading back of one store's recording: searches by time and by bubble, steps to the next or the previous record, and the
// pushes of what a client plays into its distributor. A data store's readers go on to the nearest key frame, and push a frame
// with those that lead to it from the key frame before.
//
// The store owns it. Any number of threads read at once (the client servers', the exports', the analyses'), each operation
// with a walker of its own (StoreWalker) that stands on one file at a time. Its fields are fixed as the store is made, so it
// has no lock: a walker takes the file table's lock and a file's, and a record file's beneath them, never one of the store's
// own, so that a reader never waits for the writer and sees a bubble once its batch is written. What the walkers read counts
// in the store's flow, through the file table. Nothing is found before the store is built.
#pragma once

#include "Store/StoreTypes.h"

class CQVBubble;
class CQVBubbleDistributor;
class CQVBubbleFilterStore;
class StoreFileTable;
class StoreWalker;

class StoreReaders
{
public:
    explicit StoreReaders(const CQVBubbleFilterStore& store);

    StoreWalker Walk() const; // on no record yet

    TStorePosition Locate(CQVGUID bubbleGUID, CQVBubble& bubble) const;
    TStorePosition ReadAt(uint64_t time, int direction, CQVBubble& bubble) const;
    [[nodiscard]] bool ReadBeside(TStorePosition& position, int direction, CQVBubble& bubble) const;

    // In a data store these go on to the nearest key frame.
    TStorePosition SearchReference(uint64_t time, int direction, CQVBubble& bubble) const;
    [[nodiscard]] bool ReadBesideBubble(CQVGUID bubbleGUID, int direction, CQVBubble& bubble) const;

    TStorePosition PushAt(uint64_t time, int direction, CQVBubbleDistributor& target) const;
    [[nodiscard]] bool PushBeside(CQVGUID bubbleGUID, int direction, CQVBubbleDistributor& target) const;

private:
    // What a push does with a record that cannot be read.
    enum class OnDamage
    {
        GiveUp,
        PassOver
    };

    TStorePosition PushKeyFrameGroupAt(uint64_t time, int direction, CQVBubbleDistributor& target) const;
    bool PushFrom(StoreWalker& walker, OnDamage onDamage, CQVBubbleDistributor& target) const;
    bool PushKeyFrameGroup(StoreWalker& walker, OnDamage onDamage, CQVBubbleDistributor& target) const;

    // Set as the store is made, read by any thread.
    const CQVBubbleFilterStore& m_store; // whether it is built
    StoreFileTable* const m_table;       // the store's, with a lock of its own
    const bool m_byKeyFrames;            // a data store's
};
