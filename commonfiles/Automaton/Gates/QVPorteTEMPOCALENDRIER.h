// The timing of alerts, and the latched event that is built on it. QVPorteBasic.h has the threads and locks.
#pragma once

#include "Automaton/Gates/QVPorteSequential.h"

// A trigger counts once the input has been true for a time, while the calendar is true (or unlinked), and unless an alert came
// too shortly before. The output then pulses for the hold time.
class CQVPorteTEMPOCALENDRIER : public CQVPorteBasic
{
public:
    static constexpr int kInput = 0;
    static constexpr int kCalendar = 1;

    CQVPorteTEMPOCALENDRIER() : CQVPorteTEMPOCALENDRIER({"CQVPorteTEMPOCALENDRIER", "TEMPOCALENDRIER", "Temporisation"}) {}

    // In milliseconds.
    uint32_t GetTime() const { return m_triggerDelay.GetTime(); }
    void SetTime(uint32_t time) { m_triggerDelay.SetTime(time); }
    uint32_t GetTimeInterAlert() const { return m_lockOutDelay.GetTime(); }
    void SetTimeInterAlert(uint32_t time) { m_lockOutDelay.SetTime(time); }
    uint32_t GetTimeMaintient() const { return m_hold.GetTime(); }
    void SetTimeMaintient(uint32_t time) { m_hold.SetTime(time); }

    void Reset() override;

protected:
    explicit CQVPorteTEMPOCALENDRIER(const TKind& kind);
    void Exchange(SettingsArchive& archive) override;

private:
    void WireSubGates() final;

    CQVPorteDELAI m_triggerDelay;
    CQVPorteFRONTM m_triggerEdge;
    CQVPorteET m_condition;
    CQVPorteFRONTM m_alertEdge;
    CQVPorteRS m_ready;
    CQVPorteRS m_lockOut;
    CQVPorteDELAI m_lockOutDelay;
    CQVPorteTEMPO m_hold;
};

// An edge of the input sets the output until it is acknowledged. It never fires while its calendar is unlinked.
class CQVPorteEVENT : public CQVPorteBasic
{
public:
    static constexpr int kAcknowledge = 0;
    static constexpr int kInput = 1;
    static constexpr int kCalendar = 2;

    enum class Rule : int32_t
    {
        RisingEdge,
        FallingEdge,
        BothEdges
    };

    CQVPorteEVENT();

    Rule GetRule() const { return m_rule; }
    void SetRule(Rule rule);
    CQVPorteTEMPOCALENDRIER& GetTiming() { return m_timing; }

private:
    void WireSubGates() final;
    void Exchange(SettingsArchive& archive) override;

    Rule m_rule = Rule::RisingEdge;
    CQVPorteFRONTM m_rise;
    CQVPorteFRONTD m_fall;
    CQVPorteFRONTMD m_either;
    CQVPorteTEMPOCALENDRIER m_timing;
    CQVPorteRS m_latch;
};

// Tells the edges of a gate's output from its level. An undefined output changes nothing.
class OutputEdge
{
public:
    void Reset() { m_on = false; }

    // The new level when it has changed.
    std::optional<bool> Follow(std::optional<bool> level)
    {
        return level && std::exchange(m_on, *level) != *level ? level : std::nullopt;
    }

private:
    bool m_on = false;
};

// Moves a timer's duration under the key of the gate that holds it.
void ExchangeTime(SettingsArchive& archive, SettingsArchive::TKey key, CQVPorteTimer& timer);
