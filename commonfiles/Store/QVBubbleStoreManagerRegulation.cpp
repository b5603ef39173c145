// The three passes of the manager's thread: regulation, status and maintenance. Regulation does not wait for a store's build: it
// works on the files that the builder has read, which are the oldest (see CQVBubbleFilterStore).
#include "Store/QVBubbleStoreManager.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/JournalComment.h"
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
constexpr uint64_t kSliceShareOfRecordings = 20; // a slice, or a file, is small beside the recordings below a twentieth of them
constexpr uint64_t kMinFileLimit = kMegabyte;
constexpr uint32_t kQuietPassMs = 20'000;    // between the lines of the passes of a disk below its floor
constexpr uint64_t kSqueezeMarginShare = 20; // a squeeze ends once other data leaves a twentieth more than the floor
constexpr uint64_t kLargeRemoval = MinutesToFileTime(24 * 60); // what a pass removes at once that the journal names

std::string FormatLimit(uint64_t time)
{
    return FormatDateTime(time, kDateSlashedCommaMs, kInLocalTime);
}

// Short, for the journal.
std::string FormatSpan(uint64_t from, uint64_t to)
{
    return FormatDateTime(from, kDateSlashedMinutes, kInLocalTime) + " - " +
           FormatDateTime(to, kDateSlashedMinutes, kInLocalTime);
}

TStoreRange SumRecorded(std::span<const TRemovedFile> files)
{
    TStoreRange all{0, UINT64_MAX, 0};
    for (const TRemovedFile& file : files)
    {
        const TStoreRange& recorded = file.recorded;
        all = {all.size + recorded.size, std::min(all.oldest, recorded.oldest), std::max(all.newest, recorded.newest)};
    }
    return all;
}

} // namespace

bool CQVBubbleStoreManager::ManageStep()
{
    ShiftClock(m_clock.Check());
    if (m_clock.AwaitsRecordedTime())
        FollowRecordedTime();
    // A disk that ran full is regulated at once, so that the stores that wait lose nothing; at most once a second, since each
    // waiting store asks again at each of its tries.
    if (m_roomWanted.exchange(false) && m_roomPassTimer.IsExpired())
    {
        m_roomPassTimer.Start(kPassPeriodMs);
        if (RegulateFreeSpace())
        {
            MaintainStores();
            m_regulationTimer.Start(kPassPeriodMs);
        }
    }
    if (m_regulationTimer.IsExpired())
    {
        m_clock.SaveMark();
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
        KeepStorageLocked();
        UpdateStatus();
        m_statusTimer.Start(kPassPeriodMs);
    }
    if (m_maintenanceTimer.IsExpired())
        MaintainStores();
    m_manageThread.WakeWithinClock(
        std::min({m_regulationTimer.GetRemaining(), m_statusTimer.GetRemaining(), m_maintenanceTimer.GetRemaining()}));
    return false;
}

// Without a sound mark of the clocks the newest recording of the earlier runs tells what the store saw last: known once every
// store has read its files, and taken as far as they have after a quarter of an hour.
void CQVBubbleStoreManager::FollowRecordedTime()
{
    const Entries entries = GetEntries();
    if (!m_clock.HasAwaitedLongEnough() &&
        !std::ranges::all_of(entries, [](const auto& entry) { return entry->store->IsBuilt(); }))
        return;
    std::optional<uint64_t> newest;
    for (const auto& entry : entries)
    {
        if (const auto end = entry->store->GetNewestEarlierEnd())
            newest = std::max(*end, newest.value_or(0));
    }
    ShiftClock(m_clock.SetRecordedTime(newest));
}

bool CQVBubbleStoreManager::RegulateSizeAndAge()
{
    const Entries entries = GetEntries();
    const uint64_t now = m_clock.GetTrustedNow();
    const TAgePass pass{.afterStep = m_clock.HasSteppedLately(), .byClock = m_clock.TakeCountedAhead()};
    bool saidLarge = false;
    bool marked = false;
    for (const auto& entry : entries)
    {
        if (m_manageThread.IsStopRequested())
            return false;
        marked |= RegulateSize(*entry, entries, saidLarge);
        // Until the time since the last run is known, no recording is old.
        marked |= !m_clock.AwaitsRecordedTime() && RegulateAge(*entry, now, pass, saidLarge);
    }
    return marked;
}

