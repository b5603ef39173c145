/*
 * Keeps event records in a ring of equal slots between a header and a trailer. AddItem stamps a
 * record and puts it in a queue; WriterStep decides when Flush encodes that queue into the slots
 * from writeSlot on and marks the slot after the last one as free. That free slot is where
 * FindWriteSlot resumes after a restart and where the walk of Query ends. Open has to succeed
 * before records are taken, and Close stops taking them before it empties the queue.
 */
#include "System/Log/QVLog.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"
#include "platform/FileSystem.h"

namespace
{

constexpr std::string_view kMagic = "tvLog";
constexpr std::string_view kHeader{"tvLog\1\0\0", 8};
constexpr std::string_view kTrailer{"tvLog\0\0\0", 8};

// The sum of what Encode writes: 2 + 2 + 4 for the start, 8 for the time, 32 for the source, 3 *
// 16, 8 for the end time, 24 reserved and 2 * 80 of comment. A changed width must leave this sum
// at 288, or existing files no longer have the expected size.
constexpr size_t kSlotSize = 288;
constexpr size_t kSourceWidth = 32;
constexpr size_t kClassificationWidth = 16;
constexpr size_t kCommentWidth = 80; // and as many more in the slot's last bytes, which readers of the first 80 alone skip
constexpr size_t kReservedAfterFlags = 4;
constexpr size_t kReservedAfterEndTime = 24;
constexpr uint16_t kHasComment = 1;
constexpr uint16_t kHasEndTime = 4;

constexpr uint32_t kFlushPeriodMs = 1000;
// 1024 * 3 / 10 gives 307 records; the product comes first because the division drops the
// fraction.
constexpr size_t kBurstSize = CQVLog::kQueueCapacity * 3 / 10;

using SlotBytes = std::array<uint8_t, kSlotSize>;

// Slot 2 begins at 8 + 2 * 288 = 584. The slot count itself is a valid argument too: it gives the
// offset of the trailer.
int64_t OffsetOf(int slot)
{
    return static_cast<int64_t>(kHeader.size() + kSlotSize * slot);
}

int Step(int slot, int direction, int slotCount)
{
    // Adding the count first keeps the left side of % from going negative: one step back from slot
    // 0 of 100 is (0 - 1 + 100) % 100 = 99.
    return (slot + direction + slotCount) % slotCount;
}

SlotBytes Encode(const CQVLogItem& item)
{
    SlotBytes bytes{};
    ByteWriter writer(bytes);
    writer.U16(1).U16(kHasComment | (item.endTime ? kHasEndTime : 0)).Zeros(kReservedAfterFlags);
    writer.U64(item.time).FixedText(item.source, kSourceWidth);
    for (const std::string* text : {&item.category, &item.subCategory, &item.qualifier})
        writer.FixedText(*text, kClassificationWidth);
    const std::string_view comment = item.comment;
    writer.U64(item.endTime.value_or(0)).Zeros(kReservedAfterEndTime).FixedText(comment, kCommentWidth);
    // The min keeps substr from throwing on a comment shorter than 80 bytes; the second part is
    // then empty. A comment of 100 bytes is split into 80 and 20.
    writer.FixedText(comment.substr(std::min(comment.size(), kCommentWidth)), kCommentWidth);
    return bytes;
}

// A slot under the end marker is not used, but still holds its record.
struct Slot
{
    bool used = false;
    CQVLogItem item;
};

// Must read the fields in the order and widths in which Encode writes them, since the reader
// merely moves forward.
Slot Decode(ByteSpan bytes)
{
    Slot slot;
    CQVLogItem& item = slot.item;
    ByteReader reader(bytes);
    slot.used = reader.U16() != 0;
    const uint16_t flags = reader.U16();
    reader.Skip(kReservedAfterFlags);
    item.time = reader.U64();
    item.source = reader.FixedText(kSourceWidth);
    for (std::string* text : {&item.category, &item.subCategory, &item.qualifier})
        *text = reader.FixedText(kClassificationWidth);
    // The eight bytes are read whatever the flag says, so that the fields behind them stay
    // aligned.
    if (const uint64_t endTime = reader.U64(); flags & kHasEndTime)
        item.endTime = endTime;
    reader.Skip(kReservedAfterEndTime);
    item.comment = reader.FixedText(kCommentWidth);
    // A first part of less than 80 bytes means that the comment ended there, so the last bytes of
    // the slot are left out.
    if (const std::string_view more = reader.FixedText(kCommentWidth); item.comment.size() == kCommentWidth)
        item.comment += more;
    return slot;
}

// Reads the ring a block at a time. A slot that cannot be read counts as free.
class SlotReader
{
public:
    explicit SlotReader(const platform::File& file) : m_file(file) {}

