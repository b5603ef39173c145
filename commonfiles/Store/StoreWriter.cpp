// How a store writes its files.
#include "Store/StoreWriter.h"

#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreBuilder.h"
#include "Store/StoreFileTable.h"
#include "Store/StoreUpkeep.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Random.h"
#include "System/Text/DateText.h"
#include "System/Thread/ThreadPauses.h"
#include "platform/Disks.h"

namespace
{

// With kFlushAfterMs, they bound what a crash can lose. A store that writes each batch writes sooner.
constexpr size_t kFlushAtSize = 102400;

constexpr uint32_t kInactivityMs = 300'000;
constexpr uint32_t kRetryMs = 200;         // while writes fail: a few syscalls a second, while the input holds what comes
constexpr uint32_t kLinkCheckMs = 1000;    // two stats a part
constexpr uint32_t kEndIdleMs = 1000;      // a file that is to end and gets nothing that long ends without its next key frame,
constexpr uint32_t kEndIdleMaxMs = 30'000; // or twice its stream's spacing, where that is longer, up to this
constexpr uint32_t kAfterPauseMs = 2000;   // what an input kept while the server's threads were held up comes in that time

} // namespace

StoreWriter::StoreWriter(CQVBubbleFilterStore& store)
    : m_store(store), m_table(store.m_table.get()), m_flow(store.m_flow), m_timeline([this] { return DescribeStream(); }),
      m_pausesSeen(ThreadPauses::Count())
{
}

CQVThread& StoreWriter::GetThread() const
{
    return m_store.GetThread();
}

StoreWriter::TPlace StoreWriter::GetPlace() const
{
    return m_store.GetPlace();
}

std::string StoreWriter::DescribeStream() const
{
    return m_store.DescribeStream();
}

bool StoreWriter::CanBeginFile(const CQVBubble& bubble) const
{
    return m_store.CanBeginFile(bubble);
}

StoreFilePtr StoreWriter::NewFileEntry(uint32_t number, const TPlace& place) const
{
    return m_store.NewFileEntry(number, place);
}

void StoreWriter::Close()
{
    const std::lock_guard lock(m_writerMutex);
    CloseCurrentFile();
    ReportLostHeld();
    ReportUndecodable();
    m_held.clear();
    m_stalled = false;
}

std::vector<StoreFilePtr> StoreWriter::TakeUnsealed()
{
    const std::lock_guard lock(m_writerMutex);
    return std::exchange(m_unsealed, {});
}

void StoreWriter::ReturnUnsealed(const std::vector<StoreFilePtr>& files)
{
    const std::lock_guard lock(m_writerMutex);
    m_unsealed.insert(m_unsealed.begin(), files.begin(), files.end());
}

void StoreWriter::ForgetUnsealed(const StoreFilePtr& file)
{
    const std::lock_guard lock(m_writerMutex);
    std::erase(m_unsealed, file);
}

// Before what is read goes into the file, so that a store whose input was silent for long writes into no file that is gone. A
// store that its producer writes checks there, and its own thread need not wake each second for that alone.
void StoreWriter::CheckLinkWhenDue()
{
    if (m_current && m_linkCheck.IsExpired())
        CheckCurrentFileLinked();
}

// The batch that waits to be written, the write that is to be tried again, the check of the file's path, and the file that gets
// nothing any more or that is to end without its key frame, are the only work that no input brings.
void StoreWriter::WakeForTimeouts()
{
    const std::lock_guard lock(m_writerMutex);
    if (m_stalled)
    {
        GetThread().WakeWithinClock(std::max(m_retryTimeout.GetRemaining(), 1U));
        return;
    }
    if (!m_current)
        return;
    uint32_t milliseconds =
        m_producerWrites ? m_inactivity.GetRemaining() : std::min(m_inactivity.GetRemaining(), m_linkCheck.GetRemaining());
    if (m_current->GetPendingSize() > 0)
        milliseconds = std::min(milliseconds, m_flushTimeout.GetRemaining());
    if (m_endWanted)
        milliseconds = std::min(milliseconds, GetEndIdleMs() - std::min(m_inactivity.GetElapsed(), GetEndIdleMs()));
    GetThread().WakeWithinClock(std::max(milliseconds, 1U));
}

// A file that ends while its last batch cannot be written (a disk that refuses it at a stop, a file too big for its disk) loses
// that batch, and says so as an overtaken store does.
void StoreWriter::ReportLostBatch()
{
    ReportLostBubbles(m_unflushed, "that its file could not take as it ended");
}

