#include "Alarm/Transmitters/AlarmTransmitter.h"

#include "System/JournalComment.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kWaitSliceMs = 250;
constexpr size_t kMaxAnswerSize = 128 * 1024;

} // namespace

AlarmTransmitter::AlarmTransmitter(const AlarmSettings& settings, Queue& queue)
    : m_settings(settings), m_category(GetLogCategory(settings.type)), m_queue(queue), m_retry(m_category, kJournalChannel)
{
    m_retry.SetRefusalLimit(settings.maxAttempts);
}

std::string_view AlarmTransmitter::GetLogCategory(AlarmType type)
{
    switch (type)
    {
    case AlarmType::PFIG: return "pfig";
    case AlarmType::SIA: return "sia";
    case AlarmType::IMMIX: return "immix";
    default: return "alarm";
    }
}

bool AlarmTransmitter::TakeEvent()
{
    if (m_event)
        return true;
    std::optional<CQVAlarmEvent> event = m_queue.Pop();
    if (!event)
        return false;
    QV_INFO(m_category, "new event type '%s' zone %s", event->GetCode().c_str(), event->GetZone().c_str());
    HoldEvent(*std::move(event));
    return true;
}

void AlarmTransmitter::HoldEvent(CQVAlarmEvent event)
{
    m_event = std::move(event);
    ++m_eventSerial;
}

bool AlarmTransmitter::IsRetryDue() const
{
    if (m_retry.IsDue())
        return true;
    if (CQVThread* thread = CQVThread::Current())
        thread->WakeWithinClock(m_retry.GetRemaining());
    return false;
}

// A centre acknowledges what it has taken, so one that stayed silent has not taken the event, and it is sent again.
bool AlarmTransmitter::Conclude(Result result)
{
    using enum CQVDeliveryRetry::Outcome;
    return Settle(result == Result::Acknowledged ? Delivered : result == Result::Refused ? Refused : Unreachable);
}

bool AlarmTransmitter::Settle(CQVDeliveryRetry::Outcome outcome)
{
    if (m_retry.KeepsAfter(outcome, m_event->GetAlertName(), GetTarget()))
        return false;
    m_event.reset();
    OnSettled();
    return true;
}

// The connection ends only once the event is settled, so that a centre that sees it end finds the link moved on.
void AlarmTransmitter::EndAttempt(Result result, AnswerForm form)
{
    if (result == Result::Unanswered)
        KeepForLateAnswer(form);
    if (result == Result::Acknowledged || !HearLateAnswers() || HoldsEvent())
        Conclude(result);
    m_socket->Close();
}

void AlarmTransmitter::KeepForLateAnswer(AnswerForm form)
{
    if (m_late.size() == kMaxLateAnswers)
        m_late.pop_front();
    m_late.push_back({std::exchange(m_socket, std::make_unique<CQVSocket>()), form, m_eventSerial, m_event->GetAlertName()});
}

bool AlarmTransmitter::HearLateAnswers()
{
    bool heard = false;
    for (auto late = m_late.begin(); late != m_late.end();)
    {
        late->socket->AppendAvailable(late->answer);
        const std::string_view answer = late->answer.GetText();
        const bool complete = late->form.isComplete(answer);
        if (!complete && !late->socket->HasError() && !late->expiry.IsExpired())
        {
            ++late;
            continue;
        }
        if (late->form.isAcknowledged(answer))
        {
            heard = true;
            if (HoldsEvent() && late->event == m_eventSerial)
            {
                QV_INFO(m_category, "late acknowledgement of event '%s'", late->alert.c_str());
                Conclude(Result::Acknowledged);
            }
            else
            {
                QV_INFO(m_category, "late acknowledgement of event '%s', which was already given up or delivered",
                        late->alert.c_str());
            }
        }
        late->socket->Close();
        late = m_late.erase(late);
    }
    return heard;
}

void AlarmTransmitter::DropEvent(std::string_view journalReason, std::string_view logReason)
{
    const std::string target = GetTarget();
    // The journal first: whoever reads the warning finds the record already written.
    JournalLostAlert(kJournalChannel, m_event->GetAlertName(), target, journalReason);
    QV_WARNING(m_category, "event type '%s' zone %s to %s dropped %.*s", m_event->GetCode().c_str(), m_event->GetZone().c_str(),
               target.c_str(), QV_TEXT(logReason));
    m_event.reset();
}

std::string AlarmTransmitter::GetTarget() const
{
    return m_settings.address + ":" + std::to_string(m_settings.port);
}

bool AlarmTransmitter::OpenConnection(uint16_t port)
{
    if (m_socket->Create() && m_socket->Connect(port, m_settings.address, kConnectTimeoutMs))
        return true;
    m_socket->Close();
    return false;
}

bool AlarmTransmitter::ConnectToCentre()
{
    QV_INFO(m_category, "connection to %s:%d", m_settings.address.c_str(), m_settings.port);
    const bool connected = OpenConnection(m_settings.port);
    QV_INFO(m_category, "%s", connected ? "connected" : "connection failed");
    return connected;
}

std::string AlarmTransmitter::AwaitAnswer(bool (*isComplete)(std::string_view))
{
    CQVBuffer answer;
    const auto hasNews = [&] {
        return answer.GetSize() < kMaxAnswerSize && (m_socket->GetAvailable() > 0 || m_socket->HasError());
    };
    while (!isComplete(answer.GetText()) && !m_responseTimer.IsExpired() && !CQVThread::IsCurrentStopRequested())
    {
        // Asked before the bytes are taken, or the last of them could slip in between.
        if (m_socket->HasError() && m_socket->GetAvailable() == 0)
            break;
        const uint32_t waitMs = std::min(m_responseTimer.GetRemaining(), kWaitSliceMs);
        if (CQVThread::WaitUntil(m_socket->GetWakeSource(), hasNews, waitMs) == CQVThread::WaitResult::Ready)
            m_socket->AppendAvailable(answer);
    }
    return std::string(answer.GetText());
}
