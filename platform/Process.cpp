#include "platform/Process.h"

#include "platform/Deadline.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr size_t kMaxOutput = size_t{64} << 10;
constexpr int kFirstPrivateDescriptor = 3;
constexpr int kExitNotStarted = 127;

struct Channel
{
    Descriptor reader;
    Descriptor writer;

    bool Open()
    {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0)
            return false;
        reader.Reset(ends[0]);
        writer.Reset(ends[1]);
        return true;
    }
};

std::vector<NativeString> Split(const std::string& text, char separator)
{
    std::vector<NativeString> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
    {
        if (!part.empty())
            parts.emplace_back(std::move(part));
    }
    return parts;
}

NativeString FindProgram(const Command& command)
{
    if (command.arguments.empty())
        return {};
    const NativeString& name = command.arguments.front();
    if (name.Bytes().find('/') != std::string::npos)
        return name;
    if (command.identity)
        return {};
    for (const NativeString& directory : Split(GetEnvironment("PATH").value_or(NativeString("/usr/bin:/bin")).Bytes(), ':'))
    {
        const NativeString candidate = directory / name;
        if (access(candidate.CStr(), X_OK) == 0 && !IsDirectory(candidate))
            return candidate;
    }
    return {};
}

std::vector<char*> ToPointers(const std::vector<NativeString>& texts)
{
    std::vector<char*> pointers;
    for (const NativeString& text : texts)
        pointers.push_back(const_cast<char*>(text.CStr()));
    pointers.push_back(nullptr);
    return pointers;
}

