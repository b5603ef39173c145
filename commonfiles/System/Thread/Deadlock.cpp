/*
 * Logs the line before raising the report, which may not return.
 */
#include "System/Thread/Deadlock.h"

#include "System/Log.h"
#include "System/QVExceptionHandler.h"

void ReportDeadlock(std::string_view line)
{
    logging::WriteFatal(line);
    CQVExceptionHandler::Report(CrashCode::Deadlock, 0);
}
