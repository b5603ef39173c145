#include "Store/StoreCatalogue.h"

#include "System/Buffer/ByteIO.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace
{

constexpr std::string_view kName = ".db";
constexpr std::string_view kDraftName = ".db.tmp";
constexpr std::string_view kShiftName = ".shift";
constexpr size_t kShiftMaxSize = size_t{64} << 20; // a line of some 40 bytes a file
constexpr size_t kSpareRecords = 64;               // files that a store may close before its catalogue is written again
constexpr CQVDataFile::TFormat kFormat{.mode = CQVDataFile::Mode::Fixed, .recordSize = 88, .userValue = 2, .userAreaSize = 4};

constexpr int64_t kFileTimePerSecond = 10'000'000;

using RecordBytes = std::array<uint8_t, kFormat.recordSize>;
using MarkBytes = std::array<uint8_t, kFormat.userAreaSize>;

// What the system said of the last failure, which a failure that set nothing still counts as.
int LastErrorOrIO()
{
    return platform::LastError() != 0 ? platform::LastError() : EIO;
}

// Whole seconds, as the catalogue keeps them.
int64_t ToShiftSeconds(int64_t shift)
{
    return std::clamp<int64_t>(shift / kFileTimePerSecond, INT32_MIN, INT32_MAX);
}

TFileRecord Decode(const RecordBytes& bytes)
{
    ByteReader reader(bytes);
    const uint32_t number = reader.U32();
    const auto shiftSeconds = static_cast<int32_t>(reader.U32());
    TFileRecord record{number, reader.GUID(), reader.U64(), reader.U64(), reader.GUID(), reader.GUID(), reader.U64()};
    record.size += reader.U64();
    record.clockShift = shiftSeconds * kFileTimePerSecond;
    return record;
}

RecordBytes Encode(const TFileRecord& record, bool ofDataStore)
{
    RecordBytes bytes;
    ByteWriter writer(bytes);
    const int64_t shiftSeconds = ToShiftSeconds(record.clockShift);
    writer.U32(record.number)
        .U32(static_cast<uint32_t>(shiftSeconds))
        .GUID(record.fileGUID)
        .U64(record.firstTime)
        .U64(record.lastTime);
    writer.GUID(record.firstBubble).GUID(record.lastBubble).U64(ofDataStore ? 0 : record.size).U64(ofDataStore ? record.size : 0);
    return bytes;
}

std::optional<std::vector<TFileRecord>> ReadRecords(const std::string& folder)
{
    CQVDataFile file;
    MarkBytes mark;
    if (!FileExists(JoinPath(folder, kName)) || !file.Open(folder, kName) || file.GetFormat() != kFormat ||
        !file.ReadUserArea(mark) || ByteReader(mark).U32() != kCompleteMark)
        return std::nullopt;

    std::vector<TFileRecord> records;
    RecordBytes bytes;
    uint64_t position = file.GetFirst();
    do
    {
        if (!file.ReadRecordPrefix(position, bytes))
            continue;
        if (const TFileRecord record = Decode(bytes); record.IsComplete())
            records.push_back(record);
    } while (file.GetNext(position));
    return records;
}

// What a catalogue of that many records takes on the disk, with their framing.
int64_t MeasureCatalogue(size_t records)
{
    return static_cast<int64_t>(CQVDataFile::kHeaderSize + kFormat.userAreaSize +
                                records * (kFormat.recordSize + CQVDataFile::kFraming));
}

// The draft of the next catalogue waits empty, with its blocks allocated ahead, so that a disk that has no free block left
// still takes it whole. What a file system cannot allocate ahead, a file that could not be reserved, or one left by a crash
// are written as a new file.
void MoveAsideFromWay(const std::string& path)
{
    SetAsideFromWay(path, "the catalogue");
}

// The draft replaces a file, a pipe or a link, but not a directory, which would refuse every catalogue to come.
void MoveDirectoryFromWay(const std::string& path)
{
    if (const auto info = platform::GetFileInfo(ToNative(path), platform::Links::DoNotFollow);
        info && info->kind == platform::FileKind::Directory)
        MoveAsideFromWay(path);
}

bool CreateDraft(CQVDataFile& file, const std::string& folder)
{
    const std::string draft = JoinPath(folder, kDraftName);
    MoveAsideFromWay(draft);
    if (const auto info = platform::GetFileInfo(ToNative(draft)); info && info->size == 0)
    {
        if (file.CreateOverEmpty(folder, kDraftName, kFormat))
            return true;
    }
    return file.Create(folder, kDraftName, kFormat);
}

// For the records that the catalogue has, and a good many more.
void ReserveNextDraft(const std::string& folder, size_t records)
{
    platform::File draft;
    if (draft.Open(ToNative(JoinPath(folder, kDraftName)),
                   {.access = platform::Access::Write, .creation = platform::Creation::CreateNew}))
    {
        if (!draft.AllocateAhead(MeasureCatalogue(records + records / 4 + kSpareRecords)))
            QV_DEBUG("storage", "no room reserved for the next catalogue at '%s' : %d", folder.c_str(), platform::LastError());
    }
}

// The errno of what failed, or 0.
int WriteDraft(const std::string& folder, std::span<const TFileRecord> records, bool ofDataStore)
{
    CQVDataFile file;
    if (!CreateDraft(file, folder) || !file.StartBatch())
        return file.GetLastError() != 0 ? file.GetLastError() : EIO;
    for (const TFileRecord& record : records)
        file.AppendRecord(Encode(record, ofDataStore));
    MarkBytes mark;
    ByteWriter(mark).U32(kCompleteMark);
    if (file.Flush() && file.WriteUserArea(mark) && file.Sync())
        return 0;
    return file.GetLastError() != 0 ? file.GetLastError() : EIO;
}

void RemoveIfPresent(const std::string& path)
{
    if (FileExists(path))
        RemoveFile(path);
}

// A line "<file GUID>=<signed seconds>", written as the note writes it.
std::optional<std::pair<CQVGUID, int64_t>> ParseShiftLine(std::string_view line)
{
    const size_t equal = line.find('=');
    if (equal == std::string_view::npos)
        return std::nullopt;
    const std::string_view guidText = line.substr(0, equal);
    const std::string_view secondsText = line.substr(equal + 1);
    const CQVGUID guid = CQVGUID::Parse(guidText);
    int64_t seconds = 0;
    const auto [end, error] = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    if (guid.IsNull() || guid.ToString() != guidText || error != std::errc() || end != secondsText.data() + secondsText.size() ||
        seconds == 0 || seconds < INT32_MIN || seconds > INT32_MAX)
        return std::nullopt;
    return std::pair(guid, seconds * kFileTimePerSecond);
}

} // namespace

