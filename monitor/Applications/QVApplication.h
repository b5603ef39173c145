// The link to one managed application, over the pipe "manager-" + its id. While the observer says that the application runs, the
// link's thread polls its figures; when it stops answering, the link ends its process, starts it again, and is done.
// The manager owns it, and one thread at a time gives it orders; it stops the link before it lets it go, so that the pipe is
// closed and said so. The descriptor has a lock, which is held alone.
#pragma once

#include "monitor/Observer/QVAppStat.h"
#include "monitor/Watchdog/QVProcess.h"
#include "monitor/commonfiles/System/IO/QVPipe.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

namespace Monitor
{

class CQVObserver;
struct CQVParams;

// A descriptor and, when it names a process, the kernel's proof of it. Without that proof nothing is ended or restarted.
struct TVerifiedApp
{
    TApp app;
    std::shared_ptr<const CQVProcess> process;
};

class CQVApplication : public CQVObject
{
public:
    // `described.app.owner` is the user who asks for the link. An application that is identified is installed in the observer.
    CQVApplication(const CQVParams& params, CQVDateLog& journal, CQVObserver& observer, const std::string& id,
                   const TVerifiedApp& described);
    const char* GetClassName() const override { return "CQVApplication"; }

    const std::string& GetId() const { return m_id; }
    uint32_t GetOwner() const { return m_owner; }
    TApp GetDescriptor() const { return GetVerified().app; }
    void SetDescriptor(const TVerifiedApp& described);

    // Each begins afresh on a new pipe, and answers false when that cannot be made.
    [[nodiscard]] bool Start(Origin origin);
    bool Load(const TVerifiedApp& described);
    bool Reconnect(const TVerifiedApp& described);
    bool Reconnect() { return Reconnect(GetVerified()); }

    void Stop();
    void Wake() const { m_thread.Wake(); } // the observer's view of the application has changed

private:
    enum class State
    {
        Identification,
        Ready,
        Send,
        AwaitAnswer,
        RetryPause,
        Terminate,
        AwaitEnd,
        RestartDelay,
        End
    };

    TVerifiedApp GetVerified() const;
    bool CreatePipe();
    void ClosePipe();
    bool StartThread();

    void AcceptClient(const TApp& app);
    bool IsExpectedClient(const CQVPipeConnection& client, const TApp& app) const;
    bool WriteMessage(const std::string& text);
    std::optional<std::string> ReadMessage(uint32_t longest);

    bool Run();
    State Advance(const TVerifiedApp& described);
    State Identify(const TApp& known);
    State ChoosePoll(const TApp& app);
    State Send();
    State AwaitAnswer(const TApp& app);
    State TakeAnswer(const TApp& app, std::string_view body);
    State Terminate(const TVerifiedApp& described);
    State AwaitEnd();
    State Restart();
    void End(const TApp& app);
    int GetSendStep() const;

    const CQVParams& m_params;
    CQVDateLog& m_journal;
    CQVObserver& m_observer;
    const std::string m_id;
    std::atomic<uint32_t> m_owner;

    mutable CQVMutex m_lock;
    TVerifiedApp m_described;

    // The thread's own while it runs.
    Origin m_origin = Origin::StartedByHand;
    State m_state = State::End;
    CQVPipe m_pipe;
    std::unique_ptr<CQVPipeConnection> m_client;
    Poll m_poll = Poll::Ping;
    int m_layout = 1;
    CQVTimeout m_answerTimer;
    CQVTimeout m_retryTimer;
    std::array<CQVTimeout, kPollCount> m_pollTimers;
    TVerifiedApp m_failed; // what is being restarted, whatever descriptor comes meanwhile
    bool m_endedByItself = false;

    CQVThread m_thread{"CQVApplication - " + m_id, [this] { return Run(); }};
};

} // namespace Monitor
