// One pass over a chain of 1,000 simple gates. It should take at most 1 ms.
#include "Automaton/QVAutomate.h"

#include <cstdio>

// Links each gate's first input to the output of the gate before it and its second to one shared
// virtual input, then times 2,000 cycles over the whole chain.
int main()
{
    constexpr std::array kKeywords{"OUI", "NON", "OU", "ET", "XOR", "RS", "DELAI", "TEMPO", "FRONTM", "BASCULE"};
    constexpr int kGates = 1000;
    constexpr int kPasses = 2000;

    CQVAutomate automaton;
    CQVInputVirtual* input = automaton.GetVirtualInputList().AddNew();
    automaton.Rebuild({}, {});
    CQVIOBasic* previous = input;
    for (int index = 0; index < kGates; ++index)
    {
        CQVPorteBasic& gate = *automaton.AddGate(CQVAutomate::CreateGate(kKeywords[index % kKeywords.size()]));
        gate.SetInputLink(0, previous);
        gate.SetInputLink(1, input);
        previous = gate.GetOutput(0);
    }

    const int64_t start = platform::TickUs();
    for (int pass = 0; pass < kPasses; ++pass)
    {
        // Integer division holds each level for seven passes: passes 0 to 6 give 0, 7 to 13 give
        // 1, and 14 gives 0 again.
        input->SetRawValue(pass / 7 % 2);
        automaton.RunCycle(pass * 10);
    }
    std::printf("%d gates: %.3f ms a pass\n", kGates, static_cast<double>(platform::TickUs() - start) / kPasses / 1000);
}
