/*
 * Keeps a table of store files in the order of their ranks and answers which of them holds a time,
 * a bubble or a GUID. The file being written enters through UpdateCurrent and is closed by
 * CloseCurrent, while those of earlier runs come in through AddEarlierFiles. Lookups hand out a
 * StoreFileUse, whose count holds PopRemovable and CloseIdleFiles off a file that is being read.
 * Removal takes two steps: marking moves a file out of the lookups into m_removed, and
 * PopRemovable hands it over once it is unused. One mutex guards this state, and the helpers that
 * take no lock expect their caller to hold it.
 */
#include "Store/StoreFileTable.h"

#include "System/Log.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <ranges>

namespace
{

// The latest of the times that `timeOf` gives for the entries, which it may also pass over.
template <class Entries, class TimeOf>
std::optional<uint64_t> FindNewest(const Entries& entries, TimeOf timeOf)
{
    std::optional<uint64_t> newest;
    for (const auto& [rank, entry] : entries)
    {
        if (const std::optional<uint64_t> time = timeOf(rank, entry))
            newest = std::max(*time, newest.value_or(0));
    }
    return newest;
}

} // namespace

StoreFileUse::StoreFileUse(StoreFilePtr file) : m_file(std::move(file))
{
    // The file must not be null here; a use of nothing is made with the default constructor.
    m_file->AddUse();
}

StoreFileUse& StoreFileUse::operator=(StoreFileUse other) noexcept
{
    // The file held until now goes to the parameter, whose destructor releases it on return, so
    // that assigning a use to itself keeps the count right.
    m_file.swap(other.m_file);
    return *this;
}

StoreFileUse::~StoreFileUse()
{
    if (m_file)
        m_file->ReleaseUse();
}

void StoreFileTable::Clear()
{
    // m_nextRank and m_epoch are left to count on, so files added after a Clear do not get the
    // ranks of those before it.
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_byGUID.clear();
    m_range.reset();
    m_read.clear();
    m_removed.clear();
    m_marked.clear();
    m_earlierComplete = false;
    m_earlierSteps.clear();
}

void StoreFileTable::Insert(const StoreFilePtr& file, TFileRank rank, bool current)
{
    // The file carries its rank too, so that CloseCurrent, GetNeighbour and CloseIdleFiles get
    // from a file to its place without a search. It stays set after the entry is gone.
    file->rank = rank;
    m_entries[rank] = {file, file->GetRecord(), current};
    m_byGUID[file->GetFileGUID()] = file;
}

void StoreFileTable::Count(const TFileRecord& record)
{
    // The first record starts the range with its own times, since a start at 0 would stick as the
    // oldest. Records of 10 bytes over 100 to 200 and 5 bytes over 50 to 150 give 15 bytes over 50
    // to 200.
    const TStoreRange range = m_range.value_or(TStoreRange{0, record.firstTime, record.lastTime});
    m_range = {range.size + record.size, std::min(range.oldest, record.firstTime), std::max(range.newest, record.lastTime)};
}

// A file's GUID tells when it was made, even if the clock was stepped during that run.
void StoreFileTable::AddEarlierFiles(std::vector<StoreFilePtr> files)
{
    const std::lock_guard lock(m_mutex);
    for (const StoreFilePtr& file : files)
    {
        // A copy of a file would send a reader round in circles.
        if (m_byGUID.contains(file->GetFileGUID()))
            continue;
        // Run -1 sorts before the runs of this process, which start at 0, and the GUID orders the
        // earlier files among themselves, in whatever order they are added.
        Insert(file, {TFileRank::kEarlierRun, file->GetFileGUID()}, false);
        TFileRecord& record = m_entries[file->rank].record;
        // Makes up for the clock steps that came before this file was in the table. With the steps
        // +5 without a limit and -3 for files begun before 100, a file that begins at 50 gets +2
        // and one that begins at 150 gets +5.
        for (const TEarlierStep& step : m_earlierSteps)
            record.clockShift += !step.beganBefore || record.firstTime < *step.beganBefore ? step.shift : 0;
        Count(file->GetRecord());
    }
}

bool StoreFileTable::HasShiftForUnreadFiles() const
{
    const std::lock_guard lock(m_mutex);
    return !m_earlierSteps.empty() && !m_earlierComplete;
}

