// The writer of one store: the file being written, the batch that waits for the disk, what a failing disk holds back, the ends
// of files and their limits, and what the write failures tell the store manager.
//
// The store owns it. It writes on the thread that reads the store's input (StoreInput: the store's own, or its producer's, a
// camera's recording switch), which holds the writer's lock for a whole batch; the store's own thread also keeps an idle file
// and retries a failing disk, and the owner writes here directly when it never starts the store. The store manager's thread
// sets the limits, asks for a file's end and takes the reports, and the upkeep takes the closed files to seal them. Lock order:
// the input's lock and the upkeep lock come before the writer's, which comes before the file table's and a file's (checked,
// OrderedMutex.h). Readers never take it.
#pragma once

#include "Bubble/QVBubble.h"
#include "Store/StoreTimeline.h"
#include "System/QVTimeout.h"
#include "System/Thread/OrderedMutex.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CQVBubbleFilterStore;
class CQVFlowStat;
class CQVThread;
class StoreFile;
class StoreFileTable;
struct TStorePlace;

class StoreWriter
{
public:
    using Held = std::unique_lock<OrderedMutex<LockLevel::StoreWriter>>;

    // How long a batch may wait: with what a store lets gather, a crash loses less than half a second.
    static constexpr uint32_t kFlushAfterMs = 300;

    explicit StoreWriter(CQVBubbleFilterStore& store);

    // The input holds the lock for a whole batch; what takes a Held runs under it.
    [[nodiscard]] Held Lock() { return Held(m_writerMutex); }
    bool IsStalled(const Held&) const { return m_stalled; }
    void PlaceOrHold(const Held&, const CQVBubble& bubble) { PlaceOrHold(bubble); }
    void WriteBatch(const Held&) { WriteBatch(); }
    void CheckLinkWhenDue(const Held&) { CheckLinkWhenDue(); }

    void Write(const CQVBubble& bubble);
    void Maintain(); // writes the batch when it is due, and closes a file that gets nothing any more
    void WakeForTimeouts();
    void Close(); // the current file, and gives up what a failing disk held back

    void SetProducerWrites(bool producerWrites) { m_producerWrites = producerWrites; }
    void SetFilePeriod(uint32_t milliseconds) { m_filePeriodMs = milliseconds; }
    void SetSparse(bool sparse) { m_timeline.SetSparse(sparse); } // before the first bubble
    void SetFileSizeLimit(uint32_t bytes) { m_fileSizeLimit = bytes; }
    void SetDiskFileLimit(uint64_t bytes) { m_diskFileLimit = bytes; }
    void SetOnNoRoom(std::function<void()> onNoRoom) { m_onNoRoom = std::move(onNoRoom); }
    void SetFreeSpaceFloor(uint64_t bytes) { m_freeSpaceFloor = bytes; }

    std::optional<int> TakeWriteError();
    void ClearWriteError() { m_writeError = 0; }
    bool TakeNewFailure() { return m_newFailure.exchange(false); }
    bool TakeFileLost() { return m_fileLost.exchange(false); }
    bool IsFailing() const { return m_failing; }
    void RaiseWriteError(int error);
    uint64_t GetOpenFileSize() const { return m_openFileSize; }
    std::optional<uint64_t> GetOpenFileStart() const;
    void EndOpenFile();
    bool BeginsFileWhole(const Held&, const CQVBubble& bubble) const { return BeginsFileWhole(bubble); }
    uint32_t GetStreamIdleLeftMs();
    void BeginAfterCutFile();
    void EndGroupAtStop(const Held&);

    // The closed files that wait to be sealed, for the upkeep.
    std::vector<std::shared_ptr<StoreFile>> TakeUnsealed();
    void ReturnUnsealed(const std::vector<std::shared_ptr<StoreFile>>& files); // those whose seal failed, oldest first
    void ForgetUnsealed(const std::shared_ptr<StoreFile>& file);               // one that was deleted
    bool IsUnsealed(uint32_t number);

private:
    using TPlace = TStorePlace;

    struct TLoss
    {
        uint64_t first = 0; // times
        uint64_t last = 0;
        size_t count = 0;
    };

