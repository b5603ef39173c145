#include "monitor/Watchdog/QVProcess.h"

#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{

using platform::NativeString;

std::vector<NativeString> SplitCommandLine(std::string_view line)
{
    for (const std::string_view suffix : {" start", " -restart"})
        if (line.ends_with(suffix))
            return {NativeString(line.substr(0, line.size() - suffix.size())), NativeString(suffix.substr(1))};
    return {NativeString(line)};
}

} // namespace

CQVProcess::CQVProcess(const platform::PipePeer& peer) : m_id(peer.processId), m_identity(peer.identity)
{
    TakeHold();
}

// The peer may have exited since it connected, and its id may now be another user's, whose process and environment must stay out
// of reach. So the handle comes first, and what is read by id counts only if the handle's process is still alive afterwards.
void CQVProcess::TakeHold()
{
    auto handle = platform::Process::Open(m_id);
    if (!handle)
    {
        m_holdError = m_id == 0 ? EPERM : platform::LastError(); // 0: it lives where we cannot see it
        return;
    }
    auto directory = platform::GetProcessDirectory(m_id);
    auto environment = platform::GetProcessEnvironment(m_id);
    const auto status = platform::GetProcessStatus(m_id);
    if (handle->HasEnded())
        m_holdError = ESRCH;
    else if (!status || status->realUser != GetUser() || status->effectiveUser != GetUser() || status->savedUser != GetUser())
        m_holdError = EPERM;
    if (m_holdError != 0)
        return;
    m_handle = std::move(handle);
    m_directory = directory.value_or(NativeString());
    m_environment = std::move(environment);
    m_fileMask = status->fileMask;
}

int CQVProcess::GetDescriptor() const
{
    return m_handle ? m_handle->GetDescriptor() : platform::kNoDescriptor;
}

bool CQVProcess::HasEnded() const
{
    return m_handle ? m_handle->HasEnded() : m_holdError == ESRCH;
}

// A process can become another user's after it has registered (through sudo, say). Its first user may then no longer end it.
bool CQVProcess::IsStillItsUsers() const
{
    const auto status = platform::GetProcessStatus(m_id);
    return !status || GetUser() == 0 || status->realUser == GetUser() || status->savedUser == GetUser();
}

bool CQVProcess::TerminateProcessById(CQVDateLog& journal, bool quiet) const
{
    if (HasEnded())
        return true;
    if (!m_handle || !IsStillItsUsers())
        return Fail(journal, quiet, "terminate process", m_handle ? EPERM : m_holdError);
    if (!m_handle->Kill())
        return Fail(journal, quiet, "terminate process", platform::LastError());
    Note(journal, quiet, "terminate process successfull");
    return true;
}

bool CQVProcess::WaitProcessEnd(CQVDateLog& journal, bool endedBefore, bool quiet) const
{
    const bool ended = HasEnded();
    if (ended)
        Note(journal, quiet, endedBefore ? "wait process already terminated" : "wait process terminated");
    return ended;
}

std::optional<uint32_t> CQVProcess::StartProcessInSession(CQVDateLog& journal, const std::string& commandLine, bool quiet) const
{
    if (!m_handle && m_holdError != ESRCH)
    {
        Fail(journal, quiet, "query user token with session id '" + UIntToString(GetUser()) + "'", m_holdError);
        return std::nullopt;
    }

    platform::Command command{.arguments = SplitCommandLine(commandLine),
                              .environment = m_environment ? m_environment : platform::GetLoginEnvironment(GetUser()),
                              .directory = m_directory,
                              .identity = m_identity,
                              .fileMask = m_fileMask};
    if (!command.environment)
    {
        Fail(journal, quiet, "create environment block", platform::LastError());
        return std::nullopt;
    }

    auto started = m_directory.IsEmpty() ? std::nullopt : platform::StartDetached(command);
    if (!started)
    {
        // The old directory may be gone, or closed to the user; that must not keep the program from running.
        command.directory = NativeString("/");
        started = platform::StartDetached(command);
    }
    if (!started)
    {
        const int error = platform::LastError();
        Fail(journal, quiet, "create process " + QuoteForJournal(commandLine), error);
        return std::nullopt;
    }
    Note(journal, quiet, "create process successfull with id '" + UIntToString(*started) + "'");
    return started;
}

void CQVProcess::Note(CQVDateLog& journal, bool quiet, const std::string& text) const
{
    if (quiet)
        LogInfo("monitor", "%u: %s", m_id, text.c_str());
    else
        journal.Add(m_id, text);
}

bool CQVProcess::Fail(CQVDateLog& journal, bool quiet, const std::string& what, int error) const
{
    Note(journal, quiet, "-> impossible to " + what + " : error " + IntToString(error));
    errno = error;
    return false;
}

} // namespace Monitor
