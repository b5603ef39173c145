/*
 * Runs the conversation with one application as a state machine on the link's own thread. Start,
 * Load and Reconnect stop that thread, make the pipe anew and start the thread again. From then on
 * Run accepts a client, lets Advance choose the next state, and sleeps. The usual round is Ready,
 * Send, AwaitAnswer and Ready again. A timeout or a bad ping leads to Terminate and, while the
 * observer still has the application running, on through AwaitEnd and RestartDelay to End.
 */
#include "monitor/Applications/QVApplication.h"

#include "monitor/Observer/QVObserver.h"
#include "monitor/commonfiles/System/QVLog.h"

namespace Monitor
{
namespace
{
constexpr int64_t kAnswerTimeoutMs = 5000;
constexpr int64_t kRetryPauseMs = 500;
// In bytes: 65,536 for the identification and 16,777,216 for the answer to a poll. ReadMessage
// gets them as the longest message to take.
constexpr uint32_t kLongestIdentification = 64 << 10;
constexpr uint32_t kLongestAnswer = 16 << 20;
} // namespace

CQVApplication::CQVApplication(const CQVParams& params, CQVDateLog& journal, CQVObserver& observer, const std::string& id,
                               const TVerifiedApp& described)
    : m_params(params), m_journal(journal), m_observer(observer), m_id(id), m_owner(described.app.owner), m_described(described)
{
    // A link made with nothing but an owner is not announced here. Identify does that once the
    // application has said who it is.
    if (described.app.identified)
        m_observer.NotifyInstall(described.app);
}

TVerifiedApp CQVApplication::GetVerified() const
{
    const CQVAutoMutex guard(m_lock);
    return m_described;
}

// The link stays its user's when root speaks for it, but becomes root's as soon as it watches one of root's own processes.
void CQVApplication::SetDescriptor(const TVerifiedApp& described)
{
    const CQVAutoMutex guard(m_lock);
    // The change goes one way: nothing here gives a link of root's back to another user.
    if (described.process && described.process->GetUser() == kRootUser)
        m_owner = kRootUser;
    m_described = described;
    // With m_owner 1000 the descriptor says 1000, whoever was named in it. Once m_owner is root, a
    // descriptor that names user 1000 keeps 1000.
    m_described.app.owner = m_owner != kRootUser ? m_owner.load() : described.app.owner;
}

bool CQVApplication::Start(Origin origin)
{
    if (!CreatePipe())
        return false;
    // CreatePipe has stopped the thread by now, so the fields that belong to the thread can be
    // written without a lock.
    m_origin = origin;
    return StartThread();
}

bool CQVApplication::Load(const TVerifiedApp& described)
{
    if (!CreatePipe())
        return false;
    SetDescriptor(described);
    // Announced before the thread starts, so the observer hears of the load ahead of anything that
    // the polls bring.
    m_observer.NotifyLoad(GetDescriptor());
    return StartThread();
}

bool CQVApplication::Reconnect(const TVerifiedApp& described)
{
    if (!CreatePipe())
        return false;
    SetDescriptor(described);
    m_observer.NotifyReconnect(GetDescriptor());
    return StartThread();
}

void CQVApplication::Stop()
{
    // The thread goes first, because it uses the pipe and the client without a lock.
    m_thread.Stop();
    ClosePipe();
}

bool CQVApplication::CreatePipe()
{
    Stop();
    const bool created = m_pipe.Create("manager-" + m_id);
    if (created)
        LogInfo("application", "connection");
    else
        LogWarning("application", "connection error %d", platform::LastError());
    return created;
}

void CQVApplication::ClosePipe()
{
    // A pipe that was never made leaves no line in the log.
    if (m_pipe.GetDescriptor() != platform::kNoDescriptor)
        LogInfo("application", "disconnection");
    m_client.reset();
    m_pipe.Close();
}

bool CQVApplication::StartThread()
{
    // These 5000 ms are the time to identify. For an application already known, ChoosePoll
    // restarts the timer before each poll.
    m_answerTimer.Start(kAnswerTimeoutMs);
    m_state = GetDescriptor().identified ? State::Ready : State::Identification;
    return m_thread.Start();
}

void CQVApplication::AcceptClient(const TApp& app)
{
    // One client at a time: while the present one lives, no other is accepted. One that has ended
    // is replaced.
    if (m_client && !m_client->HasEnded())
        return;
    // An unexpected client is dropped at the end of this statement, and the pipe is watched again
    // for the next.
    if (auto client = m_pipe.Accept(); client && IsExpectedClient(*client, app))
        m_client = std::move(client);
    m_thread.WakeOnReadable(m_pipe.GetDescriptor());
}

// Root may ask for a link on behalf of any user's program, which then says who it is.
bool CQVApplication::IsExpectedClient(const CQVPipeConnection& client, const TApp& app) const
{
    // A known process decides alone: the connection must come from that process and session,
    // whatever its user.
    if (app.processid != 0)
        return client.IsPeer(app.processid, app.sessionid);
    return MayControl(client.GetPeer().identity.user, app.owner) || (!app.identified && m_owner == kRootUser);
}

bool CQVApplication::WriteMessage(const std::string& text)
{
    const bool written = m_client && m_client->WriteMessage(text);
    if (written)
        LogInfo("application", "command %s", text.c_str());
    else
        LogWarning("application", "command %s error %d", text.c_str(), m_client ? platform::LastError() : ENOTCONN);
    return written;
}

std::optional<std::string> CQVApplication::ReadMessage(uint32_t longest)
{
    // Comes before the test for a client, so that the deadline wakes the thread even when nobody
    // has connected.
    m_thread.WakeWithinClock(m_answerTimer);
    if (!m_client)
        return std::nullopt;
    auto message = m_client->ReadMessage(longest);
    m_thread.WakeOnReadable(m_client->GetDescriptor());
    return message;
}

bool CQVApplication::Run()
{
    // One copy serves the whole turn, so a descriptor set meanwhile cannot change halfway through
    // a step.
    const TVerifiedApp described = GetVerified();
    AcceptClient(described.app);
    // Advance has returned before the exchange takes place, so it still switches on the old state.
    const State previous = std::exchange(m_state, Advance(described));
    if (m_state == State::End)
        End(described.app);
    m_thread.SleepUntilWoken();
    return m_state != previous;
}

CQVApplication::State CQVApplication::Advance(const TVerifiedApp& described)
{
    switch (m_state)
    {
    case State::Identification: return Identify(described.app);
    case State::Ready: return ChoosePoll(described.app);
    case State::Send: return Send();
    case State::AwaitAnswer: return AwaitAnswer(described.app);
    case State::RetryPause: return m_retryTimer.IsExpired() ? State::Send : State::RetryPause;
    case State::Terminate: return Terminate(described);
    case State::AwaitEnd: return AwaitEnd();
    case State::RestartDelay: return m_answerTimer.IsExpired() ? Restart() : State::RestartDelay;
    case State::End: break;
    }
    return State::End;
}

CQVApplication::State CQVApplication::Identify(const TApp& known)
{
    const auto body = ReadMessage(kLongestIdentification);
    TVerifiedApp described{ReadIdentification(body.value_or(""), known)};
    const bool namesProcess = described.app.processid != 0;
    // The process that the message names must be the one at the other end. If it is not, that
    // client is dropped, and another may try until the time is up.
    if (body && namesProcess && !m_client->IsPeer(described.app.processid, described.app.sessionid))
        m_client.reset();
    if (!body || !m_client)
        return m_answerTimer.IsExpired() ? State::End : State::Identification;

    // The owner comes from the connection, not from what the application says of itself.
    described.app.owner = m_client->GetPeer().identity.user;
    // Without a process number there is no proof to keep, and Terminate will later end the link
    // without touching any process.
    if (namesProcess)
        described.process = std::make_shared<CQVProcess>(m_client->GetPeer());
    SetDescriptor(described);
    // Read back, because SetDescriptor may have put another owner in it.
    const TApp app = GetDescriptor();
    m_observer.NotifyInstall(app);
    m_observer.NotifyLoad(app);
    m_observer.NotifyStart(app, m_origin);
    LogInfo("application", "identification ok");
    return State::Ready;
}

CQVApplication::State CQVApplication::ChoosePoll(const TApp& app)
{
    if (app.monitor == 0 || !m_observer.IsRunning(app))
        return State::Ready;
    // The first poll that is due wins, so a lower index goes first. The timers after it are left
    // alone, and a poll that is due there goes out in a later round.
    for (size_t index = 0; index < kPollCount; ++index)
    {
        m_poll = static_cast<Poll>(index);
        if (m_pollTimers[index].RestartIfExpired(GetPollPeriodMs(m_poll)))
        {
            // Kept for the answer, which must be read in the same layout that the command asked
            // for.
            m_layout = GetPollLayout(m_poll, app.version);
            m_answerTimer.Restart();
            return State::Send;
        }
        m_thread.WakeWithinClock(m_pollTimers[index]);
    }
    return State::Ready;
}

// The trace numbers the steps of the conversation: 3 sends the first poll, 4 awaits its answer, 5 sends the second, and so on.
int CQVApplication::GetSendStep() const
{
    // The poll at index 2 is sent at step 7, and its answer is awaited at step 8.
    return 3 + 2 * static_cast<int>(m_poll);
}

CQVApplication::State CQVApplication::Send()
{
    if (WriteMessage(GetPollCommand(m_poll, m_layout)))
    {
        // The answer gets the full time, however long the sending took.
        m_answerTimer.Restart();
        return State::AwaitAnswer;
    }
    // ChoosePoll started this timer, so failed writes are repeated at pauses of 500 ms for 5000 ms
    // in all, about ten tries.
    if (m_answerTimer.IsExpired())
    {
        LogWarning("monitor", "timeout send command %d : terminate", GetSendStep());
        return State::Terminate;
    }
    LogInfo("monitor", "retry command %d", GetSendStep());
    m_retryTimer.Start(kRetryPauseMs);
    return State::RetryPause;
}

CQVApplication::State CQVApplication::AwaitAnswer(const TApp& app)
{
    // Taken before the read, so an answer that is already there counts even when the time is up,
    // and one that comes during the read is not missed.
    const bool late = m_answerTimer.IsExpired();
    if (const auto body = ReadMessage(kLongestAnswer))
        return TakeAnswer(app, *body);
    if (!late)
        return State::AwaitAnswer;
    LogWarning("monitor", "timeout read command %d : terminate", GetSendStep() + 1);
    return State::Terminate;
}

CQVApplication::State CQVApplication::TakeAnswer(const TApp& app, std::string_view body)
{
    // The ping is the one answer whose content can condemn the application. The others are read
    // and passed on as they are.
    if (m_poll == Poll::Ping && !IsGoodPing(body))
    {
        LogWarning("application", "ping content error");
        return State::Terminate;
    }
    switch (m_poll)
    {
    case Poll::Ping: m_observer.UpdatePing(app); break;
    case Poll::Cpu: m_observer.UpdateCpu(app, ReadCpu(body)); break;
    case Poll::Memory: m_observer.UpdateMemory(app, ReadMemory(body, m_layout)); break;
    case Poll::Bandwidth: m_observer.UpdateBandwidth(app, ReadBandwidth(body)); break;
    case Poll::Streams: m_observer.UpdateStreams(app, ReadStreams(body, m_layout)); break;
    case Poll::Disks: m_observer.UpdateDisks(app, ReadDisks(body, m_layout)); break;
    case Poll::Stores: m_observer.UpdateStores(app, ReadStores(body, m_layout)); break;
    }
    return State::Ready;
}

CQVApplication::State CQVApplication::Terminate(const TVerifiedApp& described)
{
    // It has said "stop" since the poll that it left unanswered: that is no crash.
    if (!m_observer.IsRunning(described.app))
    {
        // The connection goes too, so that a late answer to the old poll cannot be taken for the
        // answer to a new one.
        m_client.reset();
        return State::Ready;
    }
    if (described.app.monitor == 0 || !described.process)
        return State::End;

    m_failed = described;
    // Must be asked before the process is ended below, after which the two cases look the same.
    m_endedByItself = m_failed.process->HasEnded();
    m_observer.SetAppState(m_failed.app, AppState::Terminate);
    if (m_failed.process->TerminateProcessById(m_journal))
        LogInfo("application", "terminate ok");
    else
        LogWarning("application", "terminate error %d", platform::LastError());
    m_observer.SetAppState(m_failed.app, AppState::Wait);
    // From here the answer timer measures the wait for the process to end, and after that the
    // pause before the restart. StartThread sets it back to 5000 ms.
    m_answerTimer.Start(m_params.timeTerminateApp);
    return State::AwaitEnd;
}

CQVApplication::State CQVApplication::AwaitEnd()
{
    // Ended or out of time, the restart delay follows; running out of time is also reported to the
    // observer. Until one of the two happens, the thread watches the process's descriptor.
    if (m_failed.process->WaitProcessEnd(m_journal, m_endedByItself))
        LogInfo("application", "wait terminate ok");
    else if (m_answerTimer.IsExpired())
    {
        LogWarning("application", "wait terminate timeout");
        m_observer.NotifyNotTerminated(m_failed.app);
    }
    else
    {
        m_thread.WakeOnReadable(m_failed.process->GetDescriptor());
        return State::AwaitEnd;
    }
    m_answerTimer.Start(m_params.timeRestartApp);
    return State::RestartDelay;
}

CQVApplication::State CQVApplication::Restart()
{
    LogInfo("application", "wait for restart timeout");
    m_observer.SetAppState(m_failed.app, AppState::Restart);
    ClosePipe(); // the new process must not find this one
    if (m_failed.process->StartProcessInSession(m_journal, m_failed.app.path + " -restart"))
        LogInfo("application", "restart ok");
    else
        LogWarning("application", "restart error %d", platform::LastError());
    // The link is done whether or not the process started.
    return State::End;
}

void CQVApplication::End(const TApp& app)
{
    LogInfo("application", "end");
    ClosePipe();
    // Lets go of the link's hold on the process that was restarted.
    m_failed = {};
    m_observer.NotifyLinkEnd(app);
    // A request and not Stop, since this code runs on the very thread that is to end.
    m_thread.RequestStop();
}

} // namespace Monitor
