#include "System/QVDeliveryRetry.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"

#include <algorithm>
#include <utility>

bool CQVDeliveryRetry::KeepsAfter(Outcome outcome, std::string_view alert)
{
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
        ReportLost(alert, "refused");
        EndAlert();
        return false;
    case Outcome::Unreachable: break;
    }

    if (!m_giveUp)
        m_giveUp.emplace(kGiveUpMs);
    if (m_giveUp->IsExpired())
    {
        ReportLost(alert, "peer unreachable for 10 minutes");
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
}

void CQVDeliveryRetry::ReportLost(std::string_view alert, std::string_view reason) const
{
    // The journal first: whoever reads the warning finds the record already written.
    JournalEvent("ALERT", m_channel, "LOST",
                 Translate("Alerte non transmise") + " (" + std::string(m_channel) + ") : " + std::string(alert));
    QV_WARNING(m_logCategory, "'%.*s' dropped : %.*s", QV_TEXT(alert), QV_TEXT(reason));
}
