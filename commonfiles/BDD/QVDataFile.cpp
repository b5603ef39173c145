/*
 * Keeps records in one file: a header, a user area, then records with the same frame, a sequence
 * number and a length, before and after the payload, so that they can be walked both ways.
 * Creating or opening a file ends in ScanPositions, which works out the first and last records,
 * the end and the next sequence number that navigation and appending rely on. Appending goes
 * through StartBatch, AppendRecord and Flush, and the positions move only once the write has
 * succeeded. Methods take m_section and call one another while holding it, so it must be a lock
 * that its owner can take again.
 */
#include "BDD/QVDataFile.h"

#include "System/Buffer/ByteIO.h"
#include "System/NativeText.h"

#include <algorithm>
#include <array>

namespace
{

constexpr uint64_t kMagic = 0x15BC19B61FBF12B5;
// Fills a frame up to 32 bytes: 8 for the sequence number, 4 for the length and 20 of zeros.
constexpr size_t kFramePadding = 20;
constexpr int64_t kMaxSequence = INT64_MAX / 2; // no true file gets there, and counting on from it cannot overflow

// Clears the fields that a mode does not use, so that formats from a caller and from a header obey
// the same rules. A ring holds at least one record: with a capacity of 0, an empty ring would
// count as full and ScanPositions would look for its start among no records.
CQVDataFile::TFormat Normalize(CQVDataFile::TFormat format)
{
    if (format.mode == CQVDataFile::Mode::Variable)
    {
        format.recordSize = 0;
        format.ring = false;
    }
    format.capacity = format.ring ? std::max<uint64_t>(format.capacity, 1) : 0;
    return format;
}

// The order and widths here are the file's layout, and ReadHeader must read the same fields in the
// same order. The U32 of 0 after the GUID is the reserved field that it checks.
CQVBuffer MakeHead(CQVGUID guid, const CQVDataFile::TFormat& format)
{
    CQVBuffer head;
    ByteWriter writer(head);
    writer.U64(kMagic).GUID(guid).U32(0).U32(static_cast<uint32_t>(format.mode)).U32(format.recordSize);
    writer.U32(format.ring).U64(format.capacity).U32(format.userValue).U32(format.userAreaSize);
    return head;
}

} // namespace

// Closes before the path changes, and puts m_pendingSequence back to 1; StartBatch later sets it
// from what the file holds.
void CQVDataFile::Reset(std::string_view directory, std::string_view name)
{
    Close();
    SetPath(directory, name);
    m_file = CQVFile(); // forgets its last error
    m_bytesWritten = 0;
    m_pendingSequence = 1;
}

bool CQVDataFile::Create(std::string_view directory, std::string_view name, TFormat format)
{
    return CreateWith(directory, name, format, CQVFile::kCreate);
}

bool CQVDataFile::CreateOverEmpty(std::string_view directory, std::string_view name, TFormat format)
{
    // Without kCreate the call does not ask for a new file; it expects one that is already there
    // with nothing in it.
    return CreateWith(directory, name, format, 0);
}

bool CQVDataFile::CreateWith(std::string_view directory, std::string_view name, TFormat format, uint32_t flags)
{
    const std::lock_guard lock(m_section);
    Reset(directory, name);
    format = Normalize(format);

    CQVBuffer start = MakeHead(GetGUID(), format);
    ByteWriter(start).Zeros(format.userAreaSize);
    const uint32_t quiet = m_quiet ? CQVFile::kQuiet : 0;
    // A file that already has bytes is refused, so creating never writes over data.
    const bool empty =
        m_file.Open(GetFullPath(), CQVFile::kReadWrite | flags | quiet | CQVFile::kRegularOnly) && m_file.GetSize() == 0;
    // Header and zeroed user area go out in one write, and only then does the object take on the
    // new format.
    if (!empty || !m_file.WriteAllAt(0, start))
    {
        Close();
        return false;
    }

    m_fileGUID = GetGUID();
    m_format = format;
    m_bytesWritten = start.size();
    m_flow.AddReceived(start.size());
    ScanPositions();
    return true;
}

