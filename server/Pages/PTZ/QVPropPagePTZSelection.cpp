/*
 * Edits the links of one gate: input 0 to the event, output 0 to the preset or tour. Fill reads
 * the gate's name and present links into the name field and two lists that hold GUIDs; Store looks
 * those GUIDs up again and writes the links back through the automaton. Both leave everything as
 * it is without a gate, which SetObject sets and Delete may clear.
 */
#include "Pages/PTZ/QVPropPagePTZSelection.h"

#include "Automaton/QVAutomate.h"
#include "Bubble/IO/QVListIO.h"
#include "Pages/Automaton/GateFields.h"
#include "Pages/PointLabel.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr std::string_view kTargetClasses[] = {"CQVIOPreposition", "CQVIORonde"};

// Sorted by name, as the lists show them.
template <typename Keep>
std::vector<const CQVIOBasic*> SortedPoints(const CQVListIOBasic& points, Keep&& keep)
{
    std::vector<const CQVIOBasic*> kept;
    for (const CQVIOBasic* point : points)
    {
        if (keep(*point))
            kept.push_back(point);
    }
    // Points with the same label keep the order they had in the source list.
    std::ranges::stable_sort(kept, {}, [](const CQVIOBasic* point) { return GetPointLabel(*point); });
    return kept;
}

void FillPoints(ObjectChoice& choice, const std::vector<const CQVIOBasic*>& points)
{
    // Adds by label, where ObjectChoice::Fill would show the plain name.
    choice.Clear();
    for (const CQVIOBasic* point : points)
        choice.Add(GetPointLabel(*point), point->GetGUID());
}

} // namespace

CQVPropPagePTZSelection::CQVPropPagePTZSelection(CQVAutomate& automaton, const CQVListIOBasic& points,
                                                 const CQVListIOBasic& outputs)
    : CQVMyPropertyPage(kObjectPage), m_automaton(automaton), m_points(points), m_outputs(outputs)
{
    Form form(this);
    Form group = form.AddGroup("Sélection PTZ");
    m_name = group.AddEdit("name", "Nom :", [this] {
        if (!m_filling && m_gate)
            GetHost().SetSelectedItemText(m_gate->GetDisplayName() + std::string(GetLabelSeparator()) + m_name->GetText());
    });
    m_eventList = group.AddNameCombo("event", "Evénement :");
    m_targetList = group.AddNameCombo("target", "Préposition ou ronde :");
    // The combos exist only from here on, hence the optionals. With no none entry, a missing link
    // shows as an empty selection, index -1.
    m_event.emplace(*m_eventList, ObjectChoice::kWithoutNone);
    m_target.emplace(*m_targetList, ObjectChoice::kWithoutNone);
}

void CQVPropPagePTZSelection::SetObject(const CQVTreeObject& node)
{
    m_gate = FindObject<CQVPorteBasic>(node);
    Fill();
}

// The gate's input is logic, so an analog point is not offered.
void CQVPropPagePTZSelection::FillChoices()
{
    FillPoints(*m_event, SortedPoints(m_points, [](const CQVIOBasic& point) { return dynamic_cast<const CQVIOLogic*>(&point); }));
    const CQVIOBasic* source = m_automaton.GetGateInputLink(*m_gate, 0);
    // Qt makes the first item added to an empty combo current, so without the -1 an unlinked gate
    // would seem to have an event, and Store would link it.
    if (!source || !m_event->Select(source->GetGUID()))
        m_eventList->setCurrentIndex(-1);
    m_eventList->FitDropDownWidth();

    const CQVIOBasic* output = m_gate->GetOutput(0);
    // A point linked to this gate's own output is kept; otherwise the present target would be
    // missing from its own list.
    FillPoints(*m_target, SortedPoints(m_outputs, [output](const CQVIOBasic& point) {
        return std::ranges::count(kTargetClasses, point.GetClassName()) != 0 && (!point.GetLink() || point.GetLink() == output);
    }));
    const CQVIOBasic* target = m_automaton.FindOutputLinkedTo(*m_gate, 0);
    if (!target || !m_target->Select(target->GetGUID()))
        m_targetList->setCurrentIndex(-1);
    m_targetList->FitDropDownWidth();
}

void CQVPropPagePTZSelection::Fill()
{
    if (!m_gate)
        return;
    // Keeps SetText from renaming the tree item.
    m_filling = true;
    m_name->SetText(m_gate->GetName());
    FillChoices();
    m_filling = false;
}

bool CQVPropPagePTZSelection::Store()
{
    if (!m_gate)
        return true;
    CQVIOBasic* event = m_points.FindByGUID(m_event->GetSelected());
    CQVIOBasic* target = m_outputs.FindByGUID(m_target->GetSelected());
    // The first gap in the order name, event, target is reported, and nothing is written to the
    // gate until all three are there.
    const std::string_view refusal = m_name->GetText().empty() ? "Vous devez spécifier un nom."
                                     : !event                  ? "Vous devez sélectionner un événement."
                                     : !target                 ? "Vous devez sélectionner une préposition ou une ronde."
                                                               : "";
    if (!refusal.empty())
        return Refuse(refusal);
    m_gate->SetName(m_name->GetText());
    m_automaton.SetGateInputLink(*m_gate, 0, event);
    m_automaton.SetOutputLink(*m_gate, 0, target);
    return true;
}

bool CQVPropPagePTZSelection::Delete(CQVObject* object)
{
    const auto* gate = dynamic_cast<CQVPorteBasic*>(object);
    if (!gate)
        return false;
    m_automaton.DeleteGate(gate);
    if (gate == m_gate)
        m_gate = nullptr;
    return true;
}