    // Slot 600 lies in block 2, as its slot 88, at byte 88 * 288 = 25344 of the buffer. The block
    // is kept until a slot of another one is asked for, so a reader must not be used across a
    // write to the file; the walks each make their own while the disk is locked.
    Slot Read(int slot)
    {
        if (const int block = slot / kSlotsPerBlock; block != m_block)
        {
            m_bytes.Resize(kSlotsPerBlock * kSlotSize, false);
            // Cut to what was really read: the last block usually reaches past the end of the
            // file, and a read can fail.
            m_bytes.Resize(m_file.ReadAt(OffsetOf(block * kSlotsPerBlock), m_bytes.GetData(), m_bytes.GetSize()));
            m_block = block;
        }
        const ByteSpan bytes = m_bytes.GetSpan(slot % kSlotsPerBlock * kSlotSize, kSlotSize);
        return bytes.size() == kSlotSize ? Decode(bytes) : Slot();
    }

private:
    static constexpr int kSlotsPerBlock = 256;

    const platform::File& m_file;
    CQVBuffer m_bytes;
    int m_block = -1;
};

bool Matches(const CQVLogItem& item, const TLogQuery& query)
{
    // The comparison is with the text as the slot holds it, so a source filter of more than 32
    // bytes matches nothing.
    const auto fits = [](const std::string& filter, const std::string& text) { return filter == "*" || filter == text; };
    return fits(query.source, item.source) && fits(query.category, item.category) && fits(query.subCategory, item.subCategory) &&
           fits(query.qualifier, item.qualifier);
}

std::string FormatCsvRow(const CQVLogItem& item)
{
    const std::string date = ReplaceAll(ReplaceAll(CQVTime(item.time).ToString(), ",", "-"), " ", "-");
    // The semicolon separates the columns and becomes a space; a quote is doubled, as CSV wants
    // inside a quoted field. The comment a;"b" is written as a ""b"".
    const std::string comment = ReplaceAll(ReplaceAll(item.comment, ";", " "), "\"", "\"\"");
    return "\"" + date + "\";\"" + comment + "\"\r\n";
}

CQVLogItem MakeItem(std::string_view source, std::string_view category, std::string_view subCategory, std::string_view qualifier,
                    std::string_view comment)
{
    // The time stays 0 until AddItem stamps the record.
    return {
        0, std::string(source), std::string(category), std::string(subCategory), std::string(qualifier), std::string(comment)};
}

bool ReportFailure(std::string_view path)
{
    // Read before anything else, since a later system call may replace the error. The fixed result
    // lets a caller end with "|| ReportFailure(path)".
    const int error = platform::LastError();
    QV_WARNING("storage", "create file '%.*s' failed : %d", QV_TEXT(path), error);
    return false;
}

// Anything but a file or a link at the journal's path (a pipe, a device, a directory) would leave every run without a journal: it
// is renamed, not deleted, since what it is cannot be known, and said once.
void SetAsideFromJournal(std::string_view path)
{
    const auto info = platform::GetFileInfo(ToNative(path), platform::Links::DoNotFollow);
    if (!info || info->kind == platform::FileKind::Regular || info->kind == platform::FileKind::Link)
        return;
    const std::string aside = std::string(path) + ".rejected-" + FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc);
    if (platform::Rename(ToNative(path), ToNative(aside), platform::IfExists::Fail))
        QV_WARNING("system", "'%.*s' is in the way of the event journal : kept as '%s'", QV_TEXT(path), aside.c_str());
}

} // namespace

CQVLog::CQVLog() : m_writer("CQVLog", [this] { return WriterStep(); })
{
    m_writer.SetIdleTimeout(platform::kWaitForever); // the first record in the queue wakes it
    m_writer.SetOnStop([this] { Flush(); });         // what is queued at its end, that of the destructor included
}

bool CQVLog::Open(std::string_view path, int slotCount)
{
    {
        const auto disk = m_disk.Lock();
        // A second call leaves the open journal as it is and ignores the new path and size.
        if (disk->file.IsOpen())
            return true;
        if (slotCount < 1 || slotCount > kMaxSlotCount)
            return false;

        // Set before Prepare, which computes the expected file size from it.
        disk->slotCount = slotCount;
        SetAsideFromJournal(path);
        const platform::OpenOptions options{.access = platform::Access::ReadWrite,
                                            .creation = platform::Creation::OpenOrCreate,
                                            .exclusive = true,
                                            .regularOnly = true};
        // When Prepare fails the file is closed again, so that a later Open starts afresh and
        // Query finds no open file.
        if (!disk->file.Open(ToNative(path), options) || !disk->Prepare(path))
        {
            ReportFailure(path);
            disk->file.Close();
            return false;
        }
    }
    // Records are taken only now that slotCount and writeSlot are valid, as Flush relies on both.
    SetAccepting(true);
    m_writer.Start();
    return true;
}

