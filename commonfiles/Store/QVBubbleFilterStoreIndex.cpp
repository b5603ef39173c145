#include "Store/QVBubbleFilterStoreIndex.h"

#include "Store/StoreFile.h"

namespace
{

// IDX_n alone, whose records are whole bubbles of one size.
class IndexFile final : public StoreFile
{
public:
    IndexFile(uint32_t number, const std::string& folder) : StoreFile(number, {.time = 48, .guid = 8})
    {
        AddPart(folder, kIndexFilePrefix);
    }

    bool Accepts(const CQVBubble& bubble) const override
    {
        return bubble.GetSerializedSize() == GetIndexFile().GetFormat().recordSize;
    }

    std::optional<TRecordKey> ReadKey(uint64_t position) const override
    {
        const auto header = ReadWholeBubbleHeader(position);
        return header ? std::optional(TRecordKey::Of(*header)) : std::nullopt;
    }

    bool ReadBubble(uint64_t position, CQVBubble& bubble) const override { return ReadBubbleAt(position, bubble); }

private:
    bool CreateParts(const CQVBubble& first) override
    {
        return GetIndexFile().Create({.mode = CQVDataFile::Mode::Fixed,
                                      .recordSize = static_cast<uint32_t>(first.GetSerializedSize()),
                                      .userAreaSize = kUserAreaSize});
    }

    void AppendRecords(const CQVBubble& bubble) override
    {
        GetIndexFile().AppendRecord(bubble.GetHeader().Serialize(), bubble.GetPayload());
    }

    bool HoldsBubbles(const CQVDataFile::TFormat& format) const override
    {
        return format.recordSize >= TBubbleHeader::kSize && !format.ring;
    }

    bool HasUsableIndex() const override { return true; }

    bool DropTornTail() override
    {
        CQVDataFile& file = GetIndexFile();
        uint64_t position = file.GetLast();
        bool whole = ReadKey(position).has_value();
        while (!whole && file.GetPrevious(position))
            whole = ReadKey(position).has_value();
        const auto end = whole ? file.FindEndOfWholeRecord(position) : file.GetFirst();
        return end && !HasSystemError() && file.Truncate(*end);
    }
};

} // namespace

CQVBubbleFilterStoreIndex::~CQVBubbleFilterStoreIndex()
{
    CloseAndSealCurrentFile();
}

void CQVBubbleFilterStoreIndex::SetPaths(CQVGUID streamGUID, std::string_view folder, std::string_view, bool readEveryFile)
{
    CQVBubbleFilterStore::SetPaths(streamGUID, folder, {}, readEveryFile);
}

std::unique_ptr<StoreFile> CQVBubbleFilterStoreIndex::MakeFileEntry(uint32_t number, const std::string& indexFolder,
                                                                    const std::string&) const
{
    return std::make_unique<IndexFile>(number, indexFolder);
}

bool CQVBubbleFilterStoreIndex::ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const
{
    return input.ReadNext(bubble, cursor);
}
