// The page of a logic gate: its name, what feeds its first four inputs and which output points its first four outputs drive.
// An output point is linked to the gate output, not the reverse. The page edits the live gate and points when it is applied; the
// server is stopped meanwhile. GUI thread only.
#pragma once

#include "Pages/Automaton/GateFields.h"
#include "Pages/Automaton/LogicModules.h"
#include "Pages/QVMyPropertyPage.h"

#include <array>

class CQVOutputVirtual;
class CQVPorteBasic;

// "Nouvelle sortie virtuelle": a named virtual output, appended to the automaton's. It has no cancel button: Escape and the close
// box create nothing.
class CQVDialNewOutput final : public CQVDialog
{
public:
    explicit CQVDialNewOutput(CQVAutomate& automaton, QWidget* parent = nullptr);

    CQVOutputVirtual* GetOutput() const { return m_output; } // null unless accepted

private:
    void OnOK();

    CQVAutomate& m_automaton;
    CQVEdit* m_name;
    CQVOutputVirtual* m_output = nullptr;
};

// The output rows of the gate pages: a combo of the output points that are free or driven by that gate output, and a button
// that makes a new virtual output for it.
class GateOutputRow
{
public:
    GateOutputRow() = default;
    GateOutputRow(Form& form, std::string_view name, std::string_view label, TAction onNewOutput);

    void Fill(const CQVListIOBasic& outputs, const CQVPorteBasic& gate, int index);
    void Store(const CQVPorteBasic& gate, int index) const;
    void AddNewOutput(CQVOutputVirtual& output); // and selects it
    bool HasSelection() const { return m_choice.HasSelection(); }
    void Show(bool shown) const;
    QLabel* GetLabel() const;

private:
    PointChoice m_choice;
    QWidget* m_button = nullptr;
};

// Runs the dialog and links the new output to the gate's output; false when cancelled.
bool MakeNewOutput(QWidget* page, CQVAutomate& automaton, const CQVPorteBasic& gate, int index, GateOutputRow& row);

class CQVPropPagePorteBasic final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPagePorteBasic(const TLogicModules& modules);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    static constexpr int kRows = 4;

    void OnNewOutput(int index);

    TLogicModules m_modules;
    CQVPorteBasic* m_gate = nullptr;
    QGroupBox* m_group;
    CQVEdit* m_name;
    std::array<PointChoice, kRows> m_inputs;
    SilentInputsNote m_silent;
    std::array<GateOutputRow, kRows> m_outputs;
};

// The caption of a gate's node: its kind, then its name.
std::string GetGateLabel(const CQVPorteBasic& gate, std::string_view name);
