/*
 * Carries trace entries from the threads that log them to HTML files. Log formats an entry on the
 * caller's thread, queues it and wakes the writer. The writer takes the whole queue in Run,
 * filters each entry through FormatRow and appends the row, opening a file when none is open. The
 * functions that touch the file or the settings rely on m_fileLock, which Run and Stop take for
 * them. Start comes before logging, and SetFileOutput supplies the level and folder.
 */
#include "monitor/commonfiles/System/QVDebug.h"

#include "monitor/commonfiles/System/QVGlobal.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"
#include "platform/Threads.h"

#include <array>

namespace Monitor
{
namespace
{

// 10,485,760 bytes. The size is checked after a row is written, so a file can exceed this by its
// last row and the footer.
constexpr int64_t kLargestFile = 10 << 20;
constexpr int64_t kDumpPeriodMs = 5000;
constexpr int64_t kOpenPauseMs = 1000;

constexpr std::array kLevelNames{"error", "warning", "info", "debug"};

constexpr std::string_view kStyle =
    "<style type=\"text/css\">@charset \"iso-8859-1\";"
    "body {background-color: #DDDDDD; font-family: Helvetica, Verdana, Arial, Serif; font-size: 16px; color: #000000;} "
    "td.title { text-align: center;   font-weight: bold;  background:#000000;  color:#FFFFFF;} td.center { text-align: center;} "
    "tr.error { color: #000000; background:#FF0000;} tr.warning { color: #000000; background:#FFFF00; } "
    "tr.info { color: #000000; background:#B0B0B0; } tr.debug { color: #000000; background:#FFFFFF;}</style>";

bool HasName(LogLevel level)
{
    return static_cast<size_t>(level) < kLevelNames.size();
}

std::string Place(const CQVDebug::TDebug& entry)
{
    return entry.file + ':' + UIntToString(entry.line);
}

std::string EscapeInfo(std::string text)
{
    // The order matters. Angle brackets go first, or the inserted breaks would be escaped too;
    // "\r\n" goes before its single characters, or one line end would give two breaks.
    constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"<", "&lt;"}, {">", "&gt;"}, {"\r\n", "</br>"}, {"\r", "</br>"}, {"\n", "</br>"}};
    for (const auto& [from, to] : kEscapes)
        text = ReplaceAll(text, from, to);
    return text;
}

} // namespace

void CQVDebug::Start()
{
    m_running = m_thread.Start();
}

void CQVDebug::Stop()
{
    // The thread ends first, so that the final round here has the queue and the file to itself. It
    // picks up entries logged while the thread was stopping.
    m_thread.Stop();
    m_running = false;
    const CQVAutoMutex guard(m_fileLock);
    WriteQueued();
    CloseFile();
}

void CQVDebug::SetFileOutput(const TSettings& settings, const std::string& folder, const std::string& title)
{
    const CQVAutoMutex guard(m_fileLock);
    m_settings = settings;
    m_folder = folder;
    m_title = title;
    // The cast turns a negative level into a huge one: -1 becomes 4,294,967,295, which lets the
    // four named levels through. The field is 64 bits wide so that its initial -1 can still mean
    // "nothing".
    m_highestLevel = static_cast<uint32_t>(settings.Level);
}

bool CQVDebug::Log(const TLogSite& site, LogLevel level, const char* format, va_list arguments)
{
    if (m_running && static_cast<int64_t>(level) <= m_highestLevel)
    {
        // The text is built here because the argument list is valid only during the call, and
        // before the queue lock is taken, so that other callers do not wait for the formatting.
        TDebug entry{site.location.file_name(),
                     site.location.line(),
                     platform::CurrentThreadId(),
                     GetSystemFileTime(),
                     level,
                     site.category ? site.category : "",
                     FormatStringV(format, arguments)};
        const CQVAutoMutex guard(m_queueLock);
        m_queue.push_back(std::move(entry));
        m_thread.Wake();
    }
    // Tells whether the log runs, not whether the entry was kept: one above the highest level also
    // gives true.
    return m_running;
}

