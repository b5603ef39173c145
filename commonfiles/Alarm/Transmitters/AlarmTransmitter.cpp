#include "Alarm/Transmitters/AlarmTransmitter.h"

#include "System/App/QVDico.h"
#include "System/JournalComment.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kWaitSliceMs = 250;
constexpr size_t kMaxAnswerSize = 128 * 1024;

struct TFailureText
{
    std::string_view journal;
    std::string_view log;
};

// Translated on display.
constexpr TFailureText kFailureTexts[] = {{"injoignable", "unreachable"}, {"sans réponse", "unanswered"}, {"refusée", "refused"}};

} // namespace

AlarmTransmitter::AlarmTransmitter(const AlarmSettings& settings, Queue& queue)
    : m_settings(settings), m_category(GetLogCategory(settings.type)), m_queue(queue)
{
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
    m_event = m_queue.Pop();
    if (m_event)
        QV_INFO(m_category, "new event type '%s' zone %s", m_event->GetCode().c_str(), m_event->GetZone().c_str());
    return HoldsEvent();
}

void AlarmTransmitter::GiveUp(int32_t attempts, Failure last)
{
    const TFailureText& text = kFailureTexts[static_cast<size_t>(last)];
    DropEvent(std::to_string(attempts) + " " + Translate(attempts == 1 ? "essai" : "essais") + ", " + Translate(text.journal),
              "after " + std::to_string(attempts) + " attempt(s), the last " + std::string(text.log));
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

// A connection that is lost, or was never made, does not shorten the wait: it is what spaces the attempts.
std::string AlarmTransmitter::AwaitAnswer(bool (*isComplete)(std::string_view))
{
    CQVBuffer answer;
    const auto hasNews = [&] { return answer.GetSize() < kMaxAnswerSize && m_socket->GetAvailable() > 0; };
    while (!isComplete(answer.GetText()) && !m_responseTimer.IsExpired() && !CQVThread::IsCurrentStopRequested())
    {
        const uint32_t waitMs = std::min(m_responseTimer.GetRemaining(), kWaitSliceMs);
        if (CQVThread::WaitUntil(m_socket->GetWakeSource(), hasNews, waitMs) == CQVThread::WaitResult::Ready)
            m_socket->AppendAvailable(answer);
    }
    return std::string(answer.GetText());
}
