#include "Store/StoreFile.h"

#include "System/Buffer/ByteIO.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <ranges>

namespace
{

constexpr uint32_t kIdleCloseMs = 2000;

template <class Value>
int Compare(const Value& key, const Value& sought)
{
    return (key > sought) - (key < sought);
}

std::string DescribeFile(const std::string& name, const TFileRecord& record)
{
    return Format("%s : guid=%s from %s to %s", name.c_str(), record.fileGUID.ToString().c_str(),
                  FormatDateTime(record.firstTime, kDateSlashedMs, kInLocalTime).c_str(),
                  FormatDateTime(record.lastTime, kDateSlashedMs, kInLocalTime).c_str());
}

} // namespace

TRecordKey TRecordKey::Of(const TBubbleHeader& header)
{
    return {header.utcTime, header.bubbleGUID, (header.flags >> CQVBubble::kKeyFrameBit & 1) != 0};
}

void TFileRecord::SetFirst(const TRecordKey& key)
{
    firstTime = key.time;
    firstBubble = key.guid;
}

void TFileRecord::SetLast(const TRecordKey& key)
{
    lastTime = key.time;
    lastBubble = key.guid;
}

namespace
{

uint64_t Shift(uint64_t time, int64_t shift)
{
    if (shift < 0)
        return time > static_cast<uint64_t>(-shift) ? time - static_cast<uint64_t>(-shift) : 0;
    return std::min(time, UINT64_MAX - static_cast<uint64_t>(shift)) + static_cast<uint64_t>(shift);
}

} // namespace

uint64_t TFileRecord::GetShiftedEnd() const
{
    return Shift(lastTime, clockShift);
}

uint64_t TFileRecord::GetShiftedFirst() const
{
    return Shift(firstTime, clockShift);
}

StoreFile::StoreFile(uint32_t number, TKeyOffsets keys) : m_keys(keys)
{
    m_record.number = number;
}

std::string StoreFile::GetName(const TPart& part) const
{
    return std::string(part.prefix) + FormatUInt32(GetNumber());
}

std::string StoreFile::GetPath(const TPart& part) const
{
    return JoinPath(part.folder, GetName(part));
}

bool StoreFile::Exists() const
{
    return std::ranges::any_of(m_parts, [this](const TPart& part) { return FileExists(GetPath(part)); });
}

std::vector<TStoreFileInfo> StoreFile::ListFiles() const
{
    std::vector<TStoreFileInfo> files;
    for (const TPart& part : m_parts)
    {
        if (CQVDataFile file; file.Open(part.folder, GetName(part)))
            files.push_back({file.GetFileGUID(), file.GetFullPath(), file.GetFileSize()});
    }
    return files;
}

std::string StoreFile::GetBubblePath() const
{
    return GetPath(m_parts.back());
}

// The index goes first: a data file that a crash leaves behind is found again, an index alone never would be. So a part that
// cannot be deleted keeps those after it. Once a delete failed, the next tries are quiet until one works.
bool StoreFile::Delete()
{
    Close();
    for (const TPart& part : m_parts)
    {
        const std::string path = GetPath(part);
        if (!FileExists(path))
            continue;
        const bool removed = m_deleteFailed ? platform::RemoveFile(ToNative(path)) : RemoveFile(path);
        if (!removed && platform::LastError() != ENOENT)
        {
            m_lastError = platform::LastError() != 0 ? platform::LastError() : EIO;
            m_deleteFailed = true;
            return false;
        }
    }
    m_deleteFailed = false;
    return true;
}

// Tries every part, so that each can be asked what went wrong. A part that is missing is for the caller to say, once: an index
// that is made anew, or a data file whose index alone is left.
bool StoreFile::OpenParts(uint32_t flags)
{
    bool opened = true;
    for (TPart& part : m_parts)
    {
        part.file = std::make_unique<CQVDataFile>();
        if (part.file->Open(part.folder, GetName(part), flags | CQVFile::kQuiet))
            continue;
        opened = false;
        if (const int error = part.file->GetLastError(); error != 0 && error != ENOENT)
            QV_WARNING("storage", "create file '%s' failed : %d", GetPath(part).c_str(), error);
    }
    return opened;
}

bool StoreFile::HasSystemError() const
{
    return std::ranges::any_of(m_parts, [](const TPart& part) {
        const int error = part.file->GetLastError();
        return error != 0 && error != ENOENT;
    });
}

void StoreFile::NoteError()
{
    m_lastError = EIO;
    for (const TPart& part : m_parts)
    {
        if (const int error = part.file->GetLastError())
            m_lastError = error;
    }
}

uint64_t StoreFile::GetSize() const
{
    uint64_t size = 0;
    for (const TPart& part : m_parts)
        size += part.file->GetWritePosition();
    return size;
}

