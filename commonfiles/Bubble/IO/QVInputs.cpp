#include "Bubble/IO/QVInputs.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

CQVInputLogic::CQVInputLogic()
{
    SetKeyword("input");
    SetFlag(kInput);
}

bool CQVInputLogicMono::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    const int32_t rest = ThroughPolarity(0);
    if ((m_value != 0) == (rest != 0))
        return false;
    m_value = rest;
    m_rawValue = 0;
    return true;
}

CQVInputVirtual::CQVInputVirtual() : CQVInputBistable(true)
{
    SetKeyword("vinput");
    SetFlag(kVirtual);
}

void CQVInputVirtual::CopySettings(const CQVIOBasic& source)
{
    CQVInputBistable::CopySettings(source);
    if (const auto* input = dynamic_cast<const CQVInputVirtual*>(&source))
        SetBistable(input->IsBistable());
}

void CQVInputVirtual::LoadTVX(CQVTVX& tree)
{
    CQVInputBistable::LoadTVX(tree);
    SetBistable(tree.GetIntOr("BISTABLE", IsBistable()));
}

void CQVInputVirtual::SaveTVX(CQVTVX& tree) const
{
    CQVInputBistable::SaveTVX(tree);
    tree.AddInt("BISTABLE", IsBistable());
}

void CQVInputVirtual::SaveXML(CQVConfigFile& file) const
{
    CQVInputBistable::SaveXML(file);
    file.AddInt("bistable", IsBistable());
}

void CQVInputVirtual::LoadXML(CQVConfigFile& file)
{
    CQVInputBistable::LoadXML(file);
    SetBistable(file.GetIntOr("bistable", IsBistable()));
}

void CQVInputLinked::SetLinkID(std::string_view id)
{
    const std::lock_guard lock(m_mutex);
    m_linkID = id;
}

std::string CQVInputLinked::GetLinkID() const
{
    const std::lock_guard lock(m_mutex);
    return m_linkID;
}

void CQVInputLinked::LoadTVX(CQVTVX& tree)
{
    CQVInputBistable::LoadTVX(tree);
    SetLinkID(tree.GetStringOr("LINK_ID", GetLinkID()));
    SetBistable(tree.GetIntOr("BISTABLE", IsBistable()));
}

void CQVInputLinked::SaveTVX(CQVTVX& tree) const
{
    CQVInputBistable::SaveTVX(tree);
    tree.AddString("LINK_ID", GetLinkID());
    tree.AddInt("BISTABLE", IsBistable());
}

void CQVInputLinked::SaveXML(CQVConfigFile& file) const
{
    CQVInputBistable::SaveXML(file);
    file.AddString("link-id", GetLinkID());
    file.AddInt("bistable", IsBistable());
}

void CQVInputLinked::LoadXML(CQVConfigFile& file)
{
    CQVInputBistable::LoadXML(file);
    SetLinkID(file.GetStringOr("link-id", GetLinkID()));
    SetBistable(file.GetIntOr("bistable", IsBistable()));
}

CQVInputAnalogic::CQVInputAnalogic()
{
    SetKeyword("anainput");
    SetFlag(kInput);
}

bool CQVInputAnalogicMono::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    return m_rawValue == m_value && Change(m_rawValue, int64_t{0});
}

bool CQVIOCalendar::ReadIn()
{
    if (const CalendarSource* calendar = m_calendar)
        SetRawValue(calendar->GetValueNow());
    return CQVInputLogic::ReadIn();
}

CQVIO0& CQVIO0::Instance()
{
    static CQVIO0 point;
    return point;
}

CQVIO1& CQVIO1::Instance()
{
    static CQVIO1 point;
    return point;
}

CQVIOAna0& CQVIOAna0::Instance()
{
    static CQVIOAna0 point;
    return point;
}
