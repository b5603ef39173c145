// Adds up counts, such as those of people counters, in four running sums of 31 inputs each, and gives two totals of them. The
// sums run only while "Reset" is defined and 0. QVPorteBasic.h has the threads and locks.
#pragma once

#include "Automaton/Gates/QVPorteLogic.h"

class CQVPorteCOMPTAGE : public CQVPorteBasic
{
public:
    static constexpr int kGroupSize = 31;

    CQVPorteCOMPTAGE();

private:
    class CQVPorteMEMOSOMME : public CQVPorteBasic
    {
    public:
        CQVPorteMEMOSOMME();
        void Compute(uint32_t tick) override;

    private:
        void WireSubGates() final;

        CQVPorteSOMME m_sum;
        CQVPorteMUXA m_carry;
    };

    void WireSubGates() final;

    std::array<CQVPorteMEMOSOMME, 4> m_groups;
    std::array<CQVPorteSOMME, 2> m_totals;
};
