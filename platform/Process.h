// Starting, watching and ending other processes. No shell is ever involved, and a child inherits no descriptor but the three
// standard ones, no signal setting and no input. A failure leaves its reason in errno. A Process has one owner and no lock.
// It is used on the thread of that owner alone.
#pragma once

#include "platform/NativeString.h"
#include "platform/Poll.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform
{

struct Identity
{
    uint32_t user = 0;
    uint32_t group = 0;
    std::vector<uint32_t> groups;
};

struct Command
{
    // The program first. A name without '/' is looked for in this process's PATH, unless an identity is given.
    std::vector<NativeString> arguments;

    std::optional<std::vector<NativeString>> environment; // "NAME=value"; by default ours
    NativeString directory;                               // by default ours
    std::optional<Identity> identity;                     // by default ours; the start fails unless it is taken in full
    std::optional<uint32_t> fileMask;                     // the umask; by default ours
};

struct ExitStatus
{
    int code = -1;  // -1 when a signal ended it
    int signal = 0; // 0 when it exited

    bool Succeeded() const { return code == 0; }
};

// A hold on one process, which stays true when its id is given to another.
class Process
{
public:
    // Fails with ESRCH when there is no such process.
    static std::optional<Process> Open(uint32_t id);

    uint32_t GetId() const { return m_id; }

    // Readable once the process has ended.
    int GetDescriptor() const { return m_handle.Get(); }

    bool HasEnded() const { return WaitForEnd(0); }
    bool WaitForEnd(TimeoutMs timeoutMs, int interrupt = kNoDescriptor) const;

    // SIGTERM and SIGKILL. Both are true for a process that has already ended.
    bool AskToStop() const;
    bool Kill() const;

private:
    Process(uint32_t id, Descriptor handle) : m_id(id), m_handle(std::move(handle)) {}

    uint32_t m_id;
    Descriptor m_handle;
};

// Starts a program that lives its own life, in a new session, and never needs reaping. Answers its process id once it runs.
// With an identity, its output is thrown away: our terminal or log is not that user's to hold.
std::optional<uint32_t> StartDetached(const Command& command);

struct RunResult
{
    ExitStatus status;
    bool cutShort = false; // killed at the time-out or by `interrupt`
    std::string output;    // the first 64 KiB of its standard output and error
};

// Runs a program to its end; nothing when it could not be started.
std::optional<RunResult> Run(const Command& command, TimeoutMs timeoutMs, int interrupt = kNoDescriptor);

// What another process runs, where and with which environment. They ask by id, so afterwards check through a Process opened
// beforehand that it has not ended. They need its user's rights, or root's.
std::optional<NativeString> GetProcessProgram(uint32_t id);
std::optional<NativeString> GetProcessDirectory(uint32_t id);
std::optional<std::vector<NativeString>> GetProcessEnvironment(uint32_t id);

struct ProcessStatus
{
    uint32_t realUser = 0;
    uint32_t effectiveUser = 0;
    uint32_t savedUser = 0;
    std::optional<uint32_t> fileMask; // nothing once it has ended
};

std::optional<ProcessStatus> GetProcessStatus(uint32_t id);

// The few variables that any login of this user would have; nothing for a user without an account.
std::optional<std::vector<NativeString>> GetLoginEnvironment(uint32_t user);

} // namespace platform