void StoreFileTable::UpdateCurrent(const StoreFilePtr& file)
{
    const std::lock_guard lock(m_mutex);
    // The file being written has the highest rank, so only the last entry can be its own. The
    // first call for a file inserts it, and later ones refresh the record that the searches
    // compare with.
    if (!m_entries.empty() && m_entries.rbegin()->second.file == file)
        m_entries.rbegin()->second.record = file->GetRecord();
    else
        Insert(file, {m_nextRank++, {}}, true);
}

void StoreFileTable::CloseCurrent(const StoreFilePtr& file)
{
    const std::lock_guard lock(m_mutex);
    // UpdateCurrent must have inserted the file before, because the brackets would make an empty
    // entry for a rank that is not there.
    TEntry& entry = m_entries[file->rank];
    entry.current = false;
    // The distance between the wall clock and the tick count changes only when the wall clock is
    // set, so it tells ShiftClock under which setting of the clock the file closed.
    entry.closedAtOffsetMs = platform::WallTimeMs() - platform::TickMs();
    entry.closedInEpoch = m_epoch;
    // A current file is not part of m_range; its size and times join it here.
    Count(file->GetRecord());
    // A file that is still being read stays open, and CloseIdleFiles closes it later, as
    // AcquireFile has put it into m_read.
    if (!file->IsUsed())
        file->Close();
}

StoreFileUse StoreFileTable::AcquireFile(const StoreFilePtr& file)
{
    m_read.insert(file);
    // The use is counted while the caller still holds m_mutex, so the file cannot be popped or
    // closed between being found and being used.
    return StoreFileUse(file);
}

// A walk and no bisection, because files overlap once the clock has gone back.
template <class Key>
StoreFileUse StoreFileTable::FindFile(const Key& key, Key TFileRecord::*first, Key TFileRecord::*last, int direction)
{
    const std::lock_guard lock(m_mutex);
    const TEntry* before = nullptr;
    const TEntry* after = nullptr;
    // From the newest place back, so that where files overlap the newest one that holds the key is
    // taken.
    for (const auto& [rank, entry] : m_entries | std::views::reverse)
    {
        if (key < entry.record.*first)
        {
            // Going back, an equal first key replaces the one found, which leaves the oldest of
            // equals; the strict comparison for `before` keeps the newest.
            if (!after || entry.record.*first <= after->record.*first)
                after = &entry;
        }
        else if (key <= entry.record.*last)
        {
            return AcquireFile(entry.file);
        }
        else if (!before || entry.record.*last > before->record.*last)
        {
            before = &entry;
        }
    }
    // Without a direction, a key in a gap between two files finds nothing, but one before all
    // files gives the nearest after it and one past all files the nearest before it. With files
    // over 10 to 20 and 30 to 40, the key 25 gives none, 5 the first and 45 the second.
    if (direction == 0 && before && after)
        return {};
    const TEntry* found = direction > 0 || (direction == 0 && after) ? after : before;
    return found ? AcquireFile(found->file) : StoreFileUse();
}

StoreFileUse StoreFileTable::FindFileForTime(uint64_t time, int direction)
{
    return FindFile(time, &TFileRecord::firstTime, &TFileRecord::lastTime, direction);
}

// Of equal neighbours, the oldest after the time and the newest before it, as FindFile takes them.
std::vector<StoreFileTable::TFoundFile> StoreFileTable::FindFilesAroundTime(uint64_t time)
{
    const std::lock_guard lock(m_mutex);
    std::vector<TFoundFile> found;
    const TEntry* before = nullptr;
    const TEntry* after = nullptr;
    // This walk goes from the oldest place on, so the comparisons for equals are the reverse of
    // those in FindFile: strict for `after`, and with equality for `before`.
    for (const auto& [rank, entry] : m_entries)
    {
        if (time < entry.record.firstTime)
        {
            if (!after || entry.record.firstTime < after->record.firstTime)
                after = &entry;
        }
        else if (time <= entry.record.lastTime)
        {
            found.push_back({AcquireFile(entry.file), true});
        }
        else if (!before || entry.record.lastTime >= before->record.lastTime)
        {
            before = &entry;
        }
    }
    // The neighbours follow the files that hold the time, and are added even when there are such
    // files; the flag tells them apart.
    for (const TEntry* entry : {before, after})
    {
        if (entry)
            found.push_back({AcquireFile(entry->file), false});
    }
    return found;
}

