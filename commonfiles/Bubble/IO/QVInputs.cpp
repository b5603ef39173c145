/*
 * Keeps input points up to date: ReadIn takes a value in, and WriteOut brings a pulse back to rest
 * and reports whether anything moved. The virtual and linked inputs add settings to that. Their
 * Exchange serves saving and loading alike, filling a local from the point, passing it through the
 * archive and storing it only on loading.
 */
#include "Bubble/IO/QVInputs.h"

CQVInputLogic::CQVInputLogic()
{
    SetKeyword("input");
    SetFlag(kInput);
}

bool CQVInputLogicMono::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    const int32_t rest = ThroughPolarity(0);
    // Compares truth, not numbers: with a rest of 1, a value of 5 is already at rest, and the raw
    // side is left alone.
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

CQVInputAnalogic::CQVInputAnalogic()
{
    SetKeyword("anainput");
    SetFlag(kInput);
}

bool CQVInputAnalogicMono::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    // Clears the raw side only once the value has caught up with it. A raw 3 written while the
    // value is still 0 fails the test and stays for a later cycle.
    return m_rawValue == m_value && Change(m_rawValue, int64_t{0});
}

bool CQVIOCalendar::ReadIn()
{
    // The atomic is read once, so the test and the call use the same calendar even if SetCalendar
    // runs in between.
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

namespace
{

void ExchangeBistable(SettingsArchive& archive, CQVInputBistable& input)
{
    bool bistable = input.IsBistable();
    archive.Value({"BISTABLE", "bistable"}, bistable);
    if (archive.IsLoading())
        input.SetBistable(bistable);
}

} // namespace

void CQVInputVirtual::Exchange(SettingsArchive& archive)
{
    CQVInputBistable::Exchange(archive);
    ExchangeBistable(archive, *this);
}

void CQVInputLinked::Exchange(SettingsArchive& archive)
{
    CQVInputBistable::Exchange(archive);
    std::string id = GetLinkID();
    archive.Value({"LINK_ID", "link-id"}, id);
    if (archive.IsLoading())
        SetLinkID(id);
    ExchangeBistable(archive, *this);
}
