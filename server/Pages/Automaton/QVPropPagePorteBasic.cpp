#include "Pages/Automaton/QVPropPagePorteBasic.h"

#include "Automaton/QVAutomate.h"
#include "Pages/TextRules.h"
#include "System/App/QVApp.h"
#include "System/Text/Text.h"
#include "Toolkit/Prompts.h"

#include <QTimer>

namespace
{

constexpr std::string_view kInputLabels[] = {"Entrée 1 :", "Entrée 2 :", "Entrée 3 :", "Entrée 4 :"};
constexpr std::string_view kOutputLabels[] = {"Sortie 1 :", "Sortie 2 :", "Sortie 3 :", "Sortie 4 :"};

// A gate names its points in English words, which its file keeps; the page shows them in the operator's language, with the
// number that may follow the word. The French words are translated on display, and the table has them.
constexpr std::pair<std::string_view, std::string_view> kPointWords[] = {
    {"Output Sum", "Somme des sorties"}, // not translated
    {"Input", "Entrée"},                 // not translated
    {"Output", "Sortie"},                // not translated
    {"Control", "Commande"},             // not translated
    {"Reset", "Remise à zéro"},          // not translated
    {"Set", "Mise à un"},                // not translated
    {"Calendar", "Calendrier"},          // not translated
    {"Keyboard", "Clavier"},             // not translated
    {"Detector", "Détecteur"},           // not translated
    {"Ack", "Acquittement"},             // not translated
};

std::string GetPointLabel(const std::string& name)
{
    for (const auto& [english, french] : kPointWords)
    {
        if (name.starts_with(english))
        {
            const std::string_view rest = Trim(std::string_view(name).substr(english.size()));
            return std::string(french) + (rest.empty() ? "" : " " + std::string(rest)) + " :";
        }
    }
    return name + " :"; // not translated
}

void ShowPointName(QWidget* control, const CQVIOBasic* point)
{
    if (QLabel* label = GetFieldLabel(control); label && point)
        SetFrenchText(label, GetPointLabel(point->GetName()));
}

} // namespace

std::string GetGateLabel(const CQVPorteBasic& gate, std::string_view name)
{
    return gate.GetDisplayName() + std::string(GetLabelSeparator()) + std::string(name);
}

CQVDialNewOutput::CQVDialNewOutput(CQVAutomate& automaton, QWidget* parent)
    : CQVDialog("Nouvelle sortie virtuelle", parent), m_automaton(automaton)
{
    Form form(this);
    Form group = form.AddGroup("Sortie virtuelle");
    m_name = group.AddEdit("name", "Nom :");
    m_name->SetText(Translate("Nouvelle sortie virtuelle"));
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(m_name->text()) * 3 / 2);
    form.AddButtonRow().AddButton("ok", "OK", [this] { OnOK(); })->setDefault(true);
}

void CQVDialNewOutput::OnOK()
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return ShowMessage(this, refusal);
    m_output = m_automaton.GetVirtualOutputs().AddNew();
    m_output->SetName(m_name->GetText());
    JournalEvent("CONFIG", {}, {}, Translate("Ajout '") + m_output->GetName() + "'");
    accept();
}

GateOutputRow::GateOutputRow(Form& form, std::string_view name, std::string_view label, TAction onNewOutput)
{
    Form row = form.AddRow(label);
    m_choice = PointChoice(row.AddNameCombo(name, {}), PointChoice::kNone);
    // As wide as the inputs' lists above it: a point's label is long.
    m_choice.GetCombo()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const std::string buttonName = std::string(name) + "New"; // not translated
    m_button = row.AddIconButton(buttonName, "output+add", "Nouvelle sortie virtuelle", std::move(onNewOutput));
}

void GateOutputRow::Fill(const CQVListIOBasic& outputs, const CQVPorteBasic& gate, int index)
{
    FillDrivenChoice(m_choice, outputs, gate.GetOutput(index));
}

void GateOutputRow::Store(const CQVPorteBasic& gate, int index) const
{
    StoreDrivenChoice(m_choice, gate.GetOutput(index));
}

void GateOutputRow::AddNewOutput(CQVOutputVirtual& output)
{
    std::vector<CQVIOBasic*> points = m_choice.GetPoints();
    points.push_back(&output);
    const CQVIOBasic* selected = m_choice.GetSelected();
    m_choice.Fill(std::move(points));
    m_choice.Select(selected);
    m_choice.Select(&output);
}

