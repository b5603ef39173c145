#include "Alarm/Transmitters/AlarmTransmitter.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kWaitSliceMs = 250;
constexpr size_t kMaxAnswerSize = 128 * 1024;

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

void AlarmTransmitter::DropEvent(std::string_view reason)
{
    const std::string name = m_event->GetAlertName();
    // The journal first: whoever reads the warning finds the record already written.
    JournalEvent("ALERT", kJournalChannel, "LOST",
                 Translate("Alerte non transmise") + " (" + std::string(kJournalChannel) + ") : " + name);
    QV_WARNING(m_category, "event type '%s' zone %s dropped %.*s", m_event->GetCode().c_str(), m_event->GetZone().c_str(),
               QV_TEXT(reason));
    m_event.reset();
}

bool AlarmTransmitter::OpenConnection(uint16_t port)
{
    if (m_socket.Create() && m_socket.Connect(port, m_settings.address, kConnectTimeoutMs))
        return true;
    m_socket.Close();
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
    const auto hasNews = [&] { return answer.GetSize() < kMaxAnswerSize && m_socket.GetAvailable() > 0; };
    while (!isComplete(answer.GetText()) && !m_responseTimer.IsExpired() && !CQVThread::IsCurrentStopRequested())
    {
        const uint32_t waitMs = std::min(m_responseTimer.GetRemaining(), kWaitSliceMs);
        if (CQVThread::WaitUntil(m_socket.GetWakeSource(), hasNews, waitMs) == CQVThread::WaitResult::Ready)
            m_socket.AppendAvailable(answer);
    }
    m_socket.Close();
    return std::string(answer.GetText());
}
