// The manager's entries, its start and stop, and its settings. The passes of its thread have a file of their own.
#include "Store/QVBubbleStoreManager.h"

#include "Store/QVBubbleFilterStoreData.h"
#include "Store/QVBubbleFilterStoreIndex.h"
#include "Store/StoreCatalogue.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Config/SettingsArchive.h"
#include "System/IO/Files.h"
#include "System/IO/QVFindFile.h"
#include "System/JournalComment.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/QVTimeout.h"
#include "System/Text/DateText.h"
#include "System/Text/PathText.h"
#include "System/Thread/QVThread.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr std::string_view kDataLostKeyword = "system.record.data_lost";
constexpr std::string_view kWriteErrorKeyword = "system.record.write_error";
constexpr std::string_view kLockName = ".lock";
constexpr uint32_t kFirstPassMs = 5000;
constexpr uint32_t kManageStopMs = 10'000;
constexpr uint32_t kHandOverMaxMs = 30'000; // a camera's group of pictures, at most, that a new wiring waits for
constexpr uint32_t kBuildPollMs = 10;
constexpr int64_t kFileTimePerMs = 10'000;

bool IsKindFolder(const FoundFile& folder)
{
    constexpr std::array<std::string_view, 6> kKinds{"log", "video", "audio-in", "audio-out", "io", "ticket"};
    return folder.isDirectory && (std::ranges::count(kKinds, folder.name) > 0 || folder.name.starts_with("analysis_"));
}

// Only for a name that a store could have given.
std::optional<CQVGUID> ParseStreamFolder(const FoundFile& folder)
{
    const CQVGUID guid = CQVGUID::Parse(folder.name);
    return folder.isDirectory && guid.ToString() == folder.name ? std::optional(guid) : std::nullopt;
}

void ExchangePoint(SettingsArchive& archive, std::string_view name, CQVInputLogic& point)
{
    archive.Section({name}, [&] { archive.Object(point); });
}

// What the catalogue of a stream's folder says that it holds, for the journal; empty when it has none.
std::string DescribeRecordedSpan(const std::string& folder)
{
    for (const std::string& index : {JoinPath(folder, "index"), folder})
    {
        const auto records = HasCatalogue(index) ? ReadCatalogue(index) : std::nullopt;
        if (!records || records->empty())
            continue;
        uint64_t first = UINT64_MAX;
        uint64_t last = 0;
        for (const TFileRecord& record : *records)
        {
            first = std::min(first, record.firstTime);
            last = std::max(last, record.lastTime);
        }
        return FormatDateTime(first, kDateSlashedMinutes, kInLocalTime) + " - " +
               FormatDateTime(last, kDateSlashedMinutes, kInLocalTime);
    }
    return {};
}

} // namespace

CQVBubbleStoreManager::CQVBubbleStoreManager()
    : m_manageThread("CQVBubbleStoreManager::Manage", [this] { return ManageStep(); }),
      m_rebuildThread("CQVBubbleStoreManager::Rebuild", [this] { return RebuildStep(); }),
      m_cleanUpThread("CQVBubbleStoreManager::CleanUp", [this] { return CleanUpStep(); })
{
    m_dataLostInput.SetKeyword(kDataLostKeyword);
    m_writeErrorInput.SetKeyword(kWriteErrorKeyword);
    m_manageThread.SetIdleTimeout(platform::kWaitForever); // each step names its nearest timer
}

// Its owner stopped it, and a rebuild, before: a stop saves the catalogues and lets go of the folder's lock, which is not work
// for a destructor. A debug build ends the process on a manager that nobody stopped, so that the owner that forgot shows in the
// first test. What is left is to unhook the stores, which a reader may keep after the manager.
CQVBubbleStoreManager::~CQVBubbleStoreManager()
{
#ifndef NDEBUG
    if (m_started || m_rebuilding)
    {
        std::fprintf(stderr, "store manager destroyed while %s: its owner stops it first\n",
                     m_started ? "started" : "rebuilding");
        std::fflush(stderr);
        std::abort();
    }
#endif
    RemoveAllStores();
}

