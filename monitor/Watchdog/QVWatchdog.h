// Watches one registered program over a pipe of its own: "PING" every 5 s, "OK" within 5 s. When the answer is wrong or missing
// it ends the process and starts it again, and is done once a process of the program has registered afresh: the one that it
// started, or another in its place. A start that fails, or a process that ends before any has registered, is tried again later
// and later (CQVWatchedPrograms).
// The registration pipe's thread makes, stops and deletes it; everything else runs on its own thread.
#pragma once

#include "monitor/Watchdog/QVProcess.h"
#include "monitor/Watchdog/QVWatchedPrograms.h"
#include "monitor/commonfiles/System/IO/QVPipe.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

namespace Monitor
{

inline constexpr const char* kRegistrationPipe = "tovumonitor-v2";

class CQVWatchdog : public CQVObject
{
public:
    // `sender` sent the registration, and is the only process that the watchdog will talk to.
    CQVWatchdog(CQVDateLog& journal, CQVWatchedPrograms& watched, uint32_t registrationId, const platform::PipePeer& sender);
    const char* GetClassName() const override { return "CQVWatchdog"; }

    [[nodiscard]] bool Start();
    void Stop(); // the program has unregistered

    uint32_t GetRegistrationId() const { return m_registrationId; }
    uint32_t GetOwner() const { return m_process.GetUser(); }
    bool HasEnded() const { return m_state == State::Ended; }

private:
    enum class State
    {
        AwaitingDetails,
        Idle,
        AwaitingAnswer,
        AwaitingEnd,
        Delaying, // the next start
        AwaitingRegistration,
        Ended
    };

    bool Run();
    State Advance();
    State AwaitDetails();
    State CheckDetails(std::string_view commandLine);
    State Ping();
    State AwaitAnswer();
    State Terminate();
    State AwaitEnd();
    State StartAgain();
    State AwaitRegistration();
    State Delay(int64_t delayMs);
    bool IsReplaced();
    CQVWatchedPrograms::TKey GetKey() const { return {m_process.GetUser(), m_commandLine}; }
    void AddToJournal(const char* what);
    void Tell(uint32_t application, const std::string& text); // in the journal, or the trace log while the program fails

    CQVDateLog& m_journal;
    CQVWatchedPrograms& m_watched;
    const uint32_t m_registrationId;
    const CQVProcess m_process;
    std::atomic<State> m_state = State::AwaitingDetails;
    CQVTimeout m_timer;
    CQVPipe m_pipe;
    std::unique_ptr<CQVPipeConnection> m_client;
    std::optional<std::string> m_claimedIds; // the process id and the session id, as the client tells them
    std::string m_commandLine;
    bool m_endedByItself = false;
    bool m_quiet = false;               // the program is failing, and the journal has said so
    uint64_t m_registrationsBefore = 0; // when the program went down
    std::optional<platform::Process> m_started;
    uint32_t m_startedId = 0;
    bool m_startedHasEnded = false;
    CQVThread m_thread{"CQVWatchdog", [this] { return Run(); }};
};

} // namespace Monitor
