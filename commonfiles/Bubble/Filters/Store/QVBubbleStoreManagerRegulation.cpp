// The three passes of the manager's thread: regulation, status and maintenance. Regulation does not wait for a store's build: it
// works on the files that the builder has read, which are the oldest (see CQVBubbleFilterStore).
#include "Bubble/Filters/Store/QVBubbleStoreManager.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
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
constexpr uint64_t kFloorShareOfDisk = 10;                  // the free-space floor is at most a tenth of the disk

std::string FormatLimit(uint64_t time)
{
    return FormatDateTime(time, kDateSlashedCommaMs, kInLocalTime);
}

} // namespace

bool CQVBubbleStoreManager::ManageStep()
{
    // A disk that ran full is regulated at once, so that the stores that wait lose nothing; at most once a second, since each
    // waiting store asks again at each of its tries.
    if (m_roomWanted.exchange(false) && m_roomPassTimer.IsExpired())
    {
        // A request that arrives while this timer still runs is cleared by the exchange above and
        // dropped, not postponed; the store's next try renews it.
        m_roomPassTimer.Start(kPassPeriodMs);
        if (RegulateFreeSpace())
        {
            // Removal only marks files. Maintenance is what deletes them, so it runs at once here
            // instead of waiting for its own timer.
            MaintainStores();
            // One slice may not bring the disk back above its floor, so the full regulation looks
            // again a second later.
            m_regulationTimer.Start(kPassPeriodMs);
        }
    }
    if (m_regulationTimer.IsExpired())
    {
        const bool overLimit = RegulateSizeAndAge();
        // What that marked may be all the room that the disk needs.
        if (overLimit)
            MaintainStores();
        const bool shortOfSpace = RegulateFreeSpace();
        if (shortOfSpace)
            MaintainStores();
        // Stays at one pass a second while there was something to remove, then falls back to one a
        // minute. A disk that must give up 45 minutes of recordings therefore takes about three
        // passes, a second apart.
        m_regulationTimer.Start(overLimit || shortOfSpace ? kPassPeriodMs : kCalmRegulationMs);
    }
    if (m_statusTimer.IsExpired())
    {
        UpdateStatus();
        m_statusTimer.Start(kPassPeriodMs);
    }
    if (m_maintenanceTimer.IsExpired())
        MaintainStores();
    // Read last, after the passes above have restarted their timers, so that the thread sleeps
    // until the earliest of the new deadlines.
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
        // Answers false even if earlier stores were marked: under a stop request MaintainStores
        // would skip the stores anyway.
        if (m_manageThread.IsStopRequested())
            return false;
        // The operator |= does not short-circuit, so both limits are applied to every store.
        // RegulateAge reads the range afresh and so sees what the size limit has left.
        marked |= RegulateSize(*entry, entries);
        marked |= RegulateAge(*entry->store);
    }
    return marked;
}

