// The recording of one stream (docs/formats/store.md): a sequence of files, written from what its input publishes, and read by
// any number of threads once IsBuilt(). The store manager, or a video export, sets a store up and shares it with its readers
// (StorePtr). This class is what they use; its work is done by parts that own one job each, with their own lock and fields:
//
// - StoreInput reads the input on the thread that the feed names: the store's own, or the producer's (a camera's recording
//   switch, Feed::ByProducer, runs ReadPublished on its own thread once it has published a batch). It hands each bubble to
// - StoreWriter, which writes it on that same thread, a whole batch under one hold of its lock. The store's own thread also ends
//   a file that gets nothing any more and retries a failing disk; the store manager's sets the limits and takes the reports.
// - StoreUpkeep seals the closed files, keeps the catalogue, and marks and deletes old files, mostly for the store manager.
// - StoreBuilder, a one-shot thread, lists the files of earlier runs and hands them over oldest first, a few at a time, so that
//   regulation can remove the oldest long before a large store is built.
// - StoreReaders reads the recording back, for any number of threads at once. It takes no lock of the store's own, only the
//   file table's and the files': its readers never wait for the writer, and see a bubble once its batch is written, at most
//   half a second after it came.
//
// Lock order: the input's lock, the upkeep lock, the writer's lock, the file table, a file entry, a record file (checked,
// OrderedMutex.h); the lock of the store's place is a leaf.
//
// While it runs, the store holds back its input's age limit, so that a writer starved for a while loses nothing until the input's
// count or size limit. Past that a data store goes on at the oldest key frame that its input still holds. What it loses, or what
// the recording switch lost upstream, is logged once with its length, and reported by TakeDataLost.
//
// A write that fails keeps what it could not write and stops reading the input, which then holds what comes meanwhile; the
// store tries again a few times a second, so that a disk that has room again loses at most what the input could not hold. A
// failure episode, from the first failure to the next write that works, is logged once. Once a second the writer checks that its
// open file is still the one at its path: a file whose folder was deleted or replaced is given up for a new one, which begins
// with what had not reached the lost file yet. What waits for the disk when the store lets go of its files is lost, and logged.
#pragma once

#include "Bubble/QVBubbleFilter.h"
#include "Store/StoreTypes.h"
#include "System/QVFlowStat.h"

#include <functional>
#include <mutex>

class StoreBuilder;
class StoreFile;
class StoreFileTable;
class StoreInput;
class StoreReaders;
class StoreUpkeep;
class StoreWalker;
class StoreWriter;

// Where a store's files lie.
struct TStorePlace
{
    CQVGUID streamGUID;
    std::string indexFolder;
    std::string dataFolder; // empty in an index store
};

class CQVBubbleFilterStore : public CQVBubbleFilter, public CQVPublishedReader
{
public:
    using TFileInfo = TStoreFileInfo;

    ~CQVBubbleFilterStore() override;

    std::string_view GetClassName() const override { return "CQVBubbleFilterStore"; }

    // While the store is stopped. Makes the folders and forgets every file; without a catalogue, or with `readEveryFile` (after a
    // crash, or a rebuild asked for), the next build reads them all, and the catalogue then gives only the clock's shift of each.
    virtual void SetPaths(CQVGUID streamGUID, std::string_view indexFolder, std::string_view dataFolder, bool readEveryFile);

    bool StartStore(bool buildOnly); // a build-only store lists its files and records nothing
    bool IsBuilt() const;
    CQVGUID GetStreamGUID() const;

    // 0 lifts a limit. The first two end a file; the store manager applies the others.
    void SetFilePeriod(uint32_t milliseconds);
    void SetFileSizeLimit(uint32_t bytes);
    void SetDiskFileLimit(uint64_t bytes); // the store manager's, for a disk with little room
    void SetRetention(uint32_t minutes);
    uint32_t GetRetention() const;
    void SetSizeLimit(uint32_t megabytes);