StoreFile::Health StoreFile::Inspect(CQVGUID listed)
{
    OpenParts(CQVFile::kRead);
    std::string damage; // what was mended and is not said yet
    const Health health = InspectOpenFiles(listed, damage);
    NoteError();
    Close();

    const std::string name = GetName(m_parts.back());
    const std::string said = damage.empty() ? "" : damage + ", ";
    switch (health)
    {
    case Health::Good:
        if (!damage.empty())
            QV_WARNING("storage", "%s", damage.c_str());
        QV_DEBUG("storage", "build file %s", DescribeFile(name, m_record).c_str());
        break;
    case Health::Corrupted:
        QV_WARNING("storage", "%scorrupted file %s", said.c_str(), DescribeFile(name, m_record).c_str());
        break;
    case Health::Unreadable:
        QV_ERROR("storage", "%sunreadable file %s left in place : %d", said.c_str(), name.c_str(), m_lastError);
        break;
    }
    return health;
}

bool StoreFile::Confirm(const TFileRecord& listed)
{
    OpenParts(CQVFile::kRead);
    const CQVDataFile::TFormat format = GetBubbleFile().GetFormat();
    const bool agrees = !HasSystemError() && format.userAreaSize == kUserAreaSize && HoldsBubbles(format) && ReadUserArea() &&
                        HasUsableIndex() && GetBubbleFile().GetFileGUID() == listed.fileGUID && GetSize() == listed.size &&
                        m_record.firstTime == listed.firstTime && m_record.lastTime == listed.lastTime &&
                        m_record.firstBubble == listed.firstBubble && m_record.lastBubble == listed.lastBubble &&
                        listed.firstTime <= listed.lastTime;
    Close();
    m_record = agrees ? listed : TFileRecord{.number = listed.number};
    return agrees;
}

StoreFile::Health StoreFile::InspectOpenFiles(CQVGUID listed, std::string& damage)
{
    if (const Health head = GetBubbleFile().GetLastError() == 0 ? MendHead(listed, damage) : Health::Good; head != Health::Good)
        return head;
    m_record.fileGUID = GetBubbleFile().GetFileGUID();
    const CQVDataFile::TFormat format = GetBubbleFile().GetFormat();
    const bool ours = format.userAreaSize == kUserAreaSize && HoldsBubbles(format);
    // A sealed file that was cut later is mended as a crash's file is, and one that kept no whole record goes. So is one whose
    // index was cut: the bubbles beyond its last record would be kept on the disk and never played.
    const bool sealed = ours && ReadUserArea() && HasUsableIndex() && EndsWhole() && IndexEndsAtSummary();
    if (HasSystemError() && ours && SetIndexAside())
        return Recover(damage);
    if (HasSystemError())
        return Health::Unreadable;
    if (!ours)
        return Health::Corrupted;
    if (!sealed)
        return Recover(damage);
    m_record.size = GetSize();
    return Health::Good;
}

// The seal writes the summary from the index's last record, so they name one bubble while neither was cut.
bool StoreFile::IndexEndsAtSummary() const
{
    const auto last = ReadKey(GetIndexFile().GetLast());
    return last && last->time == m_record.lastTime && last->guid == m_record.lastBubble;
}

// An index that the system refuses (a directory, a loop of links, no right to read) while its data file reads well is made anew
// from the data. The refused one is renamed, not deleted, since what it is cannot be known.
bool StoreFile::SetIndexAside()
{
    if (m_parts.size() < 2 || m_parts.back().file->GetLastError() != 0)
        return false;
    const std::string path = GetPath(m_parts.front());
    const std::string aside = path + ".rejected-" + FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc);
    const int error = m_parts.front().file->GetLastError();
    m_parts.front().file.reset();
    if (!MoveFileTo(path, aside))
    {
        QV_ERROR("storage", "index '%s' cannot be read nor set aside : %d", path.c_str(), platform::LastError());
        return false;
    }
    QV_WARNING("storage", "index '%s' cannot be read : %d, kept as '%s' and made anew from its data", path.c_str(), error,
               aside.c_str());
    return true;
}

