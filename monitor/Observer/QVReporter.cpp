/*
 * Runs the exchange with the manager as a small state machine that the owning thread drives
 * through Step. From Idle, a due alert leads to a connection and a posted batch, then to waiting
 * for the answer, and back to Idle; a failed connection leads to a pause first. Each queued alert
 * carries a sent flag that ties it to the batch under way, and a retry time that says when it may
 * go out. The answer decides whether the flagged alerts are removed or made to wait. The queue is
 * shared under the lock, while the state, the timer and the client belong to the stepping thread.
 */
#include "monitor/Observer/QVReporter.h"

#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVJSON.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{

constexpr int64_t kAnswerTimeoutMs = 60'000;
constexpr int64_t kBackOffMs = 60'000;
constexpr int64_t kPostponeMs = 86'400'000;
constexpr int kMostEventsInBatch = 11;
constexpr int kPaymentRequired = 402;

void Describe(const TAlert& alert, CQVJSONNode& object)
{
    object.AddString("type", alert.GetTypeName());
    object.AddNumber("id_app", alert.id_app);
    object.AddNumber("id_brand", alert.id_brand);
    object.AddString("app_arch", alert.app_arch);
    object.AddString("version", alert.version);
    object.AddNumber("code", static_cast<int>(alert.code));
    // Optional fields are left out when they have no value, so the manager has to accept their
    // absence.
    if (!alert.guid.empty())
        object.AddString("guid", alert.guid);
    if (!alert.value.empty())
        object.AddString("value", alert.value);
    if (alert.code_2 != TAlert::kNoSecondCode)
        object.AddNumber("code_2", alert.code_2);
    if (alert.code == AlertCode::MachineInformation) // and so the memory event, which shares its number
    {
        CQVJSONNode& machine = object.AddObject("machine_information");
        machine.AddString("p1", alert.machine_information.p1);
        machine.AddString("p2", alert.machine_information.p2);
        CQVJSONNode& addresses = machine.AddArray("mac");
        // Elements of an array have no key, hence the empty first argument.
        for (const std::string& address : alert.machine_information.mac)
            addresses.AddString({}, address);
    }
    object.AddString("date", CQVDateTime::FormatStyle(alert.date, DateStyle::Report));
}

} // namespace

void CQVReporter::Add(TAlert alert)
{
    const CQVAutoMutex guard(m_lock);
    m_alerts.push_back({std::move(alert)});
}

CQVVector<TAlert> CQVReporter::GetAlerts() const
{
    const CQVAutoMutex guard(m_lock);
    CQVVector<TAlert> alerts;
    for (const TQueued& queued : m_alerts)
        alerts.push_back(queued.alert);
    return alerts;
}

// Each call handles one state and answers whether it changed. A batch just posted gives true, so
// the caller comes back at once to look for the answer; a wait that goes on gives false.
bool CQVReporter::Step(CQVThread& thread)
{
    const State previous = m_state;
    switch (m_state)
    {
    case State::Idle:
        // Old alerts are dropped only while idle, so a batch in transit stays whole until its
        // answer is dealt with. Without a manager host, this is what keeps the queue from growing
        // forever.
        DropOldAlerts();
        if (!m_params.managerHost.empty() && IsAnyDue())
            m_state = Post(thread);
        break;
    case State::AwaitingAnswer: m_state = AwaitAnswer(thread); break;
    case State::BackingOff: m_state = m_timer.IsExpired() ? State::Idle : State::BackingOff; break;
    }
    return m_state != previous;
}

void CQVReporter::DropOldAlerts()
{
    const FileTime now = GetSystemFileTime();
    const CQVAutoMutex guard(m_lock);
    m_alerts.remove_if(
        [&](const TQueued& queued) { return queued.alert.date + m_params.timeKeepAlert * kFileTimeMillisecond < now; });
}

bool CQVReporter::IsAnyDue() const
{
    const CQVAutoMutex guard(m_lock);
    return std::ranges::any_of(m_alerts, &CQVTimeout::IsExpired, &TQueued::retry);
}