bool CQVDataFile::Create(TFormat format)
{
    const std::lock_guard lock(m_section);
    // The strings are copied because Reset assigns to the very members that the views would
    // otherwise point into.
    return Create(std::string(m_directory), std::string(m_name), format);
}

bool CQVDataFile::Open(std::string_view directory, std::string_view name, uint32_t flags)
{
    const std::lock_guard lock(m_section);
    Reset(directory, name);
    if (!m_file.Open(GetFullPath(), flags | CQVFile::kRegularOnly) || !ReadHeader())
    {
        Close();
        return false;
    }
    // The object takes the identity found in the file, whereas CreateWith gives the file the
    // identity of the object.
    SetGUID(m_fileGUID);
    ScanPositions();
    return true;
}

// Fills m_fileGUID and m_format before it knows whether the header is valid, so on failure the
// caller must close the file or replace both.
bool CQVDataFile::ReadHeader()
{
    std::array<uint8_t, kHeaderSize> header;
    if (!m_file.ReadAllAt(0, header))
        return false;
    ByteReader reader(header);
    const uint64_t magic = reader.U64();
    m_fileGUID = reader.GUID();
    const uint32_t reserved = reader.U32();
    // The braces matter: they fix the reads from left to right, which the arguments of an ordinary
    // function call would not.
    m_format = Normalize({Mode{reader.U32()}, reader.U32(), reader.U32() != 0, reader.U64(), reader.U32(), reader.U32()});
    return magic == kMagic && reserved == 0 && m_format.mode <= Mode::Fixed;
}

// Opens a file whose header may be damaged and goes by the caller's format instead. The GUID is
// kept if the header can be read and is null if not. Nothing is written here; WriteHead can then
// put down a header with this format.
bool CQVDataFile::ReopenAs(TFormat format, uint32_t flags)
{
    const std::lock_guard lock(m_section);
    const std::string directory = m_directory;
    const std::string name = m_name;
    Reset(directory, name);
    if (!m_file.Open(GetFullPath(), flags | CQVFile::kRegularOnly))
    {
        Close();
        return false;
    }
    if (!ReadHeader())
        m_fileGUID = {};
    m_format = Normalize(format);
    SetGUID(m_fileGUID);
    ScanPositions();
    return true;
}

// Rewrites the header and returns the range of bytes that differ, its end excluded. If only the
// GUID changes, the range lies within 8 to 24, as the GUID follows the 8 bytes of the magic
// number. If nothing changes, both ends equal kHeaderSize.
std::optional<std::pair<uint64_t, uint64_t>> CQVDataFile::WriteHead(CQVGUID guid)
{
    const std::lock_guard lock(m_section);
    if (!IsOpen())
        return std::nullopt;
    const CQVBuffer head = MakeHead(guid, m_format);
    std::array<uint8_t, kHeaderSize> former{};
    // A file shorter than a header is read as far as it goes, and the rest of the former header
    // counts as zeros.
    const auto readable = static_cast<size_t>(std::clamp<int64_t>(m_file.GetSize(), 0, static_cast<int64_t>(kHeaderSize)));
    if (!m_file.ReadAllAt(0, MutableByteSpan(former.data(), readable)) || !m_file.WriteAllAt(0, head))
        return std::nullopt;

    const ByteSpan written = head;
    uint64_t from = 0;
    uint64_t to = kHeaderSize;
    while (from < to && former[from] == written[from])
        ++from;
    while (to > from && former[to - 1] == written[to - 1])
        --to;
    m_fileGUID = guid;
    SetGUID(guid);
    return std::pair{from, to};
}

void CQVDataFile::SetPath(std::string_view directory, std::string_view name)
{
    const std::lock_guard lock(m_section);
    m_directory = directory;
    m_name = name;
}

bool CQVDataFile::Reopen(uint32_t flags)
{
    const std::lock_guard lock(m_section);
    return IsOpen() || Open(std::string(m_directory), std::string(m_name), flags);
}

// Forgets the format, the positions and any batch not yet flushed, but keeps the path, so that
// Reopen can use it.
void CQVDataFile::Close()
{
    const std::lock_guard lock(m_section);
    m_file.Close();
    m_fileGUID = {};
    m_format = {};
    m_first = m_last = m_end = kNoPosition;
    FreeBatch();
}