void CQVBubbleStoreManager::SetPaths(std::string_view storagePath, std::string_view rescuePath)
{
    const std::scoped_lock control(m_control);
    {
        const std::lock_guard lock(m_mutex);
        m_storagePath = NormalizeDirectoryPath(storagePath);
        m_rescuePath = NormalizeDirectoryPath(rescuePath);
    }
    UpdateDisks();
}

StorePtr CQVBubbleStoreManager::AddDataStore(DistributorPtr input, std::string_view basePath, std::string_view kind)
{
    return AddLinkedDataStore(std::move(input), basePath, kind, {});
}

StorePtr CQVBubbleStoreManager::AddLinkedDataStore(DistributorPtr input, std::string_view basePath, std::string_view kind,
                                                   CQVGUID linkedGUID)
{
    return AddStore(std::make_unique<CQVBubbleFilterStoreData>(), std::move(input), basePath, kind, linkedGUID);
}

StorePtr CQVBubbleStoreManager::AddIndexStore(DistributorPtr input, std::string_view basePath, std::string_view kind)
{
    return AddLinkedIndexStore(std::move(input), basePath, kind, {});
}

StorePtr CQVBubbleStoreManager::AddLinkedIndexStore(DistributorPtr input, std::string_view basePath, std::string_view kind,
                                                    CQVGUID linkedGUID)
{
    return AddStore(std::make_unique<CQVBubbleFilterStoreIndex>(), std::move(input), basePath, kind, linkedGUID);
}

StorePtr CQVBubbleStoreManager::AddStore(StorePtr store, DistributorPtr input, std::string_view basePath, std::string_view kind,
                                         CQVGUID linkedGUID)
{
    const std::scoped_lock control(m_control);
    const auto entry = std::make_shared<TStore>();
    entry->store = store;
    entry->info.streamGUID = input ? input->GetStreamGUID() : CQVGUID();
    entry->info.linkedGUID = linkedGUID;
    entry->info.basePath = NormalizeDirectoryPath(basePath);
    entry->info.kind = kind;
    entry->root = GetPathRoot(entry->info.basePath);

    store->SetInput(0, std::move(input));
    // The pass that makes room runs on the manager's thread; the failing writer only wakes it.
    store->SetOnNoRoom([this] {
        m_roomWanted = true;
        m_manageThread.Wake();
    });
    if (const auto former = m_formerCursors.extract(entry->info.streamGUID))
    {
        store->SetInputCursor(former.mapped().cursor);
        if (!former.mapped().atKeyFrame) // its stream stopped within a group, which the former store's last file ended
            store->BeginAfterCutFile();
    }

    const std::lock_guard lock(m_mutex);
    if (!entry->root.empty())
        UseDisk(entry->root);
    m_entries.push_back(entry);
    return store;
}

void CQVBubbleStoreManager::RemoveAllStores()
{
    const std::scoped_lock control(m_control);
    std::unique_lock lock(m_mutex);
    const Entries entries = std::exchange(m_entries, {});
    lock.unlock();

    for (const auto& entry : entries)
    {
        const std::lock_guard startStop(entry->startStop);
        entry->removed = true;
    }
    HandOverAtKeyFrames(entries);
    StopStores(entries);
    for (const auto& entry : entries)
    {
        m_formerCursors[entry->info.streamGUID] = {entry->store->GetInputCursor(), entry->store->IsHandedOver()};
        entry->store->SetInput(0, nullptr);
        entry->store->SetOnNoRoom({}); // a reader may keep the store longer than the manager lives
    }
}

CQVBubbleStoreManager::Entries CQVBubbleStoreManager::GetEntries() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries;
}

StorePtr CQVBubbleStoreManager::FindStore(CQVGUID streamGUID) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find(m_entries, streamGUID, [](const auto& entry) { return entry->info.streamGUID; });
    return found != m_entries.end() ? (*found)->store : nullptr;
}

StorePtr CQVBubbleStoreManager::FindStoreByHash(uint32_t hash) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find(m_entries, hash, [](const auto& entry) { return entry->info.streamGUID.Hash(); });
    return found != m_entries.end() ? (*found)->store : nullptr;
}

