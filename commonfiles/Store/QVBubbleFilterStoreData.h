// The store of bubbles of any size: pairs of a data file and an index file, which begin at key frames.
// QVBubbleFilterStore.h has the owners, threads and locks.
#pragma once

#include "Store/QVBubbleFilterStore.h"

class CQVBubbleFilterStoreData final : public CQVBubbleFilterStore
{
public:
    CQVBubbleFilterStoreData() : CQVBubbleFilterStore(Kind::Data) {}
    ~CQVBubbleFilterStoreData() override;

    std::string_view GetClassName() const override { return "CQVBubbleFilterStoreData"; }

    // The files go to "index" and "data" below the two roots.
    void SetPaths(CQVGUID streamGUID, std::string_view indexRoot, std::string_view dataRoot, bool readEveryFile) override;

private:
    std::unique_ptr<StoreFile> MakeFileEntry(uint32_t number, const std::string& indexFolder,
                                             const std::string& dataFolder) const override;
    bool ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const override;
    bool CanBeginFile(const CQVBubble& bubble) const override { return bubble.IsKeyFrame(); }
};
