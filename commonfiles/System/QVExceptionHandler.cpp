/*
 * Funnels fault signals, uncaught exceptions, failed allocations and pure virtual calls into one
 * callback shared by the whole process. Faults and Raise pass through ReportOnce, whose flag lets
 * one report out per thread, while running out of memory calls Report directly. With no callback
 * set, Report does nothing, and Raise still aborts.
 */
#include "System/QVExceptionHandler.h"

#include "System/Log.h"
#include "platform/Signals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <new>

namespace
{

constexpr int kCrashExitCode = 1;

std::atomic<CQVExceptionHandler::Callback> g_callback{nullptr};

// Keeps the abort that ends a crash, or a fault inside the callback, from being reported as a second crash.
constinit thread_local bool t_isDying = false;

void ReportOnce(CrashCode code, uint32_t detail = CQVExceptionHandler::kNoDetail)
{
    if (!std::exchange(t_isDying, true))
        CQVExceptionHandler::Report(code, detail);
}

void OnFault(platform::Fault fault, int signal)
{
    switch (fault)
    {
    case platform::Fault::Abort: return ReportOnce(CrashCode::Abort);
    case platform::Fault::Arithmetic: return ReportOnce(CrashCode::Arithmetic);
    case platform::Fault::IllegalInstruction: return ReportOnce(CrashCode::IllegalInstruction);
    case platform::Fault::BadAddress: return ReportOnce(CrashCode::BadAddress);
    case platform::Fault::Other: return ReportOnce(CrashCode::Exception, static_cast<uint32_t>(signal));
    }
}

// A new-handler that simply returned would make operator new try again for ever, hence the throw.
// The thread is not marked as dying, because the bad_alloc may be caught and a later crash must
// still be reported.
void OnOutOfMemory()
{
    CQVExceptionHandler::Report(CrashCode::OutOfMemory);
    throw std::bad_alloc();
}

} // namespace

// The compiler fills the slots of pure virtual functions with this; ours takes the place of the runtime's.
extern "C" void __cxa_pure_virtual()
{
    CQVExceptionHandler::Raise(CrashCode::PureCall);
}

void CQVExceptionHandler::SetProcessHandlers()
{
    platform::IgnoreWriteSignals();
    platform::CatchStopSignals();
    // The two signal settings above apply in every build; a sanitized one also goes without the
    // terminate and new handlers below.
    if (platform::IsSanitizedBuild())
        return;
    platform::CatchFaults(OnFault);
    std::set_terminate([] { Raise(CrashCode::Terminate); });
    std::set_new_handler(OnOutOfMemory);
}

void CQVExceptionHandler::SetThreadHandlers()
{
    platform::PrepareThreadForFaults();
}

void CQVExceptionHandler::SetCallback(Callback callback)
{
    g_callback = callback;
}

void CQVExceptionHandler::Report(CrashCode code, uint32_t detail)
{
    if (const Callback callback = g_callback)
        callback(code, detail);
}

void CQVExceptionHandler::Raise(CrashCode code, uint32_t detail)
{
    ReportOnce(code, detail);
    std::abort();
}

void CQVExceptionHandler::LogAndExit(CrashCode code, uint32_t detail)
{
    // Ten digits hold the largest uint32_t, 4294967295. The line is built on the stack, so nothing
    // is allocated: BadAddress without a detail gives "crash application exception 10 :
    // 0xffffffff", well within 64 characters.
    constexpr size_t kMaxDigits = 10;
    std::array<char, 64> line;
    char* end = line.data();
    const auto append = [&](std::string_view text, uint32_t number, int base) {
        end = std::ranges::copy(text, end).out;
        end = std::to_chars(end, end + kMaxDigits, number, base).ptr;
    };
    append("crash application exception ", static_cast<uint32_t>(code), 10);
    append(" : 0x", detail, 16);
    logging::WriteFatal({line.data(), end});
    platform::ExitAtOnce(kCrashExitCode);
}
