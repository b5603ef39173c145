/*
 * Writes the journal as one HTML file a day, opening, closing and deleting the files as days pass.
 * Add is the way in for lines: it switches files when the local day has changed, reports lines
 * lost earlier, and then writes the new one. The public methods take the lock, and the private
 * ones rely on it being held. A non-empty directory is what marks the journal as open.
 */
#include "monitor/QVDateLog.h"

#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{

constexpr int64_t kRetentionDays = 30;
constexpr size_t kLongestQuoted = 512;
constexpr size_t kLongestEntry = 2048;
// Only names of this form are ever considered for deletion, so other files in the directory are
// left alone.
constexpr const char* kDayFilePattern = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9].html";

constexpr std::string_view kHeader = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>log</title>\r\n</head>\r\n<body>\r\n"
                                     "<table width=100% border=1>\r\n"
                                     "<tr><th width=200>Date</th><th width=100>Application</th><th>Log</th></tr>\r\n";
constexpr std::string_view kFooter = "</table>\r\n</body>\r\n</html>\r\n";

// A zero byte in a name that an application sent would hide the rest of the day from the journal's web page.
std::string EscapeEntry(std::string_view text)
{
    // The ampersand has to go first; otherwise the "&lt;" made from "<" would itself turn into
    // "&amp;lt;".
    std::string escaped = ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
    std::erase(escaped, '\0');
    return escaped;
}

std::string Shorten(std::string_view text, size_t most, std::string_view end)
{
    if (text.size() <= most)
        return std::string(text) + std::string(end);
    // The closing text goes before the note: 600 bytes quoted with a limit of 512 end in ...'
    // (cut, 600 bytes), so the note stands outside the apostrophes.
    return std::string(text.substr(0, most)) + "..." + std::string(end) + " (cut, " + UIntToString(text.size()) + " bytes)";
}

} // namespace

std::string QuoteForJournal(std::string_view text)
{
    return '\'' + Shorten(text, kLongestQuoted, "'");
}

std::string DayFileName(FileTime utc)
{
    return FormatLocalTime(utc, DateStyle::Day) + ".html";
}

void CQVDateLog::Open(const std::string& directory)
{
    const CQVAutoMutex guard(m_lock);
    m_directory = NormalizeDirectoryPath(directory);
    OpenDayFile(GetSystemFileTime());
}

void CQVDateLog::Close()
{
    const CQVAutoMutex guard(m_lock);
    // No footer is written, since the day may not be over: if the journal is opened again today,
    // its lines continue the same table.
    m_file.Close();
    m_directory.clear();
}

void CQVDateLog::Add(uint32_t application, std::string_view text)
{
    const CQVAutoMutex guard(m_lock);
    if (m_directory.empty())
        return;
    const FileTime now = GetSystemFileTime();
    if (DayFileName(now) != m_day)
    {
        CloseDayFile();
        OpenDayFile(now);
    }
    else if (!m_file.IsOpen())
        OpenDay(); // the disk may have room again
    // The note about lost lines has to precede the new line. If three are lost and the note fails
    // too, the new line is not tried and the count becomes four; once the note is written, the
    // count starts again from zero.
    const bool told =
        m_lost == 0 || WriteEntry(now, kMonitor, "-> " + UIntToString(m_lost) + " lines of the journal lost for want of room");
    if (told)
        m_lost = 0;
    if (!told || !WriteEntry(now, application, text))
        ++m_lost;
}

bool CQVDateLog::WriteEntry(FileTime now, uint32_t application, std::string_view text)
{
    return m_file.WriteWhole("<tr><td>" + FormatLocalTime(now, DateStyle::Journal) + "</td><td>" + UIntToString(application) +
                             "</td><td>" + EscapeEntry(Shorten(text, kLongestEntry, "")) + "</td></tr>\r\n");
}

void CQVDateLog::OpenDayFile(FileTime now)
{
    // Deleting comes first, so that the room it frees is there for the new file.
    DeleteOldDays(now);
    m_day = DayFileName(now);
    OpenDay();
}

void CQVDateLog::OpenDay()
{
    // The header is written only into an empty file, so one continued after a restart does not get
    // a second.
    if (m_file.Open(m_directory + m_day, CQVFile::Mode::Append) && m_file.GetSize() == 0 && !m_file.WriteWhole(kHeader))
        m_file.Close(); // a day file without its header would stay so; a later day may find room
}

void CQVDateLog::CloseDayFile()
{
    // A footer that cannot be written counts as a lost line and is reported in the next file.
    if (m_file.IsOpen() && !m_file.WriteWhole(kFooter))
        ++m_lost;
    m_file.Close();
}

// Day files sort by name as they do by date.
void CQVDateLog::DeleteOldDays(FileTime now) const
{
    // On 2024-01-31 this is "2024-01-01.html". That file and older ones go, which leaves 30 days
    // with today included.
    const std::string newestToDelete = DayFileName(now - kRetentionDays * kFileTimeDay);
    for (const auto& entry : CQVFindFile(m_directory, kDayFilePattern))
        if (entry.name.Bytes() <= newestToDelete)
            CQVFile::Delete(m_directory + entry.name.Bytes());
}

} // namespace Monitor