// What still waits for the disk when the store lets go of its files, at a stop or a move, is given up too.
void StoreWriter::ReportLostHeld()
{
    ReportLostBubbles(m_held, "that the disk had not taken when the store let go of its files");
}

void StoreWriter::ReportLostBubbles(std::span<const CQVBubble> bubbles, const char* why)
{
    if (bubbles.empty())
        return;
    m_groupLost = true;
    ReportLoss({bubbles.front().GetTime(), bubbles.back().GetTime(), bubbles.size()}, why);
}

void StoreWriter::ReportLoss(const TLoss& loss, const char* why)
{
    m_store.m_dataLost = true;
    const double seconds = loss.last >= loss.first ? static_cast<double>(loss.last - loss.first) / kFileTimePerSecond : 0;
    QV_WARNING("storage", "store of %s lost data : %.2f s, from %s to %s, %zu bubbles %s", DescribeStream().c_str(), seconds,
               FormatDateTime(loss.first, kDateSlashedMs, kInLocalTime).c_str(),
               FormatDateTime(loss.last, kDateSlashedMs, kInLocalTime).c_str(), loss.count, why);
}

// A file begins at a key frame. Once a batch or a file was lost, or a file ended between two key frames (EndCutFile), the
// pictures up to the next key frame cannot be decoded from any file: a file that one of them would begin begins at that key frame
// instead, and what went before it is said once, as the file begins. Streams whose every frame is a key frame, and sound, lose
// nothing by it.
bool StoreWriter::DropsAsFirst(const CQVBubble& bubble)
{
    if (CanBeginFile(bubble))
        m_groupLost = false;
    if (!m_groupLost || m_current || !IsCodedVideoType(bubble.GetType()))
        return false;
    if (m_undecodable.count++ == 0)
        m_undecodable.first = bubble.GetTime();
    m_undecodable.last = bubble.GetTime();
    return true;
}

void StoreWriter::ReportUndecodable()
{
    if (m_undecodable.count != 0)
        ReportLoss(std::exchange(m_undecodable, {}),
                   "that cannot be decoded without the frames before them, up to the key frame that begins a file");
}

void StoreWriter::WriteBatch()
{
    if (m_current && !m_stalled && !FlushCurrentFile())
        OnFlushFailed();
}

void StoreWriter::Write(const CQVBubble& bubble)
{
    const std::lock_guard lock(m_writerMutex);
    PlaceOrHold(bubble);
}

// Behind what already waits, the bubble waits too.
void StoreWriter::PlaceOrHold(const CQVBubble& bubble)
{
    if (!m_held.empty() || !Place(bubble))
    {
        m_held.push_back(bubble);
        Stall();
    }
}

// False when the bubble must wait: the batch of a file that ends must reach the disk first, and a new file must be made.
bool StoreWriter::Place(const CQVBubble& bubble)
{
    if (DropsAsFirst(bubble))
        return true;
    const StoreTimeline::TPlacement placement = m_timeline.Judge(bubble, m_current != nullptr, CanBeginFile(bubble));
    if (m_current && MustCloseBefore(bubble, placement))
    {
        if (!FlushCurrentFile() && m_current->GetLastError() != EFBIG)
            return false;
        CloseCurrentFile();
    }
    const bool changed = placement.time != bubble.GetTime() || placement.guid != bubble.GetBubbleGUID();
    const CQVBubble& kept = changed ? m_unflushed.emplace_back(StoreTimeline::Apply(bubble, placement)) : bubble;
    if (!m_current && !CreateFiles(kept))
    {
        if (changed)
            m_unflushed.pop_back();
        return false;
    }
    if (m_current->GetPendingSize() == 0)
        m_flushTimeout.Start(kFlushAfterMs);
    const uint64_t previous = m_current->GetLastAppended().time;
    m_spacing = previous != 0 && kept.GetTime() > previous ? kept.GetTime() - previous : 0;
    m_current->Append(kept);
    m_lastIsCodedVideo = IsCodedVideoType(kept.GetType());
    if (!changed)
        m_unflushed.push_back(bubble);
    m_timeline.Commit(bubble, placement);
    m_inactivity.Start(kInactivityMs);
    return true;
}

// What waits goes on in order, as far as the disk takes it, in batches of the usual size: a disk that has a little room takes
// what fits, and what is left fills it to its floor, which asks for room at once.
bool StoreWriter::PlaceHeld()
{
    size_t placed = 0;
    while (placed < m_held.size() && Place(m_held[placed]))
    {
        ++placed;
        if (!WriteFullBatch())
            break;
    }
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(placed));
    return m_held.empty();
}

