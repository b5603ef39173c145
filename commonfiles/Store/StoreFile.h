// One file of an index store, or one pair of files of a data store (docs/formats/store.md).
//
// The file table shares it with its writer and its readers, and closes or deletes it only while nobody uses it. The writing half
// belongs to the store's writer, Inspect to its builder; the reading half serves any thread that holds a use.
#pragma once

#include "BDD/QVDataFile.h"
#include "Bubble/QVBubble.h"
#include "Store/StoreTypes.h"
#include "System/QVTimeout.h"

#include <atomic>

// What the searches know of one bubble.
struct TRecordKey
{
    uint64_t time = 0;
    CQVGUID guid;
    bool keyFrame = false;

    static TRecordKey Of(const TBubbleHeader& header);
};

// What the file table and the catalogue know of one file.
struct TFileRecord
{
    uint32_t number = 0;
    CQVGUID fileGUID;
    uint64_t firstTime = 0;
    uint64_t lastTime = 0;
    CQVGUID firstBubble;
    CQVGUID lastBubble;
    uint64_t size = 0;
    // What the clock stepped by since the file was written, which age regulation adds to its times, so that a recording ages by
    // the real time that has passed and not by a wrong date.
    int64_t clockShift = 0;

    bool IsComplete() const { return firstTime != 0 && lastTime != 0 && !firstBubble.IsNull() && !lastBubble.IsNull(); }
    void SetFirst(const TRecordKey& key);
    void SetLast(const TRecordKey& key);
    uint64_t GetShiftedEnd() const;   // the last time with the clock's shift, within the range of times
    uint64_t GetShiftedFirst() const; // and the first
};

// A file's place in its table: the files of earlier runs by GUID, which tells when each was made, then those of this run in the
// order of their writing.
struct TFileRank
{
    static constexpr int64_t kEarlierRun = -1;

    int64_t run = kEarlierRun; // from 0 up in this run
    CQVGUID guid;              // null in this run

    bool IsEarlier() const { return run == kEarlierRun; }
    auto operator<=>(const TFileRank&) const = default;
};

inline constexpr uint32_t kCompleteMark = 852456; // written last, into a file and into the catalogue
inline constexpr std::string_view kIndexFilePrefix = "IDX_";
inline constexpr std::string_view kDataFilePrefix = "DAT_";

class StoreFile
{
public:
    enum class Health
    {
        Good,
        Corrupted, // holds no whole record
        Unreadable // the system refused; the content may be sound
    };

    virtual ~StoreFile() = default;

    uint32_t GetNumber() const { return m_record.number; }
    CQVGUID GetFileGUID() const { return m_record.fileGUID; }
    bool Exists() const;
    std::vector<TStoreFileInfo> ListFiles() const;
    std::string GetBubblePath() const; // of the file that holds the bubbles, whether it exists or not
    bool Delete();                     // false while a part is left; GetLastError then says why
    bool HasFailedDelete() const { return m_deleteFailed; }
    // Refused while a file marked after it could be deleted: the disk does not refuse deletes, this file does.
    void NoteRefusedAlone() { m_refusedAlone = true; }
    bool IsRefusedAlone() const { return m_refusedAlone; }

    // For the files of earlier runs: what the catalogue says, or what the files say. One that was never sealed, or whose head is
    // damaged, is first mended; `listed` is the GUID that a catalogue that disagrees with the file gives it, if any.
    void Restore(const TFileRecord& record) { m_record = record; }
    Health Inspect(CQVGUID listed = {});
    // Restores a catalogue's record only when the files agree with it: their GUID, summary, size and a readable index. False
    // leaves the file to Inspect.
    [[nodiscard]] bool Confirm(const TFileRecord& listed);
    // What the catalogue or its note kept of a file that was read again: the one thing of its record that its files cannot tell.
    void SetClockShift(int64_t shift) { m_record.clockShift = shift; }

    // Writing. A failed Flush keeps what it could not write for the next one; FreeBatches gives it up. A quiet Create leaves
    // its failure to the caller to log.
    [[nodiscard]] bool Create(const CQVBubble& first, bool quiet = false);
    virtual bool Accepts(const CQVBubble& bubble) const = 0;
    void Append(const CQVBubble& bubble);
    size_t GetPendingSize() const { return GetBubbleFile().GetPendingSize(); }
    uint64_t GetBytesWritten() const { return GetBubbleFile().GetBytesWritten(); }
    [[nodiscard]] bool Flush();
    void FreeBatches();
    // Cuts the written file before its last group of pictures and answers that group, from its key frame on, as it was kept.
    // Nothing, and the file as it was, where no key frame but its first begins a group or the disk refuses. Once a file, as it
    // ends: the file then says which bubbles it gave back (FindCutBubble).
    std::vector<CQVBubble> GiveBackLastGroup();
    bool HasRecords() const { return m_hasRecords; }          // on the disk
    const TFileRecord& GetRecord() const { return m_record; } // as far as it is on the disk
    const TRecordKey& GetLastAppended() const { return m_lastAppended; }
    int GetLastError() const { return m_lastError; }
    bool IsLinked() const; // false once a part that is open for writing was deleted or replaced

