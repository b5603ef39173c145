// The file format under every recording store (docs/formats/store.md): a header, a user area, then framed records that are
// appended in batches and walked both ways by byte position.
//
// Threads may share one object: each operation holds its lock, the last of a store's (OrderedMutex.h). It measures the file when
// it opens it and then counts its own writes only, so it does not see what another object appends. It opens regular files only:
// a pipe in the place of a store's file fails at once, where waiting for a writer would hold the store's thread for good.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/IO/QVFile.h"
#include "System/QVFlowStat.h"
#include "System/Thread/OrderedMutex.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CQVDataFile : public CQVObject
{
public:
    static constexpr uint64_t kNoPosition = UINT64_MAX;
    static constexpr size_t kHeaderSize = 56;
    static constexpr size_t kFrameSize = 32; // a record's head, and its tail
    static constexpr size_t kFraming = 2 * kFrameSize;

    enum class Mode : uint32_t
    {
        Variable,
        Fixed
    };

    struct TFormat
    {
        Mode mode = Mode::Variable;
        uint32_t recordSize = 0;
        bool ring = false; // such a file can be read, but takes no batch
        uint64_t capacity = 0;
        uint32_t userValue = 0;
        uint32_t userAreaSize = 0;

        bool operator==(const TFormat&) const = default;
    };

    struct TFrame
    {
        int64_t sequence = 0;
        uint32_t length = 0;

        bool operator==(const TFrame&) const = default;
    };

    // Where a search ended, and how that record's key compares with the one sought: -1, 0 or 1.
    struct TMatch
    {
        uint64_t position = kNoPosition;
        int comparison = -1;
    };

    using Comparator = std::function<int(ByteSpan recordKey)>;

    CQVDataFile() { SetGUID(NewGUID()); }

    std::string_view GetClassName() const override { return "CQVDataFile"; }

    // Create writes the object's GUID into the file, and Open takes the file's.
    [[nodiscard]] bool Create(std::string_view directory, std::string_view name, TFormat format);
    // Over an empty file that exists, which keeps the blocks that were allocated to it ahead (platform::File::AllocateAhead).
    [[nodiscard]] bool CreateOverEmpty(std::string_view directory, std::string_view name, TFormat format);
    [[nodiscard]] bool Create(TFormat format); // at the path already set
    [[nodiscard]] bool Open(std::string_view directory, std::string_view name, uint32_t flags = CQVFile::kRead);
    void SetPath(std::string_view directory, std::string_view name);
    void SetQuiet(bool quiet) { m_quiet = quiet; } // a failed Create is the caller's to log
    [[nodiscard]] bool Reopen(uint32_t flags = CQVFile::kRead);
    // At the path already set, for a file whose head may be damaged: opens it as a file of this format whatever its head says,
    // so that its records can be found. Its GUID is the head's while the head reads, else null.
    [[nodiscard]] bool ReopenAs(TFormat format, uint32_t flags);
    // Writes the head anew with this GUID and the file's format, the user area left as it is. Answers the bytes that changed,
    // as [from, to), or nothing when the write failed.
    std::optional<std::pair<uint64_t, uint64_t>> WriteHead(CQVGUID guid);
    void Close();

    bool IsOpen() const;
    bool IsLinked() const;    // false once the open file was deleted or replaced at its path
    int GetLastError() const; // the last errno since the opening; 0 when only the content was at fault
    std::string GetFullPath() const;
    CQVGUID GetFileGUID() const;
    TFormat GetFormat() const;
    uint64_t GetFileSize() const; // kNoPosition when closed
    uint64_t GetFirstRecordOffset() const;
    uint64_t GetBytesWritten() const;
    void TransferStats(CQVFlowStat& total) { m_flow.TransferTo(total); }

    // StartBatch, appends, Flush, and so on. Only StartBatch empties the batch, and a failed Flush moves no position. Given a
    // `keeper` that holds them, the bytes of `morePayload` are not copied: the batch keeps the keeper and writes them from where
    // they lie, so they must not change meanwhile.
    bool StartBatch();
    bool AppendRecord(ByteSpan payload, ByteSpan morePayload = {}, std::shared_ptr<const void> keeper = {});
    size_t GetPendingSize() const;
    uint64_t GetPendingEnd() const; // where the next record appended will lie: the write position and the batch, in one look
    [[nodiscard]] bool Flush();
    void FreeBatch();

    [[nodiscard]] bool Truncate(uint64_t position); // drops the batch too
    [[nodiscard]] bool DropUnflushedBytes();        // what a failed Flush left past the end; the batch stays for the next try
    [[nodiscard]] bool Sync();                      // waits for the disk, with the lock held

    [[nodiscard]] bool WriteUserArea(ByteSpan bytes, size_t offset = 0);
    [[nodiscard]] bool ReadUserArea(MutableByteSpan bytes, size_t offset = 0);

    // In a file without records all three are the first record offset.
    uint64_t GetFirst() const;
    uint64_t GetLast() const;
    uint64_t GetWritePosition() const;

    // False, with the position unchanged, at the ends.
    [[nodiscard]] bool GetNext(uint64_t& position);
    [[nodiscard]] bool GetPrevious(uint64_t& position);

    // A frame whose record does not fit the file, or has the wrong size for a fixed file, is refused.
    std::optional<TFrame> ReadHeadAt(uint64_t position);
    std::optional<TFrame> ReadTailAt(uint64_t tailPosition);
    std::optional<uint64_t> FindEndOfWholeRecord(uint64_t position); // its head and tail agree

    [[nodiscard]] bool ReadRecord(uint64_t position, CQVBuffer& payload);
    [[nodiscard]] bool ReadRecordPrefix(uint64_t position, MutableByteSpan prefix);
    [[nodiscard]] bool ReadRaw(uint64_t position, MutableByteSpan bytes);

    // Bisects a fixed file whose keys rise. It ends on the first record that is not below the key sought, or else on the last
    // one. A record that cannot be read counts as below.
    TMatch Search(size_t keyOffset, size_t keyLength, const Comparator& compare);

private:
    bool CreateWith(std::string_view directory, std::string_view name, TFormat format, uint32_t flags);
    void Reset(std::string_view directory, std::string_view name);
    bool ReadHeader();
    void ScanPositions();
    uint64_t FindRingStart();
    std::optional<TFrame> ReadFrame(uint64_t position);
    bool FitsUserArea(size_t size, size_t offset) const;

    // For a fixed file. Ranks count from the oldest record, slots from the start of the file.
    bool IsFixed() const { return m_format.mode == Mode::Fixed; }
    uint64_t GetStride() const { return m_format.recordSize + kFraming; }
    uint64_t GetRecordCount() const { return (m_end - GetFirstRecordOffset()) / GetStride(); }
    uint64_t GetSlotPosition(uint64_t slot) const { return GetFirstRecordOffset() + slot * GetStride(); }
    uint64_t GetRankPosition(uint64_t rank) const;

    OrderedRecursiveMutex<LockLevel::RecordFile> m_section;
    CQVFile m_file;
    std::string m_directory;
    std::string m_name;
    CQVGUID m_fileGUID;
    TFormat m_format;
    bool m_quiet = false;

    uint64_t m_first = kNoPosition;
    uint64_t m_last = kNoPosition;
    uint64_t m_end = kNoPosition;
    int64_t m_nextSequence = 1;

    // A batch is the bytes that were copied into it and, between them, those that are written from their keepers.
    struct TKeptBytes
    {
        size_t copiedBefore = 0; // the length of the batch's copied bytes that come before them
        ByteSpan bytes;
        std::shared_ptr<const void> keeper;
    };

    void EmptyBatch();
    bool WriteBatch();

    CQVBuffer m_batch;
    std::vector<TKeptBytes> m_kept;
    std::vector<ByteSpan> m_pieces; // the batch's, as it is written; kept for the next batch's
    size_t m_pendingSize = 0;
    int64_t m_pendingSequence = 1;
    size_t m_lastRecordSize = 0;
    uint64_t m_bytesWritten = 0;
    CQVFlowStat m_flow;
};
