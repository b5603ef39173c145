/*
 * Checks that a fatal event on a worker thread reaches the process's exception handler and ends
 * the process with the expected output. Each death test runs in a child process, where
 * FailOnAWorker installs the handlers, starts a thread that fails, and keeps the main thread
 * asleep meanwhile. The helpers provoke faults that the compiler might otherwise optimize away.
 */
#include "System/QVExceptionHandler.h"
#include "System/Thread/QVThread.h"
#include "platform/Signals.h"

#include <csignal>
#include <gtest/gtest.h>

namespace
{

class Crash : public testing::Test
{
protected:
    void SetUp() override
    {
        if (platform::IsSanitizedBuild())
            GTEST_SKIP() << "the sanitizer keeps the faults";
        // This style runs the test binary afresh for the child instead of continuing in a fork,
        // which suits code that starts threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    static void FailOnAWorker(void (*fail)(), CQVExceptionHandler::Callback callback = CQVExceptionHandler::LogAndExit)
    {
        CQVExceptionHandler::SetProcessHandlers();
        CQVExceptionHandler::SetCallback(callback);
        CQVThread worker("failing", [fail] {
            fail();
            return false;
        });
        worker.Start();
        CQVThread::Sleep(60'000);
    }
};

// volatile hides the value from the optimizer. It serves as an allocation size that cannot be
// satisfied and as a recursion depth that is not reached before the stack runs out.
volatile size_t g_hugeSize = PTRDIFF_MAX;

size_t OverflowStack(size_t depth)
{
    volatile size_t frame[128] = {depth};
    // Reading frame[0] after the call keeps the recursion from becoming a loop that uses no
    // further stack.
    return depth == g_hugeSize ? 0 : OverflowStack(depth + 1) + frame[0];
}

struct Unfinished
{
    Unfinished()
    {
        // During this constructor the object is still an Unfinished, so Finish is pure even when a
        // Finished is being built. The volatile pointer forces a virtual call at run time.
        Unfinished* volatile self = this;
        self->Finish();
    }

    virtual ~Unfinished() = default;
    virtual void Finish() = 0;
};

struct Finished : Unfinished
{
    void Finish() override {}
};

} // namespace

TEST_F(Crash, EveryFatalEventIsLoggedWithItsCode)
{
    const std::pair<void (*)(), std::string> cases[] = {
        {[] { raise(SIGBUS); }, "0 : 0x7"},        {[] { throw std::runtime_error("escaped"); }, "1 : 0xffffffff"},
        {[] { Finished(); }, "3 : 0xffffffff"},    {[] { ::operator delete(::operator new(g_hugeSize)); }, "5 : 0xffffffff"},
        {[] { std::abort(); }, "6 : 0xffffffff"},  {[] { raise(SIGFPE); }, "7 : 0xffffffff"},
        {[] { raise(SIGILL); }, "9 : 0xffffffff"}, {[] { OverflowStack(0); }, "10 : 0xffffffff"},
    };
    for (const auto& [fail, line] : cases)
        EXPECT_EXIT(FailOnAWorker(fail), testing::ExitedWithCode(1), "crash application exception " + line);
}

TEST_F(Crash, ACallbackThatReturnsNeitherLoopsNorHearsTwice)
{
    const auto tell = [](CrashCode code, uint32_t) { dprintf(STDERR_FILENO, "<%u>", static_cast<unsigned>(code)); };
    // The anchors allow the code to be printed exactly once, and the process must then die of the
    // signal itself, since this callback returns and does not exit.
    EXPECT_EXIT(FailOnAWorker([] { OverflowStack(0); }, tell), testing::KilledBySignal(SIGSEGV), "^<10>$");
    EXPECT_EXIT(FailOnAWorker([] { throw 1; }, tell), testing::KilledBySignal(SIGABRT), "^<1>$");
}