bool CQVBubbleStoreManager::RegulateSize(const TStore& entry, const Entries& entries)
{
    CQVBubbleFilterStore& store = *entry.store;
    // In megabytes, whereas the range's size is in bytes; 0 means no limit. With a limit of 500, a
    // store of 600 MB is cut to 500 * 1048576 = 524288000 bytes.
    const uint64_t limit = store.GetSizeLimit();
    const auto range = store.GetRange();
    if (limit == 0 || !range || range->size <= limit * kMegabyte)
        return false;

    QV_INFO("storage", "size regulation : keep %" PRIu64 "Mb of %" PRIu64 "Mb", limit, range->size / kMegabyte);
    const bool marked = store.RemoveToSize(limit * kMegabyte);
    // The range is read again because the removal may have moved its oldest time. Stores linked to
    // this stream are then cut at that same time, so that they do not reach further back than it
    // does. If nothing is left, they are not touched.
    if (const auto left = store.GetRange())
    {
        for (const auto& other : entries)
        {
            // Without the null test, a store that has no link would match a stream whose GUID is
            // null.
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
    // Retention is in minutes and 0 means no limit. The test of newest against oldest comes before
    // the subtraction, which is unsigned and would wrap to a huge age.
    if (retention == 0 || !range || range->newest < range->oldest ||
        FileTimeToMinutes(range->newest - range->oldest) <= retention)
        return false;
    // The span exceeds the retention here, so the limit lies after the oldest time and cannot
    // wrap. With a retention of 1440 and a newest recording on the 10th at noon, data before the
    // 9th at noon goes.
    const uint64_t limit = range->newest - MinutesToFileTime(retention);
    QV_INFO("storage", "time regulation : remove data below %s", FormatLimit(limit).c_str());
    return store.RemoveBefore(limit, false);
}

bool CQVBubbleStoreManager::RegulateFreeSpace()
{
    // Grouped by root, so that all the stores which share a disk are cut at one common time.
    std::map<std::string, Entries> disks;
    {
        // Held for the grouping only, since RegulateDisk takes this mutex itself.
        const std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries)
        {
            if (!entry->root.empty())
                disks[entry->root].push_back(entry);
        }
    }
    bool removed = false;
    // The stop request is checked ahead of each disk, and once it is seen the remaining disks are
    // skipped.
    for (const auto& [root, entries] : disks)
        removed |= !m_manageThread.IsStopRequested() && RegulateDisk(root, entries);
    return removed;
}

// In bytes, so that a tenth of a disk of a few megabytes is not 0.
uint64_t CQVBubbleStoreManager::ComputeFreeSpaceFloor(uint32_t minimumMegabytes, uint64_t totalBytes)
{
    // With a minimum of 5000 MB, a disk of 20000 MB keeps 2000 MB free and one of 100000 MB keeps
    // 5000 MB. The product is computed in 64 bits because kMegabyte is.
    return std::min(minimumMegabytes * kMegabyte, totalBytes / kFloorShareOfDisk);
}

bool CQVBubbleStoreManager::IsShortOfSpace(const std::string& root) const
{
    // A disk whose space cannot be read counts as not short, so nothing is removed on a guess.
    const auto space = platform::GetDiskSpace(ToNative(root));
    if (!space)
        return false;
    const uint64_t floor = ComputeFreeSpaceFloor(m_freeSpaceMin, space->totalBytes);
    QV_INFO("storage", "free disk space regulation check at '%s' : %" PRIu64 "Mo free (keep %" PRIu64 "Mo)", root.c_str(),
            space->freeBytes / kMegabyte, floor / kMegabyte);
    return space->freeBytes < floor;
}

void CQVBubbleStoreManager::LogFreeSpaceFloors()
{
    std::set<std::string> roots;
    for (const auto& entry : GetEntries())
    {
        // SwitchToRescue changes the root under this mutex.
        const std::lock_guard lock(m_mutex);
        if (!entry->root.empty())
            roots.insert(entry->root);
    }
    for (const std::string& root : roots)
    {
        const auto space = platform::GetDiskSpace(ToNative(root));
        if (!space)
            continue;
        QV_INFO("storage", "free space floor at '%s' : keep %" PRIu64 "Mo of %" PRIu64 "Mo (minimum %uMo)", root.c_str(),
                ComputeFreeSpaceFloor(m_freeSpaceMin, space->totalBytes) / kMegabyte, space->totalBytes / kMegabyte,
                m_freeSpaceMin.load());
    }
}

bool CQVBubbleStoreManager::RegulateDisk(const std::string& root, const Entries& entries)
{
    if (!IsShortOfSpace(root))
    {
        const std::lock_guard lock(m_mutex);
        // The flag is sticky: RegulateDisk only ever adds to it below, and it is cleared here once
        // the disk has room again.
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
    // No store has a file to give up. Answering false keeps ManageStep from repeating a pass every
    // second that could remove nothing.
    if (!oldest)
        return false;

    // Adds the slice without overflow: a time close to the maximum stops at UINT64_MAX instead of
    // wrapping to a small limit. Normally an oldest time of 10:00 gives a limit of 10:15.
    const uint64_t limit = std::min(*oldest, UINT64_MAX - kFreeSpaceSlice) + kFreeSpaceSlice;
    // A limit that lies in the future gives 0 minutes, not a wrapped difference.
    const uint64_t minutesKept = FileTimeToMinutes(std::max(GetCurrentFileTime(), limit) - limit);
    QV_INFO("storage", "free disk space regulation at '%s' : remove data below %s", root.c_str(), FormatLimit(limit).c_str());
    for (const auto& entry : entries)
    {
        entry->store->RemoveBefore(limit, true);
        const std::lock_guard lock(m_mutex);
        // With a limit of 10:15 and a clock at 12:15, 120 minutes are kept, which shortens a
        // retention of 1440. A retention of 0 is never shortened, as no unsigned number is below
        // it.
        entry->info.retentionShortened |= minutesKept < entry->store->GetRetention();
    }
    return true;
}

void CQVBubbleStoreManager::UpdateStatus()
{
    // Rebuilt from nothing at each pass, so the inputs go off again at the first pass in which no
    // store reports trouble.
    bool dataLost = false;
    std::set<std::string> failingRoots;
    for (const auto& entry : GetEntries())
    {
        NoteFileLoss(*entry);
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
    // True even when the loss was already logged, since the input depends on this answer and not
    // on the log.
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
    const std::string root = entry.root;
    // Released before the journal and SwitchToRescue. The latter takes startStop first and m_mutex
    // second, and that order must hold everywhere.
    lock.unlock();
    // Once an episode, however often the status is read while it lasts.
    if (entry.store->TakeNewFailure())
    {
        QV_ERROR("storage", "write error code %d : %s at '%s'", *error, entry.store->DescribeStream().c_str(), root.c_str());
        AddToJournal(entry, Translate("Erreur d'écriture de l'enregistrement") + Format(" %d : %s", *error, root.c_str()));
    }
    // Only the first error since the flag was last cleared moves the store; later ones merely
    // update the code.
    if (!known)
        SwitchToRescue(entry);
    return true;
}

void CQVBubbleStoreManager::NoteFileLoss(TStore& entry)
{
    if (!entry.store->TakeFileLost())
        return;
    const std::lock_guard lock(m_mutex);
    AddToJournal(entry, Translate("Enregistrement effacé du disque, repris dans un nouveau fichier"));
}

void CQVBubbleStoreManager::AddToJournal(const TStore& entry, const std::string& comment) const
{
    JournalEvent("STORAGE", "ERROR", entry.info.kind, comment, entry.store->GetName());
}

void CQVBubbleStoreManager::SwitchToRescue(TStore& entry)
{
    // Held over the whole switch, so that MaintainStores, which takes the same lock, never meets a
    // store that is stopped halfway between two paths.
    const std::lock_guard startStop(entry.startStop);
    std::unique_lock lock(m_mutex);
    const std::string rescuePath = m_rescuePath;
    if (entry.removed || rescuePath.empty() || entry.info.basePath == rescuePath)
        return;
    lock.unlock();

    // Stopped before its paths change. m_mutex is free during the stop and the restart, while
    // startStop stays held.
    entry.store->Stop();
    const std::string root = GetPathRoot(rescuePath);
    lock.lock();
    // Path and root change under one hold, so that a reader never pairs the old disk with the new
    // path. From then on the store is regulated with the rescue disk.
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
        // Idle read handles are closed before the deletion, and the catalogue is saved after it,
        // so that the save follows the removals of the same pass.
        entry->store->CloseIdleReadFiles();
        entry->store->DeleteRemovedFiles();
        entry->store->SaveCatalogue(false);
    }
    // Restarted here and not in ManageStep, so that a maintenance run that regulation asked for
    // also puts off the periodic one.
    m_maintenanceTimer.Start(kPassPeriodMs);
}
