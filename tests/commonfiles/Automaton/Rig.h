// An automaton with four inputs, stepped by hand at 10 ms a cycle.
#pragma once

#include "Automaton/QVAutomate.h"

class Rig
{
public:
    Rig()
    {
        for (CQVInputLogic& point : inputs)
            inputList.Add(&point);
        outputList.Add(&relay);
        automaton.Rebuild(inputList, outputList);
    }

    // The gate's first inputs are linked to the rig's, in order.
    template <class Gate = CQVPorteBasic>
    Gate& Add(std::string_view keyword, int linkedInputs = 1)
    {
        CQVPorteBasic& gate = *automaton.AddGate(CQVAutomate::CreateGate(keyword));
        for (int index = 0; index < linkedInputs; ++index)
            gate.SetInputLink(index, &inputs[index]);
        return dynamic_cast<Gate&>(gate);
    }

    // One character an input: a digit, or '?' for undefined.
    void Set(std::string_view values)
    {
        for (size_t index = 0; index < values.size(); ++index)
            values[index] == '?' ? inputs[index].SetRawUndefined(true) : inputs[index].SetRawValue(values[index] - '0');
    }

    void Run(std::string_view values, int cycles = 1)
    {
        Set(values);
        while (cycles-- > 0)
            automaton.RunCycle(tick += 10);
    }

    static char Read(const CQVIOBasic* point)
    {
        return point->IsUndefined() ? '?' : static_cast<char>('0' + GetLogicalValue(*point));
    }

    // How many cycles it takes until the point shows the value; -1 when it does not within the limit.
    int CyclesUntil(const CQVIOBasic* point, char value, std::string_view values, int limit = 1000)
    {
        for (int cycle = 0; cycle < limit; ++cycle)
        {
            Run(values);
            if (Read(point) == value)
                return cycle;
        }
        return -1;
    }

    std::array<CQVInputLogic, 4> inputs;
    CQVOutputLogic relay;
    CQVListIOBasic inputList;
    CQVListIOBasic outputList;
    CQVAutomate automaton;
    uint32_t tick = UINT32_MAX - 35; // so that the timers cross the wrap
};
