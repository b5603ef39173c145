// What keeps a store's files in order once they are written: the seals of closed files, the catalogue, the marking of old files
// for removal and their deletion, and the limits by which the store manager regulates them.
//
// The store owns it. The store manager's thread calls it for regulation and upkeep, the store's own thread or its producer's
// seals and saves as a file ends or the store stops, the builder saves the catalogue as it finishes, and the owner moves the
// store's place while it is stopped. Lock order: the upkeep lock, which it takes again inside itself, then the writer's, the
// file table's and a file's (checked, OrderedMutex.h). The markings take the file table's lock alone.
#pragma once

#include "Store/StoreTypes.h"
#include "System/Thread/OrderedMutex.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CQVBubbleFilterStore;
class StoreFileTable;

class StoreUpkeep
{
public:
    explicit StoreUpkeep(CQVBubbleFilterStore& store);

    void SetPaths(CQVGUID streamGUID, std::string_view indexFolder, std::string_view dataFolder, bool readEveryFile);
    void ForgetFiles();

    void SetRetention(uint32_t minutes) { m_retentionMinutes = minutes; }
    uint32_t GetRetention() const { return m_retentionMinutes; }
    void SetSizeLimit(uint32_t megabytes) { m_sizeLimitMegabytes = megabytes; }
    uint32_t GetSizeLimit() const { return m_sizeLimitMegabytes; }

    void MarkCatalogueDirty() { m_catalogueDirty = true; }
    void SealClosedFiles();
    void SaveCatalogue(bool force);

    bool RemoveToSize(uint64_t bytes);
    bool RemoveBefore(uint64_t time, bool useFirstTime);
    std::optional<uint64_t> GetNextRemovalTime() const;
    uint64_t MeasureRemovalBefore(uint64_t time, bool useFirstTime) const;
    uint64_t RemoveOldestFile();
    uint64_t GetBytesToDelete() const;
    std::optional<uint64_t> GetNewestEndUpTo(uint64_t now) const;
    bool RemoveEndedBefore(uint64_t time);
    void DeleteRemovedFiles();
    void CloseIdleReadFiles();

private:
    CQVBubbleFilterStore& m_store;
    StoreFileTable* const m_table; // the store's

    OrderedRecursiveMutex<LockLevel::StoreUpkeep> m_upkeep;
    std::atomic<bool> m_catalogueDirty{false};   // set by any thread that changes the files; cleared by who saves, under m_upkeep
    std::atomic<bool> m_catalogueFailing{false}; // since the last catalogue that could not be written; under m_upkeep
    std::atomic<uint32_t> m_retentionMinutes{0}; // set by the owner, read by the store manager's thread
    std::atomic<uint32_t> m_sizeLimitMegabytes{0}; // likewise
    std::optional<std::string> m_shiftsWritten;    // the note of the clock's shifts on the disk, once written; under m_upkeep
};