// The mount points are looked up outside the mutex, because a network disk may be slow to answer.
void CQVBubbleStoreManager::UpdateDisks()
{
    std::unique_lock lock(m_mutex);
    const Entries entries = m_entries;
    std::vector<std::string> paths;
    for (const auto& entry : entries)
        paths.push_back(entry->info.basePath);
    paths.push_back(m_rescuePath);
    lock.unlock();

    std::unordered_map<std::string, std::string> roots;
    for (const std::string& path : paths)
    {
        if (!roots.contains(path))
            roots[path] = GetPathRoot(path);
    }

    lock.lock();
    for (const auto& disk : m_disks)
        disk->inUse = false;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::string& root = roots[paths[i]];
        if (i < entries.size() && entries[i]->info.basePath == paths[i])
            entries[i]->root = root;
        if (!root.empty())
            UseDisk(root);
    }
}

CQVBubbleStoreManager::TDisk& CQVBubbleStoreManager::UseDisk(const std::string& root)
{
    if (const auto found = std::ranges::find(m_disks, root, &TDisk::root); found != m_disks.end())
    {
        (*found)->inUse = true;
        return **found;
    }
    TDisk& disk = *m_disks.emplace_back(std::make_unique<TDisk>());
    disk.root = root;
    disk.writeErrorInput.SetKeyword(kWriteErrorKeyword);
    disk.writeErrorInput.SetName(root);
    return disk;
}

CQVInputLogic* CQVBubbleStoreManager::GetWriteErrorInput(int index)
{
    if (index == 0)
        return &m_writeErrorInput;
    const std::lock_guard lock(m_mutex);
    for (const auto& disk : m_disks)
    {
        if (disk->inUse && --index == 0)
            return &disk->writeErrorInput;
    }
    return nullptr;
}

bool CQVBubbleStoreManager::ArePathsUsable() const
{
    return !m_storagePath.empty() && IsDirectory(m_storagePath) && (m_rescuePath.empty() || IsDirectory(m_rescuePath));
}

// Only another server is a reason to refuse: a disk too full for the lock file may soon have room again, and the manager's pass
// makes the lock then (KeepStorageLocked).
bool CQVBubbleStoreManager::LockStorage()
{
    const std::lock_guard lock(m_lockMutex);
    return LockStorageAt(JoinPath(m_storagePath, kLockName), false);
}

// Anything but a file at `.lock` (a pipe, a directory) would leave every run without a lock, and every start reading all files as
// after a crash: it is set aside, as the stores' own entries are.
bool CQVBubbleStoreManager::LockStorageAt(const std::string& path, bool quiet)
{
    if (m_lockFile.GetPath() == path && m_lockFile.IsLinkedAtItsPath())
        return true;
    SetAsideFromWay(path, "the lock of the storage");
    CQVFile file;
    const uint32_t flags = CQVFile::kWrite | CQVFile::kCreate | CQVFile::kKeepContent | CQVFile::kExclusive |
                           CQVFile::kRegularOnly | (quiet ? CQVFile::kQuiet : 0);
    if (!file.Open(path, flags) && file.GetLastError() == EWOULDBLOCK)
    {
        if (!quiet)
            QV_ERROR("storage", "another server records at '%s'", m_storagePath.c_str());
        return false;
    }
    DropLock();
    m_lockFile = std::move(file);
    if (!quiet)
    {
        m_lockRefused = !m_lockFile.IsOpen();
        m_lockLost = false;
        if (m_lockRefused && m_lockFile.GetLastError() != ENOENT)
            SayLockRefused(path, m_lockFile.GetLastError());
    }
    return true;
}

// What the file said names the error only; this names what it costs.
void CQVBubbleStoreManager::SayLockRefused(const std::string& path, int error) const
{
    QV_WARNING("storage", "lock '%s' cannot be made : %d, a second server is not kept out of '%s' until it is", path.c_str(),
               error, m_storagePath.c_str());
}