StoreFileUse StoreFileTable::FindFileForBubble(CQVGUID guid, int direction)
{
    return FindFile(guid, &TFileRecord::firstBubble, &TFileRecord::lastBubble, direction);
}

StoreFileUse StoreFileTable::FindFileByGUID(CQVGUID fileGUID)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_byGUID.find(fileGUID);
    return found != m_byGUID.end() ? AcquireFile(found->second) : StoreFileUse();
}

StoreFileUse StoreFileTable::FindFileBeyondGUID(CQVGUID fileGUID, int direction)
{
    const std::lock_guard lock(m_mutex);
    const TEntry* found = nullptr;
    for (const auto& [rank, entry] : m_entries)
    {
        // Asked of the file, because the GUID in the rank is null for files of this run.
        const CQVGUID guid = entry.file->GetFileGUID();
        if (direction > 0 && guid > fileGUID)
            return AcquireFile(entry.file);
        // No early return here: the last match in the order of ranks is the nearest one below.
        // Direction 0 finds nothing.
        if (direction < 0 && guid < fileGUID)
            found = &entry;
    }
    return found ? AcquireFile(found->file) : StoreFileUse();
}

StoreFileUse StoreFileTable::GetNeighbour(const StoreFile& file, int direction)
{
    const std::lock_guard lock(m_mutex);
    if (direction > 0)
    {
        // The bounds need only the rank and not the entry, so a reader can move on from a file
        // that has been marked for removal meanwhile.
        const auto newer = m_entries.upper_bound(file.rank);
        return newer != m_entries.end() ? AcquireFile(newer->second.file) : StoreFileUse();
    }
    const auto notOlder = m_entries.lower_bound(file.rank);
    return notOlder != m_entries.begin() ? AcquireFile(std::prev(notOlder)->second.file) : StoreFileUse();
}

std::vector<StoreFilePtr> StoreFileTable::GetFiles() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<StoreFilePtr> files;
    // Newest place first, unlike GetClosedRecords, which starts with the oldest.
    for (const auto& [rank, entry] : m_entries | std::views::reverse)
        files.push_back(entry.file);
    return files;
}

std::vector<TFileRecord> StoreFileTable::GetClosedRecords() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<TFileRecord> records;
    for (const auto& [rank, entry] : m_entries)
    {
        if (!entry.current)
            records.push_back(entry.record);
    }
    return records;
}

bool StoreFileTable::IsRemovable(const TEntry& entry) const
{
    // Until the earlier files are complete, a file of this run may not go, as it would be taken
    // ahead of older ones that are still to be added.
    return !entry.current && (m_earlierComplete || entry.file->rank.IsEarlier());
}

// The files of one process are in their places in the order of their writing, since the low words of its GUIDs count up; but
// the high word is the wall clock as that process began, so after a step of the clock between two runs their places are not
// their ages. Runs do not overlap, and the first file of each tells when it began by the real time since: its times with the
// clock's shift.
std::vector<const StoreFileTable::TEntry*> StoreFileTable::GetRemovableByAge() const
{
    std::unordered_map<uint64_t, uint64_t> runStarts; // by the high word of the files' GUIDs
    std::vector<std::pair<const TEntry*, uint64_t>> removable;
    for (const auto& [rank, entry] : m_entries)
    {
        const uint64_t run = entry.file->GetFileGUID().high;
        // try_emplace keeps the value of the first entry of each run, and entries that are not
        // removable count here too, since the run's first file may be one of them.
        const uint64_t start = runStarts.try_emplace(run, entry.record.GetShiftedFirst()).first->second;
        if (IsRemovable(entry))
            removable.emplace_back(&entry, start);
    }
    // Stable, so files of one run keep the order of their places. If run A began at 5000 and run B
    // at 9000, A's files go first even where B's high word is the lower one.
    std::ranges::stable_sort(removable, {}, &std::pair<const TEntry*, uint64_t>::second);
    std::vector<const TEntry*> byAge;
    for (const auto& [entry, start] : removable)
        byAge.push_back(entry);
    return byAge;
}

std::optional<TFileRecord> StoreFileTable::GetOldestClosedRecord() const
{
    const std::lock_guard lock(m_mutex);
    const std::vector<const TEntry*> removable = GetRemovableByAge();
    return removable.empty() ? std::nullopt : std::optional(removable.front()->record);
}

std::optional<TStoreRange> StoreFileTable::GetRange() const
{
    const std::lock_guard lock(m_mutex);
    return m_range;
}