// Recovery keeps every whole record, so a crash costs at most the batch that was still in memory.
StoreFile::Health StoreFile::Recover(std::string& damage)
{
    OpenParts(CQVFile::kReadWrite);
    if (HasSystemError() || !DropTornTail())
        return Health::Unreadable;

    CQVDataFile& index = GetIndexFile();
    if (index.GetFirst() == index.GetWritePosition())
        return Health::Corrupted;
    const auto last = ReadKey(index.GetLast());
    if (!last)
        return Health::Unreadable;

    // A power cut can leave a hole at the start.
    uint64_t position = index.GetFirst();
    auto first = ReadKey(position);
    while (!first && index.GetNext(position))
        first = ReadKey(position);

    m_record.SetFirst(first.value_or(*last));
    m_record.SetLast(*last);
    m_record.size = GetSize();
    const int error = Seal();
    QV_WARNING("storage", "%s%srecovered file %s, sealed = %d", damage.c_str(), damage.empty() ? "" : ", ",
               DescribeFile(GetName(m_parts.back()), m_record).c_str(), error == 0);
    damage.clear();
    return Health::Good;
}

bool StoreFile::ReadUserArea()
{
    std::array<uint8_t, kUserAreaSize> area;
    if (!GetBubbleFile().ReadUserArea(area))
        return false;
    ByteReader reader(area);
    m_record.firstTime = reader.U64();
    m_record.lastTime = reader.U64();
    m_record.firstBubble = reader.GUID();
    m_record.lastBubble = reader.GUID();
    return reader.U32() == kCompleteMark && m_record.IsComplete();
}

bool StoreFile::WriteUserArea(CQVDataFile& file) const
{
    std::array<uint8_t, kUserAreaSize> area;
    ByteWriter writer(area);
    writer.U64(m_record.firstTime).U64(m_record.lastTime).GUID(m_record.firstBubble).GUID(m_record.lastBubble).U32(kCompleteMark);
    return file.WriteUserArea(area);
}

// It opens the files anew, so that no reader waits for the disk with it.
int StoreFile::Seal(bool quiet) const
{
    for (const TPart& part : m_parts)
    {
        CQVDataFile file;
        const bool takesMark = &part == &m_parts.back();
        if (!file.Open(part.folder, GetName(part), CQVFile::kReadWrite | (quiet ? CQVFile::kQuiet : 0)) || !file.Sync() ||
            (takesMark && !WriteUserArea(file)))
            return file.GetLastError() != 0 ? file.GetLastError() : EIO;
    }
    return 0;
}

bool StoreFile::Create(const CQVBubble& first, bool quiet)
{
    for (TPart& part : m_parts)
    {
        part.file = std::make_unique<CQVDataFile>();
        part.file->SetPath(part.folder, GetName(part));
        part.file->SetQuiet(quiet);
    }
    // The disk may have been full or read-only when the store started, and the folder is then missing: what refused it is the
    // failure to tell, not the missing folder. The caller logs it.
    for (const TPart& part : m_parts)
    {
        if (!IsDirectory(part.folder) && !platform::MakeDirectories(ToNative(part.folder)))
        {
            m_lastError = platform::LastError() != 0 ? platform::LastError() : EIO;
            return false;
        }
    }
    if (!CreateParts(first))
    {
        NoteError();
        Delete();
        return false;
    }
    m_record.fileGUID = GetBubbleFile().GetFileGUID();
    m_record.SetFirst(TRecordKey::Of(first.GetHeader()));
    m_indexedBubblesEnd = GetBubbleFile().GetWritePosition();
    return true;
}

void StoreFile::Append(const CQVBubble& bubble)
{
    AppendRecords(bubble);
    m_lastAppended = TRecordKey::Of(bubble.GetHeader());
}

// The data goes first, so that neither a reader nor a crash ever finds an index record without its bubble. A part that fails
// keeps its batch, and the parts before it keep what they wrote, so the next Flush goes on where this one stopped.
bool StoreFile::Flush()
{
    for (TPart& part : m_parts | std::views::reverse)
    {
        if (part.file->GetPendingSize() == 0)
            continue;
        if (!part.file->Flush())
        {
            NoteError();
            if (!part.file->DropUnflushedBytes())
                QV_DEBUG("storage", "truncate file with id '%u' failed", GetNumber());
            return false;
        }
        part.file->StartBatch();
    }
    m_hasRecords = true;
    m_indexedBubblesEnd = GetBubbleFile().GetWritePosition();
    m_record.SetLast(m_lastAppended);
    m_record.size = GetSize();
    return true;
}

std::vector<CQVBubble> StoreFile::GiveBackLastGroup()
{
    if (std::exchange(m_cutTried, true))
        return {};
    CQVDataFile& index = GetIndexFile();
    uint64_t position = index.GetLast();
    std::optional<TRecordKey> key;
    while ((key = ReadKey(position)) && !key->keyFrame && index.GetPrevious(position))
    {
    }
    uint64_t before = position;
    const auto previous = key && key->keyFrame && index.GetPrevious(before) ? ReadKey(before) : std::nullopt;
    if (!previous)
        return {};

    std::vector<CQVBubble> group;
    for (uint64_t at = position;;)
    {
        if (!ReadBubble(at, group.emplace_back()))
            return {};
        m_cutRecords.push_back({at, group.back().GetBubbleGUID()});
        if (!index.GetNext(at))
            break;
    }
    // Readers learn of the cut before any byte goes, so that a record that vanishes under one of them is never taken for damage.
    m_lastBeforeCut = before;
    m_cut.store(true, std::memory_order_release);
    if (!CutBefore(position))
    {
        m_cut = false;
        return {};
    }
    m_lastAppended = *previous;
    m_record.SetLast(*previous);
    m_indexedBubblesEnd = GetBubbleFile().GetWritePosition();
    m_record.size = GetSize();
    return group;
}

