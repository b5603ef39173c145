// How every area writes to the diagnostic log:
//
//     QV_WARNING("socket", "connect to %s failed : %d", host.c_str(), error);
//
// Any thread may log, with any lock held, and never waits for the disk. A line whose level no output wants costs one load: its
// arguments are not even evaluated. The logger itself, with its outputs and settings, is in "System/Log/QVDebug.h".
#pragma once

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <string_view>

enum class LogLevel : uint32_t
{
    Error,
    Warning,
    Info,
    Debug
};

namespace logging
{

// Lines of a level below this one are wanted. Zero while the logger is stopped.
inline std::atomic<uint64_t> g_firstUnwantedLevel{0};

inline bool IsWanted(LogLevel level)
{
    return static_cast<uint32_t>(level) < g_firstUnwantedLevel.load(std::memory_order_relaxed);
}

// "/a/QVFile.cpp" gives "QVFile".
std::string_view GetSourceName(std::string_view path);

// Cold: a line is rare beside the work around it, so the compiler lays the code that writes one, its arguments' making included,
// apart from the paths that run, which then take fewer lines of the instruction cache.
[[gnu::cold, gnu::format(printf, 5, 6)]] void Write(const char* file, int line, LogLevel level, std::string_view category,
                                                    const char* format, ...);

// For the last words of a process: puts an error line of the category "system" on standard error and into the log file before it
// returns. It takes no lock and allocates nothing, so a signal handler may call it.
void WriteFatal(std::string_view text);

} // namespace logging

#define QV_LOG(level, category, ...)                                                                                             \
    (::logging::IsWanted(level) ? ::logging::Write(__FILE_NAME__, __LINE__, level, category, __VA_ARGS__) : void())

#define QV_ERROR(category, ...) QV_LOG(::LogLevel::Error, category, __VA_ARGS__)
#define QV_WARNING(category, ...) QV_LOG(::LogLevel::Warning, category, __VA_ARGS__)
#define QV_INFO(category, ...) QV_LOG(::LogLevel::Info, category, __VA_ARGS__)
#define QV_DEBUG(category, ...) QV_LOG(::LogLevel::Debug, category, __VA_ARGS__)

// The two arguments of a "%.*s" for a std::string_view.
#define QV_TEXT(view) static_cast<int>((view).size()), (view).data()