bool CQVDataFile::IsLinked() const
{
    const std::lock_guard lock(m_section);
    return m_file.IsLinkedAtItsPath();
}

bool CQVDataFile::IsOpen() const
{
    const std::lock_guard lock(m_section);
    return m_file.IsOpen();
}

int CQVDataFile::GetLastError() const
{
    const std::lock_guard lock(m_section);
    return m_file.GetLastError();
}

std::string CQVDataFile::GetFullPath() const
{
    const std::lock_guard lock(m_section);
    return JoinPath(m_directory, m_name);
}

CQVGUID CQVDataFile::GetFileGUID() const
{
    const std::lock_guard lock(m_section);
    return m_fileGUID;
}

CQVDataFile::TFormat CQVDataFile::GetFormat() const
{
    const std::lock_guard lock(m_section);
    return m_format;
}

uint64_t CQVDataFile::GetFileSize() const
{
    const std::lock_guard lock(m_section);
    return static_cast<uint64_t>(m_file.GetSize());
}

uint64_t CQVDataFile::GetFirstRecordOffset() const
{
    const std::lock_guard lock(m_section);
    return kHeaderSize + m_format.userAreaSize;
}

uint64_t CQVDataFile::GetBytesWritten() const
{
    const std::lock_guard lock(m_section);
    return m_bytesWritten;
}

// A fixed file ends with its last whole record, whatever follows. A variable one can only go by its last bytes.
void CQVDataFile::ScanPositions()
{
    m_first = m_last = GetFirstRecordOffset();
    m_end = std::max<int64_t>(m_file.GetSize(), static_cast<int64_t>(m_first));
    // For a fixed file the size alone gives the count, so a partly written record at the end falls
    // outside m_end. A ring that is not yet full still starts at slot 0; only a full one has to be
    // searched for its oldest record.
    if (IsFixed())
    {
        const uint64_t count = m_format.ring ? std::min(GetRecordCount(), m_format.capacity) : GetRecordCount();
        m_end = GetSlotPosition(count);
        if (m_format.ring && count == m_format.capacity)
            m_first = FindRingStart();
        // Needs m_first and m_end to be final, because ranks are counted from the oldest record.
        if (count > 0)
            m_last = GetRankPosition(count - 1);
    }
    else if (const auto tail = ReadTailAt(m_end - kFrameSize))
    {
        // With an end at 1000 and a tail giving a length of 10, the last record starts at 1000 -
        // 10 - 64 = 926. If the tail is not plausible, m_last stays at the first record.
        m_last = m_end - tail->length - kFraming;
    }
    // An empty file has no head to read, so numbering starts at 1. It also does so after a number
    // at or above kMaxSequence.
    const auto last = ReadHeadAt(m_last);
    m_nextSequence = last && last->sequence < kMaxSequence ? last->sequence + 1 : 1;
}

// The oldest record is the first whose sequence number lies below that of slot 0.
uint64_t CQVDataFile::FindRingStart()
{
    const auto sequenceAt = [this](uint64_t slot) { return ReadHeadAt(GetSlotPosition(slot)).value_or(TFrame{}).sequence; };
    const int64_t firstSequence = sequenceAt(0);
    uint64_t low = 1;
    for (uint64_t high = GetRecordCount(); low < high;)
    {
        const uint64_t middle = low + (high - low) / 2;
        if (sequenceAt(middle) < firstSequence)
            high = middle;
        else
            low = middle + 1;
    }
    // If no slot lies below slot 0, low ends at the record count and the remainder brings it back
    // to 0: 5, 6, 7, 8 gives 4 % 4 = 0.
    return GetSlotPosition(low % GetRecordCount());
}

// Rank 0 is the oldest record. In a full ring of 4 that starts at slot 2, ranks 0 to 3 are slots
// 2, 3, 0 and 1. There must be at least one record, or the remainder would divide by zero.
uint64_t CQVDataFile::GetRankPosition(uint64_t rank) const
{
    const uint64_t firstSlot = (m_first - GetFirstRecordOffset()) / GetStride();
    return GetSlotPosition((firstSlot + rank) % GetRecordCount());
}

