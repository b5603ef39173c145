// An intrusion alarm panel. Keypads and a calendar arm and disarm it. After the arming delay a detector starts the trigger delay,
// and unless the panel is disarmed by then, the alarm is on until it is. Every start of the automaton disarms it.
// QVPorteBasic.h has the threads and locks.
#pragma once

#include "Automaton/Gates/AlertMessage.h"
#include "Automaton/Gates/QVPorteTEMPOCALENDRIER.h"

class CQVPorteALARM : public CQVPorteBasic, public AlertMessage
{
public:
    static constexpr int kKeypadCount = 5;
    static constexpr int kDetectorCount = 32;

    // Inputs.
    static constexpr int kCalendar = 0;
    static constexpr int kFirstKeypad = 1;
    static constexpr int kFirstDetector = kFirstKeypad + kKeypadCount;

    // Outputs. All those from kMailOutput on say that the alarm is on.
    static constexpr int kArmedOutput = 0;
    static constexpr int kDisarmedOutput = 1;
    static constexpr int kMailOutput = 2;

    CQVPorteALARM();

    // In milliseconds.
    uint32_t GetTimeActivation() const { return m_armingDelay.GetTime(); }
    void SetTimeActivation(uint32_t time) { m_armingDelay.SetTime(time); }
    uint32_t GetTimeTrigger() const { return m_triggerDelay.GetTime(); }
    void SetTimeTrigger(uint32_t time) { m_triggerDelay.SetTime(time); }

    // A bistable keypad is a key switch, which gives a command at both edges.
    bool GetBistable(int keypad) const { return m_keypads.at(keypad).IsBistable(); }
    void SetBistable(int keypad, bool bistable) { m_keypads.at(keypad).SetBistable(bistable); }

    void Compute(uint32_t tick) override;
    void ResolveTargets(const TAlertTargets& targets) override { ResolveContacts(targets.contacts); }
    void MoveReference(CQVGUID from, CQVGUID to) override { MoveContact(from, to); }

private:
    // Turns a keypad's signal into one pulse a command.
    class CQVPorteCLAVIER : public CQVPorteBasic
    {
    public:
        CQVPorteCLAVIER();
        bool IsBistable() const { return m_bistable; }
        void SetBistable(bool bistable);

    private:
        void WireSubGates() final;

        bool m_bistable = false;
        CQVPorteFRONTM m_rise;
        CQVPorteFRONTMD m_either;
        CQVPorteMUX m_choice;
    };

    // The armed state: each command flips it, and the calendar sets and clears it.
    class CQVPorteACTIVATION : public CQVPorteBasic
    {
    public:
        CQVPorteACTIVATION();

    private:
        void WireSubGates() final;

        CQVPorteOU m_command;
        CQVPorteBASCULE m_toggle;
        CQVPorteFRONTMD m_commandPulse;
        CQVPorteDEMUX m_armOrDisarm;
        CQVPorteFRONTM m_periodStart;
        CQVPorteFRONTD m_periodEnd;
        CQVPorteOU m_arm;
        CQVPorteOU m_disarm;
        CQVPorteRS m_armed;
    };

    void WireSubGates() final;
    void Exchange(SettingsArchive& archive) override;

    std::array<CQVPorteCLAVIER, kKeypadCount> m_keypads;
    CQVPorteACTIVATION m_activation;
    CQVPorteOU m_anyDetector;
    CQVPorteNON m_notWatching;
    CQVPorteRS m_intrusion;
    CQVPorteDELAI m_triggerDelay;
    CQVPorteDELAI m_armingDelay;
    CQVPorteNON m_disarmed;
    CQVPorteET m_alarm;

    // Neither is reset, so a panel that was armed at a stop reports its disarming at the next start.
    OutputEdge m_armedEdge;
    OutputEdge m_alarmEdge;
};
