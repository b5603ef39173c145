// The diagnostic logger. Callers (see "System/Log.h") format a line and queue it; the thread "CQVDebug" writes the queue to
// size-limited HTML files and to the view of the debug window. A burst keeps its 500 newest lines.
//
// There is one in the process, and it is never destroyed, so that any thread may log at any time.
// Lock order: the outputs (checked, OrderedMutex.h), then the view buffer, a leaf. Logging takes neither, only leaf locks.
#pragma once

#include "System/Containers/QVAtomic.h"
#include "System/Log.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CQVDebug
{
public:
    struct TDebug
    {
        std::string file;
        int line = 0;
        uint32_t threadId = 0;
        uint64_t time = 0; // FILETIME, UTC
        LogLevel level = LogLevel::Error;
        std::string category;
        std::string text;
    };

    // What one output shows.
    struct TSettings
    {
        uint32_t level = 0; // the highest level written
        std::string mask;   // empty, "all", or a text that holds the categories written
        std::string filter; // terms joined by '|' that a row must hold, or must not hold when they begin with '~'
        bool displayFile = false;
        bool displayDate = true;
        bool displayThread = true;
    };

    // The debug window owns it and takes the text out; the writer appends rows.
    using TViewBuffer = CQVAtomic<std::string>;

    static CQVDebug& Instance();

    // Lines are accepted between the two, which one thread calls. Stop writes what is still queued and ends the file.
    void Start();
    void Stop();
    bool IsStarted() const;
    void Flush(); // writes what is queued, on the caller's thread

    // Files are named "<directory>/debug n<number> <date> <application name> V<version>.htm".
    void SetFileLocation(std::string_view directory, std::string_view applicationName, std::string_view version);

    // An output is on when it is enabled and has settings. Once the view is off, its buffer is no longer touched.
    void SetFileOutput(bool enable, const TSettings* settings);
    void SetViewOutput(bool enable, TViewBuffer* view, const TSettings* settings);

    // The names that the debug window offers, starting with "all".
    void AddCategory(std::string_view name);
    std::string GetCategory(int index) const; // empty outside the list
    std::vector<std::string> GetCategories() const;

    void Log(TDebug entry);

    static std::string GetLevelName(LogLevel level);

    // Nothing for an entry that the settings filter out.
    static std::optional<std::string> FormatTextRow(const TDebug& entry, const TSettings& settings);
    static std::optional<std::string> FormatHtmlRow(const TDebug& entry, const TSettings& settings);

private:
    struct State;

    friend void logging::Write(const char*, int, LogLevel, std::string_view, const char*, ...);

    CQVDebug();
    bool WriterStep();
    bool Wants(LogLevel level, std::string_view category) const;

    std::unique_ptr<State> m_state;
};
