/*
 * Keeps running sums by feeding each sum's output back into it through a multiplexer that "Reset"
 * controls. Four such groups share the one reset input, and each feeds its own output and one of
 * the two totals. The feedback depends on the order of steps in CQVPorteMEMOSOMME::Compute.
 */
#include "Automaton/Gates/QVPorteCOMPTAGE.h"

#include "Bubble/IO/QVInputs.h"

CQVPorteCOMPTAGE::CQVPorteMEMOSOMME::CQVPorteMEMOSOMME()
    : CQVPorteBasic({"CQVPorteCOMPTAGE::CQVPorteMEMOSOMME", "MEMOSOMME", "Somme mémorisée"})
{
    AddInput("Reset");
    AddNumberedInputs("Input", kGroupSize, PointKind::Analog);
    AddOutput("Output", PointKind::Analog);
    SetSubGates({&m_carry, &m_sum});
    WireSubGates();
}

void CQVPorteCOMPTAGE::CQVPorteMEMOSOMME::WireSubGates()
{
    // At 0 the control passes the previous sum, at 1 a constant 0, and when undefined nothing,
    // which the sum skips. Inputs of 2, 3 and 0 in three cycles give 2, 5 and 5 while "Reset" is
    // 0; at 1 the sum is just that of the present inputs.
    m_carry.SetInputLink(0, GetInput(0));
    Connect(m_sum, m_carry, 1);
    m_carry.SetInputLink(2, &CQVIOAna0::Instance());
    Connect(m_carry, m_sum, 0);
    for (int index = 1; index <= kGroupSize; ++index)
        m_sum.SetInputLink(index, GetInput(index));
    LinkOutput(0, m_sum);
}

// The sum takes the carry of this very cycle; a late one would split the count between odd and even cycles.
void CQVPorteCOMPTAGE::CQVPorteMEMOSOMME::Compute(uint32_t tick)
{
    m_carry.Compute(tick);
    // Has to come between the two computations, as it brings the new carry into the sum. The
    // output is refreshed last for the same reason.
    m_sum.RefreshInputs();
    m_sum.Compute(tick);
    GetOutput(0)->RefreshFromLink();
}

CQVPorteCOMPTAGE::CQVPorteCOMPTAGE() : CQVPorteBasic({"CQVPorteCOMPTAGE", "COMPTAGE", "Comptage"})
{
    AddInput("Reset");
    for (const std::string side : {"Input In", "Input Out"})
    {
        AddNumberedInputs(side + "(in)", kGroupSize, PointKind::Analog);
        for (int index = 0; index < kGroupSize; ++index)
            AddInput(side + "(out)", PointKind::Analog);
    }
    for (const std::string sum : {"In", "Out", "InIn", "InOut", "OutIn", "OutOut"})
        AddOutput("Output Sum " + sum, PointKind::Analog);
    SetSubGates({&m_groups[0], &m_groups[1], &m_groups[2], &m_groups[3], &m_totals[0], &m_totals[1]});
    WireSubGates();
}

void CQVPorteCOMPTAGE::WireSubGates()
{
    for (int group = 0; group < std::ssize(m_groups); ++group)
    {
        m_groups[group].SetInputLink(0, GetInput(0));
        // Input 0 is the reset, so group 0 has inputs 1 to 31 and group 2 has 63 to 93.
        for (int index = 1; index <= kGroupSize; ++index)
            m_groups[group].SetInputLink(index, GetInput(group * kGroupSize + index));
        // Even groups go to total 0 and odd ones to total 1: "In" adds InIn and OutIn, "Out" adds
        // InOut and OutOut.
        Connect(m_groups[group], m_totals[group % 2], group / 2);
        LinkOutput(2 + group, m_groups[group]);
    }
    LinkOutput(0, m_totals[0]);
    LinkOutput(1, m_totals[1]);
}