    CQVThread& GetThread() const;
    TPlace GetPlace() const;
    std::string DescribeStream() const;
    bool CanBeginFile(const CQVBubble& bubble) const;
    bool BeginsFileWhole(const CQVBubble& bubble) const;
    std::shared_ptr<StoreFile> NewFileEntry(uint32_t number, const TPlace& place) const;

    void ReportLostBatch(); // the bubbles of m_unflushed, which a file that ends gives up
    void ReportLostHeld();  // those of m_held, which a store that lets go of its files gives up
    void ReportLostBubbles(std::span<const CQVBubble> bubbles, const char* why);
    void ReportLoss(const TLoss& loss, const char* why);
    bool DropsAsFirst(const CQVBubble& bubble); // a picture that cannot be decoded, and would begin a file
    void ReportUndecodable();
    void WriteBatch();
    void CheckLinkWhenDue();
    void PlaceOrHold(const CQVBubble& bubble);
    bool Place(const CQVBubble& bubble);
    bool PlaceHeld();
    bool WriteFullBatch(); // false when the disk refused it
    void EndStalledFile();
    void EndIdleFile();
    void EndFileForRoom(bool groupGoesOn);
    void EndCutFile();
    bool MustCloseBefore(const CQVBubble& bubble, const StoreTimeline::TPlacement& placement) const;
    bool IsIdle(uint32_t milliseconds);
    uint32_t GetEndIdleMs() const;
    void TakeBackUnflushed(); // into m_held, ahead of what it holds
    bool IsFileDue() const;
    bool CreateFiles(const CQVBubble& first);
    bool FlushCurrentFile();
    void CloseCurrentFile();
    void NoteWriteWorks();
    void OnFlushFailed();
    void Stall();
    void RetryStalledWrite();
    void CheckCurrentFileLinked();
    void CheckFreeSpace();
    void GiveUpLostFiles(const std::shared_ptr<StoreFile>& lost);

    CQVBubbleFilterStore& m_store;
    StoreFileTable* const m_table; // the store's, which readers share
    CQVFlowStat& m_flow;           // the store's

    // Set by the owner before the start.
    std::atomic<bool> m_producerWrites{false}; // the input's producer writes, on its own thread (Feed::ByProducer)
    std::function<void()> m_onNoRoom;

    // Set by the owner or the store manager's thread at any time, read under m_writerMutex.
    std::atomic<uint32_t> m_filePeriodMs{15 * 60 * 1000};
    std::atomic<uint32_t> m_fileSizeLimit{256U << 20};
    std::atomic<uint64_t> m_diskFileLimit{0};
    std::atomic<uint64_t> m_freeSpaceFloor{0};
    std::atomic<bool> m_endWanted{false}; // set by the store manager's thread, taken under m_writerMutex

    // Written by whoever writes or seals, taken by the store manager's thread.
    std::atomic<int> m_writeError{0};
    std::atomic<bool> m_failing{false};
    std::atomic<bool> m_newFailure{false};
    std::atomic<bool> m_fileLost{false};

    // Whoever holds m_writerMutex: the thread that reads the input, the store's own, the upkeep for m_unsealed.
    OrderedMutex<LockLevel::StoreWriter> m_writerMutex;
    std::shared_ptr<StoreFile> m_current;
    std::vector<std::shared_ptr<StoreFile>> m_unsealed;
    std::vector<CQVBubble> m_held;            // oldest first: what waits for the disk, before anything that the input holds
    std::vector<CQVBubble> m_unflushed;       // appended to the current file since its last write, as they were kept
    bool m_groupLost = false;                 // since the last key frame, a batch or a file was lost, or a file cut
    TLoss m_undecodable;                      // pictures dropped since, while no file was open
    StoreTimeline m_timeline;                 // saved at each write
    uint64_t m_spacing = 0;                   // between the last two bubbles of the current file, by their times
    bool m_lastIsCodedVideo = false;          // the last bubble appended to it
    std::atomic<bool> m_stalled{false};       // set and cleared under m_writerMutex
    std::atomic<uint64_t> m_openFileStart{0}; // written under m_writerMutex, read by any thread
    std::atomic<uint64_t> m_openFileSize{0};  // likewise
    CQVTimeout m_flushTimeout;
    CQVTimeout m_inactivity;
    uint32_t m_pausesSeen; // of the server's threads (ThreadPauses), when the file was last found idle
    CQVTimeout m_retryTimeout;
    CQVTimeout m_linkCheck;
};
