// The numbered HTML files of the diagnostic log: opened by their first row, closed when they pass 10 MiB.
// CQVDebug calls it under its lock, except for WriteLastWords, which needs none. That one runs in a signal handler, which is why
// this class holds a bare descriptor and builds names on the stack.
// Any thread may use it under the logger's lock of its outputs, most often its writing thread "CQVDebug"; at a crash, the
// failing thread does without it.
#pragma once

#include "System/Log/LogRows.h"
#include "System/Log/Published.h"
#include "System/QVTimeout.h"

#include <string>

namespace logging
{

class HtmlLogFile
{
public:
    void SetLocation(std::string_view directory, std::string_view applicationName, std::string_view version);
    void SetColumns(Columns columns) { m_columns = columns; }
    void RestartNumbering();

    void Write(const Row& row);
    void WriteLastWords(const Row& row);
    void Close();

private:
    // In native bytes: what comes before the file's number, and after its date.
    struct Name
    {
        std::string head = "debug n";
        std::string tail = ".htm";
    };

    bool Open(int64_t localMs);
    int CreateNext(int64_t localMs);

    Published<Name> m_name;
    std::atomic<Columns> m_columns;
    std::atomic<uint32_t> m_nextNumber{0};
    std::atomic<int> m_descriptor{-1};
    CQVTimeout m_pauseAfterFailure;
};

// Gives up at the first error.
void WriteToDescriptor(int descriptor, std::string_view text);

} // namespace logging
