// The store of small bubbles that keep their size, such as I/O states and log lines: each is one record of an index file, and a
// bubble of another size begins a new file. QVBubbleFilterStore.h has the owners, threads and locks.
#pragma once

#include "Store/QVBubbleFilterStore.h"

class CQVBubbleFilterStoreIndex final : public CQVBubbleFilterStore
{
public:
    CQVBubbleFilterStoreIndex() : CQVBubbleFilterStore(Kind::Index) {}
    ~CQVBubbleFilterStoreIndex() override;

    std::string_view GetClassName() const override { return "CQVBubbleFilterStoreIndex"; }

    // The second folder is ignored.
    void SetPaths(CQVGUID streamGUID, std::string_view folder, std::string_view, bool readEveryFile) override;

private:
    std::unique_ptr<StoreFile> MakeFileEntry(uint32_t number, const std::string& indexFolder,
                                             const std::string& dataFolder) const override;
    bool ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const override;
    bool CanBeginFile(const CQVBubble&) const override { return true; }
};
