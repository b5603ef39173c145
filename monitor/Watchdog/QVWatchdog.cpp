#include "monitor/Watchdog/QVWatchdog.h"

#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVFieldReader.h"

namespace Monitor
{
namespace
{
constexpr int64_t kDetailsTimeoutMs = 30'000;
constexpr int64_t kHeartbeatMs = 5000;
constexpr int64_t kTerminateTimeoutMs = 300'000;
constexpr uint32_t kLongestCommandLine = 64 << 10;
constexpr std::string_view kGoodAnswer = "OK";
} // namespace

CQVWatchdog::CQVWatchdog(CQVDateLog& journal, CQVWatchedPrograms& watched, uint32_t registrationId,
                         const platform::PipePeer& sender)
    : m_journal(journal), m_watched(watched), m_registrationId(registrationId), m_process(sender)
{
}

bool CQVWatchdog::Start()
{
    const std::string name = kRegistrationPipe + ('.' + UIntToString(m_registrationId));
    if (!m_pipe.Create(name))
    {
        LogError("monitor", "create pipe '%s' failed : %d", name.c_str(), platform::LastError());
        return false;
    }
    m_timer.Start(kDetailsTimeoutMs);
    return m_thread.Start();
}

void CQVWatchdog::Stop()
{
    m_thread.Stop();
    AddToJournal("stop application");
    m_watched.Forget(GetKey());
}

bool CQVWatchdog::Run()
{
    const State next = Advance();
    if (next == State::Ended)
        m_thread.RequestStop();
    m_thread.WakeWithinClock(m_timer);
    return m_state.exchange(next) != next;
}

CQVWatchdog::State CQVWatchdog::Advance()
{
    switch (m_state)
    {
    case State::AwaitingDetails: return AwaitDetails();
    case State::Idle: return m_timer.IsExpired() ? Ping() : State::Idle;
    case State::AwaitingAnswer: return AwaitAnswer();
    case State::AwaitingEnd: return AwaitEnd();
    case State::Delaying:
        if (IsReplaced())
            return State::Ended;
        return m_timer.IsExpired() ? StartAgain() : State::Delaying;
    case State::AwaitingRegistration: return AwaitRegistration();
    case State::Ended: break;
    }
    return State::Ended;
}

CQVWatchdog::State CQVWatchdog::AwaitDetails()
{
    // Anybody can see the pipe's name. A stranger is turned away, and the program can still come.
    if (!m_client)
        m_client = m_pipe.Accept();
    if (m_client && !m_client->IsPeer(m_process.GetId(), m_process.GetUser()))
        m_client.reset();

    if (m_client && !m_claimedIds)
        m_claimedIds = m_client->Read(2 * sizeof(uint32_t));
    if (const auto commandLine = m_claimedIds ? m_client->ReadMessage(kLongestCommandLine) : std::nullopt)
        return CheckDetails(*commandLine);

    m_thread.WakeOnReadable(m_client ? m_client->GetDescriptor() : m_pipe.GetDescriptor());
    return m_timer.IsExpired() || (m_client && m_client->HasEnded()) ? State::Ended : State::AwaitingDetails;
}

CQVWatchdog::State CQVWatchdog::CheckDetails(std::string_view commandLine)
{
    uint32_t processId = 0;
    uint32_t sessionId = 0;
    CQVFieldReader(*m_claimedIds).Read(processId, sessionId);
    if (processId == 0 || !m_client->IsPeer(processId, sessionId))
        return State::Ended;
    m_commandLine = UpToFirstZero(commandLine);
    m_timer.Start(kHeartbeatMs);
    m_quiet = m_watched.IsFailing(GetKey());
    AddToJournal("start application");
    m_watched.NoteRegistered(GetKey(), m_process.GetId());
    return State::Idle;
}

CQVWatchdog::State CQVWatchdog::Ping()
{
    m_timer.Restart();
    if (!m_client->Write("PING"))
        LogInfo("monitor", "ping error %d", platform::LastError());
    return State::AwaitingAnswer;
}

// A closed pipe counts as silence and no more, which gives a program that is stopping the time to unregister.
CQVWatchdog::State CQVWatchdog::AwaitAnswer()
{
    const bool late = m_timer.IsExpired();
    const auto answer = m_client->Read(kGoodAnswer.size());
    if (answer == kGoodAnswer)
    {
        m_timer.Restart();
        m_watched.NoteHealthy(GetKey());
        return State::Idle;
    }
    if (answer || late)
        return Terminate();
    m_thread.WakeOnReadable(m_client->GetDescriptor());
    return State::AwaitingAnswer;
}

CQVWatchdog::State CQVWatchdog::Terminate()
{
    m_registrationsBefore = m_watched.MarkRegistrations();
    m_endedByItself = m_process.HasEnded();
    m_quiet = m_watched.IsFailing(GetKey());
    AddToJournal("restart process");
    m_process.TerminateProcessById(m_journal, m_quiet);
    m_client.reset();
    m_pipe.Close();
    m_timer.Start(kTerminateTimeoutMs);
    return State::AwaitingEnd;
}

CQVWatchdog::State CQVWatchdog::AwaitEnd()
{
    if (!m_process.WaitProcessEnd(m_journal, m_endedByItself, m_quiet))
    {
        m_thread.WakeOnReadable(m_process.GetDescriptor());
        if (!m_timer.IsExpired())
            return State::AwaitingEnd;
        m_journal.Add(m_process.GetId(), "-> timeout terminate process");
    }
    return Delay(m_watched.PlanRestart(GetKey(), m_process.GetId()));
}

CQVWatchdog::State CQVWatchdog::Delay(int64_t delayMs)
{
    m_timer.Start(delayMs);
    return delayMs > 0 ? State::Delaying : StartAgain();
}

CQVWatchdog::State CQVWatchdog::StartAgain()
{
    m_quiet = m_watched.IsFailing(GetKey());
    const auto started = m_process.StartProcessInSession(m_journal, m_commandLine, m_quiet);
    if (const auto delay = m_watched.NoteStart(GetKey(), started, platform::LastError()))
        return Delay(*delay);
    m_startedId = *started;
    m_started = platform::Process::Open(m_startedId);
    m_startedHasEnded = false;
    m_timer.Start(CQVWatchedPrograms::kRegistrationWaitMs);
    return State::AwaitingRegistration;
}

// Once a process of the program has registered, its own watchdog takes over. The started one may hand over to a child and end
// at once, as a program that forks does; only when nothing registers in its place does its end count as a failed start. One
// that runs without registering is not watched.
CQVWatchdog::State CQVWatchdog::AwaitRegistration()
{
    if (IsReplaced())
        return State::Ended;
    if (!m_startedHasEnded && (!m_started || m_started->HasEnded()))
    {
        m_started.reset();
        m_startedHasEnded = true;
        m_timer.Start(m_watched.NoteEndBeforeRegistering(GetKey(), m_startedId));
    }
    if (!m_timer.IsExpired())
    {
        if (m_started)
            m_thread.WakeOnReadable(m_started->GetDescriptor());
        return State::AwaitingRegistration;
    }
    if (!m_startedHasEnded)
    {
        m_watched.Forget(GetKey());
        return State::Ended;
    }
    m_watched.NoteNoRegistration(GetKey());
    return StartAgain();
}

// Another process of the program has registered since it went down, and runs watched: starting it again would run a copy.
bool CQVWatchdog::IsReplaced()
{
    const std::optional<uint32_t> replacement = m_watched.FindRegistrationSince(GetKey(), m_registrationsBefore);
    if (!replacement)
        return false;
    if (*replacement != m_startedId)
        Tell(m_startedId != 0 ? m_startedId : m_process.GetId(),
             QuoteForJournal(m_commandLine) + " registered as process " + UIntToString(*replacement) + " : not started again");
    return true;
}

void CQVWatchdog::AddToJournal(const char* what)
{
    Tell(m_process.GetId(), what + (' ' + QuoteForJournal(m_commandLine)));
}

void CQVWatchdog::Tell(uint32_t application, const std::string& text)
{
    if (m_quiet)
        LogInfo("monitor", "%u: %s", application, text.c_str());
    else
        m_journal.Add(application, text);
}

} // namespace Monitor
