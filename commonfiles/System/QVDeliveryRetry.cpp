#include "System/QVDeliveryRetry.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"

#include <algorithm>

bool CQVDeliveryRetry::KeepsAfter(Outcome outcome, std::string_view alert)
{
    switch (outcome)
    {
    case Outcome::Delivered:
        m_pace.Reset();
        m_giveUp.reset();
        return false;
    case Outcome::Refused:
        ReportLost(alert, "refused");
        m_giveUp.reset();
        return false;
    case Outcome::Unreachable: break;
    }

    if (!m_giveUp)
        m_giveUp.emplace(kGiveUpMs);
    if (m_giveUp->IsExpired())
    {
        ReportLost(alert, "peer unreachable for 10 minutes");
        m_giveUp.reset();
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
    m_giveUp.reset();
}

void CQVDeliveryRetry::ReportLost(std::string_view alert, std::string_view reason) const
{
    QV_WARNING(m_logCategory, "'%.*s' dropped : %.*s", QV_TEXT(alert), QV_TEXT(reason));
    JournalEvent("ALERT", m_channel, "LOST",
                 Translate("Alerte non transmise") + " (" + std::string(m_channel) + ") : " + std::string(alert));
}