bool StoreFileTable::MarkToRemove(const std::function<bool(const TFileRecord&, uint64_t)>& goes)
{
    const std::lock_guard lock(m_mutex);
    bool marked = false;
    // The list is made once, before the first erase, and relies on pointers to the other entries
    // staying valid as entries are erased.
    for (const TEntry* oldest : GetRemovableByAge())
    {
        const TFileRecord& record = oldest->record;
        // The callback sees the size that is left after the files marked so far, and the first
        // refusal ends the walk. With 130 bytes in files of 20 and a callback that accepts above
        // 100, it sees 130, 110 and 90, and two files are marked.
        if (!goes(record, m_range->size))
            break;
        QV_INFO("storage", "mark to remove file with id '%u' : '%s'", record.number, record.fileGUID.ToString().c_str());
        m_range->size -= record.size;
        m_byGUID.erase(record.fileGUID);
        m_removed.push_back(oldest->file);
        NoteMarked(record);
        // Comes last, because `record` refers into the entry that is erased here. The rank is
        // still readable, as m_removed holds the file.
        m_entries.erase(oldest->file->rank);
        marked = true;
    }
    if (marked)
        Recount();
    return marked;
}

uint64_t StoreFileTable::MeasureRemoval(const std::function<bool(const TFileRecord&, uint64_t)>& goes) const
{
    const std::lock_guard lock(m_mutex);
    uint64_t bytes = 0;
    for (const TEntry* oldest : GetRemovableByAge())
    {
        // Subtracts what it has accepted instead of changing m_range, so the callback sees the
        // same sizes as in MarkToRemove.
        if (!goes(oldest->record, m_range->size - bytes))
            break;
        bytes += oldest->record.size;
    }
    return bytes;
}

std::optional<uint64_t> StoreFileTable::GetNewestEndUpTo(uint64_t now) const
{
    const std::lock_guard lock(m_mutex);
    return FindNewest(m_entries, [now](const TFileRank&, const TEntry& entry) {
        const uint64_t end = entry.record.GetShiftedEnd();
        return !entry.current && end <= now ? std::optional(end) : std::nullopt;
    });
}

std::optional<uint64_t> StoreFileTable::GetNewestEarlierEnd() const
{
    const std::lock_guard lock(m_mutex);
    return FindNewest(m_entries, [](const TFileRank& rank, const TEntry& entry) {
        return rank.IsEarlier() ? std::optional(entry.record.GetShiftedEnd()) : std::nullopt;
    });
}

std::optional<uint64_t> StoreFileTable::GetNewestRecorded() const
{
    const std::lock_guard lock(m_mutex);
    // Takes the times as recorded, without the clock's shift, and includes the current file; a
    // last time of 0 means that there is none yet.
    return FindNewest(m_entries, [](const TFileRank&, const TEntry& entry) {
        return entry.record.lastTime != 0 ? std::optional(entry.record.lastTime) : std::nullopt;
    });
}

void StoreFileTable::NoteMarked(const TFileRecord& record)
{
    m_marked.push_back({{record.size, record.firstTime, record.lastTime}, record.GetShiftedFirst(), record.GetShiftedEnd()});
}

std::vector<TRemovedFile> StoreFileTable::TakeMarked()
{
    const std::lock_guard lock(m_mutex);
    // Leaves the list empty, so each marked file is reported once.
    return std::exchange(m_marked, {});
}

// Not only from the oldest place on: a file that a clock ahead dated later may lie before others, and would hold them all.
bool StoreFileTable::MarkEndedBefore(uint64_t time)
{
    const std::lock_guard lock(m_mutex);
    std::vector<TFileRecord> marked;
    for (auto entry = m_entries.begin(); entry != m_entries.end();)
    {
        const TFileRecord& record = entry->second.record;
        // A file that ends exactly at the given time stays.
        if (!IsRemovable(entry->second) || record.GetShiftedEnd() >= time)
        {
            ++entry;
            continue;
        }
        QV_INFO("storage", "mark to remove file with id '%u' : '%s'", record.number, record.fileGUID.ToString().c_str());
        // A copy, since the entry is erased below and the records are still to be sorted.
        marked.push_back(record);
        m_byGUID.erase(record.fileGUID);
        m_removed.push_back(entry->second.file);
        entry = m_entries.erase(entry);
    }
    if (marked.empty())
        return false;
    Recount();
    // The walk went by rank, which need not be the order of the shifted ends in which the files
    // are noted.
    std::ranges::sort(marked, {}, &TFileRecord::GetShiftedEnd);
    for (const TFileRecord& record : marked)
        NoteMarked(record);
    return true;
}

