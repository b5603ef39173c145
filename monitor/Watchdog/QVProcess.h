// A process that the monitor may end and start again. The monitor runs as root and any local user can talk to it, so one of
// these is only ever made from what the kernel says about the peer of a pipe, never from a number in a message.
// It does not change once made, so any thread may use it. Every operation writes its outcome in the journal.
#pragma once

#include "platform/Pipe.h"

#include <memory>

namespace Monitor
{

class CQVDateLog;

class CQVProcess
{
public:
    explicit CQVProcess(const platform::PipePeer& peer);

    uint32_t GetId() const { return m_id; }
    uint32_t GetUser() const { return m_identity.user; }
    int GetDescriptor() const; // readable once the process has ended

    // A failure leaves its reason in errno. With `quiet`, what they would journal goes to the trace log: the program has failed
    // before, and the journal has said so.
    bool TerminateProcessById(CQVDateLog& journal, bool quiet = false) const;
    // Only looks; `endedBefore` the request to terminate.
    bool WaitProcessEnd(CQVDateLog& journal, bool endedBefore, bool quiet = false) const;
    bool HasEnded() const;

    // Starts the program with the user, groups, directory and environment that this process had, and answers the new process.
    // Of the command line, a final " start" or " -restart" is the one argument and all the rest is the program's path.
    std::optional<uint32_t> StartProcessInSession(CQVDateLog& journal, const std::string& commandLine, bool quiet = false) const;

private:
    void TakeHold();
    bool IsStillItsUsers() const;
    void Note(CQVDateLog& journal, bool quiet, const std::string& text) const;
    bool Fail(CQVDateLog& journal, bool quiet, const std::string& what, int error) const;

    uint32_t m_id;
    platform::Identity m_identity;
    std::optional<platform::Process> m_handle;
    int m_holdError = 0; // why there is no handle; ESRCH when the process had gone
    platform::NativeString m_directory;
    std::optional<std::vector<platform::NativeString>> m_environment;
    std::optional<uint32_t> m_fileMask;
};

} // namespace Monitor
