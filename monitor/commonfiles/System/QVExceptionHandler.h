// Routes every fatal event to one callback, after which the process ends as it would have without us, so that the service
// manager sees the failure. The callback runs on the failing thread, possibly inside a signal handler.
#pragma once

#include <cstdint>

namespace Monitor
{

enum class CrashCode
{
    Unhandled = 0, // any other fatal signal; the detail is its number
    Terminate = 1,
    PureCall = 3,
    Allocation = 5,
    Abort = 6,
    Arithmetic = 7,
    IllegalInstruction = 9,
    Segmentation = 10,

    // The process goes on after these two.
    BufferAllocation = 14, // the detail is the size asked for
    ThreadStop = 15        // the detail is the thread's id
};

class CQVExceptionHandler
{
public:
    using Callback = void (*)(CrashCode code, int32_t detail);

    static void SetProcessHandlers(Callback callback);
    static void SetThreadHandlers(); // lets the handlers run when the calling thread has overflowed its stack
};

} // namespace Monitor