// A file that closed after the step, which the step's check finds a moment later, is dated by the new clock already.
void StoreFileTable::ShiftClock(int64_t shift, std::optional<int64_t> toOffsetMs, std::optional<uint64_t> beganBefore)
{
    constexpr int64_t kSameOffsetMs = 60'000;
    const std::lock_guard lock(m_mutex);
    for (auto& [rank, entry] : m_entries)
    {
        // With `beganBefore`, only earlier files that began before it are shifted. Otherwise all
        // earlier files are, and with an offset also those of this run that closed under another
        // setting of the clock. If the step leads to an offset of 4,200,000, a file closed at
        // 4,200,010 in this epoch is left alone, and one closed at 600,000 is shifted.
        const bool before =
            beganBefore ? rank.IsEarlier() && entry.record.firstTime < *beganBefore
                        : rank.IsEarlier() || (toOffsetMs && (entry.closedInEpoch < m_epoch ||
                                                              std::abs(entry.closedAtOffsetMs - *toOffsetMs) > kSameOffsetMs));
        if (!entry.current && before)
            entry.record.clockShift += shift;
    }
    if (!m_earlierComplete)
        m_earlierSteps.push_back({shift, beganBefore});
    // The epoch catches a clock that is stepped away and back: a file closed before both steps has
    // the final offset again, but its older epoch still gets it the second shift, which cancels
    // the first.
    if (toOffsetMs)
        ++m_epoch;
}

void StoreFileTable::Recount()
{
    m_range.reset();
    for (const auto& [rank, entry] : m_entries)
    {
        if (!entry.current)
            Count(entry.record);
    }
}

StoreFilePtr StoreFileTable::PopRemovable()
{
    const std::lock_guard lock(m_mutex);
    // A file in use is passed over and stays in the list, so it does not hold up those behind it.
    const auto unused = std::ranges::find(m_removed, false, &StoreFile::IsUsed);
    if (unused == m_removed.end())
        return nullptr;
    StoreFilePtr file = *unused;
    m_removed.erase(unused);
    // Taken out of m_read as well, or CloseIdleFiles could still close a file that now belongs to
    // the caller.
    m_read.erase(file);
    return file;
}

void StoreFileTable::KeepRemoved(const std::vector<StoreFilePtr>& files)
{
    const std::lock_guard lock(m_mutex);
    // Put in front and in the order given, so these are the first that PopRemovable tries again.
    m_removed.insert(m_removed.begin(), files.begin(), files.end());
}

uint64_t StoreFileTable::GetRemovedSize() const
{
    const std::lock_guard lock(m_mutex);
    uint64_t size = 0;
    for (const StoreFilePtr& file : m_removed)
        size += file->IsRefusedAlone() ? 0 : file->GetRecord().size;
    return size;
}

void StoreFileTable::Forget(const std::vector<StoreFilePtr>& files)
{
    const std::lock_guard lock(m_mutex);
    const auto isForgotten = [&](const StoreFilePtr& file) { return std::ranges::count(files, file) > 0; };
    // Nothing is put into m_removed or m_marked here, so forgetting a file neither queues it for
    // deletion nor reports it.
    std::erase_if(m_entries, [&](const auto& item) { return isForgotten(item.second.file); });
    std::erase_if(m_byGUID, [&](const auto& item) { return isForgotten(item.second); });
    std::erase_if(m_read, isForgotten);
    m_range.reset();
    for (const auto& [rank, entry] : m_entries)
    {
        if (!entry.current)
            Count(entry.record);
    }
}

void StoreFileTable::CloseIdleFiles()
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_read, [this](const StoreFilePtr& file) {
        if (!file->IsIdle())
            return false;
        const auto entry = m_entries.find(file->rank);
        // A marked file has no entry any more and counts as not current, so it is closed too. The
        // current file only leaves m_read and stays open for its writer; the next AcquireFile puts
        // it back.
        const bool current = entry != m_entries.end() && entry->second.current;
        if (!current && file->Close())
            QV_INFO("storage", "close file '%s' for read", file->GetFileGUID().ToString().c_str());
        return true;
    });
}
