#include "platform/Signals.h"

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform
{
namespace
{

std::atomic<bool> g_stopRequested{false};
std::atomic<FaultHandler> g_faultHandler{nullptr};

class SpareStack
{
public:
    SpareStack()
    {
        const stack_t stack{.ss_sp = m_bytes.get(), .ss_size = kSize};
        sigaltstack(&stack, nullptr);
    }

    ~SpareStack()
    {
        const stack_t none{.ss_flags = SS_DISABLE};
        sigaltstack(&none, nullptr);
    }

private:
    static constexpr size_t kSize = size_t{128} << 10;

    // Left untouched, so that it costs no memory until it is needed.
    std::unique_ptr<char[]> m_bytes = std::make_unique_for_overwrite<char[]>(kSize);
};

void Catch(int signal, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

void OnStopSignal(int)
{
    const int error = errno;
    RequestStop();
    errno = error;
}

Fault ToFault(int signal)
{
    switch (signal)
    {
    case SIGABRT: return Fault::Abort;
    case SIGFPE: return Fault::Arithmetic;
    case SIGILL: return Fault::IllegalInstruction;
    case SIGSEGV: return Fault::BadAddress;
    default: return Fault::Other;
    }
}

void OnFaultSignal(int signal)
{
    if (const FaultHandler handler = g_faultHandler)
        handler(ToFault(signal), signal);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

void IgnoreWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void CatchStopSignals()
{
    GetStopDescriptor(); // made here, because a signal handler must not be the first to ask
    for (const int signal : {SIGTERM, SIGINT})
        Catch(signal, OnStopSignal, SA_RESTART);
}

void RequestStop()
{
    g_stopRequested = true;
    eventfd_write(GetStopDescriptor(), 1);
}

bool IsStopRequested()
{
    return g_stopRequested;
}

// Never closed: a signal can come at any moment of the exit.
int GetStopDescriptor()
{
    static const int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return descriptor;
}

void CatchFaults(FaultHandler handler)
{
    g_faultHandler = handler;
    for (const int signal : {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS})
        Catch(signal, OnFaultSignal, SA_ONSTACK);
}

void PrepareThreadForFaults()
{
    if (IsSanitizedBuild())
        return;
    [[maybe_unused]] thread_local const SpareStack stack;
}

void ExitAtOnce(int exitCode)
{
    _exit(exitCode);
}

} // namespace platform
