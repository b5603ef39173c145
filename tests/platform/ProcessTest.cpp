/*
 * Runs small system programs and checks what comes back: output, exit code or signal, the error of
 * a failed start, and what a child inherits. Run waits for the program and collects its output,
 * while StartDetached gives only an id, through which the program is then inspected and killed.
 * The last tests cover stop signals and the processor and memory figures.
 */
#include "platform/Process.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Signals.h"
#include "platform/SystemLoad.h"
#include "support/Child.h"

#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/wait.h>

using namespace platform;

namespace
{

constexpr int kPatienceMs = static_cast<int>(test::kPatience.count());

Command MakeCommand(std::initializer_list<const char*> arguments)
{
    return {.arguments{arguments.begin(), arguments.end()}};
}

// For programs that must start: value() throws when Run returned nothing, which fails the test.
RunResult RunToEnd(const Command& command)
{
    return platform::Run(command, kPatienceMs).value();
}

} // namespace

TEST(Process, ArgumentsReachTheProgramUntouched)
{
    // The printf program repeats its format until the arguments run out, so each argument shows in
    // its own brackets, even the empty one.
    const RunResult result = RunToEnd(MakeCommand({"printf", "[%s]", "a b", "$HOME; *", ""}));
    EXPECT_TRUE(result.status.Succeeded());
    EXPECT_EQ(result.output, "[a b][$HOME; *][]");
}

TEST(Process, TellsHowItEnded)
{
    EXPECT_EQ(RunToEnd(MakeCommand({"sh", "-c", "exit 3"})).status.code, 3);
    EXPECT_EQ(RunToEnd(MakeCommand({"sh", "-c", "kill -TERM $$"})).status.signal, SIGTERM);
    // A million bytes are written, but only 65536 are kept.
    EXPECT_EQ(RunToEnd(MakeCommand({"head", "-c", "1000000", "/dev/zero"})).output.size(), 65536u);

    const Waker stop;
    stop.Wake();
    // A silent program and one that never stops writing both end at the time limit; the third has
    // no limit and ends through the waker, which was woken beforehand.
    for (const auto& result : {platform::Run(MakeCommand({"sleep", "600"}), 20), platform::Run(MakeCommand({"yes"}), 20),
                               platform::Run(MakeCommand({"sleep", "600"}), kWaitForever, stop.GetDescriptor())})
    {
        EXPECT_TRUE(result.value().cutShort);
        EXPECT_EQ(result->status.signal, SIGKILL);
    }
}