std::string CQVDebug::GetLevelName(LogLevel level)
{
    const auto number = static_cast<unsigned>(level);
    return HasName(level) ? kLevelNames[number] : "level" + UIntToString(number);
}

// Terms are separated by '|'. The line needs a plain term that matches and no negated one that
// does: "net|!ping" takes a line with "net" unless it also holds "ping". A negated match decides
// at once, wherever it stands in the filter.
bool CQVDebug::MatchFilter(std::string_view line, std::string_view filter)
{
    bool wanted = false;
    for (size_t begin = 0; begin <= filter.size();)
    {
        const size_t end = std::min(filter.find('|', begin), filter.size());
        const std::string_view term = filter.substr(begin, end - begin);
        // Several '!' count as one. The std::min keeps substr within range when a term consists of
        // nothing else.
        if (!term.starts_with('!'))
            wanted = wanted || Contains(line, term);
        else if (Contains(line, term.substr(std::min(term.find_first_not_of('!'), term.size()))))
            return false;
        begin = end + 1;
    }
    return wanted;
}

std::optional<std::string> CQVDebug::FormatText(const TDebug& entry, const TSettings& settings)
{
    // The level is compared again although Log has done so, because the settings may have changed
    // while the entry was queued.
    const bool masked = !settings.Mask.empty() && settings.Mask != "all" && settings.Mask != entry.category;
    if (masked || static_cast<uint32_t>(settings.Level) < static_cast<uint32_t>(entry.level))
        return std::nullopt;

    std::string line;
    if (settings.DisplayFile)
        line += Place(entry) + " : ";
    if (settings.DisplayDate)
        line += FormatLocalTime(entry.time, DateStyle::Trace) + " - ";
    if (settings.DisplayThread)
        line += '[' + UIntToString(entry.threadId) + "] - ";
    line += entry.category + " (" + GetLevelName(entry.level) + ") - " + entry.text + "\r\n";
    // The filter sees the finished line, so a term can match the place, date or thread id, but
    // only when that column is switched on.
    return MatchFilter(line, settings.Filter) ? std::optional(line) : std::nullopt;
}

std::optional<std::string> CQVDebug::FormatRow(const TDebug& entry, const TSettings& settings)
{
    // Called for its verdict alone, so that a filter works on the plain text and not on the HTML.
    if (!FormatText(entry, settings))
        return std::nullopt;

    const std::string level = GetLevelName(entry.level);
    std::string row = HasName(entry.level) ? "<tr class=\"" + level + "\">" : "<tr>";
    if (settings.DisplayFile)
        row += "<td>" + Place(entry) + "</td>";
    if (settings.DisplayDate)
        row += "<td>" + FormatLocalTime(entry.time, DateStyle::Trace) + "</td>";
    if (settings.DisplayThread)
        row += "<td class=center>[" + UIntToString(entry.threadId) + "]</td>";
    row += "<td class=center>" + level + "</td><td class=center>" + entry.category + "</td>";
    return row + "<td><code>" + EscapeInfo(entry.text) + "</code></td></tr>\r\n";
}

// The columns must keep the order and the conditions of the cells in FormatRow.
std::string CQVDebug::GetFileHeader(const TSettings& settings)
{
    std::string text = "<html><head><title>Debug</title>";
    text.append(kStyle).append("</head><body><table border=\"1\" width=\"100%\"><tr>");
    if (settings.DisplayFile)
        text += "<td class=\"title\">File</td>";
    if (settings.DisplayDate)
        text += "<td class=\"title\" width=\"200\">Date</td>";
    if (settings.DisplayThread)
        text += "<td class=\"title\" width=\"80\">Thread</td>";
    return text + "<td class=\"title\" width=\"80\">Level</td><td class=\"title\" width=\"80\">Type</td>"
                  "<td class=\"title\" width=\"50%\">Info</td></tr>\r\n";
}