// Only root may set the groups, even to what they already are.
bool NeedsGroupChange(const Identity& identity)
{
    std::vector<gid_t> current(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
    getgroups(static_cast<int>(current.size()), current.data());
    return !std::ranges::is_permutation(current, identity.groups);
}

int Reap(pid_t child)
{
    int status = 0;
    return RetryOnSignal([&] { return waitpid(child, &status, 0); }) == child ? status : W_EXITCODE(kExitNotStarted, 0);
}

// One start of a program. Everything is prepared before the fork: after it, another thread's locks may be held for ever, so the
// child makes bare system calls only.
class Launch
{
public:
    enum class Mode
    {
        Child,
        Detached
    };

    Launch(const Command& command, int output)
        : m_command(command), m_program(FindProgram(command)), m_arguments(ToPointers(command.arguments)),
          m_environment(command.environment ? ToPointers(*command.environment) : std::vector<char*>()),
          m_changeGroups(command.identity && NeedsGroupChange(*command.identity)), m_output(output)
    {
    }

    std::optional<pid_t> Start(Mode mode)
    {
        if (!m_reports.Open())
            return std::nullopt;
        const pid_t child = ForkWithSignalsBlocked();
        if (child < 0)
            return std::nullopt;
        if (child == 0)
            BecomeProgram(mode);
        m_reports.writer.Reset();

        // The channel closes by itself when the program replaces the child.
        Report last{.error = ECHILD};
        for (Report report; RetryOnSignal([&] { return read(m_reports.reader.Get(), &report, sizeof report); }) == sizeof report;)
            last = report;
        if (mode == Mode::Detached || last.error != 0)
            Reap(child);
        errno = last.error;
        return last.error == 0 ? std::optional(last.id) : std::nullopt;
    }

private:
    struct Report
    {
        pid_t id = 0;
        int error = 0;
    };

    // Our handlers must not run in the child: they would wake or stop the parent through the descriptors that the two share.
    static pid_t ForkWithSignalsBlocked()
    {
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        const pid_t child = fork();
        if (child != 0)
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return child;
    }

    [[noreturn]] void BecomeProgram(Mode mode) const
    {
        const pid_t grandchild = mode == Mode::Detached ? fork() : 0;
        if (grandchild > 0)
            _exit(0);
        if (grandchild == 0 && setsid() >= 0 && TakeIdentity() && EnterDirectory() && SetUpDescriptors())
        {
            ResetSignals();
            if (m_command.fileMask)
                umask(*m_command.fileMask);
            Send({.id = getpid()});
            execve(m_program.CStr(), m_arguments.data(), m_command.environment ? m_environment.data() : environ);
        }
        Send({.error = errno});
        _exit(kExitNotStarted);
    }

    bool TakeIdentity() const
    {
        if (!m_command.identity)
            return true;
        const auto& [user, group, groups] = *m_command.identity;
        // To the system, the highest id means "leave it as it is".
        if (user == UINT32_MAX || group == UINT32_MAX)
        {
            errno = EINVAL;
            return false;
        }
        return (!m_changeGroups || setgroups(groups.size(), groups.data()) == 0) && setresgid(group, group, group) == 0 &&
               setresuid(user, user, user) == 0;
    }

    bool EnterDirectory() const { return m_command.directory.IsEmpty() || chdir(m_command.directory.CStr()) == 0; }

    bool SetUpDescriptors() const
    {
        if (dup2(open("/dev/null", O_RDONLY), STDIN_FILENO) < 0)
            return false;
        if (m_output != kNoDescriptor && (dup2(m_output, STDOUT_FILENO) < 0 || dup2(m_output, STDERR_FILENO) < 0))
            return false;
        // Ours are all close-on-exec already; this is for those that libraries open.
        close_range(kFirstPrivateDescriptor, UINT_MAX, CLOSE_RANGE_CLOEXEC);
        return true;
    }

    static void ResetSignals()
    {
        for (int number = 1; number < NSIG; ++number)
            std::signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
    }

    void Send(const Report& report) const
    {
        [[maybe_unused]] const ssize_t written = write(m_reports.writer.Get(), &report, sizeof report);
    }

    const Command& m_command;
    NativeString m_program;
    std::vector<char*> m_arguments;
    std::vector<char*> m_environment;
    bool m_changeGroups;
    int m_output;
    Channel m_reports;
};

// Closes the reader at the end of the output.
void CollectOutput(Descriptor& reader, std::string& output)
{
    std::array<char, kMaxOutput> block;
    const ssize_t count = RetryOnSignal([&] { return read(reader.Get(), block.data(), block.size()); });
    if (count > 0)
        output.append(block.data(), std::min(static_cast<size_t>(count), kMaxOutput - output.size()));
    else
        reader.Reset();
}

bool CollectUntilEnd(const Process& process, Descriptor& reader, std::string& output, TimeoutMs timeoutMs, int interrupt)
{
    const Deadline deadline(timeoutMs);
    for (;;)
    {
        std::array items{PollItem{reader.Get()}, PollItem{process.GetDescriptor()}, PollItem{interrupt}};
        const auto& [text, end, interruption] = items;
        if (Poll(items, deadline.RemainingMs()) < 0)
            return false;
        if (text.IsReady())
            CollectOutput(reader, output);
        if (end.IsReady())
            return true;
        if (interruption.IsReady() || deadline.HasPassed())
            return false;
    }
}

bool SendSignal(int handle, int signal)
{
    return syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0 || errno == ESRCH;
}

NativeString ProcessFile(uint32_t id, const char* name)
{
    return NativeString("/proc/" + std::to_string(id)) / name;
}

// A program that was replaced while it runs keeps its path, with a mark after it.
std::optional<NativeString> ReadProcessLink(uint32_t id, const char* name)
{
    constexpr std::string_view kDeletedMark = " (deleted)";
    std::array<char, PATH_MAX> bytes;
    const ssize_t size = readlink(ProcessFile(id, name).CStr(), bytes.data(), bytes.size());
    if (size < 0)
        return std::nullopt;
    std::string_view target(bytes.data(), static_cast<size_t>(size));
    if (target.ends_with(kDeletedMark) && !Exists(NativeString(target)))
        target.remove_suffix(kDeletedMark.size());
    return NativeString(target);
}

} // namespace