// Once a pass: a lock that went with its folder, or that someone deleted, is made again, so that a second server is not let into
// the folder for the rest of the run; so is one that the disk refused at the start. Said once an episode; a folder that is gone
// is the stores' to say and to make again.
void CQVBubbleStoreManager::KeepStorageLocked()
{
    std::unique_lock state(m_mutex);
    const std::string path = JoinPath(m_storagePath, kLockName);
    state.unlock();
    const std::lock_guard lock(m_lockMutex);
    if (m_lockFile.GetPath() == path && m_lockFile.IsLinkedAtItsPath())
        return;
    m_lockLost |= m_lockFile.IsOpen();
    const bool locked = LockStorageAt(path, true);
    if (locked && m_lockFile.IsOpen())
    {
        if (m_lockLost)
            QV_WARNING("storage", "lock '%s' was deleted : it is made again", path.c_str());
        else if (m_lockRefused)
            QV_INFO("storage", "lock '%s' is made at last", path.c_str());
        m_lockLost = m_lockRefused = false;
        return;
    }
    const int error = locked ? m_lockFile.GetLastError() : EWOULDBLOCK;
    if (error != ENOENT && !std::exchange(m_lockRefused, true))
        SayLockRefused(path, error);
}

void CQVBubbleStoreManager::UnlockStorage()
{
    const std::lock_guard lock(m_lockMutex);
    DropLock();
}

// A lock file that is no longer at its path leaves whatever stands there now, which is not ours.
void CQVBubbleStoreManager::DropLock()
{
    if (m_lockFile.IsLinkedAtItsPath())
        RemoveFile(m_lockFile.GetPath());
    m_lockFile.Close();
}

void CQVBubbleStoreManager::ApplyStorePaths(TStore& entry, bool readEveryFile)
{
    std::unique_lock lock(m_mutex);
    const std::string& base = entry.info.basePath.empty() ? m_storagePath : entry.info.basePath;
    const std::string folder = JoinPath(JoinPath(base, entry.info.kind), entry.info.streamGUID.ToString());
    lock.unlock();
    entry.store->SetPaths(entry.info.streamGUID, folder, folder, readEveryFile);
}

bool CQVBubbleStoreManager::Start()
{
    const std::scoped_lock control(m_control);
    if (!ArePathsUsable())
        return false;
    StopRebuild();
    const bool crashed = !m_started && FileExists(JoinPath(m_storagePath, kLockName));
    if (!LockStorage())
        return false;

    m_cleanUpThread.Stop(); // a new wiring may want a folder that it was going to delete
    UpdateDisks();
    if (!m_started)
    {
        QV_INFO("storage", "start");
        m_rescueInUse = false;
        m_dataLostInput.SetRawValue(0);
        for (int index = 0; CQVInputLogic* input = GetWriteErrorInput(index); ++index)
            input->SetRawValue(0);
        for (CQVTimeout* timer : {&m_regulationTimer, &m_statusTimer, &m_maintenanceTimer})
            timer->Start(kFirstPassMs);
        LogFreeSpaceFloors();
    }

    const bool starting = !m_started;
    for (const auto& entry : GetEntries())
    {
        const std::lock_guard startStop(entry->startStop);
        if (entry->store->IsStarted())
            continue;
        ApplyStorePaths(*entry, crashed);
        entry->store->StartStore(false);
    }
    // After the paths, which make each store forget its files, and before its builder has read them all.
    if (starting)
        ShiftClock(m_clock.Start(m_storagePath));
    RemoveOrphanFolders();
    m_manageThread.Start();
    m_started = true;
    return true;
}

void CQVBubbleStoreManager::Stop()
{
    const std::scoped_lock control(m_control);
    if (!m_started)
        return;
    QV_INFO("storage", "stop");
    m_cleanUpThread.Stop();
    m_manageThread.Stop(kManageStopMs);
    // So that the mark can be written, unless the stores still had files to read.
    if (m_clock.AwaitsRecordedTime())
        FollowRecordedTime();
    StopStores(GetEntries());
    m_clock.SaveMark();
    UnlockStorage();
    m_started = false;
}

void CQVBubbleStoreManager::ShiftClock(const TClockStep& step)
{
    if (step.ms == 0)
        return;
    for (const auto& entry : GetEntries())
        entry->store->ShiftClock(step.ms * kFileTimePerMs, step.toOffsetMs, step.beganBefore);
}