bool StoreWriter::WriteFullBatch()
{
    if (!m_current || m_current->GetPendingSize() < kFlushAtSize || FlushCurrentFile())
        return true;
    if (m_current->GetLastError() != EFBIG)
        return false;
    CloseCurrentFile();
    return true;
}

// A file ends at a key frame, for its length, its age, a step or a hole in the times (StoreTimeline) or regulation.
bool StoreWriter::MustCloseBefore(const CQVBubble& bubble, const StoreTimeline::TPlacement& placement) const
{
    return placement.endsFileBefore || !m_current->Accepts(bubble) || (CanBeginFile(bubble) && (IsFileDue() || m_endWanted));
}

// Time without a bubble counts while the server runs: one whose threads were held up first takes in what its input kept
// meanwhile, such as a camera's backlog, which would otherwise begin a file that has no key frame.
bool StoreWriter::IsIdle(uint32_t milliseconds)
{
    if (!m_inactivity.IsExpired() && m_inactivity.GetElapsed() < milliseconds)
        return false;
    const uint32_t pauses = ThreadPauses::Count();
    if (pauses == std::exchange(m_pausesSeen, pauses))
        return true;
    m_inactivity.Start(kAfterPauseMs);
    return false;
}

// A file that is to end waits for its next key frame for as long as its stream goes on, however slowly, so that the next file
// begins with one: a camera that sends a frame every few seconds is no stream that stopped.
uint32_t StoreWriter::GetEndIdleMs() const
{
    return static_cast<uint32_t>(std::clamp<uint64_t>(2 * FileTimeToMilliseconds(m_spacing), kEndIdleMs, kEndIdleMaxMs));
}

bool StoreWriter::IsFileDue() const
{
    const uint64_t spanMs = FileTimeToMilliseconds(m_current->GetLastAppended().time - m_current->GetRecord().firstTime);
    const uint32_t periodMs = m_filePeriodMs;
    const uint64_t diskLimit = m_diskFileLimit;
    const uint64_t ownLimit = m_fileSizeLimit;
    const uint64_t sizeLimit = ownLimit == 0 || diskLimit == 0 ? std::max(ownLimit, diskLimit) : std::min(ownLimit, diskLimit);
    return (periodMs != 0 && spanMs > periodMs) || (sizeLimit != 0 && m_current->GetBytesWritten() > sizeLimit);
}

void StoreWriter::Maintain()
{
    const std::lock_guard lock(m_writerMutex);
    if (m_stalled && m_retryTimeout.IsExpired())
        RetryStalledWrite();
    if (m_current && m_linkCheck.IsExpired())
        CheckCurrentFileLinked();
    if (m_current && m_endWanted && m_stalled)
        EndStalledFile();
    else if (m_current && m_endWanted && IsIdle(GetEndIdleMs()))
        EndIdleFile();
    if (!m_current || m_stalled)
        return;
    const bool flushDue = m_current->GetPendingSize() >= kFlushAtSize || m_flushTimeout.IsExpired();
    if (IsIdle(kInactivityMs))
        EndCutFile();
    else if (flushDue && !FlushCurrentFile())
        OnFlushFailed();
}

// A disk that is full, read-only or away comes back, and the batch waits for it; a file that grew too big for its disk does not,
// and gives way to a new one.
void StoreWriter::OnFlushFailed()
{
    if (m_current->GetLastError() == EFBIG)
        CloseCurrentFile();
    else
        Stall();
}

// The retries are the store's own thread's, which a producer that failed to make the first file would otherwise leave asleep.
void StoreWriter::Stall()
{
    m_stalled = true;
    m_retryTimeout.Start(kRetryMs);
    if (m_producerWrites && !GetThread().IsCurrent())
        GetThread().Wake();
}

// The batch and the held bubbles are older than anything in the input, so they go first.
void StoreWriter::RetryStalledWrite()
{
    m_retryTimeout.Start(kRetryMs);
    if (m_current && !FlushCurrentFile())
        return;
    if (!PlaceHeld())
        return;
    m_stalled = false;
    GetThread().Wake(); // to read what the input kept meanwhile
}

// A disk that the open files have filled has nothing else to free: the file ends with what it has on the disk, and the bubbles
// of its batch begin the next one, which the disk takes once this file is deleted.
void StoreWriter::EndStalledFile()
{
    TakeBackUnflushed();
    m_current->FreeBatches();
    EndFileForRoom(!m_held.empty() && !BeginsFileWhole(m_held.front()));
}

// A stream that goes on slowly, or has stopped, within a group of pictures: its next picture may belong to that group.
void StoreWriter::EndIdleFile()
{
    if (!FlushCurrentFile())
        OnFlushFailed(); // a stalled one ends at the next step, with what the disk took
    else
        EndFileForRoom(m_lastIsCodedVideo);
}

