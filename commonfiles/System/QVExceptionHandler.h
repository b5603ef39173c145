// Turns every fatal event of the process into a code for one callback. The callback runs on the failing thread, often inside a
// signal handler: it must not lock or allocate. Its usual body is LogAndExit. If it returns, the process still dies.
// The state is the process's own, so everything here is static.
#pragma once

#include "System/QVObject.h"

// The numbers are written to the log.
enum class CrashCode : uint32_t
{
    Exception = 0, // a fatal error of our own, or a signal without a code below; the detail says which
    Terminate = 1,
    PureCall = 3,
    OutOfMemory = 5,
    Abort = 6,
    Arithmetic = 7,
    IllegalInstruction = 9,
    BadAddress = 10,
    Deadlock = 12
};

class CQVExceptionHandler : public CQVObject
{
public:
    using Callback = void (*)(CrashCode code, uint32_t detail);
    static constexpr uint32_t kNoDetail = 0xFFFFFFFF;

    std::string_view GetClassName() const override { return "CQVExceptionHandler"; }

    // Also makes SIGTERM and SIGINT a request for an orderly stop, which the main loop must watch (platform/Signals.h).
    // Under a sanitizer the faults are left to it.
    static void SetProcessHandlers();

    // On every thread, first thing.
    static void SetThreadHandlers();

    static void SetCallback(Callback callback);

    // For an event that the caller has found. Report only calls the callback; Raise aborts if that returns.
    static void Report(CrashCode code, uint32_t detail = kNoDetail);
    [[noreturn]] static void Raise(CrashCode code, uint32_t detail = kNoDetail);

    // Writes the crash line straight to the log, and ends the process with exit code 1.
    [[noreturn]] static void LogAndExit(CrashCode code, uint32_t detail);
};