// The next wiring goes on in the inputs where these stores end. All of them go on to their next key frame at once, for as long as
// their streams go on, so that each group of pictures stays whole in one file; the wait is that of the slowest group, and
// kHandOverMaxMs at most.
void CQVBubbleStoreManager::HandOverAtKeyFrames(const Entries& entries)
{
    std::vector<StorePtr> handing;
    for (const auto& entry : entries)
    {
        const std::lock_guard startStop(entry->startStop);
        if (entry->store->IsStarted() && entry->store->GetInput(0))
        {
            entry->store->HandOverAtKeyFrame();
            handing.push_back(entry->store);
        }
    }
    CQVTimeout whole;
    whole.Start(kHandOverMaxMs);
    for (const StorePtr& store : handing)
    {
        const DistributorPtr input = store->GetInput(0);
        while (input && !store->IsHandedOver() && !whole.IsExpired())
        {
            // Each bubble that comes notifies: the store may have reached its key frame. None for that long: its stream stopped.
            const CQVRingCursor end = input->GetEndCursor();
            const auto arrived = [&] { return store->IsHandedOver() || input->HasNext(end); };
            const uint32_t idleMs = std::min(store->GetStreamIdleLeftMs(), whole.GetRemaining());
            if (idleMs == 0 || CQVThread::WaitUntil(input->GetWakeSource(), arrived, idleMs) != CQVThread::WaitResult::Ready)
                break;
        }
    }
}

// Each store records until its own turn comes, so that none falls behind its input while another waits for the disk.
void CQVBubbleStoreManager::StopStores(const Entries& entries)
{
    for (const auto& entry : entries)
    {
        const std::lock_guard startStop(entry->startStop);
        if (!entry->store->IsStarted())
            continue;
        entry->store->Stop();
        entry->store->DeleteRemovedFiles();
        entry->store->SaveCatalogue(false);
    }
}

bool CQVBubbleStoreManager::Rebuild(bool parallel)
{
    const std::scoped_lock control(m_control);
    if (m_started || !ArePathsUsable())
        return false;
    if (m_rebuilding)
        return true;
    if (!LockStorage())
        return false;

    QV_INFO("storage", "start rebuild sync=%d", !parallel);
    for (const auto& entry : GetEntries())
    {
        ApplyStorePaths(*entry, true);
        if (parallel)
            entry->store->StartStore(true);
    }
    if (!parallel)
        m_rebuildThread.Start();
    RemoveOrphanFolders();
    m_rebuilding = true;
    return true;
}

bool CQVBubbleStoreManager::RebuildStep()
{
    for (const auto& entry : GetEntries())
    {
        const std::lock_guard startStop(entry->startStop);
        if (m_rebuildThread.IsStopRequested() || entry->removed || !entry->store->StartStore(true))
            continue;
        while (!entry->store->IsBuilt() && CQVThread::Sleep(kBuildPollMs))
        {
        }
        entry->store->Stop();
    }
    m_rebuildThread.RequestStop();
    return false;
}

void CQVBubbleStoreManager::StopRebuild()
{
    const std::scoped_lock control(m_control);
    if (!m_rebuilding)
        return;
    QV_INFO("storage", "stop rebuild");
    m_cleanUpThread.Stop();
    m_rebuildThread.Stop();
    StopStores(GetEntries());
    UnlockStorage();
    m_rebuilding = false;
}

int CQVBubbleStoreManager::GetBuildProgress() const
{
    const std::lock_guard lock(m_mutex);
    const auto built = std::ranges::count_if(m_entries, [](const auto& entry) { return entry->store->IsBuilt(); });
    return m_entries.empty() ? 100 : static_cast<int>(built * 100 / std::ssize(m_entries));
}

