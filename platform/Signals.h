// What the process does when it is asked to stop, and when it faults.
// Any thread may ask for a stop or look for one; a fault's handler runs on the failing thread.
#pragma once

#include "platform/Poll.h"

namespace platform
{

// A write to a closed peer, or beyond the file-size limit, then fails instead of ending the process.
void IgnoreWriteSignals();

// From now on SIGTERM and SIGINT do nothing but RequestStop. The main loop must watch GetStopDescriptor.
void CatchStopSignals();

// Any thread, and a signal handler, may call it. There is no way back.
void RequestStop();
bool IsStopRequested();

// Readable for good once a stop has been requested.
int GetStopDescriptor();

enum class Fault
{
    Abort,
    Arithmetic,
    IllegalInstruction,
    BadAddress,
    Other // bus error, trap, bad system call
};

// Runs in a signal handler on the faulting thread. When it returns, the process dies of the signal.
using FaultHandler = void (*)(Fault fault, int signal);

void CatchFaults(FaultHandler handler);

// Gives the calling thread a spare stack, so that the fault handler can run after a stack overflow. Harmless to repeat.
void PrepareThreadForFaults();

// A sanitizer reports faults better than we do, and needs the signals for that.
constexpr bool IsSanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

// Ends the process without running a destructor. Safe in a signal handler.
[[noreturn]] void ExitAtOnce(int exitCode);

} // namespace platform
