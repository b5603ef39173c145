// How every module writes to the trace log: LogInfo("socket", "tcp listen port %d", port). Any thread may, under any lock.
// A call only queues its entry, and does nothing while there is no application object.
#pragma once

#include <source_location>

namespace Monitor
{

enum class LogLevel : unsigned
{
    Error,
    Warning,
    Info,
    Debug
};

// A category, together with the place in the source that named it.
struct TLogSite
{
    TLogSite(const char* category, std::source_location location = std::source_location::current())
        : category(category), location(location)
    {
    }

    const char* category;
    std::source_location location;
};

void LogError(TLogSite site, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogWarning(TLogSite site, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogInfo(TLogSite site, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogDebug(TLogSite site, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Monitor
