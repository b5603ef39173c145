#include "Store/QVBubbleFilterStoreData.h"

#include "Store/StoreFile.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"

#include <ranges>
#include <utility>

namespace
{

// The bubbles in DAT_n, and one record for each of them in IDX_n.
class DataFilePair final : public StoreFile
{
public:
    DataFilePair(uint32_t number, const std::string& indexFolder, const std::string& dataFolder)
        : StoreFile(number, {.time = 0, .guid = 8})
    {
        AddPart(indexFolder, kIndexFilePrefix);
        AddPart(dataFolder, kDataFilePrefix);
    }

    bool Accepts(const CQVBubble&) const override { return true; }

    std::optional<TRecordKey> ReadKey(uint64_t position) const override
    {
        const auto record = ReadIndexRecord(position);
        return record ? std::optional(record->key) : std::nullopt;
    }

    bool ReadBubble(uint64_t position, CQVBubble& bubble) const override
    {
        const auto record = ReadIndexRecord(position);
        return record && ReadBubbleAt(record->dataPosition, bubble);
    }

private:
    static constexpr CQVDataFile::TFormat kDataFormat{.userValue = 1, .userAreaSize = kUserAreaSize};
    static constexpr CQVDataFile::TFormat kIndexFormat{.mode = CQVDataFile::Mode::Fixed, .recordSize = 40};

    using IndexBytes = std::array<uint8_t, kIndexFormat.recordSize>;

    struct TIndexRecord
    {
        TRecordKey key;
        uint64_t dataPosition;
    };

    bool CreateParts(const CQVBubble&) override
    {
        return GetBubbleFile().Create(kDataFormat) && GetIndexFile().Create(kIndexFormat);
    }

    void AppendRecords(const CQVBubble& bubble) override
    {
        CQVDataFile& data = GetBubbleFile();
        AppendIndexRecord({TRecordKey::Of(bubble.GetHeader()), data.GetPendingEnd()});
        data.AppendRecord(bubble.GetHeader().Serialize(), bubble.GetPayload(), bubble.GetSharedPayload()); // shares the frame
    }

    void AppendIndexRecord(const TIndexRecord& record)
    {
        IndexBytes bytes;
        ByteWriter(bytes).U64(record.key.time).GUID(record.key.guid).U32(record.key.keyFrame).U32(0).U64(record.dataPosition);
        GetIndexFile().AppendRecord(bytes);
    }

    std::optional<TIndexRecord> ReadIndexRecord(uint64_t position) const
    {
        IndexBytes bytes;
        if (!GetIndexFile().ReadRecordPrefix(position, bytes))
            return std::nullopt;
        ByteReader reader(bytes);
        const TRecordKey key{reader.U64(), reader.GUID(), reader.U32() != 0};
        reader.Skip(4);
        return TIndexRecord{key, reader.U64()};
    }

    bool HoldsBubbles(const CQVDataFile::TFormat& format) const override { return format == kDataFormat; }

    bool HasUsableIndex() const override
    {
        return GetIndexFile().GetFormat() == kIndexFormat && ReadIndexRecord(GetIndexFile().GetFirst());
    }

    bool EndsWhole() const override { return FindEndOfIndexedBubble(GetIndexFile().GetLast()).has_value(); }

    // The index says how far the data is sound without every record being read. What lies beyond is indexed now.
    bool DropTornTail() override
    {
        CQVDataFile& index = GetIndexFile();
        if (!HasUsableIndex() && index.GetLastError() == ENOENT && !HasSystemError())
            QV_WARNING("storage", "index '%s' is missing : it is made anew from its data", index.GetFullPath().c_str());
        if (!HasUsableIndex() && (HasSystemError() || !index.Create(kIndexFormat)))
            return false;

        uint64_t indexEnd = index.GetFirst();
        uint64_t dataEnd = GetBubbleFile().GetFirst();
        uint64_t position = index.GetLast();
        do
        {
            if (const auto end = FindEndOfIndexedBubble(position))
            {
                indexEnd = position + kIndexFormat.recordSize + CQVDataFile::kFraming;
                dataEnd = *end;
                break;
            }
        } while (index.GetPrevious(position));
        if (HasSystemError() || !index.Truncate(indexEnd))
            return false;

        const uint64_t wholeEnd = IndexBubblesFrom(dataEnd);
        if (HasSystemError())
            return false;
        if (index.Flush())
            return GetBubbleFile().Truncate(wholeEnd);

        // On a full disk, what was indexed before still plays.
        return index.Truncate(indexEnd) && indexEnd != index.GetFirst();
    }

