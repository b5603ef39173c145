// The journal for people: one HTML table a local day, kept for 30 days. The application object owns it and every module adds to
// it, from any thread. Its lock may be taken under any other lock of the service.
#pragma once

#include "monitor/commonfiles/System/IO/QVFile.h"
#include "monitor/commonfiles/System/QVDateTime.h"
#include "monitor/commonfiles/System/QVObject.h"
#include "monitor/commonfiles/System/Thread/QVMutex.h"

namespace Monitor
{

std::string DayFileName(FileTime utc); // "2024-03-05.html"

// A text that a client chose (a command line, a path), between apostrophes. Beyond 512 bytes it is cut, and its length said, so
// that nobody can make one line of the journal long.
std::string QuoteForJournal(std::string_view text);

class CQVDateLog : public CQVObject
{
public:
    static constexpr uint32_t kMonitor = 0; // the application number of lines about the monitor or the machine

    const char* GetClassName() const override { return "CQVDateLog"; }

    void Open(const std::string& directory);
    void Close();

    // The application number is the id of the process concerned. Nothing is written while the journal is closed. A text longer
    // than 2 KiB is cut, and its length said. A line is written whole or not at all; the count of those that could not be
    // written (the disk was full) is the first line that can be written afterwards.
    void Add(uint32_t application, std::string_view text);

private:
    void OpenDayFile(FileTime now);
    void OpenDay();
    void CloseDayFile();
    void DeleteOldDays(FileTime now) const;
    bool WriteEntry(FileTime now, uint32_t application, std::string_view text);

    CQVMutex m_lock;
    std::string m_directory; // empty while closed
    std::string m_day;
    CQVFile m_file;
    uint64_t m_lost = 0; // entries since the last one that was written
};

} // namespace Monitor