// Must come before the first AppendRecord and again after each Flush, which leaves the batch as it
// was. Numbers given to records that were never flushed are used again. Rings are refused.
bool CQVDataFile::StartBatch()
{
    const std::lock_guard lock(m_section);
    if (!IsOpen() || m_format.ring)
        return false;
    m_pendingSequence = m_nextSequence;
    EmptyBatch();
    return true;
}

void CQVDataFile::EmptyBatch()
{
    m_batch.Clear();
    // Dropping the entries also lets go of their keepers, so the bytes they held may be freed from
    // here on.
    m_kept.clear();
    m_pendingSize = 0;
}

// Adds one record to the batch in memory; nothing reaches the file before Flush. The payload may
// come in two parts, which are stored as one. With a keeper the second part is not copied, so its
// bytes must stay unchanged until the batch is written.
bool CQVDataFile::AppendRecord(ByteSpan payload, ByteSpan morePayload, std::shared_ptr<const void> keeper)
{
    const std::lock_guard lock(m_section);
    const size_t length = payload.size() + morePayload.size();
    if (!IsOpen() || m_format.ring || length > UINT32_MAX || (IsFixed() && length != m_format.recordSize))
        return false;

    std::array<uint8_t, kFrameSize> frame;
    ByteWriter(frame).I64(m_pendingSequence++).U32(static_cast<uint32_t>(length)).Zeros(kFramePadding);
    ByteWriter(m_batch).Bytes(frame).Bytes(payload);
    // Notes where in the copied bytes the second part belongs, so that WriteBatch can slip it in
    // there.
    if (keeper && !morePayload.empty())
        m_kept.push_back({m_batch.size(), morePayload, std::move(keeper)});
    else
        ByteWriter(m_batch).Bytes(morePayload);
    ByteWriter(m_batch).Bytes(frame);
    m_lastRecordSize = length + kFraming;
    m_pendingSize += m_lastRecordSize;
    return true;
}

size_t CQVDataFile::GetPendingSize() const
{
    const std::lock_guard lock(m_section);
    return m_pendingSize;
}

uint64_t CQVDataFile::GetPendingEnd() const
{
    const std::lock_guard lock(m_section);
    return m_end + m_pendingSize;
}

// On failure the positions and sequence numbers stay as they were, so another attempt writes at
// the same place. An empty batch succeeds as long as the file is open.
bool CQVDataFile::Flush()
{
    const std::lock_guard lock(m_section);
    if (m_pendingSize == 0)
        return IsOpen();
    if (!WriteBatch())
        return false;
    m_end += m_pendingSize;
    m_last = m_end - m_lastRecordSize;
    m_nextSequence = m_pendingSequence;
    m_bytesWritten += m_pendingSize;
    m_flow.AddReceived(m_pendingSize);
    return true;
}

// One call for the whole batch, as for a batch that was all copied.
bool CQVDataFile::WriteBatch()
{
    const auto end = static_cast<int64_t>(m_end);
    if (m_kept.empty())
        return m_file.WriteAllAt(end, m_batch);
    std::vector<ByteSpan>& pieces = m_pieces;
    pieces.clear();
    const ByteSpan copied = m_batch;
    size_t from = 0;
    // Alternates copied and kept bytes. For one record with 10 copied and 1000 kept bytes,
    // copiedBefore is 32 + 10 = 42, and the pieces are bytes 0 to 42, the 1000 kept bytes, then
    // the tail frame from 42 to 74.
    for (const TKeptBytes& kept : m_kept)
    {
        pieces.push_back(copied.subspan(from, kept.copiedBefore - from));
        pieces.push_back(kept.bytes);
        from = kept.copiedBefore;
    }
    pieces.push_back(copied.subspan(from));
    return m_file.WriteAllAt(end, pieces, m_pendingSize);
}

void CQVDataFile::FreeBatch()
{
    const std::lock_guard lock(m_section);
    m_batch.Reset();
    m_kept = {};
    m_pieces = {};
    m_pendingSize = 0;
}

