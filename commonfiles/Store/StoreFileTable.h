// The files of one store in the order of their writing, with their totals, and those that wait to be deleted. The store owns it.
// Any thread may use it; its lock is never held while a file is read or written.
//
// The files of earlier runs may come in several parts while the store's builder reads them. Until the builder says that it knows
// them all, removal and the next removal time see only those earlier files, so that a file of this run never goes before an
// older one that has not been read yet.
#pragma once

#include "Store/StoreFile.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

using StoreFilePtr = std::shared_ptr<StoreFile>;

// Keeps a file from being closed or deleted.
class StoreFileUse
{
public:
    StoreFileUse() = default;
    explicit StoreFileUse(StoreFilePtr file);
    StoreFileUse(StoreFileUse&& other) noexcept = default;
    StoreFileUse& operator=(StoreFileUse other) noexcept;
    ~StoreFileUse();

    explicit operator bool() const { return m_file != nullptr; }
    StoreFile* operator->() const { return m_file.get(); }
    StoreFile& operator*() const { return *m_file; }

private:
    StoreFilePtr m_file;
};

class StoreFileTable
{
public:
    explicit StoreFileTable(CQVFlowStat& flow) : m_flow(flow) {}

    CQVFlowStat& GetFlow() const { return m_flow; }
    void Clear();

    void AddEarlierFiles(std::vector<StoreFilePtr> files); // in any order, at any time; they go before all others
    void SetEarlierFilesComplete() { m_earlierComplete = true; }
    bool HasShiftForUnreadFiles() const; // a step of the clock that files of earlier runs still to come take on

    // For the writer. The current file enters the table with its first records.
    void UpdateCurrent(const StoreFilePtr& file);
    void CloseCurrent(const StoreFilePtr& file);

    // The newest file that spans the key, else the nearest in the direction. With direction 0, a key beyond every file finds the
    // file at that end, and one between two files finds none.
    StoreFileUse FindFileForTime(uint64_t time, int direction);
    struct TFoundFile
    {
        StoreFileUse file;
        bool spans = false; // the time lies between its first and last
    };
    std::vector<TFoundFile> FindFilesAroundTime(uint64_t time); // all that span it, and the nearest on either side
    StoreFileUse FindFileForBubble(CQVGUID guid, int direction);
    StoreFileUse FindFileByGUID(CQVGUID fileGUID);
    // For a file that has left the table: the oldest whose GUID is greater, or with a negative direction the newest whose GUID is
    // smaller, since GUIDs rise in the order of writing.
    StoreFileUse FindFileBeyondGUID(CQVGUID fileGUID, int direction);
    StoreFileUse GetNeighbour(const StoreFile& file, int direction); // the file may have left the table

    std::vector<StoreFilePtr> GetFiles() const; // newest first
    std::vector<TFileRecord> GetClosedRecords() const;
    std::optional<TFileRecord> GetOldestClosedRecord() const;
    std::optional<TStoreRange> GetRange() const;

    // Takes closed files out, oldest first by the real time since each was written (its times with their clock's shift), for as
    // long as `goes` says so; it gets the size of all closed files too.
    bool MarkToRemove(const std::function<bool(const TFileRecord&, uint64_t totalSize)>& goes);
    uint64_t MeasureRemoval(const std::function<bool(const TFileRecord&, uint64_t totalSize)>& goes) const; // bytes, marking none
    StoreFilePtr PopRemovable();                              // null when none is left that nobody uses
    void KeepRemoved(const std::vector<StoreFilePtr>& files); // popped and not deleted: they wait again, before the others
    uint64_t GetRemovedSize() const;                          // of those that wait to be deleted, and may go
    void Forget(const std::vector<StoreFilePtr>& files);      // they leave the table without being deleted

    // By the files' times with their clock's shift, in whatever place they have here.
    std::optional<uint64_t> GetNewestEndUpTo(uint64_t now) const;
    std::optional<uint64_t> GetNewestEarlierEnd() const; // of the files of earlier runs read so far
    std::optional<uint64_t> GetNewestRecorded() const;   // the last time of any file, as far as it is on the disk
    bool MarkEndedBefore(uint64_t time);
    // What the markings took out since the last call, in the order of their marking.
    std::vector<TRemovedFile> TakeMarked();

    // A step of the clock, which the files of earlier runs and those still to come did not see, and, when the step is one of
    // this run's that brought the wall clock to `toOffsetMs` from the ticks, those of this run that were closed before it.
    // With `beganBefore`, only those files of earlier runs that began before it.
    void ShiftClock(int64_t shift, std::optional<int64_t> toOffsetMs, std::optional<uint64_t> beganBefore = std::nullopt);

    void CloseIdleFiles();

private:
    struct TEntry
    {
        StoreFilePtr file;
        TFileRecord record;
        bool current = false;
        int64_t closedAtOffsetMs = 0; // the wall clock minus the ticks as it closed
        uint32_t closedInEpoch = 0;   // how many steps of this run had been found then
    };

    template <class Key>
    StoreFileUse FindFile(const Key& key, Key TFileRecord::*first, Key TFileRecord::*last, int direction);
    StoreFileUse AcquireFile(const StoreFilePtr& file);
    void Insert(const StoreFilePtr& file, TFileRank rank, bool current);
    bool IsRemovable(const TEntry& entry) const;
    std::vector<const TEntry*> GetRemovableByAge() const; // oldest first
    void NoteMarked(const TFileRecord& record);
    void Count(const TFileRecord& record);
    void Recount();

    CQVFlowStat& m_flow;
    mutable OrderedMutex<LockLevel::StoreFileTable> m_mutex;
    std::map<TFileRank, TEntry> m_entries;
    std::unordered_map<CQVGUID, StoreFilePtr> m_byGUID;
    int64_t m_nextRank = 0;
    std::optional<TStoreRange> m_range;
    std::unordered_set<StoreFilePtr> m_read; // those that readers may have left open
    std::vector<StoreFilePtr> m_removed;
    std::vector<TRemovedFile> m_marked; // until the store manager takes them
    std::atomic<bool> m_earlierComplete{false};
    // The steps that the earlier files still to come take on, each for those that began before its time if it has one.
    struct TEarlierStep
    {
        int64_t shift = 0;
        std::optional<uint64_t> beganBefore;
    };
    std::vector<TEarlierStep> m_earlierSteps;
    uint32_t m_epoch = 0; // the steps of this run found so far
};
