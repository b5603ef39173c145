// The three passes of the manager's thread: regulation, status and maintenance. Regulation does not wait for a store's build: it
// works on the files that the builder has read, which are the oldest (see CQVBubbleFilterStore).
#include "Bubble/Filters/Store/QVBubbleStoreManager.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/PathText.h"
#include "platform/Disks.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{

constexpr uint32_t kPassPeriodMs = 1000;
constexpr uint32_t kCalmRegulationMs = 60'000;
constexpr uint64_t kMegabyte = 1 << 20;
constexpr uint64_t kFreeSpaceSlice = MinutesToFileTime(15); // what one pass removes from a disk that is short

std::string FormatLimit(uint64_t time)
{
    return FormatDateTime(time, kDateSlashedCommaMs, kInLocalTime);
}

} // namespace

bool CQVBubbleStoreManager::ManageStep()
{
    if (m_regulationTimer.IsExpired())
    {
        const bool overLimit = RegulateSizeAndAge();
        // What that marked may be all the room that the disk needs.
        if (overLimit)
            MaintainStores();
        const bool shortOfSpace = RegulateFreeSpace();
        if (shortOfSpace)
            MaintainStores();
        m_regulationTimer.Start(overLimit || shortOfSpace ? kPassPeriodMs : kCalmRegulationMs);
    }
    if (m_statusTimer.IsExpired())
    {
        UpdateStatus();
        m_statusTimer.Start(kPassPeriodMs);
    }
    if (m_maintenanceTimer.IsExpired())
        MaintainStores();
    m_manageThread.WakeWithinClock(
        std::min({m_regulationTimer.GetRemaining(), m_statusTimer.GetRemaining(), m_maintenanceTimer.GetRemaining()}));
    return false;
}

bool CQVBubbleStoreManager::RegulateSizeAndAge()
{
    const Entries entries = GetEntries();
    bool marked = false;
    for (const auto& entry : entries)
    {
        if (m_manageThread.IsStopRequested())
            return false;
        marked |= RegulateSize(*entry, entries);
        marked |= RegulateAge(*entry->store);
    }
    return marked;
}

bool CQVBubbleStoreManager::RegulateSize(const TStore& entry, const Entries& entries)
{
    CQVBubbleFilterStore& store = *entry.store;
    const uint64_t limit = store.GetSizeLimit();
    const auto range = store.GetRange();
    if (limit == 0 || !range || range->size <= limit * kMegabyte)
        return false;

    QV_INFO("storage", "size regulation : keep %" PRIu64 "Mb of %" PRIu64 "Mb", limit, range->size / kMegabyte);
    const bool marked = store.RemoveToSize(limit * kMegabyte);
    if (const auto left = store.GetRange())
    {
        for (const auto& other : entries)
        {
            if (!other->info.linkedGUID.IsNull() && other->info.linkedGUID == entry.info.streamGUID)
                other->store->RemoveBefore(left->oldest, false);
        }
    }
    return marked;
}

// Counted back from the newest recording, so that a camera that has died keeps its last days.
bool CQVBubbleStoreManager::RegulateAge(CQVBubbleFilterStore& store)
{
    const uint32_t retention = store.GetRetention();
    const auto range = store.GetRange();
    if (retention == 0 || !range || range->newest < range->oldest ||
        FileTimeToMinutes(range->newest - range->oldest) <= retention)
        return false;
    const uint64_t limit = range->newest - MinutesToFileTime(retention);
    QV_INFO("storage", "time regulation : remove data below %s", FormatLimit(limit).c_str());
    return store.RemoveBefore(limit, false);
}

bool CQVBubbleStoreManager::RegulateFreeSpace()
{
    std::map<std::string, Entries> disks;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries)
        {
            if (!entry->root.empty())
                disks[entry->root].push_back(entry);
        }
    }
    bool removed = false;
    for (const auto& [root, entries] : disks)
        removed |= !m_manageThread.IsStopRequested() && RegulateDisk(root, entries);
    return removed;
}

