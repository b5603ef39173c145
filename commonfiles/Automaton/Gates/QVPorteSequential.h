// The timers, latches and edge detectors. docs/automaton.md has their rules, QVPorteBasic.h the threads and locks.
#pragma once

#include "Automaton/Gates/QVPorteLogic.h"

class CQVPorteTimer : public CQVPorteBasic
{
public:
    uint32_t GetTime() const { return m_durationMs; }
    void SetTime(uint32_t milliseconds) { m_durationMs = milliseconds; }
    void Reset() override;
    bool IsQuiet() const override { return m_state != State::Timing; }

protected:
    enum class State
    {
        Idle,
        Timing,
        On
    };

    explicit CQVPorteTimer(const TKind& kind);
    void StartTiming(uint32_t tick);
    bool IsTimeOver(uint32_t tick) const { return m_state == State::Timing && tick - m_startTick >= m_durationMs; }
    void Exchange(SettingsArchive& archive) override;

    State m_state = State::Idle;

private:
    uint32_t m_durationMs = 0;
    uint32_t m_startTick = 0;
};

// Rises once its input has been true for the time.
class CQVPorteDELAI : public CQVPorteTimer
{
public:
    CQVPorteDELAI() : CQVPorteTimer({"CQVPorteDELAI", "DELAI", "Delai"}) {}
    void Compute(uint32_t tick) override;
};

// Stays true for the time after its input fell; a new rise meanwhile does not lengthen it.
class CQVPorteTEMPO : public CQVPorteTimer
{
public:
    CQVPorteTEMPO() : CQVPorteTimer({"CQVPorteTEMPO", "TEMPO", "Temporisation"}) {}
    void Compute(uint32_t tick) override;
};

// The reset wins.
class CQVPorteRS : public CQVPorteBasic
{
public:
    static constexpr int kSet = 0;
    static constexpr int kReset = 1;

    CQVPorteRS();
    void SetState(bool state) { m_state = state; }
    void Reset() override;
    void Compute(uint32_t tick) override;
    bool IsQuiet() const override { return true; }

private:
    bool m_state = false;
};

// Remembers its one input from cycle to cycle, but not across an undefined one.
class CQVPorteEdge : public CQVPorteBasic
{
public:
    void Reset() override;
    bool IsQuiet() const override { return true; }

protected:
    explicit CQVPorteEdge(const TKind& kind);
    std::optional<int64_t> TakePrevious(); // once a cycle

private:
    std::optional<int64_t> m_previous;
};

class CQVPorteBASCULE : public CQVPorteEdge
{
public:
    CQVPorteBASCULE() : CQVPorteEdge({"CQVPorteBASCULE", "BASCULE", "Bascule"}) {}
    void Reset() override;
    void Compute(uint32_t tick) override;

private:
    bool m_state = false;
};

class CQVPorteFRONTM : public CQVPorteEdge
{
public:
    CQVPorteFRONTM() : CQVPorteEdge({"CQVPorteFRONTM", "FRONTM", "Front montant"}) {}
    void Compute(uint32_t) override { Out(0, TakePrevious() == 0 && In(0).value == 1); }
};

class CQVPorteFRONTD : public CQVPorteEdge
{
public:
    CQVPorteFRONTD() : CQVPorteEdge({"CQVPorteFRONTD", "FRONTD", "Front descendant"}) {}
    void Compute(uint32_t) override { Out(0, TakePrevious() == 1 && In(0).value == 0); }
};

// Either edge, one cycle later than the two above.
class CQVPorteFRONTMD : public CQVPorteBasic
{
public:
    CQVPorteFRONTMD();
    bool IsQuiet() const override { return true; }

private:
    void WireSubGates() final;

    CQVPorteFRONTM m_rise;
    CQVPorteFRONTD m_fall;
    CQVPorteOU m_either;
};

// A rising edge for a preset's or a tour's output point, which is linked to it.
class CQVPortePTZSELECTION : public CQVPorteBasic
{
public:
    CQVPortePTZSELECTION();
    bool IsQuiet() const override { return true; }

private:
    void WireSubGates() final;

    CQVPorteFRONTM m_rise;
};
