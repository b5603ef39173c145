#include "Pages/Automaton/QVPropPageVirtualIO.h"

#include "Automaton/QVAutomate.h"
#include "Pages/TextRules.h"
#include "Toolkit/Prompts.h"

VirtualPointPage::VirtualPointPage(CQVAutomate& automaton, bool input)
    : CQVMyPropertyPage(kObjectPage), m_automaton(automaton), m_isInput(input)
{
    Form form(this);
    Form group = form.AddGroup(input ? "Entrée virtuelle" : "Sortie virtuelle");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    if (input)
        m_behaviour = group.AddCombo("behaviour", "Comportement :", {"Monostable", "Bistable"});
    m_polarity = group.AddCombo("polarity", "Logique :", {"Normalement ouvert", "Normalement fermé"});
    ShowField(m_polarity, false);
}

void VirtualPointPage::SetObject(const CQVTreeObject& node)
{
    m_point = FindObject<CQVIOLogic>(node);
    Fill();
}

bool VirtualPointPage::Delete(CQVObject* object)
{
    if (m_isInput)
        return m_automaton.GetVirtualInputList().Delete(dynamic_cast<CQVInputVirtual*>(object));
    return m_automaton.GetVirtualOutputs().Delete(dynamic_cast<CQVOutputVirtual*>(object));
}

void VirtualPointPage::Fill()
{
    m_name->SetText(m_point->GetName());
    if (auto* input = dynamic_cast<CQVInputVirtual*>(m_point); input && m_behaviour)
        m_behaviour->SelectValue(input->IsBistable() ? 1 : 0);
    m_polarity->SelectValue(m_point->IsNormallyOpen() ? 0 : 1);
}

bool VirtualPointPage::Store()
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return Refuse(refusal);
    m_point->SetName(m_name->GetText());
    if (auto* input = dynamic_cast<CQVInputVirtual*>(m_point); input && m_behaviour)
        input->SetBistable(m_behaviour->GetValue() != 0);
    m_point->SetNormallyOpen(m_polarity->GetValue() == 0);
    return true;
}