TEST(Process, AStartThatFailsSaysWhyAndLeavesNoZombie)
{
    Command lost = MakeCommand({"true"});
    lost.directory = NativeString("/no/such/directory");
    for (const auto& [command, error] : {std::pair{MakeCommand({"/no/such/program"}), ENOENT},
                                         {MakeCommand({"/etc/passwd"}), EACCES},
                                         {MakeCommand({}), ENOENT},
                                         {lost, ENOENT}})
    {
        EXPECT_FALSE(platform::Run(command, kPatienceMs));
        EXPECT_EQ(LastError(), error);
        EXPECT_FALSE(StartDetached(command));
        EXPECT_EQ(LastError(), error);
    }
    // With WNOHANG, a running child would give 0 and a zombie its id; -1 means that no child is
    // left at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(Process, AChildInheritsNeitherDescriptorsNorSignalSettings)
{
    IgnoreWriteSignals();
    // F_DUPFD takes the lowest free number from 77 up and leaves close-on-exec off, so a plain
    // exec would pass it on.
    const Descriptor leaky(fcntl(STDOUT_FILENO, F_DUPFD, 77));
    EXPECT_EQ(RunToEnd(MakeCommand({"test", "-e", "/proc/self/fd/77"})).status.code, 1);
    const std::string masks = RunToEnd(MakeCommand({"grep", "-E", "Sig(Blk|Ign)", "/proc/self/status"})).output;
    // Seven zero digits cover 28 bits, signals 1 to 28, with SIGPIPE (13) among them.
    EXPECT_THAT(masks, testing::MatchesRegex("SigBlk:.0+.SigIgn:.[0-9a-f]{9}0{7}.")); // the C library keeps two signals to itself
}

TEST(Process, ADetachedProgramCanBeInspectedAndKilledThroughItsHandle)
{
    Command command = MakeCommand({"sleep", "120"});
    command.environment = {{NativeString("DISPLAY=:7"), NativeString("A=b c")}};
    command.directory = NativeString("/usr");
    const uint32_t id = StartDetached(command).value();
    const Process process = Process::Open(id).value();

    EXPECT_TRUE(test::WaitUntil([&] { return GetProcessEnvironment(id) == command.environment; }));
    EXPECT_THAT(GetProcessProgram(id).value().Bytes(), testing::EndsWith("/sleep"));
    EXPECT_EQ(GetProcessDirectory(id), command.directory);
    EXPECT_FALSE(process.HasEnded());
    // The second Kill finds the process already ended and must still report success.
    EXPECT_TRUE(process.Kill() && process.WaitForEnd(kPatienceMs) && process.Kill());
    EXPECT_FALSE(Process::Open(0) || Process::Open(UINT32_MAX));
}

TEST(Process, TakesExactlyTheIdentityGivenOrDoesNotStart)
{
    Command command = MakeCommand({"/bin/sh", "-c", "id -u; id -G"});
    command.directory = NativeString("/");
    // UINT32_MAX is -1 to the set-id system calls, which then leave the id as it is; accepting it
    // would run the program under the caller's own identity.
    command.identity = Identity{UINT32_MAX, UINT32_MAX, {}};
    EXPECT_FALSE(platform::Run(command, kPatienceMs));

    command.identity = Identity{4321, 4322, {4323}};
    const auto result = platform::Run(command, kPatienceMs);
    // id -G lists the group and the extra groups, so any group kept from the caller would show up
    // here.
    if (result)
        EXPECT_EQ(result->output, "4321\n4322 4323\n");
    else
        EXPECT_THAT(LastError(), testing::AnyOf(EPERM, EINVAL)); // unprivileged, or in a user namespace without these ids
}

TEST(Signals, AStopSignalIsOnlyARequest)
{
    // Runs in the child process of a death test, so the caught signal and the exit do not touch
    // the test program. Code 0 needs all three: no request before the signal, one after it, and a
    // stop descriptor that is readable without waiting.
    const auto stopOn = [](int signal) {
        CatchStopSignals();
        const bool early = IsStopRequested();
        raise(signal);
        ExitAtOnce(!early && IsStopRequested() && WaitReadable(GetStopDescriptor(), 0) == WaitResult::Ready ? 0 : 2);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stopOn(SIGTERM), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(stopOn(SIGINT), testing::ExitedWithCode(0), "");
}

TEST(SystemLoad, DiskWaitsAreIdleAndGuestsCountOnce)
{
    const CpuTimes earlier = ParseCpuTimes("cpu  100 0 100 1000 50 0 0 0 10 0\ncpu0 1 2 3").value();
    // Busy time grows by 30 + 5 + 10 + 2 + 3 = 50 and idle by 100 + 50 of disk wait, 200 in all:
    // 25 percent, and 20 of 200 is 10 percent for the process. The guest's 30 are already within
    // the first figure.
    CpuTimes later = ParseCpuTimes("cpu  130 5 110 1100 100 2 3 0 40 0\n").value();
    later.process = 20;
    EXPECT_THAT(GetCpuLoad(earlier, later).value(), testing::FieldsAre(25.0, 10.0));
    // No time passed between equal samples, so there is no total to divide by.
    EXPECT_FALSE(GetCpuLoad(later, later));
    EXPECT_FALSE(ParseCpuTimes("cpu 1 2"));
}

TEST(SystemLoad, MemoryFiguresAreInBytes)
{
    const auto memory = ReadMachineMemory().value();
    EXPECT_EQ(memory.totalBytes, static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE)));
    EXPECT_GT(memory.availableBytes, 0u);

    // Filling the string writes to its pages, which makes them resident; reserved memory alone
    // would not count.
    const std::string touched(size_t{64} << 20, 'x');
    EXPECT_GT(ReadProcessUsage(GetProcessId()).value().peakResidentBytes, touched.size());
}