// What it is cannot be known, so it is renamed, not deleted, and said once: it is gone from the way afterwards.
void SetAsideFromWay(const std::string& path, std::string_view writing)
{
    const auto info = platform::GetFileInfo(ToNative(path), platform::Links::DoNotFollow);
    if (!info || info->kind == platform::FileKind::Regular)
        return;
    const std::string aside = path + ".rejected-" + FormatDateTime(GetCurrentFileTime(), kDateDigitsMs, kInUtc);
    const std::string what(writing);
    if (MoveFileTo(path, aside))
        QV_WARNING("storage", "'%s' is in the way of %s : kept as '%s'", path.c_str(), what.c_str(), aside.c_str());
    else
        QV_ERROR("storage", "'%s' is in the way of %s and cannot be set aside : %d", path.c_str(), what.c_str(),
                 platform::LastError());
}

std::optional<std::vector<TFileRecord>> ReadCatalogue(const std::string& folder)
{
    QV_INFO("storage", "read database .db at '%s'", folder.c_str());
    auto records = ReadRecords(folder);
    QV_INFO("storage", "database .db at '%s' readed success = %d", folder.c_str(), records.has_value());
    if (!records && FileExists(JoinPath(folder, kName)))
        QV_WARNING("storage", "catalogue '%s' is damaged : every file of its store is read again",
                   JoinPath(folder, kName).c_str());
    return records;
}

int WriteCatalogue(const std::string& folder, std::span<const TFileRecord> records, bool ofDataStore)
{
    QV_INFO("storage", "write database .db at '%s'", folder.c_str());
    // A folder that a full or read-only disk refused at the start is made here, and what refused it is the error.
    int error = IsDirectory(folder) || platform::MakeDirectories(ToNative(folder)) ? 0 : platform::LastError();
    const std::string draft = JoinPath(folder, kDraftName);
    if (error == 0)
        error = WriteDraft(folder, records, ofDataStore);
    if (error == 0)
        MoveDirectoryFromWay(JoinPath(folder, kName));
    if (error == 0 && !ReplaceFile(draft, JoinPath(folder, kName)))
        error = LastErrorOrIO();
    if (error != 0)
        RemoveIfPresent(draft);
    else
        ReserveNextDraft(folder, records.size());
    QV_INFO("storage", "database .db at '%s' writed success = %d", folder.c_str(), error == 0);
    return error;
}

bool HasCatalogue(const std::string& folder)
{
    return FileExists(JoinPath(folder, kName));
}

// A line that does not read costs the shift of its file alone, which is then taken as 0.
ClockShifts ReadClockShifts(const std::string& folder)
{
    const std::string path = JoinPath(folder, kShiftName);
    MoveAsideFromWay(path);
    const auto text = platform::ReadWholeFile(ToNative(path), kShiftMaxSize);
    if (!text)
    {
        if (const int error = platform::LastError(); error != ENOENT)
            QV_WARNING("storage", "'%s' cannot be read (%d) : the clock's shifts of the files that the catalogue lacks are lost",
                       path.c_str(), error);
        return {};
    }
    ClockShifts shifts;
    size_t unread = 0;
    // Every line ends with its line feed: a last one without it was cut short, and its number may have lost digits and
    // still read as one, a false shift.
    const std::string_view whole = std::string_view(*text).substr(0, text->rfind('\n') + 1);
    if (whole.size() != text->size())
        ++unread;
    for (const std::string& line : SplitString(whole, "\r\n"))
    {
        if (const auto shift = ParseShiftLine(line))
            shifts.insert(*shift);
        else
            ++unread;
    }
    if (unread != 0)
        QV_WARNING("storage", "'%s' is damaged : %zu of its lines do not read, and the clock's shifts of their files are lost",
                   path.c_str(), unread);
    return shifts;
}

std::string FormatClockShifts(std::span<const TFileRecord> records)
{
    std::string text;
    for (const TFileRecord& record : records)
    {
        if (const int64_t seconds = ToShiftSeconds(record.clockShift); seconds != 0)
            text += record.fileGUID.ToString() + "=" + std::to_string(seconds) + "\n";
    }
    return text;
}

int WriteClockShifts(const std::string& folder, const std::string& text)
{
    const std::string path = JoinPath(folder, kShiftName);
    MoveAsideFromWay(path);
    MoveAsideFromWay(path + std::string(platform::kDraftSuffix));
    if (text.empty())
    {
        const bool removed = !platform::GetFileInfo(ToNative(path), platform::Links::DoNotFollow) || RemoveFile(path);
        return removed ? 0 : LastErrorOrIO();
    }
    return platform::WriteFileAtomically(ToNative(path), text) ? 0 : LastErrorOrIO();
}
