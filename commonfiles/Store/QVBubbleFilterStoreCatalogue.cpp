// How a store learns of its earlier files, and how it lets them go.
#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreCatalogue.h"
#include "Store/StoreFileTable.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "platform/FileSystem.h"

namespace
{

constexpr size_t kFilesAStep = 32; // of the builder, which pauses between steps

// Only for a name that a store could have given.
std::optional<uint32_t> ParseFileNumber(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    const uint32_t number = ParseUInt32(name);
    return FormatUInt32(number) == name ? std::optional(number) : std::nullopt;
}

} // namespace

bool CQVBubbleFilterStore::BuildCatalogue()
{
    while (!BuildCatalogueStep())
    {
        if (m_builder.IsStopRequested() && m_builder.IsCurrent())
            return false;
    }
    return true;
}

bool CQVBubbleFilterStore::BuildCatalogueStep()
{
    if (m_built)
        return true;
    const TPlace place = GetPlace();
    if (!m_build)
        m_build = BeginBuild(place);

    std::vector<uint32_t>& unread = m_build->unread;
    const size_t count = std::min(unread.size(), kFilesAStep);
    const std::span<const uint32_t> batch(unread.end() - static_cast<ptrdiff_t>(count), unread.end());
    m_table->AddEarlierFiles(ScanFiles(batch, place));
    unread.resize(unread.size() - count);
    if (!unread.empty() || (m_builder.IsStopRequested() && m_builder.IsCurrent()))
        return false;

    FinishBuild(m_build->upToDate);
    return true;
}

// The folder has the last word: the catalogue only spares the reading of the files that it lists. So no file stays unplayed and
// undeleted because a catalogue was out of date. Each record is checked against the head of its files, and a file that says
// otherwise, or whose index cannot be read, is read again as an unlisted one.
CQVBubbleFilterStore::TBuild CQVBubbleFilterStore::BeginBuild(const TPlace& place)
{
    const auto catalogue = ReadCatalogue(place.indexFolder);
    const auto numbers = ListEarlierFiles(place);

    std::unordered_set<uint32_t> unlisted;
    if (numbers)
        unlisted.insert(numbers->begin(), numbers->end());
    std::vector<StoreFilePtr> files;
    std::vector<uint32_t> disagreeing;
    for (const TFileRecord& record : catalogue.value_or(std::vector<TFileRecord>()))
    {
        if (numbers && !unlisted.contains(record.number))
            continue;
        if (const StoreFilePtr file = NewFileEntry(record.number, place); file->Confirm(record))
        {
            files.push_back(file);
            unlisted.erase(record.number);
        }
        else
        {
            disagreeing.push_back(record.number);
            unlisted.insert(record.number);
        }
    }
    if (!disagreeing.empty())
        QV_WARNING("storage", "catalogue at '%s' disagrees with %zu of its files (the first is %u) : they are read again",
                   place.indexFolder.c_str(), disagreeing.size(), disagreeing.front());

    TBuild build;
    build.upToDate = catalogue && files.size() == catalogue->size() && unlisted.empty();
    m_table->AddEarlierFiles(std::move(files));
    if (!build.upToDate)
    {
        if (m_kind == Kind::Data)
            QV_INFO("storage", "building database at '%s' and '%s'", place.indexFolder.c_str(), place.dataFolder.c_str());
        else
            QV_INFO("storage", "building database at '%s'", place.indexFolder.c_str());
        build.unread = SortNewestFirst({unlisted.begin(), unlisted.end()}, place);
    }
    return build;
}

void CQVBubbleFilterStore::FinishBuild(bool upToDate)
{
    m_table->SetEarlierFilesComplete();
    if (!upToDate)
        SaveCatalogue(true);
    m_built = true;
    m_build.reset();
}