bool CQVBubbleStoreManager::IsShortOfSpace(const std::string& root) const
{
    const auto space = platform::GetDiskSpace(ToNative(root));
    if (!space)
        return false;
    const uint64_t free = space->freeBytes / kMegabyte;
    const uint32_t minimum = m_freeSpaceMin;
    QV_INFO("storage", "free disk space regulation check at '%s' : %" PRIu64 "Mo free (keep %uMo)", root.c_str(), free, minimum);
    return free < minimum;
}

bool CQVBubbleStoreManager::RegulateDisk(const std::string& root, const Entries& entries)
{
    if (!IsShortOfSpace(root))
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& entry : entries)
            entry->info.retentionShortened = false;
        return false;
    }

    // Not the earliest time on the disk: after a step of the clock that may lie behind a file that would then never go.
    std::optional<uint64_t> oldest;
    for (const auto& entry : entries)
    {
        if (const auto time = entry->store->GetNextRemovalTime())
            oldest = std::min(*time, oldest.value_or(*time));
    }
    if (!oldest)
        return false;

    const uint64_t limit = std::min(*oldest, UINT64_MAX - kFreeSpaceSlice) + kFreeSpaceSlice;
    const uint64_t minutesKept = FileTimeToMinutes(std::max(GetCurrentFileTime(), limit) - limit);
    QV_INFO("storage", "free disk space regulation at '%s' : remove data below %s", root.c_str(), FormatLimit(limit).c_str());
    for (const auto& entry : entries)
    {
        entry->store->RemoveBefore(limit, true);
        const std::lock_guard lock(m_mutex);
        entry->info.retentionShortened |= minutesKept < entry->store->GetRetention();
    }
    return true;
}

void CQVBubbleStoreManager::UpdateStatus()
{
    bool dataLost = false;
    std::set<std::string> failingRoots;
    for (const auto& entry : GetEntries())
    {
        dataLost |= NoteDataLoss(*entry);
        if (NoteWriteError(*entry))
        {
            const std::lock_guard lock(m_mutex);
            failingRoots.insert(entry->root);
        }
    }

    m_dataLostInput.SetRawValue(dataLost);
    m_writeErrorInput.SetRawValue(!failingRoots.empty());
    const std::lock_guard lock(m_mutex);
    for (const auto& disk : m_disks)
        disk->writeErrorInput.SetRawValue(failingRoots.contains(disk->root));
}

// Both log once, until the status has been read.
bool CQVBubbleStoreManager::NoteDataLoss(TStore& entry)
{
    if (!entry.store->TakeDataLost())
        return false;
    const std::lock_guard lock(m_mutex);
    if (!std::exchange(entry.info.dataLost, true))
        QV_WARNING("storage", "data lost");
    return true;
}

bool CQVBubbleStoreManager::NoteWriteError(TStore& entry)
{
    const auto error = entry.store->TakeWriteError();
    if (!error)
        return false;
    std::unique_lock lock(m_mutex);
    entry.info.errorCode = static_cast<uint32_t>(*error);
    const bool known = std::exchange(entry.info.writeError, true);
    lock.unlock();
    if (!known)
    {
        QV_ERROR("storage", "write error code %d", *error);
        SwitchToRescue(entry);
    }
    return true;
}

void CQVBubbleStoreManager::SwitchToRescue(TStore& entry)
{
    const std::lock_guard startStop(entry.startStop);
    std::unique_lock lock(m_mutex);
    const std::string rescuePath = m_rescuePath;
    if (entry.removed || rescuePath.empty() || entry.info.basePath == rescuePath)
        return;
    lock.unlock();

    entry.store->Stop();
    const std::string root = GetPathRoot(rescuePath);
    lock.lock();
    entry.info.basePath = rescuePath;
    entry.root = root;
    lock.unlock();
    ApplyStorePaths(entry, true);
    entry.store->StartStore(false);
    m_rescueInUse = true;
}

void CQVBubbleStoreManager::MaintainStores()
{
    for (const auto& entry : GetEntries())
    {
        const std::lock_guard startStop(entry->startStop);
        if (entry->removed || m_manageThread.IsStopRequested())
            continue;
        entry->store->CloseIdleReadFiles();
        entry->store->DeleteRemovedFiles();
        entry->store->SaveCatalogue(false);
    }
    m_maintenanceTimer.Start(kPassPeriodMs);
}