// The position should be the end of a whole record: a variable file finds its last record only
// through the frame just before the new end.
bool CQVDataFile::Truncate(uint64_t position)
{
    const std::lock_guard lock(m_section);
    const bool truncated = position >= GetFirstRecordOffset() && m_file.Truncate(static_cast<int64_t>(position));
    if (truncated)
        ScanPositions();
    // Pending records are dropped even if the cut failed, and after a successful one the numbering
    // goes on from the new last record.
    StartBatch();
    return truncated;
}

// Cuts off what a failed Flush may have left after m_end, which still marks the end of the last
// successful write.
bool CQVDataFile::DropUnflushedBytes()
{
    const std::lock_guard lock(m_section);
    return IsOpen() && m_file.Truncate(static_cast<int64_t>(m_end));
}

bool CQVDataFile::Sync()
{
    const std::lock_guard lock(m_section);
    return m_file.Flush();
}

bool CQVDataFile::FitsUserArea(size_t size, size_t offset) const
{
    // Subtracting after the first test avoids an overflow that offset + size could cause. In an
    // area of 100 bytes, 10 bytes fit at offset 90 but 11 do not.
    return offset <= m_format.userAreaSize && size <= m_format.userAreaSize - offset;
}

bool CQVDataFile::WriteUserArea(ByteSpan bytes, size_t offset)
{
    const std::lock_guard lock(m_section);
    return FitsUserArea(bytes.size(), offset) && m_file.WriteAllAt(static_cast<int64_t>(kHeaderSize + offset), bytes);
}

bool CQVDataFile::ReadUserArea(MutableByteSpan bytes, size_t offset)
{
    const std::lock_guard lock(m_section);
    return FitsUserArea(bytes.size(), offset) && m_file.ReadAllAt(static_cast<int64_t>(kHeaderSize + offset), bytes);
}

uint64_t CQVDataFile::GetFirst() const
{
    const std::lock_guard lock(m_section);
    return m_first;
}

uint64_t CQVDataFile::GetLast() const
{
    const std::lock_guard lock(m_section);
    return m_last;
}

uint64_t CQVDataFile::GetWritePosition() const
{
    const std::lock_guard lock(m_section);
    return m_end;
}

// Returns false and leaves the position alone at the last record or when the head cannot be read.
// In a ring the last record may lie before the first, so the walk stops at m_last and not at the
// end of the file.
bool CQVDataFile::GetNext(uint64_t& position)
{
    const std::lock_guard lock(m_section);
    if (!IsOpen() || position >= m_end || position == m_last)
        return false;
    // Fixed records have a known stride, so stepping through them needs no read.
    const auto head = IsFixed() ? TFrame{.length = m_format.recordSize} : ReadHeadAt(position);
    if (!head)
        return false;
    const uint64_t next = position + head->length + kFraming;
    if (next >= m_end && !m_format.ring)
        return false;
    // Only a ring gets here with next at the end; it goes on at slot 0.
    position = next < m_end ? next : GetFirstRecordOffset();
    return true;
}

bool CQVDataFile::GetPrevious(uint64_t& position)
{
    const std::lock_guard lock(m_section);
    if (!IsOpen() || position >= m_end || position == m_first)
        return false;
    // In a ring, the record before slot 0 is the one that ends at m_end. Without a ring, slot 0 is
    // m_first and has already been turned away.
    const uint64_t end = position == GetFirstRecordOffset() ? m_end : position;
    const auto tail = IsFixed() ? TFrame{.length = m_format.recordSize} : ReadTailAt(end - kFrameSize);
    if (!tail || end < GetFirstRecordOffset() + tail->length + kFraming)
        return false;
    position = end - tail->length - kFraming;
    return true;
}

// Checks only that the frame starts between the first record and m_end and, in a fixed file, that
// its length is the format's. ReadHeadAt and ReadTailAt check that the record it describes fits.
std::optional<CQVDataFile::TFrame> CQVDataFile::ReadFrame(uint64_t position)
{
    std::array<uint8_t, kFrameSize> bytes;
    if (!IsOpen() || position < GetFirstRecordOffset() || position >= m_end || !ReadRaw(position, bytes))
        return std::nullopt;
    ByteReader reader(bytes);
    const TFrame frame{reader.I64(), reader.U32()};
    if (IsFixed() && frame.length != m_format.recordSize)
        return std::nullopt;
    return frame;
}