std::optional<std::vector<uint32_t>> CQVBubbleFilterStore::ListEarlierFiles(const TPlace& place) const
{
    const bool ofData = m_kind == Kind::Data;
    const std::string& folder = ofData ? place.dataFolder : place.indexFolder;
    const auto entries = platform::ListDirectory(ToNative(folder));
    if (!entries)
    {
        QV_ERROR("storage", "list directory '%s' failed : %d", folder.c_str(), platform::LastError());
        return std::nullopt;
    }

    std::vector<uint32_t> numbers;
    const std::lock_guard lock(m_placeMutex);
    for (const platform::DirectoryEntry& entry : *entries)
    {
        const auto number = ParseFileNumber(entry.name.Bytes(), ofData ? kDataFilePrefix : kIndexFilePrefix);
        if (number && entry.kind == platform::FileKind::Regular && !m_ownNumbers.contains(*number))
            numbers.push_back(*number);
    }
    return numbers;
}

// By the time of the last write, which is cheap to learn and nearly always the order of the files' GUIDs.
std::vector<uint32_t> CQVBubbleFilterStore::SortNewestFirst(const std::vector<uint32_t>& numbers, const TPlace& place) const
{
    const bool ofData = m_kind == Kind::Data;
    const std::string& folder = ofData ? place.dataFolder : place.indexFolder;
    std::vector<std::pair<int64_t, uint32_t>> files;
    for (const uint32_t number : numbers)
    {
        const std::string path =
            JoinPath(folder, std::string(ofData ? kDataFilePrefix : kIndexFilePrefix) + FormatUInt32(number));
        const auto info = platform::GetFileInfo(ToNative(path));
        files.emplace_back(info ? info->modifiedMs : 0, number);
    }
    std::ranges::sort(files, std::greater());
    std::vector<uint32_t> sorted;
    for (const auto& [modified, number] : files)
        sorted.push_back(number);
    return sorted;
}

std::vector<StoreFilePtr> CQVBubbleFilterStore::ScanFiles(std::span<const uint32_t> numbers, const TPlace& place) const
{
    std::vector<StoreFilePtr> files;
    for (const uint32_t number : numbers)
    {
        const StoreFilePtr file = NewFileEntry(number, place);
        const StoreFile::Health health = file->Inspect();
        if (health == StoreFile::Health::Good)
            files.push_back(file);
        else if (health == StoreFile::Health::Corrupted)
            file->Delete();
    }
    return files;
}

void CQVBubbleFilterStore::SaveCatalogue(bool force)
{
    const std::lock_guard upkeep(m_upkeep);
    const bool due = (force || m_built) && (m_catalogueDirty.exchange(false) || force);

    // Listed before they are sealed, so that the catalogue names no file that a power cut could still tear.
    std::vector<TFileRecord> records = due ? m_table->GetClosedRecords() : std::vector<TFileRecord>();
    SealClosedFiles();
    std::erase_if(records, [this](const TFileRecord& record) { return IsUnsealed(record.number); });
    // A disk that refuses the recordings would mostly refuse the catalogue too, so a running store writes it once the writes
    // work again. A stopped one has no later turn: a disk that takes no batch of frames may still take a catalogue, and a
    // draft that fails leaves the previous catalogue whole.
    if (!due)
        return;
    if (m_failing && IsStarted())
    {
        m_catalogueDirty = true;
        return;
    }
    const std::string folder = GetPlace().indexFolder;
    const int error = WriteCatalogue(folder, records, m_kind == Kind::Data);
    const bool failedBefore = m_catalogueFailing.exchange(error != 0);
    if (error == 0)
        return;
    m_catalogueDirty = true;
    // Once until a catalogue is written again, and at a stop, which is the last word.
    if (!failedBefore || !IsStarted())
        QV_ERROR("storage", "%s could not write its catalogue at '%s' : error %d, %s", DescribeStream().c_str(), folder.c_str(),
                 error, HasCatalogue(folder) ? "the previous one stays" : "there is none, and the next start reads the files");
}

std::optional<TStoreRange> CQVBubbleFilterStore::GetRange() const
{
    return m_table->GetRange();
}

std::vector<TStoreFileInfo> CQVBubbleFilterStore::ListFiles() const
{
    std::vector<TFileInfo> files;
    for (const StoreFilePtr& file : m_table->GetFiles())
        std::ranges::move(file->ListFiles(), std::back_inserter(files));
    return files;
}