bool CQVDebug::Run()
{
    const CQVAutoMutex guard(m_fileLock);
    const bool worked = WriteQueued();
    if (m_settings.Level != 0 && m_dumpTimer.RestartIfExpired(kDumpPeriodMs))
        DumpThreads();
    m_thread.SleepUntilWoken();
    return worked;
}

bool CQVDebug::WriteQueued()
{
    std::deque<TDebug> entries;
    {
        // The queue lock is held just for the swap. Callers are not held up by the disk, and an
        // entry logged during the writing lands in m_queue, not in the deque being walked.
        const CQVAutoMutex guard(m_queueLock);
        entries.swap(m_queue);
    }
    for (const TDebug& entry : entries)
        Write(entry);
    return !entries.empty();
}

void CQVDebug::Write(const TDebug& entry)
{
    const std::optional<std::string> row = FormatRow(entry, m_settings);
    if (!row)
        return;
    // The steps run in this order and stop at the first failure. The row is then counted as lost
    // and not tried again.
    if ((!m_file.IsOpen() && !OpenFile(entry.time)) || !WriteLosses(entry) || !m_file.WriteWhole(*row))
    {
        ++m_lostRows;
        return;
    }
    // A negative size also closes the file; the next row then opens a new one.
    if (const int64_t size = m_file.GetSize(); size < 0 || size >= kLargestFile)
        CloseFile();
}

// Once rows could not be written (the disk was full), the first row that can be says how many, before its own.
bool CQVDebug::WriteLosses(const TDebug& entry)
{
    if (m_lostRows == 0)
        return true;
    // The note borrows the time, thread and place of the entry that follows it. After three lost
    // rows it reads "3 rows of the trace lost for want of room".
    TDebug note = entry;
    note.level = LogLevel::Warning;
    note.category = "storage";
    note.text = UIntToString(m_lostRows) + " rows of the trace lost for want of room";
    const std::optional<std::string> row = FormatRow(note, m_settings);
    if (row && !m_file.WriteWhole(*row))
        return false;
    // Also reached when the settings filter the note out; the count is then dropped without a
    // message.
    m_lostRows = 0;
    return true;
}

// A failure is itself logged; the pause keeps that entry from causing the next attempt, and so on for ever.
bool CQVDebug::OpenFile(FileTime time)
{
    if (!m_openPause.IsExpired())
        return false;
    EnsureFolder();
    const std::string date = FormatLocalTime(time, DateStyle::FileName);
    // The date is that of the entry. The sequence number keeps names apart when two files start
    // within the same second; a failed attempt uses one up too.
    if (!m_file.Open(m_folder + "debug " + m_title + ' ' + date + " n" + UIntToString(m_sequence++) + ".htm",
                     CQVFile::Mode::Create))
    {
        m_openPause.Start(kOpenPauseMs);
        return false;
    }
    m_file.Write(GetFileHeader(m_settings));
    return true;
}

void CQVDebug::CloseFile()
{
    m_file.Write(GetFileFooter());
    m_file.Close();
}

void CQVDebug::DumpThreads()
{
    // Named once, at the first dump, so that later dumps go to the same file name.
    if (m_dumpName.empty())
        m_dumpName = "threads-" + FormatLocalTime(GetSystemFileTime(), DateStyle::FileName) + ".txt";
    CQVBuffer buffer;
    for (const CQVGlobal::TThread& thread : m_registry.GetThreads())
        buffer.Append('[' + UIntToString(thread.id) + "]\t\t" + thread.name + "\r\n");
    EnsureFolder();
    buffer.SaveToFile(m_folder + m_dumpName);
}

void CQVDebug::EnsureFolder() const
{
    if (!CQVFile::IsDirectory(m_folder))
        CQVFile::CreateDirectory(m_folder);
}

} // namespace Monitor
