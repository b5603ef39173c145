#include "Alarm/Transmitters/SIATransmitter.h"

#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"

namespace
{

constexpr int32_t kLastSequence = 9999;
constexpr int32_t kSupervisionSequence = 0;
constexpr size_t kChecksumEnd = 5; // a line feed and four digits

bool IsComplete(std::string_view answer)
{
    return Contains(answer, "\r");
}

std::string ShowLineEnds(std::string_view frame)
{
    return ReplaceAll(ReplaceAll(frame, "\n", "<LF>"), "\r", "<CR>");
}

} // namespace

SIATransmitter::SIATransmitter(const AlarmSettings& settings, Queue& queue)
    : AlarmTransmitter(settings, queue), m_supervisionTimer(static_cast<uint32_t>(settings.keepAliveMs)),
      m_cyclicTimer(static_cast<uint32_t>(settings.cyclicMs))
{
}

bool SIATransmitter::Step()
{
    if (!HoldsEvent() && m_settings.keepAliveMs != 0 && m_supervisionTimer.IsExpired())
        Supervise();
    else if (!IsRetryDue())
        return false;
    else if (TakeEvent() || TakeCyclicTest())
        Transmit();
    else
        return false;
    return true;
}

bool SIATransmitter::TakeCyclicTest()
{
    if (m_settings.cyclicMs == 0 || !m_cyclicTimer.IsExpiredRestart())
        return false;
    QV_INFO(m_category, "cyclic event type '%s'", m_settings.cyclicCode.c_str());
    m_event.emplace();
    m_event->SetSetCode(m_settings.cyclicCode);
    m_event->SetState(true);
    return true;
}

void SIATransmitter::Transmit()
{
    const auto frame = BuildSIAFrame(MakeHeader(m_sequence), m_settings.format, *m_event);
    if (!frame)
    {
        DropEvent(Translate("trame impossible"), ": unknown format or frame too long");
        return;
    }

    Result result = Result::Refused;
    if (Contains(Exchange(*frame, "send event request", "receive response", result), "\"ACK\""))
        result = Result::Acknowledged;
    if (Conclude(result))
        NextSequence();
}

// An event sent again keeps its number, so that the centre can tell it from the next one.
void SIATransmitter::NextSequence()
{
    m_sequence = m_sequence % kLastSequence + 1;
}

void SIATransmitter::Supervise()
{
    Result result = Result::Refused;
    if (const auto frame = BuildSIASupervisionFrame(MakeHeader(kSupervisionSequence)))
        Exchange(*frame, "send supervision request", "receive supervision response", result);
    m_supervisionTimer.Restart();
}

SIAHeader SIATransmitter::MakeHeader(int32_t sequence) const
{
    return {sequence, m_settings.account, GetCurrentFileTime()};
}

std::string SIATransmitter::Exchange(std::string_view frame, const char* sendLine, const char* receiveLine, Result& result)
{
    if (!ConnectToCentre())
    {
        result = Result::Unreachable;
        return {};
    }
    m_responseTimer.Start(kResponseTimeoutMs);
    if (m_socket->SendText(frame))
    {
        QV_INFO(m_category, "%s", sendLine);
        QV_DEBUG(m_category, "%s", ShowLineEnds(frame).c_str());
    }
    std::string answer = AwaitAnswer(IsComplete);
    const bool lost = m_socket->HasError();
    m_socket->Close();
    result = IsComplete(answer) ? Result::Refused : lost ? Result::Unreachable : Result::Unanswered;
    if (!IsComplete(answer))
        return {};
    answer.resize(answer.find('\r') + 1);
    answer.erase(0, kChecksumEnd);
    QV_INFO(m_category, "%s", receiveLine);
    QV_DEBUG(m_category, "%s", ShowLineEnds(answer).c_str());
    return answer;
}