void GateOutputRow::Show(bool shown) const
{
    ShowField(m_choice.GetCombo()->parentWidget(), shown);
}

QLabel* GateOutputRow::GetLabel() const
{
    return GetFieldLabel(m_choice.GetCombo()->parentWidget());
}

bool MakeNewOutput(QWidget* page, CQVAutomate& automaton, const CQVPorteBasic& gate, int index, GateOutputRow& row)
{
    CQVDialNewOutput dialog(automaton, page);
    if (!dialog.DoModal() || !dialog.GetOutput())
        return false;
    CQVOutputVirtual& output = *dialog.GetOutput();
    row.AddNewOutput(output);
    output.SetLink(gate.GetOutput(index));
    return true;
}

CQVPropPagePorteBasic::CQVPropPagePorteBasic(const TLogicModules& modules) : CQVMyPropertyPage(kObjectPage), m_modules(modules)
{
    Form form(this);
    Form group = form.AddGroup("Porte", "gate");
    m_group = static_cast<QGroupBox*>(group.GetWidget());
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); });
    for (int row = 0; row < kRows; ++row)
        m_inputs[row] = PointChoice(group.AddNameCombo("input" + std::to_string(row + 1), kInputLabels[row]), PointChoice::kNone);
    m_silent = SilentInputsNote(group, modules.analyses);
    for (const PointChoice& input : m_inputs)
        m_silent.Follow(input);
    for (int row = 0; row < kRows; ++row)
        m_outputs[row] =
            GateOutputRow(group, "output" + std::to_string(row + 1), kOutputLabels[row], [this, row] { OnNewOutput(row); });
}

void CQVPropPagePorteBasic::SetObject(const CQVTreeObject& node)
{
    m_gate = FindObject<CQVPorteBasic>(node);
    SetFrenchText(m_group, m_gate->GetFrenchCaption());
    for (int row = 0; row < kRows; ++row)
    {
        ShowField(m_inputs[row].GetCombo(), m_gate->GetInput(row) != nullptr);
        m_outputs[row].Show(m_gate->GetOutput(row) != nullptr);
    }
    Fill();
}

bool CQVPropPagePorteBasic::Delete(CQVObject* object)
{
    return DeleteGate(m_modules.automaton, object);
}

void CQVPropPagePorteBasic::Fill()
{
    m_name->SetText(m_gate->GetName());
    for (int row = 0; row < kRows; ++row)
    {
        const CQVIOBasic* input = m_gate->GetInput(row);
        m_inputs[row].Fill(m_modules.allPoints, input);
        if (!input)
            continue;
        ShowPointName(m_inputs[row].GetCombo(), input);
        m_inputs[row].Select(input->GetLink());
    }
    m_silent.Update();
    for (int row = 0; row < kRows; ++row)
    {
        m_outputs[row].Fill(m_modules.outputs, *m_gate, row);
        if (const CQVIOBasic* output = m_gate->GetOutput(row); output && m_outputs[row].GetLabel())
            SetFrenchText(m_outputs[row].GetLabel(), GetPointLabel(output->GetName()));
    }
}

bool CQVPropPagePorteBasic::Store()
{
    std::string_view refusal = FindNameRefusal(m_name->text());
    for (int row = 0; row < kRows && refusal.empty(); ++row)
    {
        if (m_gate->GetInput(row) && !m_inputs[row].HasSelection())
            refusal = "Vous devez sélectionner un signal d'entrée.";
    }
    for (int row = 0; row < kRows && refusal.empty(); ++row)
    {
        if (m_gate->GetOutput(row) && !m_outputs[row].HasSelection())
            refusal = "Vous devez sélectionner un signal de sortie.";
    }
    if (!refusal.empty())
        return Refuse(refusal);

    const auto lock = m_modules.automaton.Lock();
    m_gate->SetName(m_name->GetText());
    for (int row = 0; row < kRows; ++row)
    {
        if (m_gate->GetInput(row))
            LinkGateInput(*m_gate, row, m_inputs[row].GetSelected());
    }
    for (int row = 0; row < kRows; ++row)
    {
        if (m_gate->GetOutput(row))
            m_outputs[row].Store(*m_gate, row);
    }
    return true;
}

// The rebuild waits for the click to end, since it fills this page again.
void CQVPropPagePorteBasic::OnNewOutput(int index)
{
    if (!MakeNewOutput(this, m_modules.automaton, *m_gate, index, m_outputs[index]))
        return;
    ApplyNow();
    QTimer::singleShot(0, this, [this] { GetHost().RebuildTree(); });
}