bool CQVBubbleStoreManager::RegulateSize(const TStore& entry, const Entries& entries, bool& saidLarge)
{
    CQVBubbleFilterStore& store = *entry.store;
    const uint64_t limit = store.GetSizeLimit();
    const auto range = store.GetRange();
    if (limit == 0 || !range || range->size <= limit * kMegabyte)
        return false;

    QV_INFO("storage", "size regulation : keep %" PRIu64 "Mb of %" PRIu64 "Mb", limit, range->size / kMegabyte);
    const bool marked = store.RemoveToSize(limit * kMegabyte);
    NoteLargeRemoval(entry, "Enregistrements effacés par la taille maximale", store.TakeMarked(), saidLarge);
    // By the real age of what is left, as the size took the oldest by it.
    if (const auto left = store.GetNextRemovalTime())
    {
        for (const auto& other : entries)
        {
            if (other->info.linkedGUID.IsNull() || other->info.linkedGUID != entry.info.streamGUID)
                continue;
            other->store->RemoveBefore(*left, false);
            NoteLargeRemoval(*other, "Enregistrements effacés par la taille maximale", other->store->TakeMarked(), saidLarge);
        }
    }
    return marked;
}

// Counted back from the newest recording, so that a camera that has died keeps its last days; but from now where that is
// earlier, and a file dated after now neither counts nor goes, so that a clock that was ahead for a while costs nothing. The
// files' times include the steps of the clock that they did not see (StoreClock).
bool CQVBubbleStoreManager::RegulateAge(const TStore& entry, uint64_t now, const TAgePass& pass, bool& saidLarge)
{
    CQVBubbleFilterStore& store = *entry.store;
    const uint32_t retention = store.GetRetention();
    const auto range = store.GetRange();
    const auto newest = retention != 0 && range ? store.GetNewestEndUpTo(now) : std::nullopt;
    if (!newest || *newest < range->oldest || FileTimeToMinutes(*newest - range->oldest) <= retention)
        return false;
    const uint64_t limit = *newest - MinutesToFileTime(retention);
    QV_INFO("storage", "time regulation : remove data below %s", FormatLimit(limit).c_str());
    if (!store.RemoveEndedBefore(limit))
        return false;
    const std::vector<TRemovedFile> removed = store.TakeMarked();
    const TStoreRange all = SumRecorded(removed);
    if (pass.afterStep)
        WarnOfRemovalAfterStep(store, removed.size(), all);
    if (pass.byClock)
        JournalRemoval(entry, "Enregistrements effacés, l'horloge avancée compte", all.oldest, all.newest);
    else
        NoteLargeRemoval(entry, "Enregistrements effacés par la durée de conservation", removed, saidLarge);
    return true;
}

// What a wrong clock may have cost, in one line a store and pass.
void CQVBubbleStoreManager::WarnOfRemovalAfterStep(const CQVBubbleFilterStore& store, size_t files, const TStoreRange& all)
{
    QV_WARNING("storage", "time regulation after a clock step : %s loses %zu files recorded from %s to %s (%" PRIu64 "Mo)",
               store.DescribeStream().c_str(), files, FormatLimit(all.oldest).c_str(), FormatLimit(all.newest).c_str(),
               all.size / kMegabyte);
}

// A routine pass is not journaled, but the first deletion of a pass that takes a day or more at once is, since that is more
// than the limits take at their usual pace: a retention or a floor that was just lowered, or a clock. A day by the real time
// that the files span, whatever dates a wrong clock gave them.
void CQVBubbleStoreManager::NoteLargeRemoval(const TStore& entry, std::string_view reason,
                                             const std::vector<TRemovedFile>& removed, bool& said) const
{
    if (said || removed.empty())
        return;
    uint64_t realFirst = UINT64_MAX;
    uint64_t realLast = 0;
    for (const TRemovedFile& file : removed)
    {
        realFirst = std::min(realFirst, file.realFirst);
        realLast = std::max(realLast, file.realLast);
    }
    if (realLast < realFirst || realLast - realFirst < kLargeRemoval)
        return;
    said = true;
    const TStoreRange all = SumRecorded(removed);
    JournalRemoval(entry, reason, all.oldest, all.newest);
}