    // Who feeds the store, and so how often its thread wakes. Chosen once, after SetInput and before the start.
    enum class Feed
    {
        // Bubble by bubble, each read as it comes: the default.
        EachBubble,
        // An input that publishes in batches: each batch is written as soon as it is read, and so the store wakes once a batch.
        EachBatch,
        // The same, for an input whose producer runs ReadPublished on its own thread once it has published a batch, a camera's
        // recording switch: the store writes each batch there, and its own thread wakes only for its time-outs.
        ByProducer,
        // An input that comes bubble by bubble and keeps seconds, a microphone's switch: a tenth of a second gathers, so the
        // store wakes a few times a second, not once a bubble.
        Gathered,
        // An input that brings a few records a second and keeps seconds, an analysis: they gather for as long as they would
        // wait to be written anyway, and are then written at once, so that a kill loses no more than before.
        GatheredRecords,
    };
    void SetFeed(Feed feed);
    // A stream of sparse events (log lines, I/O states, tickets, an analysis's records), whose minutes without a bubble are no
    // gap to say. Chosen before the start, as the feed is.
    void SetSparse(bool sparse);
    void ReadPublished() override;          // does nothing while the store is stopped; its next start reads what came meanwhile
    std::string GetVolume() const override; // of the data folder, or of the index folder of an index store
    uint32_t GetSizeLimit() const;

    // Reading. A direction above 0 finds the first bubble after the time, one below 0 the last before it. Direction 0 finds
    // either neighbour, and nothing at the very time of a bubble or between two files. Nothing is found before the store is
    // built.
    TStorePosition Locate(CQVGUID bubbleGUID, CQVBubble& bubble);
    TStorePosition ReadAt(uint64_t time, int direction, CQVBubble& bubble);
    [[nodiscard]] bool ReadNext(TStorePosition& position, CQVBubble& bubble); // a failure leaves the position
    [[nodiscard]] bool ReadPrevious(TStorePosition& position, CQVBubble& bubble);

    // In a data store these three go on to the nearest key frame.
    TStorePosition SearchReference(uint64_t time, int direction, CQVBubble& bubble);
    [[nodiscard]] bool ReadNextAfter(CQVGUID bubbleGUID, CQVBubble& bubble);
    [[nodiscard]] bool ReadPreviousBefore(CQVGUID bubbleGUID, CQVBubble& bubble);

    // Each adds one bubble to the target; a data store first adds those that lead to it from the key frame before.
    TStorePosition PushAt(uint64_t time, int direction, CQVBubbleDistributor& target);
    bool PushByGUID(CQVGUID bubbleGUID, CQVBubbleDistributor& target);
    bool PushPreviousBefore(CQVGUID bubbleGUID, CQVBubbleDistributor& target);
    bool PushNextAfter(CQVGUID bubbleGUID, CQVBubbleDistributor& target);

    std::optional<TStoreRange> GetRange() const; // of the closed files; nothing when there is none
    std::vector<TFileInfo> ListFiles() const;

    // What the store's threads do, for an owner that never starts them.
    void Write(const CQVBubble& bubble);
    void Maintain(); // writes the batch when it is due, and closes a file that gets nothing any more
    void CloseAndSealCurrentFile();
    bool BuildCatalogue();     // all at once; false when the builder was asked to stop
    bool BuildCatalogueStep(); // reads a few files; true once built

    // For the store manager. Each "Take" clears what it reports.
    std::optional<int> TakeWriteError(); // an errno
    bool TakeNewFailure();               // a write failure episode began
    bool TakeFileLost();                 // its open file was deleted or replaced
    bool IsFailing() const;
    std::string DescribeStream() const; // for a log line
    // All after the newest record on the disk: what the stalled disk had not taken, and what the input still held.
    std::string DescribeLossAtExit(uint64_t newestHeld) const override;
    // Called on the failing thread, at each failure for lack of room, and while the store writes, once a second while its disk
    // has less free space than the floor (0: none); it must not wait. Before the store starts.
    void SetOnNoRoom(std::function<void()> onNoRoom);
    void SetFreeSpaceFloor(uint64_t bytes); // any time
    uint64_t GetOpenFileSize() const;       // on the disk, of the file being written
    bool TakeDataLost() { return m_dataLost.exchange(false); }
    void TransferStats(CQVFlowStat& total) { m_flow.TransferTo(total); }

    // Both mark closed files, oldest first, and answer whether they marked any. Until the store is built, only among the files
    // of earlier runs that the builder has read. Oldest, and the times here, are by the real time since each file was written:
    // its times with the clock's shift (ShiftClock).
    bool RemoveToSize(uint64_t bytes);
    bool RemoveBefore(uint64_t time, bool useFirstTime);
    std::optional<uint64_t> GetNextRemovalTime() const;                    // when the file that they would mark first begins
    uint64_t MeasureRemovalBefore(uint64_t time, bool useFirstTime) const; // the bytes that RemoveBefore would mark now
    uint64_t RemoveOldestFile();                                           // its size; 0 when none was marked
    // Of the files marked and not yet deleted, which a reader holds or the disk refused; not of one that is refused alone, while
    // the store's newer files go.
    uint64_t GetBytesToDelete() const;

