// Keeps the stores of all recorded streams and the disks that hold them: it gives each store its folder, starts and stops it,
// removes old recordings, moves a failing store to the rescue path and shows trouble on input points.
//
// The application owns it, and wires, starts and stops it from one thread at a time. Its owner stops it, and a rebuild, before
// destroying it: a debug build ends the process on a manager destroyed while started. Any thread may look a store up or ask for
// the state; a store that was found stays readable after it is removed here. The manager's threads work on a copy of the entry
// list. Lock order: the control lock, an entry's start/stop lock, the manager's mutex, then the locks of a store (checked,
// OrderedMutex.h); the lock file's mutex is a leaf.
#pragma once

#include "Bubble/IO/QVInputs.h"
#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreClock.h"
#include "System/Config/SettingsArchive.h"
#include "System/IO/QVFile.h"
#include "System/QVTimeout.h"
#include "System/Thread/OrderedMutex.h"

#include <map>
#include <mutex>
#include <unordered_map>

struct TStoreInformation
{
    CQVGUID streamGUID;
    CQVGUID linkedGUID; // the stream whose size limit this one follows; null when none
    std::string basePath;
    std::string kind;
    uint64_t size = 0; // with the two times, 0 while the store has no closed file
    uint64_t oldest = 0;
    uint64_t newest = 0;
    bool dataLost = false; // since the last status, like the write error
    bool writeError = false;
    uint32_t errorCode = 0;          // the errno of the last write error
    bool retentionShortened = false; // the disk is too small for the retention
};

class CQVBubbleStoreManager : public CQVObject, public TreeSettingsForms<CQVBubbleStoreManager>
{
public:
    CQVBubbleStoreManager();
    ~CQVBubbleStoreManager() override;

    std::string_view GetClassName() const override { return "CQVBubbleStoreManager"; }

    void SetPaths(std::string_view storagePath, std::string_view rescuePath); // an empty rescue path means none
    void SetFreeSpaceMin(uint32_t megabytes) { m_freeSpaceMin = megabytes; }

    // The bytes that regulation keeps free on a disk: the minimum, or a tenth of the disk where that is less, so that a small
    // disk keeps its recordings.
    static uint64_t ComputeFreeSpaceFloor(uint32_t minimumMegabytes, uint64_t totalBytes);
    void SetOrphanCleanUp(bool on) { m_cleansUpOrphans = on; } // off while the list of streams cannot be trusted

    // The distributor must already have its stream GUID. The store records from the next Start.
    StorePtr AddDataStore(DistributorPtr input, std::string_view basePath, std::string_view kind);
    StorePtr AddLinkedDataStore(DistributorPtr input, std::string_view basePath, std::string_view kind, CQVGUID linkedGUID);
    StorePtr AddIndexStore(DistributorPtr input, std::string_view basePath, std::string_view kind);
    StorePtr AddLinkedIndexStore(DistributorPtr input, std::string_view basePath, std::string_view kind, CQVGUID linkedGUID);

    // Stops those that run. A store added later for the same distributor goes on where the removed one ended.
    void RemoveAllStores();

    StorePtr FindStore(CQVGUID streamGUID) const; // null when there is none
    StorePtr FindStoreByHash(uint32_t hash) const;

    // False when a path is no directory, or another server records there. Deletes the recordings of every stream that has no
    // store. Called again after a new wiring, it starts the new stores.
    bool Start();
    void Stop(); // records what the inputs still hold, so stop the producers first
    bool IsStarted() const { return m_started; }

    // Reads every file again, all stores at once or one after the other. Refused while the manager is started.
    bool Rebuild(bool parallel);
    void StopRebuild();
    int GetBuildProgress() const; // percent

    bool IsRescueInUse() const { return m_rescueInUse; }
    bool IsWriteFailing() const; // some store cannot write, for now

    // Runs the free-space pass at once, for a disk that was found full outside the stores' writes. While the manager runs.
    void MakeRoom();

    // The points live as long as the manager. 0 is the write error of any disk, 1 and up are the disks in use; then null.
    CQVInputLogic* GetDataLostInput() { return &m_dataLostInput; }
    CQVInputLogic* GetWriteErrorInput(int index);

    size_t GetStoreCount() const;
    std::vector<TStoreInformation> GetStoreStatus(); // clears each store's dataLost and writeError
    void CollectFlowStats(CQVFlowStat& total);       // written bytes count as received, read ones as sent

    void Exchange(SettingsArchive& archive); // opens and closes the manager's own branch

private:
    struct TStore
    {
        StorePtr store;
        OrderedMutex<LockLevel::StoreManagerEntry> startStop;
        bool removed = false;   // under startStop
        TStoreInformation info; // under the manager's mutex, like the root; its GUIDs and kind never change
        std::string root;
    };

    struct TDisk
    {
        std::string root;
        CQVInputLogic writeErrorInput;
        bool inUse = true;
    };

    using Entries = std::vector<std::shared_ptr<TStore>>;

    StorePtr AddStore(StorePtr store, DistributorPtr input, std::string_view basePath, std::string_view kind, CQVGUID linkedGUID);
    Entries GetEntries() const;
    void UpdateDisks();
    TDisk& UseDisk(const std::string& root);

