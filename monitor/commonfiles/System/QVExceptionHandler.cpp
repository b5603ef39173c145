/*
 * Hooks the ways a process can die, namely signals, std::terminate, failed allocation and pure
 * virtual calls, and passes each as a code to the stored callback.
 */
#include "monitor/commonfiles/System/QVExceptionHandler.h"

#include "platform/Signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>

namespace Monitor
{
namespace
{

constexpr int32_t kNoDetail = -1;

std::atomic<CQVExceptionHandler::Callback> g_callback;

void Report(CrashCode code, int32_t detail = kNoDetail)
{
    if (const auto callback = g_callback.load())
        callback(code, detail);
}

void OnFault(platform::Fault fault, int signal)
{
    switch (fault)
    {
    // The named faults carry the detail -1; the signal's number is passed on just for the rest.
    case platform::Fault::Abort: return Report(CrashCode::Abort);
    case platform::Fault::Arithmetic: return Report(CrashCode::Arithmetic);
    case platform::Fault::IllegalInstruction: return Report(CrashCode::IllegalInstruction);
    case platform::Fault::BadAddress: return Report(CrashCode::Segmentation);
    case platform::Fault::Other: return Report(CrashCode::Unhandled, signal);
    }
}

[[noreturn]] void ReportAndAbort(CrashCode code)
{
    Report(code);
    std::signal(SIGABRT, SIG_DFL); // one report for one event
    std::abort();
}

void OnAllocationFailure()
{
    Report(CrashCode::Allocation);
    // A new-handler that returned would be called again by operator new without end. Throwing
    // gives the caller the usual exception, and the process survives if it is caught.
    throw std::bad_alloc();
}

} // namespace

void CQVExceptionHandler::SetProcessHandlers(Callback callback)
{
    // Stored before the handlers go in, so that none of them can run without finding it.
    g_callback = callback;
    std::set_terminate([] { ReportAndAbort(CrashCode::Terminate); });
    std::set_new_handler(OnAllocationFailure);
    if (!platform::IsSanitizedBuild())
        platform::CatchFaults(OnFault);
    SetThreadHandlers();
}

void CQVExceptionHandler::SetThreadHandlers()
{
    platform::PrepareThreadForFaults();
}

} // namespace Monitor

// The C++ ABI's own name for what a pure virtual call runs.
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    Monitor::ReportAndAbort(Monitor::CrashCode::PureCall);
}