std::optional<CQVDataFile::TFrame> CQVDataFile::ReadHeadAt(uint64_t position)
{
    const std::lock_guard lock(m_section);
    const auto head = ReadFrame(position);
    // The whole record must end by m_end, so a damaged length cannot lead a reader past it.
    return head && head->length + kFraming <= m_end - position ? head : std::nullopt;
}

std::optional<CQVDataFile::TFrame> CQVDataFile::ReadTailAt(uint64_t tailPosition)
{
    const std::lock_guard lock(m_section);
    const auto tail = ReadFrame(tailPosition);
    // The payload and the head frame must fit between the first record and this tail. With records
    // from 100 and a tail at 142, a length of 10 just fits: 10 + 32 = 42.
    return tail && tail->length + kFrameSize <= tailPosition - GetFirstRecordOffset() ? tail : std::nullopt;
}

std::optional<uint64_t> CQVDataFile::FindEndOfWholeRecord(uint64_t position)
{
    const std::lock_guard lock(m_section);
    const auto head = ReadHeadAt(position);
    // A run of zeros would pass for two equal frames of length 0, so a sequence number below 1 is
    // refused. A tail that cannot be read also differs from the head.
    if (!head || head->sequence < 1 || ReadFrame(position + kFrameSize + head->length) != head)
        return std::nullopt;
    return position + head->length + kFraming;
}

bool CQVDataFile::ReadRecord(uint64_t position, CQVBuffer& payload)
{
    const std::lock_guard lock(m_section);
    const auto head = ReadHeadAt(position);
    if (!head)
        return false;
    payload.Resize(head->length, false);
    return ReadRaw(position + kFrameSize, payload);
}

bool CQVDataFile::ReadRecordPrefix(uint64_t position, MutableByteSpan prefix)
{
    const std::lock_guard lock(m_section);
    const auto head = ReadHeadAt(position);
    // A record shorter than the prefix is a failure, not a partial read.
    return head && head->length >= prefix.size() && ReadRaw(position + kFrameSize, prefix);
}

// Adds what it reads to m_flow. The header and the user area are read directly from m_file and are
// not counted.
bool CQVDataFile::ReadRaw(uint64_t position, MutableByteSpan bytes)
{
    const std::lock_guard lock(m_section);
    if (!m_file.ReadAllAt(static_cast<int64_t>(position), bytes))
        return false;
    m_flow.AddSent(bytes.size());
    return true;
}

// Finds the first record, from the oldest on, whose key is not below the one sought; compare gives
// the sign of the record's key against it. The records must be sorted by that key. For 20 among
// 10, 20, 20, 30 it returns rank 1 with 0, and for 25 rank 3 with a positive result.
CQVDataFile::TMatch CQVDataFile::Search(size_t keyOffset, size_t keyLength, const Comparator& compare)
{
    const std::lock_guard lock(m_section);
    if (!IsFixed() || keyLength == 0 || keyOffset + keyLength > m_format.recordSize || GetRecordCount() == 0)
        return {};

    CQVBuffer prefix(keyOffset + keyLength);
    // Stands if every key is below the one sought: the last record, with -1.
    TMatch match{m_last, -1};
    for (uint64_t low = 0, high = GetRecordCount(); low < high;)
    {
        const uint64_t middle = low + (high - low) / 2;
        const uint64_t position = GetRankPosition(middle);
        // A record that cannot be read counts as below, so the search moves on to later ones.
        const int comparison = ReadRecordPrefix(position, prefix) ? compare(prefix.GetSpan(keyOffset)) : -1;
        if (comparison < 0)
        {
            low = middle + 1;
            continue;
        }
        // Kept as the best so far while the search goes on to the left, which is how the first of
        // several equal keys is found.
        match = {position, comparison};
        high = middle;
    }
    return match;
}