// Regulation ends the file so that it can remove it, and the pictures that follow it within their group would begin the next
// file without the frames that they are coded against. So the file gives its last group back, and that begins the next file
// whole, with nothing lost or repeated; the disk takes it as the bubbles of the group leave this file. A file that holds that
// group alone ends as it is: once it is removed nothing can decode the rest of the group, which begins no file (DropsAsFirst).
void StoreWriter::EndFileForRoom(bool groupGoesOn)
{
    std::vector<CQVBubble> group = groupGoesOn ? m_current->GiveBackLastGroup() : std::vector<CQVBubble>();
    m_groupLost |= groupGoesOn && group.empty();
    if (!group.empty())
    {
        m_timeline.Rewind(m_current->GetRecord().lastTime, m_current->GetRecord().lastBubble);
        m_table->UpdateCurrent(m_current);
        m_openFileSize = m_current->GetRecord().size;
        m_held.insert(m_held.begin(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    CloseCurrentFile();
    if (!m_stalled && !PlaceHeld())
        Stall();
}

// A file that ends between two key frames because its stream fell silent for minutes leaves the pictures that may follow
// without the frames that they are coded against, which were lost on the way. They begin no file: the next one begins at the
// key frame.
void StoreWriter::EndCutFile()
{
    CloseCurrentFile();
    m_groupLost = true;
}

// They are placed again as they were kept, from where the timeline stood when they came.
void StoreWriter::TakeBackUnflushed()
{
    std::vector<CQVBubble> waiting = std::exchange(m_unflushed, {});
    waiting.insert(waiting.end(), m_held.begin(), m_held.end());
    m_held = std::move(waiting);
    m_timeline.Restore();
}

void StoreWriter::EndOpenFile()
{
    m_endWanted = true;
    GetThread().Wake();
}

// A picture that is no key frame needs the frames before it; anything else may begin a file and lose nothing.
bool StoreWriter::BeginsFileWhole(const CQVBubble& bubble) const
{
    return CanBeginFile(bubble) || !IsCodedVideoType(bubble.GetType());
}

void StoreWriter::BeginAfterCutFile()
{
    const std::lock_guard lock(m_writerMutex);
    m_groupLost = true;
}

// A store that stops ends its file wherever its input does. Where that is within a group of pictures, what follows of the
// group when the store starts again could be decoded only from the file before, which a store that starts in another place no
// longer has: it begins no file (DropsAsFirst).
void StoreWriter::EndGroupAtStop(const Held&)
{
    m_groupLost |= m_current && m_lastIsCodedVideo;
}

// From its last bubble, as a file that is to end waits for its key frame.
uint32_t StoreWriter::GetStreamIdleLeftMs()
{
    const std::lock_guard lock(m_writerMutex);
    const uint32_t idleMs = GetEndIdleMs();
    return idleMs - std::min(m_inactivity.GetElapsed(), idleMs);
}

std::optional<uint64_t> StoreWriter::GetOpenFileStart() const
{
    const uint64_t start = m_openFileStart;
    return start != 0 ? std::optional(start) : std::nullopt;
}

// A folder that was deleted or replaced under a running store would otherwise swallow the recording until the next file.
void StoreWriter::CheckCurrentFileLinked()
{
    m_linkCheck.Start(kLinkCheckMs);
    CheckFreeSpace();
    if (m_current->IsLinked())
        return;
    const TPlace place = GetPlace();
    QV_ERROR("storage", "file with id '%u' of %s was deleted or replaced at '%s' : the recording goes on in a new file",
             m_current->GetNumber(), DescribeStream().c_str(), place.indexFolder.c_str());
    m_fileLost = true;
    const StoreFilePtr lost = std::exchange(m_current, nullptr);
    m_groupLost = true;
    m_openFileStart = 0;
    m_openFileSize = 0;
    // What never reached the lost file, and what waited for the disk, begin the new one.
    TakeBackUnflushed();
    lost->FreeBatches();
    lost->Close();
    m_stalled = false;
    GiveUpLostFiles(lost);
    for (const std::string& folder : {place.indexFolder, place.dataFolder})
    {
        if (!folder.empty() && !MakeDirectoryPath(folder))
            RaiseWriteError(platform::LastError() != 0 ? platform::LastError() : EIO);
    }
    if (!PlaceHeld())
        Stall();
}

// The regular free-space pass comes once a minute, and a small disk that the recordings fill faster would otherwise meet its end
// between two passes: the pass is asked for as soon as the disk falls below its floor.
void StoreWriter::CheckFreeSpace()
{
    const uint64_t floor = m_freeSpaceFloor;
    if (floor == 0 || !m_onNoRoom)
        return;
    if (const auto space = platform::GetDiskSpace(ToNative(GetPlace().indexFolder)); space && space->freeBytes < floor)
        m_onNoRoom();
}

// The lost file, and those whose files are gone, leave the table and the catalogue. They are never deleted: a file that replaced
// one may have its name.
void StoreWriter::GiveUpLostFiles(const StoreFilePtr& lost)
{
    std::vector<StoreFilePtr> missing{lost};
    for (const StoreFilePtr& file : m_table->GetFiles())
    {
        if (file != lost && !file->Exists())
            missing.push_back(file);
    }
    m_table->Forget(missing);
    std::erase_if(m_unsealed, [&](const StoreFilePtr& file) { return std::ranges::count(missing, file) > 0; });
    m_store.m_upkeep->MarkCatalogueDirty();
}

bool StoreWriter::CreateFiles(const CQVBubble& first)
{
    const TPlace place = GetPlace();
    if (place.indexFolder.empty())
    {
        RaiseWriteError(ENOENT);
        return false;
    }

    StoreFilePtr file;
    do
        file = NewFileEntry(Random32(), place);
    while (file->Exists());
    m_store.m_builder->NoteOwnFile(file->GetNumber());

    if (!file->Create(first, m_failing))
    {
        RaiseWriteError(file->GetLastError());
        return false;
    }
    m_linkCheck.Start(kLinkCheckMs);
    QV_INFO("storage", "create file for write with id '%u' : '%s'", file->GetNumber(), file->GetFileGUID().ToString().c_str());
    m_current = std::move(file);
    m_openFileStart = m_current->GetRecord().firstTime;
    ReportUndecodable();
    m_endWanted = false;                              // the request was for a file that has ended since
    if (m_producerWrites && !GetThread().IsCurrent()) // the store's thread must learn when the producer's file falls idle
        GetThread().Wake();
    return true;
}

bool StoreWriter::FlushCurrentFile()
{
    if (m_current->GetPendingSize() == 0)
        return true;
    const bool flushed = m_current->Flush();
    m_flushTimeout.Start(0);
    m_current->TransferStats(m_flow);
    if (flushed)
    {
        m_openFileSize = m_current->GetRecord().size;
        m_unflushed.clear();
        m_timeline.Save();
        m_table->UpdateCurrent(m_current);
        NoteWriteWorks();
    }
    else
    {
        RaiseWriteError(m_current->GetLastError());
    }
    return flushed;
}

// Sealing waits for the disk, so it is left to the next thread that keeps the store up.
void StoreWriter::CloseCurrentFile()
{
    if (!m_current)
        return;
    QV_INFO("storage", "close file for write with id '%u' : '%s'", m_current->GetNumber(),
            m_current->GetFileGUID().ToString().c_str());
    if (!FlushCurrentFile())
        ReportLostBatch();
    const StoreFilePtr file = std::exchange(m_current, nullptr);
    m_unflushed.clear();
    m_timeline.Save(); // what was lost with the batch keeps its place all the same
    m_endWanted = false;
    m_openFileStart = 0;
    m_openFileSize = 0;
    if (!file->HasRecords())
    {
        file->Delete();
        return;
    }
    file->FreeBatches();
    m_table->CloseCurrent(file);
    m_unsealed.push_back(file);
    m_store.m_upkeep->MarkCatalogueDirty();
}

bool StoreWriter::IsUnsealed(uint32_t number)
{
    const std::lock_guard lock(m_writerMutex);
    return std::ranges::any_of(m_unsealed, [number](const StoreFilePtr& file) { return file->GetNumber() == number; });
}

void StoreWriter::RaiseWriteError(int error)
{
    m_writeError = error;
    if (!m_failing.exchange(true))
    {
        m_newFailure = true;
        QV_ERROR("storage", "%s cannot write at '%s' : error %d", DescribeStream().c_str(), GetPlace().indexFolder.c_str(),
                 error);
    }
    if ((error == ENOSPC || error == EDQUOT) && m_onNoRoom)
        m_onNoRoom();
}

void StoreWriter::NoteWriteWorks()
{
    if (m_failing.exchange(false))
        QV_INFO("storage", "%s writes again at '%s'", DescribeStream().c_str(), GetPlace().indexFolder.c_str());
}

std::optional<int> StoreWriter::TakeWriteError()
{
    const int error = m_writeError.exchange(0);
    return error != 0 ? std::optional(error) : std::nullopt;
}