std::optional<Process> Process::Open(uint32_t id)
{
    if (id == 0 || id > INT_MAX)
    {
        errno = ESRCH;
        return std::nullopt;
    }
    Descriptor handle(static_cast<int>(syscall(SYS_pidfd_open, id, 0)));
    if (!handle)
        return std::nullopt;
    return Process(id, std::move(handle));
}

bool Process::WaitForEnd(TimeoutMs timeoutMs, int interrupt) const
{
    return WaitReadable(GetDescriptor(), timeoutMs, interrupt) == WaitResult::Ready;
}

bool Process::AskToStop() const
{
    return SendSignal(GetDescriptor(), SIGTERM);
}

bool Process::Kill() const
{
    return SendSignal(GetDescriptor(), SIGKILL);
}

std::optional<uint32_t> StartDetached(const Command& command)
{
    const Descriptor output(command.identity ? open("/dev/null", O_WRONLY | O_CLOEXEC) : kNoDescriptor);
    if (command.identity && !output)
        return std::nullopt;
    return Launch(command, output.Get()).Start(Launch::Mode::Detached);
}

std::optional<RunResult> Run(const Command& command, TimeoutMs timeoutMs, int interrupt)
{
    Channel output;
    if (!output.Open())
        return std::nullopt;
    const auto child = Launch(command, output.writer.Get()).Start(Launch::Mode::Child);
    if (!child)
        return std::nullopt;
    output.writer.Reset();

    RunResult result;
    const auto process = Process::Open(static_cast<uint32_t>(*child));
    result.cutShort = !process || !CollectUntilEnd(*process, output.reader, result.output, timeoutMs, interrupt);
    // The child leads a group of its own, and its id cannot be reused before it is reaped.
    if (result.cutShort)
        kill(-*child, SIGKILL);
    const int status = Reap(*child);
    result.status = WIFEXITED(status) ? ExitStatus{.code = WEXITSTATUS(status)} : ExitStatus{.signal = WTERMSIG(status)};
    return result;
}

std::optional<NativeString> GetProcessProgram(uint32_t id)
{
    return ReadProcessLink(id, "exe");
}

std::optional<NativeString> GetProcessDirectory(uint32_t id)
{
    return ReadProcessLink(id, "cwd");
}

std::optional<std::vector<NativeString>> GetProcessEnvironment(uint32_t id)
{
    const auto block = ReadWholeFile(ProcessFile(id, "environ"));
    return block ? std::optional(Split(*block, '\0')) : std::nullopt;
}

std::optional<ProcessStatus> GetProcessStatus(uint32_t id)
{
    ProcessStatus status;
    for (const NativeString& line : Split(ReadWholeFile(ProcessFile(id, "status")).value_or(""), '\n'))
    {
        if (uint32_t mask = 0; std::sscanf(line.CStr(), "Umask: %o", &mask) == 1)
            status.fileMask = mask;
        if (std::sscanf(line.CStr(), "Uid: %u %u %u", &status.realUser, &status.effectiveUser, &status.savedUser) == 3)
            return status;
    }
    return std::nullopt;
}

std::optional<std::vector<NativeString>> GetLoginEnvironment(uint32_t user)
{
    passwd account{};
    passwd* found = nullptr;
    std::array<char, 16 << 10> texts;
    const int error = getpwuid_r(user, &account, texts.data(), texts.size(), &found);
    if (!found)
    {
        errno = error != 0 ? error : ENOENT;
        return std::nullopt;
    }
    const auto variable = [](const char* name, const char* value) { return NativeString(std::string(name) + '=' + value); };
    return std::vector{variable("HOME", account.pw_dir), variable("USER", account.pw_name), variable("LOGNAME", account.pw_name),
                       variable("PATH", "/usr/local/bin:/usr/bin:/bin")};
}

} // namespace platform