// The stream and the whole span come first, within what every reader of the journal shows, and the reason after them.
void CQVBubbleStoreManager::JournalRemoval(const TStore& entry, std::string_view reason, uint64_t from, uint64_t to) const
{
    QV_WARNING("storage", "%s : recordings from %s to %s deleted (%s)", entry.store->DescribeStream().c_str(),
               FormatLimit(from).c_str(), FormatLimit(to).c_str(), std::string(reason).c_str());
    const CQVBubbleFilterStore& store = *entry.store;
    const std::string stream = store.GetName().empty() ? store.GetStreamGUID().ToString() : store.GetName();
    JournalEvent("STORAGE", "WARNING", entry.info.kind, FormatDeletion(stream, FormatSpan(from, to), Translate(reason)),
                 store.GetName());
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
    bool saidLarge = false;
    for (const auto& [root, entries] : disks)
        removed |= !m_manageThread.IsStopRequested() && RegulateDisk(root, entries, saidLarge);
    return removed;
}

// In bytes, so that a tenth of a disk of a few megabytes is not 0.
uint64_t CQVBubbleStoreManager::ComputeFreeSpaceFloor(uint32_t minimumMegabytes, uint64_t totalBytes)
{
    return std::min(minimumMegabytes * kMegabyte, totalBytes / kFloorShareOfDisk);
}

// The files already marked count as free: a disk that refuses to delete them for a while must not lose every other recording
// meanwhile, and they go as soon as it lets them. Each store learns the floor, below which it asks for a pass.
std::optional<CQVBubbleStoreManager::TDiskRoom> CQVBubbleStoreManager::MeasureDisk(const std::string& root,
                                                                                   const Entries& entries) const
{
    const auto space = platform::GetDiskSpace(ToNative(root));
    if (!space)
        return std::nullopt;
    const uint64_t floor = ComputeFreeSpaceFloor(m_freeSpaceMin, space->totalBytes);
    uint64_t recordings = 0;
    uint64_t marked = 0;
    uint64_t open = 0;
    for (const auto& entry : entries)
    {
        recordings += entry->store->GetRange().value_or(TStoreRange{}).size;
        marked += entry->store->GetBytesToDelete();
        open += entry->store->GetOpenFileSize();
        entry->store->SetFreeSpaceFloor(floor);
    }
    const uint64_t missing = space->freeBytes < floor ? floor - space->freeBytes : 0;
    const uint64_t usable = space->freeBytes + recordings + marked;
    return TDiskRoom{.free = space->freeBytes,
                     .floor = floor,
                     .shortfall = missing > marked ? missing - marked : 0,
                     .room = usable > floor ? usable - floor : 0,
                     .recordings = recordings,
                     .leftByOthers = usable + open};
}

// A squeezed disk is regulated at each second, and its passes say so a few times a minute only.
bool CQVBubbleStoreManager::SaysPass(TDiskPass& pass)
{
    if (!pass.quiet.IsExpired())
        return false;
    pass.quiet.Start(kQuietPassMs);
    return true;
}

