/*
 * Computes the basic logic, sum and switching gates, from which larger gates are wired. Each
 * Compute reads its input signals and writes a value or, where the result cannot be known, an
 * undefined output. The wide AND and OR share one fold over their inputs and differ in their
 * neutral value and in how they treat undefined inputs.
 */
#include "Automaton/Gates/QVPorteLogic.h"

#include "Bubble/IO/QVInputs.h"

namespace
{

std::optional<int64_t> DefinedIf(bool defined, int64_t value)
{
    return defined ? std::optional(value) : std::nullopt;
}

} // namespace

CQVPorteOUI::CQVPorteOUI() : CQVPorteBasic({"CQVPorteOUI", "OUI", "Suiveur"})
{
    AddInput("Input");
    AddOutput("Output");
}

CQVPorteNON::CQVPorteNON() : CQVPorteBasic({"CQVPorteNON", "NON", "Inverseur"})
{
    AddInput("Input");
    AddOutput("Output");
}

void CQVPorteNON::Compute(uint32_t)
{
    // 0 gives 1 and any other value gives 0; an undefined input stays undefined.
    Out(0, DefinedIf(In(0).defined, In(0).value == 0));
}

CQVPorteWideLogic::CQVPorteWideLogic(const TKind& kind, CQVIOBasic& neutral) : CQVPorteBasic(kind)
{
    AddNumberedInputs("Input ", kWideInputCount);
    AddOutput("Output");
    // Inputs nobody uses read the neutral value, 0 for OR and 1 for AND, so they never change the
    // result.
    LinkUnlinkedInputs(neutral, 0, kWideInputCount - 1);
}

CQVPorteWideLogic::TFold CQVPorteWideLogic::Fold(int64_t neutral, int64_t (*combine)(int64_t, int64_t)) const
{
    int64_t value = neutral;
    int linked = 0;
    int defined = 0;
    for (int index = 0; index < kWideInputCount; ++index)
    {
        linked += In(index).linked;
        defined += In(index).defined;
        // An undefined input is replaced by the neutral value, so that whatever its value field
        // holds stays out of the result.
        value = combine(value, In(index).defined ? In(index).value : neutral);
    }
    // Complete means that at least one input is linked and that as many are defined as are linked.
    // With nothing linked the result is not complete, rather than the bare neutral value.
    return {value, linked > 0 && defined == linked};
}

CQVPorteOU::CQVPorteOU() : CQVPorteWideLogic({"CQVPorteOU", "OU", "Ou"}, CQVIO0::Instance()) {}

// One true input decides, whatever the others are.
void CQVPorteOU::Compute(uint32_t)
{
    const TFold fold = Fold(0, [](int64_t value, int64_t input) { return value | input; });
    // Inputs of 1 and undefined give 1, but 0 and undefined give undefined, since the missing one
    // could still be 1.
    Out(0, DefinedIf(fold.complete || fold.value == 1, fold.value));
}

CQVPorteET::CQVPorteET() : CQVPorteWideLogic({"CQVPorteET", "ET", "Et"}, CQVIO1::Instance()) {}

// One false input does not decide while another is undefined.
void CQVPorteET::Compute(uint32_t)
{
    const TFold fold = Fold(1, [](int64_t value, int64_t input) { return value & input; });
    Out(0, DefinedIf(fold.complete, fold.value));
}

CQVPorteXOR::CQVPorteXOR() : CQVPorteBasic({"CQVPorteXOR", "XOR", "Ou exclusif"})
{
    AddNumberedInputs("Input ", 2);
    AddOutput("Output");
}

void CQVPorteXOR::Compute(uint32_t)
{
    Out(0, DefinedIf(In(0).defined && In(1).defined, In(0).value ^ In(1).value));
}

CQVPorteSOMME::CQVPorteSOMME() : CQVPorteBasic({"CQVPorteSOMME", "SOMME", "Somme"})
{
    AddNumberedInputs("Input ", kWideInputCount, PointKind::Analog);
    AddOutput("Output", PointKind::Analog);
}

void CQVPorteSOMME::Compute(uint32_t)
{
    uint64_t sum = 0; // unsigned, so that it wraps
    bool hasTerm = false;
    for (int index = 0; index < kWideInputCount; ++index)
    {
        // Undefined inputs are skipped, and the output is undefined only if all of them are.
        // Inputs of 5, undefined and -2 give 3, as the negative term wraps around and back.
        hasTerm |= In(index).defined;
        sum += In(index).defined ? In(index).value : 0;
    }
    Out(0, DefinedIf(hasTerm, static_cast<int64_t>(sum)));
}

CQVPorteMUX::CQVPorteMUX(const TKind& kind, PointKind data) : CQVPorteBasic(kind)
{
    AddInput("Control");
    AddNumberedInputs("Input ", 2, data);
    AddOutput("Output", data);
}

void CQVPorteMUX::Compute(uint32_t)
{
    const TSignal& control = In(0);
    // An undefined control makes the output undefined. Control 0 passes input 1 and control 1
    // passes input 2; with any other value nothing is written to the output.
    if (!control.defined)
        Out(0, std::nullopt);
    else if (control.value == 0 || control.value == 1)
        Pass(0, In(1 + static_cast<int>(control.value)));
}

CQVPorteDEMUX::CQVPorteDEMUX() : CQVPorteBasic({"CQVPorteDEMUX", "DEMUX", "Démultiplexeur"})
{
    AddInput("Control");
    AddInput("Input");
    AddOutput("Output 0");
    AddOutput("Output 1");
}

void CQVPorteDEMUX::Compute(uint32_t)
{
    const TSignal& control = In(0);
    if (!control.defined)
    {
        Out(0, std::nullopt);
        Out(1, std::nullopt);
    }
    else if (control.value == 0 || control.value == 1)
    {
        const int selected = static_cast<int>(control.value);
        Pass(selected, In(1));
        // The output not selected gets a defined 0, so a gate behind it sees no signal rather than
        // an unknown one. With control 1 and input 1, output 1 passes the 1 and output 0 is 0.
        Out(1 - selected, 0);
    }
}
