// How a store learns of the files of its earlier runs.
#include "Store/StoreBuilder.h"

#include "BDD/QVDataFile.h"
#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreCatalogue.h"
#include "Store/StoreFileTable.h"
#include "Store/StoreUpkeep.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"
#include "platform/FileSystem.h"

#include <tuple>

namespace
{

constexpr size_t kFilesAStep = 32;    // of the builder, which pauses between steps
constexpr uint32_t kScanPauseMs = 10; // between the builder's steps, which leave the disk to the recordings now and then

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

StoreBuilder::StoreBuilder(CQVBubbleFilterStore& store)
    : m_store(store), m_builder("CQVBubbleFilterStore builder", [this] {
          if (BuildCatalogueStep())
              m_builder.RequestStop();
          else
              CQVThread::Sleep(kScanPauseMs);
          return true;
      })
{
}

void StoreBuilder::NoteOwnFile(uint32_t number)
{
    if (!m_built)
    {
        const std::lock_guard lock(m_ownMutex);
        m_ownNumbers.insert(number);
    }
}

void StoreBuilder::Forget()
{
    m_built = false;
    m_build.reset();
    const std::lock_guard lock(m_ownMutex);
    m_ownNumbers.clear();
}

bool StoreBuilder::BuildCatalogue()
{
    while (!BuildCatalogueStep())
    {
        if (m_builder.IsStopRequested() && m_builder.IsCurrent())
            return false;
    }
    return true;
}

bool StoreBuilder::BuildCatalogueStep()
{
    if (m_built)
        return true;
    const TStorePlace place = m_store.GetPlace();
    if (!m_build)
        m_build = BeginBuild(place);

    std::vector<uint32_t>& unread = m_build->unread;
    const size_t count = std::min(unread.size(), kFilesAStep);
    const std::span<const uint32_t> batch(unread.end() - static_cast<ptrdiff_t>(count), unread.end());
    m_store.m_table->AddEarlierFiles(ScanFiles(batch, place, *m_build));
    unread.resize(unread.size() - count);
    if (!unread.empty() || (m_builder.IsStopRequested() && m_builder.IsCurrent()))
        return false;

    FinishBuild(m_build->upToDate);
    return true;
}

// The folder has the last word: the catalogue only spares the reading of the files that it lists. So no file stays unplayed and
// undeleted because a catalogue was out of date. Each record is checked against the head of its files, and a file that says
// otherwise, or whose index cannot be read, is read again as an unlisted one. What the files cannot tell is the clock's shift
// since each was written: a file read again keeps the one that the catalogue gives it, else the one of the note beside it, so
// that a file written while the clock was wrong keeps its real age through a crash, a rebuild or a lost catalogue.
StoreBuilder::TBuild StoreBuilder::BeginBuild(const TStorePlace& place)
{
    const auto catalogue = ReadCatalogue(place.indexFolder);
    const auto numbers = ListEarlierFiles(place);

    std::unordered_set<uint32_t> unlisted;
    if (numbers)
        unlisted.insert(numbers->begin(), numbers->end());
    const std::unordered_set<uint32_t> onDisk = unlisted;
    std::vector<uint32_t> gone;
    std::vector<StoreFilePtr> files;
    std::vector<uint32_t> disagreeing;
    TBuild build;
    const ClockShifts noted = ReadClockShifts(place.indexFolder);
    build.shifts = noted;
    bool noteAgrees = true; // the note of an earlier version of the store may be missing
    std::unordered_map<uint32_t, TListedEnd> listedEnds;
    for (const TFileRecord& record : catalogue.value_or(std::vector<TFileRecord>()))
    {
        const auto note = noted.find(record.fileGUID);
        noteAgrees &= (note != noted.end() ? note->second : 0) == record.clockShift;
        build.shifts[record.fileGUID] = record.clockShift;
        listedEnds[record.number] = {record.GetShiftedEnd(), record.fileGUID};
        if (numbers && !onDisk.contains(record.number))
        {
            gone.push_back(record.number);
            continue;
        }
        if (numbers && !unlisted.contains(record.number))
            continue;
        if (m_readsEveryFile)
            unlisted.insert(record.number);
        else if (const StoreFilePtr file = m_store.NewFileEntry(record.number, place); file->Confirm(record))
        {
            files.push_back(file);
            unlisted.erase(record.number);
        }
        else
        {
            disagreeing.push_back(record.number);
            build.listedGUIDs[record.number] = record.fileGUID;
            unlisted.insert(record.number);
        }
    }
    SayLeftOut(place, gone);
    if (!disagreeing.empty())
        QV_WARNING("storage", "catalogue at '%s' disagrees with %zu of its files (the first is %u) : they are read again",
                   place.indexFolder.c_str(), disagreeing.size(), disagreeing.front());
    if (!noteAgrees)
        m_store.m_upkeep->MarkCatalogueDirty();
    if (!catalogue && !noted.empty())
        QV_INFO("storage", "catalogue at '%s' is missing : the files keep the clock's shifts of its note, %zu of them",
                place.indexFolder.c_str(), noted.size());

    build.upToDate = !m_readsEveryFile && catalogue && files.size() == catalogue->size() && unlisted.empty();
    m_store.m_table->AddEarlierFiles(std::move(files));
    if (!build.upToDate)
    {
        if (m_store.m_kind == CQVBubbleFilterStore::Kind::Data)
            QV_INFO("storage", "building database at '%s' and '%s'", place.indexFolder.c_str(), place.dataFolder.c_str());
        else
            QV_INFO("storage", "building database at '%s'", place.indexFolder.c_str());
        build.unread = SortNewestFirst({unlisted.begin(), unlisted.end()}, place, listedEnds, build.shifts);
    }
    return build;
}

void StoreBuilder::FinishBuild(bool upToDate)
{
    m_store.m_table->SetEarlierFilesComplete();
    if (!upToDate)
        m_store.SaveCatalogue(true);
    m_built = true;
    m_build.reset();
    m_readsEveryFile = false;
}

std::optional<std::vector<uint32_t>> StoreBuilder::ListEarlierFiles(const TStorePlace& place) const
{
    const bool ofData = m_store.m_kind == CQVBubbleFilterStore::Kind::Data;
    const std::string& folder = ofData ? place.dataFolder : place.indexFolder;
    const auto entries = platform::ListDirectory(ToNative(folder));
    if (!entries)
    {
        QV_ERROR("storage", "list directory '%s' failed : %d", folder.c_str(), platform::LastError());
        return std::nullopt;
    }

    std::vector<uint32_t> numbers;
    const std::lock_guard lock(m_ownMutex);
    for (const platform::DirectoryEntry& entry : *entries)
    {
        const auto number = ParseFileNumber(entry.name.Bytes(), ofData ? kDataFilePrefix : kIndexFilePrefix);
        if (!number || m_ownNumbers.contains(*number))
            continue;
        if (entry.kind == platform::FileKind::Regular)
            numbers.push_back(*number);
        else if (entry.kind != platform::FileKind::Link)
            SetAsideFromWay(JoinPath(folder, FromNative(entry.name)), "the files of its store");
    }
    return numbers;
}

// A file that the catalogue lists and that is gone from the folder, or is no file, is left out of the catalogue. It is said,
// once, since the next catalogue no longer lists it: someone took a recording, or the catalogue was not written again after the
// store removed it (a crash, a disk that took no write), which the journal of that removal then tells.
void StoreBuilder::SayLeftOut(const TStorePlace& place, const std::vector<uint32_t>& gone) const
{
    if (gone.empty())
        return;
    const bool ofData = m_store.m_kind == CQVBubbleFilterStore::Kind::Data;
    const std::string& folder = ofData ? place.dataFolder : place.indexFolder;
    const auto nameOf = [&](uint32_t number) {
        return std::string(ofData ? kDataFilePrefix : kIndexFilePrefix) + FormatUInt32(number);
    };
    // A link in the place of a file is there, but is not followed: it is said for what it is.
    std::vector<uint32_t> absent;
    for (const uint32_t number : gone)
    {
        const std::string path = JoinPath(folder, nameOf(number));
        const auto info = platform::GetFileInfo(ToNative(path), platform::Links::DoNotFollow);
        if (info && info->kind == platform::FileKind::Link)
            QV_WARNING("storage", "'%s' is a symbolic link, not followed : it is left out", path.c_str());
        else
            absent.push_back(number);
    }
    if (absent.empty())
        return;
    QV_WARNING("storage", "catalogue at '%s' lists files that are not in '%s', %zu of them (the first is %s) : they are left out",
               place.indexFolder.c_str(), folder.c_str(), absent.size(), nameOf(absent.front()).c_str());
}

// By the real time since each was written, since regulation takes from the files read so far: where the catalogue lists a file,
// its end with the clock's shift; else the time of its last write, which is cheap to learn and nearly always the order of the
// files' GUIDs, but is dated by the clock of its run, right or wrong, and so moved by the shift that the note gives its GUID.
// Files of one run, closed within the same millisecond, last write at the same time: their GUIDs, issued in the order that
// the run made them, tell which came last. Their numbers are drawn at random and tell nothing.
std::vector<uint32_t> StoreBuilder::SortNewestFirst(const std::vector<uint32_t>& numbers, const TStorePlace& place,
                                                    const std::unordered_map<uint32_t, TListedEnd>& listedEnds,
                                                    const std::unordered_map<CQVGUID, int64_t>& shifts) const
{
    const bool ofData = m_store.m_kind == CQVBubbleFilterStore::Kind::Data;
    const std::string& folder = ofData ? place.dataFolder : place.indexFolder;
    std::vector<std::tuple<uint64_t, CQVGUID, uint32_t>> files;
    std::unordered_map<uint64_t, size_t> sameWrite; // how many unlisted files last wrote at each time
    for (const uint32_t number : numbers)
    {
        if (const auto listed = listedEnds.find(number); listed != listedEnds.end())
        {
            files.emplace_back(listed->second.end, listed->second.fileGUID, number);
            continue;
        }
        const std::string name = std::string(ofData ? kDataFilePrefix : kIndexFilePrefix) + FormatUInt32(number);
        const auto info = platform::GetFileInfo(ToNative(JoinPath(folder, name)));
        const uint64_t lastTime = info && info->modifiedMs > 0 ? UnixMsToFileTime(info->modifiedMs) : 0;
        files.emplace_back(lastTime, CQVGUID(), number);
        ++sameWrite[lastTime];
    }
    for (auto& [time, guid, number] : files)
    {
        if (listedEnds.contains(number) || (shifts.empty() && sameWrite[time] == 1))
            continue;
        const std::string name = std::string(ofData ? kDataFilePrefix : kIndexFilePrefix) + FormatUInt32(number);
        if (CQVDataFile head; head.Open(folder, name, CQVFile::kRead | CQVFile::kQuiet))
        {
            guid = head.GetFileGUID();
            const auto shift = shifts.find(guid);
            time = TFileRecord{.lastTime = time, .clockShift = shift != shifts.end() ? shift->second : 0}.GetShiftedEnd();
        }
    }
    std::ranges::sort(files, std::greater());
    std::vector<uint32_t> sorted;
    for (const auto& [time, guid, number] : files)
        sorted.push_back(number);
    return sorted;
}

// A file with no whole record left is the one deletion of a start that a damage decides, and the journal names it.
void StoreBuilder::DeleteCorrupted(StoreFile& file) const
{
    file.Delete();
    JournalEvent("STORAGE", "WARNING", {}, Translate("Enregistrement endommagé effacé") + " : " + file.GetBubblePath(),
                 m_store.GetName());
}

std::vector<StoreFilePtr> StoreBuilder::ScanFiles(std::span<const uint32_t> numbers, const TStorePlace& place,
                                                  const TBuild& build) const
{
    std::vector<StoreFilePtr> files;
    for (const uint32_t number : numbers)
    {
        const StoreFilePtr file = m_store.NewFileEntry(number, place);
        const auto listed = build.listedGUIDs.find(number);
        const StoreFile::Health health = file->Inspect(listed != build.listedGUIDs.end() ? listed->second : CQVGUID());
        if (health == StoreFile::Health::Good)
        {
            if (const auto shift = build.shifts.find(file->GetFileGUID()); shift != build.shifts.end())
                file->SetClockShift(shift->second);
            files.push_back(file);
        }
        else if (health == StoreFile::Health::Corrupted)
            DeleteCorrupted(*file);
    }
    return files;
}
