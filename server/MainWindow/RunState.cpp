/*
 * Turns the flags and percentage given to each Advance call into a phase, and the phase into a
 * translated line. The phase lasts between calls, so the text depends on earlier calls as well as
 * the latest.
 */
#include "MainWindow/RunState.h"

#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/QVTime.h"

void TRunState::Advance(bool running, int buildProgress, bool onRescuePath, bool writeRefused)
{
    m_buildProgress = buildProgress;
    m_writeRefused = running && writeRefused;
    if (!running)
        m_phase = Phase::Stopped;
    else if (m_phase == Phase::Stopped)
        m_phase = Phase::Building;

    // This sees the phase set just above, so one call can go from Stopped through Building and
    // Started to OnRescuePath. The start time is stamped once a run, on leaving Building.
    if (m_phase == Phase::Building && buildProgress >= 100)
    {
        m_phase = Phase::Started;
        m_startTime = GetCurrentFileTime();
    }
    if (m_phase == Phase::Started && onRescuePath)
        m_phase = Phase::OnRescuePath;
}

std::string TRunState::GetText() const
{
    switch (m_phase)
    {
    case Phase::Stopped: break;
    case Phase::Building: return Translate("Construction de la base de données... ") + std::to_string(m_buildProgress) + "%";
    case Phase::Started:
        if (m_writeRefused)
            return Translate("Erreur d'écriture disque : l'enregistrement reprend dès que le disque l'accepte");
        return Translate("Démarré : ") + FormatShownDateTime(m_startTime);
    case Phase::OnRescuePath: return Translate("Erreur d'accès disque : enregistrement sur disque de secours !");
    }
    return Translate("Arrêté");
}
