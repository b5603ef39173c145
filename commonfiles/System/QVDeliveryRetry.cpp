#include "System/QVDeliveryRetry.h"

#include "System/App/QVDico.h"
#include "System/JournalComment.h"
#include "System/Log.h"
#include "System/Thread/QVThread.h"

#include <algorithm>
#include <utility>

// In French for the journal, which translates it, and in English for the diagnostic log.
struct CQVDeliveryRetry::TReason
{
    std::string_view journal;
    std::string_view log;
};

namespace
{

// Translated on display.
constexpr CQVDeliveryRetry::TReason kRefused{"refusée", "refused"};
constexpr CQVDeliveryRetry::TReason kUnreachable{"injoignable 10 min", "peer unreachable for 10 minutes"};

// Every wait of an attempt ends on the stop, so a silence or a lost connection then is the stop's doing, not the peer's.
bool IsCutShort(CQVDeliveryRetry::Outcome outcome)
{
    using enum CQVDeliveryRetry::Outcome;
    return (outcome == Unreachable || outcome == Unanswered) && CQVThread::IsCurrentStopRequested();
}

} // namespace

bool CQVDeliveryRetry::KeepsAfter(Outcome outcome, std::string_view alert, std::string_view target, std::string_view detail)
{
    if (IsCutShort(outcome))
        return true;
    switch (outcome)
    {
    case Outcome::Unanswered:
        if (!std::exchange(m_sentUnanswered, true))
            break;
        QV_WARNING(m_logCategory, "'%.*s' sent twice, counted as delivered : its answer never came", QV_TEXT(alert));
        [[fallthrough]];
    case Outcome::Delivered:
        m_pace.Reset();
        EndAlert();
        return false;
    case Outcome::Refused:
        if (++m_refusals < m_refusalLimit)
            break;
        ReportLost(alert, target, kRefused, CountRefusals(detail, Translate("essais")), CountRefusals(detail, "attempts"));
        EndAlert();
        return false;
    case Outcome::Unreachable: break;
    }

    if (!m_giveUp)
        m_giveUp.emplace(kGiveUpMs);
    if (m_giveUp->IsExpired())
    {
        ReportLost(alert, target, kUnreachable, detail, detail);
        EndAlert();
        return false;
    }
    // The last attempt falls on the tenth minute itself.
    const uint32_t pauseMs = std::min(m_pace.Next(), m_giveUp->GetRemaining());
    m_pause.Start(pauseMs);
    QV_INFO(m_logCategory, "'%.*s' tried again in %u ms", QV_TEXT(alert), pauseMs);
    return true;
}

void CQVDeliveryRetry::Forget()
{
    m_pace.Reset();
    m_pause = {};
    EndAlert();
}

void CQVDeliveryRetry::EndAlert()
{
    m_giveUp.reset();
    m_sentUnanswered = false;
    m_refusals = 0;
}

// A peer that may refuse more than once is told by how often it did: "5 essais" in the journal, "5 attempts" in the warning.
std::string CQVDeliveryRetry::CountRefusals(std::string_view detail, std::string_view attempts) const
{
    if (m_refusalLimit == 1)
        return std::string(detail);
    const std::string count = std::to_string(m_refusals) + " " + std::string(attempts);
    return detail.empty() ? count : count + ", " + std::string(detail);
}

void CQVDeliveryRetry::ReportLost(std::string_view alert, std::string_view target, const TReason& reason,
                                  std::string_view journalDetail, std::string_view logDetail) const
{
    const auto bracket = [](std::string_view detail) { return detail.empty() ? "" : " (" + std::string(detail) + ")"; };
    // The journal first: whoever reads the warning finds the record already written.
    JournalLostAlert(m_channel, alert, target, Translate(reason.journal) + bracket(journalDetail));
    QV_WARNING(m_logCategory, "'%.*s' dropped : %.*s%s, to %.*s", QV_TEXT(alert), QV_TEXT(reason.log), bracket(logDetail).c_str(),
               QV_TEXT(target));
}
