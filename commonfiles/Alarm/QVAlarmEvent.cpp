#include "Alarm/QVAlarmEvent.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

void CQVAlarmEvent::SetState(bool set)
{
    m_state = set;
    m_code = set ? m_setCode : m_resetCode;
}

void CQVAlarmEvent::SaveTVX(CQVTVX& tree) const
{
    tree.AddString("ZONE", m_zone);
    tree.AddString("SET", m_setCode);
    tree.AddString("RESET", m_resetCode);
}

void CQVAlarmEvent::LoadTVX(CQVTVX& tree)
{
    tree.GetString("ZONE", m_zone);
    tree.GetString("SET", m_setCode);
    tree.GetString("RESET", m_resetCode);
}

void CQVAlarmEvent::SaveXML(CQVConfigFile& file) const
{
    file.AddString("zone", m_zone);
    file.AddString("set", m_setCode);
    file.AddString("reset", m_resetCode);
}

void CQVAlarmEvent::LoadXML(CQVConfigFile& file)
{
    file.GetString("zone", m_zone);
    file.GetString("set", m_setCode);
    file.GetString("reset", m_resetCode);
}