// A file that is not a journal of this size is copied aside before it is made anew, so that its records are not lost unseen.
bool CQVLog::Disk::Prepare(std::string_view path)
{
    const int64_t trailerOffset = OffsetOf(slotCount);
    // With 1000 slots the file must have 8 + 288000 + 8 = 288016 bytes. If the size differs, the
    // loop below reads nothing.
    bool recognised = file.GetSize() == trailerOffset + std::ssize(kTrailer);
    for (const int64_t offset : {int64_t{0}, trailerOffset})
    {
        std::string magic(kMagic.size(), '\0');
        if (recognised && file.ReadAt(offset, magic.data(), magic.size()) != magic.size())
            return false; // a disk that does not answer is no reason to drop the records
        recognised = recognised && magic == kMagic;
    }
    // A file just created is empty and has nothing to keep.
    if (!recognised && file.GetSize() > 0)
    {
        const std::string aside = std::string(path) + ".rejected-" + FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc);
        // A copy and not a rename, because Fill truncates and rewrites this same open file.
        if (platform::Copy(ToNative(path), ToNative(aside), platform::IfExists::Fail))
            QV_WARNING("system", "event journal '%s' has another size or no header : kept as '%s' and made anew",
                       std::string(path).c_str(), aside.c_str());
        else // a server without a journal would lose more than this one's records
            QV_ERROR("system",
                     "event journal '%s' has another size or no header and cannot be kept : error %d, its records are lost",
                     std::string(path).c_str(), platform::LastError());
    }
    if (!recognised && !Fill())
        return false;
    writeSlot = FindWriteSlot();
    return WriteEndMarker();
}

// The zeros are really written, so that the journal has its room before the recordings fill the disk.
bool CQVLog::Disk::Fill()
{
    const std::string zeros(size_t{1} << 20, '\0');
    bool written = file.Truncate(0) && file.WriteAll(kHeader);
    // 10000 slots are 2880000 bytes: two pieces of 1048576 and one of 782848. The min stops the
    // unsigned count at 0. A slot of zeros decodes as unused, so a new ring starts at slot 0.
    for (size_t left = kSlotSize * slotCount; written && left > 0; left -= std::min(left, zeros.size()))
        written = file.WriteAll(std::string_view(zeros).substr(0, left));
    return written && file.WriteAll(kTrailer);
}

// There is no end marker when the process died in the middle of a flush; the oldest record then gives way.
int CQVLog::Disk::FindWriteSlot() const
{
    SlotReader reader(file);
    // Pairs compare by time and then by index, so of two equally old records the one in the lower
    // slot gives way.
    std::pair<uint64_t, int> oldest{UINT64_MAX, 0};
    for (int index = 0; index < slotCount; ++index)
    {
        const Slot slot = reader.Read(index);
        if (!slot.used)
            return index;
        oldest = std::min(oldest, {slot.item.time, index});
    }
    return oldest.second;
}

// Clears just the first two bytes of the slot, the field that Decode takes for "used". One slot is
// thus given up: a ring of 1000 shows at most 999 records.
bool CQVLog::Disk::WriteEndMarker()
{
    constexpr uint16_t kFree = 0;
    return file.WriteAt(OffsetOf(writeSlot), &kFree, sizeof kFree) == sizeof kFree;
}

void CQVLog::Close()
{
    // Comes first, so that nothing can enter the queue behind the last flush. If the journal was
    // never opened the queue is empty, and Flush returns without touching the file.
    SetAccepting(false);
    m_writer.Stop();
    Flush(); // for a writer that never started
    m_disk.Lock()->file.Close();
}

void CQVLog::SetAccepting(bool accepting)
{
    m_queue.Lock()->accepting = accepting;
}

void CQVLog::Add(std::string_view source, std::string_view category, std::string_view subCategory, std::string_view qualifier,
                 std::string_view comment)
{
    AddItem(MakeItem(source, category, subCategory, qualifier, comment));
}

void CQVLog::AddWithEnd(std::string_view source, std::string_view category, std::string_view subCategory,
                        std::string_view qualifier, std::string_view comment, const CQVTime& endTime)
{
    CQVLogItem item = MakeItem(source, category, subCategory, qualifier, comment);
    item.endTime = endTime.GetFileTime();
    AddItem(std::move(item));
}

