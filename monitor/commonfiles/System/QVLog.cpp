/*
 * Feeds printf-style messages to the trace log. The four public functions differ in the level
 * alone; each wraps its variable arguments and passes them to the shared Log, which drops the
 * message while there is no application object.
 */
#include "monitor/commonfiles/System/QVLog.h"

#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/System/QVDebug.h"
#include "monitor/commonfiles/System/QVGlobal.h"

namespace Monitor
{
namespace
{

// Callers often log a failure and then report its errno.
void Log(const TLogSite& site, LogLevel level, const char* format, va_list arguments)
{
    const int error = errno;
    // The registry is used without a null check: it must exist for as long as the application
    // does. Messages logged before CQVApp::Init are therefore lost, even if the writer already
    // runs.
    if (CQVApp::Get())
        CQVGlobal::Get()->GetDebug().Log(site, level, format, arguments);
    errno = error;
}

} // namespace

void LogError(TLogSite site, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Log(site, LogLevel::Error, format, arguments);
    va_end(arguments);
}

void LogWarning(TLogSite site, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Log(site, LogLevel::Warning, format, arguments);
    va_end(arguments);
}

void LogInfo(TLogSite site, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Log(site, LogLevel::Info, format, arguments);
    va_end(arguments);
}

void LogDebug(TLogSite site, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Log(site, LogLevel::Debug, format, arguments);
    va_end(arguments);
}

} // namespace Monitor
