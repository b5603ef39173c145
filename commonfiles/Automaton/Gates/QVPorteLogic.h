// The gates without memory. docs/automaton.md has their rules, QVPorteBasic.h the threads and locks.
#pragma once

#include "Automaton/QVPorteBasic.h"

class CQVPorteOUI : public CQVPorteBasic
{
public:
    CQVPorteOUI();
    void Compute(uint32_t) override { Pass(0, In(0)); }
    bool IsQuiet() const override { return true; }
};

class CQVPorteNON : public CQVPorteBasic
{
public:
    CQVPorteNON();
    void Compute(uint32_t tick) override;
    bool IsQuiet() const override { return true; }
};

// OU and ET: their inputs are linked to the neutral constant at first, and unlinked ones do not count.
class CQVPorteWideLogic : public CQVPorteBasic
{
public:
    bool IsQuiet() const override { return true; }

protected:
    struct TFold
    {
        int64_t value = 0;     // of the defined inputs
        bool complete = false; // some inputs are linked, and all of those are defined
    };

    CQVPorteWideLogic(const TKind& kind, CQVIOBasic& neutral);
    TFold Fold(int64_t neutral, int64_t (*combine)(int64_t, int64_t)) const;
};

class CQVPorteOU : public CQVPorteWideLogic
{
public:
    CQVPorteOU();
    void Compute(uint32_t tick) override;
};

class CQVPorteET : public CQVPorteWideLogic
{
public:
    CQVPorteET();
    void Compute(uint32_t tick) override;
};

class CQVPorteXOR : public CQVPorteBasic
{
public:
    CQVPorteXOR();
    void Compute(uint32_t tick) override;
    bool IsQuiet() const override { return true; }
};

class CQVPorteSOMME : public CQVPorteBasic
{
public:
    CQVPorteSOMME();
    void Compute(uint32_t tick) override;
    bool IsQuiet() const override { return true; }
};

// In the three selectors input 0 is the control; a value other than 0 and 1 freezes the outputs.
class CQVPorteMUX : public CQVPorteBasic
{
public:
    CQVPorteMUX() : CQVPorteMUX({"CQVPorteMUX", "MUX", "Multiplexeur"}, PointKind::Logic) {}
    void Compute(uint32_t tick) override;
    bool IsQuiet() const override { return true; }

protected:
    CQVPorteMUX(const TKind& kind, PointKind data);
};

class CQVPorteMUXA : public CQVPorteMUX
{
public:
    CQVPorteMUXA() : CQVPorteMUX({"CQVPorteMUXA", "MUXA", "Multiplexeur analogique"}, PointKind::Analog) {}
};

class CQVPorteDEMUX : public CQVPorteBasic
{
public:
    CQVPorteDEMUX();
    void Compute(uint32_t tick) override;
    bool IsQuiet() const override { return true; }
};