bool StoreFile::IsLinked() const
{
    return std::ranges::all_of(m_parts, [](const TPart& part) { return part.file && part.file->IsLinked(); });
}

// What a failed Flush kept is given up here. Bubbles that reached the disk without their index records go with it, so that the
// file stays what its index says.
void StoreFile::FreeBatches()
{
    const bool givesUp = std::ranges::any_of(m_parts, [](const TPart& part) { return part.file->GetPendingSize() > 0; });
    if (givesUp && m_parts.size() > 1 && !GetBubbleFile().Truncate(m_indexedBubblesEnd))
        QV_DEBUG("storage", "truncate file with id '%u' failed", GetNumber());
    for (TPart& part : m_parts)
        part.file->FreeBatch();
}

void StoreFile::ReleaseUse()
{
    m_idle.Start(kIdleCloseMs);
    --m_uses;
}

StoreFile::Health StoreFile::OpenForRead()
{
    const std::lock_guard lock(m_openMutex);
    if (m_parts.front().file)
        return Health::Good;
    if (OpenParts(CQVFile::kRead))
    {
        QV_INFO("storage", "open file '%s' for read", GetFileGUID().ToString().c_str());
        return Health::Good;
    }
    const Health health = HasSystemError() ? Health::Unreadable : Health::Corrupted;
    for (TPart& part : m_parts)
        part.file.reset();
    return health;
}

bool StoreFile::Close()
{
    const std::lock_guard lock(m_openMutex);
    const bool wasOpen = m_parts.front().file != nullptr;
    for (TPart& part : m_parts)
        part.file.reset();
    return wasOpen;
}

void StoreFile::TransferStats(CQVFlowStat& total)
{
    for (TPart& part : m_parts)
        part.file->TransferStats(total);
}

CQVDataFile::TMatch StoreFile::SearchTime(uint64_t time) const
{
    return GetIndexFile().Search(m_keys.time, sizeof time, [time](ByteSpan key) { return Compare(ByteReader(key).U64(), time); });
}

CQVDataFile::TMatch StoreFile::SearchBubble(CQVGUID guid) const
{
    return GetIndexFile().Search(m_keys.guid, CQVGUID::kStoredSize,
                                 [guid](ByteSpan key) { return Compare(ByteReader(key).GUID(), guid); });
}

std::optional<CQVGUID> StoreFile::FindCutBubble(uint64_t position) const
{
    if (!m_cut.load(std::memory_order_acquire))
        return std::nullopt;
    const auto found = std::ranges::lower_bound(m_cutRecords, position, {}, &TCutRecord::position);
    return found != m_cutRecords.end() && found->position == position ? std::optional(found->bubble) : std::nullopt;
}

std::optional<uint64_t> StoreFile::GetLastBeforeCut() const
{
    return m_cut.load(std::memory_order_acquire) ? std::optional(m_lastBeforeCut) : std::nullopt;
}

// What the writer cut off and gave to the next file is no damage.
void StoreFile::ReportDamage(uint64_t position) const
{
    if (FindCutBubble(position) || m_damageReported.exchange(true))
        return;
    QV_WARNING("storage", "damaged record in '%s' (at %llu of its index) : readers pass over it", GetPath(m_parts.back()).c_str(),
               static_cast<unsigned long long>(position));
}

std::optional<TBubbleHeader> StoreFile::ReadWholeBubbleHeader(uint64_t position) const
{
    std::array<uint8_t, TBubbleHeader::kSize> bytes;
    const auto end = GetBubbleFile().FindEndOfWholeRecord(position);
    if (!end || !GetBubbleFile().ReadRecordPrefix(position, bytes))
        return std::nullopt;
    const auto header = TBubbleHeader::Deserialize(bytes);
    return header && position + CQVDataFile::kFraming + bytes.size() + header->length <= *end ? header : std::nullopt;
}

bool StoreFile::ReadBubbleAt(uint64_t position, CQVBubble& bubble) const
{
    CQVBuffer record;
    return GetBubbleFile().ReadRecord(position, record) && bubble.Deserialize(record);
}