    bool ArePathsUsable() const;
    bool LockStorage();
    bool LockStorageAt(const std::string& path, bool quiet);
    void SayLockRefused(const std::string& path, int error) const;
    void KeepStorageLocked();
    void UnlockStorage();
    void DropLock();
    void ApplyStorePaths(TStore& entry, bool readEveryFile);
    static void HandOverAtKeyFrames(const Entries& entries);
    static void StopStores(const Entries& entries);
    bool RebuildStep();
    void RemoveOrphanFolders();
    bool CleanUpStep();

    void ShiftClock(const TClockStep& step);
    void FollowRecordedTime();
    bool ManageStep();
    bool RegulateSizeAndAge();
    struct TAgePass
    {
        bool afterStep = false; // within the hour after a step of the clock
        bool byClock = false;   // a clock ahead after a restart of the machine has just been taken as time that passed
    };
    bool RegulateSize(const TStore& entry, const Entries& entries, bool& saidLarge);
    bool RegulateAge(const TStore& entry, uint64_t now, const TAgePass& pass, bool& saidLarge);
    static void WarnOfRemovalAfterStep(const CQVBubbleFilterStore& store, size_t files, const TStoreRange& all);
    void NoteLargeRemoval(const TStore& entry, std::string_view reason, const std::vector<TRemovedFile>& removed,
                          bool& said) const;
    void JournalRemoval(const TStore& entry, std::string_view reason, uint64_t from, uint64_t to) const;
    bool RegulateFreeSpace();
    bool RegulateDisk(const std::string& root, const Entries& entries, bool& saidLarge);
    struct TDiskRoom
    {
        uint64_t free;
        uint64_t floor;
        uint64_t shortfall;    // the bytes below the floor that the files already marked do not make up for
        uint64_t room;         // for recordings above the floor, those of the disk's stores included
        uint64_t recordings;   // of the disk's stores, in their closed files
        uint64_t leftByOthers; // what other data leaves free: the free space with all the stores' files, marked and open
    };
    // What the pass keeps of each disk between passes.
    struct TDiskPass
    {
        bool squeezed = false; // other data leaves less than the floor, and the recordings go as they come
        CQVTimeout quiet;      // while it runs, the passes of a squeezed disk say nothing more at the info level
    };
    std::optional<TDiskRoom> MeasureDisk(const std::string& root, const Entries& entries) const; // nothing when it is unknown
    bool SaysPass(TDiskPass& pass);
    void NoteSqueeze(const std::string& root, TDiskPass& pass, const TDiskRoom& disk);
    static void LimitFileSizes(const Entries& entries, uint64_t room);
    static std::optional<uint64_t> FindNextRemovalTime(const Entries& entries);
    uint64_t RemoveOldestFiles(const Entries& entries, uint64_t bytes);
    static bool EndOldestOpenFile(const std::string& root, const Entries& entries, bool says);
    void LogFreeSpaceFloors();
    void AddToJournal(const TStore& entry, const std::string& comment) const;
    void UpdateStatus();
    bool NoteDataLoss(TStore& entry);
    bool NoteWriteError(TStore& entry);
    void NoteFileLoss(TStore& entry);
    void SwitchToRescue(TStore& entry);
    void MaintainStores();

    OrderedRecursiveMutex<LockLevel::StoreManagerWiring> m_control; // wiring, start, stop and rebuild
    std::mutex m_lockMutex; // a leaf, for the lock file, which the manager's pass makes again
    CQVFile m_lockFile;
    bool m_lockRefused = false; // since the last lock that was made, whose failure was said
    bool m_lockLost = false;    // likewise, after the lock file went
    struct TFormerPlace
    {
        CQVRingCursor cursor;
        bool atKeyFrame = false; // the former store handed over there, with its last group whole
    };
    std::unordered_map<CQVGUID, TFormerPlace> m_formerCursors;
    bool m_rebuilding = false;

    mutable OrderedMutex<LockLevel::StoreManagerState> m_mutex; // the paths, the entries' list and information, the disks
    std::string m_storagePath;
    std::string m_rescuePath;
    Entries m_entries;
    std::vector<std::unique_ptr<TDisk>> m_disks;

    std::atomic<uint32_t> m_freeSpaceMin{4096};
    std::atomic<bool> m_cleansUpOrphans{true};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_rescueInUse{false};
    std::atomic<bool> m_roomWanted{false}; // a store failed to write for lack of room
    CQVInputLogic m_dataLostInput;
    CQVInputLogic m_writeErrorInput;

    CQVTimeout m_regulationTimer;
    CQVTimeout m_statusTimer;
    CQVTimeout m_maintenanceTimer;
    CQVTimeout m_roomPassTimer;                    // of the pass that a full disk asks for
    StoreClock m_clock;                            // belongs to the manager's thread while it runs
    std::map<std::string, TDiskPass> m_diskPasses; // by root; belongs to the manager's thread
    std::vector<std::string> m_orphanFolders;      // belongs to the clean-up thread while that runs
    CQVThread m_manageThread;
    CQVThread m_rebuildThread;
    CQVThread m_cleanUpThread;
};