void CQVLog::AddItem(CQVLogItem item)
{
    const auto queue = m_queue.Lock();
    if (!queue->accepting || queue->items.size() >= kQueueCapacity)
        return;
    // Stamped under the queue's lock, so that records are queued in the order in which they got
    // their times. Any time the caller had set is replaced. lastStamp stays behind for
    // FindStartSlot.
    queue->lastStamp.SetNow();
    item.time = queue->lastStamp.GetFileTime();
    queue->items.push_back(std::move(item));
    // Records are added one at a time, so both sizes are met exactly: the first wakes a sleeping
    // writer, the 307th one that is waiting for its second to pass. Those between need no wake.
    if (queue->items.size() == 1 || queue->items.size() == kBurstSize)
        m_writer.Wake();
}

// A record that finds the journal quiet is written at once, the next ones a second after the last write, a burst at once.
bool CQVLog::WriterStep()
{
    // The lock is gone at the end of this statement. Holding it into Flush would take the queue
    // before the disk, against the lock order.
    const size_t queued = m_queue.Lock()->items.size();
    if (queued == 0)
        return false;
    if (queued < kBurstSize && !m_nextWrite.HasPassed())
    {
        // A record that comes 300 ms after the last write waits the remaining 700 ms.
        m_writer.WakeWithin(static_cast<uint32_t>(m_nextWrite.RemainingMs()));
        return false;
    }
    Flush();
    m_nextWrite = platform::Deadline(kFlushPeriodMs);
    return false;
}

void CQVLog::Flush()
{
    // Held for the whole batch, so that a flush by the writer and one by another thread cannot mix
    // their records. The queue is locked for the swap alone, and adding does not wait for the
    // file.
    const auto disk = m_disk.Lock();
    std::vector<CQVLogItem> batch;
    batch.swap(m_queue.Lock()->items);
    if (batch.empty())
        return;

    bool complete = true;
    for (const CQVLogItem& item : batch)
    {
        // After a failed write the slot does not advance: that record is dropped and the next one
        // takes its place.
        if (disk->file.WriteAt(OffsetOf(disk->writeSlot), Encode(item).data(), kSlotSize) == kSlotSize)
            disk->writeSlot = Step(disk->writeSlot, 1, disk->slotCount);
        else
            complete = false;
    }
    // The marker is tried first, even after a failed record, because the first record of the batch
    // has overwritten the old one. A batch gives one warning at most.
    if (!disk->WriteEndMarker() || !complete)
        QV_WARNING("storage", "write event journal failed");
}

int CQVLog::FindStartSlot(const Disk& disk, std::optional<uint64_t> start) const
{
    int index = Step(disk.writeSlot, -1, disk.slotCount);
    // A start no earlier than the last stamp needs no walk.
    if (!start || *start >= m_queue.Lock()->lastStamp.GetFileTime())
        return index;
    // With times 10 to 50 in slots 0 to 4, writeSlot 5 and a start of 35, the walk passes 50 and
    // 40 and stops at 30, in slot 2. A slot never written has time 0 and stops it as well. If all
    // records are later it ends on writeSlot, and Query returns nothing.
    for (SlotReader reader(disk.file); index != disk.writeSlot && reader.Read(index).item.time > *start;)
        index = Step(index, -1, disk.slotCount);
    return index;
}

std::vector<CQVLogItem> CQVLog::Query(const TLogQuery& query) const
{
    const auto disk = m_disk.Lock();
    std::vector<CQVLogItem> items;
    if (!disk->file.IsOpen())
        return items;

    SlotReader reader(disk->file);
    // The count is of matches, not of slots visited; kNoLimit is -1, which no size equals. Going
    // forward without a start yields the newest record alone, since the next slot is writeSlot.
    for (int index = FindStartSlot(*disk, query.start); index != disk->writeSlot && std::ssize(items) != query.count;
         index = Step(index, query.forward ? 1 : -1, disk->slotCount))
    {
        Slot slot = reader.Read(index);
        if (!slot.used)
            break;
        if (Matches(slot.item, query))
            items.push_back(std::move(slot.item));
    }
    // A forward walk has gathered the oldest first.
    if (query.forward)
        std::ranges::reverse(items);
    return items;
}

bool CQVLog::ExportCsv(std::string_view path) const
{
    std::string text = "\"Date\";\"Commentaire\"\r\n";
    // Query releases the disk when it returns, so the writer is not held up while the rows are
    // formatted and the file is written.
    for (const CQVLogItem& item : Query())
        text += FormatCsvRow(item);
    return platform::WriteFileAtomically(ToNative(path), text) || ReportFailure(path);
}