    // The index first, so that no record of it ever names a bubble that is gone.
    bool CutBefore(uint64_t indexPosition) override
    {
        const auto record = ReadIndexRecord(indexPosition);
        if (!record || !GetIndexFile().Truncate(indexPosition))
            return false;
        if (!GetBubbleFile().Truncate(record->dataPosition))
            QV_DEBUG("storage", "truncate file with id '%u' failed", GetNumber());
        return true;
    }

    std::optional<uint64_t> FindEndOfIndexedBubble(uint64_t indexPosition) const
    {
        const auto record = ReadIndexRecord(indexPosition);
        const auto header = record ? ReadWholeBubbleHeader(record->dataPosition) : std::nullopt;
        if (!header || header->bubbleGUID != record->key.guid)
            return std::nullopt;
        return GetBubbleFile().FindEndOfWholeRecord(record->dataPosition);
    }

    // A data file whose head is damaged keeps its records: they are found by their frames, and the head is written anew with the
    // GUID that the catalogue lists, else that which its index tells, else that of its first bubble, which sort it among the
    // other files nearly as its own did. A head that reads is trusted, unless its GUID is null or the catalogue's is likelier.
    Health MendHead(CQVGUID listed, std::string& damage) override
    {
        CQVDataFile& data = GetBubbleFile();
        const bool ours = data.IsOpen() && HoldsBubbles(data.GetFormat());
        const CQVGUID head = ours ? data.GetFileGUID() : CQVGUID();
        if (!head.IsNull() && (listed.IsNull() || listed == head))
            return Health::Good;
        if (!data.ReopenAs(kDataFormat, CQVFile::kRead))
            return Health::Unreadable;

        const auto first = FindFirstWholeBubble();
        if (!first)
            return ours ? Health::Good : Health::Corrupted;
        const CQVGUID firstBubble = first->header.bubbleGUID;
        const CQVGUID fromIndex = GetGUIDFromIndex(firstBubble);
        CQVGUID guid = head;
        if (head.IsNull())
            guid = !listed.IsNull() ? listed : !fromIndex.IsNull() ? fromIndex : firstBubble;
        else if (RateGUID(listed, fromIndex, firstBubble) > RateGUID(head, fromIndex, firstBubble))
            guid = listed;
        if (guid == head)
            return Health::Good;

        // A head that the disk does not let the start write waits for the next start.
        const auto changed = data.ReopenAs(kDataFormat, CQVFile::kReadWrite) ? data.WriteHead(guid) : std::nullopt;
        if (!changed)
            return Health::Unreadable;
        damage = Format("damaged bytes from %llu to %llu of '%s' : its head is written anew",
                        static_cast<unsigned long long>(changed->first), static_cast<unsigned long long>(changed->second),
                        data.GetFullPath().c_str());
        // A damage that ran on into the records cost those before the first whole one.
        if (const uint64_t start = data.GetFirst(); first->position != start)
        {
            damage += Format(", and from %llu to %llu : the records beyond are kept", static_cast<unsigned long long>(start),
                             static_cast<unsigned long long>(first->position));
            m_lossSaidUpTo = first->position;
            JournalLoss();
        }
        return Health::Good;
    }

    // Once a file: the log names each damaged span.
    void JournalLoss()
    {
        if (std::exchange(m_lossJournaled, true))
            return;
        JournalEvent("STORAGE", "WARNING", {},
                     Translate("Enregistrement endommagé, ce qui reste lisible est conservé") + " : " +
                         GetBubbleFile().GetFullPath());
    }

    // The server makes a data file just after its index, and both after the file's first bubble, in the same run.
    static bool FollowsInItsRun(CQVGUID guid, CQVGUID firstBubble) { return guid.high == firstBubble.high && guid > firstBubble; }

    static int RateGUID(CQVGUID guid, CQVGUID fromIndex, CQVGUID firstBubble)
    {
        return (!guid.IsNull() && guid == fromIndex ? 2 : 0) + (FollowsInItsRun(guid, firstBubble) ? 1 : 0);
    }

    struct TFoundBubble
    {
        uint64_t position;
        TBubbleHeader header;
    };