bool CQVBubbleFilterStore::RemoveToSize(uint64_t bytes)
{
    const bool marked = m_table->MarkToRemove([bytes](const TFileRecord&, uint64_t total) { return total >= bytes; });
    if (marked)
        m_catalogueDirty = true;
    return marked;
}

bool CQVBubbleFilterStore::RemoveBefore(uint64_t time, bool useFirstTime)
{
    const auto isBefore = [=](const TFileRecord& file, uint64_t) {
        return (useFirstTime ? file.firstTime : file.lastTime) < time;
    };
    const bool marked = m_table->MarkToRemove(isBefore);
    if (marked)
        m_catalogueDirty = true;
    return marked;
}

uint64_t CQVBubbleFilterStore::MeasureRemovalBefore(uint64_t time, bool useFirstTime) const
{
    return m_table->MeasureRemoval(
        [=](const TFileRecord& file, uint64_t) { return (useFirstTime ? file.firstTime : file.lastTime) < time; });
}

uint64_t CQVBubbleFilterStore::RemoveOldestFile()
{
    uint64_t size = 0;
    bool taken = false;
    const bool marked = m_table->MarkToRemove([&](const TFileRecord& file, uint64_t) {
        size = taken ? size : file.size;
        return !std::exchange(taken, true);
    });
    if (!marked)
        return 0;
    m_catalogueDirty = true;
    return std::max<uint64_t>(size, 1);
}

std::optional<uint64_t> CQVBubbleFilterStore::GetNewestEndUpTo(uint64_t now) const
{
    return m_table->GetNewestEndUpTo(now);
}

std::vector<TStoreRange> CQVBubbleFilterStore::RemoveEndedBefore(uint64_t time)
{
    std::vector<TStoreRange> removed;
    for (const TFileRecord& file : m_table->MarkEndedBefore(time))
        removed.push_back({file.size, file.firstTime, file.lastTime});
    if (!removed.empty())
        m_catalogueDirty = true;
    return removed;
}

std::optional<uint64_t> CQVBubbleFilterStore::GetNextRemovalTime() const
{
    const auto oldest = m_table->GetOldestClosedRecord();
    return oldest ? std::optional(oldest->firstTime) : std::nullopt;
}

// Oldest first. A file that the disk refuses to delete stays marked, and goes at a later call, so that no file is left on the
// disk unseen by the regulation; it is said once, and once more when it goes.
void CQVBubbleFilterStore::DeleteRemovedFiles()
{
    const std::lock_guard upkeep(m_upkeep);
    std::vector<StoreFilePtr> refused;
    while (!CQVThread::IsCurrentStopRequested())
    {
        const StoreFilePtr file = m_table->PopRemovable();
        if (!file)
            break;
        const bool refusedBefore = file->HasFailedDelete();
        if (!refusedBefore)
            QV_INFO("storage", "delete file with id '%u' : '%s'", file->GetNumber(), file->GetFileGUID().ToString().c_str());
        if (!file->Delete())
        {
            if (!refusedBefore)
                QV_WARNING("storage", "file with id '%u' of %s could not be deleted : error %d, it is tried again",
                           file->GetNumber(), DescribeStream().c_str(), file->GetLastError());
            refused.push_back(file);
            continue;
        }
        if (refusedBefore)
            QV_INFO("storage", "file with id '%u' of %s deleted at last", file->GetNumber(), DescribeStream().c_str());
        for (const StoreFilePtr& before : refused)
            before->NoteRefusedAlone();
        const std::lock_guard lock(m_writerMutex); // a file that could not go may be sealed meanwhile, as any other
        std::erase(m_unsealed, file);
    }
    m_table->KeepRemoved(refused);
}

uint64_t CQVBubbleFilterStore::GetBytesToDelete() const
{
    return m_table->GetRemovedSize();
}

void CQVBubbleFilterStore::CloseIdleReadFiles()
{
    m_table->CloseIdleFiles();
}