CQVReporter::State CQVReporter::Post(CQVThread& thread)
{
    LogInfo("monitor", "connection to manager");
    m_client.UseTLS(m_params.managerCAFile);
    // Lets a stop of the thread break off the connection, the sending and the reading, which could
    // otherwise block it.
    m_client.GetSocket().SetInterrupt(thread.GetStopDescriptor());
    if (!m_client.Connect(m_params.managerHost, m_params.managerPort))
    {
        LogWarning("monitor", "manager connection failed");
        // The same timer serves the pause and the wait for an answer, as the two states exclude
        // each other. No alert has been marked as sent yet, so nothing has to be undone here.
        m_timer.Start(kBackOffMs);
        if (!thread.IsStopRequested())
            m_journal.Add(CQVDateLog::kMonitor, "-> manager connection error");
        return State::BackingOff;
    }

    // A send that fails ends as an answer that never comes.
    const std::string body = TakeBatch();
    LogInfo("monitor", "send alerts to manager");
    // Started before the sending, so the 60 seconds cover the transfer as well as the wait.
    m_timer.Start(kAnswerTimeoutMs);
    m_client.SendPost("/put.awp", "application/json", body.size(), "Accept-Version: 1.0\r\n");
    m_client.SendText(body);
    return State::AwaitingAnswer;
}

// Events travel together; a cyclic alert travels alone.
std::string CQVReporter::TakeBatch()
{
    CQVJSON batch(CQVJSON::Type::Array);
    int events = 0;
    const CQVAutoMutex guard(m_lock);
    for (TQueued& queued : m_alerts)
    {
        const bool cyclic = queued.alert.type == AlertType::Cyclic;
        // Alerts that are skipped keep their place. With an event, a cyclic alert and another
        // event queued, the first batch takes both events and the cyclic alert goes in a later
        // one; a due cyclic alert at the front goes out at once, by itself.
        if (!queued.retry.IsExpired() || (cyclic && events > 0))
            continue;
        queued.sent = true;
        Describe(queued.alert, batch.AddObject());
        // The counter moves only for events, because a cyclic alert ends the loop before the
        // increment is evaluated. The eleventh event closes the batch.
        if (cyclic || ++events == kMostEventsInBatch)
            break;
    }
    return batch.Serialize();
}

CQVReporter::State CQVReporter::AwaitAnswer(CQVThread& thread)
{
    // The status is all that is used of the answer, so the connection is closed without reading a
    // body. When time runs out, the batch is due again without delay.
    if (const auto head = m_client.ReadHeader())
        TakeStatus(CQVHTTPClient::GetStatusCode(*head));
    else if (m_timer.IsExpired())
        RetryBatchAfter(0);
    else
    {
        thread.WakeOnReadable(m_client.GetSocket().GetReadDescriptor());
        return State::AwaitingAnswer;
    }
    m_client.Disconnect();
    return State::Idle;
}

// Status 402 keeps the batch and postpones it by a day. With every other status, a 500 as much as
// a 200, the batch leaves the queue, and an error is noted in the journal.
void CQVReporter::TakeStatus(int status)
{
    if (status >= 200 && status <= 299)
        LogInfo("monitor", "manager response successfull %d", status);
    else
    {
        LogWarning("monitor", "manager response error %d", status);
        m_journal.Add(CQVDateLog::kMonitor, "manager request error code " + IntToString(status));
    }

    if (status == kPaymentRequired)
    {
        LogInfo("monitor", "delay sended alerts");
        return RetryBatchAfter(kPostponeMs);
    }
    LogInfo("monitor", "remove sended alerts");
    const CQVAutoMutex guard(m_lock);
    // Alerts that other threads added during the exchange have the flag unset and stay for the
    // next batch.
    m_alerts.remove_if([](const TQueued& queued) { return queued.sent; });
}

void CQVReporter::RetryBatchAfter(int64_t delayMs)
{
    const CQVAutoMutex guard(m_lock);
    for (TQueued& queued : m_alerts)
        if (std::exchange(queued.sent, false))
            queued.retry.Start(delayMs);
}

} // namespace Monitor