    std::optional<TFoundBubble> FindFirstWholeBubble() const
    {
        const uint64_t first = GetBubbleFile().GetFirst();
        if (const auto header = ReadWholeBubbleHeader(first))
            return TFoundBubble{first, *header};
        const auto found = FindNextWholeRecord(first, 0);
        const auto header = found ? ReadWholeBubbleHeader(*found) : std::nullopt;
        return header ? std::optional(TFoundBubble{*found, *header}) : std::nullopt;
    }

    // An index that was made anew later tells nothing.
    CQVGUID GetGUIDFromIndex(CQVGUID firstBubble) const
    {
        const CQVDataFile& index = GetIndexFile();
        CQVGUID guid = index.GetFileGUID();
        if (index.GetFormat() != kIndexFormat || !FollowsInItsRun(guid, firstBubble))
            return {};
        guid.Increment();
        return guid;
    }

    // Answers where the whole records end. A damaged record costs itself alone: the next whole one is sought beyond it.
    uint64_t IndexBubblesFrom(uint64_t position)
    {
        uint64_t wholeEnd = position;
        uint64_t lastTime = 0;
        for (;;)
        {
            while (const auto header = ReadWholeBubbleHeader(position))
            {
                const auto end = GetBubbleFile().FindEndOfWholeRecord(position);
                if (!end)
                    break;
                AppendIndexRecord({TRecordKey::Of(*header), position});
                lastTime = header->utcTime;
                position = wholeEnd = *end;
            }
            const auto next = FindNextWholeRecord(position, lastTime);
            if (!next)
                return wholeEnd;
            if (*next > m_lossSaidUpTo)
            {
                QV_WARNING("storage", "damaged bytes from %llu to %llu of '%s' : the records beyond are kept",
                           static_cast<unsigned long long>(position), static_cast<unsigned long long>(*next),
                           GetBubbleFile().GetFullPath().c_str());
                JournalLoss();
            }
            position = *next;
        }
    }

    // A record's head is its sequence number, its length and 20 zero bytes; its tail repeats it, and a bubble of a time not
    // before the last one lies between. The search reads the file a mebibyte at a time.
    std::optional<uint64_t> FindNextWholeRecord(uint64_t position, uint64_t notBefore) const
    {
        constexpr size_t kChunk = size_t{1} << 20;
        constexpr size_t kZerosAt = 12;
        constexpr size_t kFrame = CQVDataFile::kFrameSize;
        CQVDataFile& data = GetBubbleFile();
        const uint64_t size = data.GetFileSize();
        std::vector<uint8_t> bytes(kChunk + kFrame);
        for (uint64_t at = position + 1; at + kFrame <= size; at += kChunk)
        {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(bytes.size(), size - at));
            if (!data.ReadRaw(at, MutableByteSpan(bytes.data(), length)))
                return std::nullopt;
            for (size_t offset = 0; offset < std::min(kChunk, length) && offset + kFrame <= length; ++offset)
            {
                const auto zeros = std::span(bytes).subspan(offset + kZerosAt, kFrame - kZerosAt);
                if (std::ranges::any_of(zeros, [](uint8_t byte) { return byte != 0; }))
                    continue;
                const auto header = ReadWholeBubbleHeader(at + offset);
                if (header && header->utcTime >= notBefore)
                    return at + offset;
            }
        }
        return std::nullopt;
    }

    // What the start's mending already said of this file's damage.
    uint64_t m_lossSaidUpTo = 0;
    bool m_lossJournaled = false;
};

} // namespace

CQVBubbleFilterStoreData::~CQVBubbleFilterStoreData()
{
    CloseAndSealCurrentFile();
}

void CQVBubbleFilterStoreData::SetPaths(CQVGUID streamGUID, std::string_view indexRoot, std::string_view dataRoot,
                                        bool readEveryFile)
{
    CQVBubbleFilterStore::SetPaths(streamGUID, JoinPath(NormalizeDirectoryPath(indexRoot), "index"),
                                   JoinPath(NormalizeDirectoryPath(dataRoot), "data"), readEveryFile);
}

std::unique_ptr<StoreFile> CQVBubbleFilterStoreData::MakeFileEntry(uint32_t number, const std::string& indexFolder,
                                                                   const std::string& dataFolder) const
{
    return std::make_unique<DataFilePair>(number, indexFolder, dataFolder);
}

bool CQVBubbleFilterStoreData::ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const
{
    return input.ReadNextSynchronized(bubble, cursor);
}