    // For age regulation, which goes by the times that the files hold, whatever the order of their writing: after a step of the
    // clock, that order is not theirs. The newest end among the closed files that end at `now` or before, and the marking of
    // every closed file that ends before `time`, oldest first.
    std::optional<uint64_t> GetNewestEndUpTo(uint64_t now) const;
    bool RemoveEndedBefore(uint64_t time);
    // What every marking took out since the last call, with what each file held: the store manager's, to say what went.
    std::vector<TRemovedFile> TakeMarked();
    // The newest end, with its shift, among the files of earlier runs: what the store saw last, where the clock's mark is lost.
    std::optional<uint64_t> GetNewestEarlierEnd() const;
    // A step of the clock, in FILETIME units, that the files written so far did not see: age regulation then adds it to their
    // times, and the catalogue keeps it. Without `toOffsetMs` (StoreFileTable::ShiftClock) only the files of earlier runs, and
    // with `beganBefore` (a FILETIME) only those of them that began before it.
    void ShiftClock(int64_t shift, std::optional<int64_t> toOffsetMs, std::optional<uint64_t> beganBefore = std::nullopt);

    // For a disk that the files being written fill, with no closed file left to remove: when the open file began, and a request
    // to end it, as at its normal end, with the next bubble that may begin a file, or once nothing comes for a second. A store
    // that the disk refuses ends it at once with what it wrote, and the bubbles that it could not write begin the next file.
    std::optional<uint64_t> GetOpenFileStart() const;
    void EndOpenFile();

    // These wait for the disk.
    void DeleteRemovedFiles(); // those that no reader holds; one that the disk refuses is tried again at the next call
    void CloseIdleReadFiles();
    void SaveCatalogue(bool force);

    // While the store is stopped: lets another store go on in the input where this one ended.
    CQVRingCursor GetInputCursor() const;
    void SetInputCursor(CQVRingCursor cursor);

    // Before a stop after which another store goes on in the input: this one records up to the next bubble that may begin a
    // file whole (a key frame, any sound) and leaves it in the input, so that the group of pictures stays in this store's last
    // file and the next store's first file begins at its key frame. Until then the store records as always.
    void HandOverAtKeyFrame();
    bool IsHandedOver() const;
    uint32_t GetStreamIdleLeftMs() const; // before its stream, however slow, counts as stopped: 0 once it does
    void BeginAfterCutFile();             // while stopped: the store that it follows ended between two key frames

    void Prepare() override;
    bool ThreadStep() override;

protected:
    enum class Kind
    {
        Index,
        Data
    };

    explicit CQVBubbleFilterStore(Kind kind);

    virtual std::unique_ptr<StoreFile> MakeFileEntry(uint32_t number, const std::string& indexFolder,
                                                     const std::string& dataFolder) const = 0;
    virtual bool ReadInput(const CQVBubbleDistributor& input, CQVBubble& bubble, CQVRingCursor& cursor) const = 0;
    virtual bool CanBeginFile(const CQVBubble& bubble) const = 0;

    StoreWalker Walk() const; // on no record yet

    bool ThreadInit() override;
    void ThreadExit() override;

private:
    friend class StoreBuilder;
    friend class StoreInput;
    friend class StoreReaders;
    friend class StoreUpkeep;
    friend class StoreWriter;

    using TPlace = TStorePlace;

    TPlace GetPlace() const;
    void SetPlace(const TPlace& place); // under the upkeep lock
    void ForgetFiles();
    std::shared_ptr<StoreFile> NewFileEntry(uint32_t number, const TPlace& place) const;

    // What the parts share. Each part owns its lock and its fields, and says which thread writes each.
    const Kind m_kind;
    std::atomic<bool> m_dataLost{false}; // set by the input or the writer, taken by the store manager's thread
    CQVFlowStat m_flow;                  // counted by the writer and the readers' files, taken by the store manager's thread
    const std::unique_ptr<StoreFileTable> m_table; // the files, with a lock of their own, which the readers walk

    mutable std::mutex m_placeMutex; // a leaf
    TPlace m_place;                  // written under the upkeep lock too, while the store is stopped

    const std::unique_ptr<StoreWriter> m_writer;
    const std::unique_ptr<StoreInput> m_input;
    const std::unique_ptr<StoreUpkeep> m_upkeep;
    const std::unique_ptr<StoreReaders> m_readers;
    const std::unique_ptr<StoreBuilder> m_builder; // last, so that its thread stops before what it uses goes
};

using StorePtr = std::shared_ptr<CQVBubbleFilterStore>;
