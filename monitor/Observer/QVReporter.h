// Holds the alerts that wait for the management service, and posts them to it in batches over HTTPS. They live in memory only.
// The observer owns it and steps it on its thread. Any thread may add an alert; the lock is taken last, and never held on the
// network.
#pragma once

#include "monitor/Observer/QVAlert.h"
#include "monitor/QVDateLog.h"
#include "monitor/QVParams.h"
#include "monitor/commonfiles/Network/Protocols/QVHTTPClient.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

namespace Monitor
{

class CQVReporter : public CQVObject
{
public:
    CQVReporter(const CQVParams& params, CQVDateLog& journal) : m_params(params), m_journal(journal) {}
    const char* GetClassName() const override { return "CQVReporter"; }

    void Add(TAlert alert);
    CQVVector<TAlert> GetAlerts() const; // oldest first

    // On `thread`, whose stop breaks off the exchange. Answers whether there is more to do at once.
    bool Step(CQVThread& thread);

private:
    enum class State
    {
        Idle,
        AwaitingAnswer,
        BackingOff
    };

    struct TQueued
    {
        TAlert alert;
        bool sent = false; // in the batch whose answer is awaited
        CQVTimeout retry;
    };

    void DropOldAlerts();
    bool IsAnyDue() const;
    State Post(CQVThread& thread);
    std::string TakeBatch();
    State AwaitAnswer(CQVThread& thread);
    void TakeStatus(int status);
    void RetryBatchAfter(int64_t delayMs);

    const CQVParams& m_params;
    CQVDateLog& m_journal;

    mutable CQVMutex m_lock;
    CQVList<TQueued> m_alerts;

    // The stepping thread's own.
    State m_state = State::Idle;
    CQVTimeout m_timer;
    CQVHTTPClient m_client;
};

} // namespace Monitor
