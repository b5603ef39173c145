/*
 * Sends alarm events, cyclic tests and line supervision to the centre and sorts each answer into a
 * result. Step does at most one of these jobs a call: it hears late answers first, supervises only
 * while no event is held, and otherwise transmits the held event, the next one or a cyclic test.
 * Events and supervision share Exchange, but only an event's result goes on to EndAttempt.
 * OnSettled then moves the sequence number on, while supervision leaves it alone.
 */
#include "Alarm/Transmitters/SIATransmitter.h"

#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"

#include <tuple>

namespace
{

constexpr int32_t kLastSequence = 9999;
// Outside the 1 to 9999 that events run through, so supervision uses up no event number.
constexpr int32_t kSupervisionSequence = 0;
constexpr size_t kChecksumEnd = 5; // a line feed and four digits

bool IsComplete(std::string_view answer)
{
    return Contains(answer, "\r");
}

// The answer up to its CR, without its checksum.
std::string_view WithoutChecksum(std::string_view answer)
{
    // Without a CR, find gives npos, and npos + 1 wraps to 0: the answer becomes empty. The min
    // below then keeps substr from throwing on fewer than five characters.
    answer = answer.substr(0, answer.find('\r') + 1);
    return answer.substr(std::min(kChecksumEnd, answer.size()));
}

bool IsAcknowledged(std::string_view answer)
{
    return IsComplete(answer) && Contains(WithoutChecksum(answer), "\"ACK\"");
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
    if (HearLateAnswers())
        return true;
    // An event that waits for its retry holds supervision back, even when the timer has expired.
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
    // Step asks for a test only when TakeEvent gave nothing, so real events go first and the
    // expired timer waits for its turn.
    if (m_settings.cyclicMs == 0 || !m_cyclicTimer.IsExpiredRestart())
        return false;
    QV_INFO(m_category, "cyclic event type '%s'", m_settings.cyclicCode.c_str());
    CQVAlarmEvent test;
    test.SetSetCode(m_settings.cyclicCode);
    test.SetState(true);
    HoldEvent(std::move(test));
    return true;
}

void SIATransmitter::Transmit()
{
    const auto frame = BuildSIAFrame(MakeHeader(m_sequence), m_settings.format, *m_event);
    // Another attempt would fail in the same way, so the event is dropped instead of blocking
    // those behind it.
    if (!frame)
    {
        DropEvent(Translate("trame impossible"), ": unknown format or frame too long");
        return;
    }

    const Result result = Exchange(*frame, "send event request", "receive response");
    EndAttempt(result, {IsComplete, IsAcknowledged});
}

// An event sent again keeps its number, so that the centre can tell it from the next one.
void SIATransmitter::OnSettled()
{
    // Runs 1 to 9999 and never gives 0: 9998 becomes 9999, and 9999 % 9999 + 1 is 1.
    m_sequence = m_sequence % kLastSequence + 1;
}

void SIATransmitter::Supervise()
{
    if (const auto frame = BuildSIASupervisionFrame(MakeHeader(kSupervisionSequence)))
        std::ignore = Exchange(*frame, "send supervision request", "receive supervision response");
    // Exchange leaves the connection open, and no EndAttempt follows here to deal with it. The
    // timer restarts after a failure too, so a dead line is tried once an interval and not at
    // every step.
    m_socket->Close();
    m_supervisionTimer.Restart();
}

SIAHeader SIATransmitter::MakeHeader(int32_t sequence) const
{
    return {sequence, m_settings.account, GetCurrentFileTime()};
}

AlarmTransmitter::Result SIATransmitter::Exchange(std::string_view frame, const char* sendLine, const char* receiveLine)
{
    if (!ConnectToCentre())
        return Result::Unreachable;
    m_responseTimer.Start(kResponseTimeoutMs);
    if (m_socket->SendText(frame))
    {
        QV_INFO(m_category, "%s", sendLine);
        QV_DEBUG(m_category, "%s", ShowLineEnds(frame).c_str());
    }
    const std::string answer = AwaitAnswer(IsComplete);
    // A failed send also ends here, since no complete answer follows it. The socket's error state
    // tells a broken line from a centre that stayed silent.
    if (!IsComplete(answer))
        return m_socket->HasError() ? Result::Unreachable : Result::Unanswered;
    QV_INFO(m_category, "%s", receiveLine);
    QV_DEBUG(m_category, "%s", ShowLineEnds(WithoutChecksum(answer)).c_str());
    return IsAcknowledged(answer) ? Result::Acknowledged : Result::Refused;
}
