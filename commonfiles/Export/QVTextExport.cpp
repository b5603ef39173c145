#include "Export/QVTextExport.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "Export/ExportText.h"
#include "System/IO/Files.h"
#include "System/NativeText.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

using CQVTextExport = CQVBubbleExportManager::CQVTextExport;

namespace
{

constexpr std::string_view kCommentPrefix = "#";
constexpr size_t kMaxHeaderSize = 256 << 10;

std::string FormatIO(const std::optional<TBubbleIO>& state)
{
    if (!state)
        return {};
    if (!state->defined)
        return "X";
    return state->kind == TBubbleIO::Kind::Logic || state->kind == TBubbleIO::Kind::Analog ? FormatInt64(state->value) : "";
}

std::string FormatValue(const CQVBubble& bubble)
{
    switch (bubble.GetType())
    {
    case BubbleType::IO: return FormatIO(CQVBubbleIO(bubble).GetIO());
    case BubbleType::Log: return CQVBubbleLog(bubble).GetText().value_or("");
    case BubbleType::Ticket: return CQVBubbleTicket(bubble).GetText().value_or("");
    case BubbleType::Plate: return CQVBubblePlate(bubble).GetPlate().value_or(TBubblePlate()).text;
    default: return {};
    }
}

std::string Quote(std::string_view text)
{
    return '"' + ReplaceAll(text, "\"", "'") + '"';
}

} // namespace

std::optional<TExportation> CQVTextExport::LoadOutput()
{
    const std::optional<std::string> start = ReadStart();
    std::string xml;
    for (const std::string& line : SplitString(start.value_or(""), "\r\n"))
    {
        if (!line.starts_with(kCommentPrefix))
            break;
        xml.append(line, kCommentPrefix.size());
    }
    // The header is written first, so a file that cannot be read, is empty, or whose comments are no whole description is a
    // damaged export. One that opens with no comment is somebody else's.
    m_hasDamagedHeader = !start || start->empty() || (start->starts_with(kCommentPrefix) && !HoldsExportation(xml));
    return ParseExportation(xml);
}

// As far as a header may go, and from a regular file only: a FIFO would wait for a writer. Nothing when it cannot be read.
std::optional<std::string> CQVTextExport::ReadStart()
{
    platform::File file;
    if (!file.Open(ToNative(GetFullPath()), {.regularOnly = true}))
        return std::nullopt;
    m_fileSize = static_cast<uint64_t>(std::max<int64_t>(file.GetSize(), 0));
    std::string start(std::min<uint64_t>(m_fileSize, kMaxHeaderSize), '\0');
    const size_t read = file.Read(start.data(), start.size());
    if (read < start.size() && platform::LastError() != 0)
        return std::nullopt;
    start.resize(read);
    return start;
}

void CQVTextExport::RemoveOutput()
{
    RemoveFile(GetFullPath());
}

int CQVTextExport::OpenOutput()
{
    if (!m_file.Open(GetFullPath(), CQVFile::kWrite | CQVFile::kCreate))
        return GetFileError();
    return Append(FormatExportation(GetDescription(), kCommentPrefix, std::nullopt));
}

int CQVTextExport::WriteBubble(const TSource& source, const CQVBubble& bubble)
{
    return Append(FormatLine(source.name, bubble) + "\r\n");
}

std::string CQVTextExport::FormatLine(std::string_view streamName, const CQVBubble& bubble) const
{
    return (GetSourceCount() > 1 ? Quote(streamName) + ";" : "") + FormatDateTime(bubble.GetLocalTime(), kDateSlashed, kInUtc) +
           ";" + Quote(FormatValue(bubble));
}

int CQVTextExport::Append(std::string_view text)
{
    const size_t written = m_file.WriteString(text);
    m_fileSize += written;
    return written == text.size() ? 0 : GetFileError();
}

int CQVTextExport::CloseOutput(bool)
{
    const int error = m_file.Flush() ? 0 : GetFileError();
    m_file.Close();
    return error;
}