// Deleting a month of video takes minutes, which the cameras must not wait for. While the list of streams cannot be trusted, each
// folder that it would delete is named as kept, at every start.
void CQVBubbleStoreManager::RemoveOrphanFolders()
{
    m_orphanFolders.clear();
    for (const FoundFile& kind : FindFiles(m_storagePath))
    {
        if (!IsKindFolder(kind))
            continue;
        const std::string kindFolder = JoinPath(m_storagePath, kind.name);
        for (const FoundFile& folder : FindFiles(kindFolder))
        {
            if (const auto stream = ParseStreamFolder(folder); stream && !FindStore(*stream))
                m_orphanFolders.push_back(JoinPath(kindFolder, folder.name));
        }
    }
    if (!m_cleansUpOrphans)
    {
        for (const std::string& folder : m_orphanFolders)
        {
            QV_WARNING("storage", "keep recordings at '%s' : no stream records them, but the configuration was recovered",
                       folder.c_str());
            JournalEvent("STORAGE", "WARNING", {},
                         Translate("Enregistrements conservés, la configuration récupérée n'a pas leur flux") + " : " + folder);
        }
        m_orphanFolders.clear();
    }
    if (!m_orphanFolders.empty())
        m_cleanUpThread.Start();
}

bool CQVBubbleStoreManager::CleanUpStep()
{
    const std::string& folder = m_orphanFolders.back();
    const std::string span = DescribeRecordedSpan(folder);
    const std::string said = span.empty() ? span : " (" + span + ")";
    QV_WARNING("storage", "delete recordings at '%s'%s : the stream is not recorded any more", folder.c_str(), said.c_str());
    // The folder's own name is the stream's GUID, and the one above it its kind.
    const std::string kindFolder = GetDirectoryPart(folder);
    const std::string kind = GetFileNamePart(std::string_view(kindFolder).substr(0, kindFolder.size() - 1));
    JournalEvent(
        "STORAGE", "WARNING", kind,
        FormatDeletion(GetFileNamePart(folder), span, Translate("Enregistrements effacés, flux absent de la configuration")),
        folder);
    DeleteDirectoryTree(folder);
    m_orphanFolders.pop_back();
    if (m_orphanFolders.empty())
        m_cleanUpThread.RequestStop();
    return true;
}

bool CQVBubbleStoreManager::IsWriteFailing() const
{
    const std::lock_guard lock(m_mutex);
    return std::ranges::any_of(m_entries, [](const auto& entry) { return entry->store->IsFailing(); });
}

void CQVBubbleStoreManager::MakeRoom()
{
    m_roomWanted = true;
    m_manageThread.Wake();
}

size_t CQVBubbleStoreManager::GetStoreCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::vector<TStoreInformation> CQVBubbleStoreManager::GetStoreStatus()
{
    const std::lock_guard lock(m_mutex);
    std::vector<TStoreInformation> status;
    for (const auto& entry : m_entries)
    {
        TStoreInformation& info = status.emplace_back(entry->info);
        const TStoreRange range = entry->store->GetRange().value_or(TStoreRange());
        info.size = range.size;
        info.oldest = range.oldest;
        info.newest = range.newest;
        entry->info.dataLost = entry->info.writeError = false;
    }
    return status;
}

void CQVBubbleStoreManager::CollectFlowStats(CQVFlowStat& total)
{
    for (const auto& entry : GetEntries())
        entry->store->TransferStats(total);
}

// The saved disks count as in use until the next wiring, so that the automaton finds the points that it is linked to.
void CQVBubbleStoreManager::Exchange(SettingsArchive& archive)
{
    const bool loading = archive.IsLoading();
    if (loading)
        RemoveAllStores();
    archive.Section(
        {"STORE_MANAGER"},
        [&] {
            ExchangePoint(archive, "IO_DATALOST", m_dataLostInput);
            ExchangePoint(archive, "IO_WRITEERROR", m_writeErrorInput);
            const std::lock_guard lock(m_mutex);
            std::vector<TDisk*> inUse;
            for (const auto& disk : m_disks)
            {
                if (disk->inUse)
                    inUse.push_back(disk.get());
            }
            archive.Sections({"DISK"}, inUse.size(), [&](size_t index) {
                std::string root = loading ? std::string() : inUse[index]->root;
                archive.Value({"LETTER"}, root);
                TDisk& disk = loading ? UseDisk(root) : *inUse[index];
                ExchangePoint(archive, "IO_WRITEERROR", disk.writeErrorInput);
                if (loading)
                    disk.writeErrorInput.SetName(disk.root);
            });
        },
        SettingsArchive::Placement::Replace);
    if (loading)
    {
        m_dataLostInput.SetName({});
        m_writeErrorInput.SetName({});
    }
}
