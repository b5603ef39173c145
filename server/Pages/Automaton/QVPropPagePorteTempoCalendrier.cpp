#include "Pages/Automaton/QVPropPagePorteTempoCalendrier.h"

#include "Automaton/Gates/QVPorteTEMPOCALENDRIER.h"
#include "Automaton/QVAutomate.h"
#include "Pages/TextRules.h"
#include "Site/QVCalendar.h"
#include "Toolkit/Prompts.h"

#include <QTimer>

void CalendarChoice::Fill(const CQVListCalendar& calendars)
{
    m_calendars.clear();
    m_combo->clear();
    m_combo->AddItem(Translate(m_none), -1);
    for (const auto& calendar : calendars)
    {
        m_combo->AddItem(calendar->GetName(), static_cast<int64_t>(m_calendars.size()));
        m_calendars.push_back(calendar.get());
    }
    m_combo->setCurrentIndex(0);
}

void CalendarChoice::Select(const CQVIOBasic* point)
{
    m_combo->setCurrentIndex(0);
    for (size_t index = 0; index < m_calendars.size() && point; ++index)
    {
        if (&m_calendars[index]->GetIO() == point)
        {
            m_combo->SelectValue(static_cast<int64_t>(index));
            return;
        }
    }
}

CQVIOBasic* CalendarChoice::GetSelectedPoint() const
{
    const int64_t index = m_combo->GetValue(-1);
    return index >= 0 && index < static_cast<int64_t>(m_calendars.size()) ? &m_calendars[index]->GetIO() : nullptr;
}

CQVPropPagePorteTempoCalendrier::CQVPropPagePorteTempoCalendrier(const TLogicModules& modules)
    : CQVMyPropertyPage(kObjectPage), m_modules(modules)
{
    Form form(this);
    Form group = form.AddGroup("Porte Temporisation");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); });
    m_input = PointChoice(group.AddNameCombo("input", "Entrée :"), PointChoice::kNone);
    m_silent = SilentInputsNote(group, modules.analyses);
    m_silent.Follow(m_input);
    m_output = GateOutputRow(group, "output", "Sortie :", [this] { OnNewOutput(); });
    m_time = DurationField(group, "time", "Durée de l'événement :");
    m_calendar = CalendarChoice(group.AddNameCombo("calendar", "Calendrier :"), "-------");
    m_interAlert = DurationField(group, "interAlert", "Temps entre deux déclenchements :");
    m_hold = DurationField(group, "hold", "Temps de maintien :");
}

void CQVPropPagePorteTempoCalendrier::SetObject(const CQVTreeObject& node)
{
    m_gate = FindObject<CQVPorteTEMPOCALENDRIER>(node);
    m_calendar.Fill(m_modules.calendars);
    Fill();
}

bool CQVPropPagePorteTempoCalendrier::Delete(CQVObject* object)
{
    return DeleteGate(m_modules.automaton, object);
}

void CQVPropPagePorteTempoCalendrier::Fill()
{
    m_name->SetText(m_gate->GetName());
    const CQVIOBasic* input = m_gate->GetInput(CQVPorteTEMPOCALENDRIER::kInput);
    m_input.Fill(m_modules.allPoints, input);
    m_input.Select(input->GetLink());
    m_silent.Update();
    m_output.Fill(m_modules.outputs, *m_gate, 0);
    m_time.Show(m_gate->GetTime());
    m_interAlert.Show(m_gate->GetTimeInterAlert());
    m_hold.Show(m_gate->GetTimeMaintient());
    m_calendar.Select(m_gate->GetInput(CQVPorteTEMPOCALENDRIER::kCalendar)->GetLink());
}

std::string_view CQVPropPagePorteTempoCalendrier::FindRefusal(bool durationsFit) const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    if (!m_input.HasSelection())
        return "Vous devez sélectionner un signal d'entrée.";
    if (!m_output.HasSelection())
        return "Vous devez sélectionner un signal de sortie.";
    return durationsFit ? std::string_view() : DurationField::kTooLarge;
}

bool CQVPropPagePorteTempoCalendrier::Store()
{
    const auto time = m_time.Read();
    const auto interAlert = m_interAlert.Read();
    const auto hold = m_hold.Read();
    if (const std::string_view refusal = FindRefusal(time && interAlert && hold); !refusal.empty())
        return Refuse(refusal);

    const auto lock = m_modules.automaton.Lock();
    m_gate->SetName(m_name->GetText());
    LinkGateInput(*m_gate, CQVPorteTEMPOCALENDRIER::kInput, m_input.GetSelected());
    m_output.Store(*m_gate, 0);
    m_gate->SetTime(*time);
    m_gate->SetTimeInterAlert(*interAlert);
    m_gate->SetTimeMaintient(*hold);
    LinkGateInput(*m_gate, CQVPorteTEMPOCALENDRIER::kCalendar, m_calendar.GetSelectedPoint());
    return true;
}

void CQVPropPagePorteTempoCalendrier::OnNewOutput()
{
    if (!MakeNewOutput(this, m_modules.automaton, *m_gate, 0, m_output))
        return;
    ApplyNow();
    QTimer::singleShot(0, this, [this] { GetHost().RebuildTree(); });
}