// Other data that leaves the disk less than its floor makes the pass delete the recordings as fast as they are written: an
// episode that is said once as it begins and once as it ends, in the log and in the journal.
void CQVBubbleStoreManager::NoteSqueeze(const std::string& root, TDiskPass& pass, const TDiskRoom& disk)
{
    const uint64_t margin = std::max(disk.floor / kSqueezeMarginShare, kMegabyte); // against the noise of the files being written
    const bool squeezed = disk.leftByOthers < disk.floor || (pass.squeezed && disk.leftByOthers < disk.floor + margin);
    if (squeezed == pass.squeezed)
        return;
    pass.squeezed = squeezed;
    // The journal's comment is short: the figures there, the volume as the source.
    const std::string figures =
        Format(" %" PRIu64 "/%" PRIu64 " ", disk.leftByOthers / kMegabyte, disk.floor / kMegabyte) + Translate("Mo");
    if (squeezed)
    {
        QV_WARNING("storage",
                   "recordings on '%s' are deleted as they are written : other data leaves %" PRIu64
                   " MB free against a floor of %" PRIu64 " MB",
                   root.c_str(), disk.leftByOthers / kMegabyte, disk.floor / kMegabyte);
        JournalEvent("STORAGE", "WARNING", {}, Translate("Autres données : enregistrements effacés dès l'écriture") + figures,
                     root);
    }
    else
    {
        QV_INFO("storage",
                "recordings on '%s' are kept again : other data leaves %" PRIu64 " MB free against a floor of %" PRIu64 " MB",
                root.c_str(), disk.leftByOthers / kMegabyte, disk.floor / kMegabyte);
        JournalEvent("STORAGE", "INFO", {}, Translate("Autres données : enregistrements conservés de nouveau") + figures, root);
    }
}

// Removal goes a file at a time, so on a disk with little room for recordings no file may take much of it. Elsewhere the limit
// lies far beyond the files' own.
void CQVBubbleStoreManager::LimitFileSizes(const Entries& entries, uint64_t room)
{
    const uint64_t limit = std::max(room / kSliceShareOfRecordings, kMinFileLimit);
    for (const auto& entry : entries)
        entry->store->SetDiskFileLimit(limit);
}

void CQVBubbleStoreManager::LogFreeSpaceFloors()
{
    std::set<std::string> roots;
    for (const auto& entry : GetEntries())
    {
        const std::lock_guard lock(m_mutex);
        if (!entry->root.empty())
            roots.insert(entry->root);
    }
    for (const std::string& root : roots)
    {
        const auto space = platform::GetDiskSpace(ToNative(root));
        if (!space)
            continue;
        const uint64_t floor = ComputeFreeSpaceFloor(m_freeSpaceMin, space->totalBytes);
        QV_INFO("storage", "free space floor at '%s' : keep %" PRIu64 "Mo of %" PRIu64 "Mo (minimum %uMo)", root.c_str(),
                floor / kMegabyte, space->totalBytes / kMegabyte, m_freeSpaceMin.load());
        // The stores ask for a pass once they find their disk below it, before the first one.
        for (const auto& entry : GetEntries())
        {
            const std::lock_guard lock(m_mutex);
            if (entry->root == root)
                entry->store->SetFreeSpaceFloor(floor);
        }
    }
}

bool CQVBubbleStoreManager::RegulateDisk(const std::string& root, const Entries& entries, bool& saidLarge)
{
    const std::optional<TDiskRoom> disk = MeasureDisk(root, entries);
    TDiskPass& pass = m_diskPasses[root];
    bool says = false;
    if (disk)
    {
        NoteSqueeze(root, pass, *disk);
        says = !pass.squeezed || SaysPass(pass);
        if (says)
            QV_INFO("storage", "free disk space regulation check at '%s' : %" PRIu64 "Mo free (keep %" PRIu64 "Mo)", root.c_str(),
                    disk->free / kMegabyte, disk->floor / kMegabyte);
        LimitFileSizes(entries, disk->room);
    }
    const uint64_t shortfall = disk ? disk->shortfall : 0;
    if (shortfall == 0)
    {
        const std::lock_guard lock(m_mutex);
        for (const auto& entry : entries)
            entry->info.retentionShortened = false;
        return false;
    }

    // Not the earliest time on the disk: after a step of the clock that may lie behind a file that would then never go.
    const std::optional<uint64_t> oldest = FindNextRemovalTime(entries);
    if (!oldest)
        return EndOldestOpenFile(root, entries, says);

    // On a disk that holds many slices the slice is the quicker way, and costs little; on one that holds a few, it would take
    // far more than the disk lacks.
    const uint64_t limit = std::min(*oldest, UINT64_MAX - kFreeSpaceSlice) + kFreeSpaceSlice;
    uint64_t slice = 0;
    for (const auto& entry : entries)
        slice += entry->store->MeasureRemovalBefore(limit, true);
    uint64_t keptFrom = limit;
    if (slice * kSliceShareOfRecordings <= disk->recordings)
    {
        if (says)
            QV_INFO("storage", "free disk space regulation at '%s' : remove data below %s", root.c_str(),
                    FormatLimit(limit).c_str());
        for (const auto& entry : entries)
            entry->store->RemoveBefore(limit, true);
    }
    else
    {
        const uint64_t removed = RemoveOldestFiles(entries, shortfall);
        keptFrom = FindNextRemovalTime(entries).value_or(GetCurrentFileTime());
        if (says)
            QV_INFO("storage",
                    "free disk space regulation at '%s' : remove %" PRIu64 "Mo of the oldest recordings for %" PRIu64
                    "Mo missing, data below %s",
                    root.c_str(), removed / kMegabyte, shortfall / kMegabyte, FormatLimit(keptFrom).c_str());
        if (removed < shortfall)
            EndOldestOpenFile(root, entries, says);
    }

    for (const auto& entry : entries)
        NoteLargeRemoval(*entry, "Enregistrements effacés pour l'espace libre", entry->store->TakeMarked(), saidLarge);

    const uint64_t minutesKept = FileTimeToMinutes(std::max(GetCurrentFileTime(), keptFrom) - keptFrom);
    const std::lock_guard lock(m_mutex);
    for (const auto& entry : entries)
        entry->info.retentionShortened |= minutesKept < entry->store->GetRetention();
    return true;
}

