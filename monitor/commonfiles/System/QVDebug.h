// The trace log: a queue that any thread fills (through QVLog.h) and a writer thread that filters it into rolling HTML files.
// CQVGlobal owns it, and stops it before it goes. The writer may log while it holds the file lock, so the queue lock is always
// taken last.
#pragma once

#include "monitor/commonfiles/System/IO/QVFile.h"
#include "monitor/commonfiles/System/QVDateTime.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

#include <cstdarg>
#include <deque>
#include <optional>

namespace Monitor
{

class CQVGlobal;

class CQVDebug : public CQVObject
{
public:
    struct TDebug
    {
        std::string file;
        unsigned line = 0;
        uint32_t threadId = 0;
        FileTime time = 0;
        LogLevel level = LogLevel::Error;
        std::string category;
        std::string text;
    };

    struct TSettings
    {
        int32_t Level = 0; // the highest level written; negative: all. Other than 0, the running threads are listed too.
        std::string Mask;  // one category, or "all"
        std::string Filter;
        bool DisplayFile = false;
        bool DisplayDate = true;
        bool DisplayThread = true;
    };

    explicit CQVDebug(CQVGlobal& registry) : m_registry(registry) {}
    const char* GetClassName() const override { return "CQVDebug"; }

    void Start();
    void Stop(); // writes what is still queued, then the footer

    // Nothing is kept until this is called. `title` names the program in the file names.
    void SetFileOutput(const TSettings& settings, const std::string& folder, const std::string& title);

    bool Log(const TLogSite& site, LogLevel level, const char* format, va_list arguments); // false when not running

    static std::string GetLevelName(LogLevel level);
    static bool MatchFilter(std::string_view line, std::string_view filter);

    // Nothing for an entry that the settings do not let through.
    static std::optional<std::string> FormatText(const TDebug& entry, const TSettings& settings);
    static std::optional<std::string> FormatRow(const TDebug& entry, const TSettings& settings);

    static std::string GetFileHeader(const TSettings& settings);
    static std::string GetFileFooter() { return "</table></body></html>"; }

private:
    bool Run();
    bool WriteQueued();
    void Write(const TDebug& entry);
    bool WriteLosses(const TDebug& entry);
    bool OpenFile(FileTime time);
    void CloseFile();
    void DumpThreads();
    void EnsureFolder() const;

    CQVGlobal& m_registry;
    std::atomic<bool> m_running = false;
    std::atomic<int64_t> m_highestLevel = -1; // spares callers the formatting of what nobody will write

    CQVMutex m_queueLock;
    std::deque<TDebug> m_queue;

    CQVMutex m_fileLock; // guards everything below but the thread
    TSettings m_settings;
    std::string m_folder;
    std::string m_title;
    CQVFile m_file;
    unsigned m_sequence = 0;
    uint64_t m_lostRows = 0; // since the last row that was written
    CQVTimeout m_openPause;
    CQVTimeout m_dumpTimer;
    std::string m_dumpName;

    CQVThread m_thread{"CQVDebug", [this] { return Run(); }};
};

} // namespace Monitor
