/*
 * Copies the set or reset code into the code to send, so later code changes need another SetState.
 */
#include "Alarm/QVAlarmEvent.h"

void CQVAlarmEvent::SetState(bool set)
{
    m_state = set;
    m_code = set ? m_setCode : m_resetCode;
}

void CQVAlarmEvent::Exchange(SettingsArchive& archive)
{
    archive.Value({"ZONE", "zone"}, m_zone);
    archive.Value({"SET", "set"}, m_setCode);
    archive.Value({"RESET", "reset"}, m_resetCode);
}