    // Once it is written: waits until the content is on the disk, then adds the mark. Answers 0 or an errno; a quiet Seal
    // leaves the failure to the caller to log.
    int Seal(bool quiet = false) const;

    // Reading, between AddUse and ReleaseUse.
    void AddUse() { ++m_uses; }
    void ReleaseUse();
    bool IsUsed() const { return m_uses > 0; }
    bool IsIdle() const { return !IsUsed() && m_idle.IsExpired(); }
    Health OpenForRead();
    bool Close(); // false when it was not open
    void TransferStats(CQVFlowStat& total);

    CQVDataFile& GetIndexFile() const { return *m_parts.front().file; }
    CQVDataFile::TMatch SearchTime(uint64_t time) const;
    CQVDataFile::TMatch SearchBubble(CQVGUID guid) const;
    virtual std::optional<TRecordKey> ReadKey(uint64_t position) const = 0;
    virtual bool ReadBubble(uint64_t position, CQVBubble& bubble) const = 0;
    void ReportDamage(uint64_t position) const; // a record that cannot be read, which readers pass over; said once a file
    // For a position of the index at or after the cut that GiveBackLastGroup made, even one that a reader found just before
    // it: the bubble that stood there, which the next file holds once the writer has placed it again.
    std::optional<CQVGUID> FindCutBubble(uint64_t position) const;
    std::optional<uint64_t> GetLastBeforeCut() const; // the index position of the last record that the cut kept

    TFileRank rank; // its place in the file table, which guards it

protected:
    static constexpr uint32_t kUserAreaSize = 52;

    struct TPart
    {
        std::string folder;
        std::string_view prefix;
        std::unique_ptr<CQVDataFile> file; // null while closed
    };

    struct TKeyOffsets
    {
        size_t time;
        size_t guid;
    };

    StoreFile(uint32_t number, TKeyOffsets keys);

    // The index comes first and the file of the bubbles last; they may be one.
    void AddPart(const std::string& folder, std::string_view prefix) { m_parts.push_back({folder, prefix, nullptr}); }
    CQVDataFile& GetBubbleFile() const { return *m_parts.back().file; }

    virtual bool CreateParts(const CQVBubble& first) = 0;
    virtual void AppendRecords(const CQVBubble& bubble) = 0;
    virtual bool HoldsBubbles(const CQVDataFile::TFormat& format) const = 0;
    virtual bool HasUsableIndex() const = 0;
    virtual bool EndsWhole() const { return true; } // the last record that the index names is whole

    // With the files open for writing: cuts them after their last whole record. False when the system refused.
    virtual bool DropTornTail() = 0;
    // Likewise before the record at that position of the index, which is the file of the bubbles unless a part of its own holds
    // them.
    virtual bool CutBefore(uint64_t indexPosition) { return GetIndexFile().Truncate(indexPosition); }

    // With the files open for reading: writes the head of the file of the bubbles anew where it is damaged or names a GUID that
    // the rest contradicts, and then says so in `damage`. Good also when there was nothing to mend.
    virtual Health MendHead(CQVGUID /*listed*/, std::string& /*damage*/) { return Health::Good; }

    bool HasSystemError() const;
    std::optional<TBubbleHeader> ReadWholeBubbleHeader(uint64_t position) const;
    bool ReadBubbleAt(uint64_t position, CQVBubble& bubble) const;

private:
    std::string GetName(const TPart& part) const;
    std::string GetPath(const TPart& part) const;
    bool OpenParts(uint32_t flags);
    void NoteError();
    uint64_t GetSize() const;
    // `damage` is what the mending did that is still to be said.
    Health InspectOpenFiles(CQVGUID listed, std::string& damage);
    bool SetIndexAside();
    Health Recover(std::string& damage);
    bool ReadUserArea();
    bool IndexEndsAtSummary() const;
    bool WriteUserArea(CQVDataFile& file) const;

    const TKeyOffsets m_keys;
    TFileRecord m_record;
    TRecordKey m_lastAppended;
    uint64_t m_indexedBubblesEnd = 0; // in the file of the bubbles, after the last Flush that wrote every part
    bool m_hasRecords = false;
    int m_lastError = 0;
    bool m_deleteFailed = false; // belongs to whoever deletes the file
    std::atomic<bool> m_refusedAlone{false};

    OrderedMutex<LockLevel::StoreFile> m_openMutex;
    std::vector<TPart> m_parts;
    std::atomic<int> m_uses{0};
    mutable std::atomic<bool> m_damageReported{false};

    // What the cut gave back, by index position; written by the writer before m_cut is set, and never again.
    struct TCutRecord
    {
        uint64_t position;
        CQVGUID bubble;
    };
    std::vector<TCutRecord> m_cutRecords;
    uint64_t m_lastBeforeCut = 0;
    bool m_cutTried = false; // the writer's
    std::atomic<bool> m_cut{false};
    CQVTimeout m_idle;
};