std::optional<uint64_t> CQVBubbleStoreManager::FindNextRemovalTime(const Entries& entries)
{
    std::optional<uint64_t> oldest;
    for (const auto& entry : entries)
    {
        if (const auto time = entry->store->GetNextRemovalTime())
            oldest = std::min(*time, oldest.value_or(*time));
    }
    return oldest;
}

// Over all stores of the disk, the oldest file first, until the disk has what it lacks.
uint64_t CQVBubbleStoreManager::RemoveOldestFiles(const Entries& entries, uint64_t bytes)
{
    uint64_t removed = 0;
    while (removed < bytes && !m_manageThread.IsStopRequested())
    {
        const TStore* oldest = nullptr;
        uint64_t oldestTime = UINT64_MAX;
        for (const auto& entry : entries)
        {
            const auto time = entry->store->GetNextRemovalTime();
            if (time && *time <= oldestTime)
            {
                oldest = entry.get();
                oldestTime = *time;
            }
        }
        const uint64_t size = oldest ? oldest->store->RemoveOldestFile() : 0;
        if (size == 0)
            break;
        removed += size;
    }
    return removed;
}

// A disk smaller than what its streams write in a file's period fills with open files, which the passes cannot remove: the one
// that began first ends, so that the next pass can remove it. Answers whether one was asked to.
bool CQVBubbleStoreManager::EndOldestOpenFile(const std::string& root, const Entries& entries, bool says)
{
    CQVBubbleFilterStore* oldest = nullptr;
    uint64_t oldestTime = UINT64_MAX;
    for (const auto& entry : entries)
    {
        const auto start = entry->store->GetOpenFileStart();
        if (start && *start <= oldestTime)
        {
            oldest = entry->store.get();
            oldestTime = *start;
        }
    }
    if (!oldest)
        return false;
    if (says)
        QV_INFO("storage", "free disk space regulation at '%s' : nothing closed to remove, end the open file of %s begun at %s",
                root.c_str(), oldest->DescribeStream().c_str(), FormatLimit(oldestTime).c_str());
    oldest->EndOpenFile();
    return true;
}

void CQVBubbleStoreManager::UpdateStatus()
{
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
    lock.unlock();
    // Once an episode, however often the status is read while it lasts.
    if (entry.store->TakeNewFailure())
    {
        QV_ERROR("storage", "write error code %d : %s at '%s'", *error, entry.store->DescribeStream().c_str(), root.c_str());
        AddToJournal(entry, Translate("Erreur d'écriture de l'enregistrement") + Format(" %d : %s", *error, root.c_str()));
    }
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
